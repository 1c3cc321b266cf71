// The tuning values of the hero controls, read once at start-up from the section "CHARMOVE" of the
// gameplay settings. They hold 0 until loaded; the file has them all (a missing one is fatal, naming
// the file, the section and the key), and JUMPMAXD must be above 0.
#pragma once

#include <cstdint>

class CharMoveSettings {
 public:
  static void load();

  static float aim_radius;        // AIM_R
  static float aim_max_distance;  // AIM_MXD
  static float aim_height;        // AIM_HA
  static float turn_angle;        // TURN_ANG, degrees per frame while riding
  static int32_t jump_max_ms;     // JUMPMAXD
  static int32_t jump_min_ms;     // JUMPMIND
  static int32_t chain_permille;  // CHAINPRO
  static int32_t critical_ms;     // CRI_TIME
};
