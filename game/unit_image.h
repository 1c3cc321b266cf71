// The saved image of a unit: the first 1074 bytes of the unit record, as saved games and profiles
// store them. Every field has its place and width here, once; the unit record (units/) writes and
// reads the image through these, and the profile form (`StoredUnit`) reads its fields through them.
//
// Pointer slots never hold an address. The troop, learned-upgrade list, equipment, action queue and
// world slots hold a presence word (PRESENT or 0) that says whether the sub-object follows in the
// saved form; every other pointer slot holds 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace unit_image {

// Not free to change alone: the field table has to add up to exactly this number, or the build
// stops at the `tiles_image` assertion.
inline constexpr uint32_t SIZE = 1074;
// The value for a slot whose sub-object follows. `View::present` accepts any non-zero word, so it
// does not depend on this exact value.
inline constexpr uint32_t PRESENT = 1;

// Holds only a place and a width in bytes, not a type. The type stands in the comment beside each
// constant, and nothing checks that the getter called on a field matches it.
struct Field {
  uint32_t at;
  // Used by `text` and the layout checks. The numeric getters ignore it and read their own fixed
  // width, so `i32` on a 2-byte field would also take in the two bytes of the next one.
  uint32_t size;
};

// In the image's order. Counts of the arrays: position and the other points 3 floats, ladder_reserved
// 2 floats, combo and idle letters 6 bytes, events 10 of {i32 kind, i16, i16}, tasks {i32 code, i8
// priority, 3 x i32 parameters, u32 expiry, i32 state}, abilities 11 x i32 and 15 zero bytes.
inline constexpr Field RECNO{0, 2};                       // i16
inline constexpr Field NATION_RECNO{2, 2};                // i16
inline constexpr Field PLACE_RECNO{4, 2};                 // i16
inline constexpr Field PLACE_SLOT{6, 2};                  // i16
inline constexpr Field TERRITORY_RECNO{8, 2};             // i16
inline constexpr Field ANIM_ENTRY{10, 4};                 // i32
// Index 0 to 2 selects the component: `f32(POSITION, 2)` reads at 14 + 8 = 22 and ends at 26,
// where the next field begins.
inline constexpr Field POSITION{14, 12};                  // 3 x f32
inline constexpr Field FACING{26, 4};                     // f32
inline constexpr Field MOVE_ANGLE{30, 4};                 // f32
inline constexpr Field UPDATE_TIER{34, 4};                // i32
inline constexpr Field TIER_RESERVED{38, 4};              // i32
inline constexpr Field LAST_PROCESS_TIME{42, 4};          // u32
// Three single bytes at 46, 47 and 48 leave the following fields at odd offsets. Widening one of
// them would move everything after it and make stored images unreadable.
inline constexpr Field CAN_PROCESS_IN_CUT_SCENE{46, 1};   // u8
inline constexpr Field CONTROL_FLAG{47, 1};               // u8
inline constexpr Field HIDE_IN_COMMAND_INTERFACE{48, 1};  // u8
inline constexpr Field TEAM_ID{49, 2};                    // i16
// A presence word, not a pointer, in spite of its width: test it with `present` and do not use it
// as an address.
inline constexpr Field TROOP{51, 4};                      // ptr
inline constexpr Field LEADER_RECNO{55, 2};               // i16
inline constexpr Field TROOP_RELEASED{57, 2};             // i16
inline constexpr Field UNIT_TYPE{59, 2};                  // i16
// Fixed width, whatever the length of the string. `text` returns at most 65 characters from these
// 66 bytes, because the last byte is kept for the terminator.
inline constexpr Field NAME{61, 66};                      // char[66]
inline constexpr Field SHORT_NAME{127, 66};               // char[66]
// One byte narrower than the two names before it, so `text` returns at most 64 characters. It ends
// at 193 + 65 = 258.
inline constexpr Field EXTRA_TEXT{193, 65};               // char[65]
inline constexpr Field AI_CONTROLLED{258, 2};             // i16
inline constexpr Field RANK{260, 4};                      // i32
inline constexpr Field UNIT_VALUE{264, 2};                // i16
inline constexpr Field RACE{266, 2};                      // i16
inline constexpr Field INVINCIBLE{268, 4};                // i32
inline constexpr Field SAVED_EXTRA_LIVES{272, 4};         // i32
inline constexpr Field RETREAT{276, 4};                   // i32
inline constexpr Field HP_REGEN_TIME{280, 4};             // u32
inline constexpr Field INITIAL_EXTRA_LIVES{284, 4};       // i32
inline constexpr Field EXTRA_LIVES{288, 4};               // i32
inline constexpr Field LEVEL{292, 2};                     // i16
inline constexpr Field EXPERIENCE{294, 4};                // i32
inline constexpr Field SKILL_POINTS{298, 2};              // i16
inline constexpr Field ATTRIBUTE_POINTS{300, 2};          // i16
inline constexpr Field LEVEL_EXTRA{302, 2};               // i16
inline constexpr Field LEVEL_UP_SHOWN{304, 1};            // u8
inline constexpr Field LEVEL_UP_TIME{305, 4};             // u32
inline constexpr Field HIT_POINT{309, 4};                 // i32
inline constexpr Field CRITICAL_MARK{313, 4};             // i32
inline constexpr Field MAX_HIT_POINT_BASE{317, 4};        // i32
// The numbers in the UNIT_PARAM names do not follow the image's order: 5 is at 321, 6 at 333, 1 at
// 353 and 3 at 357. The widths differ too, with 5 and 6 stored as i32 and 1 and 3 as i16.
inline constexpr Field UNIT_PARAM_5{321, 4};              // i32
inline constexpr Field ENERGY_POINT{325, 4};              // i32
inline constexpr Field MAX_ENERGY_POINT_BASE{329, 4};     // i32
inline constexpr Field UNIT_PARAM_6{333, 4};              // i32
inline constexpr Field EP_REGEN_TIME{337, 4};             // u32
inline constexpr Field STRENGTH_BASE{341, 2};             // i16
inline constexpr Field DEXTERITY_BASE{343, 2};            // i16
inline constexpr Field DEFENSE_BASE{345, 2};              // i16
inline constexpr Field LEADERSHIP_BASE{347, 2};           // i16
inline constexpr Field ARMOUR{349, 2};                    // i16
inline constexpr Field ARMOUR_ITEM{351, 2};               // i16
inline constexpr Field UNIT_PARAM_1{353, 2};              // i16
inline constexpr Field MORALE{355, 2};                    // i16
inline constexpr Field UNIT_PARAM_3{357, 2};              // i16
inline constexpr Field UNIT_MODE{359, 4};                 // i32
inline constexpr Field ATTACK_BEHAVIOUR{363, 4};          // i32
// Two parts in one field. `i32(ABILITIES, i)` is meant for i from 0 to 10, the last one reading
// 367 + 40 = 407 to 410; the 15 single bytes fill 411 to 425. An index of 11 would read into those
// bytes without any error.
inline constexpr Field ABILITIES{367, 59};                // 59 bytes
inline constexpr Field UPGRADES{426, 4};                  // 4 bytes
inline constexpr Field MEDAL_COUNT{430, 2};               // i16
inline constexpr Field KILL_COUNT{432, 2};                // i16
inline constexpr Field KILL_COUNT_B{434, 2};              // i16
inline constexpr Field CRITICAL_READY{436, 1};            // u8
inline constexpr Field CRITICAL_COUNT_A{437, 2};          // i16
inline constexpr Field CRITICAL_COUNT_B{439, 2};          // i16
inline constexpr Field PROFILE_VALUE_A{441, 2};           // i16
inline constexpr Field PROFILE_VALUE_B{443, 2};           // i16
inline constexpr Field RIGHT_HAND_ITEM{445, 2};           // i16
inline constexpr Field LEFT_HAND_ITEM{447, 2};            // i16
// Another presence word: non-zero means that the equipment follows in the saved form.
inline constexpr Field EQUIPMENT{449, 4};                 // ptr
inline constexpr Field DROP_ITEM{453, 2};                 // i16
inline constexpr Field DROP_ITEM_LEVEL{455, 4};           // i32
inline constexpr Field BALANCE{459, 2};                   // i16
inline constexpr Field BALANCE_REGEN_TIME{461, 4};        // u32
// Signed, unlike the u32 time just before it. Both getters take the same four bytes, so the wrong
// one shows only for values with the top bit set.
inline constexpr Field FALLEN_TIME{465, 4};               // i32
// Named after its offset. It has to stay in the table even if nobody reads it, since leaving it
// out would open a gap of 8 bytes and fail the tiling check.
inline constexpr Field RESERVED_469{469, 8};              // 8 bytes
inline constexpr Field INVINCIBILITY_TIME{477, 4};        // i32
inline constexpr Field GUARD_HIT{481, 1};                 // u8
// Four bytes wide, while record numbers such as RECNO and LEADER_RECNO take two. Read it with
// `i32`; `i16` would take only half of the stored value.
inline constexpr Field HORSE_RECNO{482, 4};               // i32
inline constexpr Field RIDER_RECNO{486, 4};               // i32
inline constexpr Field MOUNT_STATE_A{490, 1};             // u8
inline constexpr Field MOUNT_STATE_B{491, 1};             // u8
inline constexpr Field MOUNT_STATE_C{492, 1};             // u8
inline constexpr Field MOUNT_TIME{493, 4};                // u32
inline constexpr Field RIDE_VALUE{497, 4};                // u32
inline constexpr Field CART_RECNO{501, 4};                // i32
inline constexpr Field CART_RIDER_RECNO{505, 4};          // i32
inline constexpr Field LADDER_ITEM{509, 4};               // i32
inline constexpr Field LADDER_STATE{513, 1};              // u8
inline constexpr Field RESHAPE_PENDING{514, 1};           // u8
// Two floats, at 515 and 519, so only index 0 and 1 belong to the field.
inline constexpr Field LADDER_RESERVED{515, 8};           // 2 x f32
inline constexpr Field CLIMB_RESERVED{523, 4};            // f32
inline constexpr Field CLIMB_EXIT_TIME{527, 4};           // u32
inline constexpr Field JUMP_FLAG{531, 2};                 // i16
inline constexpr Field ACTION{533, 2};                    // i16
inline constexpr Field HELD_ACTION{535, 2};               // i16
inline constexpr Field PREV_ACTION{537, 2};               // i16
inline constexpr Field STANCE{539, 2};                    // i16
inline constexpr Field MOOD{541, 2};                      // i16
inline constexpr Field ANIM_START_TIME{543, 4};           // u32
inline constexpr Field ANIM_LOOP{547, 4};                 // i32
// One byte per letter: `u8(COMBO_LETTERS, 5)` reads 556, the last of them. Index 6 would already
// be the first idle letter.
inline constexpr Field COMBO_LETTERS{551, 6};             // 6 x u8
inline constexpr Field IDLE_LETTERS{557, 6};              // 6 x u8
// Signed, but `View` has no getter for a signed byte. `u8` returns a stored -1 as 255, so a caller
// that cares about the sign has to cast the result to `int8_t`.
inline constexpr Field COMBO_COUNT{563, 1};               // i8
inline constexpr Field IDLE_LETTER_COUNT{564, 1};         // i8
inline constexpr Field COMBO_STEP{565, 2};                // i16
inline constexpr Field COMBO_TIME_1{567, 4};              // i32
inline constexpr Field COMBO_TIME_2{571, 4};              // i32
inline constexpr Field COMBO_WINDOW{575, 4};              // u32
inline constexpr Field GRAVITY_LEVEL{579, 4};             // i32
inline constexpr Field THINK_NOW{583, 2};                 // i16
// Event k starts at 585 + 8 * k, so event 9 starts at 657 and ends at 665. `i32(EVENTS, 2 * k)`
// reads its kind. `i16` takes no index, so the two short values need a Field made for them, for
// event 3 at 613 and 615.
inline constexpr Field EVENTS{585, 80};                   // 10 x 8 bytes
// A pointer slot that is not among the presence words, so it holds 0 and tells nothing about the
// unit.
inline constexpr Field AI_BLOCK{665, 4};                  // ptr
inline constexpr Field AI_THINK_TIME{669, 4};             // u32
// A presence word for the queue; the queue's entries are not part of these bytes.
inline constexpr Field ACTION_QUEUE{673, 4};              // ptr
// The one-byte priority shifts what follows it: code at 677, priority at 681, parameters at 682,
// 686 and 690, expiry at 694, state at 698. `i32(TASK, 1)` would therefore mix the priority with
// three bytes of the first parameter; parts after the code need their own Field.
inline constexpr Field TASK{677, 25};                     // 25 bytes
// Laid out like TASK, 25 bytes further on: its code is at 702, its priority at 706 and its state
// at 723.
inline constexpr Field TASK_B{702, 25};                   // 25 bytes
inline constexpr Field TARGET_RECNO{727, 2};              // i16
inline constexpr Field SEARCH_ITEM{729, 2};               // i16
inline constexpr Field AIM_UNIT{731, 2};                  // i16
inline constexpr Field AIM_ITEM{733, 2};                  // i16
inline constexpr Field ACCURACY{735, 2};                  // i16
inline constexpr Field PRISONER{737, 1};                  // u8
inline constexpr Field TIED{738, 1};                      // u8
inline constexpr Field INTERACT_UNIT{739, 2};             // i16
inline constexpr Field INTERACT_ITEM{741, 2};             // i16
inline constexpr Field INTERACT_STAGE{743, 2};            // i16
inline constexpr Field CAN_INTERACT{745, 2};              // i16
inline constexpr Field CAN_BRIBE{747, 2};                 // i16
inline constexpr Field IN_SCENE{749, 1};                  // u8
inline constexpr Field SCENE_BUSY{750, 1};                // u8
inline constexpr Field RESERVED_751{751, 2};              // 2 bytes
// From here to RESERVED_845 most slots are pointers stored as 0. They still take their 4 bytes
// each, because the fields behind them are found by fixed offsets.
inline constexpr Field ANIM_GROUP{753, 4};                // ptr
inline constexpr Field ACTOR{757, 4};                     // ptr
inline constexpr Field ALT_ACTOR{761, 4};                 // ptr
inline constexpr Field ALT_MODEL{765, 4};                 // ptr
inline constexpr Field ALT_ANIM{769, 4};                  // ptr
// A real value among the zeroed pointer slots, so it must be kept when an image is written.
inline constexpr Field MODEL_OPTION{773, 4};              // i32
inline constexpr Field OWN_ACTOR{777, 4};                 // ptr
inline constexpr Field OWN_MODEL{781, 4};                 // ptr
inline constexpr Field OWN_ANIM_GROUP{785, 4};            // ptr
inline constexpr Field RESERVED_789{789, 4};              // ptr
inline constexpr Field ATTACH_ACTOR{793, 4};              // ptr
inline constexpr Field STATUS_BAR{797, 4};                // ptr
inline constexpr Field EFFECT_ACTOR{801, 4};              // ptr
inline constexpr Field SELECTION_CIRCLE{805, 4};          // ptr
// Like MODEL_OPTION, a stored number in the middle of pointer slots.
inline constexpr Field AMMO_TYPE{809, 4};                 // i32
inline constexpr Field RIGHT_TRAIL{813, 4};               // ptr
inline constexpr Field LEFT_TRAIL{817, 4};                // ptr
// The one slot in this run of pointers that carries a presence word; the scene slots after it hold
// 0.
inline constexpr Field WORLD{821, 4};                     // ptr
inline constexpr Field WORLD_SCENE{825, 4};               // ptr
inline constexpr Field NEXT_IN_SCENE{829, 4};             // ptr
inline constexpr Field PREV_IN_SCENE{833, 4};             // ptr
inline constexpr Field SCENE_SECTOR{837, 4};              // ptr
inline constexpr Field RESERVED_841{841, 4};              // ptr
inline constexpr Field RESERVED_845{845, 4};              // ptr
inline constexpr Field AIRBORNE_TIME{849, 4};             // u32
inline constexpr Field AIRBORNE{853, 1};                  // u8
inline constexpr Field ACTION_IS_NEW{854, 1};             // u8
inline constexpr Field HOLD_FLAG{855, 1};                 // u8
inline constexpr Field PRISONER_CAN_BE_ATTACKED{856, 1};  // u8
// Three floats at 857, 861 and 865. The odd start comes from the four single bytes before it.
inline constexpr Field HOLD_POINT{857, 12};               // 3 x f32
inline constexpr Field AIM_POINT{869, 12};                // 3 x f32
inline constexpr Field AIM_STATE{881, 2};                 // i16
inline constexpr Field ACTION_MARK{883, 1};               // u8
inline constexpr Field GETTING_WEAPON{884, 4};            // i32
// This slot and the next hold 0 in an image, so a crew cannot be detected by calling `present` on
// them.
inline constexpr Field CREW{888, 4};                      // ptr
inline constexpr Field CREW_B{892, 4};                    // ptr
inline constexpr Field CREW_POSITION{896, 4};             // i32
inline constexpr Field MANNED_ENGINE{900, 4};             // i32
inline constexpr Field ENGINE_SLOT{904, 4};               // i32
inline constexpr Field HAS_CREW{908, 2};                  // i16
inline constexpr Field RESHAPE_WAIT{910, 2};              // i16
inline constexpr Field WATER_REGION{912, 4};              // i32
inline constexpr Field SPLASH_POINT{916, 12};             // 3 x f32
inline constexpr Field SURFACE_VALUE{928, 4};             // u32
inline constexpr Field SURFACE_EFFECT_TIME{932, 4};       // u32
inline constexpr Field WATER_EFFECT_TIME{936, 4};         // u32
inline constexpr Field SURFACE_VALUE_B{940, 4};           // u32
inline constexpr Field SURFACE_VALUE_C{944, 4};           // u32
inline constexpr Field TOWER_WALL{948, 4};                // i32
inline constexpr Field DIRECT_MOVE{952, 4};               // i32
inline constexpr Field UPGRADE_TIME{956, 4};              // u32
// A single byte between 4-byte fields: it moves the fields after it from multiples of four to odd
// offsets, beginning with 961.
inline constexpr Field CAN_BE_RIDDEN{960, 1};             // u8
inline constexpr Field VISION_RANGE{961, 4};              // i32
inline constexpr Field MODEL_VARIANT{965, 4};             // i32
inline constexpr Field TRACK_RECNO{969, 4};               // i32
inline constexpr Field MOVE_TARGET{973, 12};              // 3 x f32
inline constexpr Field APPROACH_POINT{985, 12};           // 3 x f32
// This byte shifts the places once more, so the i32 values after it start at 998.
inline constexpr Field INIT_FLAG{997, 1};                 // u8
inline constexpr Field WAYPOINT_INDEX{998, 4};            // i32
inline constexpr Field PATH_VALUE{1002, 4};               // i32
inline constexpr Field WANDER_MODE{1006, 4};              // i32
inline constexpr Field WANDER{1010, 4};                   // i32
inline constexpr Field WAIT_COUNT{1014, 4};               // i32
inline constexpr Field WAIT_LIMIT{1018, 4};               // i32
inline constexpr Field RESHAPE_DELAY{1022, 4};            // i32
inline constexpr Field STUCK_COUNT{1026, 4};              // i32
inline constexpr Field STUCK_SINCE{1030, 4};              // u32
inline constexpr Field WANDER_HEADING{1034, 4};           // f32
inline constexpr Field PATH_LENGTH{1038, 4};              // f32
// Ends at 1042 + 12 = 1054, where the three separate floats begin. Those are fields of their own
// and are not reached through an index that belongs to this one.
inline constexpr Field FORMATION_POINT{1042, 12};         // 3 x f32
inline constexpr Field FORMATION_A{1054, 4};              // f32
inline constexpr Field FORMATION_B{1058, 4};              // f32
inline constexpr Field FORMATION_C{1062, 4};              // f32
inline constexpr Field RESERVED_1066{1066, 4};            // 4 bytes
// The last field: 1070 + 4 = 1074 is SIZE. A field added behind it needs a larger SIZE, and images
// already stored would then be too short.
inline constexpr Field CIRCLE_MODEL{1070, 4};             // i32

// Counts only the i32 values at the start of ABILITIES, not the 15 bytes behind them. The
// assertions below tie this and the other counts to the field widths, except for LETTER_COUNT.
inline constexpr uint32_t ABILITY_COUNT = 11;
inline constexpr uint32_t EVENT_COUNT = 10;
inline constexpr uint32_t LETTER_COUNT = 6;
// 4 + 1 + 3 * 4 + 4 + 4 = 25 bytes, the sum of a task's packed parts.
inline constexpr uint32_t TASK_SIZE = 25;

// Has to name each field once and in the image's order, because the check below compares
// neighbours. A constant that is declared above but left out here shows up as a gap; one listed
// twice or out of order fails as well.
inline constexpr Field ALL[] = {RECNO,
                                NATION_RECNO,
                                PLACE_RECNO,
                                PLACE_SLOT,
                                TERRITORY_RECNO,
                                ANIM_ENTRY,
                                POSITION,
                                FACING,
                                MOVE_ANGLE,
                                UPDATE_TIER,
                                TIER_RESERVED,
                                LAST_PROCESS_TIME,
                                CAN_PROCESS_IN_CUT_SCENE,
                                CONTROL_FLAG,
                                HIDE_IN_COMMAND_INTERFACE,
                                TEAM_ID,
                                TROOP,
                                LEADER_RECNO,
                                TROOP_RELEASED,
                                UNIT_TYPE,
                                NAME,
                                SHORT_NAME,
                                EXTRA_TEXT,
                                AI_CONTROLLED,
                                RANK,
                                UNIT_VALUE,
                                RACE,
                                INVINCIBLE,
                                SAVED_EXTRA_LIVES,
                                RETREAT,
                                HP_REGEN_TIME,
                                INITIAL_EXTRA_LIVES,
                                EXTRA_LIVES,
                                LEVEL,
                                EXPERIENCE,
                                SKILL_POINTS,
                                ATTRIBUTE_POINTS,
                                LEVEL_EXTRA,
                                LEVEL_UP_SHOWN,
                                LEVEL_UP_TIME,
                                HIT_POINT,
                                CRITICAL_MARK,
                                MAX_HIT_POINT_BASE,
                                UNIT_PARAM_5,
                                ENERGY_POINT,
                                MAX_ENERGY_POINT_BASE,
                                UNIT_PARAM_6,
                                EP_REGEN_TIME,
                                STRENGTH_BASE,
                                DEXTERITY_BASE,
                                DEFENSE_BASE,
                                LEADERSHIP_BASE,
                                ARMOUR,
                                ARMOUR_ITEM,
                                UNIT_PARAM_1,
                                MORALE,
                                UNIT_PARAM_3,
                                UNIT_MODE,
                                ATTACK_BEHAVIOUR,
                                ABILITIES,
                                UPGRADES,
                                MEDAL_COUNT,
                                KILL_COUNT,
                                KILL_COUNT_B,
                                CRITICAL_READY,
                                CRITICAL_COUNT_A,
                                CRITICAL_COUNT_B,
                                PROFILE_VALUE_A,
                                PROFILE_VALUE_B,
                                RIGHT_HAND_ITEM,
                                LEFT_HAND_ITEM,
                                EQUIPMENT,
                                DROP_ITEM,
                                DROP_ITEM_LEVEL,
                                BALANCE,
                                BALANCE_REGEN_TIME,
                                FALLEN_TIME,
                                RESERVED_469,
                                INVINCIBILITY_TIME,
                                GUARD_HIT,
                                HORSE_RECNO,
                                RIDER_RECNO,
                                MOUNT_STATE_A,
                                MOUNT_STATE_B,
                                MOUNT_STATE_C,
                                MOUNT_TIME,
                                RIDE_VALUE,
                                CART_RECNO,
                                CART_RIDER_RECNO,
                                LADDER_ITEM,
                                LADDER_STATE,
                                RESHAPE_PENDING,
                                LADDER_RESERVED,
                                CLIMB_RESERVED,
                                CLIMB_EXIT_TIME,
                                JUMP_FLAG,
                                ACTION,
                                HELD_ACTION,
                                PREV_ACTION,
                                STANCE,
                                MOOD,
                                ANIM_START_TIME,
                                ANIM_LOOP,
                                COMBO_LETTERS,
                                IDLE_LETTERS,
                                COMBO_COUNT,
                                IDLE_LETTER_COUNT,
                                COMBO_STEP,
                                COMBO_TIME_1,
                                COMBO_TIME_2,
                                COMBO_WINDOW,
                                GRAVITY_LEVEL,
                                THINK_NOW,
                                EVENTS,
                                AI_BLOCK,
                                AI_THINK_TIME,
                                ACTION_QUEUE,
                                TASK,
                                TASK_B,
                                TARGET_RECNO,
                                SEARCH_ITEM,
                                AIM_UNIT,
                                AIM_ITEM,
                                ACCURACY,
                                PRISONER,
                                TIED,
                                INTERACT_UNIT,
                                INTERACT_ITEM,
                                INTERACT_STAGE,
                                CAN_INTERACT,
                                CAN_BRIBE,
                                IN_SCENE,
                                SCENE_BUSY,
                                RESERVED_751,
                                ANIM_GROUP,
                                ACTOR,
                                ALT_ACTOR,
                                ALT_MODEL,
                                ALT_ANIM,
                                MODEL_OPTION,
                                OWN_ACTOR,
                                OWN_MODEL,
                                OWN_ANIM_GROUP,
                                RESERVED_789,
                                ATTACH_ACTOR,
                                STATUS_BAR,
                                EFFECT_ACTOR,
                                SELECTION_CIRCLE,
                                AMMO_TYPE,
                                RIGHT_TRAIL,
                                LEFT_TRAIL,
                                WORLD,
                                WORLD_SCENE,
                                NEXT_IN_SCENE,
                                PREV_IN_SCENE,
                                SCENE_SECTOR,
                                RESERVED_841,
                                RESERVED_845,
                                AIRBORNE_TIME,
                                AIRBORNE,
                                ACTION_IS_NEW,
                                HOLD_FLAG,
                                PRISONER_CAN_BE_ATTACKED,
                                HOLD_POINT,
                                AIM_POINT,
                                AIM_STATE,
                                ACTION_MARK,
                                GETTING_WEAPON,
                                CREW,
                                CREW_B,
                                CREW_POSITION,
                                MANNED_ENGINE,
                                ENGINE_SLOT,
                                HAS_CREW,
                                RESHAPE_WAIT,
                                WATER_REGION,
                                SPLASH_POINT,
                                SURFACE_VALUE,
                                SURFACE_EFFECT_TIME,
                                WATER_EFFECT_TIME,
                                SURFACE_VALUE_B,
                                SURFACE_VALUE_C,
                                TOWER_WALL,
                                DIRECT_MOVE,
                                UPGRADE_TIME,
                                CAN_BE_RIDDEN,
                                VISION_RANGE,
                                MODEL_VARIANT,
                                TRACK_RECNO,
                                MOVE_TARGET,
                                APPROACH_POINT,
                                INIT_FLAG,
                                WAYPOINT_INDEX,
                                PATH_VALUE,
                                WANDER_MODE,
                                WANDER,
                                WAIT_COUNT,
                                WAIT_LIMIT,
                                RESHAPE_DELAY,
                                STUCK_COUNT,
                                STUCK_SINCE,
                                WANDER_HEADING,
                                PATH_LENGTH,
                                FORMATION_POINT,
                                FORMATION_A,
                                FORMATION_B,
                                FORMATION_C,
                                RESERVED_1066,
                                CIRCLE_MODEL};

// The fields tile the image: each begins where the one before ends, and the last ends at SIZE.
constexpr bool tiles_image() {
  // The place where the next field has to begin. After RECNO it is 2, after NATION_RECNO 4, and so
  // on up to the end of the image.
  uint32_t at = 0;
  for (const Field& f : ALL) {
    // A larger `at` means a gap and a smaller one an overlap; both are refused. A zero width is
    // refused too, since such a field would otherwise pass without moving the running offset.
    if (f.at != at || f.size == 0) return false;
    at += f.size;
  }
  // Catches a table that is free of gaps but stops short of the end or runs past it.
  return at == SIZE;
}
// Evaluated by the compiler, so a wrong offset stops the build and costs nothing at run time. It
// proves places and widths only; a wrong type in a comment goes unnoticed.
static_assert(tiles_image());
// 11 * 4 + 15 = 59. Raising the count alone fails here instead of letting a loop run into the
// single bytes.
static_assert(ABILITIES.size == ABILITY_COUNT * 4 + 15);
// 10 events of 8 bytes fill the 80 bytes exactly.
static_assert(EVENTS.size == EVENT_COUNT * 8);
// Both tasks must keep the same width, so that offsets within one also hold within the other.
static_assert(TASK.size == TASK_SIZE && TASK_B.size == TASK_SIZE);

// Reads fields of an image it does not own (bounds are the image's size, checked by the layout).
class View {
 public:
  // Keeps the pointer and copies nothing. The caller must pass at least SIZE readable bytes and
  // keep them alive as long as the view is used; neither null nor length is checked.
  explicit View(const uint8_t* image) : p_(image) {}

  // Here the index counts bytes, while in `i32` and `f32` it counts elements of four bytes. No
  // getter compares the index with the field's width.
  uint8_t u8(Field f, uint32_t index = 0) const { return p_[f.at + index]; }
  // Takes no index, as no field in the table is a plain array of i16.
  int16_t i16(Field f) const;
  int32_t i32(Field f, uint32_t index = 0) const;
  // Reads the same four bytes as `i32` and reinterprets the sign: a stored -1 comes back as
  // 4294967295. It has no index, so an element of an array must be read with `i32` and cast.
  uint32_t u32(Field f) const { return static_cast<uint32_t>(i32(f)); }
  float f32(Field f, uint32_t index = 0) const;
  // A text field, cut at its first NUL and at one character less than its width.
  std::string text(Field f) const;
  // Meant for the presence words. On another field it only says whether its first four bytes are
  // not all zero, which for a 2-byte field includes its neighbour.
  bool present(Field f) const { return u32(f) != 0; }

 private:
  // Borrowed from the caller and not freed here; copies of a view share the same image.
  const uint8_t* p_;
};

}  // namespace unit_image
