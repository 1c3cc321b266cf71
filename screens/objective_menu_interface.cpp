/*
 * Runs a paged menu that slides in over the paused game and, at a scenario's end, offers debrief,
 * retry, load and continue. open sets the mode flags, resets the widgets and enters the tab index;
 * clicks then change pages through switch_page, which leaves the old page before entering the new.
 * input may also store a pending action, animate moves the widgets and ends a close once they have
 * left, and draw paints by pass. The debrief page gathers party heroes from live units or stored
 * copies into debrief_heroes, which its input, scoring and drawing read.
 */
#include "screens/objective_menu_interface.h"

#include <cstdio>
#include <cstring>

#include "control/cut_scene_interface.h"
#include "control/player_controller.h"
#include "data/level_res.h"
#include "engine3d/colour.h"
#include "engine3d/texture_array.h"
#include "foundation/byte_io.h"
#include "foundation/misc.h"
#include "foundation/text_format.h"
#include "foundation/text_interf.h"
#include "game/end_condition.h"
#include "game/scenario.h"
#include "game/stored_unit.h"
#include "game/unit_image.h"
#include "gui/font_2d.h"
#include "gui/interface_res.h"
#include "gui/renderer_2d.h"
#include "media/mouse_key.h"
#include "nations/nation_array.h"
#include "screens/debrief_grade.h"
#include "screens/ending_interface.h"
#include "screens/game_over_interface.h"
#include "screens/in_game_menu_background.h"
#include "screens/save_menu_interface.h"
#include "screens/scenario_load_interface.h"
#include "screens/screen_imports.h"
#include "units/troop.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"

ObjectiveMenuInterface objective_menu_interface;

namespace {

constexpr uint32_t WHITE = 0xFFFFFFFFu, BLACK = 0xFF000000u;
// The order is that of textures: load_images fills slot i from name i.
constexpr const char* FRAME_TEXTURE_NAMES[ObjectiveMenuInterface::FRAME_TEXTURES] = {
    "OBJMASK", "MB_OBJ", "MB_COM", "MB_TOWN", "MB_FRAME", "MB_FOCUS", "COMMELE2", "COMMELE3"};
// Scenarios 2 and 3 show each other's picture.
constexpr const char* SCENARIO_PICTURES[ObjectiveMenuInterface::SCENARIOS] = {
    "S1_SCR", "S3_SCR", "S2_SCR", "S4_SCR", "S5_SCR", "S6_SCR", "S7_SCR", "S8_SCR"};
// The pages of the tabs, in their order (the first tab leads to the debrief in mode 2).
constexpr int TAB_PAGES[ObjectiveMenuInterface::TABS] = {1, 2, 3, 4, 5, 8, 9};
// The type-2 objectives: the second group of the objectives page.
constexpr int32_t OBJECTIVE_TYPE = 2;
constexpr int16_t DEBRIEF_BUTTON_X[ObjectiveMenuInterface::HEROES] = {232, 382, 532, 682};
constexpr int16_t DEBRIEF_BUTTON_Y = 536;
// The party heroes in the party table's order, with the stem of their portrait names.
struct PartyHero {
  const char* type;
  const char* stem;
};
// The index is also the hero's slot in debrief_heroes before gaps close, so reordering the rows
// reorders the portraits.
constexpr PartyHero PARTY[ObjectiveMenuInterface::HEROES] = {
    {"ZERA_OF_VOL", "zera"}, {"BRUL_DE_KOVS", "kovs"}, {"KORLEM", "dosk"}, {"MIRVALD", "trov"}};
constexpr int VARIANTS = 3;
// Indexed by model_variant, which counts from 0 while the names count from 1: variant 2 uses
// debrief_3.
constexpr const char* VARIANT_TEXTURES[VARIANTS] = {"debrief_1", "debrief_2", "debrief_3"};

const char* objmenu(int n) {
  return text_interf.get_text("OBJMENU", n);
}

Texture* take(const char* name) {
  return texture_array.get_texture(name, 1, 0);
}

// Takes the pointer by reference so that the slot becomes null: a second drop does nothing, and
// the loaders' null tests know to fetch again.
void drop(Texture*& t) {
  if (t) texture_array.release(t);
  t = nullptr;
}

// The party index of a unit type, -1 for any other.
int party_index(int16_t unit_type) {
  // An empty DebriefHero reports type 0 and so ends here, before unit_res is indexed.
  if (unit_type <= 0) return -1;
  const UnitType* type = unit_res[unit_type];
  if (!type) return -1;
  for (int i = 0; i < ObjectiveMenuInterface::HEROES; ++i)
    if (Misc::equal_nocase(type->name, PARTY[i].type)) return i;
  return -1;
}

// The portrait bitmap of a hero ("zera_%1d" or with "sm"): a hero of another type or of a model
// variant outside 0 to 2 keeps `current`.
void portrait_name(const DebriefHero& hero, bool small, char* out, size_t size) {
  // The caller must fill the buffer with the current name first, because the early return leaves
  // it untouched. KORLEM with variant 1 gives dosk_2, or dosk_2sm when small.
  const int i = party_index(hero.unit_type());
  const int32_t variant = hero.model_variant();
  if (i < 0 || variant < 0 || variant >= VARIANTS) return;
  std::snprintf(out, size, small ? "%s_%dsm" : "%s_%d", PARTY[i].stem, int(variant + 1));
}

template <class T>
T image_value(const StoredUnit* copy, unit_image::Field f) {
  // The offset must lie inside the image, which debrief_load_heroes ensures by admitting only
  // images of at least unit_image::SIZE bytes. The size of T picks the 16-bit or 32-bit read, so T
  // must match the width of the stored field.
  const uint8_t* p = copy->image.data() + f.at;
  if constexpr (sizeof(T) == 2) return T(bytes::get_i16(p));
  return T(bytes::get_i32(p));
}

void set_width_from(Button2D& b, const char* name) {
  if (const BmpEntry* e = mission_debrief_interface_res.find(name)) {
    // x2 and y2 are inclusive, hence the minus 1: from x1 232 a bitmap 100 wide ends at 331.
    // Without an entry of that name the button keeps its box.
    b.x2 = int16_t(b.x1 + e->width - 1);
    b.y2 = int16_t(b.y1 + e->height - 1);
    b.layout();
  }
}

}  // namespace

// ---- DebriefHero ----

int16_t DebriefHero::unit_type() const {
  // A live unit takes precedence over the stored copy, and with neither the answer is 0; the other
  // numeric getters follow the same order.
  return unit ? unit->unit_type : copy ? image_value<int16_t>(copy, unit_image::UNIT_TYPE) : 0;
}
int16_t DebriefHero::nation() const {
  return unit ? unit->nation_recno : copy ? image_value<int16_t>(copy, unit_image::NATION_RECNO) : 0;
}
const char* DebriefHero::name() const {
  if (unit) return unit->get_name();
  if (!copy) return "";
  // The extra byte holds the terminator even if the stored name fills its whole field. The buffer
  // is static, so the next call for a copy overwrites it.
  static char text[unit_image::NAME.size + 1];
  std::memcpy(text, copy->image.data() + unit_image::NAME.at, unit_image::NAME.size);
  text[unit_image::NAME.size] = '\0';
  return text;
}
int32_t DebriefHero::level() const {
  return unit ? unit->level : copy ? image_value<int16_t>(copy, unit_image::LEVEL) : 0;
}
int32_t DebriefHero::experience() const {
  return unit ? unit->experience : copy ? image_value<int32_t>(copy, unit_image::EXPERIENCE) : 0;
}
int32_t DebriefHero::kills() const {
  return unit ? unit->kill_count : copy ? image_value<int16_t>(copy, unit_image::KILL_COUNT) : 0;
}
int32_t DebriefHero::troop_kills() const {
  // profile_value_b carries the kills and profile_value_a the losses, in the unit and in its image
  // alike.
  return unit ? unit->profile_value_b : copy ? image_value<int16_t>(copy, unit_image::PROFILE_VALUE_B) : 0;
}
int32_t DebriefHero::troop_losses() const {
  return unit ? unit->profile_value_a : copy ? image_value<int16_t>(copy, unit_image::PROFILE_VALUE_A) : 0;
}
int32_t DebriefHero::model_variant() const {
  return unit ? unit->model_variant : copy ? image_value<int32_t>(copy, unit_image::MODEL_VARIANT) : 0;
}

// ---- the frame ----

void ObjectiveMenuInterface::build() {
  top_bar.create(0, 132, &common_element_2_interface_res, "LONGBAR", WHITE, 3, 0, 2, 0, -1, -1, -1, -1, 0, -1,
                 -1, 0, 1, 1);
  bottom_bar.create(0, 664, &common_element_2_interface_res, "LONGBAR", WHITE, 3, 0, 2, 0, -1, -1, -1, -1, 0,
                    -1, -1, 0, 1, 1);
  for (Button2D& tab : tab_buttons) {
    // The box is 512 by 48 with inclusive ends; draw_tab_button relies on that 512 to place its
    // markers.
    tab.create_custom(TAB_X, TAB_REST_Y, TAB_X + 511, TAB_REST_Y + 47, &draw_tab_button, 1, 0, 0, 1, 1, 0);
    tab.set_caption(objmenu(4), &font_goudy14_22_white, WHITE, 0, 2, 0, 0, 0);
  }
  // The numbers of the last two tabs break the sequence, hence a table. The loop starts at 1
  // because tab 0 already has text 4, which open replaces with text 16 at a scenario's end.
  const int captions[TABS] = {4, 5, 6, 7, 8, 44, 63};
  for (int i = 1; i < TABS; ++i)
    tab_buttons[i].set_caption(objmenu(captions[i]), &font_goudy14_22_white, WHITE, 0, 2, 0, 0, 0);
  // The back button (462 to 562) lies within the load button (412 to 612), so a page fades in one
  // or the other, not both.
  auto bar = [](Button2D& b, int16_t x1, int16_t x2, const char* caption) {
    b.create_custom(x1, 664, x2, 694, &draw_bar_button, 1, 0, 0, 1, 1, 0);
    b.set_caption(caption, &font_goudy14_22_white, WHITE, 0, 2, 0, 0, 0);
  };
  bar(back_button, 462, 562, objmenu(9));
  bar(retry_button, 162, 362, objmenu(10));
  bar(load_button, 412, 612, objmenu(11));
  bar(continue_button, 662, 862, objmenu(12));
  debrief_build();
  // debrief_close sets the alpha of back_button, so it must follow the bar calls that create it.
  debrief_close();
  is_open = 0;
  reset_widgets();
  page = TAB_INDEX;
}

void ObjectiveMenuInterface::free() {
  unload_images();
  top_bar.destroy();
  bottom_bar.destroy();
  for (Button2D& tab : tab_buttons) tab.release();
  for (Button2D* b : {&back_button, &retry_button, &load_button, &continue_button}) b->release();
  debrief_free();
  is_open = 0;
}

void ObjectiveMenuInterface::open(int mode) {
  is_open = 1;
  // After the last scenario the button leads to the ending instead of another scenario, so it gets
  // its own caption.
  if (screen_imports.scenario_number() == LAST_SCENARIO)
    continue_button.set_caption(text_interf.get_text("VICT", 5), &font_goudy14_22_white, WHITE, 0, 2, 0, 0,
                                0);
  if (Scenario* s = screen_imports.scenario()) s->objective_book_opened = 1;
  // Both flags are 0 for any other mode. They must be set before switch_page below, since
  // enter_page chooses the buttons by scenario_end_mode.
  scenario_end_mode = mode == SCENARIO_END ? 1 : 0;
  from_ingame_menu = mode == IN_GAME_MENU ? 1 : 0;
  tab_buttons[0].set_caption(objmenu(scenario_end_mode ? 16 : 4), &font_goudy14_22_white, WHITE, 0, 2, 0, 0,
                             0);
  // Only the debrief page is built: the other tabs stay disabled.
  for (int i = 0; i < TABS; ++i) {
    if (i == 0 && scenario_end_mode)
      tab_buttons[i].flags.enable();
    else
      tab_buttons[i].flags.disable();
  }
  pending_action = NO_ACTION;
  // Puts the bars off the screen and the tabs at rest, so that the slides started by enter_page
  // run from there.
  reset_widgets();
  in_game_menu_background.slide_in();
  page = CLOSING;  // nothing to leave
  switch_page(TAB_INDEX);
  load_images();
  screen_imports.pause_game();
}

void ObjectiveMenuInterface::close() {
  // Only starts the slide out: is_open stays 1 so that animate goes on moving the widgets until
  // finish_close.
  if (is_open) switch_page(CLOSING);
}

void ObjectiveMenuInterface::load_images() {
  // The mip level setting is shared by the whole texture array, so it is saved here, set to 1 for
  // these textures and restored at the end.
  const int32_t mip_levels = texture_array.get_mip_levels();
  texture_array.set_mip_levels(1);
  for (int i = 0; i < FRAME_TEXTURES; ++i)
    if (!textures[i]) textures[i] = take(FRAME_TEXTURE_NAMES[i]);
  const int32_t s = screen_imports.scenario_number();
  // Scenarios count from 1 and slots from 0: scenario 3 fills slot 2 with S2_SCR. A number outside
  // 1 to SCENARIOS loads no picture.
  if (s >= 1 && s <= SCENARIOS && !scenario_pictures[s - 1])
    scenario_pictures[s - 1] = take(SCENARIO_PICTURES[s - 1]);
  texture_array.set_mip_levels(mip_levels);
}

void ObjectiveMenuInterface::unload_images() {
  // drop leaves null slots, so this may run again, as when free follows a finished close.
  for (Texture*& t : textures) drop(t);
  for (Texture*& t : scenario_pictures) drop(t);
  debrief_unload_images();
}

void ObjectiveMenuInterface::reset_widgets() {
  // The bars wait on opposite sides, 1024 out, and enter_page brings both to x 0.
  top_bar.move_to(-1024, 132, 0, 0, 1, 0);
  bottom_bar.move_to(1024, 664, 0, 0, 1, 0);
  for (Button2D& tab : tab_buttons) {
    tab.move_to(TAB_X, TAB_REST_Y, 0, 0, 1, 0);
    tab.set_alpha(0, 0, 0, 1, 0);
  }
  back_button.move_to(462, 664, 0, 0, 1, 0);
  retry_button.move_to(162, 664, 0, 0, 1, 0);
  load_button.move_to(412, 664, 0, 0, 1, 0);
  continue_button.move_to(662, 664, 0, 0, 1, 0);
  for (Button2D* b : {&back_button, &retry_button, &load_button, &continue_button})
    b->set_alpha(0, 0, 0, 1, 0);
  debrief_reset();
}

void ObjectiveMenuInterface::switch_page(int new_page) {
  // leave_page must run while page still holds the old value. Both pages also steer back_button,
  // so the fade of the new page has to be the last one set.
  leave_page();
  page = int8_t(new_page);
  enter_page();
}

void ObjectiveMenuInterface::leave_page() {
  switch (page) {
    case TAB_INDEX:
      for (Button2D& tab : tab_buttons) {
        tab.set_alpha(0, FADE_SPEED, 0, 0, 0);
        tab.move_to(TAB_X, TAB_REST_Y, SLIDE_SPEED, SLIDE_ACCELERATION, 0, 0);
      }
      // The back button fades here in both modes; when the debrief follows, debrief_open fades it
      // in again.
      for (Button2D* b : {&retry_button, &load_button, &continue_button, &back_button})
        b->set_alpha(0, FADE_SPEED, 0, 0, 0);
      break;
    case DEBRIEF:
      debrief_close();
      break;
    default:
      break;
  }
}

void ObjectiveMenuInterface::enter_page() {
  switch (page) {
    case TAB_INDEX:
      // The tabs come down from the top, the lowest first.
      for (int i = TABS - 1; i >= 0; --i) {
        // The delay falls as the index rises: tab 6 starts at 500 and tab 0 at 800. Each tab stops
        // TAB_STEP below the one before it.
        tab_buttons[i].set_alpha(1, FADE_SPEED, 0, 0, 800 - 50 * i);
        tab_buttons[i].move_to(TAB_X, int16_t(TAB_FIRST_Y + TAB_STEP * i), SLIDE_SPEED, SLIDE_ACCELERATION, 0,
                               800 - 50 * i);
      }
      top_bar.move_to(0, 132, SLIDE_SPEED, SLIDE_ACCELERATION, 0, 350);
      bottom_bar.move_to(0, 664, SLIDE_SPEED, SLIDE_ACCELERATION, 0, 350);
      if (scenario_end_mode) {
        for (Button2D* b : {&retry_button, &load_button, &continue_button})
          b->set_alpha(1, FADE_SPEED, 0, 0, 500);
        retry_button.move_to(162, 664, 65535.0f, 0, 0, 500);
        load_button.move_to(412, 664, 65535.0f, 0, 0, 500);
        continue_button.move_to(662, 664, 65535.0f, 0, 0, 500);
      } else {
        back_button.set_alpha(1, FADE_SPEED, 0, 0, 500);
      }
      break;
    case DEBRIEF:
      debrief_open();
      break;
    case CLOSING:
      for (Button2D* b : {&back_button, &retry_button, &load_button, &continue_button})
        b->set_alpha(0, 0, 0, 1, 0);
      // The reverse of the entry: tab 0 leaves at once, tab 6 at delay 300, and the bars follow at
      // 400.
      for (int i = 0; i < TABS; ++i) {
        tab_buttons[i].set_alpha(0, FADE_SPEED, 0, 0, 50 * i);
        tab_buttons[i].move_to(TAB_X, TAB_REST_Y, SLIDE_SPEED, SLIDE_ACCELERATION, 0, 50 * i);
      }
      top_bar.move_to(-1024, 132, SLIDE_SPEED, SLIDE_ACCELERATION, 0, 400);
      bottom_bar.move_to(1024, 664, SLIDE_SPEED, SLIDE_ACCELERATION, 0, 400);
      break;
    default:
      break;
  }
}

int32_t ObjectiveMenuInterface::next_scenario(int32_t n) {
  // Numbers without a file are skipped: if n + 1 is absent and n + 2 present, the answer is n + 2,
  // as long as that is within LAST_SCENARIO. 0 means that nothing follows.
  for (int32_t s = n + 1; s <= LAST_SCENARIO; ++s)
    if (Misc::file_exists(Scenario::file_name(s).c_str())) return s;
  return 0;
}

const char* ObjectiveMenuInterface::play_time_text(uint32_t t) {
  static char text[24];
  // The time is in milliseconds: 3,725,000 is 1 hour with 125,000 left, then 2 minutes with 5,000
  // left, giving 1:02:05. The text is static, so a result must be used before the next call.
  std::snprintf(text, sizeof text, "%u:%02u:%02u", t / 3600000u, (t % 3600000u) / 60000u,
                ((t % 3600000u) % 60000u) / 1000u);
  return text;
}

int ObjectiveMenuInterface::input() {
  // Answers 0 just while closed or under the ending; an open menu answers 1 even when nothing was
  // clicked, also during its slide out.
  if (!is_open || ending_interface.is_active()) return 0;
  // A button faded to alpha 0 is not polled, so the buttons of another mode or page take no clicks
  // although they keep their places.
  auto clicked = [](Button2D& b, int key = 0) { return b.alpha > 0.0f && b.poll(key, 0, -1, 0, 0, 0) > 0; };
  if (page == TAB_INDEX && scenario_end_mode) {
    if (clicked(load_button)) {
      // Loading needs no pending action: the book slides shut through animate while the save menu
      // is opened in load mode.
      close();
      from_ingame_menu = 0;
      save_menu_interface.load_mode = 1;
      save_menu_interface.open(0, 2);
      return 1;
    }
    if (clicked(retry_button)) {
      // With scenario number 0 the click is swallowed and the book stays open.
      if (screen_imports.scenario_number() == 0) return 1;
      pending_action = RETRY;
      close();
      from_ingame_menu = 0;
    } else if (clicked(continue_button)) {
      pending_action = CONTINUE;
      close();
      from_ingame_menu = 0;
    }
    if (pending_action != NO_ACTION) {
      // close has just begun a slide out, but the action shuts the book at once: it clears
      // is_open, so animate no longer gets as far as finish_close.
      scenario_end_action();
      pending_action = NO_ACTION;
      return 1;
    }
  }
  if (page == TAB_INDEX && !scenario_end_mode && clicked(back_button, KEY_ESCAPE)) {
    close();
    return 1;
  }
  if (page == TAB_INDEX) {
    // enabled is tested before the poll, so a disabled tab is not polled. open enables tab 0
    // alone, and just at a scenario's end, where it leads to DEBRIEF instead of its TAB_PAGES
    // entry.
    for (int i = 0; i < TABS; ++i)
      if (tab_buttons[i].flags.enabled && clicked(tab_buttons[i])) {
        switch_page(i == 0 && scenario_end_mode ? DEBRIEF : TAB_PAGES[i]);
        return 1;
      }
  } else if (page == DEBRIEF) {
    debrief_input();
  }
  return 1;
}

// Shuts the book without waiting for the slide, then carries out the retry or continue that input
// stored. input clears pending_action after the return.
void ObjectiveMenuInterface::scenario_end_action() {
  const uint8_t action = pending_action;
  is_open = 0;
  page = TAB_INDEX;
  unload_images();
  reset_widgets();
  in_game_menu_background.slide_out();
  in_game_menu_background.unload_images();
  from_ingame_menu = scenario_end_mode = 0;
  const int32_t scenario = screen_imports.scenario_number();
  if (action == RETRY) {
    screen_imports.start_battle(scenario, screen_imports.battle_part(), 0);
    screen_imports.set_state(AppState::scenario_loading);
    // This one scenario is retried from its autosave if there is one; draw_common hides the retry
    // button when there is none.
    if (scenario == GameOverInterface::AUTOSAVE_SCENARIO)
      if (GameFile* slot = GameOverInterface::scenario_autosave(scenario))
        scenario_load_interface.set_load_file(slot);
    return;
  }
  // The campaign ends after its last scenario, or after the last one the data holds.
  if (scenario == LAST_SCENARIO || next_scenario(scenario) == 0) {
    ending_interface.open(EndingInterface::GOOD);
    return;
  }
  screen_imports.store_campaign_in_profile();
  screen_imports.set_profile_carry_over(1);
  screen_imports.set_game_result(3);
  screen_imports.change_state(AppState::scenario_end);
}

void ObjectiveMenuInterface::animate() {
  // No widget is updated while a cut scene runs, so a close cannot finish before it is over.
  if (!is_open || cut_scene_interface.is_active()) return;
  top_bar.update();
  bottom_bar.update();
  // Widgets are updated whatever the page, since those of the page just left still have fades and
  // slides to finish.
  for (Button2D& tab : tab_buttons) tab.update();
  for (Button2D* b : {&back_button, &retry_button, &load_button, &continue_button}) b->update();
  debrief_frame.update();
  debrief_portrait.update();
  for (Button2D& b : debrief_portrait_buttons) b.update();
  debrief_animate();
  // These are the targets that enter_page sets for CLOSING, compared exactly: a change there must
  // be made here too, or the close never finishes. The bar starts at delay 400, against 200 for
  // tab 4.
  if (page == CLOSING && tab_buttons[4].y1 == TAB_REST_Y && tab_buttons[4].alpha == 0.0f &&
      bottom_bar.x1 == 1024)
    finish_close();
}

void ObjectiveMenuInterface::finish_close() {
  is_open = 0;
  page = TAB_INDEX;
  unload_images();
  // In mode 2 the game stays paused: the book is left through its buttons or the save menu.
  if (!scenario_end_mode) {
    in_game_menu_background.slide_out();
    screen_imports.resume_game();
  }
  // Cleared last, because the test above still needs scenario_end_mode.
  from_ingame_menu = scenario_end_mode = 0;
}

void ObjectiveMenuInterface::draw(int pass) {
  if (!is_open) return;
  mouse.show_cursor();
  const bool playing = screen_imports.current_state() == AppState::playing;
  // The debrief paints its widgets in pass 2 alone. The other pages paint theirs in pass 1 and
  // leave the play times to the remaining passes.
  if (page == DEBRIEF) {
    if (playing) in_game_menu_background.draw(pass);
    if (pass == 2) draw_common();
    return;
  }
  if (pass != 1) {
    draw_play_times();
    return;
  }
  if (playing) in_game_menu_background.draw(0);
  draw_common();
}

void ObjectiveMenuInterface::draw_play_times() {
  // The play times borrow the alpha of the first tab and so fade in and out with the tabs.
  const Colour white(255, 255, 255, int(tab_buttons[0].alpha * 255.0f));
  const Scenario* s = screen_imports.scenario();
  const uint32_t times[2] = {s ? uint32_t(s->play_time) : 0u, screen_imports.total_play_time()};
  // Both panels are 140 wide and stand 8 from the edges of a 1024 wide screen: 876 + 140 = 1016.
  const int lefts[2] = {8, 876};
  for (int i = 0; i < 2; ++i) {
    const int x = lefts[i];
    screen_2d.draw_bitmap(int16_t(x), 24, LAYER, "tc", &objective_menu_res, white, Renderer2D::BLEND_NORMAL,
                          0, 2, 0);
    font_goudy12_bold_black.draw_text_centred(x, 24, x + 140, 50, LAYER, objmenu(76 + i), white);
    font_goudy14_22_white.draw_text_centred(x, 44, x + 140, 80, LAYER, play_time_text(times[i]), white);
  }
}

void ObjectiveMenuInterface::draw_common() {
  for (Button2D& tab : tab_buttons) tab.draw(LAYER, 7);
  debrief_draw();
  top_bar.draw(LAYER, 7);
  // During a close the heading stays null and the title is not set again. The heading is placed
  // from the bar's current corner, so it travels with the bar.
  const char* heading = nullptr;
  if (page == TAB_INDEX) heading = objmenu(scenario_end_mode ? 14 : 15);
  if (page == DEBRIEF) heading = objmenu(16);
  if (heading)
    font_goudy_bold_18.draw_text_centred(top_bar.x1, top_bar.y1, top_bar.x1 + 1024, top_bar.y1 + 30, LAYER,
                                         heading, Colour(WHITE), 1);
  if (page == TAB_INDEX) in_game_menu_background.set_title(objmenu(13));
  if (page == DEBRIEF) in_game_menu_background.set_title(objmenu(14));
  bottom_bar.draw(LAYER, 7);
  // Tested on each draw, with show undoing hide, so the button comes back once another scenario is
  // current or the autosave exists.
  if (screen_imports.scenario_number() == GameOverInterface::AUTOSAVE_SCENARIO &&
      !GameOverInterface::scenario_autosave(GameOverInterface::AUTOSAVE_SCENARIO)) {
    retry_button.hide();
  } else {
    retry_button.show();
    retry_button.draw(LAYER, 7);
  }
  for (Button2D* b : {&load_button, &continue_button, &back_button}) b->draw(LAYER, 7);
}

int ObjectiveMenuInterface::draw_tab_button(Button2D* b, int32_t layer, uint8_t) {
  const int alpha = int(b->alpha * 255.0f);
  const Colour tint(255, 255, 255, alpha);
  const bool enabled = b->flags.enabled != 0;
  const bool hovered = mouse.is_mouse_in(b->x1, b->y1, b->x2, b->y2) != 0;
  // The order of the tests sets the priority: disabled beats pressed, and pressed beats hovered.
  const char* skin = !enabled ? "CS_DS" : b->down ? "CS_DW" : hovered ? "CS_OV" : "CS_OT";
  screen_2d.draw_bitmap(b->x1, b->y1, layer, skin, &common_element_2_interface_res, tint,
                        Renderer2D::BLEND_NORMAL, 0, 2, 0);
  font_goudy14_22_white.draw_text_centred(b->x1, b->y1, b->x2, b->y2 - 8, layer, b->caption,
                                          Colour(255, 255, 255, enabled ? alpha : alpha / 2));
  if (enabled && (b->down || hovered)) {
    const int w = font_goudy14_22_white.text_width(b->caption);
    // The diamonds flank the centred caption: for a caption 200 wide they stand at x1 + 124 and x1
    // + 366.
    for (int x : {b->x1 + (512 - w) / 2 - 32, b->x1 + (512 + w) / 2 + 10})
      screen_2d.draw_bitmap(int16_t(x), int16_t(b->y1 + 17), layer, "DIAMOND", &main_menu_b_res, tint,
                            Renderer2D::BLEND_NORMAL, 0, 2, 0);
  }
  return 1;
}

int ObjectiveMenuInterface::draw_bar_button(Button2D* b, int32_t layer, uint8_t) {
  if (!b->caption[0]) return 0;
  const int alpha = int(b->alpha * 255.0f);
  const bool hovered = mouse.is_mouse_in(b->x1, b->y1, b->x2, b->y2) != 0;
  // This button has no skin, so a press shows in the caption alone: it moves one pixel right and
  // down and turns black.
  const int shift = b->down ? 1 : 0;
  const Colour colour = b->down ? Colour(0, 0, 0, alpha) : Colour(255, 255, 255, alpha);
  font_goudy14_22_white.draw_text_centred(b->x1 + shift, b->y1 - 1 + shift, b->x2 + shift, b->y2 - 1 + shift,
                                          layer, b->caption, colour);
  if (b->down || hovered) {
    const int w = font_goudy14_22_white.text_width(b->caption);
    // x1 + x2 is twice the centre: for 462 and 562 with a caption 60 wide the marks stand at 462
    // and 548.
    for (int x : {(b->x1 + b->x2 - w) / 2 - 20, (b->x1 + b->x2 + w) / 2 + 6})
      screen_2d.draw_bitmap(int16_t(x), int16_t(b->y1 + 8), layer, "MARK", &common_element_2_interface_res,
                            Colour(255, 255, 255, alpha), Renderer2D::BLEND_NORMAL, 0, 2, 0);
  }
  return 1;
}

// ---- the debrief page ----

void ObjectiveMenuInterface::debrief_build() {
  debrief_frame.create(444, 180, &mission_debrief_interface_res, "frame", WHITE, 3, 0, 2, 0, -1, -1, -1, -1,
                       0, -1, -1, 0, 1, 1);
  // The bitmap name is just a start value: debrief_input writes the chosen hero's name over it,
  // and the portrait is not drawn before a hero is selected.
  debrief_portrait.create(0, 160, &mission_debrief_interface_res, "zera_1", WHITE, 3, 0, 2, 0, -1, -1, -1, -1,
                          0, -1, -1, 0, 1, 1);
  for (int i = 0; i < HEROES; ++i) {
    Button2D& b = debrief_portrait_buttons[i];
    b.create_custom(DEBRIEF_BUTTON_X[i], DEBRIEF_BUTTON_Y, DEBRIEF_BUTTON_X[i] + 99, DEBRIEF_BUTTON_Y + 99,
                    &debrief_draw_portrait, 1, 0, 0, 1, 1, 0);
    // Each button takes its size from this one bitmap; debrief_load_heroes later swaps the names
    // without sizing again.
    set_width_from(b, "zera_1sm");
    b.set_image_name("zera_1sm");
  }
  debrief_selected = -1;
}

void ObjectiveMenuInterface::debrief_free() {
  debrief_frame.destroy();
  debrief_portrait.destroy();
  for (Button2D& b : debrief_portrait_buttons) b.release();
}

void ObjectiveMenuInterface::debrief_open() {
  // Heroes are gathered anew at each opening. Until a click replaces the selection of -1, just the
  // frame and the row of small portraits are drawn.
  debrief_load_heroes();
  back_button.set_alpha(1, FADE_SPEED, 0, 0, 200);
  debrief_selected = -1;
}

void ObjectiveMenuInterface::debrief_close() {
  back_button.set_alpha(0, FADE_SPEED, 0, 0, 0);
  debrief_unload_images();
}

void ObjectiveMenuInterface::debrief_unload_images() {
  for (Texture*& t : debrief_variant_textures) drop(t);
  drop(debrief_texture);
}

void ObjectiveMenuInterface::debrief_load_heroes() {
  // Cleared first, since the slots of an earlier opening hold plain pointers to units and copies
  // that may be gone by now.
  for (DebriefHero& h : debrief_heroes) h = DebriefHero{};
  if (const Scenario* s = screen_imports.scenario())
    for (const auto& copy : s->fallen_generals) {
      if (!copy || copy->image.size() < unit_image::SIZE) continue;
      DebriefHero h;
      // Borrowed: the scenario's fallen_generals keeps ownership, so the pointer is good only
      // while that entry lives.
      h.copy = copy.get();
      if (const int i = party_index(h.unit_type()); i >= 0) debrief_heroes[i] = h;
    }
  // The record number must be positive, within the array and not deleted before it may index;
  // otherwise the nation falls back to 0.
  const int32_t hero = int32_t(player_controller.unit_recno);
  const Unit* controlled =
      hero > 0 && hero <= unit_array.size() && !unit_array.is_deleted(hero) ? unit_array[hero] : nullptr;
  const int16_t nation = controlled ? controlled->nation_recno : 0;
  // Runs downward so that the lowest record number wins when two generals share a party type, and
  // after the copies so that a live unit replaces a fallen one.
  for (int32_t recno = unit_array.size(); recno >= 1; --recno) {
    const Unit* u = unit_array.is_deleted(recno) ? nullptr : unit_array[recno];
    if (!u || u->nation_recno != nation || u->rank < RANK_GENERAL) continue;
    if (const int i = party_index(u->unit_type); i >= 0) debrief_heroes[i] = DebriefHero{u, nullptr};
  }
  // Gaps close toward slot 0 (which is never moved).
  for (int slot : {2, 1})
    if (!debrief_heroes[slot]) {
      // Slot 2 comes before slot 1 so that two gaps in a row close: with heroes in 0 and 3, the
      // last moves to 2 and then to 1. The drawing and click loops stop at the first empty slot
      // and rely on this.
      for (int k = slot; k < HEROES - 1; ++k) debrief_heroes[k] = debrief_heroes[k + 1];
      debrief_heroes[HEROES - 1] = DebriefHero{};
    }
  const int32_t mip_levels = texture_array.get_mip_levels();
  texture_array.set_mip_levels(1);
  for (int i = 0; i < HEROES && debrief_heroes[i]; ++i) {
    // Textures are kept per variant, not per hero: two heroes of variant 0 share debrief_1.
    const int32_t variant = debrief_heroes[i].model_variant();
    if (variant >= 0 && variant < VARIANTS && !debrief_variant_textures[variant])
      debrief_variant_textures[variant] = take(VARIANT_TEXTURES[variant]);
    char name[Button2D::NAME_LENGTH + 1];
    std::snprintf(name, sizeof name, "%s", debrief_portrait_buttons[i].images[0].name);
    portrait_name(debrief_heroes[i], true, name, sizeof name);
    debrief_portrait_buttons[i].set_image_name(name);
  }
  if (!debrief_texture) debrief_texture = take("debrief");
  texture_array.set_mip_levels(mip_levels);
}

int ObjectiveMenuInterface::debrief_input() {
  if (page != DEBRIEF) return 0;
  if (back_button.alpha > 0.0f && back_button.poll(KEY_ESCAPE, 0, -1, 0, 0, 0) > 0) {
    // Going through switch_page makes leave_page call debrief_close, which drops the debrief
    // textures.
    switch_page(TAB_INDEX);
    return 1;
  }
  for (int i = 0; i < HEROES && debrief_heroes[i]; ++i)
    if (debrief_portrait_buttons[i].poll(0, 0, -1, 0, 0, 0) > 0) {
      // The name is built in a local buffer that starts as the current one, so a hero without a
      // portrait name leaves the picture as it was; the selection changes all the same.
      char name[Image2D::NAME_LENGTH + 1];
      std::snprintf(name, sizeof name, "%s", debrief_portrait.name);
      portrait_name(debrief_heroes[i], false, name, sizeof name);
      std::snprintf(debrief_portrait.name, sizeof debrief_portrait.name, "%s", name);
      debrief_selected = i;
      return 1;
    }
  return 0;
}

// Collects the facts and leaves the arithmetic to debrief_grade. Kills, level and nation are the
// hero's, while play time and objectives belong to the scenario.
double ObjectiveMenuInterface::debrief_score(const DebriefHero& hero) const {
  DebriefFacts f;
  f.scenario = screen_imports.scenario_number();
  const Scenario* s = screen_imports.scenario();
  f.play_ms = s ? uint32_t(s->play_time) : 0u;
  f.kills = hero.kills();
  const int16_t own = hero.nation();
  // Adds up the units of each other living nation whose relation status with the hero's is below
  // 2; without a nation of its own the hero has no relations to look up.
  if (own > 0)
    for (int n = 1; n <= nation_array.size(); ++n) {
      const Nation* nation = nation_array[n];
      if (!nation || n == own || nation_array.is_nation_deleted(n)) continue;
      if (nation_array.relation_status(own, n) < 2) f.enemies += nation->unit_count;
    }
  for (int32_t n = 1; n <= screen_imports.end_condition_count(); ++n) {
    const EndCondition* c = screen_imports.end_condition(n);
    // The same filter as in debrief_draw: keep the two alike, or the grade and the objectives row
    // would count different things.
    if (!c || !c->enabled || !c->description || c->type != OBJECTIVE_TYPE) continue;
    ++f.objectives;
    if (c->finish == 1) ++f.objectives_done;
  }
  const int32_t level = hero.level();
  // Level 1 needs no row below and starts from 0. For level 3, row 2 gives the low figure and row
  // 3 the other one passed to fractional_level.
  const LevelRow* below = level > 1 ? level_res.find(level - 1) : nullptr;
  const LevelRow* at = level_res.find(level);
  // Without the level's records the level counts as reached exactly.
  const int32_t low = below ? below->experience : 0;
  f.level = at && (below || level <= 1)
                ? debrief_grade::fractional_level(level, hero.experience(), low, at->experience)
                : double(level);
  return debrief_grade::score(f);
}

void ObjectiveMenuInterface::debrief_draw() {
  if (page != DEBRIEF) return;
  const int L = DEBRIEF_LAYER;
  const BmpRes* res = &mission_debrief_interface_res;
  const Colour white(WHITE), black(BLACK);
  debrief_frame.draw(L, 7);
  const DebriefHero* hero =
      debrief_selected >= 0 && debrief_selected < HEROES && debrief_heroes[debrief_selected]
          ? &debrief_heroes[debrief_selected]
          : nullptr;
  if (hero) {
    debrief_portrait.draw(L, 7);
    auto bitmap = [&](int x, int y, const char* name) {
      screen_2d.draw_bitmap(int16_t(x), int16_t(y), L, name, res, white, Renderer2D::BLEND_NORMAL, 0, 2, 0);
    };
    auto large_row = [&](int top, const char* label, const char* value, int value_dy) {
      bitmap(484, top, "largebar");
      const BmpEntry* bar = res->find("largebar");
      const int w = bar ? bar->width : 400;
      const int tw = font_goudy12_bold_black.text_width(label);
      // With a bar 400 wide and a label of 100, lx is 484 + 150 = 634. The left arrow then ends 4
      // before the label and the right one starts at 738.
      const int lx = 484 + (w - tw) / 2;
      font_goudy12_bold_black.draw_text(lx, top + 2, L, label, black);
      const BmpEntry* la = res->find("large_la");
      bitmap(lx - 4 - (la ? la->width : 0), top + 4, "large_la");
      bitmap(lx + tw + 4, top + 4, "large_ra");
      const int vw = font_goudy_bold_italic_18.text_width(value);
      font_goudy_bold_italic_18.draw_text(484 + (w - vw) / 2, top + value_dy, L, value, white);
    };
    auto number = [](int32_t v) {
      static char text[4][16];
      static int k = 0;
      // Four buffers used in turn keep the last four results valid; a fifth call overwrites the
      // first. 16 characters hold any 32-bit number with its sign.
      k = (k + 1) % 4;
      std::snprintf(text[k], sizeof text[k], "%d", int(v));
      return text[k];
    };
    const Scenario* s = screen_imports.scenario();
    large_row(204, objmenu(35), play_time_text(s ? uint32_t(s->play_time) : 0u), 13);
    large_row(244, objmenu(36), number(hero->kills()), 11);
    int32_t objectives = 0, done = 0;
    for (int32_t n = 1; n <= screen_imports.end_condition_count(); ++n) {
      const EndCondition* c = screen_imports.end_condition(n);
      if (!c || !c->enabled || !c->description || c->type != OBJECTIVE_TYPE) continue;
      ++objectives;
      if (c->finish == 1) ++done;
    }
    // The row is left out when no objective passes the filter, rather than showing 0.
    if (objectives) large_row(284, objmenu(37), number(done), 11);
    bitmap(528, 164, "fancybar");
    font_goudy12_bold_black.draw_text_centred(528, 164, 816, 204, L, hero->name(), black, 1);
    bitmap(488, 327, "goldbar");
    bitmap(488, 436, "goldbar");
    // The troop: the leader's counts of its members' kills and of its members killed, and its size.
    const int32_t troop_size = hero->unit && hero->unit->troop ? hero->unit->troop->member_count() : 0;
    // The order must match texts 41 to 43. A stored copy has no troop to ask, so its size shows as
    // 0, while its kills and losses still come from the image.
    const int32_t small_values[3] = {hero->troop_kills(), troop_size, hero->troop_losses()};
    for (int i = 0; i < 3; ++i) {
      const int top = 336 + 32 * i;
      bitmap(484, top, "smallbar");
      bitmap(488, top + 12, "small_a");
      font_goudy12_bold_black.draw_text(504, top + 9, L, objmenu(41 + i), black);
      font_goudy_bold_italic_18.draw_text_right(854, top + 2, L, number(small_values[i]), white);
    }
    const double score = debrief_score(*hero);
    // A negative score stands for no grade: neither the label nor the bitmap is drawn.
    if (score >= 0) {
      font_goudy_bold_14.draw_text(568, 468, L, objmenu(38), black);
      bitmap(672, 448, debrief_grade::bitmap(score));
    }
  }
  for (int i = 0; i < HEROES && debrief_heroes[i]; ++i) debrief_portrait_buttons[i].draw(L, 7);
}

// Draws one small portrait under the name that debrief_load_heroes gave the button, then its
// frame. Both calls pass x2 and y2, so picture and frame get the same box.
int ObjectiveMenuInterface::debrief_draw_portrait(Button2D* b, int32_t layer, uint8_t) {
  const BmpRes* res = &mission_debrief_interface_res;
  const Colour white(WHITE);
  screen_2d.draw_bitmap(b->x1, b->y1, layer, b->images[0].name, res, white, Renderer2D::BLEND_NORMAL, 0, 2, 0,
                        -1, -1, -1, -1, 0, b->x2, b->y2);
  const bool hovered = mouse.is_mouse_in(b->x1, b->y1, b->x2, b->y2) != 0;
  screen_2d.draw_bitmap(b->x1, b->y1, layer, hovered ? "sm_fh" : "sm_f", res, white, Renderer2D::BLEND_NORMAL,
                        0, 2, 0, -1, -1, -1, -1, 0, b->x2, b->y2);
  return 1;
}
