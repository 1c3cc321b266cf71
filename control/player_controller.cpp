#include "control/player_controller.h"

#include "media/mouse_key.h"

PlayerController player_controller;

void PlayerController::restore_cursor() {
  switch (mode) {
    case 0:
    case 1:
    case 3:
      mouse.hide_cursor();
      break;
    case 2:
      mouse.show_cursor();
      break;
    case COMMAND_MODE:
      dragging = 0;
      break;
    default:
      break;
  }
}
