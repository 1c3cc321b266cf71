// Saved-game and profile readers: any bytes either load or are refused with a reason; counts never
// size memory beyond what the file holds, and no read leaves its bytes.
#include <cstddef>
#include <cstdint>

#include "flow/wiring.h"
#include "fuzz/fuzz_support.h"
#include "game/game_file.h"
#include "game/profile.h"
#include "game/profile_array.h"
#include "game/save_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool wired = (wire_services(), true);
  (void)wired;
  fuzz_guard([&] {
    GameFile slot;
    slot.set_path("SAVE\\FUZZ.SAV");
    if (!slot.read_from(data, size) && slot.load_error.empty()) __builtin_trap();
    profile_array.discard();

    // The same bytes as a profile file and as one profile of a saved game.
    for (bool tagged : {false, true}) {
      Profile p;
      p.init("Fuzz");
      SaveReader r(data, size, tagged);
      const int ok = tagged ? p.read_save(r) : p.read_file(r, false);
      if (!ok && r.ok()) __builtin_trap();
      if (r.pos() > size) __builtin_trap();
    }
  });
  return 0;
}
