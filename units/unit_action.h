// The actions queued in a unit. Until its subsystem fills it in, only the action names are known.
#pragma once

#include <cstdint>

struct UnitAction {
  enum Type : int32_t {
    NONE = 0,
    COMBO_ATTACK = 1,
    SHOOT = 2,
    JUMP = 3,
    BLOCK = 4,
    MOVE = 5,
    SHIFT = 6,
    MOVE_TO_TARGET = 7,
    MOVE_TO_RELATIVE_TARGET = 8,
    MOVE_ON_TRACK = 9,
    TURN = 10,
    IDLE = 11,
    APPROACH_ENEMY = 12,
    APPROACH_ITEM = 13,
    APPROACH_PLACE = 14,
    FOLLOW_FORMATION = 15,
    FOLLOW_UNIT = 16,
    GATE_OPEN = 17,
    RECRUIT_TROOP = 18,
    DOWN_ATTACK = 19,
    ENERGY_ATTACK = 20,
    RUSH_ATTACK = 21,
    SPECIAL_MOVEMENT = 22,
  };

  // The type of an action name, case ignored; NONE when unknown.
  static int32_t parse_type(const char* name);
};
