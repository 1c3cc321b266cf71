// A numbered list of heap actors, and a table of on/off switches indexed by a character code.
#pragma once

#include <cstdint>

#include "foundation/dyn_arr_b.h"

class Actor;
class ActorDef;
class Camera;

// Actor pointers in a DynArrB: deleted records become free slots, so the other numbers stay.
class ActorList {
 public:
  static constexpr int GROWTH = 100;

  ActorList();
  ~ActorList();
  ActorList(const ActorList&) = delete;
  ActorList& operator=(const ActorList&) = delete;

  // Builds a new actor of the definition (init() run) and answers its record number, which the
  // actor keeps as its list number.
  int add(ActorDef* definition);
  // Deinits and deletes the actor of record n and frees its slot; nothing for an empty slot.
  void del(int n);
  // Deletes every live actor from the highest record down, then empties the list.
  void clear();
  // Draws every live actor from the highest record down.
  void render(Camera& camera, int pass);
  // The actor of record n; null for an empty slot or a number out of range.
  Actor* get(int n) const;
  bool is_deleted(int n) const;
  // Calls Actor::hook for every live actor.
  void touch_all();
  int count() const { return records_.count(); }

 private:
  DynArrB records_;
};

// Switches indexed by a signed character code; a negative code is raised by one, so -1 and 0 share
// one switch. Every switch starts on.
int actor_switch_on(char code);
void set_actor_switch(char code, int on);
