/*
 * Owns one actor with its definitions and readies it for the 2D layers. Both attach and load free
 * what was held before, then store the new actor and adjust its material.
 */
#include "gui/interface_model.h"

#include "models/actor.h"
#include "models/actor_def.h"
#include "models/anim_def.h"
#include "models/material.h"
#include "models/plane.h"

InterfaceModel::~InterfaceModel() {
  free();
}

// Changes material 0 alone; without an actor, a plane or a material it does nothing.
void InterfaceModel::prepare_material() {
  Plane* p = actor ? actor->plane : nullptr;
  if (!p || p->material_count < 1) return;
  Material& m = p->material(0);
  m.render_mode = PRESET;
  m.stage_mode = STAGE_MODE;
  m.pass = PASS;
  p->mark_changed(Plane::CHANGE_GENERAL);
}

void InterfaceModel::attach(Actor* held) {
  // Attaching the held actor again must not reach free, which would delete it.
  if (held == actor) {
    prepare_material();
    return;
  }
  free();
  actor = held;
  prepare_material();
}

void InterfaceModel::free() {
  if (!actor) return;
  // Both definitions are reached through the actor, so they are read before it is deleted.
  AnimDef* anim = actor->animation;
  ActorDef* def = actor->definition;
  // In these modes the actor deletes its own definition.
  if (actor->attachment_mode >= Actor::ATTACH_SPRITE &&
      actor->attachment_mode <= Actor::ATTACH_OWNED_DEFINITION)
    def = nullptr;
  // The actor goes first: its teardown still reads its definitions.
  delete actor;
  actor = nullptr;
  delete def;
  delete anim;
}

void InterfaceModel::load(const char* model, const char* animation) {
  // Runs before the null test, so a null model just empties the holder.
  free();
  if (!model) return;
  auto* a = new Actor;
  a->definition = new ActorDef;
  // The animation is loaded first because the model's load takes it.
  if (animation) {
    a->animation = new AnimDef;
    a->animation->load("ANIM\\", animation, 0);
  }
  a->definition->load("MODEL\\", model, 0, a->animation != nullptr, a->animation);
  a->init();
  actor = a;
  prepare_material();
}

void InterfaceModel::set_action(const char* action_id, uint32_t start_ms, int loop, int blend,
                                float blend_ms) {
  if (!actor) return;
  actor->set_action(actor->animation, action_id, start_ms, loop, blend, blend_ms);
}
