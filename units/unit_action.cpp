/*
 * Turns action names into type numbers and packs up to 12 letters into three ints, so that an
 * order can carry a string in its integer parameters; letter reads them back one at a time.
 */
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
// Holds only while the types are numbered from 1 without gaps and SPECIAL_MOVEMENT is the last
// one.
static_assert(sizeof(action_names) / sizeof(action_names[0]) == UnitAction::SPECIAL_MOVEMENT);

}  // namespace

int32_t UnitAction::parse_type(const char* name) {
  if (!name) return NONE;
  for (int32_t i = 0; i < SPECIAL_MOVEMENT; ++i)
    if (strcasecmp(name, action_names[i]) == 0) return i + 1;
  return NONE;
}

void UnitAction::pack_name(const char* text, int32_t& p1, int32_t& p2, int32_t& p3) {
  uint32_t packed[3] = {};
  bool ended = text == nullptr;
  for (int i = 0; i < 12; ++i) {
    // Once ended is set, text is not read again, so a short string is not read past its
    // terminator.
    const uint8_t c = ended ? 0 : static_cast<uint8_t>(text[i]);
    if (c == 0) ended = true;
    packed[i / 4] |= uint32_t{c} << (8 * (3 - i % 4));
  }
  p1 = static_cast<int32_t>(packed[0]), p2 = static_cast<int32_t>(packed[1]),
  p3 = static_cast<int32_t>(packed[2]);
}

char UnitAction::letter(int k) const {
  if (k < 1 || k > 12) return 0;
  const int32_t group = k <= 4 ? p1 : k <= 8 ? p2 : p3;
  // For k = 6 the group is p2 and the shift is 8 * (3 - 1) = 16, its second byte from the top.
  return static_cast<char>((static_cast<uint32_t>(group) >> (8 * (3 - (k - 1) % 4))) & 0xFF);
}
