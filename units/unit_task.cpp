/*
 * Fills in a unit's task and turns a task name from text into its code. parse_code() tries the
 * fixed names first, then any name containing SPECIAL, whose number is added to the SPECIAL code;
 * anything else, null included, gives NONE.
 */
#include "units/unit_task.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "foundation/error_reporter.h"

namespace {

struct TaskName {
  const char* name;
  int32_t code;
};

// Searched in this order; the first whole-name match wins.
constexpr TaskName task_names[] = {
    {"ATTACK_PLACE", UnitTask::ATTACK_PLACE},
    {"ATTACK_UNIT", UnitTask::ATTACK_UNIT},
    {"RECRUIT_TROOP", UnitTask::RECRUIT_TROOP},
    {"HELP_TROOP", UnitTask::HELP_TROOP},
    {"FLEE", UnitTask::FLEE},
    {"DEFEND_PLACE", UnitTask::DEFEND_PLACE},
    {"IDLE", UnitTask::IDLE},
    {"TOWER_ATTACK", UnitTask::TOWER_ATTACK},
    {"SCOUT", UnitTask::SCOUT},
    {"FOLLOW_UNIT", UnitTask::FOLLOW_UNIT},
    {"RETREAT", UnitTask::RETREAT},
    {"RTS_MOVE_TO", UnitTask::RTS_MOVE_TO},
    {"RTS_ATTACK_UNIT", UnitTask::RTS_ATTACK_UNIT},
    {"RTS_ATTACK_ITEM", UnitTask::RTS_ATTACK_ITEM},
    {"APPROACH_PLACE", UnitTask::APPROACH_PLACE},
    {"LARGE_WEAPON_PUSH", UnitTask::LARGE_WEAPON_PUSH},
    {"DEFEND_UNIT", UnitTask::DEFEND_UNIT},
};

}  // namespace

void UnitTask::init(int32_t c, int8_t p, int32_t p1, int32_t p2, int32_t p3, uint32_t exp) {
  code = c;
  priority = p;
  param1 = p1;
  param2 = p2;
  param3 = p3;
  expiry = exp;
  // A task object that is filled again starts from state 0, whatever it had reached before.
  state = 0;
}

int32_t UnitTask::parse_code(const char* name) {
  if (!name) return NONE;
  for (const TaskName& t : task_names)
    if (strcasecmp(name, t.name) == 0) return t.code;
  // An upper-case copy: the caller's text may be a script's constant.
  std::string upper(name);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper.find("SPECIAL") == std::string::npos) return NONE;
  // The number is read from the eighth character on, wherever the word stood.
  if (upper.size() <= 7) return SPECIAL;
  // SPECIAL has seven letters, so SPECIAL12 leaves 12 and gives SPECIAL + 12, while SPECIALX has
  // no digits there and gives plain SPECIAL.
  const char* digits = upper.c_str() + 7;
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
  // otherwise reject a good number.
  errno = 0;
  char* end = nullptr;
  const long long n = std::strtoll(digits, &end, 10);
  if (end == digits) return SPECIAL;
  if (errno == ERANGE || n > INT32_MAX - SPECIAL || n < INT32_MIN + SPECIAL) {
    error_reporter.warn("Task name \"%s\": the number after SPECIAL does not fit; the task is unknown.",
                        name);
    return NONE;
  }
  return static_cast<int32_t>(SPECIAL + n);
}
