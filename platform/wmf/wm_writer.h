// The Windows Media writer: frames of screen pixels encoded as Windows Media Video 8 (FFmpeg's
// "wmv2") in an ASF file, as a Windows Media profile describes the video stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wmf {

// What a profile asks of the video stream.
struct VideoProfile {
  std::string name;
  uint32_t bitrate = 0;             // bits a second
  int64_t keyframe_spacing = 0;     // 100 ns units between key frames (0: the encoder's choice)
  int64_t time_per_frame = 333333;  // 100 ns units a frame
};

// The reason the last failing free call of the stand-in gave (parse_profile); calls on a writer
// keep theirs in WmWriter::last_error (platform/platform_errors.h).
const std::string& last_error();

// Reads a profile (".prx": the profile XML, UTF-16 with a byte-order mark or 8-bit): its first
// stream of the video media type. False, with the reason kept, when it holds none or its numbers
// are out of range.
bool parse_profile(std::string_view text, VideoProfile* out);

// Whether this build can encode the video and write the file.
bool writer_available();

// Input pixels: rows bottom-up (as in a device-independent bitmap) without padding.
enum class PixelInput { rgb555, rgb565, rgb24, rgb32 };

class WmWriter {
 public:
  WmWriter();
  ~WmWriter();
  WmWriter(const WmWriter&) = delete;
  WmWriter& operator=(const WmWriter&) = delete;

  void set_profile(const VideoProfile& profile);
  void set_output_filename(const char* native_path);
  void set_video_input(PixelInput format, int width, int height);
  // Opens the file and the encoder; false with the reason kept for last_error.
  bool begin_writing();
  const std::string& last_error() const { return error_; }
  bool is_writing() const;
  // The buffer of one input frame: width x bytes per pixel x height.
  uint8_t* sample_buffer();
  size_t sample_size() const;
  // Encodes the sample buffer as the frame at `time` (100 ns units); a time not after the last
  // frame's is refused.
  bool write_sample(int64_t time);
  // Writes what the encoder holds back and closes the file.
  void end_writing();

 private:
  struct State;
  State* state_;
  std::string error_;
};

}  // namespace wmf
