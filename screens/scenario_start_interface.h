// The screen of state 11 (scenario start): draws nothing; its per-frame step enters the current
// scenario part and leads into play.
#pragma once

#include <cstdint>

class ScenarioStartInterface {
 public:
  ScenarioStartInterface() = default;
  // Leaves the cursor alone: at exit the input object may already be gone.
  ~ScenarioStartInterface() { active = 0; }

  void init() { active = 1; }
  // Also puts the cursor back as the control mode wants it.
  void deinit();
  void draw() {}
  // Enters the part and requests state 9; answers 1.
  uint8_t input();

  uint8_t active = 0;  // 1 between init and deinit
};

extern ScenarioStartInterface scenario_start_interface;
