/*
 * Encodes a clip's drawn pictures and 16-bit sound and muxes them into one ASF file. write_asf
 * sets up the encoders and streams, opens the output, then loops, feeding whichever stream is
 * earlier in time until both run out. Writer holds the FFmpeg objects, so each early return
 * releases whatever exists by then. Frames go through Writer::send, which encodes one and at once
 * moves the finished packets into the muxer. The order is fixed: encoders before the header, both
 * encoders flushed before the trailer.
 */
#include "platform/wmf/asf_encoder.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace wmf {

namespace {

struct Writer {
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* video_stream = nullptr;
  AVStream* audio_stream = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* sws = nullptr;
  // Set once avio_open has succeeded; until then the destructor must not close the output.
  bool file_open = false;

  // The output is closed before the format context is freed, because its handle lives in that
  // context.
  ~Writer() {
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    if (file_open) avio_closep(&format->pb);
    avformat_free_context(format);
  }

  // Running dry is success: EAGAIN means the encoder wants another frame, EOF that a flush is
  // complete. Timestamps leave in the stream's time base, so with a codec base of 1/15 and a
  // stream base of 1/1000, picture 3 becomes 200.
  bool drain(AVCodecContext* c, AVStream* st) {
    for (;;) {
      const int r = avcodec_receive_packet(c, packet);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return false;
      av_packet_rescale_ts(packet, c->time_base, st->time_base);
      packet->stream_index = st->index;
      if (av_interleaved_write_frame(format, packet) < 0) return false;
    }
  }

  // A null frame starts the flush: the encoder then gives up what it still holds, and takes no
  // more frames afterwards.
  bool send(AVCodecContext* c, AVStream* st, AVFrame* f) {
    return avcodec_send_frame(c, f) >= 0 && drain(c, st);
  }
};

// The callback runs before avcodec_open2, since size, format and rates must be known when the
// codec opens. A failed open frees the context and nulls the pointer, so the caller gets null.
AVCodecContext* open_encoder(AVCodecID id, AVFormatContext* format,
                             const std::function<void(AVCodecContext*)>& set) {
  const AVCodec* codec = avcodec_find_encoder(id);
  if (!codec) return nullptr;
  AVCodecContext* c = avcodec_alloc_context3(codec);
  c->thread_count = 1;
  c->flags |= AV_CODEC_FLAG_BITEXACT;
  if (format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  set(c);
  if (avcodec_open2(c, codec, nullptr) < 0) avcodec_free_context(&c);
  return c;
}

}  // namespace

bool write_asf(const std::string& path, const Clip& clip, std::string* error) {
  const auto fail = [&](const std::string& why) {
    if (error) *error = path + ": " + why;
    return false;
  };
  av_log_set_level(AV_LOG_ERROR);
  const bool has_video = clip.width > 0 && clip.height > 0 && clip.frame_count > 0 && clip.draw;
  const bool has_audio = clip.channels > 0 && !clip.pcm.empty();
  if (!has_video && !has_audio) return fail("the clip has neither pictures nor sound");
  Writer w;
  if (avformat_alloc_output_context2(&w.format, nullptr, "asf", path.c_str()) < 0 || !w.format)
    return fail("no ASF muxer");
  w.format->flags |= AVFMT_FLAG_BITEXACT;
  if (has_video) {
    w.video = open_encoder(AV_CODEC_ID_WMV2, w.format, [&](AVCodecContext* c) {
      c->width = clip.width;
      c->height = clip.height;
      c->pix_fmt = AV_PIX_FMT_YUV420P;
      // One tick per picture, so the frame number serves directly as its timestamp.
      c->time_base = AVRational{1, clip.frames_per_second};
      c->framerate = AVRational{clip.frames_per_second, 1};
      c->bit_rate = clip.video_bit_rate;
      c->gop_size = clip.frames_per_second;
      c->max_b_frames = 0;
    });
    if (!w.video) return fail("the WMV encoder cannot be opened");
    w.video_stream = avformat_new_stream(w.format, nullptr);
    avcodec_parameters_from_context(w.video_stream->codecpar, w.video);
    // Only a request: writing the header may replace it, which is why drain reads the stream's
    // time base for each packet.
    w.video_stream->time_base = w.video->time_base;
  }
  if (has_audio) {
    w.audio = open_encoder(AV_CODEC_ID_WMAV2, w.format, [&](AVCodecContext* c) {
      c->sample_fmt = AV_SAMPLE_FMT_FLTP;
      c->sample_rate = clip.sample_rate;
      av_channel_layout_default(&c->ch_layout, clip.channels);
      c->bit_rate = clip.audio_bit_rate;
      c->time_base = AVRational{1, clip.sample_rate};
    });
    if (!w.audio) return fail("the WMA encoder cannot be opened");
    w.audio_stream = avformat_new_stream(w.format, nullptr);
    avcodec_parameters_from_context(w.audio_stream->codecpar, w.audio);
    w.audio_stream->time_base = w.audio->time_base;
  }
  if (avio_open(&w.format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return fail("the file cannot be created");
  w.file_open = true;
  if (avformat_write_header(w.format, nullptr) < 0) return fail("the header cannot be written");
  w.frame = av_frame_alloc();
  w.packet = av_packet_alloc();

  // Pictures and sound interleaved by time.
  int next_frame = has_video ? 0 : clip.frame_count;
  int64_t next_sample = 0;
  // Counted per channel; an incomplete last group is dropped, so 5 stereo values give 2 samples.
  const int64_t total_samples = has_audio ? static_cast<int64_t>(clip.pcm.size()) / clip.channels : 0;
  const int audio_block = has_audio ? w.audio->frame_size : 0;
  std::vector<uint8_t> rgb(has_video ? static_cast<size_t>(clip.width) * clip.height * 3 : 0);
  if (has_video)
    w.sws =
        sws_getContext(clip.width, clip.height, AV_PIX_FMT_RGB24, clip.width, clip.height, AV_PIX_FMT_YUV420P,
                       SWS_BILINEAR | SWS_BITEXACT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
  while ((has_video && next_frame < clip.frame_count) || (has_audio && next_sample < total_samples)) {
    // A finished stream gets a time later than any real one, so the other is always picked. At 15
    // pictures a second, 22050 Hz and blocks of 1024, the order is picture 0, sound at 0 and 0.046
    // s, then picture 1 at 0.067 s.
    const double video_t = has_video && next_frame < clip.frame_count
                               ? static_cast<double>(next_frame) / clip.frames_per_second
                               : 1e30;
    const double audio_t =
        has_audio && next_sample < total_samples ? static_cast<double>(next_sample) / clip.sample_rate : 1e30;
    // Drops the last buffer and resets the fields, so format and dimensions are set anew on each
    // pass.
    av_frame_unref(w.frame);
    if (video_t <= audio_t) {
      clip.draw(next_frame, rgb.data());
      w.frame->format = AV_PIX_FMT_YUV420P;
      w.frame->width = clip.width;
      w.frame->height = clip.height;
      if (av_frame_get_buffer(w.frame, 0) < 0) return fail("out of memory");
      const uint8_t* src[1] = {rgb.data()};
      const int src_stride[1] = {clip.width * 3};
      sws_scale(w.sws, src, src_stride, 0, clip.height, w.frame->data, w.frame->linesize);
      w.frame->pts = next_frame++;
      if (!w.send(w.video, w.video_stream, w.frame)) return fail("a picture cannot be encoded");
    } else {
      // The last block may be short: with 2500 samples and blocks of 1024, the third has 452 real
      // samples and 572 of silence.
      const int n = static_cast<int>(std::min<int64_t>(audio_block, total_samples - next_sample));
      w.frame->format = AV_SAMPLE_FMT_FLTP;
      w.frame->nb_samples = audio_block;
      w.frame->sample_rate = clip.sample_rate;
      av_channel_layout_default(&w.frame->ch_layout, clip.channels);
      if (av_frame_get_buffer(w.frame, 0) < 0) return fail("out of memory");
      // The encoder's format is planar, so the interleaved input is split into one array per
      // channel and scaled to -1.0 up to just under 1.0.
      for (int ch = 0; ch < clip.channels; ++ch) {
        float* out = reinterpret_cast<float*>(w.frame->data[ch]);
        for (int i = 0; i < audio_block; ++i)
          out[i] =
              i < n ? clip.pcm[static_cast<size_t>((next_sample + i) * clip.channels + ch)] / 32768.0f : 0.0f;
      }
      w.frame->pts = next_sample;
      next_sample += n;
      if (!w.send(w.audio, w.audio_stream, w.frame)) return fail("sound cannot be encoded");
    }
  }
  if (has_video && !w.send(w.video, w.video_stream, nullptr)) return fail("the pictures cannot be finished");
  if (has_audio && !w.send(w.audio, w.audio_stream, nullptr)) return fail("the sound cannot be finished");
  if (av_write_trailer(w.format) < 0) return fail("the index cannot be written");
  return true;
}

}  // namespace wmf
