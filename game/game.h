// The game object (global `game`): the handlers of the application states. The states whose
// screens do not exist yet have empty handlers.
#pragma once

#include <cstdint>

class Game {
 public:
  // The four handlers of state `state` (1 boot, 2 test world, 3 main menu, 4 to 10 no behaviour,
  // 11 scenario start, 12 scenario load, 13 scenario end, 14 intro, 15 credits).
  void enter_state(int state);
  void leave_state(int state);
  void draw_state(int state);
  int input_state(int state);

  // Passes that concern screens with their own animation.
  void animate_intro();
  void animate_main_menu();
  void animate_credits();
  void draw_quit();
  void animate_quit();
  void open_quit();

  void enter_test_world() {}
  void leave_test_world() {}
  void run();

  // States entered and left, for the tests (newest last, at most 64).
  int32_t transitions[64] = {};
  int32_t transition_count = 0;

 private:
  void note(int code);
};

extern Game game;
