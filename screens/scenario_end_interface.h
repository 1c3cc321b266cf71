// The screen of state 13 (scenario end): draws nothing; its per-frame step starts the first part of
// the next scenario and leads into the load screen.
#pragma once

#include <cstdint>

class ScenarioEndInterface {
 public:
  ScenarioEndInterface() = default;
  // Leaves the cursor alone: at exit the input object may already be gone.
  ~ScenarioEndInterface() { active = 0; }

  void init() { active = 1; }
  // Also puts the cursor back as the control mode wants it.
  void deinit();
  void draw() {}
  // Starts part 1 of the next scenario whose file the data holds, continuing the campaign, and requests state
  // 12; answers 1.
  uint8_t input();

  uint8_t active = 0;  // 1 between init and deinit
};

extern ScenarioEndInterface scenario_end_interface;
