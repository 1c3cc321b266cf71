// The HUD objective list's section of a saved game: any bytes either load or are refused with a
// reason, no read leaves its bytes, a loaded list holds its counts within the list, and what loads
// saves and loads again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "game/save_stream.h"
#include "screens/main_game_interface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_guard([&] {
    static MainGameInterface m;
    m.objectives = {};
    SaveReader r(data, size, true);
    const int ok = m.read(r);
    if (!ok && r.ok()) __builtin_trap();
    if (r.pos() > size) __builtin_trap();
    if (!ok) return;
    const auto& o = m.objectives;
    if (o.row_count < 0 || o.row_count > MainGameInterface::MAX_ROWS) __builtin_trap();
    for (int32_t n : o.row_objective)
      if (n < 0 || n > MainGameInterface::MAX_ROWS) __builtin_trap();
    SaveWriter w(true);
    m.write(w);
    const std::vector<uint8_t> first = w.bytes();
    static MainGameInterface again;
    again.objectives = {};
    SaveReader r2(first.data(), first.size(), true);
    if (!again.read(r2) || r2.left() != 0) __builtin_trap();
    SaveWriter w2(true);
    again.write(w2);
    if (w2.bytes() != first) __builtin_trap();
  });
  return 0;
}
