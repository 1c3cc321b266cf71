/*
 * Steps the glow through a fixed table, at most one step per call however late the frame is.
 */
#include "screens/glow_animation.h"

bool GlowAnimation::animate(uint32_t now) {
  // Unsigned subtraction keeps this right when the clock wraps; with a last step at 1000, 1050
  // waits and 1051 steps.
  if (now - last_step <= STEP_MS) return false;
  last_step = now;
  step();
  return true;
}

void GlowAnimation::step() {
  switch (glow) {
    case 0:
      // Both rows of glow 0 apply: the glow starts, and a stage already running moves on.
      if (stage == 0) glow = 1;
      if (stage == 3)
        stage = 4;
      else if (stage == 2)
        stage = 3;
      else if (stage == 1)
        stage = 2;
      break;
    case 1:
      glow = 3;
      break;
    case 3:
      glow = 7;
      break;
    case 7:
      glow = 15;
      break;
    case 15:
      glow = 31;
      break;
    case 31:
      glow = 30;
      break;
    case 30:
      glow = 28;
      break;
    case 28:
      glow = 24;
      break;
    case 24:
      glow = 32;
      break;
    case 16:
      if (stage == 3) stage = 4;
      break;
    case 32:
      // Glow 32 and 64 each come up twice, so the stage tells the way up (0) from the way back.
      if (stage == 0) {
        glow = 64;
      } else {
        glow = 16;
        stage = 3;
      }
      break;
    case 64:
      if (stage == 0) {
        glow = 96;
      } else {
        glow = 32;
        stage = 2;
      }
      break;
    case 96:
      glow = 64;
      stage = 1;
      break;
    default:
      break;
  }
}
