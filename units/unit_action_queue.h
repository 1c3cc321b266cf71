// The orders a computer-driven unit keeps: queued actions in falling priority (ties in order of
// arrival) and the one being run. Once a frame the queue drops expired actions, lets a more urgent one
// break off the current one when that allows it, and runs the current action's handler, which drives
// the unit and ends the action when it is done.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "units/unit_action.h"

class Unit;

class UnitActionQueue {
 public:
  // Queues an action and answers its record number (1-based position), or 0 when it was merged into
  // the current action of its type or dropped because one of its type already waits.
  int32_t add(Unit& unit, int32_t type, int8_t priority, int32_t p1, int32_t p2, int32_t p3, int32_t p4,
              uint32_t expiry, int32_t p5 = 0, int32_t p6 = 0);
  // The per-frame step.
  void process(Unit& unit);
  // Moves the first queued action into `current`; false when none waits.
  bool pop();
  // Deletes queued record `recno` (1-based); other numbers change nothing.
  void del(int32_t recno);
  // Whether the current or a queued action has this type.
  bool has_type(int32_t type) const;
  // Whether the current action may be broken off now; true without one.
  bool can_interrupt(const Unit& unit) const;
  // Runs the end rule of the current action's type and clears it.
  void end_current(Unit& unit);
  // Whether actions wait in the queue (not counting `current`).
  bool has_actions() const { return !queued.empty(); }
  int32_t size() const { return static_cast<int32_t>(queued.size()); }
  const UnitAction& operator[](int32_t recno) const { return queued[static_cast<std::size_t>(recno - 1)]; }

  UnitAction current;
  std::vector<UnitAction> queued;

 private:
  void run_handler(Unit& unit);
};

// Whether the attacker, in one of its striking actions, faces the unit (bearing strictly within
// -90..90 degrees); false when either is missing.
bool will_be_attacked(int32_t unit, int32_t attacker);
// Whether the unit may start an energy attack: always when hostile to the player's hero, else when its
// points cover the costs and its ENGATK record is free to use or it has learned the attack.
bool can_energy_attack(int32_t unit);
// Whether the unit may rush: always when the player's hero takes it for an enemy, else when its RUSH
// record is free to use or it has learned the rush.
bool can_rush_attack(int32_t unit);
