/*
 * Routes the enter, leave, draw and input calls of each application state to the screen that owns
 * it, chosen by state number. Entering and leaving also go into a bounded log. Drawing a state's
 * screens ends in one flush, and input passes back the screen's own answer. The quit screen has
 * separate calls, so it can be opened, animated and drawn whatever the state.
 */
#include "game/game.h"

#include "engine3d/render_device.h"
#include "game/sys.h"
#include "screens/credits_interface.h"
#include "screens/intro_interface.h"
#include "screens/main_menu_interface.h"
#include "screens/quit_interface.h"
#include "screens/scenario_end_interface.h"
#include "screens/scenario_load_interface.h"
#include "screens/scenario_start_interface.h"

Game game;

namespace {

// The flush of the 2D layers; until the 2D renderer exists it leaves a black frame.
void flush_layers() {
  // Without a device the clear is skipped, so the draw handlers can still run.
  if (render_device.device)
    render_device.device->clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
}

}  // namespace

void Game::note(int code) {
  // Once 64 entries are stored later ones are dropped, so the log keeps the earliest. Zero is
  // skipped because it has no sign to tell entering from leaving.
  if (code != 0 && transition_count < 64) transitions[transition_count++] = code;
}

void Game::enter_state(int state) {
  note(state);
  switch (state) {
    case 2:
      enter_test_world();
      break;
    case 11:
      scenario_start_interface.init();
      break;
    case 12:
      scenario_load_interface.open();
      break;
    case 13:
      scenario_end_interface.init();
      break;
    case 14:
      intro_interface.open();
      break;
    case 15:
      credits_interface.open();
      break;
    default:
      break;  // 1, 9 and 10: none; 3 to 8: nothing
  }
}

void Game::leave_state(int state) {
  // The negative number marks leaving: entering state 11 and then leaving it logs 11, -11.
  note(-state);
  switch (state) {
    case 2:
      leave_test_world();
      break;
    case 11:
      scenario_start_interface.deinit();
      break;
    case 12:
      scenario_load_interface.close();
      break;
    case 13:
      scenario_end_interface.deinit();
      break;
    case 14:
      intro_interface.close();
      break;
    case 15:
      credits_interface.close();
      break;
    default:
      break;
  }
}

void Game::draw_state(int state) {
  switch (state) {
    // The three screens share this state and are drawn before the single flush; a flush between
    // them would clear the frame again.
    case 3:
      main_menu_interface.draw();
      quit_interface.draw();
      credits_interface.draw();
      flush_layers();
      break;
    case 11:
      scenario_start_interface.draw();
      flush_layers();
      break;
    case 12:
      scenario_load_interface.draw();
      flush_layers();
      break;
    case 13:
      scenario_end_interface.draw();
      flush_layers();
      break;
    case 14:
      intro_interface.draw(0);
      flush_layers();
      break;
    case 15:
      credits_interface.draw();
      flush_layers();
      break;
    default:
      break;
  }
}

int Game::input_state(int state) {
  switch (state) {
    case 1:
      // State 1 has no screen and moves on to the main menu at its first input call.
      sys.set_state(3);
      return 0;
    case 3:
      // enter_state does nothing for state 3, so the menu is opened here. The test keeps it from
      // being reopened on each call, and opens it again if it was closed while the state lasts.
      if (!main_menu_interface.is_open) main_menu_interface.open();
      return main_menu_interface.input();
    case 11:
      return scenario_start_interface.input();
    case 12:
      return scenario_load_interface.input();
    case 13:
      return scenario_end_interface.input();
    case 14:
      return intro_interface.input();
    case 15:
      return credits_interface.input();
    default:
      return 0;
  }
}

void Game::animate_intro() {
  intro_interface.animate();
}

void Game::animate_main_menu() {
  main_menu_interface.animate();
}

void Game::animate_credits() {
  credits_interface.animate();
}

void Game::animate_quit() {
  quit_interface.animate();
}

void Game::draw_quit() {
  quit_interface.draw();
  flush_layers();
}

void Game::open_quit() {
  // A quit screen already shown is left as it is instead of being opened again.
  if (!quit_interface.is_shown) quit_interface.open(1);
}

void Game::run() {
  sys.run(0);
}
