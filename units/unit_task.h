// The task a unit has been told to do, and the task codes that scripts, map entries, the command
// mode and the units themselves give.
#pragma once

#include <cstdint>

struct UnitTask {
  // Codes by name; 0 is no task (also an unknown name). 16 and 19 are never produced by a name: 19
  // is the command mode's move to a formation position.
  enum Code : int32_t {
    NONE = 0,
    ATTACK_PLACE = 1,
    ATTACK_UNIT = 2,
    RECRUIT_TROOP = 3,
    HELP_TROOP = 4,
    FLEE = 5,
    DEFEND_PLACE = 6,
    IDLE = 7,
    TOWER_ATTACK = 8,
    SCOUT = 9,
    FOLLOW_UNIT = 10,
    RETREAT = 11,
    RTS_MOVE_TO = 12,
    RTS_ATTACK_UNIT = 13,
    APPROACH_PLACE = 14,
    LARGE_WEAPON_PUSH = 15,
    RTS_ATTACK_ITEM = 17,
    DEFEND_UNIT = 18,
    FORMATION_MOVE = 19,
    SPECIAL = 100,  // "SPECIAL" n is SPECIAL + n
  };

  int32_t code = NONE;
  int8_t priority = 0;
  int32_t param1 = 0, param2 = 0, param3 = 0;
  uint32_t expiry = 0;  // game-clock ms after which the task lapses; 0 never
  int32_t state = 0;

  // The hold order's marker: no code, priority 0, first parameter 1.
  static UnitTask hold_marker() {
    UnitTask t;
    t.param1 = 1;
    return t;
  }
  bool is_hold_marker() const { return code == NONE && param1 != 0; }

  // Stores the values as given; the state starts again at 0.
  void init(int32_t code, int8_t priority, int32_t param1, int32_t param2, int32_t param3, uint32_t expiry);

  // The code of a task name, case ignored; 0 when unknown. A name holding "SPECIAL" is SPECIAL plus
  // the number read from its eighth character on. The caller's text is left as it is.
  static int32_t parse_code(const char* name);
};
