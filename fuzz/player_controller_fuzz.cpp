// The player controller's section of a saved game: any bytes either load or are refused with a
// reason, no read leaves its bytes, and what loads saves and loads again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "control/player_controller.h"
#include "fuzz/fuzz_support.h"
#include "game/save_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_guard([&] {
    PlayerController c;
    SaveReader r(data, size, true);
    const int ok = c.read(r);
    if (!ok && r.ok()) __builtin_trap();
    if (r.pos() > size) __builtin_trap();
    if (!ok) return;
    if (c.mode < 0 || c.mode > 4 || c.previous_mode < 0 || c.previous_mode > 4) __builtin_trap();
    SaveWriter w(true);
    c.write(w);
    const std::vector<uint8_t> first = w.bytes();
    PlayerController again;
    SaveReader r2(first.data(), first.size(), true);
    if (!again.read(r2) || r2.left() != 0) __builtin_trap();
    SaveWriter w2(true);
    again.write(w2);
    if (w2.bytes() != first) __builtin_trap();
  });
  return 0;
}
