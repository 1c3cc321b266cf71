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

// The stand-in for a line spoken without espeak-ng: a murmur as long as the line would take to say
// (70 ms a character), 16-bit mono. Softened noise shaped by the line's syllables: each vowel a loud
// beat, each other letter a soft one, spaces and stops quiet; the same words give the same samples.
constexpr uint32_t SPOKEN_MS_PER_CHAR = 70;
Bytes murmur_samples(const std::string& words, uint32_t rate, int volume);

}  // namespace build_data
