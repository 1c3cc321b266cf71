/*
 * Runs the option menu as a set of pages that share one frame, with the current page number
 * deciding what takes input. The widgets are built once and reused: open puts them at their hidden
 * places, set_page sends the old page out and the new one in, and animate and draw then carry the
 * slides on each frame. Leaving is a page of its own. Once animate finds the widgets out of sight,
 * it closes the menu and, in play, either passes control to the waiting screen or lets the game go
 * on. The shared row functions serve the individual pages, which supply their own contents and
 * input.
 */
#include "screens/option_menu_interface.h"

#include <cstring>

#include "control/player_controller.h"
#include "engine3d/texture_array.h"
#include "foundation/text_interf.h"
#include "game/app_state.h"
#include "game/config.h"
#include "game/remap_key_system.h"
#include "gui/arrow_slider.h"
#include "gui/bmp_res.h"
#include "gui/button_2d.h"
#include "gui/combo_box.h"
#include "gui/font_2d.h"
#include "gui/image_2d.h"
#include "gui/interface_res.h"
#include "gui/renderer_2d.h"
#include "media/mouse_key.h"
#include "media/sound_man.h"
#include "screens/in_game_menu_background.h"
#include "screens/interface_switcher.h"
#include "screens/screen_imports.h"

OptionMenuInterface option_menu_interface;

namespace {

constexpr uint32_t WHITE_ARGB = 0xFFFFFFFF;
// The order matters at the end: load_images treats the last name differently outside play, so new
// names belong before it.
const char* const TEXTURE_NAMES[OptionMenuInterface::TEXTURES] = {"OPTMENU",  "OPTMENUF", "OPTMENUB",
                                                                  "COMMELE2", "COMMELE3", "MENU_B"};
constexpr float SLIDE_SPEED = 3500.0f;
constexpr float SLIDE_ACCELERATION = -1500.0f;
constexpr float INSTANT_SPEED = 65535.0f;

// An alpha of 1.0 gives 255 and 0.5 gives 127. The draw callbacks build their colours from this,
// so plates, marks and text fade together.
Colour white_alpha(float alpha) {
  return Colour(255, 255, 255, uint8_t(255.0f * alpha));
}

bool mouse_in(const Button2D& b) {
  return mouse.is_mouse_in(b.x1, b.y1, b.x2, b.y2) != 0;
}

int caption_width(const Button2D& b) {
  return font_goudy14_22_white.text_width(b.caption);
}

// Puts a widget in place with no speed and no delay. The bars and the frame pass false for
// transparent, because they hide by leaving the screen and not by fading.
void place(Widget2D& w, int x, int y, bool transparent) {
  w.move_to(int16_t(x), int16_t(y), 0.0f, 0.0f, 1, 0);
  if (transparent) w.set_alpha(0, 0.0f, 0.0f, 1, 0);
}

// The negative acceleration makes the widget slow down as it nears its target; the delay holds it
// back before it starts.
void slide(Widget2D& w, int x, int y, int delay) {
  w.move_to(int16_t(x), int16_t(y), SLIDE_SPEED, SLIDE_ACCELERATION, 0, delay);
}

void fade(Widget2D& w, int to, float speed, int delay) {
  w.set_alpha(int16_t(to), speed, 0.0f, 0, delay);
}

void play(const char* key) {
  sound_man.play_interface_sound(key);
}

}  // namespace

// A row holds either a slider or a box. The shared layout code calls this without a null check, so
// one of the two must be set.
Widget2D* OptionRow::control() const {
  return slider ? static_cast<Widget2D*>(slider) : static_cast<Widget2D*>(box);
}

// In play the whole menu sits 48 higher, so the bottom buttons at 712 stand at 664. Each position
// set at run time must add this, and so must each comparison with a position, as in animate.
int OptionMenuInterface::offset() {
  return screen_imports.current_state() == AppState::playing ? -48 : 0;
}

// Draw callbacks.

int OptionMenuInterface::draw_text_button(Button2D* b, int32_t layer, uint8_t mode) {
  // Turns down odd modes other than 7, the mode the pages draw with. The other callbacks begin
  // with the same test.
  if ((mode & 1) && mode != 7) return 0;
  if (!b->caption[0]) return 1;
  const Colour c = white_alpha(b->alpha);
  const int w = caption_width(*b);
  const BmpRes* res = &common_element_2_interface_res;
  Font2D& f = font_goudy14_22_white;
  auto marks = [&] {
    // Sets a mark on each side of the centred caption. For a button from 212 to 362 with a caption
    // 100 wide, the text runs from 237 to 337 and the marks go to x 217 and 343.
    screen_2d.draw_bitmap(int16_t((b->x1 + b->x2 - w) / 2 - 20), int16_t(b->y1 + 8), layer, "MARK", res, c,
                          Renderer2D::BLEND_NORMAL, 0, 2, 0);
    screen_2d.draw_bitmap(int16_t((b->x1 + b->x2 + w) / 2 + 6), int16_t(b->y1 + 8), layer, "MARK", res, c,
                          Renderer2D::BLEND_NORMAL, 0, 2, 0);
  };
  if (b->down) {
    marks();
    // The pressed caption moves by one pixel and turns black, but takes over the alpha so that it
    // still fades with the button.
    f.draw_text_centred(b->x1 + 1, b->y1, b->x2, b->y2 - 1, layer, b->caption, Colour(0, 0, 0, c.a), 0);
  } else if (mouse_in(*b)) {
    marks();
    f.draw_text_centred(b->x1, b->y1 - 1, b->x2, b->y2 - 1, layer, b->caption, c, 0);
  } else {
    f.draw_text_centred(b->x1, b->y1 - 1, b->x2, b->y2 - 1, layer, b->caption, c, 0);
  }
  return 1;
}

int OptionMenuInterface::draw_category_button(Button2D* b, int32_t layer, uint8_t mode) {
  if ((mode & 1) && mode != 7) return 0;
  const Colour c = white_alpha(b->alpha);
  const bool over = mouse_in(*b);
  // A disabled button keeps its resting plate even under the mouse.
  const char* image = !b->flags.enabled ? "CS_OT" : b->down ? "CS_DW" : over ? "CS_OV" : "CS_OT";
  screen_2d.draw_bitmap(b->x1, b->y1, layer, image, &common_element_2_interface_res, c,
                        Renderer2D::BLEND_NORMAL, 0, 2, 0);
  // As the main menu's captions: black on the light plate at rest, white on the dark one under the
  // mouse or pressed.
  const bool lit_plate = b->flags.enabled && (b->down || over);
  const Colour caption = lit_plate ? c : Colour(0, 0, 0, c.a);
  font_goudy14_22_white.draw_text_centred(b->x1, b->y1 - 5, b->x2, b->y2 - 20, layer, b->caption, caption, 0);
  if (b->down || over) {
    // The plate is 512 wide, as the buttons span 256 to 768. With a caption 100 wide the text
    // covers 206 to 306 within the plate, and the diamonds go to 174 and 316.
    const int w = caption_width(*b);
    screen_2d.draw_bitmap(int16_t(b->x1 + (512 - w) / 2 - 32), int16_t(b->y1 + 17), layer, "DIAMOND",
                          &main_menu_b_res, c, Renderer2D::BLEND_NORMAL, 0, 2, 0);
    screen_2d.draw_bitmap(int16_t(b->x1 + (512 + w) / 2 + 10), int16_t(b->y1 + 17), layer, "DIAMOND",
                          &main_menu_b_res, c, Renderer2D::BLEND_NORMAL, 0, 2, 0);
  }
  return 1;
}

// Draws a row's caption flush right, 40 short of the plate's edge, so captions of different
// lengths line up next to their controls. The diamonds follow the hover flag set by hover_rows,
// not the mouse over the label itself.
int OptionMenuInterface::draw_label(Button2D* b, int32_t layer, uint8_t mode) {
  if ((mode & 1) && mode != 7) return 0;
  const Colour c = white_alpha(b->alpha);
  screen_2d.draw_bitmap(b->x1, b->y1, layer, "S_OT", &main_menu_b_res, c, Renderer2D::BLEND_NORMAL, 0, 2, 0);
  font_goudy14_22_white.draw_text_right(b->x2 - 40, b->y1 + 8, layer, b->caption, c, 0);
  if (b->highlight) {
    const int w = caption_width(*b);
    screen_2d.draw_bitmap(int16_t(b->x2 - 35), int16_t(b->y1 + 14), layer, "DIAMOND", &main_menu_b_res, c,
                          Renderer2D::BLEND_NORMAL, 0, 2, 0);
    // The text begins at x2 - 40 - w, so this diamond starts 27 to the left of it.
    screen_2d.draw_bitmap(int16_t(b->x2 - w - 67), int16_t(b->y1 + 14), layer, "DIAMOND", &main_menu_b_res, c,
                          Renderer2D::BLEND_NORMAL, 0, 2, 0);
  }
  return 1;
}

// An empty caption draws nothing at all, which hides a row whose action has no name.
int OptionMenuInterface::draw_action_slot(Button2D* b, int32_t layer, uint8_t mode) {
  if ((mode & 1) && mode != 7) return 0;
  if (!b->caption[0]) return 0;
  const Colour c = white_alpha(b->alpha);
  const BmpRes* res = &common_element_2_interface_res;
  const bool over = mouse_in(*b);
  const char* image = b->down ? "SLOT_DW" : (over || b->highlight) ? "SLOT_OV" : "SLOT_OT";
  screen_2d.draw_bitmap(b->x1, b->y1, layer, image, res, c, Renderer2D::BLEND_NORMAL, 0, 2, 0);
  const int w = caption_width(*b);
  Colour text = Colour(0, 0, 0, c.a);
  // The highlight marks the row that waits for a key, so its marks and white text stay on when the
  // mouse moves away.
  if (b->highlight) {
    screen_2d.draw_bitmap(int16_t((b->x1 + b->x2 - w) / 2 - 24), int16_t(b->y1 + 8), layer, "MARK", res, c,
                          Renderer2D::BLEND_NORMAL, 0, 0, 0);
    screen_2d.draw_bitmap(int16_t((b->x1 + b->x2 + w) / 2 + 6), int16_t(b->y1 + 8), layer, "MARK", res, c,
                          Renderer2D::BLEND_NORMAL, 0, 0, 0);
    text = c;
  } else if (over && !b->down) {
    text = c;
  }
  // Shifts the text by one pixel down and to the right while the button is pressed.
  const int d = b->down ? 1 : 0;
  font_goudy14_22_white.draw_text_centred(b->x1 + d, b->y1 + d - 2, b->x2, b->y2 - 2, layer, b->caption, text,
                                          0);
  return 1;
}

// Shows the key of one action. Its look depends on the highlight alone and not on the mouse,
// because the cell itself is not polled: the click goes to the action row beside it.
int OptionMenuInterface::draw_key_button(Button2D* b, int32_t layer, uint8_t mode) {
  if ((mode & 1) && mode != 7) return 0;
  if (!b->caption[0]) return 0;
  const Colour c = white_alpha(b->alpha);
  const BmpRes* res = &common_element_2_interface_res;
  screen_2d.draw_bitmap(b->x1, b->y1, layer, b->highlight ? "TB_OV" : "TB_OT", res, c,
                        Renderer2D::BLEND_NORMAL, 0, 2, 0);
  const int w = caption_width(*b);
  if (b->highlight) {
    screen_2d.draw_bitmap(int16_t((b->x1 + b->x2 - w) / 2 - 24), int16_t(b->y1 + 8), layer, "MARK", res, c,
                          Renderer2D::BLEND_NORMAL, 0, 0, 0);
    screen_2d.draw_bitmap(int16_t((b->x1 + b->x2 + w) / 2 + 6), int16_t(b->y1 + 8), layer, "MARK", res, c,
                          Renderer2D::BLEND_NORMAL, 0, 0, 0);
  }
  font_goudy14_22_white.draw_text_centred(b->x1, b->y1 - 2, b->x2, b->y2 - 2, layer, b->caption, c, 0);
  return 1;
}

// The shared row layout.

void OptionMenuInterface::build_row(OptionPage& pg, const char* caption, ArrowSlider* slider, ComboBox* box) {
  // The row number comes from the rows already present, so the order of the calls sets the layout:
  // row 0 lies at y 243, row 1 at 295, row 2 at 347. The page takes over the slider or box and
  // free_page deletes it.
  const int r = int(pg.rows.size());
  auto* label = new Button2D;
  label->create_custom(-612, int16_t(243 + 52 * r), -100, int16_t(299 + 52 * r), draw_label, 1, 0, 0, 1, 1,
                       0);
  label->set_caption(caption, &font_goudy14_22_white, WHITE_ARGB, 0, 0, 0, 0, 0);
  pg.rows.push_back(OptionRow{slider, box, label});
}

// Adds a button that starts invisible. The page owns it; the returned pointer is only for further
// setup.
Button2D* OptionMenuInterface::build_bottom_button(OptionPage& pg, int16_t x1, int16_t x2,
                                                   const char* caption) {
  auto* b = new Button2D;
  b->create_custom(x1, 712, x2, 742, draw_text_button, 1, 0, 0, 1, 1, 1);
  b->set_caption(caption, &font_goudy14_22_white, WHITE_ARGB, 0, 0, 0, 1, 1);
  b->set_alpha(0, 0.0f, 0.0f, 1, 0);
  pg.buttons.push_back(b);
  // Kept parallel to the button list, so that reset_rows and show_rows can put each button back at
  // its own x.
  pg.button_x.push_back(x1);
  return b;
}

// Moves a page to its hidden state: controls stacked at y 62, labels off the left edge, buttons in
// place but transparent. The offset is added here, since the build functions leave it out.
void OptionMenuInterface::reset_rows(OptionPage& pg) {
  const int o = offset();
  for (size_t r = 0; r < pg.rows.size(); ++r) {
    place(*pg.rows[r].control(), 448, o + 62, true);
    place(*pg.rows[r].label, -612, o + 243 + 52 * int(r), true);
  }
  for (size_t i = 0; i < pg.buttons.size(); ++i) place(*pg.buttons[i], pg.button_x[i], o + 712, true);
}

// Brings a page in after a wait of 500, during which the old page moves out. The frame image
// travels along to frame_y, which each page chooses for itself.
void OptionMenuInterface::show_rows(OptionPage& pg, int frame_y) {
  const int o = offset();
  const int n = int(pg.rows.size());
  for (int r = 0; r < n; ++r) {
    Button2D& label = *pg.rows[size_t(r)].label;
    fade(label, 1, 4.0f, 500);
    slide(label, -100, o + 243 + 52 * r, 500);
    Widget2D& c = *pg.rows[size_t(r)].control();
    // The lowest control starts first. With five rows, row 4 waits 550 and row 0 waits 750, so the
    // controls spread out from their common starting place without passing one another.
    fade(c, 1, 4.0f, 550 + 50 * (n - 1 - r));
    slide(c, 448, o + 236 + 52 * r, 550 + 50 * (n - 1 - r));
  }
  for (size_t i = 0; i < pg.buttons.size(); ++i) {
    fade(*pg.buttons[i], 1, 6.0f, 500);
    pg.buttons[i]->move_to(pg.button_x[i], int16_t(o + 712), INSTANT_SPEED, 0.0f, 0, 500);
  }
  slide(*frame_image, 460, o + frame_y, 500);
}

// Sends a page back to the places reset_rows uses. The controls go top row first, 50 apart, and
// the frame image follows after the last of them; with five rows it waits 250.
void OptionMenuInterface::hide_rows(OptionPage& pg) {
  const int o = offset();
  // The sound is tied to the open menu, because build also calls the hide functions on pages that
  // were never on show.
  if (is_open) play(SLIDE_SOUND);
  const int n = int(pg.rows.size());
  for (int r = 0; r < n; ++r) {
    Button2D& label = *pg.rows[size_t(r)].label;
    fade(label, 0, 4.0f, 0);
    slide(label, -612, o + 243 + 52 * r, 0);
    Widget2D& c = *pg.rows[size_t(r)].control();
    fade(c, 0, 4.0f, 50 * r);
    slide(c, 448, o + 62, 50 * r);
  }
  for (Button2D* b : pg.buttons) fade(*b, 0, 6.0f, 0);
  slide(*frame_image, 460, o - 448, 50 * n);
}

// The test covers the full width of 1024 at the control's height, so pointing at the label lights
// the row as well as pointing at the control.
void OptionMenuInterface::hover_rows(OptionPage& pg) {
  for (OptionRow& row : pg.rows) {
    const Widget2D& c = *row.control();
    const bool over = mouse.is_mouse_in(0, c.y1, 1024, c.y2) != 0;
    row.label->highlight = over ? 1 : 0;
    if (row.slider) row.slider->set_checked(over ? 1 : 0);
    if (row.box) row.box->set_highlight(over ? 1 : 0);
  }
}

void OptionMenuInterface::draw_rows(OptionPage& pg) {
  for (OptionRow& row : pg.rows) {
    if (row.slider) row.slider->draw(PAGE_LAYER, 7);
    if (row.box) row.box->draw(PAGE_LAYER, 7);
    row.label->draw(PAGE_LAYER, 7);
  }
  for (Button2D* b : pg.buttons) b->draw(PAGE_LAYER, 7);
}

// Moves a page's widgets by one frame and returns true on the single frame in which the watched
// widget's fade delay runs out. The pages use that to time their slide sound; a null widget gives
// false.
bool OptionMenuInterface::update_page(OptionPage& pg, Widget2D* watched) {
  // Must be read before the updates, which count the delay down.
  const bool waiting = watched && watched->fading.delay > 0;
  for (OptionRow& row : pg.rows) {
    row.control()->update();
    row.label->update();
  }
  for (Button2D* b : pg.buttons) b->update();
  return waiting && watched->fading.delay <= 0;
}

// Deletes the widgets and empties the lists, so a later build_row starts again at row 0.
// selected_scheme also relies on the empty list to tell that the page is not built. A row has a
// slider or a box, and deleting the null one does nothing.
void OptionMenuInterface::free_page(OptionPage& pg) {
  for (OptionRow& row : pg.rows) {
    delete row.slider;
    delete row.box;
    delete row.label;
  }
  for (Button2D* b : pg.buttons) delete b;
  pg.rows.clear();
  pg.buttons.clear();
  pg.button_x.clear();
}

// The frame.

void OptionMenuInterface::build() {
  // Building twice would lose the pointers to the first set of widgets, so a second call does
  // nothing until free has run.
  if (built) return;
  auto image = [](int16_t x, int16_t y, const char* name) {
    auto* i = new Image2D;
    i->create(x, y, &common_element_2_interface_res, name, WHITE_ARGB, int16_t(Renderer2D::BLEND_NORMAL), 0,
              2, 0, -1, -1, -1, -1, 0, -1, -1, 0, 1, 1);
    return i;
  };
  // The frame and the bars are created at their resting places and then moved out of sight: the
  // frame above the screen, the top bar to the left and the bottom bar to the right.
  frame_image = image(460, 108, "FRAME");
  place(*frame_image, 460, -448, false);
  top_bar = image(0, 180, "LONGBAR");
  place(*top_bar, -1024, 180, false);
  bottom_bar = image(0, 712, "LONGBAR");
  place(*bottom_bar, 1024, 712, false);
  for (int k = 0; k < 4; ++k) {
    category[k] = new Button2D;
    category[k]->create_custom(256, 62, 768, 126, draw_category_button, 1, 0, 0, 1, 1, 1);
    // The captions are consecutive texts from 35 on, so the button index alone selects the text.
    // The page a button leads to is set separately in input.
    category[k]->set_caption(text_interf.optmenu(35 + k), &font_goudy14_22_white, WHITE_ARGB, 0, 0, 0, 0, 0);
    category[k]->set_alpha(0, 0.0f, 0.0f, 1, 0);
  }
  leave_button = new Button2D;
  leave_button->create_custom(462, 712, 562, 742, draw_text_button, 1, 0, 0, 1, 1, 1);
  leave_button->set_caption(text_interf.optmenu(39), &font_goudy14_22_white, WHITE_ARGB, 0, 0, 0, 1, 1);
  leave_button->set_alpha(0, 0.0f, 0.0f, 1, 0);
  page = VIDEO;
  build_video_page();
  build_game_page();
  build_controls_page();
  build_sound_page();
  build_display_page();
  hide_video_page();
  hide_game_page();
  hide_controls_page();
  hide_sound_page();
  hide_display_page();
  built = 1;
  leave();
}

// Gives up the textures and the widgets and clears the pointers and flags, so build can be called
// again afterwards.
void OptionMenuInterface::free() {
  if (!built) return;
  unload_images();
  delete frame_image;
  delete top_bar;
  delete bottom_bar;
  frame_image = top_bar = bottom_bar = nullptr;
  for (Button2D*& b : category) {
    delete b;
    b = nullptr;
  }
  delete leave_button;
  leave_button = nullptr;
  free_video_page();
  free_display_page();
  free_game_page();
  free_controls_page();
  free_sound_page();
  is_open = 0;
  built = 0;
}

void OptionMenuInterface::load_images() {
  // The mip level count is a setting of the shared texture array. It is set to 1 for these images
  // and put back at the end, or textures loaded later by other screens would get it too.
  const int32_t levels = texture_array.get_mip_levels();
  texture_array.set_mip_levels(1);
  const bool playing = screen_imports.current_state() == AppState::playing;
  for (int i = 0; i < TEXTURES; ++i) {
    // A texture already held is not fetched again, so each one matches a single release in
    // unload_images.
    if (textures[i]) continue;
    if (i == TEXTURES - 1 && !playing) continue;  // the main menu holds its own
    textures[i] = texture_array.get_texture(TEXTURE_NAMES[i], 1, 0);
  }
  texture_array.set_mip_levels(levels);
}

void OptionMenuInterface::unload_images() {
  for (Texture*& t : textures) {
    // The last entry may be null when the menu was opened outside play. Clearing the pointers
    // makes the next load_images fetch the textures again.
    if (t) texture_array.release(t);
    t = nullptr;
  }
}

// Does nothing before build. The argument is remembered because it decides where Escape leads and
// whether leave() restores the cursor.
void OptionMenuInterface::open(uint8_t from_game_menu) {
  if (!built) return;
  is_open = 1;
  from_in_game_menu = from_game_menu;
  // Must come before set_page, whose slides start from wherever the widgets are; a menu closed
  // earlier may have been laid out for the other offset.
  reset_layout();
  const bool playing = screen_imports.current_state() == AppState::playing;
  if (playing) in_game_menu_background.slide_in();
  set_page(CATEGORIES);
  load_images();
  // In play the game stands still while the menu is up (a screen before it may hold the pause).
  if (playing && !paused) {
    // Records that this menu asked for the pause, so close_menu resumes the game just in that
    // case.
    paused = 1;
    screen_imports.pause_game();
  }
}

// Lays out the frame, the categories and the rows of each page for the current offset, since any
// of them may be shown before the next reset.
void OptionMenuInterface::reset_layout() {
  const int o = offset();
  place(*top_bar, -1024, o + 180, false);
  place(*bottom_bar, 1024, o + 712, false);
  place(*frame_image, 460, o - 448, false);
  for (Button2D* b : category) place(*b, 256, o + 62, true);
  place(*leave_button, 462, o + 712, true);
  reset_video_page();
  reset_sound_page();
  reset_controls_page();
  reset_game_page();
  reset_display_page();
}

// Changes the page in two steps: the first switch starts the old page's way out and the second the
// new page's way in. The two overlap in time and are kept apart by delays, not by waiting, so the
// call returns at once and animate does the rest.
void OptionMenuInterface::set_page(uint8_t p) {
  const int o = offset();
  auto put_away_categories = [&] {
    for (int k = 0; k < 4; ++k) {
      fade(*category[k], 0, 6.0f, 50 * k);
      category[k]->move_to(256, int16_t(o + 62), SLIDE_SPEED, SLIDE_ACCELERATION, 0, 50 * k);
    }
    fade(*leave_button, 0, 6.0f, 0);
    play(SLIDE_SOUND);
  };
  switch (page) {
    case CATEGORIES:
      put_away_categories();
      break;
    case VIDEO:
      hide_video_page();
      break;
    case SOUND:
      hide_sound_page();
      break;
    case CONTROLS:
      hide_controls_page();
      break;
    case GAME:
      hide_game_page();
      break;
    case KEYS:
      hide_key_page();
      break;
    case DISPLAY:
      hide_display_page();
      break;
    default:
      break;
  }
  page = p;
  switch (page) {
    case CATEGORIES:
      for (int k = 0; k < 4; ++k) {
        // Button 3 waits 500 and button 0 waits 650, so the lowest leaves the stack first.
        const int delay = 500 + 50 * (3 - k);
        fade(*category[k], 1, 6.0f, delay);
        // The resting places are y 320, 400, 480 and 560. animate compares button 3 with that 560,
        // so a change here must be made there too.
        slide(*category[k], 256, o + 320 + 80 * k, delay);
      }
      fade(*leave_button, 1, 6.0f, 500);
      leave_button->move_to(462, int16_t(o + 712), INSTANT_SPEED, 0.0f, 0, 500);
      // The bars come in from opposite sides. On the way back from another page they already stand
      // at 0 and have nowhere to go.
      slide(*top_bar, 0, o + 180, 250);
      slide(*bottom_bar, 0, o + 712, 250);
      break;
    case VIDEO:
      show_video_page();
      break;
    case SOUND:
      show_sound_page();
      break;
    case CONTROLS:
      show_controls_page();
      break;
    case GAME:
      show_game_page();
      break;
    case KEYS:
      show_key_page();
      break;
    case DISPLAY:
      show_display_page();
      break;
    // Nothing is shown for this page: it sends the categories and the bars to their hidden places.
    // These targets are exactly what animate waits for, and the menu would not close if the two
    // differed.
    case LEAVING:
      fade(*leave_button, 0, 6.0f, 0);
      for (int k = 0; k < 4; ++k) {
        fade(*category[k], 0, 6.0f, 50 * k);
        category[k]->move_to(256, int16_t(o + 62), SLIDE_SPEED, SLIDE_ACCELERATION, 0, 50 * k);
      }
      slide(*top_bar, -1024, o + 180, 200);
      slide(*bottom_bar, 1024, o + 712, 200);
      play(SLIDE_SOUND);
      break;
    default:
      break;
  }
}

// Starts the way out and applies the chosen control scheme, which the controls page does not do
// itself. The menu stays open until animate sees the slides finished.
void OptionMenuInterface::leave() {
  if (!is_open) return;
  set_page(LEAVING);
  const int scheme = selected_scheme();
  // In the command mode the scheme is the mode it returns to; elsewhere the change goes through the
  // controller's mode change, so the old mode lets go of what it held.
  if (player_controller.mode == PlayerController::COMMAND_MODE)
    player_controller.previous_mode = scheme;
  else
    player_controller.set_mode(scheme);
  config.control_scheme = uint32_t(scheme);
  if (!from_in_game_menu) player_controller.restore_cursor();
}

// Returns true on each call while the menu is open, even when no widget reacted, so the caller can
// tell that the menu holds the input. The hot keys are not polled while a row waits for a key, so
// that the key press goes to the binding.
bool OptionMenuInterface::input() {
  if (!is_open) return false;
  if (page == CATEGORIES) {
    // Pairs of button index and page. They are written out because buttons 2 and 3 are polled in
    // the reverse order, the game button before the controls button.
    static constexpr uint8_t ORDER[4][2] = {{0, VIDEO}, {1, SOUND}, {3, GAME}, {2, CONTROLS}};
    for (const auto& [k, p] : ORDER) {
      if (category[k]->poll(0, 0, -1, 0, 0, 0)) {
        play(CLICK_SOUND);
        set_page(p);
        return true;
      }
    }
    if (leave_button->poll(27, 0, -1, 0, 0, 0)) {
      // Names the next screen before leaving; close_in_play opens it once the slides are over.
      if (from_in_game_menu) interface_switcher.pending = InterfaceSwitcher::GAME_MENU;
      leave();
      return true;
    }
  }
  // The overlay hot keys of play close the menu (and may name the screen to open next).
  if (page != LEAVING && waiting_row < 0 && interface_switcher.poll_keys() != 0) {
    if (page == KEYS) remap_key_system.reset_scheme(selected_scheme());
    leave();
    // Cleared after leave(), which still reads it to decide about the cursor.
    from_in_game_menu = 0;
    return true;
  }
  switch (page) {
    case VIDEO:
      input_video_page();
      break;
    case SOUND:
      input_sound_page();
      break;
    case GAME:
      input_game_page();
      break;
    case DISPLAY:
      input_display_page();
      break;
    case CONTROLS:
    case KEYS:
      input_controls_page();
      break;
    default:
      break;
  }
  return true;
}

// Ends the menu at once, without slides. With resume set the game goes on if this menu had paused
// it; without it the pause passes to the screen that opens next.
void OptionMenuInterface::close_menu(bool resume) {
  is_open = 0;
  page = CATEGORIES;
  unload_images();
  if (resume && paused) {
    paused = 0;
    screen_imports.resume_game();
    mouse.hide_cursor();
  }
  if (!resume) paused = 0;  // the next screen keeps the game paused
  from_in_game_menu = 0;
}

// The end of leaving in play: on to the screen waiting, or the frame slides out and play goes on.
void OptionMenuInterface::close_in_play() {
  // Called again on each frame once the widgets are out, so the steps below run over several
  // frames: the first starts the frame's slide, the next ones wait, and the last one closes.
  InterfaceSwitcher& switcher = interface_switcher;
  if (switcher.pending != InterfaceSwitcher::NONE && switcher.pending != InterfaceSwitcher::UNIT_ATTRIBUTES) {
    // The menu closes before the next screen opens, so its textures are released and its pause
    // flag is cleared first. The background frame is left where it is.
    close_menu(false);
    switcher.open_pending();
    return;
  }
  InGameMenuBackground& frame = in_game_menu_background;
  if (frame.is_in()) {
    frame.slide_out();
    return;
  }
  // The frame is still sliding out; the next frame asks again.
  if (frame.is_active()) return;
  // Here the game resumes. A waiting unit attributes screen is opened after that, unlike the other
  // screens, which open above while the game is still paused.
  close_menu(true);
  if (switcher.pending == InterfaceSwitcher::UNIT_ATTRIBUTES)
    switcher.open_pending();
  else
    switcher.reset();
}

// Moves the widgets of the frame and the pages on each frame, whichever page is current, because
// outgoing pages still have slides to finish.
void OptionMenuInterface::animate() {
  if (!is_open) return;
  const int o = offset();
  frame_image->update();
  top_bar->update();
  bottom_bar->update();
  Button2D& game_button = *category[3];
  // Read before the updates so that the end of the delay can be noticed below.
  const bool waiting = game_button.motion.delay > 0;
  for (Button2D* b : category) b->update();
  leave_button->update();
  animate_controls_page();
  animate_sound_page();
  animate_video_page();
  animate_game_page();
  animate_display_page();
  // Button 3 still at its resting place, 320 + 80 * 3 = 560, when its delay ends means that it is
  // about to leave. On its way in it starts from 62, so the test does not match there.
  if (waiting && game_button.motion.delay <= 0 && game_button.y1 == o + 560) play(SLIDE_SOUND);
  // Button 3 is the last category to go, with a delay of 150, and the bars start at 200; with
  // these at their targets the way out is complete. The positions are compared exactly, so they
  // must equal the ones set under LEAVING.
  if (page == LEAVING && game_button.y1 == o + 62 && game_button.alpha <= 0.0f && top_bar->x1 == -1024 &&
      bottom_bar->x1 == 1024) {
    if (screen_imports.current_state() == AppState::playing)
      close_in_play();
    else
      close_menu(true);
  }
}

// Draws the categories and the pages without asking which is current: hidden widgets have an alpha
// of 0 or lie off screen, and outgoing ones have to stay visible while they fade.
void OptionMenuInterface::draw(uint8_t) {
  if (!is_open) return;
  mouse.show_cursor();
  if (screen_imports.current_state() == AppState::playing) in_game_menu_background.draw(0);
  // The frame image only times the pages' slides: its picture, at its own size, would run as a
  // see-through strip across the title and the rows.
  top_bar->draw(FRAME_LAYER, 7);
  // Text 34 is the general title. Pages from VIDEO to GAME take the text that lies their page
  // number further on, so those texts must stay in page order; the display page has a text of its
  // own.
  const char* title = text_interf.optmenu(34);
  if (page >= VIDEO && page <= GAME) title = text_interf.optmenu(34 + page);
  if (page == DISPLAY) title = text_interf.optmenu(57);
  // The title takes its position from the top bar, so it slides in and out with it.
  font_goudy_bold_18.draw_text_centred(top_bar->x1, top_bar->y1, top_bar->x1 + 1024, top_bar->y1 + 30,
                                       FRAME_LAYER, title, Colour(255, 255, 255, 255), 0);
  bottom_bar->draw(FRAME_LAYER, 7);
  for (Button2D* b : category) b->draw(FRAME_LAYER, 7);
  leave_button->draw(FRAME_LAYER, 7);
  draw_controls_page();
  draw_sound_page();
  draw_video_page();
  draw_game_page();
  draw_display_page();
}
