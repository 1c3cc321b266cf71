// Writer of RIFF WAVE files and the synthesised sounds of the sample data.
#pragma once

#include <cstdint>
#include <string>

#include "tools/build_data/bytes.h"

namespace build_data {

struct WaveSpec {
  uint16_t channels = 1;
  uint32_t rate = 22050;
  uint16_t bits = 16;
  Bytes samples;             // interleaved PCM, little-endian
  bool loop = false;         // writes a "smpl" chunk with one loop over all samples
  bool format_chunk = true;  // false: no "fmt " chunk (the reader's defaults apply)
  Bytes extra_chunk;         // a whole chunk written between "fmt " and "data" (e.g. "LIST")
};

// "RIFF", "WAVE", "fmt " (PCM), the optional extra chunk, "data", then "smpl" when looping.
Bytes write_wave(const WaveSpec& spec);

// Synthesised 16-bit samples (mono, or the same signal on both channels), deterministic.
//   tone: a sine of `freq` Hz; sweep: from `freq` to `freq2` Hz; noise: seeded white noise
//   (`freq` is the seed). Each starts and ends with a 5 ms ramp; volume is 0..100.
Bytes synth_samples(const std::string& kind, double freq, double freq2, uint32_t ms, uint32_t rate,
                    int volume, uint16_t channels);

}  // namespace build_data
