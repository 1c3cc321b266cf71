// Writes short clips as Windows Media files through FFmpeg: WMV (Windows Media Video 8 pictures
// with Windows Media Audio 2 sound) or WMA (sound only). Encoding is bit-exact, so the same clip
// always gives the same bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace wmf {

struct Clip {
  int width = 0, height = 0;  // 0: no pictures
  int frames_per_second = 15;
  int frame_count = 0;
  // Draws frame n into `rgb`, 3 bytes per pixel (R, G, B), rows from the top, `width` x 3 per row.
  std::function<void(int frame, uint8_t* rgb)> draw;
  int sample_rate = 22050;
  int channels = 0;          // 0: no sound
  std::vector<int16_t> pcm;  // interleaved
  int video_bit_rate = 400000;
  int audio_bit_rate = 64000;
};

// Writes the clip to the native path `path`; false with `error` saying why.
bool write_asf(const std::string& path, const Clip& clip, std::string* error);

}  // namespace wmf
