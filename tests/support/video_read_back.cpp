/*
 * Opens the file, picks its best video stream and decodes it packet by packet, filling the result
 * as it goes. Packet times come from the container and the frame count from the decoder, so the
 * two are gathered separately. A file that cannot be opened, or has no video stream, leaves the
 * result at its defaults.
 */
#include "tests/support/video_read_back.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

VideoReadBack read_back_video(const std::filesystem::path& path) {
  VideoReadBack rb;
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return rb;
  avformat_find_stream_info(fmt, nullptr);
  const int si = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (si >= 0) {
    AVStream* st = fmt->streams[si];
    rb.codec = st->codecpar->codec_id;
    rb.width = st->codecpar->width;
    rb.height = st->codecpar->height;
    const AVCodec* dec = avcodec_find_decoder(st->codecpar->codec_id);
    AVCodecContext* ctx = avcodec_alloc_context3(dec);
    avcodec_parameters_to_context(ctx, st->codecpar);
    avcodec_open2(ctx, dec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto drain = [&] {
      while (avcodec_receive_frame(ctx, frame) == 0) {
        if (rb.frames == 0) {
          long top = 0, bottom = 0;
          for (int x = 0; x < frame->width; ++x) {
            top += frame->data[0][x];
            // Rows are linesize bytes apart, which may be more than the width, so the last row
            // starts at (height - 1) * linesize.
            bottom += frame->data[0][size_t(frame->height - 1) * frame->linesize[0] + x];
          }
          rb.top_luma = int(top / frame->width);
          rb.bottom_luma = int(bottom / frame->width);
        }
        ++rb.frames;
      }
    };
    while (av_read_frame(fmt, pkt) >= 0) {
      if (pkt->stream_index == si) {
        // Stream ticks become milliseconds: with a time base of 1/30, tick 3 gives 100.
        rb.times_ms.push_back(av_rescale_q(pkt->pts, st->time_base, AVRational{1, 1000}));
        avcodec_send_packet(ctx, pkt);
        drain();
      }
      av_packet_unref(pkt);
    }
    // A null packet tells the decoder the input has ended, so that it hands out the frames it
    // still holds back.
    avcodec_send_packet(ctx, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
  }
  avformat_close_input(&fmt);
  return rb;
}

int wmv2_codec_id() {
  return AV_CODEC_ID_WMV2;
}
