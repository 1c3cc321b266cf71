// The command prompt in the running program: "~" opens it once unlocked, it takes the frame's key
// while open (the game is paused meanwhile), and the display pass draws it over everything. Its
// command words reach the game's gold and the units; levels and the minimap come with their
// subsystems.
#include <algorithm>
#include <string>

#include "data/nation_res.h"
#include "engine3d/colour.h"
#include "flow/game.h"
#include "flow/sys.h"
#include "foundation/frame_clock.h"
#include "game/command_prompt.h"
#include "gui/font_2d.h"
#include "gui/renderer_2d.h"
#include "nations/nation_array.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_constants.h"
#include "units/units_imports.h"

namespace {

constexpr int LAYER = 9;
constexpr int BACKDROP_ALPHA = 90;

// Units are held by record number, never by pointer: each call looks the record up again. When a
// unit is gone, the queries answer 0 and the setters do nothing, so a command naming a stale
// record is harmless to the caller.
class GameCheatTargets final : public CheatTargets {
 public:
  int32_t& gold() override { return game.gold; }
  // The slot is checked first, so a nonzero answer names a unit that exists at this moment; 0
  // means there is no hero to act on.
  int hero() override {
    return unit_array[units_imports.controlled_unit()] ? units_imports.controlled_unit() : 0;
  }
  int unit_by_name(const char* name) override { return unit_array.find_by_name(name); }
  int32_t max_hit_points(int unit) override {
    const Unit* u = unit_array[unit];
    return u ? u->max_hit_point() : 0;
  }
  int32_t max_energy(int unit) override {
    const Unit* u = unit_array[unit];
    return u ? u->max_energy_point() : 0;
  }
  // The stats as the unit has them, with what its equipment adds; setting one sets the base that
  // gives that value with the same bonus.
  int32_t stat(int unit, Stat s) override {
    const Unit* u = unit_array[unit];
    if (!u) return 0;
    switch (s) {
      case MAX_HIT_POINTS_BASE:
        return u->max_hit_point();
      case HIT_POINTS:
        return u->hit_point;
      case MAX_ENERGY_BASE:
        return u->max_energy_point();
      case ENERGY:
        return u->energy_point;
      case STRENGTH:
        return u->strength();
      case DEFENSE:
        return u->defense();
      case DEXTERITY:
        return u->dexterity();
      case LEADERSHIP:
        return u->leadership();
    }
    // A stat outside the cases reads as 0, the same answer as for an empty slot.
    return 0;
  }
  void set_stat(int unit, Stat s, int32_t value) override {
    Unit* u = unit_array[unit];
    if (!u) return;
    // The bonus is what the getter shows minus the base, and it is taken off the wanted value.
    // With strength() at 70 over a base of 50 the bonus is 20, so asking for 100 stores a base of
    // 80, and asking for 10 stores -10. The sums run in 64 bits, so extreme values cannot overflow
    // before they are clamped.
    const auto base_for = [value](int32_t with_bonus, int32_t base) {
      return int64_t{value} - (int64_t{with_bonus} - base);
    };
    const auto wide = [](int64_t v) {
      return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    // Clamping comes before the narrowing cast, which would otherwise wrap: 40000 without a bonus
    // is stored as 32767, not as a negative number.
    const auto small = [](int64_t v) {
      return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
    };
    switch (s) {
      case MAX_HIT_POINTS_BASE:
        // Only the base changes here; the current hit points keep their value until HIT_POINTS is
        // set.
        u->max_hit_point_base = wide(base_for(u->max_hit_point(), u->max_hit_point_base));
        break;
      case HIT_POINTS:
        u->set_hit_point(value);
        break;
      case MAX_ENERGY_BASE:
        u->max_energy_point_base = wide(base_for(u->max_energy_point(), u->max_energy_point_base));
        break;
      case ENERGY:
        u->set_energy_point(value);
        break;
      case STRENGTH:
        u->strength_base = small(base_for(u->strength(), u->strength_base));
        break;
      case DEFENSE:
        u->defense_base = small(base_for(u->defense(), u->defense_base));
        break;
      case DEXTERITY:
        u->dexterity_base = small(base_for(u->dexterity(), u->dexterity_base));
        break;
      case LEADERSHIP:
        u->leadership_base = small(base_for(u->leadership(), u->leadership_base));
        break;
    }
  }
  int32_t hit_points_per_strength() override { return unit_constants::str_hp; }
  int32_t hit_points_per_defense() override { return unit_constants::def_hp; }
  void set_invulnerable(int unit, int32_t ms) override {
    // Invulnerable until that game time; 0 ends it.
    if (Unit* u = unit_array[unit])
      u->invincibility_time = ms ? static_cast<int32_t>(frame_clock.game_ms) + ms : 0;
  }
  // The name leads to a resource code and that to a nation record, with 0 as "not found" at both
  // steps; a null name counts as not found. False is answered before any unit is touched. True
  // means that the nation exists, even if it has no units.
  bool set_nation_invulnerable(const char* name, int32_t ms) override {
    const int code = name ? nation_res.find(name) : 0;
    const int nation = code ? nation_array.find_by_res_id(code) : 0;
    if (!nation || nation_array.is_nation_deleted(nation)) return false;
    // Records count from 1 and may have empty slots, hence the null test before the nation is
    // compared.
    for (int32_t i = 1; i <= unit_array.size(); ++i)
      if (const Unit* u = unit_array[i]; u && u->nation_recno == nation) set_invulnerable(i, ms);
    return true;
  }
  void set_level(int unit, int level) override {
    if (Unit* u = unit_array[unit]) u->set_level(level);
  }
  void set_fog_of_war(bool on) override { fog = on; }
  bool fog_of_war() override { return fog; }

  bool fog = true;
};

GameCheatTargets prompt_targets;

}  // namespace

CheatTargets& Game::cheat_targets() {
  return prompt_targets;
}

// Answers 1 when the prompt took the key and 0 when the key is left to the rest of the game. An
// open prompt takes each key, including the one that closes it.
int Game::command_prompt_input(int key) {
  CommandPrompt& p = command_prompt;
  if (!p.is_active()) {
    if (key != CommandPrompt::KEY_OPEN || !p.unlocked) return 0;
    p.open();
    // The speed has to be saved before it is set to 0, or closing the prompt would restore 0 and
    // leave the game standing still.
    p.saved_speed = sys.game_speed;
    sys.set_game_speed(0.0f);
    return 1;
  }
  // The key may close the prompt, so its state is asked again afterwards and the saved speed
  // returns within the same call.
  p.input(key, prompt_targets);
  if (!p.is_active()) sys.set_game_speed(p.saved_speed);
  return 1;
}

void Game::draw_command_prompt() {
  const CommandPrompt& p = command_prompt;
  if (!p.is_active()) return;
  // The backdrop is black at alpha 90 of 255, about a third opaque, and is drawn even when there
  // is no font for the text.
  screen_2d.draw_quad(p.left, p.top, p.right, p.bottom, LAYER, Colour(0, 0, 0, BACKDROP_ALPHA), nullptr,
                      Renderer2D::BLEND_NORMAL, 0, 0, 0);
  if (!p.font) return;
  // One line is kept for the text being typed. With a line_count of 10 and 25 entries, 9 are
  // shown, numbers 16 to 24; with 3 entries all of them are shown.
  const int shown = std::min(p.line_count - 1, p.history_count);
  int y = p.top + 5;
  const Colour white(255, 255, 255, 255);
  for (int i = p.history_count - shown; i < p.history_count; ++i, y += CommandPrompt::LINE_HEIGHT)
    p.font->draw_text(p.left + 10, y, LAYER, (std::string("> ") + p.history[i]).c_str(), white);
  // The loop leaves y just below the last entry shown, so the typed line follows the history, or
  // stands at the top when there is none.
  p.font->draw_text(p.left + 10, y, LAYER, (std::string("> ") + p.input_text).c_str(), white);
}
