// Orders and tasks given to units by record number: how scripts and the unit AI put actions into a
// unit's queue and tasks into the unit. A record number naming no unit answers 0 and changes nothing.
#pragma once

#include <cstdint>

// Queues the action for the unit; with `troop` (or for APPROACH_ENEMY) the members of its leader's
// troop and the leader get it too, one priority lower. Answers 1.
int32_t give_order(int32_t unit, int32_t type, int8_t priority, uint8_t troop, int32_t p1, int32_t p2,
                   int32_t p3, int32_t p4, int32_t time_ms);
// Ends the current action and drops the queue and the path. Answers 1.
int32_t stop_all_order(int32_t unit);
// The type of the current action; 0 without one.
int32_t get_curr_order(int32_t unit);
// The task for the unit (kept out by a higher one); a RETREAT with p2 = 1 reaches its leader's troop.
// A time of 0 never lapses. Answers 1.
int32_t give_task(int32_t unit, int32_t code, int8_t priority, int32_t p1, int32_t p2, int32_t p3,
                  int32_t time_ms);
// As give_task, and the task always reaches the leader's troop.
int32_t give_team_task(int32_t unit, int32_t code, int8_t priority, int32_t p1, int32_t p2, int32_t p3,
                       int32_t time_ms);
