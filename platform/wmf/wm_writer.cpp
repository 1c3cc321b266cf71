/*
 * Encodes bottom-up RGB frames into a video file through FFmpeg. The setters only store what
 * begin_writing later uses to build the muxer, encoder, scaler and sample buffer. The caller then
 * fills that buffer and calls write_sample with rising times; each call converts the pixels to YUV
 * 4:2:0, encodes them and writes the finished packets. end_writing flushes the encoder, writes the
 * trailer and frees it all, and both the destructor and a new begin_writing go through it.
 */
#include "platform/wmf/wm_writer.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/rational.h>
#include <libswscale/swscale.h>
}

#include "platform/wmf/av_log.h"

namespace wmf {

namespace {

constexpr AVCodecID VIDEO_CODEC = AV_CODEC_ID_WMV2;
constexpr const char* CONTAINER = "asf";
// Time stamps count milliseconds, as the file does.
constexpr AVRational TIME_BASE{1, 1000};

std::string av_text(int err) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(err, text, sizeof text);
  return text;
}

// Must agree with av_format: the buffer size and row stride come from here, while the scaler reads
// pixels by that format.
int bytes_per_pixel(PixelInput format) {
  switch (format) {
    case PixelInput::rgb555:
    case PixelInput::rgb565:
      return 2;
    case PixelInput::rgb24:
      return 3;
    default:
      return 4;
  }
}

AVPixelFormat av_format(PixelInput format) {
  switch (format) {
    case PixelInput::rgb555:
      return AV_PIX_FMT_RGB555LE;
    case PixelInput::rgb565:
      return AV_PIX_FMT_RGB565LE;
    case PixelInput::rgb24:
      // Bitmap pixels are stored blue byte first, which FFmpeg calls BGR. The 32-bit form below
      // has a fourth byte that is ignored.
      return AV_PIX_FMT_BGR24;
    default:
      return AV_PIX_FMT_BGR0;
  }
}

}  // namespace

bool writer_available() {
  return avcodec_find_encoder(VIDEO_CODEC) && av_guess_format(CONTAINER, nullptr, nullptr);
}

// The profile, path and input settings outlive a file and serve the next begin_writing; the FFmpeg
// objects last for one file.
struct WmWriter::State {
  VideoProfile profile;
  std::string path;
  PixelInput input = PixelInput::rgb32;
  int width = 0, height = 0;
  std::vector<uint8_t> sample;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* scaler = nullptr;
  // In milliseconds; -1 lets a first frame at time 0 through.
  int64_t last_pts = -1;
  // Set only once begin_writing has fully succeeded, so end_writing never writes a trailer to a
  // file without a header.
  bool writing = false;

  // Frees a complete or half-built set and can be repeated. It writes nothing more to the file, so
  // end_writing has to flush first.
  void close() {
    sws_freeContext(scaler);
    scaler = nullptr;
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    if (format) {
      if (format->pb) avio_closep(&format->pb);
      avformat_free_context(format);
      format = nullptr;
    }
    // The stream belongs to the format context and went with it.
    stream = nullptr;
    writing = false;
  }

  // Hands a frame (null: the end) to the encoder and writes the packets it gives back.
  bool encode(AVFrame* f) {
    if (avcodec_send_frame(codec, f) < 0) return false;
    for (;;) {
      const int r = avcodec_receive_packet(codec, packet);
      // Neither is a failure: the encoder wants another frame, or after a null frame has given its
      // last packet.
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return false;
      // Writing the header may change the stream's time base, so packets are converted from the
      // encoder's to the one in force.
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      if (av_interleaved_write_frame(format, packet) < 0) return false;
    }
  }
};

WmWriter::WmWriter() : state_(new State) {}

WmWriter::~WmWriter() {
  end_writing();
  delete state_;
}

void WmWriter::set_profile(const VideoProfile& profile) {
  state_->profile = profile;
}

void WmWriter::set_output_filename(const char* native_path) {
  state_->path = native_path ? native_path : "";
}

// To be called before begin_writing, which sizes the buffer and the scaler from these values;
// write_sample computes its row stride from the same ones.
void WmWriter::set_video_input(PixelInput format, int width, int height) {
  state_->input = format;
  state_->width = width;
  state_->height = height;
}

bool WmWriter::is_writing() const {
  return state_->writing;
}

// Null unless a file is being written. The pointer stays the same from one begin_writing to the
// next end_writing, so it can be kept between frames.
uint8_t* WmWriter::sample_buffer() {
  return state_->sample.empty() ? nullptr : state_->sample.data();
}

size_t WmWriter::sample_size() const {
  return state_->sample.size();
}

bool WmWriter::begin_writing() {
  State& s = *state_;
  end_writing();
  quiet_library_log();
  take_library_error();
  // Each failure goes through here, so the half-built state is freed and the writer can be started
  // again.
  auto fail = [&](const std::string& why) {
    s.close();
    error_ = with_library_error(why);
    return false;
  };
  // The sides must be even because YUV 4:2:0 keeps one colour sample for each 2 x 2 block of
  // pixels.
  if (s.width <= 0 || s.height <= 0 || s.width % 2 || s.height % 2 || s.width > 4096 || s.height > 4096)
    return fail("a frame of " + std::to_string(s.width) + " x " + std::to_string(s.height) +
                " pixels cannot be encoded (even sizes up to 4096)");
  const AVCodec* encoder = avcodec_find_encoder(VIDEO_CODEC);
  const AVOutputFormat* container = av_guess_format(CONTAINER, nullptr, nullptr);
  if (!encoder || !container) return fail("no Windows Media video encoder");
  int r = avformat_alloc_output_context2(&s.format, container, nullptr, s.path.c_str());
  if (r < 0 || !s.format) return fail(av_text(r));
  s.stream = avformat_new_stream(s.format, nullptr);
  s.codec = avcodec_alloc_context3(encoder);
  s.frame = av_frame_alloc();
  s.packet = av_packet_alloc();
  if (!s.stream || !s.codec || !s.frame || !s.packet) return fail("out of memory");
  const VideoProfile& p = s.profile;
  s.codec->width = s.width;
  s.codec->height = s.height;
  s.codec->pix_fmt = AV_PIX_FMT_YUV420P;
  s.codec->time_base = TIME_BASE;
  // Frames a second from 100 ns units a frame: 400000 gives 25.
  s.codec->framerate = av_d2q(1e7 / double(p.time_per_frame > 0 ? p.time_per_frame : 333333), 100000);
  s.codec->bit_rate = p.bitrate ? p.bitrate : 1000000;
  // Key-frame distance in frames: a spacing of 30,000,000 at 333,333 a frame gives 90. The clamp
  // keeps a very short spacing from becoming 0.
  s.codec->gop_size = p.keyframe_spacing > 0 && p.time_per_frame > 0
                          ? int(std::clamp<int64_t>(p.keyframe_spacing / p.time_per_frame, 1, 600))
                          : 30;
  s.codec->max_b_frames = 0;
  // Such a container stores the codec's setup data in its own header. The encoder must know this
  // before it is opened.
  if (s.format->oformat->flags & AVFMT_GLOBALHEADER) s.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if ((r = avcodec_open2(s.codec, encoder, nullptr)) < 0) return fail("the encoder refused: " + av_text(r));
  // Copied after the encoder opens, when its setup data exists, and before the header that stores
  // it is written.
  if ((r = avcodec_parameters_from_context(s.stream->codecpar, s.codec)) < 0) return fail(av_text(r));
  s.stream->time_base = TIME_BASE;
  if ((r = avio_open(&s.format->pb, s.path.c_str(), AVIO_FLAG_WRITE)) < 0)
    return fail("cannot create the file: " + av_text(r));
  if ((r = avformat_write_header(s.format, nullptr)) < 0) return fail(av_text(r));
  s.frame->format = AV_PIX_FMT_YUV420P;
  s.frame->width = s.width;
  s.frame->height = s.height;
  // Allocates by the format and size set just above, so those must come first.
  if ((r = av_frame_get_buffer(s.frame, 0)) < 0) return fail(av_text(r));
  s.scaler = sws_getContext(s.width, s.height, av_format(s.input), s.width, s.height, AV_PIX_FMT_YUV420P,
                            SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!s.scaler) return fail("no pixel conversion for the input");
  // Starts as a black picture. 640 x 480 in rgb24 takes 640 * 3 * 480 = 921,600 bytes.
  s.sample.assign(size_t(s.width) * bytes_per_pixel(s.input) * s.height, 0);
  s.last_pts = -1;
  s.writing = true;
  return true;
}

bool WmWriter::write_sample(int64_t time) {
  State& s = *state_;
  if (!s.writing) return false;
  // Times of 333,333 and 666,666 become 33 and 66 ms. Two frames within the same millisecond get
  // equal stamps, and the second is refused.
  const int64_t pts = time / 10000;
  // The encoder may still hold the previous picture; this gives the frame a buffer of its own
  // before it is overwritten.
  if (pts <= s.last_pts || av_frame_make_writable(s.frame) < 0) return false;
  // The rows are bottom-up: the last one is the top of the picture.
  const int stride = s.width * bytes_per_pixel(s.input);
  const uint8_t* rows[1] = {s.sample.data() + size_t(s.height - 1) * stride};
  const int strides[1] = {-stride};
  sws_scale(s.scaler, rows, strides, 0, s.height, s.frame->data, s.frame->linesize);
  s.frame->pts = pts;
  // Moved on even if encoding then fails, so the same time cannot be tried again.
  s.last_pts = pts;
  return s.encode(s.frame);
}

void WmWriter::end_writing() {
  State& s = *state_;
  if (s.writing) {
    s.encode(nullptr);
    av_write_trailer(s.format);
  }
  // Runs even when nothing was being written, which makes repeated calls harmless.
  s.close();
  s.sample.clear();
  s.sample.shrink_to_fit();
}

}  // namespace wmf
