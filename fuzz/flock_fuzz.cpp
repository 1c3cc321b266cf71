// Flock type files over arbitrary bytes: the type reads with its settings or is refused with an
// error naming the file; its flocks are then made and fly a few steps inside their bounds.
#include <algorithm>
#include <cstdint>
#include <string>

#include "engine3d/math3d.h"
#include "foundation/v3d_lib.h"
#include "fuzz/fuzz_support.h"
#include "game/game_play_res.h"
#include "world/flock_system.h"

namespace {

void use_settings() {
  const std::string text =
      "{BIRD}\r\n[MAXSPEED]8\r\n[MAXURGEN]0.25\r\n[KEEPAWAY]120\r\n[SEPARATE]60\r\n[DEFRANGE]300\r\n"
      "[USETRUTH]no\r\n[REACTENE]Yes\r\n~\r\n"
      "{BUTTERFL}\r\n[MAXSPEED]2\r\n[MAXURGEN]0.1\r\n[KEEPAWAY]10\r\n[SEPARATE]20\r\n[DEFRANGE]0\r\n"
      "[USETRUTH]yes\r\n[REACTENE]No\r\n~\r\n";
  game_play_res.free();
  game_play_res.parse(text.data(), uint32_t(text.size()), "FUZZ");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (use_settings(), v3d_lib.open(bin_dir().string() + "/") || v3d_lib.open("./"));
  (void)ready;
  fuzz_guard([&] {
    // The boids go whatever ends the run.
    struct Type : FlockType {
      ~Type() { free(); }
    } t;
    t.load_text(reinterpret_cast<const char*>(data), uint32_t(size), "FUZZ.TXT");
    t.bounds.min = D3DVECTOR{0, 0, 0};
    t.bounds.max = D3DVECTOR{float(std::max<int>(t.width, 1)), float(std::max<int>(t.width, 1)),
                             float(std::max<int>(t.height, 1))};
    t.active = 1;
    for (int i = 0; i < t.flocks_wanted && i <= FlockType::MAX_FLOCKS; ++i) t.add_flock(t.boids_per_flock);
    for (int step = 0; step < 3; ++step) t.update();
  });
  return 0;
}
