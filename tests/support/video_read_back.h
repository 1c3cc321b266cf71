// Reads a recorded video file back through FFmpeg: the video stream's codec, size, packet times
// and decoded frame count, and the luma of the first frame's top and bottom rows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

struct VideoReadBack {
  int frames = 0;
  int width = 0, height = 0;
  int codec = 0;  // FFmpeg's codec id
  std::vector<int64_t> times_ms;
  int top_luma = -1, bottom_luma = -1;
};

VideoReadBack read_back_video(const std::filesystem::path& path);
// FFmpeg's codec id of Windows Media Video 8.
int wmv2_codec_id();
