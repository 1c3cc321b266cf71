#include "units/unit_action.h"

#include <strings.h>

namespace {

// In type order: the name of type n stands at n - 1.
constexpr const char* action_names[] = {
    "COMBO_ATTACK",
    "SHOOT",
    "JUMP",
    "BLOCK",
    "MOVE",
    "SHIFT",
    "MOVE_TO_TARGET",
    "MOVE_TO_RELATIVE_TARGET",
    "MOVE_ON_TRACK",
    "TURN",
    "IDLE",
    "APPROACH_ENEMY",
    "APPROACH_ITEM",
    "APPROACH_PLACE",
    "FOLLOW_FORMATION",
    "FOLLOW_UNIT",
    "GATE_OPEN",
    "RECRUIT_TROOP",
    "DOWN_ATTACK",
    "ENERGY_ATTACK",
    "RUSH_ATTACK",
    "SPECIAL_MOVEMENT",
};
static_assert(sizeof(action_names) / sizeof(action_names[0]) == UnitAction::SPECIAL_MOVEMENT);

}  // namespace

int32_t UnitAction::parse_type(const char* name) {
  if (!name) return NONE;
  for (int32_t i = 0; i < SPECIAL_MOVEMENT; ++i)
    if (strcasecmp(name, action_names[i]) == 0) return i + 1;
  return NONE;
}
