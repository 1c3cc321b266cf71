// Scenario progress: the game object's logic step while a battle runs, its end-condition slots and
// the scenario flag words.
#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "control/player_controller.h"
#include "flow/battle.h"
#include "flow/facility_services.h"
#include "flow/game.h"
#include "flow/sys.h"
#include "foundation/error_reporter.h"
#include "foundation/frame_clock.h"
#include "foundation/mem.h"
#include "game/game_date.h"
#include "game/place_array.h"
#include "game/profile.h"
#include "game/profile_array.h"
#include "game/territory_array.h"
#include "items/facility_array.h"
#include "items/modify_item_array.h"
#include "items/throw_item_array.h"
#include "nations/nation_array.h"
#include "nations/talk_res.h"
#include "screens/main_game_interface.h"
#include "screens/vict_interface.h"
#include "script/dialog_box_manager.h"
#include "script/script.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"
#include "units/units_imports.h"
#include "world/light_system.h"

namespace {

constexpr int TYPE_REQUIRED = 0, TYPE_LOSING = 1, TYPE_OPTIONAL = 2, TYPE_MET_AT_VICTORY = 3;
constexpr int FINISH_OPEN = 0, FINISH_WIN = 1, FINISH_LOSE = 2;
// Open optional objectives stay open at this scenario's victory.
constexpr int SCENARIO_KEEPS_OPTIONALS = 5;

void copy_list(const std::vector<int16_t>& from, int16_t*& list, int32_t& count, int32_t& capacity) {
  if (list) mem_del(list);
  list = nullptr;
  count = capacity = 0;
  if (from.empty()) return;
  capacity = static_cast<int32_t>(from.size());
  list = static_cast<int16_t*>(mem_get(from.size() * sizeof(int16_t)));
  std::copy(from.begin(), from.end(), list);
  count = capacity;
}

// The relation status of two nations, -1 when either has no entry.
int nation_relation(int32_t a, int32_t b) {
  return nation_array.relation_status(a, b);
}

// An experience award reaches every party hero of general rank, the last record first.
void award_experience(int32_t amount) {
  for (int32_t recno = unit_array.size(); recno >= 1; --recno) {
    Unit* u = unit_array[recno];
    const UnitType* type = u ? unit_res[u->unit_type] : nullptr;
    if (type && u->rank >= RANK_GENERAL && is_hero_name(type->name)) u->gain_experience(amount, true, false);
  }
}

// Flag numbers run from 1 to 32. A script line that names another is told once.
bool flag_number_ok(int n, const char* script, int line) {
  if (n >= 1 && n <= 32) return true;
  static std::set<std::pair<std::string, int>> told;
  const std::string name = script ? script : "a script";
  if (told.emplace(name, line).second)
    error_reporter.note("%s line %d: the flag number %d is outside 1 to 32; the flag is neither set nor read",
                        name.c_str(), line, n);
  return false;
}

}  // namespace

void Game::load_unique_items_from_profile(const Profile& profile) {
  copy_list(profile.unique_items, unique_items, unique_count, unique_capacity);
}

void Game::load_known_items_from_profile(const Profile& profile) {
  copy_list(profile.known_items, known_items, known_count, known_capacity);
}

void Game::save_unique_items_to_profile(Profile& profile) const {
  profile.unique_items.assign(unique_items, unique_items + (unique_items ? unique_count : 0));
  profile.changed = true;
}

void Game::save_known_items_to_profile(Profile& profile) const {
  profile.known_items.assign(known_items, known_items + (known_items ? known_count : 0));
  profile.changed = true;
}

void Game::store_campaign_in_profile() {
  Profile* profile = profile_array.current();
  if (!profile) return;
  unit_array.store_generals_in_profile();
  scenario.store_fallen_in_profile(*profile, [](int16_t type) {
    const UnitType* t = type > 0 ? unit_res[type] : nullptr;
    return std::string(t ? t->name : "");
  });
  save_unique_items_to_profile(*profile);
  save_known_items_to_profile(*profile);
  profile->gold = gold;
  profile->play_time = total_play_time;
  profile->command_points = player_controller.command_points;
  profile->save();
}

int Game::add_end_condition() {
  if (end_condition_count > END_CONDITIONS - 1) return 0;
  EndCondition& slot = end_conditions[end_condition_count];
  slot.clear();
  slot.enabled = 1;
  ++end_condition_count;
  return end_condition_count;
}

int Game::del_end_condition() {
  if (end_condition_count < 1) return 0;
  end_conditions[end_condition_count - 1].clear();
  --end_condition_count;
  return end_condition_count;
}

int Game::remove_end_condition(int i) {
  if (end_condition_count < 1) return 0;
  if (i >= 0 && i < END_CONDITIONS) end_conditions[i].clear();
  return end_condition_count;
}

ScenarioPart* Game::current_part_record() {
  return scenario.current_part();
}

void Game::set_flag_bit(int word, int n, int value, const char* script, int line) {
  ScenarioPart* part = current_part_record();
  if (!part || word < 0 || word > 3 || !flag_number_ok(n, script, line)) return;
  const uint32_t bit = 1u << (n - 1);
  uint32_t& w = part->flags[word];
  w = value != 0 ? w | bit : w & ~bit;
}

int Game::get_flag_bit(int word, int n, const char* script, int line) {
  const ScenarioPart* part = current_part_record();
  if (!part || word < 0 || word > 3 || !flag_number_ok(n, script, line)) return 0;
  return static_cast<int>((part->flags[word] >> (n - 1)) & 1u);
}

void Game::reset_scenario_event_bit_flag() {
  if (ScenarioPart* part = current_part_record()) part->flags[1] = 0;
}

void Game::process() {
  const uint32_t frame_ms = static_cast<uint32_t>(std::max<int32_t>(frame_clock.game_elapsed_ms, 0));
  // A part switch asked for in an earlier pass; this pass does nothing else. A request made by the
  // script below waits for the next pass, so the script's own step ends before its part does.
  // The new part loads behind the load screen, as a new game's first part does: the screen enters
  // it and leads into play, or names why it cannot start and returns to the main menu.
  if (scenario.number != 0 && scenario.current != scenario.requested) {
    battle.start(scenario.number, scenario.requested, 0);
    sys.set_state(AppState::scenario_loading);
    return;
  }
  // 1. Challenge timers.
  auto count_down = [frame_ms](uint32_t& ms) { ms = ms > frame_ms ? ms - frame_ms : 0; };
  if (scenario.mode() == Scenario::TRAINING) {
    count_down(challenge_duration);
  } else {
    for (auto& row : challenge_restart)
      for (uint32_t& ms : row) count_down(ms);
  }
  // 2. One step of the part's script.
  if (end_state != 2) {
    if (ScenarioPart* part = current_part_record(); part && part->script) part->script->execute();
  }
  // 3. The countdown.
  scenario.update_countdown(frame_ms, battle.is_running(), sys.game_speed != 0.0f, get_cut_scene_flag() != 0,
                            end_state);
  // 4. Objectives.
  if (end_state == 0 && end_condition_count != 0) {
    for (int i = 0; i < end_condition_count; ++i) {
      EndCondition& c = end_conditions[i];
      if (!c.description || (c.type != TYPE_REQUIRED && c.type != TYPE_OPTIONAL) || c.finish != FINISH_WIN ||
          c.awarded)
        continue;
      c.awarded = 1;
      if (c.gold_award != 0) gold += c.gold_award;
      if (c.experience_award != 0) award_experience(c.experience_award);
    }
    bool all_met = true;
    for (int i = 0; i < end_condition_count; ++i) {
      const EndCondition& c = end_conditions[i];
      if (c.enabled && c.description && c.type == TYPE_REQUIRED && c.finish != FINISH_WIN) all_met = false;
    }
    for (int i = 0; i < end_condition_count; ++i) {
      const EndCondition& c = end_conditions[i];
      if (c.description && c.enabled && c.type == TYPE_LOSING && c.finish == FINISH_LOSE) {
        end_state = 2;
        all_met = false;
      }
    }
    if (!all_met)
      victory_time = 0;
    else if (victory_time == 0)
      victory_time = frame_clock.game_ms;
  }
  // 5. Victory after the delay, never during a cut scene.
  if (end_state == 0 && victory_time != 0 && frame_clock.game_ms - victory_time >= victory_delay &&
      !get_cut_scene_flag()) {
    end_state = 1;
    for (int i = 0; i < end_condition_count; ++i)
      if (end_conditions[i].enabled && end_conditions[i].type == TYPE_MET_AT_VICTORY)
        end_conditions[i].finish = FINISH_WIN;
    if (scenario.number != SCENARIO_KEEPS_OPTIONALS && end_condition_count != 0)
      for (int i = 0; i < end_condition_count; ++i) {
        EndCondition& c = end_conditions[i];
        if (c.enabled && c.type == TYPE_OPTIONAL && c.description && c.finish == FINISH_OPEN)
          c.finish = FINISH_LOSE;
      }
    if (!vict_interface.is_active()) vict_interface.open();
  }
}

void Game::start_calendar() {
  game_info.init(2002, 1, 1);
}

void Game::run_calendar() {
  const CalendarSteps due = game_info.advance(frame_clock.game_elapsed_ms, sys.game_speed);
  if (due.daily) {
    nation_array.next_day();
    light_system.roll_weather(game_info.day_clock());
    talk_res.next_day();
  }
  if (due.monthly) nation_array.next_month();
  if (due.yearly) nation_array.next_year();
}

void Game::play_tick() {
  run_calendar();
  // The projectiles after the units have shot this frame, before their hits reach anyone.
  throw_item_array.process();
  process_triggers();
  // The items changing over time, once the triggers have reached them: finished ones are deleted.
  modify_item_array.process();
  const uint32_t frame_ms = static_cast<uint32_t>(std::max<int32_t>(frame_clock.game_elapsed_ms, 0));
  place_array.process(frame_ms);
  process_facilities();
  // The territories see the units as they stand.
  TerritoryUnits units;
  units.relation = nation_relation;
  if (Unit* hero = unit_array[units_imports.controlled_unit()]) {
    units.has_controlled = true;
    units.controlled_x = hero->position.x;
    units.controlled_y = hero->position.y;
    units.controlled_territory = &hero->territory_recno;
  }
  for (int32_t recno = unit_array.size(); recno >= 1; --recno) {
    const Unit* u = unit_array[recno];
    if (!u) continue;
    const UnitType* t = unit_res[u->unit_type];
    TerritoryUnits::Unit seen;
    seen.x = u->position.x;
    seen.y = u->position.y;
    seen.nation = u->nation_recno;
    seen.update_tier = u->update_tier;
    seen.type_kind = t ? t->kind : 0;
    seen.type_class = t ? t->unit_class : 0;
    seen.prisoner = u->is_prisoner() != 0;
    seen.dead = u->is_dead();
    units.units.push_back(seen);
  }
  territory_array.process(units, frame_clock.game_ms);
  process();
  dialog_box_manager.animate();
  if (battle.is_running() && end_state == 0)
    scenario.play_time += static_cast<int32_t>(frame_clock.elapsed_ms);
}
