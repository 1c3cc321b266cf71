/*
 * Lists the saved games in pages of slots and lets the player save, overwrite, load or delete one,
 * with load_mode choosing the set of buttons. open starts the slide in, animate builds the pages
 * once the widgets rest, input acts at rest, and close starts the slide out, after which animate
 * picks where control goes. slide holds the state of that motion and step the state of the
 * dialogue: browsing, naming or confirming a deletion. page and selected count from 1, with 0 for
 * none, and together index the shared game_file_array, so a change to that array has to be
 * followed by refresh_pages.
 */
#include "screens/save_menu_interface.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "control/player_controller.h"
#include "engine3d/colour.h"
#include "engine3d/texture_array.h"
#include "foundation/date.h"
#include "foundation/file.h"
#include "foundation/frame_clock.h"
#include "foundation/text_interf.h"
#include "game/game_file.h"
#include "game/game_file_array.h"
#include "gui/bmp_res.h"
#include "gui/font_2d.h"
#include "gui/interface_res.h"
#include "gui/renderer_2d.h"
#include "media/input_event.h"
#include "media/mouse_key.h"
#include "media/sound_man.h"
#include "screens/game_over_interface.h"
#include "screens/in_game_menu_background.h"
#include "screens/interface_switcher.h"
#include "screens/objective_menu_interface.h"
#include "screens/scenario_load_interface.h"
#include "screens/screen_imports.h"

SaveMenuInterface save_menu_interface;

namespace {

using S = SaveMenuInterface;

constexpr float SLIDE_SPEED = 3500.0f, SLIDE_ACCELERATION = -1500.0f;
// Slot i rests at SLOT_Y + SLOT_STEP * i, so the third is at 380, and all of them start stacked at
// SLOT_START_Y. A step of 40 leaves 3 pixels between slots 37 high.
constexpr int16_t SLOT_X = 116, SLOT_Y = 300, SLOT_STEP = 40, SLOT_START_Y = 70, SLOT_W = 465, SLOT_H = 37;
constexpr int16_t FRAME_Y = 152, FRAME_START_Y = -648;
constexpr int16_t TEXT_Y1 = 712, TEXT_Y2 = 742;
constexpr int16_t PICKER_Y = 236, PICKER_START_Y = 62;
// The picker's one item while there is no saved game.
constexpr int NO_SAVES_TEXT = 26;
// Pixels of the frame picture's side edges left out when it is stretched.
constexpr int FRAME_EDGE = 4;

const Colour WHITE(255, 255, 255, 255);
const Colour BLACK(0, 0, 0, 255);

struct TextButtonSpec {
  int16_t x1, x2;
  int text;
};
// New, Overwrite, Load, Delete, Deselect, Back (load mode; 612..762 in save mode), OK, Cancel.
const TextButtonSpec text_specs[S::TEXT_BUTTONS] = {{262, 412, 9}, {237, 397, 1}, {237, 387, 2},
                                                    {437, 587, 3}, {637, 787, 5}, {437, 587, 19},
                                                    {262, 412, 4}, {612, 762, 5}};

// A bitmap of a table at its nominal size.
void bitmap(const BmpRes& table, int x, int y, const char* name, Colour colour) {
  const BmpEntry* e = table.find(name);
  // A name the table does not hold draws nothing.
  if (!e) return;
  screen_2d.draw_bitmap(int16_t(x), int16_t(y), S::LAYER, name, &table, colour, Renderer2D::BLEND_NORMAL, 0,
                        2, 0, -1, -1, -1, -1, 0, int16_t(x + e->width - 1), int16_t(y + e->height - 1));
}

// Puts a mark on each side of a centred text of width w. With x1 262, x2 412 and w 100 the text
// spans 287 to 387, so a left_gap of 20 puts the left mark at 267 and the right one at 393.
// left_gap runs to the mark's left edge and so has to include the mark's own width.
void marks(const BmpRes& table, const char* mark, int x1, int x2, int y, int w, int left_gap, Colour colour) {
  bitmap(table, (x1 + x2 - w) / 2 - left_gap, y, mark, colour);
  bitmap(table, (x1 + x2 + w) / 2 + 6, y, mark, colour);
}

// Custom draw callback of the slots. The pressed picture wins over the hovered or highlighted one,
// and hovering counts only while BROWSING, so the slots do not react during naming or a deletion.
int draw_slot(Button2D* b, int32_t layer, uint8_t bits) {
  // An odd value other than 7 draws nothing and answers 0; draw passes 7.
  if (bits != 7 && (bits & 1)) return 0;
  (void)layer;
  const S& menu = save_menu_interface;
  const int alpha = int(b->alpha * 255.0f);
  const bool over = menu.step == S::BROWSING && mouse.is_mouse_in(b->x1, b->y1, b->x2, b->y2);
  const char* image = b->down ? "SLOT_DW" : (over || b->highlight) ? "SLOT_OV" : "SLOT_OT";
  bitmap(common_element_2_interface_res, b->x1, b->y1, image, Colour(255, 255, 255, alpha));
  // fill_slots leaves the caption empty where there is no save, and such a slot shows just its
  // background.
  if (!b->caption[0]) return 1;
  Font2D& font = font_goudy14_22_white;
  const int o = b->down ? 1 : 0;
  const Colour colour =
      (b->highlight || (over && !b->down)) ? Colour(255, 255, 255, alpha) : Colour(0, 0, 0, alpha);
  font.draw_text_centred(b->x1 + o, b->y1 - 2 + o, b->x2 + o, b->y2 - 2 + o, S::LAYER, b->caption, colour);
  if (b->highlight)
    marks(common_element_2_interface_res, "MARK", b->x1, b->x2, b->y1 + 8, font.text_width(b->caption), 24,
          Colour(255, 255, 255, alpha));
  return 1;
}

int draw_text_button(Button2D* b, int32_t, uint8_t bits) {
  if (bits != 7 && (bits & 1)) return 0;
  // A button faded out completely is skipped here, just as input skips it.
  if (!b->caption[0] || b->alpha <= 0.0f) return 1;
  Font2D& font = font_goudy_bold_18;
  const int alpha = int(b->alpha * 255.0f);
  const bool over = mouse.is_mouse_in(b->x1, b->y1, b->x2, b->y2) != 0;
  const int o = b->down ? 1 : 0;
  const Colour colour = b->down ? Colour(0, 0, 0, alpha) : Colour(255, 255, 255, alpha);
  font.draw_text_centred(b->x1 + o, b->y1 - 1 + o, b->x2 + o, b->y2 - 1 + o, S::LAYER, b->caption, colour);
  if (b->down || over)
    marks(common_element_2_interface_res, "MARK", b->x1, b->x2, b->y1 + 8, font.text_width(b->caption), 20,
          Colour(255, 255, 255, alpha));
  return 1;
}

int draw_info_bar(Button2D* b, int32_t, uint8_t bits) {
  if (bits != 7 && (bits & 1)) return 0;
  const int alpha = int(b->alpha * 255.0f);
  bitmap(save_menu_interface_res, b->x1, b->y1, "INFOBAR", Colour(255, 255, 255, alpha));
  const char* title = text_interf.get_text("SAVEMENU", 23);
  Font2D& font = font_goudy12_bold_black;
  font.draw_text_centred(b->x1, b->y1, b->x2, b->y2, S::LAYER, title, Colour(255, 255, 255, alpha));
  marks(save_menu_interface_res, "DIAMOND", b->x1, b->x2, b->y1 + 8, font.text_width(title), 28,
        Colour(255, 255, 255, alpha));
  return 1;
}

void fade(Widget2D& w, bool in, float speed) {
  w.set_alpha(in ? 1 : 0, speed, 0.0f, 0, 0);
}

}  // namespace

// --- Build and free ---

void SaveMenuInterface::build() {
  const uint32_t tint = 0xFF000000u;
  // The picture's inner part without its side edges, so the stretched edges do not run through the
  // slots and the preview.
  const BmpEntry* frame_entry = common_element_2_interface_res.find("FRAME");
  // Trims only a picture wider than 16 pixels. A width of 200 gives source columns 4 to 195;
  // otherwise the edge is 0 and u2 stays -1.
  const int edge = frame_entry && frame_entry->width > 4 * FRAME_EDGE ? FRAME_EDGE : 0;
  const int16_t u2 = frame_entry && edge ? int16_t(frame_entry->width - 1 - edge) : int16_t(-1);
  frame.create(128, FRAME_START_Y, &common_element_2_interface_res, "FRAME", tint, 3, 0, 2, 0, int16_t(edge),
               0, u2, -1, 0, 128 + FRAME_W - 1, FRAME_START_Y + FRAME_H - 1, 0, 1, 1);
  upper_bar.create(-1024, 180, &common_element_2_interface_res, "LONGBAR", tint, 3, 0, 2, 0, -1, -1, -1, -1,
                   0, -1, -1, 0, 1, 1);
  lower_bar.create(1024, 712, &common_element_2_interface_res, "LONGBAR", tint, 3, 0, 2, 0, -1, -1, -1, -1, 0,
                   -1, -1, 0, 1, 1);
  picture_frame.create(580, -168, &save_menu_interface_res, "PIC", tint, 3, 0, 2, 0, -1, -1, -1, -1, 0, -1,
                       -1, 0, 1, 1);
  info_panel.create(612, 360, &save_menu_interface_res, "INFO", tint, 3, 0, 2, 0, -1, -1, -1, -1, 0, -1, -1,
                    0, 1, 1);
  name_frame.create(228, 712, &save_menu_interface_res, "IN_FRAME", tint, 3, 0, 2, 0, -1, -1, -1, -1, 0, -1,
                    -1, 0, 1, 1);
  name_back.create(286, 722, &save_menu_interface_res, "IN_BG", tint, 3, 0, 2, 0, -1, -1, -1, -1, 0, -1, -1,
                   0, 1, 1);
  for (Button2D& s : slots)
    s.create_custom(SLOT_X, SLOT_START_Y, SLOT_X + SLOT_W - 1, SLOT_START_Y + SLOT_H - 1, draw_slot, 1, 0, 0,
                    1, 1, 1);
  info_bar.create_custom(612, 480, 912, 508, draw_info_bar, 1, 0, 0, 1, 1, 0);
  page_picker.create(SLOT_X, PICKER_START_Y, ComboBox::VALUE_PICKER, 1, 1);
  // The line edits the name buffer that save_game reads, and the size passed includes the
  // terminating zero.
  name_line.create(286, 723, 738, name, NAME_LENGTH + 1, &font_goudy14_22_white, WHITE, 0, 2, 0,
                   EditLine2D::ALIGN_LEFT, 0);
  // Stays disabled until raise_name_panel raises it for naming.
  name_line.flags.enabled = 0;
  for (int i = 0; i < TEXT_BUTTONS; ++i) {
    // text_specs and text_buttons share the TextButton index, so the rows of the table have to
    // keep the order of that enum.
    text_buttons[i].create_custom(text_specs[i].x1, TEXT_Y1, text_specs[i].x2, TEXT_Y2, draw_text_button, 1,
                                  0, 0, 1, 1, 1);
    text_buttons[i].set_caption(text_interf.get_text("SAVEMENU", text_specs[i].text), &font_goudy_bold_18,
                                0xFFFFFFFFu, 0, 2, 0, 1, 1);
  }
  name[0] = '\0';
  active = 0;
  reset_layout();
}

void SaveMenuInterface::free() {
  unload_images();
  for (Image2D* i : {&frame, &upper_bar, &lower_bar, &picture_frame, &info_panel, &name_frame, &name_back})
    i->destroy();
  for (Button2D& s : slots) s.release();
  page_picker.destroy();
  info_bar.release();
  for (Button2D& b : text_buttons) b.release();
  active = 0;
}

void SaveMenuInterface::load_images() {
  // The mip level setting is shared by all users of the array, so it is saved here and restored
  // after the two fetches.
  const int32_t mip_levels = texture_array.get_mip_levels();
  texture_array.set_mip_levels(1);
  const char* names[2] = {"SAVEMENU", "COMMELE2"};
  // Only entries 0 and 1 are loaded here; entry 2 holds the preview that draw fetches.
  for (int i = 0; i < 2; ++i)
    if (!textures[i]) textures[i] = texture_array.get_texture(names[i], 1, 0);
  texture_array.set_mip_levels(mip_levels);
}

void SaveMenuInterface::unload_images() {
  // Covers the preview in entry 2 as well. Each pointer is cleared after its release, so a second
  // call releases nothing.
  for (Texture*& t : textures) {
    if (t) texture_array.release(t);
    t = nullptr;
  }
}

// --- Layout ---

int SaveMenuInterface::yoff() const {
  // During play the arrangement sits 48 pixels higher. Resting heights are written without this
  // offset, so the frame's 152 becomes 104.
  return screen_imports.current_state() == AppState::playing ? -48 : 0;
}

// Puts the widgets at their start positions at once and hides all but the frame and the two bars,
// ready for open to slide them in. It leaves selected, slide and step alone; open and finish set
// those themselves.
void SaveMenuInterface::reset_layout() {
  for (Button2D& s : slots) {
    s.caption[0] = '\0';
    s.highlight = 0;
    s.down = 0;
    s.move_to(SLOT_X, SLOT_START_Y, 0.0f, 0.0f, 1, 0);
    s.set_alpha(0, 0.0f, 0.0f, 1, 0);
  }
  frame.move_to(128, FRAME_START_Y, 0.0f, 0.0f, 1, 0);
  upper_bar.move_to(-1024, 180, 0.0f, 0.0f, 1, 0);
  lower_bar.move_to(1024, 712, 0.0f, 0.0f, 1, 0);
  picture_frame.move_to(580, -168, 0.0f, 0.0f, 1, 0);
  info_bar.move_to(612, 480, 0.0f, 0.0f, 1, 0);
  info_panel.move_to(612, 360, 0.0f, 0.0f, 1, 0);
  name_frame.move_to(228, 712, 0.0f, 0.0f, 1, 0);
  name_back.move_to(286, 722, 0.0f, 0.0f, 1, 0);
  name_line.move_to(286, 723, 0.0f, 0.0f, 1, 0);
  page_picker.move_to(SLOT_X, PICKER_START_Y, 0.0f, 0.0f, 1, 0);
  for (Widget2D* w : {static_cast<Widget2D*>(&picture_frame), static_cast<Widget2D*>(&info_bar),
                      static_cast<Widget2D*>(&info_panel), static_cast<Widget2D*>(&name_frame),
                      static_cast<Widget2D*>(&name_back), static_cast<Widget2D*>(&name_line),
                      static_cast<Widget2D*>(&page_picker)})
    w->set_alpha(0, 0.0f, 0.0f, 1, 0);
  // The text buttons have no start position of their own: they fade in place, at the height open
  // gives them.
  for (Button2D& b : text_buttons) b.set_alpha(0, 0.0f, 0.0f, 1, 0);
  name_line.flags.enabled = 0;
  name_line.deactivate();
  clear_pages();
  page = page_count = 0;
}

bool SaveMenuInterface::play_since_save() const {
  // False only when the last successful save was made during play and the game clock still shows
  // the same value.
  return !saved_in_play || frame_clock.game_ms != saved_at_ms;
}

int SaveMenuInterface::saved_games() const {
  return game_file_array.size();
}

GameFile* SaveMenuInterface::game_of_slot(int i) const {
  if (page <= 0) return nullptr;
  // Entries count from 1, so slot 0 of page 2 is entry SLOTS + 1. No upper bound is checked here:
  // fill_slots also asks past the last save and takes null as an empty slot.
  return game_file_array[(page - 1) * SLOTS + i + 1];
}

void SaveMenuInterface::fill_slots() {
  for (int i = 0; i < SLOTS; ++i) {
    const GameFile* g = game_of_slot(i);
    slots[i].set_caption(g ? g->title() : "", &font_goudy14_22_white, 0xFFFFFFFFu, 0, 2, 0, 1, 1);
    // draw_slot decides by the first character whether a slot holds a save, so it is cleared
    // explicitly.
    if (!g) slots[i].caption[0] = '\0';
  }
}

void SaveMenuInterface::clear_pages() {
  while (page_picker.item_count() > 0) page_picker.remove_item(1);
  // With the items gone, no item number is valid until refresh_pages selects one.
  page_picker.select(0);
}

// One picker item per page, "Page p of n"; without saved games one item that says so.
void SaveMenuInterface::refresh_pages(int new_page) {
  const int n = saved_games();
  // A remainder adds a page, so SLOTS + 1 saves make two pages.
  page_count = int8_t(n / SLOTS + (n % SLOTS ? 1 : 0));
  // Clamps the wanted page to those that exist. Deleting the only save on page 3 leaves page_count
  // 2, and page becomes 2. Page 0 occurs only without saves.
  page = int8_t(page_count == 0 ? 0 : new_page < 1 ? 1 : new_page > page_count ? page_count : new_page);
  clear_pages();
  if (page_count == 0) {
    page_picker.add_item(text_interf.get_text("SAVEMENU", NO_SAVES_TEXT));
  } else {
    for (int p = 1; p <= page_count; ++p) {
      char item[ComboBox::ITEM_NAME_MAX + 1];
      // A text longer than an item can hold is cut here instead of overrunning the buffer.
      std::snprintf(item, sizeof item, "%s", text_interf.get_text("SAVEMENU", 22, p, int(page_count)));
      page_picker.add_item(item);
    }
  }
  // Without saves the notice is selected as item 1 while page stays 0, which keeps the slots from
  // reacting.
  page_picker.select(page > 0 ? page : 1);
  // With fewer than two pages there is no other page to step to.
  page_picker.set_arrows_enabled(page_count > 1);
  fill_slots();
}

void SaveMenuInterface::page_changed() {
  // The notice shown without saves is also item 1, so page 0 must not be overwritten by the
  // picker's number.
  if (page > 0) page = int8_t(page_picker.selected);
  // The old highlight has to go while selected still names its slot.
  if (selected) slots[selected - 1].highlight = 0;
  selected = 0;
  if (!load_mode && step == BROWSING) raise_name_panel(false);
  no_selection();
  fill_slots();
}

// Fades in exactly the given text buttons, the others out.
void SaveMenuInterface::show_buttons(std::initializer_list<TextButton> in) {
  for (int i = 0; i < TEXT_BUTTONS; ++i) {
    bool shown = false;
    for (TextButton b : in) shown = shown || b == i;
    // Fading also switches a button off, since input ignores one whose alpha is 0.
    fade(text_buttons[i], shown, 6.0f);
  }
}

// Returns to plain browsing: drops the highlight, resets step and offers BACK, plus NEW when
// saving.
void SaveMenuInterface::no_selection() {
  if (selected) slots[selected - 1].highlight = 0;
  selected = 0;
  step = BROWSING;
  if (load_mode)
    show_buttons({BACK});
  else
    show_buttons({BACK, NEW});
}

// Takes a slot of the page counted from 1, and the slot has to hold a save; the callers compare
// with saved_games first. Selecting the same slot again returns early, so the button fades are not
// restarted.
void SaveMenuInterface::select(int slot) {
  if (selected == slot) return;
  if (selected) slots[selected - 1].highlight = 0;
  selected = int8_t(slot);
  slots[slot - 1].highlight = 1;
  show_buttons({load_mode ? LOAD : OVERWRITE, DELETE, DESELECT});
}

void SaveMenuInterface::raise_name_panel(bool raise) {
  // The lowered panel lies 52 pixels below the raised one: name_back goes from 670 to 722, the
  // height reset_layout gives it. During play both are 48 less.
  const int d = (raise ? 0 : 52) + yoff();
  fade(name_frame, raise, 6.0f);
  fade(name_back, raise, 6.0f);
  fade(name_line, raise, 6.0f);
  name_back.move_to(286, int16_t(670 + d), 500.0f, 0.0f, 0, 0);
  name_frame.move_to(228, int16_t(660 + d), 500.0f, 0.0f, 0, 0);
  name_line.move_to(286, int16_t(671 + d), 500.0f, 0.0f, 0, 0);
  name_line.flags.enabled = raise ? 1 : 0;
  if (raise) {
    name_line.activate();
    // Puts the cursor behind the existing text, so the callers have to fill name before raising
    // the panel.
    name_line.cursor = name_line.anchor = int16_t(name_line.length());
  } else {
    name_line.deactivate();
  }
  // Cleared both ways, so an old reason does not show up at the next naming.
  refusal[0] = '\0';
}

// --- Open and close ---

void SaveMenuInterface::open(int game_over, int origin) {
  ++open_count;
  active = 1;
  // Remembered so that leaving without a load during play brings the game over screen back.
  return_to_game_over = uint8_t(game_over ? 1 : 0);
  from_game_menu = origin == 1 ? 1 : 0;
  from_scenario_end = origin == 2 ? 1 : 0;
  if (screen_imports.current_state() == AppState::playing) in_game_menu_background.slide_in();
  load_images();
  // animate resumes the game on the ways out that return to it. The ways to a load, to a pending
  // screen or to the scenario's end do not resume it.
  screen_imports.pause_game();
  selected = page = page_count = 0;
  slide = SLIDING_IN;
  step = BROWSING;
  loading = 0;
  refusal[0] = '\0';
  // -1 means that no click is waiting.
  pending_click_x = pending_click_y = -1;
  // Has to come before the moves below, which start from the positions it sets.
  reset_layout();
  // The whole arrangement slides and fades in; at rest the pages are built.
  const int y = yoff();
  for (Button2D& b : text_buttons) b.move(b.x1, int16_t(TEXT_Y1 + y), -1, -1, 0);
  name_frame.move_to(228, int16_t(712 + y), 0.0f, 0.0f, 1, 0);
  name_back.move_to(286, int16_t(722 + y), 0.0f, 0.0f, 1, 0);
  frame.move_to(128, int16_t(FRAME_Y + y), SLIDE_SPEED, SLIDE_ACCELERATION, 0, 0);
  upper_bar.move_to(0, int16_t(180 + y), SLIDE_SPEED, SLIDE_ACCELERATION, 0, 0);
  lower_bar.move_to(0, int16_t(712 + y), SLIDE_SPEED, SLIDE_ACCELERATION, 0, 0);
  // The lowest slot leaves first and each one above it 60 later, so slots[0] is the last to start.
  // That is why animate tests only slots[0] to know that the column has arrived.
  for (int i = SLOTS - 1; i >= 0; --i) {
    slots[i].move_to(SLOT_X, int16_t(SLOT_Y + SLOT_STEP * i + y), SLIDE_SPEED, SLIDE_ACCELERATION, 0,
                     60 * (SLOTS - 1 - i));
    slots[i].set_alpha(1, 12.0f, 0.0f, 0, 60 * (SLOTS - 1 - i));
  }
  name_line.move_to(286, int16_t(723 + y), 0.0f, 0.0f, 1, 0);
  page_picker.move_to(SLOT_X, int16_t(PICKER_Y + y), SLIDE_SPEED, SLIDE_ACCELERATION, 0, 60 * SLOTS);
  page_picker.set_alpha(1, 12.0f, 0.0f, 0, 60 * SLOTS);
  picture_frame.move_to(580, int16_t(232 + y), SLIDE_SPEED, SLIDE_ACCELERATION, 0, 200);
  info_bar.move_to(612, int16_t(520 + y), SLIDE_SPEED, SLIDE_ACCELERATION, 0, 400);
  info_panel.move_to(612, int16_t(560 + y), SLIDE_SPEED, SLIDE_ACCELERATION, 0, 400);
  for (Widget2D* w : {static_cast<Widget2D*>(&picture_frame), static_cast<Widget2D*>(&info_bar),
                      static_cast<Widget2D*>(&info_panel)})
    w->set_alpha(1, 4.0f, 0.0f, 0, 200);
  sound_man.play_interface_sound("BUTTON_SLIDE_MANY");
}

// Only starts the slide and the fades. The screen stays active until animate sees the slide
// finished and calls finish.
void SaveMenuInterface::close() {
  if (active) sound_man.play_interface_sound("BUTTON_SLIDE_MANY");
  fade(name_frame, false, 6.0f);
  fade(name_back, false, 6.0f);
  fade(name_line, false, 6.0f);
  name_line.deactivate();
  for (Button2D& b : text_buttons) fade(b, false, 6.0f);
  page_picker.move_to(SLOT_X, PICKER_START_Y, SLIDE_SPEED, SLIDE_ACCELERATION, 0, 50);
  page_picker.set_alpha(0, 12.0f, 0.0f, 0, 50);
  for (int i = 0; i < SLOTS; ++i) {
    slots[i].move_to(SLOT_X, SLOT_START_Y, SLIDE_SPEED, SLIDE_ACCELERATION, 0, 100 + 50 * i);
    slots[i].set_alpha(0, 12.0f, 0.0f, 0, 100 + 50 * i);
  }
  picture_frame.move_to(580, -168, SLIDE_SPEED, SLIDE_ACCELERATION, 0, 200);
  picture_frame.set_alpha(0, 4.0f, 0.0f, 0, 200);
  info_bar.move_to(612, 480, SLIDE_SPEED, SLIDE_ACCELERATION, 0, 400);
  info_panel.move_to(612, 360, SLIDE_SPEED, SLIDE_ACCELERATION, 0, 400);
  info_bar.set_alpha(0, 4.0f, 0.0f, 0, 400);
  info_panel.set_alpha(0, 4.0f, 0.0f, 0, 400);
  // The frame and the bars start after a delay of 600, and animate takes their arrival as the end
  // of the whole slide.
  frame.move_to(128, FRAME_START_Y, SLIDE_SPEED, SLIDE_ACCELERATION, 0, 600);
  upper_bar.move_to(-1024, upper_bar.y1, SLIDE_SPEED, SLIDE_ACCELERATION, 0, 600);
  lower_bar.move_to(1024, lower_bar.y1, SLIDE_SPEED, SLIDE_ACCELERATION, 0, 600);
  slide = SLIDING_OUT;
}

// Ends the screen and clears the flags that say where it came from, so a caller that still needs
// one has to copy it first.
void SaveMenuInterface::finish() {
  active = 0;
  unload_images();
  loading = 0;
  selected = page = page_count = 0;
  slide = SLIDING_IN;
  step = BROWSING;
  return_to_game_over = 0;
  reset_layout();
  from_game_menu = from_scenario_end = 0;
}

// --- Steps ---

void SaveMenuInterface::animate() {
  if (!active) return;
  // The widgets advance before the tests below, which therefore see the positions and alphas of
  // this call.
  for (Image2D* i : {&frame, &upper_bar, &lower_bar, &picture_frame, &info_panel, &name_frame, &name_back})
    i->update();
  for (Button2D& s : slots) s.update();
  page_picker.update();
  name_line.update();
  info_bar.update();
  for (Button2D& b : text_buttons) b.update();
  const bool playing = screen_imports.current_state() == AppState::playing;
  if (slide == SLIDING_IN) {
    // Waits for the widgets with late starts. Until then the slots stay empty, since the pages are
    // built only here.
    if (info_bar.alpha == 1.0f && !info_bar.motion.running && !slots[0].motion.running &&
        slots[0].alpha == 1.0f && page_picker.alpha == 1.0f && !page_picker.motion.running) {
      slide = AT_REST;
      refresh_pages(1);
      text_buttons[BACK].move(load_mode ? 437 : 612, int16_t(TEXT_Y1 + yoff()), -1, -1, 0);
      no_selection();
    }
    return;
  }
  if (slide == SLIDING_OUT) {
    // Exact comparison with the targets that close sets for the frame and the lower bar.
    if (frame.y1 == FRAME_START_Y && lower_bar.x1 == 1024 && !frame.motion.running) slide = SLID_OUT;
    return;
  }
  // Below here the menu has slid out and one way on is chosen, in this order: a load, a screen
  // asked for meanwhile, the scenario's end, the running game, and last the case outside play.
  if (slide != SLID_OUT) return;
  InGameMenuBackground& frame_bg = in_game_menu_background;
  if (loading) {
    // During play the background frame has to slide out first. That takes several calls, and
    // finish waits until it is no longer active.
    if (playing && frame_bg.is_in()) {
      frame_bg.slide_out();
      return;
    }
    if (playing && frame_bg.is_active()) return;
    finish();
    interface_switcher.reset();
    screen_imports.set_state(AppState::scenario_loading);
    return;
  }
  // A pending screen opens at once, without the background sliding out or the game resuming. A
  // pending UNIT_ATTRIBUTES does not count here.
  if (playing && interface_switcher.pending != InterfaceSwitcher::NONE &&
      interface_switcher.pending != InterfaceSwitcher::UNIT_ATTRIBUTES) {
    finish();
    interface_switcher.open_pending();
    return;
  }
  if (playing && from_scenario_end) {
    // Back to the book of the scenario's end, in its frame, the game still paused.
    finish();
    objective_menu_interface.open(ObjectiveMenuInterface::SCENARIO_END);
    return;
  }
  if (playing) {
    if (frame_bg.is_in()) {
      frame_bg.slide_out();
      return;
    }
    if (frame_bg.is_active()) return;
    player_controller.restore_cursor();
    // Copied because finish clears the flag.
    const bool back_to_game_over = return_to_game_over != 0;
    finish();
    screen_imports.resume_game();
    interface_switcher.reset();
    // Left without loading: the lost part's screen comes back, its animation from the start.
    if (back_to_game_over) game_over_interface.open();
    return;
  }
  finish();
  screen_imports.resume_game();
}

const char* SaveMenuInterface::name_refusal(const char* text) {
  // Null is the answer for an acceptable name, and a null text passes as well.
  if (!text) return nullptr;
  // Refused anywhere in the name, so "a..b" fails too.
  if (std::strstr(text, "..")) return "a save name cannot hold \"..\"";
  for (const char* p = text; *p; ++p) {
    // Where char is signed, a letter such as 0xE9 would be negative and be refused below as a
    // control character.
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '\\' || c == '/') return "a save name cannot hold a path separator";
    if (c < 32 || std::strchr(":*?\"<>|", c)) return "a save name cannot hold this character";
    // The glyph test needs a loaded font, and a space passes without a glyph.
    if (font_goudy14_22_white.loaded && c != ' ' && !font_goudy14_22_white.glyph(c))
      return "the font has no letter for a character of this name";
  }
  return nullptr;
}

void SaveMenuInterface::save_game() {
  if (const char* why = name_refusal(name)) {
    // step stays NAMING and the panel stays up, so the player can correct the name while draw
    // shows the reason.
    std::snprintf(refusal, sizeof refusal, "%s", why);
    return;
  }
  GameFile* slot = nullptr;
  if (selected) {
    // Overwriting reuses the entry of the selected save and so keeps its path; a new save gets a
    // fresh file name and a new entry.
    slot = game_of_slot(selected - 1);
  } else {
    const std::string path = game_file_array.new_file_name(SAVE_PREFIX, 0);
    // Without a free file name nothing is saved and the name panel stays open.
    if (path.empty()) return;
    const int n = game_file_array.add(nullptr);
    slot = game_file_array[n];
    if (slot) slot->set_path(path.c_str());
  }
  if (!slot) return;
  slot->set_title(name);
  slot->scenario_number = screen_imports.scenario_number();
  slot->autosave = 0;
  // Only a successful save gets a preview and updates the values that play_since_save compares.
  if (slot->save()) {
    slot->write_preview();
    saved_in_play = screen_imports.current_state() == AppState::playing ? 1 : 0;
    saved_at_ms = frame_clock.game_ms;
  }
  // Rebuilds the list, so slot must not be used after this point.
  game_file_array.deinit();
  game_file_array.init();
  if (selected) slots[selected - 1].highlight = 0;
  selected = 0;
  refresh_pages(1);
  raise_name_panel(false);
  no_selection();
}

void SaveMenuInterface::delete_game() {
  GameFile* g = selected ? game_of_slot(selected - 1) : nullptr;
  if (g) {
    // Both file names are read from g before del takes its entry out of the array.
    File::remove(g->path);
    File::remove(g->preview_name().c_str());
    game_file_array.del(g->slot_number);
  }
  // Falls back to slot 0 when nothing is selected, which avoids the index -1.
  slots[selected ? selected - 1 : 0].highlight = 0;
  selected = 0;
  // Keeps the current page where possible; refresh_pages clamps it if the deletion removed that
  // page.
  refresh_pages(page);
  no_selection();
}

void SaveMenuInterface::load_game() {
  GameFile* g = selected ? game_of_slot(selected - 1) : nullptr;
  if (!g) return;
  scenario_load_interface.set_load_file(g);
  // The load itself comes later: animate sees this flag after the slide out and switches to
  // scenario_loading.
  loading = 1;
  slots[selected - 1].highlight = 0;
  return_to_game_over = 0;
  from_game_menu = 0;
  close();
}

// --- Input ---

int SaveMenuInterface::input() {
  // Answers 0 only while inactive. Every other path answers 1, even when nothing was done.
  if (!active) return 0;
  const bool playing = screen_imports.current_state() == AppState::playing;
  // A click made while the menu slides in is kept, a later one replacing it, and is carried out
  // once everything rests.
  if (slide == SLIDING_IN && mouse.has_mouse_event() && mouse.event_kind == INPUT_LEFT_DOWN) {
    pending_click_x = mouse.press_x(0);
    pending_click_y = mouse.press_y(0);
  }
  if (playing && !in_game_menu_background.is_in()) return 1;
  if (slide != AT_REST) return 1;
  // A button on its way out still has alpha above 0 and would pass the test in pressed, so input
  // waits for these fades and moves.
  if (frame.motion.running || upper_bar.motion.running || name_back.motion.running ||
      name_line.fading.running || text_buttons[BACK].fading.running || text_buttons[OK].fading.running)
    return 1;
  if (pending_click_x >= 0) {
    take_pending_click();
    return 1;
  }
  // The keys for other screens are not polled while a name is typed, nor when the menu came from
  // the scenario's end or the game over screen.
  if (step != NAMING && !from_scenario_end && !return_to_game_over && playing) {
    const int asked = interface_switcher.poll_keys();
    if (asked) {
      close();
      from_game_menu = 0;
      return 1;
    }
  }
  auto pressed = [&](TextButton b, int key) {
    // The alpha test comes first, so a hidden button is not polled at all. Several buttons can
    // therefore share Escape or Enter.
    return text_buttons[b].alpha > 0.0f && text_buttons[b].poll(key, 0, -1, 0, 0, 0) != Button2D::NOTHING;
  };
  if (step == BROWSING && page_picker.poll() > 0) {
    page_changed();
    return 1;
  }
  if (step == BROWSING) {
    for (int i = 0; i < SLOTS && page > 0; ++i) {
      // Number of the slot's save in the whole list, counted from 1; above saved_games the slot is
      // empty.
      const int n = (page - 1) * SLOTS + i + 1;
      // The double click is tested before the single one. select has to run first, because
      // load_game works on selected.
      if (slots[i].poll_double_click(0) && load_mode && n <= saved_games()) {
        select(i + 1);
        load_game();
        return 1;
      }
      if (slots[i].poll(0, 0, -1, 0, 0, 0) == Button2D::NOTHING) continue;
      if (n > saved_games())
        no_selection();
      else
        select(i + 1);
      return 1;
    }
  }
  if (selected && step == CONFIRM_DELETE) {
    if (pressed(OK, KEY_ENTER)) {
      delete_game();
    } else if (pressed(CANCEL, KEY_ESCAPE)) {
      step = BROWSING;
      // The selection survives a cancelled deletion, so the same buttons return as after select.
      show_buttons({load_mode ? LOAD : OVERWRITE, DELETE, DESELECT});
    }
    return 1;
  }
  if (step == NAMING) {
    if (pressed(OK, KEY_ENTER)) {
      save_game();
    } else if (pressed(CANCEL, KEY_ESCAPE)) {
      step = BROWSING;
      raise_name_panel(false);
      if (selected)
        show_buttons({OVERWRITE, DELETE, DESELECT});
      else
        no_selection();
    }
    // The name line takes the typing; Escape also clears it.
    name_line.poll(1);
    return 1;
  }
  // With a save selected, Escape only drops the selection; leaving takes a second Escape, which
  // reaches BACK below.
  if (selected) {
    if (load_mode && pressed(LOAD, 0)) {
      load_game();
    } else if (pressed(DELETE, 0)) {
      step = CONFIRM_DELETE;
      show_buttons({OK, CANCEL});
    } else if (pressed(DESELECT, KEY_ESCAPE)) {
      no_selection();
    } else if (!load_mode && pressed(OVERWRITE, 0)) {
      const GameFile* g = game_of_slot(selected - 1);
      // Naming starts from the old title, cut to 63 characters.
      std::snprintf(name, sizeof name, "%.63s", g ? g->title() : "");
      step = NAMING;
      show_buttons({OK, CANCEL});
      raise_name_panel(true);
    }
    return 1;
  }
  if (!load_mode && pressed(NEW, 0)) {
    // Emptied before raise_name_panel, which places the cursor by the length of the text.
    name[0] = '\0';
    step = NAMING;
    show_buttons({OK, CANCEL});
    raise_name_panel(true);
  } else if (pressed(BACK, KEY_ESCAPE)) {
    close();
    // animate opens the pending game menu once this screen has slid out.
    if (from_game_menu) interface_switcher.pending = InterfaceSwitcher::GAME_MENU;
  }
  return 1;
}

void SaveMenuInterface::take_pending_click() {
  const int x = pending_click_x, y = pending_click_y;
  // Cleared before the click is handled, so it acts only once.
  pending_click_x = pending_click_y = -1;
  auto under = [&](const Button2D& b) {
    // The edges belong to the button, matching its inclusive corners.
    return b.flags.shown && b.flags.enabled && x >= b.x1 && x <= b.x2 && y >= b.y1 && y <= b.y2;
  };
  for (int i = 0; i < SLOTS && page > 0; ++i) {
    if (!under(slots[i])) continue;
    // The click bypasses the button's poll, so its sound is played here.
    if (slots[i].sound) sound_man.play_interface_sound(Button2D::CLICK_SOUND);
    if ((page - 1) * SLOTS + i + 1 > saved_games())
      no_selection();
    else
      select(i + 1);
    return;
  }
  Button2D& back = text_buttons[BACK];
  if (step == BROWSING && back.alpha > 0.0f && under(back)) {
    if (back.sound) sound_man.play_interface_sound(Button2D::CLICK_SOUND);
    close();
    if (from_game_menu) interface_switcher.pending = InterfaceSwitcher::GAME_MENU;
  }
}

// --- Drawing ---

void SaveMenuInterface::draw(uint8_t) {
  if (!active) return;
  mouse.show_cursor();
  const bool playing = screen_imports.current_state() == AppState::playing;
  if (playing) in_game_menu_background.draw(0);
  frame.draw(LAYER, 7);
  for (Button2D& s : slots) s.draw(LAYER, 7);
  page_picker.draw(LAYER, 7);
  picture_frame.draw(LAYER, 7);
  info_bar.draw(LAYER, 7);
  info_panel.draw(LAYER, 7);
  const GameFile* g = selected ? game_of_slot(selected - 1) : nullptr;
  // The details appear only at rest, when the slots and the selection are valid.
  if (slide == AT_REST && g) {
    const int y = yoff();
    // The preview is fetched by its name every frame, so a new save shows its new picture.
    std::string preview = g->preview_name();
    // Keeps the bare name for the texture search: "SAVE\GAME3.TGA" becomes "GAME3".
    const size_t slash = preview.find_last_of('\\');
    if (slash != std::string::npos) preview.erase(0, slash + 1);
    const size_t dot = preview.find_last_of('.');
    if (dot != std::string::npos) preview.erase(dot);
    if (textures[2]) {
      // keep_cache is 0 only around this release and is then restored, so the fetch below reads
      // the picture anew without changing the setting for other textures.
      const int32_t keep = texture_array.keep_cache;
      texture_array.keep_cache = 0;
      texture_array.release(textures[2]);
      texture_array.keep_cache = keep;
      textures[2] = nullptr;
    }
    // A save without its preview shows an empty one: the texture search would warn about it.
    if (g->has_preview()) textures[2] = texture_array.get_texture(preview.c_str(), 1, 0);
    if (textures[2])
      screen_2d.draw_texture(601, int16_t(253 + y), LAYER, textures[2], WHITE, 0, 2, 0, 0, 0, 318, 238, 0,
                             919, int16_t(491 + y));
    char time_text[32];
    Date::time_text(time_text, Date::minutes_from_filetime(g->saved_local_time), 0, 1);
    // Scenarios 1 to 8 use texts 11 to 18, so scenario 3 shows text 13; any other number shows
    // text 10.
    const int scenario = g->scenario_number >= 1 && g->scenario_number <= 8 ? 10 + g->scenario_number : 10;
    const struct {
      int label;
      const char* value;
      int top;
    } lines[] = {{25, Date::text(Date::julian_from_filetime(g->saved_local_time), 0, 0), 560},
                 {24, time_text, 600},
                 {21, text_interf.get_text("SAVEMENU", scenario), 640}};
    for (const auto& l : lines) {
      // Label and value boxes overlap: for the first line they are centred at 574 and 588, plus
      // the offset.
      font_goudy12_bold_black.draw_text_centred(612, l.top + y, 912, l.top + 28 + y, LAYER,
                                                text_interf.get_text("SAVEMENU", l.label), WHITE);
      font_goudy14_22_white.draw_text_centred(612, l.top + 14 + y, 912, l.top + 42 + y, LAYER, l.value,
                                              WHITE);
    }
  }
  upper_bar.draw(LAYER, 7);
  // Placed from the bar's current corner, so the title slides along with it.
  font_goudy_bold_18.draw_text_centred(upper_bar.x1, upper_bar.y1, upper_bar.x1 + 1023, upper_bar.y1 + 30,
                                       LAYER, text_interf.get_text("SAVEMENU", load_mode ? 20 : 6), WHITE);
  lower_bar.draw(LAYER, 7);
  for (Button2D& b : text_buttons) b.draw(LAYER, 7);
  // Drawn only while naming, so the panel vanishes as soon as the step ends, even though its fade
  // is still running.
  if (step == NAMING) {
    name_frame.draw(LAYER, 7);
    name_back.draw(LAYER, 7);
    name_line.draw(LAYER, 1, 1, 7);
    if (refusal[0])
      font_goudy12_bold_black.draw_text_centred(228, name_frame.y1 - 22, 796, name_frame.y1 - 4, LAYER,
                                                refusal, Colour(255, 200, 120, 255));
  }
}
