#include "flow/play_overlays.h"

#include "screens/in_game_menu_background.h"
#include "screens/ingame_menu_interface.h"
#include "screens/interface_switcher.h"
#include "screens/quit_interface.h"
#include "screens/save_menu_interface.h"

void draw_overlays(AppState state) {
  if (state == AppState::playing) {
    ingame_menu_interface.draw();
    save_menu_interface.draw(7);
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
