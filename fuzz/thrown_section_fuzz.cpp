// The thrown projectiles of a saved game and the projectile settings: any bytes either load or are
// refused with a reason, what loads saves and loads again to the same bytes, and any "THROWI"
// section gives values the solver answers without hanging.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "game/game_play_res.h"
#include "game/save_stream.h"
#include "items/throw_item_array.h"
#include "items/throw_parameters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_guard([&] {
    ThrowItemArray thrown;
    SaveReader r(data, size, true);
    const int ok = thrown.read(r);
    if (!ok && r.ok()) __builtin_trap();
    if (ok) {
      SaveWriter w(true);
      thrown.write(w);
      const std::vector<uint8_t> first = w.bytes();
      ThrowItemArray again;
      SaveReader r2(first.data(), first.size(), true);
      if (!again.read(r2) || r2.left() != 0) __builtin_trap();
      SaveWriter w2(true);
      again.write(w2);
      if (w2.bytes() != first) __builtin_trap();
      again.deinit();
    }
    thrown.deinit();

    game_play_res.free();
    game_play_res.parse(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size), "FUZZ");
    load_throw_parameters();
    for (int kind = 0; kind < PROJECTILE_KINDS; ++kind) {
      D3DVECTOR out{};
      projectile_launch_vector(out, D3DVECTOR{0, 0, 0}, D3DVECTOR{1500, 200, -40}, kind);
    }
    game_play_res.free();
  });
  return 0;
}
