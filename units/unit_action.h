// One order a unit's action queue holds or runs: its type, priority, parameters (by type) and expiry.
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
  // The first 12 characters of `text` in three ints, four each, the first of a group in the most
  // significant byte; missing characters are 0.
  static void pack_name(const char* text, int32_t& p1, int32_t& p2, int32_t& p3);
  // The k-th (1-based, 1..12) letter packed by pack_name; 0 past the end.
  char letter(int k) const;

  void init(int32_t type_, int8_t priority_, int32_t p1_, int32_t p2_, int32_t p3_, int32_t p4_,
            uint32_t expiry_, int32_t p5_, int32_t p6_) {
    type = type_, priority = priority_, p1 = p1_, p2 = p2_, p3 = p3_, p4 = p4_, expiry = expiry_, p5 = p5_,
    p6 = p6_;
  }

  int32_t type = NONE;
  int8_t priority = 0;  // higher runs first
  int32_t p1 = 0, p2 = 0, p3 = 0, p4 = 0;
  int32_t p5 = 0;       // 1: passed down from a troop leader, following it while moving is allowed
  int32_t p6 = 0;       // that leader's record number
  uint32_t expiry = 0;  // game-clock ms after which the action has expired
};
