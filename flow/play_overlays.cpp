#include "flow/play_overlays.h"

#include "control/cut_scene_interface.h"
#include "flow/sys.h"
#include "screens/ending_interface.h"
#include "screens/game_over_interface.h"
#include "screens/in_game_menu_background.h"
#include "screens/ingame_menu_interface.h"
#include "screens/interface_switcher.h"
#include "screens/objective_menu_interface.h"
#include "screens/option_menu_interface.h"
#include "screens/quit_interface.h"
#include "screens/save_menu_interface.h"
#include "screens/vict_interface.h"
#include "screens/victory_interface.h"

void draw_overlays(AppState state) {
  if (state == AppState::playing) {
    ingame_menu_interface.draw();
    save_menu_interface.draw(7);
    // The main menu draws the option menu itself.
    option_menu_interface.draw(0);
    // The end of a part: the book of the scenario's end, the victory notice, the game-over screen.
    objective_menu_interface.draw(1);
    objective_menu_interface.draw(2);
    vict_interface.draw(4);
    game_over_interface.draw(4);
  }
  // The main menu draws the ending and the final victory itself.
  if (state != AppState::main_menu) {
    ending_interface.draw();
    victory_interface.draw();
  }
  if (state != AppState::main_menu) quit_interface.draw();
}

int input_overlays(AppState state) {
  if (quit_interface.is_active()) return 1;
  if (save_menu_interface.is_active()) return save_menu_interface.input();
  if (state != AppState::playing) return 0;
  // The end of a part's screens take every event while shown; nothing in play answers during the
  // ending.
  if (ending_interface.is_active()) return 1;
  if (objective_menu_interface.input()) return 1;
  if (vict_interface.input()) return 1;
  if (game_over_interface.input()) return 1;
  // Escape in a cut scene is the cut scene's, before the in-game menu's.
  if (cut_scene_interface.process_input()) return 1;
  if (ingame_menu_interface.input()) return 1;
  // The menu keys of play, while no menu frame is up.
  if (!in_game_menu_background.is_active() && interface_switcher.poll_keys() != 0) return 1;
  return 0;
}

void animate_overlays(AppState state) {
  if (state == AppState::main_menu || state == AppState::playing) save_menu_interface.animate();
  // The ending runs on real frame time in every state.
  ending_interface.animate();
  if (state != AppState::playing) return;
  objective_menu_interface.animate();
  vict_interface.animate();
  game_over_interface.animate();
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
