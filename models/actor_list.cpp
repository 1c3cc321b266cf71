/*
 * Keeps heap actors under stable record numbers and holds the table of character switches. The
 * records store pointers, so add hands over the pointer's address and get reads through the slot.
 * Walks go from the highest record down and skip empty slots.
 */
#include "models/actor_list.h"

#include "models/actor.h"

ActorList::ActorList() {
  records_.init(int(sizeof(Actor*)), GROWTH);
}

ActorList::~ActorList() {
  clear();
  records_.free();
}

int ActorList::add(ActorDef* definition) {
  Actor* actor = new Actor();
  // Set before init, so that init already finds the definition.
  actor->definition = definition;
  actor->init();
  const int n = records_.add(&actor);
  actor->list_number = n;
  return n;
}

void ActorList::del(int n) {
  Actor* actor = get(n);
  if (!actor) return;
  // The actor goes before its slot, since the slot holds the only pointer the list has.
  delete actor;
  records_.del(n);
}

void ActorList::clear() {
  for (int n = records_.count(); n >= 1; --n) {
    delete get(n);
  }
  records_.clear();
}

void ActorList::render(Camera& camera, int pass) {
  for (int n = records_.count(); n >= 1; --n)
    if (Actor* actor = get(n)) actor->render(camera, pass);
}

Actor* ActorList::get(int n) const {
  void* const* slot = static_cast<void* const*>(records_.get(n));
  return slot ? static_cast<Actor*>(*slot) : nullptr;
}

bool ActorList::is_deleted(int n) const {
  return get(n) == nullptr;
}

void ActorList::touch_all() {
  for (int n = records_.count(); n >= 1; --n)
    if (Actor* actor = get(n)) actor->hook();
}

namespace {

// Codes -128 .. 127 after raising the negatives: -127 .. 127.
constexpr int SWITCH_LOW = -127;
// Stored inverted, so the zeroed table means that each switch is on.
bool switch_off[127 - SWITCH_LOW + 1] = {};

// Code -1 becomes 0 and shares index 127 with code 0; -128 becomes -127 and gives index 0; 127
// gives 254, the last entry.
int switch_index(char code) {
  int c = static_cast<signed char>(code);
  if (c < 0) ++c;
  return c - SWITCH_LOW;
}

}  // namespace

int actor_switch_on(char code) {
  return switch_off[switch_index(code)] ? 0 : 1;
}

void set_actor_switch(char code, int on) {
  switch_off[switch_index(code)] = on == 0;
}
