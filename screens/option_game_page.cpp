// The option menu's game page: the difficulty and the automatic target selection, written into the
// options record; the game reads them where it needs them.
#include "foundation/text_interf.h"
#include "game/config.h"
#include "gui/button_2d.h"
#include "gui/combo_box.h"
#include "media/sound_man.h"
#include "screens/option_menu_interface.h"

namespace {

// Row indexes of the game page, in the order in which build_game_page adds its rows.
enum GameRow { DIFFICULTY = 0, AUTO_TARGET = 1 };

}  // namespace

// Builds the two rows and the back button, with the boxes set from the options record. The
// difficulties 0 to 3 are items 1 to 4.
void OptionMenuInterface::build_game_page() {
  auto* difficulty = new ComboBox;
  difficulty->create(448, 62, ComboBox::VALUE_PICKER, 1, 1);
  for (int t : {6, 7, 8, 51}) difficulty->add_item(text_interf.optmenu(t));
  difficulty->select(config.difficulty + 1);
  build_row(game, text_interf.optmenu(46), nullptr, difficulty);
  auto* target = new ComboBox;
  target->create(448, 62, ComboBox::VALUE_PICKER, 1, 1);
  target->add_item(text_interf.optmenu(1));
  target->add_item(text_interf.optmenu(2));
  // The stored flag says that automatic targeting is off, so the items run the other way from the
  // display page's boxes: 0 selects item 1, the "on" text, and 1 selects item 2.
  target->select(config.no_auto_target + 1);
  build_row(game, text_interf.optmenu(55), nullptr, target);
  build_bottom_button(game, 462, 562, text_interf.optmenu(39));
}

void OptionMenuInterface::free_game_page() {
  free_page(game);
}

void OptionMenuInterface::draw_game_page() {
  draw_rows(game);
}

bool OptionMenuInterface::input_game_page() {
  hover_rows(game);
  ComboBox& difficulty = *game.rows[DIFFICULTY].box;
  if (difficulty.poll()) {
    const int s = difficulty.selected;
    // Items 1 to 3 give 0 to 2; item 4, and any selection out of range, gives 3.
    config.difficulty = uint8_t(s >= 1 && s <= 3 ? s - 1 : 3);
    return true;
  }
  ComboBox& target = *game.rows[AUTO_TARGET].box;
  if (target.poll()) {
    config.no_auto_target = uint8_t(target.selected - 1);
    return true;
  }
  if (game.buttons[0]->poll(27, 0, -1, 0, 0, 0)) {
    set_page(CATEGORIES);
    return true;
  }
  return false;
}

// The label's fade has a delay only when the page is being shown, so the sound marks the arrival
// of the rows.
void OptionMenuInterface::animate_game_page() {
  if (update_page(game, game.rows[DIFFICULTY].label)) sound_man.play_interface_sound(SLIDE_SOUND);
}

void OptionMenuInterface::reset_game_page() {
  reset_rows(game);
}

void OptionMenuInterface::show_game_page() {
  // The main menu may have changed the difficulty since the page was built.
  game.rows[DIFFICULTY].box->select(config.difficulty + 1);
  show_rows(game, -204);
}

void OptionMenuInterface::hide_game_page() {
  hide_rows(game);
}
