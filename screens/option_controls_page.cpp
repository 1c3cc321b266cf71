// The option menu's controls page (control scheme, mouse sensitivity, inversion, camera angle and
// follow) and the key list (page 5): the actions of one group with the key bound to each in the
// selected scheme; a click on an action waits for the key, controller button or mouse button to bind.
// Bindings go through the key remapping, which keeps every key on one action by its swap rule.
#include <cstring>

#include "control/player_controller.h"
#include "foundation/text_interf.h"
#include "game/config.h"
#include "game/remap_key_system.h"
#include "gui/arrow_slider.h"
#include "gui/button_2d.h"
#include "gui/combo_box.h"
#include "gui/font_2d.h"
#include "media/mouse_key.h"
#include "media/sound_man.h"
#include "screens/option_menu_interface.h"

namespace {

// These values index controls.rows, so they must follow the order of the build_row calls in
// build_controls_page. A row inserted there without a new value here would make the input code
// read the wrong widget.
enum ControlsRow { SCHEME = 0, SENSITIVITY = 1, INVERSION = 2, ANGLE = 3, FOLLOW = 4 };
// Indexes into controls.buttons, in the order build_controls_page adds the bottom buttons.
enum ControlsButton { KEY_LIST = 0, DEFAULTS = 1, BACK = 2 };
constexpr uint32_t WHITE_ARGB = 0xFFFFFFFF;
constexpr int ESCAPE = 27;
// Scan codes handed to the remapping for the modifiers; new_modifier reports the left and right
// key of a pair under the same code.
constexpr int LEFT_SHIFT = 42, CONTROL = 29, ALT = 56;

// The actions of each group (first, last); groups outside 0..6 list every binding.
constexpr int GROUPS[7][2] = {{1, 10}, {11, 21}, {22, 32}, {35, 41}, {42, 46}, {47, 51}, {53, 55}};
// The box counts its items from 1, so item 2 is group 1 of GROUPS, the actions 11 to 21.
constexpr int MOUSE_GROUP_SELECTION = 2;  // actions 11 to 21 take mouse buttons in scheme 3

bool pad_attached() {
  return mouse.joystick[0].device != nullptr;
}

// A null description does not count as fixed, so an action without one is still listed. The
// comparison ignores case.
bool fixed_key(const char* desc) {
  return desc && (strcasecmp(desc, "Not Available") == 0 || strcasecmp(desc, "Escape") == 0);
}

// The scan code of a modifier that went down since the previous frame, 0 when none.
int new_modifier() {
  // Keeps just the bits set now and clear a frame ago: with 0001 before and 0011 now, 0010
  // remains. A modifier that is held down therefore reports once, not on each frame.
  const uint16_t went = uint16_t(mouse.shift_state & ~mouse.prev_shift_state);
  // When several modifiers go down in one frame, shift wins over control and control over alt.
  if (went & (SHIFT_LSHIFT | SHIFT_RSHIFT)) return LEFT_SHIFT;
  if (went & (SHIFT_LCTRL | SHIFT_RCTRL)) return CONTROL;
  if (went & (SHIFT_LALT | SHIFT_RALT)) return ALT;
  return 0;
}

// The items are numbered from 1 in the order of the list, which is what select and selected work
// with. The caller owns the box until build_row puts it in a page; free_page then deletes it.
ComboBox* make_box(std::initializer_list<int> texts) {
  auto* b = new ComboBox;
  b->create(448, 62, ComboBox::VALUE_PICKER, 1, 1);
  for (int t : texts) b->add_item(text_interf.optmenu(t));
  return b;
}

ArrowSlider* make_slider(int count, int value) {
  auto* s = new ArrowSlider;
  s->create(448, 62, count, 0, 1, 1);
  s->set_value(value);
  return s;
}

}  // namespace

// Reads the scheme from the box, not from the options record, so a choice takes effect on the key
// list before leave() stores it. With the page not built, or with an item other than 2 and 3, the
// answer is the keyboard scheme.
int OptionMenuInterface::selected_scheme() const {
  if (controls.rows.empty()) return RemapKeySystem::SCHEME_KEYBOARD;
  switch (controls.rows[SCHEME].box->selected) {
    case 2:
      return RemapKeySystem::SCHEME_MOUSE;
    case 3:
      return RemapKeySystem::SCHEME_PAD;
    default:
      return RemapKeySystem::SCHEME_KEYBOARD;
  }
}

void OptionMenuInterface::build_controls_page() {
  ComboBox* scheme = pad_attached() ? make_box({12, 13, 14}) : make_box({12, 13});
  int item = 0;
  // The stored scheme numbers are not in box order: 0 is item 1, 3 is item 2 and 1 is item 3. The
  // third item exists only with a pad attached, so without one a stored 1 falls back to item 1.
  if (config.control_scheme == 0) item = 1;
  if (config.control_scheme == 3) item = 2;
  if (config.control_scheme == 1) item = pad_attached() ? 3 : 1;
  scheme->select(item);
  build_row(controls, text_interf.optmenu(15), nullptr, scheme);
  // Maps the sensitivity to slider steps: -1.0 becomes 0, 0.0 becomes 10 and 1.0 becomes 20. The
  // input code applies the inverse, so the two formulas must change together.
  build_row(controls, text_interf.optmenu(16), make_slider(21, int(config.mouse_sensitivity * 10.0f + 10.0f)),
            nullptr);
  ComboBox* inversion = make_box({47, 48});
  // The stored flag is 0 or 1 while box items start at 1, hence the shift by one here and its
  // reverse when the box is polled.
  inversion->select(config.invert_mouse + 1);
  build_row(controls, text_interf.optmenu(17), nullptr, inversion);
  build_row(controls, text_interf.optmenu(49), make_slider(180, int(config.camera_angle_limit)), nullptr);
  ComboBox* follow = make_box({53, 54});
  follow->select(config.camera_follows_hero + 1);
  build_row(controls, text_interf.optmenu(52), nullptr, follow);
  build_bottom_button(controls, 212, 362, text_interf.optmenu(11));
  build_bottom_button(controls, 437, 587, text_interf.optmenu(33));
  build_bottom_button(controls, 662, 812, text_interf.optmenu(39));

  // The key list.
  auto bottom = [](int16_t x1, int16_t x2, int text) {
    // These three buttons are kept outside the page's own button list, because they belong to the
    // key list. The shared row functions do not touch them, so they have their own reset, show,
    // hide and free steps below.
    auto* b = new Button2D;
    b->create_custom(x1, 712, x2, 742, draw_text_button, 1, 0, 0, 1, 1, 1);
    b->set_caption(text_interf.optmenu(text), &font_goudy14_22_white, WHITE_ARGB, 0, 0, 0, 1, 1);
    return b;
  };
  key_ok = bottom(212, 362, 31);
  key_defaults = bottom(437, 587, 33);
  key_cancel = bottom(662, 812, 32);
  group_box = new ComboBox;
  group_box->create(116, 62, ComboBox::VALUE_PICKER, 1, 1);
  // Seven items for the seven entries of GROUPS: item 1 stands for group 0 and item 7 for group 6.
  for (int t : {40, 41, 42, 43, 44, 50, 56}) group_box->add_item(text_interf.optmenu(t));
  group_box->select(1);
  for (int i = 0; i < KEY_ROWS; ++i) {
    action_rows[i] = new Button2D;
    // The action rows are built on top of each other at y 70, and show_key_page spreads them to
    // 300 + 40 * i. The key cells start at x 1024, past the right edge, and slide in from there.
    action_rows[i]->create_custom(116, 70, 580, 100, draw_action_slot, 1, 0, 0, 1, 1, 1);
    key_cells[i] = new Button2D;
    key_cells[i]->create_custom(1024, int16_t(300 + 40 * i), 1350, int16_t(340 + 40 * i), draw_key_button, 1,
                                0, 0, 1, 1, 0);
  }
  // A waiting_row of -1 means that no row waits for a key.
  waiting_row = -1;
  key_actions.clear();
  key_count = 0;
}

// The pointers are cleared after deletion, so a second call deletes null pointers, which does
// nothing.
void OptionMenuInterface::free_controls_page() {
  free_page(controls);
  for (Button2D** b : {&key_ok, &key_defaults, &key_cancel}) {
    delete *b;
    *b = nullptr;
  }
  delete group_box;
  group_box = nullptr;
  for (int i = 0; i < KEY_ROWS; ++i) {
    delete action_rows[i];
    delete key_cells[i];
    action_rows[i] = key_cells[i] = nullptr;
  }
  key_actions.clear();
  key_count = 0;
}

// Collects the actions the list shows for a group: its range is cut to the bindings that exist,
// then the fixed keys of the selected scheme are dropped. Since key_count never exceeds the size
// of key_actions, the loops over the rows can index it directly.
void OptionMenuInterface::fill_key_list(uint8_t group) {
  const int s = selected_scheme();
  // Only actions that exist in the bindings are listed, so a row never names one outside them.
  const int count = int(remap_key_system.action_count);
  int first = 1, last = count;
  if (group < 7) {
    first = GROUPS[group][0];
    last = GROUPS[group][1];
  }
  // With 15 actions loaded, group 1 shrinks from 11 to 21 down to 11 to 15. If the first action
  // already lies past the end, the loop below adds nothing and the list is empty.
  if (last > count) last = count;
  if (last > RemapKeySystem::MAX_ACTIONS) last = RemapKeySystem::MAX_ACTIONS;
  key_actions.clear();
  for (int a = first; a <= last; ++a)
    if (!fixed_key(remap_key_system.key_desc(s, a))) key_actions.push_back(a);
  // The list shows ten rows; further actions of a group wait for a longer list.
  key_count = std::min<int32_t>(int32_t(key_actions.size()), KEY_ROWS);
  // The rows now name other actions, so a wait begun on the old list must not carry over to them.
  waiting_row = -1;
}

void OptionMenuInterface::end_wait() {
  if (waiting_row >= 0 && waiting_row < KEY_ROWS) {
    action_rows[waiting_row]->highlight = 0;
    key_cells[waiting_row]->highlight = 0;
  }
  waiting_row = -1;
}

// Runs once per input call while a row waits, and looks for one press to bind to that row's
// action. It returns true when the wait is over, by a binding or by giving up, and false while it
// goes on.
bool OptionMenuInterface::capture_key() {
  if (waiting_row < 0 || waiting_row >= key_count) {
    waiting_row = -1;
    return true;
  }
  const int a = key_actions[size_t(waiting_row)];
  const int s = selected_scheme();
  // Tested before the scan code, so Escape abandons the wait and leaves the binding as it was
  // instead of being bound itself.
  if (mouse.event_key == ESCAPE) {
    end_wait();
    return true;
  }
  auto bind = [&](int scheme, int kind, uint32_t code) {
    // The rebind goes straight to the key remapping; it is kept or dropped later by the OK and
    // Cancel buttons of the list.
    remap_key_system.rebind(scheme, a, kind, code);
    end_wait();
    return true;
  };
  const int scan = mouse.is_key_event();
  const int modifier = new_modifier();
  if (s == RemapKeySystem::SCHEME_MOUSE) {
    if (scan) return bind(s, RemapKeySystem::KIND_KEY, uint32_t(scan));
    if (modifier) return bind(s, RemapKeySystem::KIND_KEY, uint32_t(modifier));
    // Mouse buttons are accepted just for this one group. In the other groups a click during the
    // wait is ignored and the row goes on waiting.
    if (group_box->selected == MOUSE_GROUP_SELECTION) {
      if (mouse.click_count(0)) return bind(s, RemapKeySystem::KIND_MOUSE, 0);
      if (mouse.click_count(1)) return bind(s, RemapKeySystem::KIND_MOUSE, 1);
    }
    return false;
  }
  if (s == RemapKeySystem::SCHEME_PAD && pad_attached()) {
    // The slots are tried in rising order, so with two pad controls active the lower slot is
    // bound. With none active, the keyboard checks below still apply, and a key can be bound in
    // the pad scheme too.
    for (int slot = 0; slot < JOYSTICK_SLOTS; ++slot)
      if (mouse.joystick_state[0].is_bound_active(slot))
        return bind(s, RemapKeySystem::KIND_PAD, uint32_t(slot));
  }
  if (scan) return bind(s, RemapKeySystem::KIND_KEY, uint32_t(scan));
  if (modifier) return bind(s, RemapKeySystem::KIND_KEY, uint32_t(modifier));
  return false;
}

// Serves both the controls page and the key list. At most one change is handled per call, apart
// from the two buttons at the end of the controls page, and the result tells whether anything was
// handled.
bool OptionMenuInterface::input_controls_page() {
  hover_rows(controls);
  // During a wait no widget is polled, so a click or Escape reaches capture_key and cannot also
  // press a button of the list.
  if (waiting_row >= 0) {
    capture_key();
    return true;
  }
  auto group_of_box = [&] {
    const int s = group_box->selected;
    // Turns the box item into an index of GROUPS: item 2 gives 1, item 7 gives 6, and item 1 or
    // anything out of range gives 0.
    return uint8_t(s >= 2 && s <= 7 ? s - 1 : 0);
  };
  if (page == CONTROLS) {
    if (controls.buttons[KEY_LIST]->poll(0, 0, -1, 0, 0, 0)) {
      // The list is filled for the scheme in the box at this moment. The scheme box is not polled
      // while the key list is up, so the scheme stays the same until the list closes.
      fill_key_list(group_of_box());
      set_page(KEYS);
      return true;
    }
    // The new scheme is not stored here: leave() reads it from the box and applies it when the
    // menu closes.
    if (controls.rows[SCHEME].box->poll()) return true;
    ArrowSlider& sensitivity = *controls.rows[SENSITIVITY].slider;
    if (sensitivity.poll()) {
      // The inverse of the mapping in build_controls_page: step 13 gives 0.3 and step 7 gives
      // -0.3.
      config.mouse_sensitivity = float(sensitivity.value() - 10) / 10.0f;
      player_controller.set_mouse_sensitivity(config.mouse_sensitivity);
      return true;
    }
    ArrowSlider& angle = *controls.rows[ANGLE].slider;
    if (angle.poll()) {
      config.camera_angle_limit = float(angle.value());
      return true;
    }
    ComboBox& inversion = *controls.rows[INVERSION].box;
    if (inversion.poll()) {
      config.invert_mouse = uint8_t(inversion.selected - 1);
      return true;
    }
    ComboBox& follow = *controls.rows[FOLLOW].box;
    if (follow.poll()) {
      config.camera_follows_hero = uint8_t(follow.selected - 1);
      return true;
    }
    bool acted = false;
    // The options record and the widgets are set side by side, since the widgets do not follow the
    // record by themselves. Key bindings are untouched here; the key list has a defaults button of
    // its own.
    if (controls.buttons[DEFAULTS]->poll(0, 0, -1, 0, 0, 0)) {
      config.control_scheme = RemapKeySystem::SCHEME_MOUSE;
      controls.rows[SCHEME].box->select(2);
      config.mouse_sensitivity = 0.0f;
      config.camera_angle_limit = 90.0f;
      sensitivity.set_value(10);
      angle.set_value(90);
      config.invert_mouse = 0;
      inversion.select(1);
      config.camera_follows_hero = 0;
      follow.select(1);
      acted = true;
    }
    if (controls.buttons[BACK]->poll(ESCAPE, 0, -1, 0, 0, 0)) {
      set_page(CATEGORIES);
      acted = true;
    }
    return acted;
  }
  // The key list.
  for (int i = 0; i < key_count; ++i) {
    // A click only marks the row. The function returns at once, so capture_key first looks for a
    // press on the next call.
    if (action_rows[i]->poll(0, 0, -1, 0, 0, 0)) {
      waiting_row = int8_t(i);
      action_rows[i]->highlight = 1;
      key_cells[i]->highlight = 1;
      return true;
    }
  }
  if (group_box->poll()) {
    fill_key_list(group_of_box());
    return true;
  }
  // Rebinds already sit in the key remapping when this is pressed, so OK just saves them, while
  // Cancel below calls load_bindings in place of saving.
  if (key_ok->poll(0, 0, -1, 0, 0, 0)) {
    remap_key_system.save_bindings();
    set_page(CONTROLS);
    return true;
  }
  // Resets the selected scheme alone and stays on the page; the new keys appear because the
  // captions are read afresh while the list is shown.
  if (key_defaults->poll(0, 0, -1, 0, 0, 0)) {
    remap_key_system.reset_scheme(selected_scheme());
    return true;
  }
  if (key_cancel->poll(ESCAPE, 0, -1, 0, 0, 0)) {
    remap_key_system.load_bindings();
    set_page(CONTROLS);
    return true;
  }
  return false;
}

// Reads the captions from the key remapping on each draw instead of updating single rows, because
// one rebind can also change another row's key through the swap rule. The waiting row shows a
// prompt in place of its key, and null names become empty captions, which the draw callbacks skip.
void OptionMenuInterface::key_page_captions() {
  const int s = selected_scheme();
  for (int i = 0; i < key_count; ++i) {
    const int a = key_actions[size_t(i)];
    const KeyBinding* b = remap_key_system.binding(a);
    action_rows[i]->set_caption(b ? b->name : "", &font_goudy14_22_white, WHITE_ARGB, 0, 0, 0, 1, 1);
    const char* desc = i == waiting_row ? text_interf.optmenu(45) : remap_key_system.key_desc(s, a);
    key_cells[i]->set_caption(desc ? desc : "", &font_goudy14_22_white, WHITE_ARGB, 0, 0, 0, 0, 0);
  }
}

// Draws the rows and the key list whichever page is current, so a page that is leaving stays
// visible until it has faded. The captions are refreshed after the drawing, and only on the key
// list, so an outgoing list keeps its last texts.
void OptionMenuInterface::draw_controls_page() {
  draw_rows(controls);
  for (Button2D* b : {key_defaults, key_ok, key_cancel}) b->draw(PAGE_LAYER, 7);
  group_box->draw(PAGE_LAYER, 7);
  for (int i = 0; i < key_count; ++i) {
    action_rows[i]->draw(PAGE_LAYER, 7);
    key_cells[i]->draw(PAGE_LAYER, 7);
  }
  if (page == KEYS) key_page_captions();
}

// Moves the widgets of both pages on each frame and plays one slide sound when a group starts to
// move, even if both triggers fall in the same frame.
void OptionMenuInterface::animate_controls_page() {
  // Must be read before the updates below: the sound is due on the one frame where this delay goes
  // from above zero to zero or less.
  const bool row_waiting = action_rows[0]->motion.delay > 0;
  bool sound = update_page(controls, controls.buttons[DEFAULTS]);
  for (Button2D* b : {key_defaults, key_ok, key_cancel}) b->update();
  group_box->update();
  for (int i = 0; i < KEY_ROWS; ++i) {
    action_rows[i]->update();
    key_cells[i]->update();
  }
  if (row_waiting && action_rows[0]->motion.delay <= 0) sound = true;
  if (sound) sound_man.play_interface_sound(SLIDE_SOUND);
}

// Puts the widgets of both pages at their hidden places without a slide, so that the next show
// starts from known positions. The offset is read again here because it differs between play and
// the main menu.
void OptionMenuInterface::reset_controls_page() {
  reset_rows(controls);
  const int o = offset();
  auto put = [](Widget2D& w, int x, int y) {
    w.move_to(int16_t(x), int16_t(y), 0.0f, 0.0f, 1, 0);
    w.set_alpha(0, 0.0f, 0.0f, 1, 0);
  };
  put(*key_ok, 212, o + 712);
  put(*key_defaults, 437, o + 712);
  put(*key_cancel, 662, o + 712);
  put(*group_box, 116, o + 62);
  for (int i = 0; i < KEY_ROWS; ++i) {
    put(*action_rows[i], 116, o + 70);
    put(*key_cells[i], 1024, o + 300 + 40 * i);
  }
}

void OptionMenuInterface::show_controls_page() {
  show_rows(controls, -48);
}

void OptionMenuInterface::hide_controls_page() {
  hide_rows(controls);
}

// Brings in the key list after the 500 wait that leaves time for the previous page to clear; the
// buttons only fade, as their place does not change.
void OptionMenuInterface::show_key_page() {
  const int o = offset();
  const int16_t xs[3] = {212, 437, 662};
  Button2D* buttons[3] = {key_ok, key_defaults, key_cancel};
  for (int k = 0; k < 3; ++k) {
    buttons[k]->set_alpha(1, 6.0f, 0.0f, 0, 500);
    buttons[k]->move_to(xs[k], int16_t(o + 712), 65535.0f, 0.0f, 0, 500);
  }
  for (int i = KEY_ROWS - 1; i >= 0; --i) {
    // The lowest row starts first: row 9 waits 550 and row 0 waits 1000, so the stack unfolds
    // downwards without rows crossing. Row 9 comes to rest at y 660, above the buttons at 712. The
    // group box follows last, at 1050.
    const int delay = 550 + 50 * (9 - i);
    for (Button2D* b : {action_rows[i], key_cells[i]}) b->set_alpha(1, 6.0f, 0.0f, 0, delay);
    action_rows[i]->move_to(116, int16_t(o + 300 + 40 * i), 3500.0f, -1500.0f, 0, delay);
    key_cells[i]->move_to(580, int16_t(o + 300 + 40 * i), 3500.0f, -1500.0f, 0, delay);
  }
  group_box->set_alpha(1, 6.0f, 0.0f, 0, 1050);
  group_box->move_to(116, int16_t(o + 236), 3500.0f, -1500.0f, 0, 1050);
}

// Reverses show_key_page: the top row goes first, with a delay of 50, and the lower ones follow 50
// apart. The end positions must match those in reset_controls_page.
void OptionMenuInterface::hide_key_page() {
  const int o = offset();
  if (is_open) sound_man.play_interface_sound(SLIDE_SOUND);
  for (Button2D* b : {key_ok, key_defaults, key_cancel}) b->set_alpha(0, 6.0f, 0.0f, 0, 0);
  group_box->set_alpha(0, 6.0f, 0.0f, 0, 0);
  group_box->move_to(116, int16_t(o + 62), 3500.0f, -1500.0f, 0, 0);
  for (int i = 0; i < KEY_ROWS; ++i) {
    const int delay = 50 * (i + 1);
    for (Button2D* b : {action_rows[i], key_cells[i]}) b->set_alpha(0, 6.0f, 0.0f, 0, delay);
    action_rows[i]->move_to(116, int16_t(o + 70), 3500.0f, -1500.0f, 0, delay);
    key_cells[i]->move_to(1024, int16_t(o + 300 + 40 * i), 3500.0f, -1500.0f, 0, delay);
  }
}
