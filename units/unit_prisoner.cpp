// Prisoners and mercenaries: made captive by scripts, freed by scripts or the hero; hired for gold.
#include <strings.h>

#include <algorithm>
#include <cmath>

#include "items/unit_equipment.h"
#include "media/sound_man.h"
#include "units/action_codes.h"
#include "units/troop.h"
#include "units/unit.h"
#include "units/unit_action_queue.h"
#include "units/unit_array.h"
#include "units/unit_constants.h"
#include "units/unit_res.h"
#include "units/unit_state.h"
#include "units/units_imports.h"

void Unit::set_prisoner(int32_t state, int16_t tied_value) {
  if (prisoner && action == act::IDLE_T) return;
  stop(0, 1);
  // Only a unit shown with its animations can stand tied.
  const int16_t idle = anim_group && tied_value ? act::IDLE_T : act::IDLE;
  if (can_set_action(idle)) set_action(idle, 0, 0);
  prisoner = static_cast<uint8_t>(state);
  tied = static_cast<uint8_t>(tied_value & 0xFF);
  set_hand_item(0, 0, false, nullptr);
  set_hand_item(0, 0, true, nullptr);
}

void Unit::free_prisoner() {
  if (!prisoner) return;
  for (int hand = 0; hand < 2; ++hand)
    if (const ItemEntry* e = equipment ? equipment->hand_item(hand) : nullptr; e && e->type)
      take_hand_weapon(hand, e->type);
  prisoner = 0;
  tied = 0;
  stop(0, 1);
}

// ---- mercenaries ---------------------------------------------------------------------------------

void Unit::leave_engine_crew() const {
  Unit* engine = manned_engine ? unit_array[manned_engine] : nullptr;
  const UnitType* et = engine ? unit_res[engine->unit_type] : nullptr;
  if (!et || engine_slot < 0 || engine_slot >= et->crew_slot_count()) return;
  const size_t s = size_t(engine_slot);
  if (s < engine->crew.size() && engine->crew[s] == recno) engine->crew[s] = 0;
  if (s < engine->crew_b.size() && engine->crew_b[s] == recno) engine->crew_b[s] = 0;
}

int64_t Unit::hire_price() const {
  const double factor = std::max(double(level - 21) / 10.0 + 1.0, 0.5);
  const int32_t rate = rank < RANK_CAPTAIN ? unit_constants::bri_comm : unit_constants::bri_capt;
  double price = std::trunc(double(hit_point) * double(rate) * factor);
  const UnitType* t = unit_res[unit_type];
  if (t && (strcasecmp(t->name, "MER_EX_ARCHER") == 0 || strcasecmp(t->name, "MER_EX_ARCHER_CAPTAIN") == 0))
    price = std::trunc(price * 1.6);
  // Hit points and rates are 32-bit, so the product stays far inside 64 bits; a unit with hit points
  // below 0 costs nothing rather than paying the hirer.
  return std::max<int64_t>(static_cast<int64_t>(price), 0);
}

bool Unit::hire_mercenary(int32_t hirer_recno) {
  Unit* hirer = unit_array[hirer_recno];
  if (can_bribe != 1 || !hirer) return false;
  const int64_t price = hire_price();
  if (int64_t{units_imports.player_gold()} < price) {
    units_imports.gold_short();
    return false;
  }
  if (!hirer->is_hostile_to(int16_t(recno))) return false;
  // The gold covers the price, so it fits in 32 bits.
  units_imports.spend_gold(int32_t(price));

  if (manned_engine) {
    leave_engine_crew();
    engine_slot = 0;
    manned_engine = 0;
    set_hand_item(0, 0, false, nullptr);
    get_default_weapon(recno);
  }
  // A captain's men stay behind on the old side; a soldier leaves its captain.
  if (troop) {
    const std::vector<int32_t> members = troop->members;
    for (const int32_t m : members)
      if (Unit* member = unit_array[m]) member->leave_leader();
  } else {
    leave_leader();
  }
  set_nation(hirer->nation_recno);
  clear_task();
  if (action_queue) {
    action_queue->end_current(*this);
    action_queue.reset();
  }
  reset_path();

  target_recno = 0;
  search_item = 0;
  aim_unit = 0;
  for (int32_t r = 1; r <= unit_array.size(); ++r) {
    Unit* other = unit_array[r];
    if (!other || !world_scene || other->scene_links.scene != world_scene) continue;
    if (other->target_recno == recno) other->target_recno = 0;
    if (other->aim_unit == recno) other->aim_unit = 0;
  }
  if (rank < RANK_CAPTAIN) {
    const int32_t members = hirer->troop ? hirer->troop->member_count() : 0;
    if (members < hirer->max_troop_size()) join_leader(int16_t(hirer_recno));
  }
  can_bribe = 2;
  units_imports.mercenary_hired(int32_t(price));
  sound_man.play_sound("RTS_OTHER_NARRATOR_001");
  return true;
}
