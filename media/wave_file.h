// RIFF WAVE images: the "fmt " chunk (PCM, mono or stereo, 8 or 16 bits), the "data" chunk and the
// loop flag of a "smpl" chunk. Without a "fmt " chunk the samples are 16-bit mono at 22050 Hz;
// without a "smpl" chunk the wave does not loop. Every chunk length, the RIFF size and the sample
// count are checked against the image.
#pragma once

#include <cstddef>
#include <cstdint>

struct WaveData {
  uint16_t format_tag = 1;
  uint16_t channels = 1;
  uint32_t rate = 22050;
  uint32_t bytes_per_second = 44100;
  uint16_t block_align = 2;
  uint16_t bits = 16;
  const uint8_t* samples = nullptr;  // inside the image
  uint32_t size = 0;                 // bytes of samples
  uint8_t loop = 0;
};

// Reads `size` bytes of image into `out`. Answers null when the image is a wave the sound layer
// plays, else what is wrong with it.
const char* read_wave(const uint8_t* image, size_t size, WaveData& out);

// Shows the warning that names a wave that cannot be played, once per name.
void warn_bad_wave(const char* name, const char* why);
