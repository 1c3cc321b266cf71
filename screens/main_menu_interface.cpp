/*
 * Runs the title menu without a single state number: input sets small flags, and animate works out
 * the next step on each tick from those flags, the x of the buttons, and the x and alpha of the
 * pictures. A step starts once the one before it can be seen to have ended, so assemble,
 * take_apart, slide_in and slide_out can be called tick after tick and act on what is due.
 * Choosing an entry of the main column sets sliding_out and clears step_taken; animate then lets
 * the column leave and carries the choice out. open relies on the start places given by on_create
 * or reset_positions.
 */
#include "screens/main_menu_interface.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine3d/colour.h"
#include "engine3d/texture_array.h"
#include "foundation/error_reporter.h"
#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "foundation/text_interf.h"
#include "game/command_prompt.h"
#include "game/config.h"
#include "game/game_play_res.h"
#include "game/profile_array.h"
#include "gui/bmp_res.h"
#include "gui/font_2d.h"
#include "gui/interface_res.h"
#include "gui/renderer_2d.h"
#include "media/input_event.h"
#include "media/mouse_cursor.h"
#include "media/mouse_key.h"
#include "media/sound_man.h"
#include "screens/option_menu_interface.h"
#include "screens/quit_interface.h"
#include "screens/save_menu_interface.h"
#include "screens/screen_imports.h"

MainMenuInterface main_menu_interface;

namespace {

using M = MainMenuInterface;

const char* const texture_names[M::TEXTURES] = {"MENU1024", "MENU_A",  "MENU_G", "MENU_J",
                                                "MENU_S",   "MENU_SP", "MENU_B"};

// Where each picture is made and, for the five that move, where it rests and where it starts.
struct PictureSpec {
  const char* name;
  int16_t x, y;      // created at
  int16_t in_x;      // resting x of a moving picture
  float move_speed;  // 0: the picture fades instead
};
// The rows follow the Picture enum, which indexes this table, pictures and present alike. assemble
// and take_apart compare against the same positions written as literals: if alab_l started
// elsewhere than -188 here only, at_x(ALAB_L, -188) would stay false and the opening would stop at
// that step.
const PictureSpec picture_specs[M::PICTURES] = {
    {"main", 0, 0, 0, 0.0f},        {"alab_l", -188, 0, 0, 1200.0f},    {"alab_r", 1024, 0, 836, 1200.0f},
    {"alab_s", 0, 0, 0, 0.0f},      {"gold_l", 45, 0, 0, 0.0f},         {"gold_r", 755, 0, 0, 0.0f},
    {"lea_l", -264, 0, 0, 1600.0f}, {"lea_r", 1024, 0, 760, 1600.0f},   {"sphere", 32, 0, 0, 0.0f},
    {"stripe", 240, 744, 0, 0.0f},  {"logo_bar", 1024, 16, 0, 7680.0f}, {"logo", 288, 26, 0, 0.0f},
    {"zera", -45, 150, 0, 0.0f},
};

// Button rows (top edge and bottom edge) of the two columns.
constexpr int16_t MAIN_TOP = 224, MAIN_STEP = 76, MAIN_HEIGHT = 72;
// The back button is the fifth row of this column: 224 + 4 * 52 = 432, so BACK_TOP has to follow a
// change of the top or the step.
constexpr int16_t DIFFICULTY_TOP = 224, DIFFICULTY_STEP = 52, DIFFICULTY_HEIGHT = 48;
constexpr int16_t BACK_TOP = 432;

constexpr float FADE_SPEED = 4.0f;
constexpr float SLIDE_IN_SPEED = 3500.0f, SLIDE_IN_ACCELERATION = -1500.0f, SLIDE_IN_BRAKE = -4000.0f;
constexpr float SLIDE_OUT_SPEED = 10.0f, SLIDE_OUT_ACCELERATION = 12000.0f;
// Hand-over points on the 512 wide path between OUT_X and 0. Sliding in, a button starts when the
// one above it has covered 212 (from -512 to -300); sliding out, when the one above has covered a
// tenth (0 to -51.2). Braking starts after the first fifth, at -409.6.
constexpr float NEXT_IN_X = -300.0f, BRAKE_FROM_X = -409.6f, NEXT_OUT_X = -51.2f;

constexpr uint32_t BLACK = 0xFF000000u;
constexpr uint32_t WHITE = 0xFFFFFFFFu;

void play(const char* sound) {
  sound_man.play_interface_sound(sound);
}

// The shared part of the two button callbacks.
int draw_menu_button(Button2D* b, int32_t layer, uint8_t bits, bool large) {
  // Bits 1, 3 and 5 draw nothing; 7, which on_draw hands over, and even values draw.
  if (bits != 7 && (bits & 1)) return 0;
  // The hit test, the marks and the caption use the scaled rectangle, so the highlight matches
  // what is on the screen. Without scaling the rectangle is taken as it is and both factors stay
  // 1.
  int x1 = b->x1, y1 = b->y1, x2 = b->x2, y2 = b->y2;
  float fx = 1.0f, fy = 1.0f;
  if (b->flags.scale_to_screen)
    Renderer2D::scale_rect_to_screen(b->x1, b->y1, b->x2, b->y2, fx, fy, x1, y1, x2, y2);
  Font2D& font = large ? font_goudy_bold_24 : font_goudy_bold_20;
  const bool has_caption = b->caption[0] != '\0';
  const int w = has_caption ? font.text_width(b->caption) : 0;
  const int cx = x1 + (x2 - x1) / 2;
  const bool inside = mouse.is_mouse_in(x1, y1, x2, y2) != 0;
  // A disabled button gets the image of an idle one, so a sliding column, which is disabled, looks
  // ordinary and does not react to the mouse. On an enabled button, being down wins over hovering.
  const char* image;
  if (!b->flags.enabled)
    image = large ? "L_OT" : "M_OT";
  else if (b->down)
    image = large ? "L_DW" : "M_DW";
  else if (inside)
    image = large ? "L_OV" : "M_OV";
  else
    image = large ? "L_OT" : "M_OT";
  const BmpRes* table = main_menu_interface.button_table;
  const Colour white(255, 255, 255, 255);
  screen_2d.draw_bitmap(int16_t(x1), int16_t(y1), layer, image, table, white, Renderer2D::BLEND_NORMAL, 0, 0,
                        0);
  const bool marked = b->flags.enabled && (b->down || inside);
  // The marks stand on either side of the caption and so depend on its width: with cx 256 and a
  // caption 100 wide, the large ones go to x 166 and 306, the small ones to 133 and 311.
  if (marked && w > 0) {
    if (large) {
      screen_2d.draw_bitmap(int16_t(cx - w / 2 - 40), int16_t(y1 + 12), layer, "L_MARK", table, white,
                            Renderer2D::BLEND_NORMAL, 0, 0, 0);
      screen_2d.draw_bitmap(int16_t(cx + w / 2), int16_t(y1 + 12), layer, "L_MARK", table, white,
                            Renderer2D::BLEND_NORMAL, 0, 0, 0);
    } else {
      screen_2d.draw_bitmap(int16_t(cx - w / 2 - 73), int16_t(y1 + 14), layer, "M_LA", table, white,
                            Renderer2D::BLEND_NORMAL, 0, 0, 0);
      screen_2d.draw_bitmap(int16_t(cx + w / 2 + 5), int16_t(y1 + 14), layer, "M_RA", table, white,
                            Renderer2D::BLEND_NORMAL, 0, 0, 0);
    }
  }
  if (has_caption) {
    // A pressed caption shifts by the rounded scale factor, one pixel right and down at scale 1.
    const int ox = b->down ? Misc::round(fx) : 0, oy = b->down ? Misc::round(fy) : 0;
    const Colour colour = marked ? white : Colour(0, 0, 0, 255);
    font.draw_text(cx - w / 2 + ox, y1 + oy + (large ? 11 : 5), layer, b->caption, colour, -1, 0, 1, 2, 0);
  }
  return 1;
}

}  // namespace

// --- Build and free ---

int MainMenuInterface::on_create() {
  picture_table = &main_menu_interface_res;
  button_table = &main_menu_b_res;
  for (Texture*& t : textures) t = nullptr;
  shown = 0;
  typed[0] = '\0';
  typed_count = 0;

  code_word[0] = '\0';
  if (const GamePlaySection* s = game_play_res.find_section("GAME")) {
    if (const GamePlayLine* line = s->find_key("CODEWORD")) {
      // A longer word is cut to CODE_WORD_MAX characters.
      const size_t length = strnlen(line->value, CODE_WORD_MAX);
      std::memcpy(code_word, line->value, length);
      code_word[length] = '\0';
      // Ends the word at its first non-letter, because later reads stop at the zero: "AB1CD"
      // counts as "AB", and a word that begins with a digit counts as none. The cast matters
      // because isalpha is undefined for negative char values.
      for (char& c : code_word)
        if (c && !std::isalpha(static_cast<unsigned char>(c))) c = '\0';
    }
  }

  Button2D* large[5] = {&new_game_button, &load_button, &options_button, &credits_button, &quit_button};
  const char* large_captions[5] = {text_interf.mainmenu_1(), text_interf.mainmenu_2(),
                                   text_interf.mainmenu_3(), text_interf.mainmenu_11(),
                                   text_interf.mainmenu_4()};
  for (int i = 0; i < 5; ++i) {
    const int16_t top = int16_t(MAIN_TOP + MAIN_STEP * i);
    // The button starts 512 wide, from OUT_X to 0, just off the left edge. Later moves change only
    // x, so the rows stay at 224, 300, 376, 452 and 528.
    large[i]->create_custom(OUT_X, top, 0, int16_t(top + MAIN_HEIGHT), draw_large_button, 1, 0, 0, 1, 1, 1);
    large[i]->set_caption(large_captions[i], &font_goudy_bold_24, WHITE, 1, 2, 0, 2, 2);
  }
  const char* small_captions[5] = {text_interf.mainmenu_5(), text_interf.mainmenu_6(),
                                   text_interf.mainmenu_7(), text_interf.mainmenu_8(),
                                   text_interf.mainmenu_9()};
  for (int d = 0; d < DIFFICULTIES; ++d) {
    const int16_t top = int16_t(DIFFICULTY_TOP + DIFFICULTY_STEP * d);
    difficulty_buttons[d].create_custom(OUT_X, top, 0, int16_t(top + DIFFICULTY_HEIGHT), draw_small_button, 1,
                                        0, 0, 1, 1, 1);
    difficulty_buttons[d].set_caption(small_captions[d], &font_goudy_bold_20, WHITE, 1, 2, 0, 2, 2);
  }
  back_button.create_custom(OUT_X, BACK_TOP, 0, int16_t(BACK_TOP + DIFFICULTY_HEIGHT), draw_small_button, 1,
                            0, 0, 1, 1, 1);
  back_button.set_caption(small_captions[4], &font_goudy_bold_20, WHITE, 1, 2, 0, 2, 2);

  // A picture the table lacks is reported once, all names in one warning, and left out of the
  // opening and closing chains so that they do not wait for it for ever.
  std::string missing;
  for (int p = 0; p < PICTURES; ++p) {
    const PictureSpec& s = picture_specs[p];
    present[p] = picture_table->find(s.name) ? 1 : 0;
    if (!present[p]) missing += missing.empty() ? s.name : std::string(", ") + s.name;
    pictures[p].create(s.x, s.y, picture_table, s.name, BLACK, 3, 0, 2, 0, -1, -1, -1, -1, 0, -1, -1, 0, 1,
                       1);
    // A fading picture starts transparent in its final place; a moving one keeps its alpha and
    // waits at its start x instead.
    if (s.move_speed == 0.0f) pictures[p].set_alpha(0, 0.0f, 0.0f, 1, 0);
  }
  if (!missing.empty())
    error_reporter.warn("Main menu: pictures missing from the table %s: %s",
                        picture_table->table[0] ? picture_table->table : "MENU1024", missing.c_str());

  clear_state();
  // No column rests yet, so the buttons must not be polled; animate works this out anew on each
  // tick.
  busy = 1;
  open_wait = 0;
  return 1;
}

int MainMenuInterface::on_destroy() {
  for (Texture*& t : textures) {
    // A slot may already be empty: unload_images and the timed release in animate clear what they
    // give back, so nothing is released twice.
    if (t) texture_array.release(t);
    t = nullptr;
  }
  picture_table = nullptr;
  button_table = nullptr;
  Button2D* all[10] = {&new_game_button,       &load_button,
                       &options_button,        &credits_button,
                       &quit_button,           &difficulty_buttons[0],
                       &difficulty_buttons[1], &difficulty_buttons[2],
                       &difficulty_buttons[3], &back_button};
  for (Button2D* b : all) b->release();
  for (Image2D& p : pictures) p.destroy();
  return 1;
}

// Leaves busy, open_wait, the kept click and reopen_load alone. reopen_load has to outlive open
// and reset_positions, or the request would be lost before on_input could act on it.
void MainMenuInterface::clear_state() {
  sliding_out = step_taken = difficulty_menu = 0;
  load_chosen = options_chosen = credits_chosen = quit_chosen = 0;
  for (uint8_t& d : difficulty_chosen) d = 0;
  back_chosen = 0;
}

bool MainMenuInterface::difficulty_is_chosen() const {
  for (uint8_t d : difficulty_chosen)
    if (d) return true;
  return false;
}

// --- Open and reset ---

void MainMenuInterface::load_images() {
  // The mip level count belongs to the shared texture array, so it is lowered to 1 for these
  // textures and then put back. Only empty slots are filled, which keeps one acquisition per slot
  // to match its one release.
  const int32_t mip_levels = texture_array.get_mip_levels();
  texture_array.set_mip_levels(1);
  for (int i = 0; i < TEXTURES; ++i)
    if (!textures[i]) textures[i] = texture_array.get_texture(texture_names[i], 1, 0);
  texture_array.set_mip_levels(mip_levels);
}

void MainMenuInterface::unload_images() {
  for (Texture*& t : textures) {
    if (!t) continue;
    texture_array.release(t);
    t = nullptr;
  }
}

// Moves nothing itself: the zeroed open_wait holds assemble back for OPEN_WAIT_MS, and the buttons
// stay disabled until animate finds a column at rest.
void MainMenuInterface::open() {
  load_images();
  shown = 1;
  drawn = 0;
  close_time = frame_clock.real_ms;
  clear_state();
  open_wait = 0;
  busy = 1;
  set_buttons_enabled(false);
}

// Clears the choice flags as well, so a caller that still needs a choice must read it first, as
// start_new_game does. Pictures and buttons jump to their places instead of travelling, so the
// state can be changed straight afterwards.
void MainMenuInterface::reset_positions() {
  close_time = frame_clock.real_ms;
  pending_click_x = pending_click_y = -1;
  unload_images();
  shown = 0;
  drawn = 0;
  for (int p : {MAIN, ALAB_S, GOLD_L, GOLD_R, LOGO, SPHERE, STRIPE, ZERA})
    pictures[p].set_alpha(0, 0.0f, 0.0f, 1, 0);
  for (int p : {ALAB_L, ALAB_R, LEA_L, LEA_R, LOGO_BAR})
    pictures[p].move_to(picture_specs[p].x, picture_specs[p].y, 0.0f, 0.0f, 1, 0);
  Button2D* main[5];
  Button2D* difficulty[5];
  main_column(main);
  difficulty_column(difficulty);
  for (Button2D* b : main) b->move_to(OUT_X, b->y1, 0.0f, 0.0f, 1, 0);
  for (Button2D* b : difficulty) b->move_to(OUT_X, b->y1, 0.0f, 0.0f, 1, 0);
  clear_state();
  open_wait = 0;
}

// --- Pictures ---

bool MainMenuInterface::alpha_is(int p, float value) const {
  // The comparison is exact: the chains count on a finished fade holding precisely 0 or 1. A
  // picture left at 0.5 would match neither end and stall the steps that wait for it.
  return pictures[p].alpha == value;
}
bool MainMenuInterface::alpha_below(int p, float value) const {
  return pictures[p].alpha < value;
}
bool MainMenuInterface::alpha_above(int p, float value) const {
  return pictures[p].alpha > value;
}
bool MainMenuInterface::fading(int p) const {
  return pictures[p].fading.running != 0;
}
bool MainMenuInterface::at_x(int p, int x) const {
  return pictures[p].x1 == x;
}
// A picture the table lacks reaches its state at once, so the steps after it need not wait.
void MainMenuInterface::fade(int p, int alpha, float speed) {
  pictures[p].set_alpha(int16_t(alpha), speed, 0.0f, present[p] ? 0 : 1, 0);
}
void MainMenuInterface::move(int p, int x, int y, float speed) {
  pictures[p].move_to(int16_t(x), int16_t(y), speed, 0.0f, present[p] ? 0 : 1, 0);
}

// --- State machine ---

void MainMenuInterface::main_column(Button2D* column[5]) {
  // The index is the only link between a button and its flag: take_pending_click and on_input pair
  // entry i with chosen[i], so both tables must change with this order. It is also the sliding
  // order, with entry 0 leading and entry 4 last.
  column[0] = &new_game_button;
  column[1] = &load_button;
  column[2] = &options_button;
  column[3] = &credits_button;
  column[4] = &quit_button;
}

void MainMenuInterface::difficulty_column(Button2D* column[5]) {
  for (int d = 0; d < DIFFICULTIES; ++d) column[d] = &difficulty_buttons[d];
  column[4] = &back_button;
}

void MainMenuInterface::set_buttons_enabled(bool enabled) {
  Button2D* main[5];
  Button2D* difficulty[5];
  main_column(main);
  difficulty_column(difficulty);
  for (int i = 0; i < 5; ++i) {
    main[i]->flags.enabled = enabled ? 1 : 0;
    difficulty[i]->flags.enabled = enabled ? 1 : 0;
  }
}

// The main column waits for the stripe, the last picture assemble brings in; the difficulty column
// comes when the picture is already complete. Testing for exactly OUT_X gives a button its move
// once, since it then leaves that x.
void MainMenuInterface::slide_in(Button2D* column[5], bool wait_for_stripe) {
  for (int i = 0; i < 5; ++i) {
    Button2D& b = *column[i];
    const bool may_start =
        i == 0 ? (!wait_for_stripe || alpha_is(STRIPE, 1.0f)) : column[i - 1]->x1 >= NEXT_IN_X;
    if (may_start && b.x1 == OUT_X) {
      b.move_to(0, b.y1, SLIDE_IN_SPEED, SLIDE_IN_ACCELERATION, 0, 0);
      if (i == 0) play("BUTTON_SLIDE_MANY");
    }
    // Brakes into place over the last stretch.
    if (b.x1 >= BRAKE_FROM_X && b.x1 < 0) b.set_move_acceleration(SLIDE_IN_BRAKE);
  }
}

void MainMenuInterface::slide_out(Button2D* column[5]) {
  for (int i = 0; i < 5; ++i) {
    Button2D& b = *column[i];
    const bool may_start = i == 0 || column[i - 1]->x1 <= NEXT_OUT_X;
    // A button that has been started but still stands at 0 already carries an acceleration, so
    // this test keeps it from being started again and the sound from repeating.
    if (may_start && b.x1 == 0 && b.move_acceleration() == 0.0f) {
      b.move_to(OUT_X, b.y1, SLIDE_OUT_SPEED, SLIDE_OUT_ACCELERATION, 0, 0);
      if (i == 0) play("BUTTON_SLIDE_MANY");
    }
  }
}

// The order is main, the alab sides, the lea sides along with alab_s, the gold pair, the logo bar,
// the logo, sphere and zera together, then the stripe. Each test names a state that its own step
// leaves, so later ticks do not restart it. With everything in place this does nothing, until a
// screen opened over the menu closes: zera and stripe are then at 0 and are brought back here.
void MainMenuInterface::assemble() {
  // The fading test keeps the sound from playing twice should alpha still be 0 on the next tick.
  if (alpha_is(MAIN, 0.0f) && !fading(MAIN)) {
    fade(MAIN, 1, 3.0f);
    play("MENU_SLIDE_IN");
  }
  if (alpha_is(MAIN, 1.0f) && at_x(ALAB_L, -188)) {
    move(ALAB_L, 0, 0, 1200.0f);
    move(ALAB_R, 836, 0, 1200.0f);
  }
  if (at_x(ALAB_L, 0) && at_x(ALAB_R, 836) && at_x(LEA_L, -264)) {
    move(LEA_L, 0, 0, 1600.0f);
    move(LEA_R, 760, 0, 1600.0f);
  }
  if (at_x(ALAB_L, 0) && at_x(ALAB_R, 836) && alpha_is(ALAB_S, 0.0f)) fade(ALAB_S, 1, FADE_SPEED);
  if (at_x(LEA_L, 0) && at_x(LEA_R, 760) && alpha_is(ALAB_S, 1.0f) && alpha_is(GOLD_L, 0.0f)) {
    fade(GOLD_L, 1, FADE_SPEED);
    fade(GOLD_R, 1, FADE_SPEED);
  }
  if (alpha_is(GOLD_L, 1.0f) && alpha_is(GOLD_R, 1.0f) && at_x(LOGO_BAR, 1024))
    move(LOGO_BAR, 0, 16, 7680.0f);
  if (at_x(LOGO_BAR, 0) && alpha_is(LOGO, 0.0f)) fade(LOGO, 1, FADE_SPEED);
  if (alpha_is(LOGO, 1.0f) && alpha_is(SPHERE, 0.0f)) fade(SPHERE, 1, FADE_SPEED);
  if (alpha_is(LOGO, 1.0f) && alpha_is(ZERA, 0.0f)) fade(ZERA, 1, 1.0f);
  // sphere fades at speed 4 and zera at 1, both from the same tick, so sphere is done first and it
  // is zera reaching 0.7 that releases the stripe.
  if (alpha_is(SPHERE, 1.0f) && alpha_above(ZERA, 0.7f) && alpha_is(STRIPE, 0.0f)) fade(STRIPE, 1, 2.0f);
}

// Undoes assemble from the back, and does nothing until the caller has faded the stripe to 0 and
// zera below 0.3. Callers repeat it on each tick and take MAIN at alpha 0 as the end.
void MainMenuInterface::take_apart() {
  if (alpha_is(STRIPE, 0.0f) && alpha_below(ZERA, 0.3f) && alpha_is(SPHERE, 1.0f))
    fade(SPHERE, 0, FADE_SPEED);
  if (alpha_is(SPHERE, 0.0f) && alpha_is(LOGO, 1.0f)) fade(LOGO, 0, FADE_SPEED);
  if (alpha_is(LOGO, 0.0f) && at_x(LOGO_BAR, 0)) move(LOGO_BAR, 1024, 16, 7680.0f);
  if (at_x(LOGO_BAR, 1024) && alpha_is(GOLD_L, 1.0f) && alpha_is(GOLD_R, 1.0f)) {
    fade(GOLD_L, 0, FADE_SPEED);
    fade(GOLD_R, 0, FADE_SPEED);
  }
  if (alpha_is(GOLD_L, 0.0f) && alpha_is(GOLD_R, 0.0f) && alpha_is(ALAB_S, 1.0f)) {
    move(LEA_L, -264, 0, 1600.0f);
    move(LEA_R, 1024, 0, 1600.0f);
    // Once alab_s leaves 1 the test above fails, so the two lea moves are not ordered again.
    fade(ALAB_S, 0, FADE_SPEED);
  }
  if (at_x(LEA_L, -264) && at_x(LEA_R, 1024) && alpha_is(ALAB_S, 0.0f) && at_x(ALAB_L, 0)) {
    move(ALAB_L, -188, 0, 1200.0f);
    move(ALAB_R, 1024, 0, 1200.0f);
  }
  if (at_x(ALAB_L, -188) && at_x(ALAB_R, 1024) && alpha_is(MAIN, 1.0f)) fade(MAIN, 0, FADE_SPEED);
}

// The choice is read first because reset_positions clears difficulty_chosen. The index itself is
// stored: the third button gives config.difficulty 2.
void MainMenuInterface::start_new_game() {
  for (int d = 0; d < DIFFICULTIES; ++d) {
    if (!difficulty_chosen[d]) continue;
    config.difficulty = uint8_t(d);
    difficulty_chosen[d] = 0;
    break;
  }
  reset_positions();
  profile_array.deinit();
  profile_array.init(0);
  difficulty_menu = 0;
  mouse_cursor.set_cursor(2);
  screen_imports.set_profile_carry_over(0);
  screen_imports.start_battle(1, 1, 0);
  screen_imports.set_state(AppState::scenario_loading);
}

// Advances over successive ticks: the main column leaves, zera and stripe fade, the screen is
// opened once (step_taken remembers it), and then its closing is awaited. Clearing chosen and
// sliding_out lets animate run assemble and slide_in again. If the screen is not active right
// after open, the last block runs in the same tick and the menu simply returns.
void MainMenuInterface::over_menu_screen(uint8_t& chosen, bool is_load) {
  if (!chosen || !sliding_out || quit_button.x1 != OUT_X) return;
  if (alpha_is(ZERA, 1.0f) && !fading(ZERA)) {
    fade(ZERA, 0, FADE_SPEED);
    fade(STRIPE, 0, FADE_SPEED);
    return;
  }
  if (!alpha_is(ZERA, 0.0f)) return;
  auto is_open = [&] {
    return is_load ? save_menu_interface.is_active() : option_menu_interface.is_active();
  };
  if (!is_open() && !step_taken) {
    if (is_load) {
      save_menu_interface.load_mode = 1;
      save_menu_interface.open(0, 0);
    } else {
      option_menu_interface.open(0);
    }
    step_taken = 1;
  }
  if (!is_open()) {
    chosen = 0;
    sliding_out = 0;
    step_taken = 0;
  }
}

void MainMenuInterface::animate() {
  Button2D* main[5];
  Button2D* difficulty[5];
  main_column(main);
  difficulty_column(difficulty);
  // The last button of a column leaves last, so its x stands for the whole column.
  const bool main5_out = quit_button.x1 == OUT_X;
  const bool back_out = back_button.x1 == OUT_X;

  // 1. Leaving the difficulty column (back), or entering it (after new game).
  if (difficulty_menu && sliding_out) {
    // New game arrives with difficulty_menu already 1 and the main column leaving; once that is
    // out, clearing sliding_out lets the difficulty column in. Back waits for its own column
    // instead and then drops difficulty_menu, which brings the main column back.
    if (back_chosen) {
      if (!step_taken && main5_out && back_out) {
        difficulty_menu = 0;
        for (uint8_t& d : difficulty_chosen) d = 0;
        back_chosen = 0;
        sliding_out = 0;
        step_taken = 1;
      }
    } else if (main5_out && !step_taken) {
      for (uint8_t& d : difficulty_chosen) d = 0;
      sliding_out = 0;
      step_taken = 1;
    }
  }
  // 2, 3. Load and options open their screens over the menu.
  over_menu_screen(load_chosen, true);
  over_menu_screen(options_chosen, false);
  // 4. Credits: the picture is taken apart, then the credits state.
  if (credits_chosen && sliding_out && main5_out) {
    if (alpha_is(ZERA, 1.0f) && !fading(ZERA)) {
      fade(ZERA, 0, FADE_SPEED);
      fade(STRIPE, 0, FADE_SPEED);
    } else if (alpha_is(ZERA, 0.0f)) {
      take_apart();
      if (alpha_is(MAIN, 0.0f)) {
        reset_positions();
        screen_imports.set_state(AppState::credits);
      }
    }
  }
  // 5. Quit through the quit confirmation.
  if (quit_chosen && sliding_out && main5_out) {
    quit_interface.open(1);
    // Clears quit_chosen too; otherwise the confirmation would be opened again on the next tick.
    reset_positions();
  }
  // 6. The buttons work only while one column rests in place.
  busy = (quit_button.x1 != 0 || new_game_button.x1 != 0) &&
         (back_button.x1 != 0 || difficulty_buttons[0].x1 != 0);
  // busy looks at both ends of a column because the top button moves first: with new_game_button
  // at -3 and quit_button still at 0, the column is already leaving. The buttons must be enabled
  // before the kept click is tried, since take_pending_click passes over disabled ones.
  set_buttons_enabled(!busy);
  if (!busy && pending_click_x >= 0) take_pending_click();
  // 7. Textures of a menu closed long ago.
  if (!shown && close_time != 0 && frame_clock.real_ms - close_time > TEXTURE_KEEP_MS) {
    // Stops one short of the end: the last slot, MENU_B, is given back by unload_images or
    // on_destroy. Zeroing close_time afterwards stops the timer until the next open or reset.
    for (int i = 0; i < TEXTURES - 1; ++i) {
      if (!textures[i]) continue;
      texture_array.release(textures[i]);
      textures[i] = nullptr;
    }
    close_time = 0;
  }

  if (difficulty_is_chosen()) {
    // 8. The new game: the difficulty column out, the picture taken apart, then loading.
    slide_out(difficulty);
    // Tied to the fourth difficulty button, so the back button, which starts after it, may still
    // be leaving. take_apart holds off until these two fades are far enough along.
    if (difficulty_buttons[3].x1 == OUT_X && alpha_is(STRIPE, 1.0f) && alpha_is(ZERA, 1.0f) &&
        !fading(ZERA)) {
      fade(STRIPE, 0, FADE_SPEED);
      fade(ZERA, 0, 1.0f);
      play("MENU_SLIDE_OUT");
    }
    take_apart();
    if (alpha_is(MAIN, 0.0f)) start_new_game();
  } else {
    // 9. The opening, after a wait, then the columns.
    if (!load_chosen && !options_chosen && !credits_chosen) {
      // assemble is kept out while load, options or credits is chosen, because it would fade zera
      // in again. During the wait the early return also skips the updates at the end, so nothing
      // moves.
      if (open_wait < OPEN_WAIT_MS) {
        open_wait += int32_t(frame_clock.elapsed_ms);
        return;
      }
      assemble();
    }
    if (sliding_out) {
      // Only the column on the screen reacts, as slide_out starts buttons at x 0: after new game
      // the difficulty buttons are still at OUT_X, and after back the main ones are.
      slide_out(main);
      if (difficulty_menu) slide_out(difficulty);
    } else if (difficulty_menu) {
      slide_in(difficulty, false);
    } else {
      slide_in(main, true);
    }
  }
  // 10.
  for (Image2D& p : pictures) p.update();
  for (Button2D* b : main) b->update();
  for (Button2D* b : difficulty) b->update();
}

// --- Input ---

void MainMenuInterface::take_pending_click() {
  // Copied and cleared first, so a click counts at most once, even if it hits nothing.
  const int x = pending_click_x, y = pending_click_y;
  pending_click_x = pending_click_y = -1;
  if (sliding_out) return;
  Button2D* column[5];
  if (difficulty_menu)
    difficulty_column(column);
  else
    main_column(column);
  for (int i = 0; i < 5; ++i) {
    const Button2D& b = *column[i];
    // Both edges count as inside: the first main button takes y 224 to 296 and the next begins at
    // 300, so a click at 298 hits neither.
    if (!b.flags.shown || !b.flags.enabled || x < b.x1 || x > b.x2 || y < b.y1 || y > b.y2) continue;
    if (b.sound) sound_man.play_interface_sound(Button2D::CLICK_SOUND);
    // A difficulty leaves sliding_out at 0, since animate reacts to difficulty_chosen itself.
    // Index 4 falls through to back.
    if (difficulty_menu && i < DIFFICULTIES) {
      difficulty_chosen[i] = 1;
      return;
    }
    if (difficulty_menu) {
      back_chosen = 1;
    } else {
      uint8_t* chosen[5] = {&difficulty_menu, &load_chosen, &options_chosen, &credits_chosen, &quit_chosen};
      *chosen[i] = 1;
    }
    sliding_out = 1;
    step_taken = 0;
    return;
  }
}

void MainMenuInterface::code_word_key(int key) {
  const size_t length = std::strlen(code_word);
  if (length == 0 || typed_count >= CODE_WORD_MAX) {
    typed_count = 0;
    typed[0] = '\0';
    return;
  }
  // The check above leaves typed_count at 30 at most, so the key lands in typed[30] at the latest
  // and the zero in typed[31], the last element.
  typed[typed_count++] = char(key);
  typed[typed_count] = '\0';
  bool match = size_t(typed_count) <= length;
  for (int i = 0; match && i < typed_count; ++i)
    match = std::tolower(static_cast<unsigned char>(typed[i])) ==
            std::tolower(static_cast<unsigned char>(code_word[i]));
  // A wrong key clears everything and is not tried as a new first letter: for the word "ABC",
  // typing A, A, B, C fails, and the word must be started afresh.
  if (!match) {
    typed_count = 0;
    typed[0] = '\0';
    return;
  }
  if (size_t(typed_count) == length) {
    command_prompt.unlocked = 1;
    typed_count = 0;
    typed[0] = '\0';
    play("OBJECTIVE_ADD");
  }
}

int MainMenuInterface::on_input(uint8_t) {
  if (!shown) return 0;
  const int key = mouse.event_key;
  // While the prompt is locked and neither screen is open, keys 65 to 122 end here, so
  // KEY_QUICK_START (83) does not reach its test below. Escape (27) lies under the range and goes
  // on to the back button. The few signs between Z and a match no letter and just clear what was
  // typed.
  if (!option_menu_interface.is_active() && !save_menu_interface.is_active() && !command_prompt.unlocked &&
      key >= 'A' && key <= 'z') {
    code_word_key(key);
    return 1;
  }
  if (busy && !sliding_out && !difficulty_is_chosen() && mouse.has_mouse_event() &&
      mouse.event_kind == INPUT_LEFT_DOWN) {
    // A newer click replaces the older one. Clicks made while a column leaves are not kept,
    // because an entry has already been chosen.
    pending_click_x = mouse.press_x(0);
    pending_click_y = mouse.press_y(0);
  }
  if (busy || difficulty_is_chosen()) return 1;
  // Has the effect of a click on load, and comes after the busy test so that the main column is in
  // place to slide out.
  if (reopen_load && !difficulty_menu && !sliding_out) {
    reopen_load = 0;
    load_chosen = 1;
    sliding_out = 1;
    step_taken = 0;
    return 1;
  }
  if (!options_chosen) {
    if (difficulty_menu) {
      if (back_button.poll(KEY_ESCAPE, 0, -1, 0, 0, 0) != Button2D::NOTHING) {
        back_chosen = 1;
        sliding_out = 1;
        step_taken = 0;
      }
      for (int d = 0; d < DIFFICULTIES; ++d)
        if (difficulty_buttons[d].poll(0, 0, -1, 0, 0, 0) != Button2D::NOTHING) difficulty_chosen[d] = 1;
    } else {
      // New game has no flag of its own: its entry is difficulty_menu, which also tells animate
      // which column to bring in next.
      uint8_t* chosen[5] = {&difficulty_menu, &load_chosen, &options_chosen, &credits_chosen, &quit_chosen};
      Button2D* main[5];
      main_column(main);
      for (int i = 0; i < 5; ++i) {
        if (main[i]->poll(0, 0, -1, 0, 0, 0) == Button2D::NOTHING) continue;
        *chosen[i] = 1;
        sliding_out = 1;
        step_taken = 0;
      }
    }
  }
  if (key == KEY_QUICK_START) {
    // Unlike start_new_game, this leaves config.difficulty and profile_array as they are.
    reset_positions();
    mouse_cursor.set_cursor(2);
    screen_imports.start_battle(1, 1, 0);
    screen_imports.set_state(AppState::scenario_loading);
  }
  return 0;
}

// --- Drawing ---

int MainMenuInterface::on_draw(uint8_t pass_bits) {
  if (!shown) return 0;
  mouse.show_cursor();
  screen_2d.draw_quad(0, 0, 1024, 768, LAYER, Colour(0, 0, 0, 255), nullptr, Renderer2D::BLEND_NORMAL, 0, 0,
                      0);
  // These pictures share LAYER, so the draw order decides what covers what: the logo and buttons
  // come over this group, and the alab pictures and the stripe come over the buttons.
  for (int p : {MAIN, SPHERE, ZERA, LEA_L, LEA_R, GOLD_L, GOLD_R}) pictures[p].draw(LAYER, 7);
  // The option and save menus' layers go out with the menu's own in the state's one flush: a flush
  // of their own here loses the pictures drawn before it, and one after them puts the menu's side
  // columns over their panels. Their layers are drawn after the menu's.
  if (option_menu_interface.is_active())
    option_menu_interface.draw(pass_bits);
  else if (save_menu_interface.is_active())
    save_menu_interface.draw(pass_bits);
  pictures[LOGO_BAR].draw(LAYER, 7);
  pictures[LOGO].draw(LAYER, 7);
  Button2D* main[5];
  main_column(main);
  for (Button2D* b : main) b->draw(LAYER, 7);
  // animate drops difficulty_menu after back only when the column is off the screen, so it does
  // not vanish halfway through its slide.
  if (difficulty_menu) {
    Button2D* difficulty[5];
    difficulty_column(difficulty);
    for (Button2D* b : difficulty) b->draw(LAYER, 7);
  }
  for (int p : {ALAB_S, ALAB_L, ALAB_R, STRIPE}) pictures[p].draw(LAYER, 7);
  const Image2D& stripe = pictures[STRIPE];
  // The line of text hangs on the stripe's bottom edge and shares its alpha, so both fade
  // together: a stripe at 0.5 gives int(127.5) = 127.
  const int b = stripe.y2;
  font_goudy12_bold_black.draw_text_centred(0, b - 8, 1024, b + 12, LAYER, text_interf.mainmenu_10(),
                                            Colour(0, 0, 0, int(stripe.alpha * 255.0f)), 0, 1, 2, 0);
  return 1;
}

// on_create hands one of these two callbacks to create_custom, which settles a button's size for
// good.
int MainMenuInterface::draw_large_button(Button2D* button, int32_t layer, uint8_t pass_bits) {
  return draw_menu_button(button, layer, pass_bits, true);
}

int MainMenuInterface::draw_small_button(Button2D* button, int32_t layer, uint8_t pass_bits) {
  return draw_menu_button(button, layer, pass_bits, false);
}
