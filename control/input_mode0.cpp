#include "control/player_controller.h"

// Not built yet: the keyboard hero control. Until it is, mode 0 uses no input.
int16_t PlayerController::input_mode0() {
  return 0;
}
