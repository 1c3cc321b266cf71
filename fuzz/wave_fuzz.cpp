// The RIFF WAVE reader and the 2D player's "data" chunk search over arbitrary bytes: whatever they
// accept must lie inside the image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "media/audio.h"
#include "media/wave_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_guard([&] {
    WaveData w;
    if (!read_wave(data, size, w)) {
      if (w.samples < data || w.samples + w.size > data + size) std::abort();
      const uint32_t frame = w.channels * w.bits / 8u;
      if (!frame || w.size % frame) std::abort();
    }
    const uint8_t* chunk = find_riff_data(data, size);
    if (chunk && (chunk < data || chunk + 8 > data + (size < 128 ? size : 128))) std::abort();
  });
  return 0;
}
