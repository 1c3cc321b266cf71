// Video capture: screen frames written into a Windows Media video file with the encoding profile
// of "640x480.prx" in the data folder. The caller copies each frame into `frame_buffer` (rows
// bottom-up, as in a bitmap) or hands its pixels, and gives the frame's time in milliseconds.
// Nothing in the game starts a recording.
#pragma once

#include <cstdint>

namespace wmf {
class WmWriter;
}

class VideoCap {
 public:
  static constexpr const char* PROFILE_FILE = "640x480.prx";

  VideoCap();
  ~VideoCap();
  VideoCap(const VideoCap&) = delete;
  VideoCap& operator=(const VideoCap&) = delete;

  // Starts writing the data file `path` with frames of `width` x `height` pixels in the surface
  // format `format_code` (2 X1R5G5B5, 3 R5G6B5, 5 R8G8B8, 7 X8R8G8B8, 11 A8R8G8B8). What cannot
  // start is shown as a warning and leaves the object closed.
  void begin(const char* path, int format_code, int width, int height);
  // Copies `pixels` (unless null or the frame buffer itself) into the frame buffer and writes it
  // as the frame at `time_ms`. Nothing while closed.
  void write_frame(const void* pixels, int time_ms);
  void end();

  int32_t open = 0;
  int32_t bytes_per_pixel = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint8_t* frame_buffer = nullptr;  // the writer's sample: width x bytes_per_pixel x height
  int32_t video_input = -1;         // -1 none

 private:
  wmf::WmWriter* writer_ = nullptr;
};
