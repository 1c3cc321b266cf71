#include "flow/play_overlays.h"

#include "flow/sys.h"
#include "screens/in_game_menu_background.h"
#include "screens/ingame_menu_interface.h"
#include "screens/interface_switcher.h"
#include "screens/option_menu_interface.h"
#include "screens/quit_interface.h"
#include "screens/save_menu_interface.h"

void draw_overlays(AppState state) {
  if (state == AppState::playing) {
    ingame_menu_interface.draw();
    save_menu_interface.draw(7);
    // The main menu draws the option menu itself.
    option_menu_interface.draw(0);
  }
  if (state != AppState::main_menu) quit_interface.draw();
}

int input_overlays(AppState state) {
  if (quit_interface.is_active()) return 1;
  if (save_menu_interface.is_active()) return save_menu_interface.input();
  if (state != AppState::playing) return 0;
  if (ingame_menu_interface.input()) return 1;
  // The menu keys of play, while no menu frame is up.
  if (!in_game_menu_background.is_active() && interface_switcher.poll_keys() != 0) return 1;
  return 0;
}

void animate_overlays(AppState state) {
  if (state == AppState::main_menu || state == AppState::playing) save_menu_interface.animate();
  if (state != AppState::playing) return;
  in_game_menu_background.animate();
  ingame_menu_interface.animate();
}

void leave_play_overlays() {
  ingame_menu_interface.hide();
  in_game_menu_background.hide();
  in_game_menu_background.set_title("");
  if (option_menu_interface.is_active()) option_menu_interface.close_menu(false);
  interface_switcher.reset();
  save_menu_interface.forget_save();
  // A pause one of play's screens held ends with play.
  if (!sys.game_running) {
    sys.game_running = 1;
    if (sys.game_speed == 0.0f) sys.set_game_speed(static_cast<float>(sys.saved_game_speed));
  }
}
