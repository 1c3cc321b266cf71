// The facilities section of a saved game: any bytes either load or are refused with a reason, no
// read leaves its bytes, and what loads saves and loads again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "game/place_array.h"
#include "game/save_stream.h"
#include "items/facility_array.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_guard([&] {
    // The places the facilities name: the seeds stand in the first.
    for (int i = 0; i < 2; ++i) place_array.add();
    SaveReader r(data, size, true);
    const int ok = facility_array.read(r);
    if (!ok && r.ok()) __builtin_trap();
    if (r.pos() > size) __builtin_trap();
    if (ok) {
      SaveWriter w(true);
      facility_array.write(w);
      const std::vector<uint8_t> first = w.bytes();
      SaveReader again(first.data(), first.size(), true);
      if (!facility_array.read(again) || again.left() != 0) __builtin_trap();
      SaveWriter w2(true);
      facility_array.write(w2);
      if (w2.bytes() != first) __builtin_trap();
    }
    facility_array.deinit();
    place_array.clear();
  });
  return 0;
}
