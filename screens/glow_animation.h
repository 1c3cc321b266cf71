// The glow and stage steps shared by the victory notice and the game-over screen: a step on the
// first frame more than 50 ms of the frame clock after the last one, fifteen steps from the
// opening to the resting state (glow 16, stage 4, the buttons live).
#pragma once

#include <cstdint>

struct GlowAnimation {
  static constexpr uint32_t STEP_MS = 50;
  static constexpr int8_t REST_GLOW = 16;
  static constexpr int8_t REST_STAGE = 4;

  int8_t glow = 0;   // the rings and glows drawn, as bits
  int8_t stage = 0;  // 0 no text, 1 to 3 text, 4 text and buttons
  uint32_t last_step = 0;

  void reset() { glow = stage = 0, last_step = 0; }
  bool at_rest() const { return glow == REST_GLOW && stage == REST_STAGE; }
  // Takes the step that is due at frame clock `now`; answers whether one was taken.
  bool animate(uint32_t now);
  // One step of the table.
  void step();
};
