#include "media/video_reader.h"

#include "media/media_imports.h"

#include <cstring>
#include <set>
#include <string>

#include "foundation/error_reporter.h"
#include "foundation/misc.h"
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
  static std::set<std::string> warned;
  if (!warned.insert(path).second) return;
  error_reporter.warn("Cannot play %s: %s.", path, why.c_str());
}

}  // namespace

VideoReader::~VideoReader() {
  close();
}

void VideoReader::fail() {
  source = nullptr;
  if (texture) media_imports.release_texture(texture);
  texture = nullptr;
  delete reader;
  reader = nullptr;
  video_stream = audio_stream = 0;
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
  if (!source) return;
  // Prime the stream with a short silence, so the source has played once before the sound comes.
  Sound3dBuffer* silence = sound_3d.create_buffer();
  if (!silence) return;
  uint8_t zeros[768] = {};
  if (bits == 8)
    for (uint8_t& z : zeros) z = 0x80;
  silence->upload(zeros, sizeof zeros, channels, static_cast<int32_t>(rate), bits);
  silence->set_auto_free(1);
  source->queue_buffer(silence);
  source->play();
  const uint32_t ms = 384u / channels * 16u / bits * 1000u / rate;
  Misc::delay(static_cast<float>(ms + 5) / 1000.0f);
  source->unqueue_buffers(static_cast<int16_t>(source->buffers_processed()));
}

int VideoReader::update(uint32_t elapsed_ms) {
  if (!is_open || !reader || (!texture && !source)) return NOT_OPEN;
  uint32_t t = elapsed_ms;
  const uint32_t now = Misc::now_ms();
  if (audio_stream && start) t = now - static_cast<uint32_t>(start);
  if (!start) start = static_cast<int32_t>(now - t);
  // A stream that ran dry has played all it holds: drop it, so that a restart plays only new sound.
  if (source && source->state() == 4)
    source->unqueue_buffers(static_cast<int16_t>(source->buffers_processed()));
  const uint32_t lead = !video_stream ? 200 : (t == 0 ? 300 : 0);
  enum { NOTHING, VIDEO, AUDIO, OTHER, END } last = NOTHING;
  bool picture_read = false;
  while ((video_stream && (video_time == 0 || video_time < t)) ||
         (audio_stream && (audio_time == 0 || audio_time < t + lead))) {
    uint32_t time = 0;
    const int r = read_sample(&time, !picture_read);
    if (r == 0) {
      last = END;
      break;
    }
    if (r == 1) {
      last = VIDEO;
      picture_read = true;
      video_time = time;
      if (audio_stream && t == 0 && audio_time >= 300) break;
    } else if (r == 2) {
      last = AUDIO;
      audio_time = time;
      if (!video_stream && time >= t + 200) break;
    } else {
      last = OTHER;
    }
  }
  if (source) {
    // A source that is not playing counts every queued buffer as processed: unqueue only while it
    // plays, or once the file has ended.
    if (source->state() == 2 || last == END)
      source->unqueue_buffers(static_cast<int16_t>(source->buffers_processed()));
    if (source->state() != 2 && last != END && (texture || audio_time >= 200)) source->play();
  }
  switch (last) {
    case END:
      return texture && video_time > 0 ? ENDED_WITH_PICTURE : ENDED;
    case NOTHING:
      return texture && video_time > 0 ? NEW_PICTURE : PLAYING;
    case VIDEO:
      return NEW_PICTURE;
    default:
      return PLAYING;
  }
}

int VideoReader::read_sample(uint32_t* time, bool copy_picture) {
  if (!is_open || !reader) return 0;
  wmf::Sample s;
  if (!reader->next_sample(s)) return 0;
  *time = static_cast<uint32_t>(s.time / 10000);
  if (s.stream == video_stream && video_stream) {
    if (texture && copy_picture && s.data) {
      const size_t row = static_cast<size_t>(width) * 2;
      if (s.length >= row * static_cast<size_t>(height)) {
        int32_t pitch = 0;
        uint8_t* dst = media_imports.lock_texture(texture, width, height, &pitch);
        if (dst) {
          for (int32_t r = 0; r < height; ++r)
            std::memcpy(dst + static_cast<size_t>(height - 1 - r) * pitch, s.data + row * r, row);
          media_imports.unlock_texture(texture);
        }
      }
    }
    return 1;
  }
  if (s.stream == audio_stream && audio_stream) {
    if (source && s.data && s.length) {
      Sound3dBuffer* b = sound_3d.create_buffer();
      if (b) {
        b->upload(s.data, static_cast<int32_t>(s.length), channels, static_cast<int32_t>(rate), bits);
        b->set_auto_free(1);
        source->queue_buffer(b);
      }
    }
    return 2;
  }
  return -1;
}

void VideoReader::seek(uint32_t ms) {
  if (!is_open || !reader) return;
  reader->set_range(ms);
  start = 0;
  audio_time = video_time = 0;
}

void VideoReader::close() {
  if (!is_open) return;
  start = 0;
  // After the 3D layer has closed, the lent source no longer exists.
  if (source && sound_3d.is_open()) {
    source->stop();
    source->unqueue_buffers(static_cast<int16_t>(source->buffers_processed()));
  }
  fail();
}

uint32_t VideoReader::duration_ms() const {
  return is_open && reader ? static_cast<uint32_t>(reader->duration() / 10000) : 0;
}
