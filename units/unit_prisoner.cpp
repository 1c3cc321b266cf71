// Prisoners: made captive by scripts, freed by scripts or the hero.
#include "items/unit_equipment.h"
#include "units/action_codes.h"
#include "units/unit.h"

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
