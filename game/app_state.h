// The application states. The number is a signed byte (saved games keep it); 0 is the state before
// the first switch and after closing. States 4 to 8 and 10 have no behaviour and no name.
#pragma once

#include <cstdint>

enum class AppState : int8_t {
  none = 0,
  boot = 1,
  test_world = 2,
  main_menu = 3,
  playing = 9,
  scenario_start = 11,
  scenario_loading = 12,
  scenario_end = 13,
  intro = 14,
  credits = 15,
};

constexpr int8_t state_number(AppState s) {
  return static_cast<int8_t>(s);
}
