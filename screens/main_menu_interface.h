// The title menu of state 3 (global `main_menu_interface`): a composed 1024 x 768 picture of
// thirteen images and two columns of five buttons on layer 10. On opening the pictures assemble
// (slides and fades, each step waiting for the one before) and the buttons slide in one after
// another; choosing an entry slides them out again, and a new game or the credits take the
// picture apart before the game moves on. The menu also listens for the code word that unlocks
// the command prompt.
//
// The state drives it: the input handler opens it when hidden and polls it, the draw handler draws
// it, the logic pass animates it; every other state but boot resets it to its start.
#pragma once

#include <cstdint>

#include "gui/button_2d.h"
#include "gui/image_2d.h"
#include "gui/panel_2d.h"

class BmpRes;
class Texture;

class MainMenuInterface : public Panel2D {
 public:
  static constexpr int TEXTURES = 7;
  static constexpr int PICTURES = 13;
  static constexpr int DIFFICULTIES = 4;
  static constexpr int LAYER = 10;
  static constexpr int16_t OUT_X = -512;  // a button's left edge off the screen
  static constexpr int32_t OPEN_WAIT_MS = 1000;
  static constexpr uint32_t TEXTURE_KEEP_MS = 10000;
  static constexpr int CODE_WORD_MAX = 31;
  // Escape on the difficulty column; S starts a game at once once the prompt is unlocked.
  static constexpr int KEY_ESCAPE = 27;
  static constexpr int KEY_QUICK_START = 83;

  // The pictures, in the order of their table.
  enum Picture {
    MAIN,
    ALAB_L,
    ALAB_R,
    ALAB_S,
    GOLD_L,
    GOLD_R,
    LEA_L,
    LEA_R,
    SPHERE,
    STRIPE,
    LOGO_BAR,
    LOGO,
    ZERA,
  };

  MainMenuInterface() = default;

  int on_create() override;
  int on_destroy() override;
  int on_input(uint8_t argument) override;
  int on_draw(uint8_t pass_bits) override;

  // One logic tick of state 3.
  void animate();
  // Shows the menu, loads its textures and starts the opening.
  void open();
  // Back to the start: hidden, without textures, every picture and button in its start place.
  void reset_positions();
  void load_images();
  void unload_images();

  static int draw_large_button(Button2D* button, int32_t layer, uint8_t pass_bits);
  static int draw_small_button(Button2D* button, int32_t layer, uint8_t pass_bits);

  // Whether any difficulty is chosen.
  bool difficulty_is_chosen() const;
  // Whether a picture was found in the table at build (a missing one is left out of the chain).
  bool has_picture(int p) const { return present[p] != 0; }

  Texture* textures[TEXTURES] = {};
  const BmpRes* picture_table = nullptr;
  const BmpRes* button_table = nullptr;
  Button2D new_game_button, load_button, credits_button, options_button;
  Button2D difficulty_buttons[DIFFICULTIES];
  Button2D back_button;
  Button2D quit_button;
  Image2D pictures[PICTURES];
  // The state bytes, cleared together by open and reset_positions.
  uint8_t sliding_out = 0;
  uint8_t step_taken = 0;
  uint8_t difficulty_menu = 0;
  uint8_t load_chosen = 0, options_chosen = 0, credits_chosen = 0, quit_chosen = 0;
  uint8_t difficulty_chosen[DIFFICULTIES] = {};
  uint8_t back_chosen = 0;
  uint8_t busy = 1;
  // A left click that came while a column slid: the entry drawn under it takes it once the column
  // rests (-1: none).
  int32_t pending_click_x = -1, pending_click_y = -1;
  // Set when a saved game failed to load: once the menu is ready it opens the load menu again.
  uint8_t reopen_load = 0;
  uint32_t close_time = 0;  // frame clock at the last close or open
  int32_t open_wait = 0;    // ms waited since the last open, up to OPEN_WAIT_MS
  char typed[CODE_WORD_MAX + 1] = {};
  int16_t typed_count = 0;
  // The code word of the gameplay settings (GAME/CODEWORD), empty when there is none.
  char code_word[CODE_WORD_MAX + 1] = {};

 private:
  void clear_state();
  void code_word_key(int key);
  // The click kept while a column slid, given to the entry of the resting column drawn under it.
  void take_pending_click();
  // The buttons of a column, top to bottom.
  void main_column(Button2D* column[5]);
  void difficulty_column(Button2D* column[5]);
  void slide_in(Button2D* column[5], bool wait_for_stripe);
  void slide_out(Button2D* column[5]);
  void assemble();
  void take_apart();
  void start_new_game();
  // The load and options entries: the picture's front fades, the screen opens over the menu, and
  // when it is closed again the menu comes back.
  void over_menu_screen(uint8_t& chosen, bool is_load);
  void set_buttons_enabled(bool enabled);
  // Tests and changes of the pictures; a picture missing from the table changes at once.
  bool alpha_is(int p, float value) const;
  bool alpha_below(int p, float value) const;
  bool alpha_above(int p, float value) const;
  bool fading(int p) const;
  bool at_x(int p, int x) const;
  void fade(int p, int alpha, float speed);
  void move(int p, int x, int y, float speed);

  uint8_t present[PICTURES] = {};
};

extern MainMenuInterface main_menu_interface;
