// The barrack interface screen (global `barrack_interface`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

#include <cstdint>

class BarrackInterface {
 public:
  void build() {}
  void free() {}
  // Opens the screen for the hero and the facility (record numbers). The screen itself is not built
  // yet: it only keeps whom it was opened for.
  void open(int32_t unit, int32_t facility, int32_t mode) {
    unit_recno = unit;
    facility_recno = facility;
    open_mode = mode;
  }

  int32_t unit_recno = 0;
  int32_t facility_recno = 0;
  int32_t open_mode = 0;
};

extern BarrackInterface barrack_interface;
