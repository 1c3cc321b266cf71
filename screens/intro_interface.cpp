#include "screens/intro_interface.h"

#include "game/sys.h"

IntroInterface intro_interface;

void IntroInterface::open() {
  is_open = true;
}

void IntroInterface::close() {
  is_open = false;
}

void IntroInterface::draw(int) {}

int IntroInterface::input() {
  return 0;
}

void IntroInterface::animate() {
  if (is_open) sys.set_state(1);
}
