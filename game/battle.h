// The scenario part being played (global `battle`): so far only its state word, which the per-frame
// passes test. 0 idle, 1 scripts compiled, 10 running.
#pragma once

#include <cstdint>

class Battle {
 public:
  static constexpr int32_t STATE_RUNNING = 10;

  bool is_running() const { return state >= STATE_RUNNING; }

  int32_t state = 0;
};

extern Battle battle;
