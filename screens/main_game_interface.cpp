/*
 * Draws and animates the in-game HUD: hero panel, target bar, party portraits, gain and level
 * banners, combo counter and objective list. The animate method eases shown numbers towards the
 * units' real values; the draw methods paint them in passes, where mask 1 of the pass argument
 * selects images and mask 4 most of the text. Banners, counters and objective rows step their
 * stages while being drawn, so they stand still when not drawn. Units and items are kept as record
 * numbers and looked up again at use, since a record may be deleted in between. The objective list
 * alone is written to saved games.
 */
#include "screens/main_game_interface.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "control/critical_attack_display.h"
#include "control/cut_scene_interface.h"
#include "control/player_controller.h"
#include "data/item_res.h"
#include "data/level_res.h"
#include "engine3d/colour.h"
#include "engine3d/texture_array.h"
#include "foundation/byte_io.h"
#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "foundation/text_interf.h"
#include "game/display_mode.h"
#include "game/end_condition.h"
#include "game/save_stream.h"
#include "game/scenario.h"
#include "gui/bmp_res.h"
#include "gui/font_2d.h"
#include "gui/interface_res.h"
#include "gui/renderer_2d.h"
#include "gui/title_screen.h"
#include "items/item.h"
#include "items/item_array.h"
#include "items/unit_equipment.h"
#include "screens/letter_interface.h"
#include "screens/screen_imports.h"
#include "script/script_imports.h"
#include "units/troop.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_constants.h"
#include "units/unit_res.h"
#include "units/units_imports.h"

MainGameInterface main_game_interface;
// Unit type numbers of the heroes, in the order of HERO_KEY_NAMES. A 0 marks a hero not found, or
// a unit table that was still empty at the lookup.
int16_t hud_hero_types[8] = {};

namespace {

// The position in this list is also the index into hud_hero_types and decides the order of the
// party portraits, so reordering the names reorders the party on screen.
constexpr const char* HERO_KEY_NAMES[8] = {
    "ZERA_OF_VOL", "BRUL_DE_KOVS", "KORLEM", "MIRVALD", "BELMOR", "QUELDAN7", "borven_de_quarmelin", "QUILM"};
constexpr int LAYER = MainGameInterface::HUD_LAYER;
constexpr uint32_t BLEND = Renderer2D::BLEND_NORMAL;

const Colour WHITE(255, 255, 255, 255);

// HUD timers run on game time. Ages are taken as unsigned differences, now minus start, which stay
// right even when the millisecond counter wraps round.
uint32_t now_ms() {
  return frame_clock.game_ms;
}

int screen_w() {
  return display_mode.width;
}

int screen_h() {
  return display_mode.height;
}

// The live unit of a record number, null when the record is deleted or out of range.
Unit* live_unit(int32_t recno) {
  // Records count from 1 up to and including size, which leaves 0 free to mean no unit. The range
  // test comes first so that is_deleted is not asked about a number outside the array.
  if (recno <= 0 || recno > unit_array.size() || unit_array.is_deleted(recno)) return nullptr;
  return unit_array[recno];
}

Item* live_item(int32_t recno) {
  if (recno <= 0 || recno > item_array.size() || item_array.is_deleted(recno)) return nullptr;
  return item_array[recno];
}

const UnitType* type_of(const Unit& u) {
  return unit_res[u.unit_type];
}

// Plain image: white, codes 0, 0, 0.
void plain(const BmpRes* t, const char* name, int x, int y, int16_t sx2 = -1, int16_t sy2 = -1) {
  // Giving a right or bottom edge turns the matching left or top edge from -1 into 0, so the cut
  // starts at the picture's corner. The bars use this to draw just their first f pixels.
  screen_2d.draw_bitmap(int16_t(x), int16_t(y), LAYER, name, t, WHITE, BLEND, 0, 0, 0, sx2 < 0 ? -1 : 0,
                        sy2 < 0 ? -1 : 0, sx2, sy2);
}

void faded(const BmpRes* t, const char* name, int x, int y, int a, int16_t sx1 = -1, int16_t sy1 = -1,
           int16_t sx2 = -1, int16_t sy2 = -1) {
  screen_2d.draw_bitmap(int16_t(x), int16_t(y), LAYER, name, t, Colour(255, 255, 255, a), BLEND, 0, 2, 0, sx1,
                        sy1, sx2, sy2);
}

// A name with a number appended, in a caller's buffer.
const char* suffixed(char (&buf)[24], const char* name, int n, const char* tail = "") {
  // Returning the caller's buffer lets the call stand inside a draw call. The name lasts until the
  // same buffer is filled again, and snprintf cuts it at 23 characters.
  std::snprintf(buf, sizeof buf, "%s%d%s", name, n, tail);
  return buf;
}

// Digits of a positive number (0 has one).
int digit_count(int32_t v) {
  int n = 1;
  while (v >= 10) {
    v /= 10;
    ++n;
  }
  return n;
}

// The power of ten must fit 32 bits, so j may be at most 9.
int32_t pow10i(int j) {
  int32_t p = 1;
  while (j-- > 0) p *= 10;
  return p;
}

int digit_at(int32_t v, int j) {
  // Digits are counted from the right, 0 being the units: for v = 472 and j = 1, 472 % 100 is 72
  // and 72 / 10 gives 7. The modulus is 64-bit because for j = 9 it is ten thousand million, too
  // large for 32 bits.
  return int((int64_t(v) % (int64_t(pow10i(j)) * 10)) / pow10i(j));
}

// E(n), the experience that completes level n; E(0) = 0.
int32_t level_threshold(int level) {
  if (level <= 0) return 0;
  const LevelRow* row = level_res.find(level);
  // A level without a row also gives 0. Callers therefore test that the distance between two
  // thresholds is above 0 before dividing by it.
  return row ? row->experience : 0;
}

bool in_command_mode() {
  return player_controller.mode == PlayerController::COMMAND_MODE;
}

const EndCondition* end_condition_of(int32_t number) {
  return script_imports.end_condition(number);
}

// The scenario 6 stage 1 rule: a new row there starts without a label.
bool quiet_objectives() {
  Scenario* s = script_imports.scenario();
  if (!s || s->number != 6) return false;
  // The current part is numbered from 1, so it is checked against 1 to size and lowered by one for
  // the index. Outside that range the ordinary labelled behaviour applies.
  if (s->current < 1 || s->current > int32_t(s->parts.size())) return false;
  return s->parts[size_t(s->current - 1)].stage == 1;
}

// Fills the hero types from the hero key names once the unit table holds them.
void find_hero_types() {
  for (int t = 0; t < 8; ++t) {
    // With an empty unit table the entries become 0, and rebuild_party repeats the lookup as long
    // as the first entry is 0.
    const int32_t id = unit_res.count() > 0 ? unit_res.find(HERO_KEY_NAMES[t]) : 0;
    hud_hero_types[t] = int16_t(id > 0 ? id : 0);
  }
}

}  // namespace

int MainGameInterface::slot_x(int k) {
  // Slots lie 92 pixels apart and keep their distance from the right edge: at width 800 slot 0
  // starts at 69, at width 1024 at 293.
  return 69 + 92 * k + (screen_w() - 800);
}

// Splits health into thirds with whole-number limits. For a maximum of 100, values from 66 up give
// 0, from 33 to 65 give 3, and lower ones give 5. The callers merely compare the result with the
// stored state.
uint8_t MainGameInterface::health_band(int32_t h, int32_t m) {
  if (h >= (2 * m) / 3) return 0;
  if (h >= m / 3) return 3;
  return 5;
}

int MainGameInterface::bar_fill(int32_t s, int32_t m, int width) {
  if (m <= 0) return 0;
  int f = int(double(s) / double(m) * width);
  // A value that is not zero keeps at least one pixel, so a barely living target does not look
  // dead: 1 of 200 on a width of 94 is 0.47, cut to 0 and raised to 1.
  if (s != 0 && f < 1) f = 1;
  return f;
}

// ---- life cycle --------------------------------------------------------------------------------

void MainGameInterface::build() {
  target_is_unit = 1;
  // The picture tables must be set before the buttons below are created, because the buttons are
  // handed maingame_table. The textures are left null here and are fetched by load_images.
  maingame_table = &main_game_interface_res;
  mgexp_table = &main_game_exp_interface_res;
  hurt_table = &main_game_hurt_interface_res;
  tui_table = &main_game_tui_interface_res;
  tex_maingame = tex_mgexp = tex_hurt = tex_tui = nullptr;
  mini_map.init();
  health_state = 0;
  level_up_active = level_up_stage = 0;
  combo_active = combo_stage = 0;
  exp_count = 0;
  exp_visible = 1;
  party_count = 0;
  objectives.row_count = 0;
  const int h = screen_h();
  // Button places come from the display size at this moment. The pictures given here last until
  // draw_party chooses between the hold and resume sets.
  for (int k = 0; k < PARTY_SLOTS; ++k) {
    party_buttons[k].create(int16_t(slot_x(k)), int16_t(h - 90), maingame_table, "RESUMEOT", "RESUMEDW",
                            "RESUMEOV", "RESUMEOT", 1, 0, 0, 1, 1, 1);
    party_buttons[k].set_triangle(3, 3, 22, 3, 3, 27, 1);
  }
  find_hero_types();
}

void MainGameInterface::free() {
  unload_images();
  mini_map.deinit();
  objectives.row_count = 0;
  objectives.list_shown = 0;
}

void MainGameInterface::reset() {
  exp_count = 0;
  exp_visible = 1;
}

void MainGameInterface::load_images() {
  // Each texture is also tested on its own below, so a partly loaded set is completed without
  // taking a held texture twice. The hurt texture is not fetched here.
  if (tex_maingame && tex_mgexp && tex_tui) return;
  const int32_t mips = texture_array.get_mip_levels();
  // The level count is shared by the whole texture array, hence the saved value is restored after
  // the three fetches.
  texture_array.set_mip_levels(1);
  if (!tex_maingame) tex_maingame = texture_array.get_texture("MAINGAME", 1, 0);
  if (!tex_mgexp) tex_mgexp = texture_array.get_texture("MGEXP", 1, 0);
  if (!tex_tui) tex_tui = texture_array.get_texture("TUI", 1, 0);
  texture_array.set_mip_levels(mips);
}

void MainGameInterface::unload_images() {
  // The loop walks the addresses of the members, so it can null the members themselves after
  // release. Null is what lets load_images fetch them again and makes a second unload harmless.
  for (Texture** t : {&tex_maingame, &tex_mgexp, &tex_hurt, &tex_tui}) {
    if (*t) texture_array.release(*t);
    *t = nullptr;
  }
}

void MainGameInterface::suspend() {
  target_recno = 0;
  mini_map.reset();
}

bool MainGameInterface::hidden() const {
  // The letter screen's open state is not kept yet: a letter never hides the HUD.
  return units_imports.cut_scene() || cut_scene_interface.is_active() || title_screen.shown;
}

// ---- drawing ------------------------------------------------------------------------------------

void MainGameInterface::draw_back_plate(uint8_t pass) {
  if (!(pass & 1) || hidden()) return;
  plain(maingame_table, "BACK", 18, screen_h() - 77);
}

void MainGameInterface::draw_scenario_text(uint8_t pass) {
  if (!(pass & 1) || hidden()) return;
  // The reputation line belongs to scenario 8. When no scenario object is there, the text is asked
  // for with 0.
  if (screen_imports.scenario_number() != 8) return;
  Scenario* s = script_imports.scenario();
  const char* text = text_interf.maingame_4(s ? s->reputation : 0);
  font_goudy12_bold_black.draw_text(823, 220, LAYER, text, WHITE, -1, 0, 1, 2, 0);
}

void MainGameInterface::draw(uint8_t pass) {
  if (hidden()) return;
  // The target is drawn before the hero is looked up, so its bar still appears when the player has
  // no live unit. The rest of the HUD is left out in that case.
  draw_target(pass);
  const int32_t hero = int32_t(player_controller.unit_recno);
  if (!live_unit(hero)) return;
  draw_hero_panel(pass, hero);
  critical_attack_display.draw();
  draw_party(pass, hero);
  mini_map.draw(pass);
}

void MainGameInterface::draw_target(uint8_t pass) {
  // The bar uses the eased value kept by animate, not the unit's present hit points. Whether
  // target_recno names a unit or an item depends on target_is_unit, as the two record arrays use
  // the same numbers.
  const int32_t s = target_hp_shown;
  if (target_is_unit) {
    Unit* u = live_unit(target_recno);
    if (!u) return;
    const UnitType* type = type_of(*u);
    if (pass & 1) {
      const int32_t m = u->max_hit_point_base;
      const char* icon = type ? unit_icon_key(type->name) : nullptr;
      const int kind = type ? type->kind : 0;
      // Kinds 0 and 1 get the sword plate with a 94 pixel bar; other kinds get the base plate with
      // a 78 pixel bar. A unit whose type is missing counts as kind 0 and has no icon.
      if (kind == 0 || kind == 1) {
        if (icon) plain(tui_table, icon, 0, 21);
        plain(tui_table, "SWORD", 0, 104);
        plain(tui_table, "SWORDBG", 46, 114);
        const int f = bar_fill(s, m, 94);
        plain(tui_table, "EHPBAR", 47, 114, int16_t(f), 8);
        // The tip goes where the fill ends. With 50 of 200 hit points f is 23, so the tip stands
        // at x = 70; an empty bar has no tip.
        if (f != 0) plain(tui_table, "EHPTIP", 47 + f, 114);
      } else {
        const int f = bar_fill(s, m, 78);
        plain(tui_table, "EHPBAR", 67, 114, int16_t(f), 8);
        if (f != 0) plain(tui_table, "EHPTIP", 67 + f, 114);
        plain(tui_table, "SBASE", 0, 80);
        if (icon) plain(tui_table, icon, 8, 60);
      }
    }
    if ((pass & 4) && type) {
      char line[96];
      std::snprintf(line, sizeof line, "%s (%d)", type->display_name, int(u->level));
      font_goudy12_18_target_unit.draw_text(8, 130, LAYER, line, WHITE, -1, 0, 0, 0, 0);
    }
    return;
  }
  Item* item = live_item(target_recno);
  if (!item || !(pass & 1)) return;
  const ItemInfo* info = item_res[item->item_type];
  const int kind = info ? info->structure_kind : 0;
  // A missing item description yields kind 0 and leaves here, so info can be read below. Kinds 1
  // to 6 are the valid indexes into ICONS.
  if (kind <= 0 || kind > 6) return;
  const int f = bar_fill(s, info->hit_points, 78);
  plain(tui_table, "EHPBAR", 67, 114, int16_t(f), 8);
  if (f != 0) plain(tui_table, "EHPTIP", 67 + f, 114);
  plain(tui_table, "SBASE", 0, 80);
  static constexpr const char* ICONS[7] = {"", "TOWER", "WALL", "GATE", "WOODGATE", "DOOR", "TRUNK"};
  plain(tui_table, ICONS[kind], 8, 60);
}

void MainGameInterface::draw_hero_panel(uint8_t pass, int32_t hero) {
  // The record is used without a check: draw has already made sure that the hero is live, and any
  // new caller must do the same.
  Unit& u = *unit_array[hero];
  const UnitType* type = type_of(u);
  const int h = screen_h();
  const int level = u.level;
  // e0 is the experience at which the present level began and e1 the one that completes it; bar
  // and percentage both measure progress between these two.
  const int32_t e0 = level_threshold(level - 1), e1 = level_threshold(level);
  if (pass & 1) {
    plain(maingame_table, "PANEL", 0, h - 108);
    if (type && type->short_name[0]) {
      char portrait[40];
      std::snprintf(portrait, sizeof portrait, "%s1", type->short_name);
      plain(maingame_table, portrait, 15, h - 108);
    }
    auto bar = [&](const char* name, int y, int64_t num, int64_t den) {
      const BmpEntry* e = maingame_table->find(name);
      if (!e) return;
      // The picture is cut, not squeezed, to the share reached: a 100 pixel bar at 45 of 60 shows
      // its first 75 pixels. The product is 64-bit so large experience values cannot overflow, and
      // a maximum of 0 or less gives an empty bar.
      const int f = den > 0 ? int(int64_t(e->width) * num / den) : 0;
      plain(maingame_table, name, 141, y, int16_t(std::max(f, 0)), e->height);
    };
    bar("PHPBAR", h - 58, hero_hp_shown, u.max_hit_point());
    bar("PEPBAR", h - 42, hero_ep_shown, u.max_energy_point());
    // Level 30 has neither an experience bar nor, in the text pass, a percentage.
    if (level != 30) bar("PLVLBAR", h - 20, int64_t(hero_exp_shown) - e0, int64_t(e1) - e0);
    draw_experience_gains();
    draw_level_up();
    draw_combo_counter();
  }
  if (pass & 4) {
    char text[64];
    // The text shows the unit's true hit points while the bar shows the eased value, so the two
    // may disagree for some frames after a hit.
    std::snprintf(text, sizeof text, "%s/", Misc::format_number(u.hit_point, 1));
    std::snprintf(text + std::strlen(text), sizeof text - std::strlen(text), "%s",
                  Misc::format_number(u.max_hit_point_base, 1));
    font_verdana_12_regular_black_outline.draw_text_right(242, h - 61, LAYER, text, WHITE, 0, 0, 0, 0);
    if (level != 30) {
      // With e0 = 1000, e1 = 3000 and 1500 experience this gives 500 / 2000, or 25%. Thresholds
      // that do not rise give 0 instead of a division by zero.
      const int pct = e1 - e0 > 0 ? int(double(int64_t(u.experience) - e0) / double(e1 - e0) * 100) : 0;
      std::snprintf(text, sizeof text, "%d%%", pct);
      font_verdana_12_regular_black_outline.draw_text_right(242, h - 23, LAYER, text, WHITE, 0, 0, 0, 0);
    }
    std::snprintf(text, sizeof text, "%s/", Misc::format_number(u.energy_point, 1));
    std::snprintf(text + std::strlen(text), sizeof text - std::strlen(text), "%s",
                  Misc::format_number(u.max_energy_point_base, 1));
    font_verdana_12_regular_black_outline.draw_text_right(242, h - 45, LAYER, text, WHITE, 0, 0, 0, 0);
    const ItemEntry* ammo = u.equipment ? u.equipment->ammo_item() : nullptr;
    std::snprintf(text, sizeof text, "%d", ammo ? int(ammo->count) : 0);
    font_verdana_12_regular_black_outline.draw_text_centred(104, h - 24, 123, h - 13, LAYER, text, WHITE, 0,
                                                            0, 0, 0);
    std::snprintf(text, sizeof text, "%d", level);
    font_verdana_12_gold_black_outline.draw_text_centred(105, h - 56, 123, h - 45, LAYER, text, WHITE, 0, 0,
                                                         0, 0);
  }
}

// Looks the hero up first among those whose portrait changes with armour, where armour and
// portrait pair by column, then among those with a single portrait. A hero of the first group with
// no armour, or an unlisted one, gives null and is drawn without a portrait. Comparison ignores
// case.
const char* MainGameInterface::armour_portrait(const char* short_name, const char* armour_name) {
  struct Row {
    const char* short_name;
    const char* armour[3];
    const char* portrait[3];
  };
  static constexpr Row ARMOURED[] = {
      {"ZERA", {"ZERA_ARMOR_LV1", "ZERA_ARMOR_LV2", "ZERA_ARMOR_LV3"}, {"ZERAC2", "ZERAC1", "ZERAC3"}},
      {"BRUL", {"BRUL_ARMOR_LV1", "BRUL_ARMOR_LV2", "BRUL_ARMOR_LV3"}, {"BRULC1", "BRULC2", "BRULC3"}},
      {"KORLEM",
       {"KORLEM_ARMOR_LV1", "KORLEM_ARMOR_LV2", "KORLEM_ARMOR_LV3"},
       {"KORLEMC1", "KORLEMC2", "KORLEMC3"}},
      {"MIRVALD",
       {"MIRVALD_ARMOR_LV1", "MIRVALD_ARMOR_LV2", "MIRVALD_ARMOR_LV3"},
       {"MIRVALC1", "MIRVALC2", "MIRVALC3"}},
  };
  static constexpr const char* PLAIN[] = {"QUARMELI", "TOVRAND", "QUILM", "KESTRIN"};
  if (!short_name) return nullptr;
  for (const Row& r : ARMOURED) {
    if (!Misc::equal_nocase(short_name, r.short_name)) continue;
    for (int i = 0; i < 3; ++i)
      if (armour_name && Misc::equal_nocase(armour_name, r.armour[i])) return r.portrait[i];
    return nullptr;
  }
  for (const char* p : PLAIN)
    if (Misc::equal_nocase(short_name, p)) return p;
  return nullptr;
}

void MainGameInterface::draw_party(uint8_t pass, int32_t hero) {
  const int h = screen_h();
  const uint32_t now = now_ms();
  if (pass & 1) {
    // The party is gathered anew in the image pass. The text pass, input, the arrow markers and
    // party_member_at all read that result, so the image pass has to run before them to give them
    // the present members.
    rebuild_party();
    for (int i = 0; i < party_count; ++i) {
      Unit* u = live_unit(party_units[i]);
      if (!u) continue;
      // Members fill the slots from the right: with three in the party the first takes slot
      // PARTY_SLOTS - 3. Buttons and alert timers are indexed by this slot k, not by the member
      // index i.
      const int k = PARTY_SLOTS - party_count + i;
      const int x = slot_x(k);
      // Members that cannot be reached, being flagged, held prisoner or outside the mini map's
      // range, are drawn at about half strength.
      const int a =
          (u->control_flag || u->is_prisoner() || !mini_map.is_in_range(u->position.x, u->position.z)) ? 128
                                                                                                       : 255;
      char name[24];
      // Outside command mode the player's own unit has no frame and no hold or resume button; the
      // other members keep theirs.
      if (in_command_mode() || party_units[i] != hero) {
        faded(maingame_table, "HR_FRAME", x, h - 90, a);
        // Task code 0 with a nonzero first parameter counts as holding. The state can change at
        // any time, so the four button pictures are set again at each draw.
        const bool hold = u->task.code == 0 && u->task.param1 != 0;
        Button2D& b = party_buttons[k];
        const char* states[4] = {hold ? "HOLD_OT" : "RESUMEOT", hold ? "HOLD_DW" : "RESUMEDW",
                                 hold ? "HOLD_OV" : "RESUMEOV", hold ? "HOLD_OT" : "RESUMEOT"};
        for (int s = 0; s < 4; ++s) b.set_image(s, states[s], WHITE, 0, 2, 0);
        b.draw(LAYER, 7);
      }
      const bool leads = u->troop && u->troop->member_count() > 0;
      const int32_t m = u->max_hit_point_base;
      const bool danger = m > 0 && float(u->hit_point) / float(m) < unit_constants::indanger;
      auto hit_images = [&](int c) {
        // Of the nine alert frames just the first three have a hit picture, which makes it flash
        // briefly once per round.
        if (c > 0 && c < 4) {
          faded(maingame_table, suffixed(name, "CHIT", c), x, h - 100, a);
          if (leads) faded(maingame_table, suffixed(name, "MHIT", c), x + 6, h - 21, a);
        }
      };
      if (danger) {
        faded(maingame_table, "CPTOP", x, h - 100, a);
        // Frames 0, 3 and 6 leave the icon out, so it blinks.
        if (alert_frame[k] % 3 != 0) faded(maingame_table, "DICON", x + 20, h - 140, a);
        const int c = alert_frame[k] % 9 + 1;
        faded(maingame_table, suffixed(name, "DSWORD", c), x + 20, h - 140, a);
        hit_images(c);
        // Frame f ends (f + 1) * 100 ms after alert_time: frame 4 gives way at 500 ms. After frame
        // 8 the count returns to 0 and the start time is renewed, otherwise the next round would
        // rush through its frames.
        if (now - (alert_time[k] + uint32_t(alert_frame[k]) * 100) >= 100) {
          ++alert_frame[k];
          if (alert_frame[k] >= 9) {
            alert_frame[k] = int8_t(alert_frame[k] % 9);
            alert_time[k] = now;
          }
        }
      } else if (u->find_event(1)) {
        // A fresh attack event restarts the alert clock. The alert pictures appear on later draws
        // that find no new event, and stop 1000 ms after the last one.
        under_attack[k] = 1;
        alert_time[k] = now;
      } else if (under_attack[k]) {
        faded(maingame_table, "DICON", x + 20, h - 140, a);
        const int c = alert_frame[k] % 9 + 1;
        faded(maingame_table, suffixed(name, "DSWORD", c), x + 20, h - 140, a);
        hit_images(c);
        // Here the frame follows from the elapsed time rather than being counted: 350 ms gives
        // frame 3, and 950 ms wraps to frame 0.
        alert_frame[k] = int8_t(((now - alert_time[k]) / 100) % 9);
        if (now - alert_time[k] >= 1000) under_attack[k] = 0;
      }
      // The unit attribute screen is not kept yet: only the command mode's selection blinks.
      if (in_command_mode() && player_controller.selected_unit == party_units[i]) {
        // The blink runs on real_ms, unlike the alert timers. It has eight steps of 100 ms, and
        // steps 1 to 3 have a picture.
        select_frame = int16_t((frame_clock.real_ms / 100) % 8);
        if (select_frame > 0 && select_frame < 4)
          faded(maingame_table, suffixed(name, "CSELECT", select_frame), x, h - 100, a);
      }
      if (leads) {
        const int v = troop_average_morale(party_units[i]);
        faded(maingame_table, "CMBASE", x + 2, h - 25, a);
        static constexpr int D[6] = {60, 51, 42, 33, 24, 15};
        // Morale is turned into up to six pips, rounded down: 50 gives 3 and 100 gives 6. The
        // clamp keeps the index within D, whose places run from right to left.
        const int pips = std::clamp(v * 6 / 100, 0, 6);
        for (int j = 0; j < pips; ++j) faded(maingame_table, "CMORAL", x + D[j], h - 13, a);
      }
      faded(maingame_table, "CPTOP", x, h - 100, a);
      if (const BmpEntry* e = maingame_table->find("CHP")) {
        const int w = e->width;
        // The health bar is anchored at its right end, so the left part is cut away. With a 60
        // pixel picture at half health f is 30: source columns 30 to 60 are drawn at x + 44. The
        // clamp keeps the cut inside the picture.
        const int f = m > 0 ? std::clamp(int(int64_t(w) * u->hit_point / m), 0, w) : 0;
        faded(maingame_table, "CHP", x + 14 + (w - f), h - 29, a, int16_t(w - f), 0, int16_t(w), e->height);
      }
      const UnitType* type = type_of(*u);
      const ItemInfo* armour = u->armour_item > 0 ? item_res[u->armour_item] : nullptr;
      if (const char* portrait =
              armour_portrait(type ? type->short_name : nullptr, armour ? armour->name : nullptr))
        faded(maingame_table, portrait, x, h - 120, a);
    }
    draw_party_markers();
    draw_objectives();
  }
  if (pass & 4) {
    for (int i = 0; i < party_count; ++i) {
      Unit* u = live_unit(party_units[i]);
      // The number is drawn for troop leaders. Slot and transparency are worked out exactly as in
      // the image pass; a change to one has to be made in the other, or the number leaves its
      // portrait.
      if (!u || !u->troop || u->troop->member_count() <= 0) continue;
      const int k = PARTY_SLOTS - party_count + i;
      const int x = slot_x(k);
      const int a =
          (u->control_flag || u->is_prisoner() || !mini_map.is_in_range(u->position.x, u->position.z)) ? 128
                                                                                                       : 255;
      char text[16];
      std::snprintf(text, sizeof text, "%d", u->troop->member_count());
      font_verdana_12_gold_black_outline.draw_text_centred(x + 62, h - 35, x + 78, h - 12, LAYER, text,
                                                           Colour(255, 255, 255, a), 0, 0, 0, 0);
    }
  }
}

// ---- input and animation ------------------------------------------------------------------------

int MainGameInterface::input() {
  // The mini map receives input even while the HUD is hidden, because the hidden test comes after
  // it.
  mini_map.input();
  if (hidden()) return 0;
  const int32_t hero = int32_t(player_controller.unit_recno);
  int answer = 0;
  for (int i = 0; i < party_count; ++i) {
    Unit* u = live_unit(party_units[i]);
    if (!u) continue;
    Button2D& b = party_buttons[PARTY_SLOTS - party_count + i];
    // The unit attribute screen is not kept yet: only the command mode enables the buttons.
    if (in_command_mode()) {
      b.flags.enable();
      // Once a button has answered, the remaining ones are not polled, so one call makes at most
      // one unit acknowledge. The return value tells that a click was taken, not by whom.
      if (!answer && b.poll(0, 0, -1, 0, 0, 0) != Button2D::NOTHING) {
        u->play_order_acknowledge(true);
        answer = 1;
      }
    } else {
      // Buttons are switched off again outside command mode, so that none stays enabled from an
      // earlier call.
      b.flags.disable();
    }
    (void)hero;
  }
  return answer;
}

// Moves the shown numbers one step per call, so their speed follows the call rate and not the
// clock. Without a live player unit nothing here advances, including the target's time limit and
// the mini map.
void MainGameInterface::animate() {
  Unit* u = live_unit(int32_t(player_controller.unit_recno));
  if (!u) return;
  // Steps towards the value from either side and stops exactly on it: from 100 to 85 in steps of 9
  // it shows 91, then 85.
  auto toward = [](int32_t& shown, int32_t value, int32_t step) {
    if (shown < value)
      shown = std::min(shown + step, value);
    else if (shown > value)
      shown = std::max(shown - step, value);
  };
  toward(hero_hp_shown, u->hit_point, 9);
  // The band is taken from the eased value, so it changes together with the visible bar. Setting
  // it just on a change keeps prev_health_state at the band before, not a copy of the present one.
  const uint8_t band = health_band(hero_hp_shown, u->max_hit_point_base);
  if (band != health_state) set_health_state(band);
  toward(hero_ep_shown, u->energy_point, 3);
  // A fall in experience is shown at once; a rise climbs by 500 per call.
  if (u->experience < hero_exp_shown)
    hero_exp_shown = u->experience;
  else
    toward(hero_exp_shown, u->experience, 500);
  const uint32_t now = now_ms();
  // The target disappears when TARGET_MS have passed since it was last set. Passing 0 clears an
  // item target as well as a unit.
  if (target_recno != 0 && now - target_time > TARGET_MS) set_target_unit(0);
  if (target_recno != 0 && target_is_unit) {
    if (Unit* t = live_unit(target_recno)) {
      // A target with no hit points left empties its bar at once instead of draining it by 40 a
      // call.
      if (t->hit_point == 0 && target_hp_shown > 0)
        target_hp_shown = 0;
      else
        toward(target_hp_shown, t->hit_point, 40);
    }
  }
  mini_map.animate();
  // During a cut scene the HUD is hidden, so the list's start time is pushed along by the frame's
  // length. Its fade or waiting time then resumes where it stopped.
  if (units_imports.cut_scene() && objectives.list_shown) objectives.list_time += frame_clock.elapsed_ms;
}

void MainGameInterface::set_target_unit(int32_t recno) {
  // The clock is renewed before the other tests, so hitting the same target again keeps it on
  // screen longer.
  target_time = now_ms();
  if (recno == 0) {
    target_recno = 0;
    target_hp_shown = 0;
    return;
  }
  // An unchanged target leaves here so that its eased bar goes on gliding instead of jumping to
  // the true value. A number without a live unit keeps the former target.
  if ((recno == target_recno && target_is_unit == 1) || !live_unit(recno)) return;
  target_recno = recno;
  target_hp_shown = unit_array[recno]->hit_point;
  target_is_unit = 1;
}

void MainGameInterface::set_target_item(int32_t recno) {
  target_time = now_ms();
  if (recno == 0) {
    target_recno = 0;
    target_hp_shown = 0;
    return;
  }
  // The type flag is part of the comparison because a unit and an item can have the same record
  // number.
  if ((recno == target_recno && target_is_unit == 0) || !live_item(recno)) return;
  // Gates and walls keep no hit points of their own yet: the shown value stays as it was.
  target_recno = recno;
  target_is_unit = 0;
}

void MainGameInterface::set_health_state(uint8_t state) {
  prev_health_state = health_state;
  health_state = state;
}

void MainGameInterface::set_player_unit(int32_t recno) {
  Unit* u = live_unit(recno);
  if (!u) return;
  // For a new player unit the shown values jump straight to the real ones; otherwise the bars
  // would glide over from the former hero's numbers. The old target is dropped too.
  hero_hp_shown = u->hit_point;
  hero_ep_shown = u->energy_point;
  hero_exp_shown = u->experience;
  const uint8_t band = health_band(u->hit_point, u->max_hit_point_base);
  if (band != health_state) set_health_state(band);
  target_recno = 0;
}

// ---- experience queue, level-up banner, combo counter -------------------------------------------

void MainGameInterface::add_experience_gain(int32_t amount) {
  // A gain of 0 or less has no digits to roll.
  if (amount <= 0 || exp_count >= EXP_QUEUE) return;
  // The label slides in when the first gain arrives. Gains joining a queue that already plays must
  // not restart that slide.
  if (exp_count == 0) exp_start_time = now_ms();
  const int i = exp_count;
  // Entries wait in arrival order and index 0 is the one being played. Its shown number starts at
  // 0 and is rolled up by draw_experience_gains; a gain arriving at a full queue is dropped.
  exp_value[i] = amount;
  exp_digits[i] = int8_t(digit_count(amount));
  exp_shown[i] = 0;
  exp_stage[i] = 0;
  exp_stage_time[i] = 0;
  exp_visible = 1;
  ++exp_count;
}

void MainGameInterface::draw_scaled(const BmpRes* table, const char* name, int cx, int cy, float s,
                                    int alpha) const {
  const BmpEntry* e = table ? table->find(name) : nullptr;
  if (!e) return;
  // Scales about the given centre: a 100 by 40 picture at 0.5 becomes 50 by 20 and starts 25 left
  // of and 10 above it. The last two arguments are the far corner of the target area.
  const int ws = int(e->width * s), hs = int(e->height * s);
  const int x = cx - ws / 2, y = cy - hs / 2;
  screen_2d.draw_bitmap(int16_t(x), int16_t(y), LAYER, name, table, Colour(255, 255, 255, alpha), BLEND, 0, 2,
                        1, -1, -1, -1, -1, 0, int16_t(x + ws), int16_t(y + hs));
}

// Plays the head of the queue through its stages: 0 rolls the digits up, 1 shows them once in the
// second picture set, 2 holds the third set for 1500 ms, 3 shows the second set again and 4
// shrinks them away in 300 ms. The stages advance here, so leaving the method early also pauses
// them.
void MainGameInterface::draw_experience_gains() {
  if (in_command_mode() || exp_count == 0 || !exp_visible) return;
  const int W = screen_w(), H = screen_h();
  const uint32_t now = now_ms();
  const Colour white = WHITE;
  auto at = [&](const char* name, int x, int y) {
    screen_2d.draw_bitmap(int16_t(x), int16_t(y), LAYER, name, mgexp_table, white, BLEND, 0, 2, 1);
  };
  // Label.
  const int8_t head_stage = exp_stage[0];
  if (head_stage == 0 || head_stage == 4) {
    // In 200 ms s goes from 0 to 1 and the label moves from the right screen edge to 125 pixels
    // inside. For the last gain's final stage s is turned round, and the label slides back out.
    float s = float(std::min<uint32_t>(now - exp_start_time, 200)) / 200.0f;
    if (exp_count == 1 && head_stage == 4) s = 1.0f - s;
    at(s == 1.0f ? "EXPTEXT2" : "EXPTEXT", int(W - 125 * s), H - 260);
  } else {
    at("EXPTEXT2", W - 125, H - 260);
  }
  // Head entry.
  const int n = exp_digits[0];
  const int32_t v = exp_value[0];
  char name[24];
  if (exp_stage[0] == 0) {
    for (int j = 0; j < n; ++j) {
      const int du = digit_at(exp_shown[0], j), dv = digit_at(v, j);
      // One digit changes per draw, starting at the units, and the higher digits stay undrawn
      // until the lower ones are right. Steps are 2, or 1 for the last unit of distance, so a
      // digit never passes its goal: a gain of 25 shows 2, 4, 5, then 25.
      if (du != dv) {
        at(suffixed(name, "E", du, "_1"), W - 80 - 80 * j, H - 320);
        exp_shown[0] += (dv - du > 1 ? 2 : 1) * pow10i(j);
        return;
      }
      at(suffixed(name, "E", du, "_1"), W - 80 - 80 * j, H - 320);
      if (j == n - 1) exp_stage[0] = 1;
    }
    return;
  }
  for (int j = 0; j < n; ++j) {
    const int d = digit_at(v, j);
    switch (exp_stage[0]) {
      case 1:
        at(suffixed(name, "E", d, "_2"), W - 80 - 80 * j, H - 320);
        // The stage moves on at the last digit; changing it earlier would send the remaining
        // digits of this draw into the next case.
        if (j == n - 1) exp_stage[0] = 2;
        break;
      case 2:
        at(suffixed(name, "E", d, "_3"), W - 80 - 80 * j, H - 320);
        if (exp_stage_time[0] == 0) exp_stage_time[0] = now;
        if (now - exp_stage_time[0] >= 1500) exp_stage[0] = 3;
        break;
      case 3:
        at(suffixed(name, "E", d, "_2"), W - 80 - 80 * j, H - 320);
        if (j == n - 1) {
          // Starts the clock for the shrinking stage. If no other gain waits, the label's clock
          // restarts as well, so that it leaves together with the number.
          exp_stage_time[0] = now;
          if (exp_count == 1) exp_start_time = now;
          exp_stage[0] = 4;
        }
        break;
      default: {
        const float t = float(std::min<uint32_t>(now - exp_stage_time[0], 300)) / 300.0f;
        const int a = int(255.0f - t * 255.0f);
        if (a <= 0) {
          // The finished head is removed by moving the later entries down one place. The method
          // must return then, because n, v and the digits belong to the entry that is gone.
          for (int i = 0; i + 1 < exp_count; ++i) {
            exp_value[i] = exp_value[i + 1];
            exp_digits[i] = exp_digits[i + 1];
            exp_shown[i] = exp_shown[i + 1];
            exp_stage[i] = exp_stage[i + 1];
            exp_stage_time[i] = exp_stage_time[i + 1];
          }
          --exp_count;
          return;
        }
        const float s = float(a) / 255.0f;
        // Shrinking starts exactly where stage 3 drew the digits. At width 1024 with two digits cx
        // is 944, so at full size the digits stand at 944 and 864, the same as W - 80 - 80 * j.
        // From there they shrink towards the point 1020, 530.
        const float cx = 1024.0f - (1024.0f - float(W - 80 * n)) / 2.0f;
        const int x0 = int(cx + (1020.0f - cx) * (1.0f - s));
        const int y0 = int(float(H - 294) + (530.0f - float(H - 294)) * (1.0f - s));
        const int w = int(80 * s), hh = int(52 * s);
        const int xj = int(float(x0) - (float(j) + 1.0f - float(n) / 2.0f) * float(w));
        suffixed(name, "E", d, "_1");
        screen_2d.draw_bitmap(int16_t(xj), int16_t(y0 - hh / 2), LAYER, name, mgexp_table,
                              Colour(255, 255, 255, a), BLEND, 0, 2, 1, -1, -1, -1, -1, 0, int16_t(xj + w),
                              int16_t(y0 - hh / 2 + hh));
        break;
      }
    }
  }
}

void MainGameInterface::show_level_up() {
  level_up_active = 1;
  level_up_stage = 1;
  level_up_time = now_ms();
  const Unit* u = live_unit(int32_t(player_controller.unit_recno));
  // The level is copied when the banner starts, so a further level gained while it plays does not
  // change the number. Calling this again restarts the banner from stage 1.
  level_up_level = int8_t(u ? u->level : 0);
}

void MainGameInterface::draw_level_text(const char* word, const char* suffix, float s, int a) const {
  const BmpEntry* e = mgexp_table ? mgexp_table->find(word) : nullptr;
  if (!e) return;
  const int H = screen_h();
  const int lv = std::max<int>(level_up_level, 0);
  const int digits = digit_count(lv);
  const int ws = int(e->width * s), hs = int(e->height * s);
  // Digits are set from the right edge at 1024 and the word ends where they begin. For level 12 at
  // full size the digits stand at 944 and 864, and the word covers the space just left of 864.
  const int X = int(1024.0f - float(e->width) / 2.0f - float(ws) / 2.0f - 80.0f * float(digits) * s);
  // Adding half the full height and taking off half the scaled one keeps the word's middle at the
  // same height while it grows or shrinks.
  const int Y = H - 400 + e->height / 2 - hs / 2;
  const Colour c(255, 255, 255, a);
  screen_2d.draw_bitmap(int16_t(X), int16_t(Y), LAYER, word, mgexp_table, c, BLEND, 0, 2, 1, -1, -1, -1, -1,
                        0, int16_t(X + ws), int16_t(Y + hs));
  char name[24];
  for (int j = 0; j < digits; ++j) {
    const int xj = int(1024.0f - (80.0f * float(j) + 80.0f) * s);
    suffixed(name, "L", digit_at(lv, j), suffix);
    screen_2d.draw_bitmap(int16_t(xj), int16_t(Y), LAYER, name, mgexp_table, c, BLEND, 0, 2, 1, -1, -1, -1,
                          -1, 0, int16_t(xj + 80.0f * s), int16_t(Y + hs));
  }
}

// Plays the banner in nine stages: stages 1 to 4 bring in and hold the level-up word, 5 crosses
// over to the level number, 6 to 8 flash and hold it, and 9 fades it out. Command mode stops the
// drawing but not the clock, so a timed stage may be over when drawing resumes.
void MainGameInterface::draw_level_up() {
  if (!level_up_active || in_command_mode() || !live_unit(int32_t(player_controller.unit_recno))) return;
  const int H = screen_h();
  const uint32_t now = now_ms();
  auto about = [&](const char* name, float s, int a) {
    const BmpEntry* e = mgexp_table ? mgexp_table->find(name) : nullptr;
    if (!e) return;
    draw_scaled(mgexp_table, name, 1024 - e->width / 2, H - 400 + e->height / 2, s, a);
  };
  switch (level_up_stage) {
    case 1: {
      const int a = int(float(std::min<uint32_t>(now - level_up_time, 500)) / 500.0f * 255.0f);
      about("LEVELUP0", float(a) / 255.0f, a);
      // The time is capped at 500 ms, so a reaches exactly 255 and the equality test cannot be
      // missed by a slow frame.
      if (a == 255) level_up_stage = 2;
      break;
    }
    case 2:
      about("LEVELUP1", 1.0f, 255);
      level_up_stage = 3;
      break;
    case 3:
      about("LEVELUP2", 1.0f, 255);
      level_up_stage = 4;
      level_up_time = now;
      break;
    case 4:
      about("LEVELUP3", 1.0f, 255);
      if (now - level_up_time >= 2200) {
        level_up_stage = 5;
        level_up_time = now;
      }
      break;
    case 5: {
      const float t = float(std::min<uint32_t>(now - level_up_time, 300));
      // The old word fades and shrinks while the number grows in; at 150 ms both stand at 127.
      const int a1 = int(255.0f - t / 300.0f * 255.0f), a2 = int(t / 300.0f * 255.0f);
      about("LEVELUP3", float(a1) / 255.0f, a1);
      draw_level_text("LEVEL1", "_1", float(a2) / 255.0f, a2);
      if (a2 == 255) level_up_stage = 6;
      break;
    }
    case 6:
      draw_level_text("LEVEL2", "_2", 1.0f, 255);
      level_up_stage = 7;
      level_up_time = now;
      break;
    default:
      break;
  }
  // This second switch sees the stage the first one has just set. When stage 6 becomes 7, its
  // picture and that of stage 7 are therefore drawn in the same call.
  switch (level_up_stage) {
    case 7:
      draw_level_text("LEVEL3", "_3", 1.0f, 255);
      if (now - level_up_time >= 2200) {
        level_up_stage = 8;
        level_up_time = now;
      }
      break;
    case 8:
      draw_level_text("LEVEL2", "_2", 1.0f, 255);
      level_up_stage = 9;
      level_up_time = now;
      break;
    case 9: {
      const int a = int(255.0f - float(std::min<uint32_t>(now - level_up_time, 300)) / 300.0f * 255.0f);
      draw_level_text("LEVEL1", "_1", float(a) / 255.0f, a);
      if (a <= 0) {
        level_up_stage = 0;
        level_up_active = 0;
      }
      break;
    }
    default:
      break;
  }
}

void MainGameInterface::show_combo_counter() {
  combo_active = 1;
  combo_stage = 1;
  combo_time = now_ms();
  combo_count = player_controller.hit_count;
}

void MainGameInterface::draw_combo_counter() {
  if (!combo_active || !live_unit(int32_t(player_controller.unit_recno))) return;
  if (in_command_mode()) {
    // Entering command mode ends the combo outright: the player's own hit count is cleared with
    // the banner, so the next hit starts from nothing.
    combo_count = 0;
    player_controller.hit_count = 0;
    combo_stage = 0;
    combo_active = 0;
    return;
  }
  const int H = screen_h();
  const uint32_t now = now_ms();
  auto about = [&](const char* name, float s, int a) {
    const BmpEntry* e = mgexp_table ? mgexp_table->find(name) : nullptr;
    if (!e) return;
    draw_scaled(mgexp_table, name, 1024 - e->width / 2, H - 455 + e->height / 2, s, a);
  };
  switch (combo_stage) {
    case 1: {
      const int a = int(float(std::min<uint32_t>(now - combo_time, 500)) / 500.0f * 255.0f);
      about("COMBO0", float(a) / 255.0f, a);
      if (a == 255) combo_stage = 2;
      break;
    }
    case 2:
      about("COMBO1", 1.0f, 255);
      combo_stage = 3;
      break;
    case 3: {
      about("COMBO1", 1.0f, 255);
      const int count = std::max<int>(combo_count, 0);
      const int n = digit_count(count);
      char name[24];
      for (int j = 0; j < n; ++j) {
        // The units digit starts at 784 and each further digit 80 to the left: a count of 15 puts
        // the 5 at 784 and the 1 at 704.
        suffixed(name, "C", digit_at(count, j), "-1");
        screen_2d.draw_bitmap(int16_t(784 - 80 * j), int16_t(H - 486), LAYER, name, mgexp_table, WHITE, BLEND,
                              0, 2, 1, -1, -1, -1, -1, 0, int16_t(864 - 80 * j), int16_t(H - 424));
      }
      // A further hit restarts the two second wait. When it runs out both counts are cleared
      // together, so a later combo does not carry on from the old number.
      if (combo_count < player_controller.hit_count) {
        combo_count = player_controller.hit_count;
        combo_time = now;
      } else if (now - combo_time >= 2000) {
        combo_stage = 4;
        combo_time = now;
        combo_count = 0;
        player_controller.hit_count = 0;
      }
      break;
    }
    case 4:
      about("COMBO0", 1.0f, 255);
      combo_stage = 5;
      break;
    case 5: {
      const int a = int(255.0f - float(std::min<uint32_t>(now - combo_time, 300)) / 300.0f * 255.0f);
      about("COMBO0", float(a) / 255.0f, a);
      if (a <= 0) {
        combo_stage = 0;
        combo_active = 0;
      }
      break;
    }
    default:
      break;
  }
}

// ---- party --------------------------------------------------------------------------------------

void MainGameInterface::rebuild_party() {
  // The unit table may be read after the HUD is built: the types are looked up once it is.
  if (hud_hero_types[0] == 0 && unit_res.count() > 0) find_hero_types();
  int32_t places[8] = {};
  const Unit* hero = live_unit(int32_t(player_controller.unit_recno));
  // Records are walked from the highest down and a later match overwrites an earlier one. If two
  // units share a hero type, the one with the lowest record number gets the place.
  for (int32_t r = unit_array.size(); r >= 1; --r) {
    const Unit* u = live_unit(r);
    // Members must be living units of the player's nation with a rank above 3 that are not hidden
    // from the command interface. Without a live player unit the party comes out empty.
    if (!u || !hero || u->nation_recno != hero->nation_recno || u->rank <= 3 ||
        u->hide_in_command_interface || u->is_dead())
      continue;
    for (int t = 0; t < 8; ++t)
      if (hud_hero_types[t] != 0 && hud_hero_types[t] == u->unit_type) places[t] = r;
  }
  party_count = 0;
  // Empty places are closed up here, so the party stays in the order of the hero names whatever
  // the record numbers are.
  for (int t = 0; t < 8; ++t)
    if (places[t]) party_units[party_count++] = places[t];
}

void MainGameInterface::draw_party_markers() {
  const int W = screen_w(), H = screen_h();
  const uint32_t now = now_ms();
  for (int i = 0; i < party_count; ++i) {
    const Unit* u = live_unit(party_units[i]);
    if (!u) continue;
    const int k = PARTY_SLOTS - party_count + i;
    // The same place as slot_x(k) + 71, so the arrows keep their spot beside the portrait at any
    // width.
    const int x = W - 660 + 92 * k;
    bool arrows[3] = {};
    if (u->level_up_shown) {
      // A marker time of 0 means the arrow cycle has not begun; the other branch sets it back to 0
      // so the next level-up starts from the first step.
      if (marker_time[k] == 0) marker_time[k] = now;
      // A step of 0 ms would divide by zero: the arrows then show steadily.
      const int p = unit_constants::levstep > 0
                        ? int(((now - marker_time[k]) / uint32_t(unit_constants::levstep)) % 4)
                        : 2;
      // The arrows build up from ARROW3 over a cycle of four steps: one arrow, two, three, then
      // none.
      arrows[2] = p <= 2;
      arrows[1] = p == 1 || p == 2;
      arrows[0] = p == 2;
    } else {
      if (u->skill_points != 0 || u->attribute_points != 0) arrows[0] = arrows[1] = arrows[2] = true;
      marker_time[k] = 0;
    }
    static constexpr const char* NAMES[3] = {"ARROW1", "ARROW2", "ARROW3"};
    static constexpr int Y[3] = {100, 92, 84};
    for (int j = 0; j < 3; ++j)
      if (arrows[j])
        screen_2d.draw_bitmap(int16_t(x), int16_t(H - Y[j]), LAYER, NAMES[j], maingame_table, WHITE, BLEND, 0,
                              0, 0);
  }
}

int32_t MainGameInterface::party_member_at(int32_t x, int32_t y) const {
  const int W = screen_w(), H = screen_h();
  for (int i = 0; i < party_count; ++i) {
    if (!live_unit(party_units[i])) continue;
    const int k = PARTY_SLOTS - party_count + i;
    // Measures from the portrait's middle, 46 pixels right of the slot's start. Middles lie 92
    // apart and the radius is 36, so two circles never overlap and the order of the search does
    // not matter. A miss gives 0.
    const float dx = float(x - (W - 685 + 92 * k)), dy = float(y - (H - 58));
    if (std::sqrt(dx * dx + dy * dy) <= 36.0f) return party_units[i];
  }
  return 0;
}

int16_t MainGameInterface::troop_average_morale(int32_t leader) const {
  const Unit* l = live_unit(leader);
  if (!l || !l->troop || l->troop->member_count() == 0) return 0;
  // The leader counts as well, which also keeps the divisor above 0. A leader at 80 with members
  // at 50 and 20 gives 150 / 3 = 50; members whose record is gone are passed over.
  int32_t sum = l->morale, n = 1;
  for (int32_t m : l->troop->members)
    if (const Unit* u = live_unit(m)) {
      sum += u->morale;
      ++n;
    }
  return int16_t(sum / n);
}

int16_t MainGameInterface::troop_main_class(int32_t leader) const {
  const Unit* l = live_unit(leader);
  if (!l || !l->troop) return 0;
  int counts[10] = {};
  int16_t best = 0;
  for (int32_t m : l->troop->members) {
    const Unit* u = live_unit(m);
    const UnitType* t = u ? type_of(*u) : nullptr;
    if (!t || t->unit_class < 0 || t->unit_class > 9) continue;
    ++counts[t->unit_class];
    // The comparison is strict, so on a tie the class that reached the count first stays. The
    // leader is not counted, and a troop without usable members gives 0.
    if (counts[t->unit_class] > counts[best]) best = t->unit_class;
  }
  return best;
}

// Finds the icon by the whole type name, ignoring case. A row may list two names for one icon,
// with null filling the unused place. An unlisted type gives null, and draw_target then leaves the
// icon out.
const char* MainGameInterface::unit_icon_key(const char* type_name) {
  struct Row {
    const char* names[2];
    const char* key;
  };
  static constexpr Row ROWS[] = {
      {{"TEMBRAVIN", nullptr}, "TEMBQXS"},
      {{"Batterram", nullptr}, "Batter"},
      {{"bombard", nullptr}, "bombard"},
      {{"CANNON", nullptr}, "canon"},
      {{"CROSSBOW", "AUTOBOW"}, "CROSSBOW"},
      {{"TROMIK", nullptr}, "TROMIK"},
      {{"AUTOBOW2", nullptr}, "CROSSBOW"},
      {{"TREBUCHET", nullptr}, "TRE"},
      {{"fauconneau", nullptr}, "FAU"},
      {{"SIEGE_TOWER", nullptr}, "SIEGE"},
      {{"GOLD_CART", "GOLD_CART5"}, "CART"},
      {{"MER_POLEMAN", nullptr}, "MPOLE"},
      {{"MER_POLEMAN_CAPTAIN", nullptr}, "MPOLECAP"},
      {{"MER_ARCHER", "MER_EX_ARCHER"}, "M_ARC"},
      {{"MER_ARCHER_CAPTAIN", "MER_EX_ARCHER_CAPTAIN"}, "M_ARCC"},
      {{"MER_LIGHT_INFANTRY", nullptr}, "mltinf"},
      {{"MER_LIGHT_INFANTRY_CAPTAIN", nullptr}, "mltinfc"},
      {{"LORD_GRENDA", nullptr}, "GRENDA"},
      {{"BUR_ARCHER", nullptr}, "BURA"},
      {{"BUR_ARCHER_CAPTAIN", nullptr}, "BURAC"},
      {{"BUR_HEAVYINFANTRY", nullptr}, "BURHI"},
      {{"BUR_HEAVYINFANTRY_CAPTAIN", nullptr}, "BURHIC"},
      {{"BUR_LIGHTINFANTRY", nullptr}, "BURLI"},
      {{"BUR_LIGHTINFANTRY_CAPTAIN", nullptr}, "BURLIC"},
      {{"Odel_de_la_serk", nullptr}, "ODELQXS"},
      {{"halvern_de_la_serk", nullptr}, "HALVQXS"},
      {{"Quenderoth", nullptr}, "QEN"},
      {{"CORWELDBRASK", "DESMARBRASK"}, "BRASK"},
      {{"Tamsolin", nullptr}, "PASCOVEL"},
      {{"HALMOOR", nullptr}, "HALMOOR"},
      {{"Anseld_the_good", nullptr}, "ANSELD"},
      {{"KRUVELLE", "DREVIK"}, "KRUVELLE"},
      {{"ENGLISH_ARCHER", nullptr}, "ENGA"},
      {{"ENGLISH_ARCHER_CAPTAIN", nullptr}, "ENGAC"},
      {{"ENGLISH_EX_ARCHER", nullptr}, "ENGA"},
      {{"ENGLISH_EX_ARCHER_CAPTAIN", nullptr}, "ENGAC"},
      {{"ENGLISH_HEAVY_INFANTRY", nullptr}, "ENGHI"},
      {{"ENGLISH_HEAVY_INFANTRY_CAPTAIN", nullptr}, "ENGHIC"},
      {{"ENGLISH_LIGHT_INFANTRY", nullptr}, "ENGLI"},
      {{"ENGLISH_LIGHT_INFANTRY_CAPTAIN", nullptr}, "ENGLIC"},
      {{"ENGLISH_POLEMAN", nullptr}, "ENGP"},
      {{"ENGLISH_POLEMAN_CAPTAIN", nullptr}, "ENGPC"},
      {{"ENGLISH_MACEMAN", nullptr}, "ENGM"},
      {{"ENGLISH_MACEMAN_CAPTAIN", nullptr}, "ENGMC"},
      {{"ENGLISH_CROSSBOW_MAN", nullptr}, "ENGC"},
      {{"ENGLISH_CROSSBOW_MAN_CAPTAIN", nullptr}, "ENGCC"},
      {{"HALVERN_MORTHAVE", nullptr}, "MORTHAVE"},
      {{"TREVIN", nullptr}, "TREVIN"},
      {{"ODEL_WICKERN", nullptr}, "WICKERN"},
  };
  if (!type_name) return nullptr;
  for (const Row& r : ROWS)
    for (const char* n : r.names)
      if (n && Misc::equal_nocase(type_name, n)) return r.key;
  return nullptr;
}

// ---- objective list -----------------------------------------------------------------------------

const char* MainGameInterface::label_text(int16_t label) {
  switch (label) {
    case LABEL_COMPLETED:
      return text_interf.maingame_1();
    case LABEL_FAILED:
      return text_interf.maingame_2();
    case LABEL_NEW:
      return text_interf.maingame_3();
    default:
      return "";
  }
}

int MainGameInterface::label_length(int16_t label) {
  // One more than the characters of the label, so a reveal count can run from nothing shown at the
  // full length down to 1 for the whole label, while 0 stays free for a row at rest.
  return int(std::strlen(label_text(label))) + 1;
}

int MainGameInterface::row_of(int32_t a) const {
  for (int i = 0; i < objectives.row_count; ++i)
    if (objectives.row_objective[i] == a + 1) return i;
  return -1;
}

// The list states are 0 hidden, 1 fading in over two seconds, 2 fading out over three, and 3 fully
// shown. A list already fading in or shown is left alone.
void MainGameInterface::show_list() {
  ObjectiveList& o = objectives;
  const uint32_t now = now_ms();
  if (o.list_state == 0) {
    o.list_state = 1;
    o.list_shown = 1;
    o.list_time = now;
    o.list_pinned = 0;
  } else if (o.list_state == 2) {
    // Turns a running fade-out round without a jump by choosing a start time that gives the same
    // strength. After 1500 ms of fading out it is 127.5, and a start time 1000 ms back gives 127.5
    // on the way in.
    const double out = 255.0 - double(now - o.list_time) / 3000.0 * 255.0;
    o.list_state = 1;
    o.list_shown = 1;
    o.list_pinned = 0;
    o.list_time = uint32_t(int64_t(double(now) - std::max(out, 0.0) * 2000.0 / 255.0));
  }
}

void MainGameInterface::show_objectives() {
  show_list();
}

// Toggles the list: hidden or fading out goes to fading in, shown or fading in goes to fading out.
void MainGameInterface::objective_key() {
  ObjectiveList& o = objectives;
  const uint32_t now = now_ms();
  switch (o.list_state) {
    case 0:
      o.list_shown = 1;
      o.list_time = now;
      o.list_state = 1;
      break;
    case 3:
      o.list_time = now;
      o.list_state = 2;
      break;
    case 1: {
      const double in = std::min(255.0, double(now - o.list_time) / 2000.0 * 255.0);
      o.list_state = 2;
      // The reverse of the step in show_list: 1000 ms into the fade-in the strength is 127.5, so
      // the fade-out is dated 1500 ms back and carries on from there.
      o.list_time = uint32_t(int64_t(double(now) - (255.0 - in) / 255.0 * 3000.0));
      break;
    }
    default: {
      const double out = std::max(0.0, 255.0 - double(now - o.list_time) / 3000.0 * 255.0);
      o.list_state = 1;
      o.list_shown = 1;
      o.list_time = uint32_t(int64_t(double(now) - out * 2000.0 / 255.0));
      break;
    }
  }
  // A list called up by the key is pinned, so the time limit in list_alpha does not close it.
  o.list_pinned = 1;
}

// Adds the row at the end without a label and without showing the list. Unlike push_objective it
// does not look for a row already holding the objective; a full list ignores the call.
void MainGameInterface::add_objective(int32_t a) {
  ObjectiveList& o = objectives;
  if (o.row_count >= MAX_ROWS) return;
  const int i = o.row_count;
  o.row_objective[i] = a + 1;
  o.row_label[i] = LABEL_NONE;
  o.row_reveal[i] = 0;
  o.row_time[i] = 0;
  ++o.row_count;
}

void MainGameInterface::push_objective(int32_t a) {
  ObjectiveList& o = objectives;
  if (row_of(a) >= 0 || o.row_count >= MAX_ROWS) return;
  // Rows are moved from the last one back, as going forward would copy row 0 over the others. The
  // test above leaves room for the extra row.
  for (int i = o.row_count; i > 0; --i) {
    o.row_objective[i] = o.row_objective[i - 1];
    o.row_label[i] = o.row_label[i - 1];
    o.row_reveal[i] = o.row_reveal[i - 1];
    o.row_time[i] = o.row_time[i - 1];
  }
  o.row_objective[0] = a + 1;
  ++o.row_count;
  if (quiet_objectives()) {
    o.row_reveal[0] = 0;
    o.row_time[0] = 0;
    o.row_label[0] = LABEL_NONE;
  } else {
    // The reveal starts at the full length and is counted down by draw_objectives, which spells
    // the label out.
    o.row_reveal[0] = int16_t(label_length(LABEL_NEW));
    o.row_time[0] = now_ms();
    o.row_label[0] = LABEL_NEW;
  }
  show_list();
}

void MainGameInterface::remove_objective(int32_t a) {
  ObjectiveList& o = objectives;
  const int row = row_of(a);
  if (row < 0) return;
  for (int i = row; i + 1 < o.row_count; ++i) {
    o.row_objective[i] = o.row_objective[i + 1];
    o.row_label[i] = o.row_label[i + 1];
    o.row_reveal[i] = o.row_reveal[i + 1];
    o.row_time[i] = o.row_time[i + 1];
  }
  --o.row_count;
  // The row left over at the end is cleared, since saving writes the objective numbers of the
  // whole array and not just the rows in use.
  o.row_objective[o.row_count] = 0;
  o.row_label[o.row_count] = LABEL_NONE;
  o.row_reveal[o.row_count] = 0;
  o.row_time[o.row_count] = 0;
}

void MainGameInterface::update_objective(int32_t a) {
  ObjectiveList& o = objectives;
  const int row = row_of(a);
  if (row < 0) return;
  // In the quiet stage the row keeps its present label, but the list is still brought up.
  if (!quiet_objectives()) {
    o.row_reveal[row] = int16_t(label_length(LABEL_NEW));
    o.row_time[row] = now_ms();
    o.row_label[row] = LABEL_NEW;
  }
  show_list();
}

void MainGameInterface::complete_objective(int32_t a) {
  ObjectiveList& o = objectives;
  const uint32_t now = now_ms();
  // Marks any row holding the objective. The row stays in the list until draw_objectives has shown
  // the label and faded it out.
  for (int i = 0; i < o.row_count; ++i)
    if (o.row_objective[i] == a + 1) {
      o.row_reveal[i] = int16_t(label_length(LABEL_COMPLETED));
      o.row_label[i] = LABEL_COMPLETED;
      o.row_time[i] = now;
    }
  // Set before show_list so that a shown list waits its full time again. A list on its way out is
  // taken as just started, with strength 255, and so returns at full strength.
  o.list_time = now;
  show_list();
}

void MainGameInterface::fail_objective(int32_t a) {
  ObjectiveList& o = objectives;
  const uint32_t now = now_ms();
  for (int i = 0; i < o.row_count; ++i)
    if (o.row_objective[i] == a + 1) {
      o.row_reveal[i] = int16_t(label_length(LABEL_FAILED));
      o.row_label[i] = LABEL_FAILED;
      o.row_time[i] = now;
    }
  // As for a completed objective, the renewed time gives the player the whole waiting period to
  // see the label.
  o.list_time = now;
  show_list();
}

// Gives the list's strength from 0 to 255 and also moves its state on, so it is more than a query.
// The answer -1 means that the fade-out has just ended and drawing should stop.
int MainGameInterface::list_alpha(uint32_t now) {
  ObjectiveList& o = objectives;
  switch (o.list_state) {
    case 1: {
      const int a = int(std::min(255.0, double(now - o.list_time) / 2000.0 * 255.0));
      if (a >= 255) o.list_state = 3;
      return a;
    }
    case 2: {
      const int a = int(std::max(0.0, 255.0 - double(now - o.list_time) / 3000.0 * 255.0));
      if (a <= 0) {
        o.list_state = 0;
        o.list_shown = 0;
        return -1;
      }
      return a;
    }
    case 3:
      // The time still counts from the start of the fade-in, so a list that faded in normally
      // stays at full strength for ten of these twelve seconds.
      if (!o.list_pinned && now - o.list_time >= 12000) {
        o.list_state = 2;
        o.list_time = now;
      }
      return 255;
    default:
      return 0;
  }
}

void MainGameInterface::draw_objectives() {
  ObjectiveList& o = objectives;
  if (!o.list_shown) {
    // Hiding the list through the flag also resets the state, so the next show_list begins a new
    // fade-in.
    o.list_state = 0;
    return;
  }
  const uint32_t now = now_ms();
  Scenario* scenario = script_imports.scenario();
  int r = 0;
  // Type 0 objectives come first and type 2 ones after them, with a line between when the first
  // group drew something. The row counter r runs on through both groups and stops at ten.
  for (int pass = 0; pass < 2; ++pass) {
    const int wanted_type = pass == 0 ? 0 : 2;
    const int drawn_before = r;
    bool line_drawn = false;
    for (int i = 0; i < o.row_count; ++i) {
      if (o.row_objective[i] <= 0 || r >= 10) continue;
      const EndCondition* ec = end_condition_of(o.row_objective[i]);
      // Rows whose condition is missing or disabled are passed over but stay in the list, and can
      // appear once the condition is enabled.
      if (!ec || !ec->enabled || ec->type != wanted_type) continue;
      // Asked per drawn row, so the fade does not advance while no row qualifies.
      const int A = list_alpha(now);
      if (A < 0) return;
      const int16_t label = o.row_label[i];
      const char* label_full = label_text(label);
      const int len = label_length(label);
      const int h = o.row_reveal[i];
      int row_alpha = A;
      int text_alpha = A;
      const char* shown_label = "";
      int colour[3] = {255, 255, 255};
      auto label_colour = [&]() {
        static constexpr int L[3][3] = {{242, 213, 49}, {255, 0, 0}, {0, 255, 0}};
        if (label < 0 || label > 2) return;
        // Moves each channel from white at the start of the reveal towards the label's colour.
        // With a length of 10 and a target of 0 the step is -25: reveal 10 gives 255 and reveal 1
        // gives 30.
        for (int c = 0; c < 3; ++c) colour[c] = 255 + ((L[label][c] - 255) / len) * (len - h);
      };
      if (h >= 2) {
        if (o.list_state == 3) {
          // Shows the tail of the label, one character more every 100 ms or so. A three-letter
          // label has length 4: reveal 4 shows nothing, 3 the last letter and 2 the last two. This
          // waits until the list is fully shown.
          const int from = std::min<int>(h - 1, int(std::strlen(label_full)));
          shown_label = label_full + from;
          label_colour();
          if (now - o.row_time[i] > 100) {
            --o.row_reveal[i];
            o.row_time[i] = now;
          }
        }
      } else if (h == 1 && label == LABEL_NEW) {
        shown_label = label_full;
        label_colour();
        // A fully spelled new label keeps its row at full strength, even if the list is fading,
        // for two seconds; then the label is dropped and the row stays.
        row_alpha = text_alpha = 255;
        if (int(255.0 - double(now - o.row_time[i]) / 2000.0 * 255.0) <= 0) {
          o.row_label[i] = LABEL_NONE;
          o.row_reveal[i] = 0;
          o.row_time[i] = 0;
        }
      } else if (h == 1 && (label == LABEL_COMPLETED || label == LABEL_FAILED)) {
        shown_label = label_full;
        label_colour();
        const int a2 = int(std::max(0.0, 255.0 - double(now - o.row_time[i]) / 2000.0 * 255.0));
        if (a2 <= 0) {
          // The stored number is one higher than the one remove_objective takes. Removal shifts
          // the rows under this loop, so drawing stops here and the rest follows at the next call.
          remove_objective(o.row_objective[i] - 1);
          return;
        }
        row_alpha = text_alpha = a2;
      }
      if (pass == 1 && !line_drawn) {
        if (drawn_before > 0)
          screen_2d.draw_bitmap(0, int16_t(147 + 20 * r), LAYER, "LINE", maingame_table,
                                Colour(255, 255, 255, row_alpha), BLEND, 0, 2, 1);
        line_drawn = true;
      }
      char text[320];
      int n = std::snprintf(text, sizeof text, "%s%s", shown_label, ec->description ? ec->description : "");
      // snprintf returns the length it wanted, not the one written. For a wish of 400 characters n
      // becomes 319, so the suffix below gets one byte and adds nothing instead of writing past
      // the buffer.
      n = std::clamp(n, 0, int(sizeof text) - 1);
      std::snprintf(text + n, sizeof text - size_t(n), "%s", objective_suffix(ec->para1, scenario).c_str());
      screen_2d.draw_bitmap(0, int16_t(148 + 20 * r), LAYER, (r & 1) ? "DARKBAR" : "LIGHTBAR", maingame_table,
                            Colour(255, 255, 255, row_alpha), BLEND, 0, 2, 1);
      font_goudy12_bold_black.draw_text(5, 151 + 20 * r, LAYER, text,
                                        Colour(colour[0], colour[1], colour[2], text_alpha), -1, 0, 1, 2, 1);
      ++r;
    }
  }
}

std::string MainGameInterface::objective_suffix(int32_t para1, const Scenario* scenario) {
  if (!scenario) return {};
  if (para1 == 1) {
    // Once the time has passed the minutes stay at 0.
    const int64_t left_s = int64_t(scenario->objective_count_time) - scenario->count_time[0] / 1000;
    return text_interf.maingame_5(int32_t(std::max<int64_t>(left_s, 0) / 60));
  }
  if (para1 == 2) return text_interf.maingame_6(scenario->rescue_count, scenario->rescue_limit);
  return {};
}

// ---- saved games --------------------------------------------------------------------------------

namespace {

// An array of 2- or 4-byte numbers as one record.
template <class T>
int write_values(SaveWriter& w, const T* values, size_t n) {
  // Values are laid out through the byte writer instead of copied from memory, and read_values
  // takes them back at the same widths. The element count is not stored, so both sides must use
  // the same one.
  std::vector<uint8_t> out;
  bytes::Writer b(out);
  for (size_t i = 0; i < n; ++i) {
    if constexpr (sizeof(T) == 2)
      b.u16(static_cast<uint16_t>(values[i]));
    else
      b.u32(static_cast<uint32_t>(values[i]));
  }
  return w.record(out);
}

template <class T>
int read_values(SaveReader& r, T* values, size_t n) {
  std::vector<uint8_t> raw(sizeof(T) * n);
  // The record goes into a buffer first, so a failed read leaves the caller's values untouched.
  if (!r.record(raw.data(), raw.size())) return 0;
  for (size_t i = 0; i < n; ++i) {
    if constexpr (sizeof(T) == 2)
      values[i] = static_cast<T>(bytes::get_u16(raw.data() + i * 2));
    else
      values[i] = static_cast<T>(bytes::get_u32(raw.data() + i * 4));
  }
  return 1;
}

}  // namespace

int MainGameInterface::write(SaveWriter& w) const {
  const ObjectiveList& o = objectives;
  const int32_t state[1] = {o.list_state};
  const uint32_t time[1] = {o.list_time};
  const int16_t rows[1] = {o.row_count};
  // The order and sizes of these records are the file format and must match read step by step. The
  // chain stops at the first failure. Reveal, label and time cover SAVED_ROWS rows, the objective
  // numbers MAX_ROWS.
  return w.record(&o.list_shown, 1) && w.record(&o.list_pinned, 1) && write_values(w, state, 1) &&
         write_values(w, time, 1) && write_values(w, o.row_reveal, SAVED_ROWS) &&
         write_values(w, o.row_label, SAVED_ROWS) && write_values(w, rows, 1) &&
         write_values(w, o.row_time, SAVED_ROWS) && write_values(w, o.row_objective, MAX_ROWS);
}

int MainGameInterface::read(SaveReader& r) {
  // Rows past the saved twenty come back without a label rather than with what they held before.
  ObjectiveList o;
  for (int16_t& l : o.row_label) l = LABEL_NONE;
  int32_t state[1] = {};
  uint32_t time[1] = {};
  int16_t rows[1] = {};
  if (!(r.record(&o.list_shown, 1) && r.record(&o.list_pinned, 1) && read_values(r, state, 1) &&
        read_values(r, time, 1) && read_values(r, o.row_reveal, SAVED_ROWS) &&
        read_values(r, o.row_label, SAVED_ROWS) && read_values(r, rows, 1) &&
        read_values(r, o.row_time, SAVED_ROWS) && read_values(r, o.row_objective, MAX_ROWS)))
    return 0;
  o.list_state = state[0];
  o.list_time = time[0];
  o.row_count = rows[0];
  // The count is used as a loop limit on arrays of MAX_ROWS, so a damaged value is refused before
  // it can index past them. The list is still a local copy at this point.
  if (o.row_count < 0 || o.row_count > MAX_ROWS)
    return r.fail("the objective list's row count is outside 0 to 40");
  for (int32_t n : o.row_objective)
    if (n < 0 || n > MAX_ROWS) return r.fail("an objective list row names an objective outside 0 to 40");
  // Taken over after the checks have passed, so a failed load leaves the present list as it was.
  objectives = o;
  return 1;
}
