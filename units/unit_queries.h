// Questions about units and their tasks by record number, shared by the script calls and the unit
// AI (one body, two callers). A record number naming no unit answers 0 and changes nothing.
#pragma once

#include <cstdint>
#include <string_view>

class Unit;
struct UnitTask;

// Characters 4(word - 1) + 1 to 4 word of the name packed into one order parameter, four to a word
// from the high byte down; 0 for a word outside 1..3.
int32_t string_to_order_para(std::string_view name, int32_t word);
// The unit's own task when it has one, else its leader's; null when neither.
const UnitTask* applying_task(Unit& u);
// The task code that applies: the unit's own, else its leader's unless the leader moves under the
// command mode (the member then takes the leader's track along).
int32_t get_curr_task(int32_t unit);
// Parameter n (1..3) of the applying task; 0 otherwise.
int32_t get_curr_task_para(int32_t unit, int32_t n);
// Clears the unit's tasks. Answers 1 (0 for no unit).
int32_t stop_curr_task(int32_t unit);
// Range kind 1 to 4 of a unit class; what the table leaves out answers 0.
int32_t unit_range(int16_t unit_class, int32_t kind);
// Range kind of the unit's class; 0 for no unit.
int32_t get_unit_range(int32_t unit, int32_t kind);
// The unit reels from a hit, lies knocked down or dies.
bool is_attacked(int32_t unit);
// A hostile unit lies on the ground in front, at most 60 away.
bool is_facing_knock_down_enemy(int32_t unit);
// The distance between two units; 0 when either is missing.
float get_unit_dist(int32_t a, int32_t b);
