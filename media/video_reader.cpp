/*
 * Turns a media file into pictures and sound that follow one clock. Opening picks the first video
 * stream and, when a source is lent, the first audio stream. An update fixes the time t, reads
 * pictures up to it, then reads further ahead for sound and parks the pictures met on the way in
 * held_. read_sample empties held_ before it reads on from the file, which keeps the pictures in
 * file order. Closing and a failed opening share one cleanup.
 */
#include "media/video_reader.h"

#include <cstring>
#include <set>
#include <string>

#include "foundation/error_reporter.h"
#include "foundation/misc.h"
#include "media/media_imports.h"
#include "media/sound_3d.h"
#include "platform/os/os_path.h"
#include "platform/wmf/wm_reader.h"

VideoReader video_player;
uint32_t movie_start_time = 0;

namespace {

int32_t power_of_two(int32_t v) {
  int32_t p = 1;
  while (p < v) p <<= 1;
  return p;
}

void warn_once(const char* path, const std::string& why) {
  // The set lives as long as the program, so a later failure of the same path stays silent even if
  // its reason differs.
  static std::set<std::string> warned;
  if (!warned.insert(path).second) return;
  error_reporter.warn("Cannot play %s: %s.", path, why.c_str());
}

}  // namespace

VideoReader::~VideoReader() {
  close();
}

// Frees the texture and the reader and forgets the source, which is only lent. looping_ is left
// alone and so carries over to the next file.
void VideoReader::fail() {
  source = nullptr;
  if (texture) media_imports.release_texture(texture);
  texture = nullptr;
  delete reader;
  reader = nullptr;
  video_stream = audio_stream = 0;
  held_.clear();
  held_bytes_ = 0;
  file_ended_ = false;
  play_offset_ = 0;
  play_bytes_ = 0;
  is_open = 0;
}

void VideoReader::open(const char* path, Sound3dSource* lent) {
  close();
  video_time = audio_time = 0;
  const os::Path file = os::Path::data(path ? path : "");
  if (!file.ok()) return;
  reader = new wmf::SyncReader();
  std::string why;
  if (!reader->open(file.c_str(), &why)) {
    if (Misc::file_exists(path)) warn_once(path, why);
    return fail();
  }
  for (int i = 0; i < reader->stream_count(); ++i) {
    const wmf::StreamKind kind = reader->stream_kind(i);
    if (kind == wmf::StreamKind::video && !video_stream) {
      video_stream = reader->stream_number(i);
      int w = 0, h = 0;
      reader->picture_size(&w, &h);
      width = w, height = h;
      int32_t tw = w, th = h;
      const uint32_t caps = media_imports.texture_caps();
      if (caps & TEXTURE_CAPS_POW2) tw = power_of_two(tw), th = power_of_two(th);
      // A 640 x 480 picture gets a 1024 x 512 texture where powers of two are needed, and 1024 x
      // 1024 where squares are needed too; width and height keep the picture's own size.
      if (caps & TEXTURE_CAPS_SQUARE_ONLY) tw = th = tw > th ? tw : th;
      texture_width = tw, texture_height = th;
      texture = media_imports.create_texture(tw, th);
    } else if (kind == wmf::StreamKind::audio && !audio_stream && lent) {
      audio_stream = reader->stream_number(i);
      int ch = 0, r = 0, b = 0;
      reader->sound_format(&ch, &r, &b);
      channels = static_cast<uint16_t>(ch), rate = static_cast<uint32_t>(r), bits = static_cast<uint16_t>(b);
      source = lent;
      source->set_looping(0);
    }
  }
  if (!reader->set_range(0)) return fail();
  is_open = 1;
}

int VideoReader::update(uint32_t elapsed_ms) {
  if (!is_open || !reader || (!texture && !source)) return NOT_OPEN;
  uint32_t t = elapsed_ms;
  const uint32_t now = sound_3d.clock_ms();
  // With sound, the sound clock replaces the caller's time once start is set: start 5000 and now
  // 5250 give t = 250. The first update after opening or seeking still uses elapsed_ms, and start
  // is derived from it.
  if (audio_stream && start) t = now - static_cast<uint32_t>(start);
  if (!start) start = static_cast<int32_t>(now - t);
  // A stream that ran dry has played all it holds: drop it, so that a restart plays only new sound.
  if (source && source->state() == 4)
    source->unqueue_buffers(static_cast<int16_t>(source->buffers_processed()));
  // Pictures up to the one due at t; the first one taken in this call goes into the texture.
  bool pictures_ended = false, picture_taken = false;
  // video_time 0 stands for no picture yet, so reading begins even when t is 0.
  while (video_stream && (video_time == 0 || video_time < t)) {
    uint32_t time = 0;
    const int r = read_sample(&time, !picture_taken);
    if (r == 0) {
      pictures_ended = true;
      break;
    }
    if (r == 1) {
      picture_taken = true;
      video_time = time;
    } else if (r == 2) {
      audio_time = time;
    }
  }
  // Sound ahead of the clock; pictures read on the way are held for their time.
  const uint32_t lead = video_stream ? MOVIE_LEAD_MS : TRACK_LEAD_MS;
  // The byte limit is tested before a read, so the last picture may pass it: at 640 x 480 (614400
  // bytes each) reading ahead stops after the 55th held picture.
  while (audio_stream && !file_ended_ && held_bytes_ < MAX_HELD_BYTES &&
         (audio_time == 0 || audio_time < t + lead)) {
    uint32_t time = 0;
    if (read_file_sample(&time, PictureUse::hold) == 2) audio_time = time;
  }
  if (source) {
    // A source that is not playing counts every queued buffer as processed: unqueue only while it
    // plays, or once the file has ended.
    if (source->state() == 2 || file_ended_)
      source->unqueue_buffers(static_cast<int16_t>(source->buffers_processed()));
    // Start only with the lead queued (or all there is), so the stream does not run dry at once.
    const bool primed = audio_time >= t + lead || file_ended_ || held_bytes_ >= MAX_HELD_BYTES;
    if (source->state() != 2 && primed && source->buffers_queued() > 0) source->play();
  }
  const bool ended = video_stream ? pictures_ended : file_ended_;
  // True as soon as a picture with a time above 0 has been read since opening or seeking, so
  // NEW_PICTURE does not mean that this call changed the texture.
  const bool picture = texture && video_time > 0;
  if (ended) return picture ? ENDED_WITH_PICTURE : ENDED;
  return picture ? NEW_PICTURE : PLAYING;
}

void VideoReader::copy_picture(const uint8_t* rows, size_t length) {
  if (!texture || !rows) return;
  const size_t row = static_cast<size_t>(width) * 2;
  // A sample too short for the whole picture is skipped, and the texture keeps what it had.
  if (length < row * static_cast<size_t>(height)) return;
  int32_t pitch = 0;
  uint8_t* dst = media_imports.lock_texture(texture, width, height, &pitch);
  if (!dst) return;
  // The decoded rows run bottom-up: with a height of 480, row 0 lands in texture row 479. Rows are
  // copied singly because the texture's pitch may exceed the picture's row.
  for (int32_t r = 0; r < height; ++r)
    std::memcpy(dst + static_cast<size_t>(height - 1 - r) * pitch, rows + row * r, row);
  media_imports.unlock_texture(texture);
}

int VideoReader::read_sample(uint32_t* time, bool copy) {
  if (!is_open || !reader) return 0;
  if (!held_.empty()) {
    HeldPicture& p = held_.front();
    *time = p.time;
    if (copy) copy_picture(p.rows.data(), p.rows.size());
    // This must subtract just what was added when the picture was held, and before pop_front
    // destroys it, or the read-ahead limit drifts.
    held_bytes_ -= sizeof(HeldPicture) + p.rows.size();
    held_.pop_front();
    return 1;
  }
  return read_file_sample(time, copy ? PictureUse::copy : PictureUse::drop);
}

int VideoReader::read_file_sample(uint32_t* time, PictureUse use) {
  if (!is_open || !reader || file_ended_) return 0;
  wmf::Sample s;
  bool next = reader->next_sample(s);
  // A looping sound plays again right behind the sound of this play; a play without sound ends.
  const uint64_t bytes_per_second = uint64_t{rate} * channels * (bits / 8);
  // play_bytes_ must be above 0, so a play that gave no sound cannot restart forever. At 44100 Hz,
  // stereo, 16 bits, a second takes 176400 bytes; after 352800 bytes the next play's times start
  // at 2000 ms.
  if (!next && looping_ && !video_stream && play_bytes_ && bytes_per_second && reader->set_range(0)) {
    play_offset_ += static_cast<uint32_t>(play_bytes_ * 1000 / bytes_per_second);
    play_bytes_ = 0;
    next = reader->next_sample(s);
  }
  if (!next) {
    file_ended_ = true;
    return 0;
  }
  *time = play_offset_ + static_cast<uint32_t>(s.time / 10000);
  if (s.stream == video_stream && video_stream) {
    if (use == PictureUse::copy) copy_picture(s.data, s.length);
    if (use == PictureUse::hold) {
      held_.push_back(HeldPicture{*time, {}});
      // Without a texture just the time is held, which still lets video_time advance.
      if (texture && s.data) held_.back().rows.assign(s.data, s.data + s.length);
      held_bytes_ += sizeof(HeldPicture) + held_.back().rows.size();
    }
    return 1;
  }
  if (s.stream == audio_stream && audio_stream) {
    play_bytes_ += s.length;
    if (source && s.data && s.length) {
      Sound3dBuffer* b = sound_3d.create_buffer();
      if (b) {
        b->upload(s.data, static_cast<int32_t>(s.length), channels, static_cast<int32_t>(rate), bits);
        b->set_auto_free(1);
        source->queue_buffer(b);
      }
    }
    // The answer is 2 even when no buffer could be queued, so audio_time moves on and the
    // read-ahead loop can finish.
    return 2;
  }
  return -1;
}

void VideoReader::seek(uint32_t ms) {
  if (!is_open || !reader) return;
  reader->set_range(ms);
  // Held pictures and the end mark belong to the old position; keeping file_ended_ would block
  // every further read from the file.
  held_.clear();
  held_bytes_ = 0;
  file_ended_ = false;
  start = 0;
  audio_time = video_time = 0;
  play_offset_ = 0;
  play_bytes_ = 0;
}

void VideoReader::close() {
  // A failed open has already cleaned up and left is_open at 0, so there is nothing to do then.
  if (!is_open) return;
  start = 0;
  // After the 3D layer has closed, the lent source no longer exists.
  if (source && sound_3d.is_open()) source->flush();
  fail();
}

uint32_t VideoReader::duration_ms() const {
  return is_open && reader ? static_cast<uint32_t>(reader->duration() / 10000) : 0;
}
