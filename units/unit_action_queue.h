// The actions queued in a unit, owned by the unit. Until its subsystem fills it in, a queue holds
// nothing.
#pragma once

#include <cstdint>

class Unit;

class UnitActionQueue {
 public:
  // The per-frame step: an empty queue has nothing to do.
  void process(Unit& /*unit*/) {}
  // Whether actions wait in the queue.
  bool has_actions() const { return false; }
};
