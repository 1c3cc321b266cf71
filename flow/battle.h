// The running battle (global `battle`): starts a scenario part and enters it, or resumes a saved
// game. Until the scenario reader exists, a start only records the scenario and part numbers and
// entering or resuming reports a finished load. Its state word is tested by the per-frame passes:
// 0 idle, 1 scripts compiled, 10 running.
#pragma once

#include <cstdint>

class GameFile;

class Battle {
 public:
  static constexpr int32_t STATE_RUNNING = 10;

  bool is_running() const { return state >= STATE_RUNNING; }

  // Ends the running part (the continuing flag goes on to it), loads scenario `scenario` and makes
  // its 1-based part `part` current.
  void start(int scenario, int part, int continuing);
  // The second half of a start: loads the current part's world and returns when it is ready.
  void enter_part();
  // Restores the saved game of `slot` and returns when it is ready: 1. When the load fails, the
  // message says why (the slot, the section, the reason), nothing of the half-read game is kept
  // (the profiles come back from their files) and the answer is 0.
  int resume(GameFile* slot);

  int32_t part = 0;  // the current 1-based part, 0 before any start

  // Calls counted for the tests.
  int32_t start_count = 0;
  int32_t enter_count = 0;
  int32_t resume_count = 0;

  int32_t state = 0;
};

extern Battle battle;
