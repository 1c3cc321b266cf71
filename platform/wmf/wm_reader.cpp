/*
 * Demuxes a media file with FFmpeg and turns it into a queue of samples that the caller pulls one
 * at a time. open builds a complete State before the reader takes it over, so a failed open leaves
 * the reader closed. next_sample reads packets until the queue holds something: packets of the
 * chosen video and audio streams go through their decoder and converter, and other packets pass as
 * empty markers. set_range seeks and resets the decoders, the queue and the end flags, so reading
 * can start again even after the end.
 */
#include "platform/wmf/wm_reader.h"

#include <deque>
#include <vector>

#include "platform/wmf/av_log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace wmf {

namespace {

constexpr AVRational HUNDRED_NS{1, 10000000};

// One queued sample that owns its bytes; the Sample given to the caller only points into them.
struct Decoded {
  uint16_t stream;
  StreamKind kind;
  uint64_t time;
  std::vector<uint8_t> data;
};

std::string av_text(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

}  // namespace

// Each FFmpeg object here belongs to State, and streams are referred to by index, with -1 for a
// kind the file lacks.
struct SyncReader::State {
  AVFormatContext* format = nullptr;
  int video_index = -1, audio_index = -1;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  SwsContext* sws = nullptr;
  // The source size and pixel format that sws was made for; a frame that differs makes
  // convert_picture build a new one.
  int sws_w = 0, sws_h = 0, sws_fmt = -1;
  SwrContext* swr = nullptr;
  // The output picture size, fixed at open. A later frame of another size is scaled to it, so the
  // caller's buffer size never changes.
  int width = 0, height = 0;
  int channels = 0, rate = 0;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  std::deque<Decoded> queue;
  // Keeps the bytes behind the last returned Sample alive until next_sample replaces them or the
  // reader closes.
  Decoded current;
  // draining: the file has no more packets and the decoders are giving up what they hold. ended:
  // that is done too, and only the queue is left.
  bool draining = false, ended = false;
  // In milliseconds, unlike Decoded::time, so comparisons multiply it by 10000.
  uint64_t start_time = 0;
  int64_t next_video_time = 0, next_audio_time = 0;

  // The free calls accept null, so this also cleans up a State that open abandoned halfway.
  ~State() {
    sws_freeContext(sws);
    swr_free(&swr);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avformat_close_input(&format);
  }

  // The caller owns the returned context. On failure the result is null and the reason is written
  // to error, which must not be null.
  AVCodecContext* open_decoder(AVStream* st, std::string* error) {
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) {
      *error = "no decoder for its " + std::string(avcodec_get_name(st->codecpar->codec_id)) + " stream";
      return nullptr;
    }
    AVCodecContext* c = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(c, st->codecpar);
    // With one thread the decoder does not hold back extra frames for parallel work.
    c->thread_count = 1;
    c->flags |= AV_CODEC_FLAG_BITEXACT;
    const int r = avcodec_open2(c, codec, nullptr);
    if (r < 0) {
      *error = "its " + std::string(codec->name) + " stream cannot be decoded (" +
               with_library_error(av_text(r)) + ")";
      // Freeing also sets c to null, which is what the caller then gets.
      avcodec_free_context(&c);
    }
    return c;
  }

  // Turns the current frame's time stamp into 100 ns units counted from the stream's start. With a
  // time base of 1/1000, a stamp of 3500 and a start of 500 give 3000 ms, or 30,000,000. A time
  // before the start becomes 0, since the result is unsigned.
  uint64_t frame_time(AVStream* st, int64_t& next, int64_t duration) {
    int64_t ts = frame->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE) ts = next;
    next = ts + duration;
    const int64_t t =
        av_rescale_q(ts - (st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time), st->time_base, HUNDRED_NS);
    return t < 0 ? 0 : static_cast<uint64_t>(t);
  }

  void convert_picture(uint16_t number) {
    AVStream* st = format->streams[video_index];
    // The time is worked out even for a picture dropped below, because frame_time also moves
    // next_video_time forward.
    Decoded d{number, StreamKind::video, frame_time(st, next_video_time, frame->pkt_duration), {}};
    if (!sws || sws_w != frame->width || sws_h != frame->height || sws_fmt != frame->format) {
      sws_freeContext(sws);
      sws = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), width,
                           height, AV_PIX_FMT_RGB565LE, SWS_BILINEAR | SWS_BITEXACT | SWS_ACCURATE_RND,
                           nullptr, nullptr, nullptr);
      sws_w = frame->width, sws_h = frame->height, sws_fmt = frame->format;
    }
    // Without a scaler for this pixel format the picture is skipped and reading goes on.
    if (!sws) return;
    d.data.resize(static_cast<size_t>(width) * height * 2);
    // Bottom row first: start at the last row and step backwards.
    uint8_t* dst[4] = {d.data.data() + static_cast<size_t>(height - 1) * width * 2, nullptr, nullptr,
                       nullptr};
    // The negative stride makes the scaler write upwards. For 320 x 240, dst starts at byte 239 *
    // 640 = 152960 and each row lies 640 bytes before the last, ending at byte 0.
    int dst_stride[4] = {-width * 2, 0, 0, 0};
    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dst_stride);
    // A seek lands at or before the wanted time, so earlier pictures must be decoded for the later
    // ones to build on, but are not handed out. A start of 1500 ms drops times below 15,000,000.
    if (d.time >= start_time * 10000) queue.push_back(std::move(d));
  }

  void convert_sound(uint16_t number) {
    AVStream* st = format->streams[audio_index];
    Decoded d{number, StreamKind::audio, frame_time(st, next_audio_time, frame->nb_samples), {}};
    if (!swr) return;
    // This is an upper bound used to size the buffer; it is cut to the real count after the
    // conversion.
    const int out_count = swr_get_out_samples(swr, frame->nb_samples);
    if (out_count <= 0) return;
    d.data.resize(static_cast<size_t>(out_count) * channels * 2);
    uint8_t* out[1] = {d.data.data()};
    const int got = swr_convert(swr, out, out_count, const_cast<const uint8_t**>(frame->extended_data),
                                frame->nb_samples);
    if (got <= 0) return;
    // Two bytes for each sample of each channel: 1024 stereo samples make 4096 bytes.
    d.data.resize(static_cast<size_t>(got) * channels * 2);
    // A block is kept or dropped whole by the time of its first sample; it is not trimmed to the
    // start.
    if (d.time >= start_time * 10000) queue.push_back(std::move(d));
  }

  // Takes out all frames the decoder has ready, since one packet may give none or several.
  // Emptying it each time leaves it able to accept the next packet. The loop stops on any result
  // but 0, be it a need for input, the end or an error.
  void receive(AVCodecContext* c, bool is_video) {
    const uint16_t number = static_cast<uint16_t>((is_video ? video_index : audio_index) + 1);
    while (avcodec_receive_frame(c, frame) == 0) {
      if (is_video) {
        convert_picture(number);
      } else {
        convert_sound(number);
      }
      av_frame_unref(frame);
    }
  }
};

SyncReader::SyncReader() = default;
SyncReader::~SyncReader() = default;

bool SyncReader::open(const char* path, std::string* error) {
  close();
  quiet_library_log();
  // Drops a line left from earlier work, so that it cannot end up in this file's error message.
  take_library_error();
  std::string why;
  // Built apart from s_, so each early return below frees what was opened so far.
  auto s = std::make_unique<State>();
  int r = avformat_open_input(&s->format, path, nullptr, nullptr);
  if (r < 0) {
    if (error) *error = "it cannot be opened (" + with_library_error(av_text(r)) + ")";
    // avformat_open_input frees the context itself when it fails.
    s->format = nullptr;
    return false;
  }
  r = avformat_find_stream_info(s->format, nullptr);
  if (r < 0) {
    if (error) *error = "its streams cannot be read (" + with_library_error(av_text(r)) + ")";
    return false;
  }
  // The first stream of each kind wins; further ones are reported by next_sample as
  // StreamKind::other, without data.
  for (unsigned i = 0; i < s->format->nb_streams; ++i) {
    const AVCodecParameters* p = s->format->streams[i]->codecpar;
    if (p->codec_type == AVMEDIA_TYPE_VIDEO && s->video_index < 0) s->video_index = static_cast<int>(i);
    if (p->codec_type == AVMEDIA_TYPE_AUDIO && s->audio_index < 0) s->audio_index = static_cast<int>(i);
  }
  if (s->video_index >= 0) {
    AVStream* st = s->format->streams[s->video_index];
    s->width = st->codecpar->width;
    s->height = st->codecpar->height;
    // Checked before any buffer is sized from it: at the limit a picture takes 4096 * 4096 * 2 =
    // 33,554,432 bytes.
    if (s->width < 1 || s->height < 1 || s->width > MAX_SIZE || s->height > MAX_SIZE) {
      if (error)
        *error = "its picture size " + std::to_string(s->width) + " x " + std::to_string(s->height) +
                 " is out of range";
      return false;
    }
    s->video = s->open_decoder(st, &why);
    if (!s->video) {
      if (error) *error = why;
      return false;
    }
  }
  if (s->audio_index >= 0) {
    AVStream* st = s->format->streams[s->audio_index];
    const int in_channels = st->codecpar->ch_layout.nb_channels;
    s->rate = st->codecpar->sample_rate;
    if (in_channels < 1 || in_channels > 8 || s->rate < 1000 || s->rate > 192000) {
      if (error)
        *error = "its sound has " + std::to_string(in_channels) + " channels at " + std::to_string(s->rate) +
                 " Hz, which is out of range";
      return false;
    }
    s->audio = s->open_decoder(st, &why);
    if (!s->audio) {
      if (error) *error = why;
      return false;
    }
    // Mono stays mono and anything wider is mixed down to stereo, so 6 channels come out as 2.
    s->channels = in_channels >= 2 ? 2 : 1;
    AVChannelLayout out_layout;
    av_channel_layout_default(&out_layout, s->channels);
    AVChannelLayout in_layout;
    // Some decoders give only a channel count. The converter needs to know which channel is which,
    // so the usual layout for that count is used.
    if (s->audio->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
      av_channel_layout_default(&in_layout, in_channels);
    } else {
      av_channel_layout_copy(&in_layout, &s->audio->ch_layout);
    }
    swr_alloc_set_opts2(&s->swr, &out_layout, AV_SAMPLE_FMT_S16, s->rate, &in_layout, s->audio->sample_fmt,
                        s->rate, 0, nullptr);
    av_channel_layout_uninit(&in_layout);
    av_channel_layout_uninit(&out_layout);
    if (!s->swr || swr_init(s->swr) < 0) {
      if (error) *error = "its sound cannot be converted to PCM";
      return false;
    }
  }
  s->packet = av_packet_alloc();
  s->frame = av_frame_alloc();
  s_ = std::move(s);
  return true;
}

void SyncReader::close() {
  s_.reset();
}

bool SyncReader::is_open() const {
  return s_ != nullptr;
}

int SyncReader::stream_count() const {
  return s_ ? static_cast<int>(s_->format->nb_streams) : 0;
}

uint16_t SyncReader::stream_number(int i) const {
  return static_cast<uint16_t>(i + 1);
}

StreamKind SyncReader::stream_kind(int i) const {
  // stream_count is 0 on a closed reader, so an index is valid only while a file is open.
  if (!s_ || i < 0 || i >= stream_count()) return StreamKind::other;
  switch (s_->format->streams[i]->codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
      return StreamKind::video;
    case AVMEDIA_TYPE_AUDIO:
      return StreamKind::audio;
    default:
      return StreamKind::other;
  }
}

bool SyncReader::picture_size(int* width, int* height) const {
  if (!s_ || s_->video_index < 0) return false;
  *width = s_->width;
  *height = s_->height;
  return true;
}

bool SyncReader::sound_format(int* channels, int* rate, int* bits) const {
  if (!s_ || s_->audio_index < 0) return false;
  *channels = s_->channels;
  *rate = s_->rate;
  *bits = 16;
  return true;
}

uint64_t SyncReader::duration() const {
  if (!s_ || s_->format->duration == AV_NOPTS_VALUE || s_->format->duration < 0) return 0;
  // FFmpeg gives the file's length in microseconds: 2,500,000 becomes 25,000,000.
  return static_cast<uint64_t>(s_->format->duration) * 10;
}

bool SyncReader::set_range(uint32_t start_ms) {
  if (!s_) return false;
  // Stream -1 means the time is in microseconds. The backward flag picks a point at or before it,
  // so that no wanted frame is missed.
  const int r = av_seek_frame(s_->format, -1, int64_t{start_ms} * 1000, AVSEEK_FLAG_BACKWARD);
  // A file that cannot seek still accepts a start of 0: another way back is tried and its result
  // is not checked. Any other start fails here, before the queue and decoders are touched.
  if (r < 0 && start_ms != 0) return false;
  if (r < 0) avformat_seek_file(s_->format, -1, INT64_MIN, 0, 0, 0);
  // Drops frames left from the old position. It also ends drain mode, in which a decoder takes no
  // more packets.
  if (s_->video) avcodec_flush_buffers(s_->video);
  if (s_->audio) avcodec_flush_buffers(s_->audio);
  s_->queue.clear();
  s_->draining = s_->ended = false;
  s_->start_time = start_ms;
  s_->next_video_time = s_->next_audio_time = 0;
  return true;
}

// Each pass ends the loop, reads one packet or moves on a step: reading, draining, ended. Frames
// found while draining are queued before ended is set, so they all go out before the first false.
bool SyncReader::next_sample(Sample& out) {
  if (!s_) return false;
  State& s = *s_;
  while (s.queue.empty()) {
    if (s.ended) return false;
    if (s.draining) {
      if (s.video) s.receive(s.video, true);
      if (s.audio) s.receive(s.audio, false);
      s.ended = true;
      continue;
    }
    const int r = av_read_frame(s.format, s.packet);
    if (r < 0) {
      // End of the file (or an error, which ends it too): drain the decoders.
      if (s.video) avcodec_send_packet(s.video, nullptr);
      // A null packet tells a decoder that no more input comes, so it releases the frames it was
      // holding back.
      if (s.audio) avcodec_send_packet(s.audio, nullptr);
      s.draining = true;
      continue;
    }
    const int index = s.packet->stream_index;
    if (index == s.video_index && s.video) {
      // A packet the decoder refuses is skipped, so one damaged packet does not end the reading.
      if (avcodec_send_packet(s.video, s.packet) == 0) s.receive(s.video, true);
    } else if (index == s.audio_index && s.audio) {
      if (avcodec_send_packet(s.audio, s.packet) == 0) s.receive(s.audio, false);
    } else {
      AVStream* st = s.format->streams[index];
      const int64_t t =
          s.packet->pts == AV_NOPTS_VALUE ? 0 : av_rescale_q(s.packet->pts, st->time_base, HUNDRED_NS);
      // Packets that are not decoded still tell the caller their stream and time, but with null
      // data and length 0. The start time is not applied to them.
      s.queue.push_back(
          Decoded{static_cast<uint16_t>(index + 1), StreamKind::other, t < 0 ? 0u : uint64_t(t), {}});
    }
    av_packet_unref(s.packet);
  }
  // Moved into current before out.data is set, because the queue entry is gone after the pop. This
  // is where the previous sample's data stops being valid.
  s.current = std::move(s.queue.front());
  s.queue.pop_front();
  out.stream = s.current.stream;
  out.kind = s.current.kind;
  out.time = s.current.time;
  out.data = s.current.data.empty() ? nullptr : s.current.data.data();
  out.length = static_cast<uint32_t>(s.current.data.size());
  return true;
}

}  // namespace wmf
