// The action codes of the unit state machine by name, as the animation groups number them.
#pragma once

#include <cstdint>

namespace act {
// The codes run without a gap from 0 to 106 and match the positions in ACTION_NAMES in
// units/anim_res.cpp: WALK is 10, and "WALK" is the eleventh name there. AnimGroup::parse_action
// answers that position for a name in a group's table, so a code changed or inserted here without
// the same change there would make units ask for the wrong animation. Names outside the list get
// codes counted from anim_action::EXTRA instead. Numbered variants such as ENGATK to ENGATK4 are
// consecutive.
constexpr int16_t DEFAULT = 0, IDLE = 1, IDLE2 = 2, IDLE3 = 3, IDLE_BAT = 4, IDLEUP = 5, IDLEDN = 6,
                  IDLE_T = 7, JATTBI = 8, TIPTOE = 9, WALK = 10, RUN = 11, T_LEFT = 12, T_RIGHT = 13,
                  MOVE_L = 14, MOVE_R = 15, MOVE_B = 16, MOVE_FL = 17, MOVE_FR = 18, MOVE_BL = 19,
                  MOVE_BR = 20, JUMP_B = 21, JUMP_R = 22, JUMP_L = 23, DOWN = 24, JATTBD = 25, UP = 26,
                  CHAIN = 27, ATTACK = 28, JATTACKB = 29, ENGATK = 30, ENGATK2 = 31, ENGATK3 = 32,
                  ENGATK4 = 33, DOWNATK = 34, ATTACKED = 35, ATTKED2 = 36, ATTKEDR = 37, BATTKED = 38,
                  LATTKED = 39, RATTKED = 40, DNATKED = 41, DIE = 42, GUARD1 = 43, GUARD2 = 44, GUARDR = 45,
                  BACK = 46, CLIMB = 47, SHTLOAD = 48, SHTLOADC = 49, SHTLOAD2 = 50, SHTOUT = 51,
                  SHTOUT2 = 52, SHTOUTC = 53, SHTIDLE = 54, SHTIDLEC = 55, SHTOUTH = 56, SHTIDLEH = 57,
                  THROW = 58, THROWN = 59, STANDUP = 60, DIZZY = 61, STOP = 62, STOP_B = 63, KNOCKDN = 64,
                  KNOCKDN2 = 65, KNOCKDN3 = 66, H_IDLE = 67, H_WALK = 68, H_BACK = 69, H_RUN = 70,
                  H_STOP_B = 71, H_STOP = 72, H_ATTACK = 73, H_HITED = 74, H_BHITED = 75, H_LHITED = 76,
                  H_RHITED = 77, H_DROP = 78, H_MNT_L = 79, H_MNT_R = 80, H_DMNT_L = 81, H_DMNT_R = 82,
                  RUSH = 83, PUSH = 84, PUSH2 = 85, PUSH_L = 86, PUSH_R = 87, BATTER_C = 88, C_IDLE_A = 89,
                  C_IDLE_B = 90, C_DN_AB = 91, C_DN_AS = 92, C_DN_BA = 93, C_DN_CA = 94, C_DN_CB = 95,
                  C_DN_SC = 96, C_UP_AB = 97, C_UP_AC = 98, C_UP_BA = 99, C_UP_BC = 100, C_UP_CS = 101,
                  C_UP_SA = 102, C_DROP = 103, CA_IDLE = 104, CA_RUN = 105, CA_WALK = 106;
}  // namespace act
