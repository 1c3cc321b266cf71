// The bodies a unit shows: its own model's variants, the alternate model that scripts switch to,
// the command mode's selection circle, and the collision body under them.
#include <algorithm>
#include <cmath>

#include "data/model_res.h"
#include "engine3d/frame.h"
#include "engine3d/scene_sector.h"
#include "foundation/frame_clock.h"
#include "items/item_array.h"
#include "models/actor.h"
#include "models/morph.h"
#include "physics/physis_sys.h"
#include "units/anim_res.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"

namespace {

// The mass given to physis_sys.add for both kinds of body registered here: the alternate one, and
// one that enable_body finds without a collision object.
constexpr float BODY_MASS = 60.0f;
constexpr int16_t KIND_HORSE = 2, KIND_CANNON = 4, KIND_FAUCONNEAU = 5, KIND_ANIMAL = 7;

}  // namespace

// Owned only once placed: the placement must not call back into the unit.
Actor* Unit::new_body(const ModelRecord* record, const D3DVECTOR& at, float heading, Unit* owner) {
  auto* a = new Actor();
  // A null record still gives an actor, one without model or morphs.
  a->definition = record ? record->model : nullptr;
  a->init();
  a->set_position(at);
  a->set_heading(heading);
  a->kind = Actor::KIND_UNIT;
  a->owner = owner;
  if (record)
    for (const ModelMorph& m : record->morphs)
      if (m.morph) a->add_morph_copy(m.morph, nullptr);
  return a;
}

namespace {

// Copies the data of every shape whatever the kind in use, so it needs no case for each kind.
void copy_shape(const Actor& from, Actor& to) {
  to.shape_kind = from.shape_kind;
  std::copy(from.sphere, from.sphere + 4, to.sphere);
  to.box = from.box;
  std::copy(from.cylinder, from.cylinder + 5, to.cylinder);
}

}  // namespace

// Outside a scene only the wish is stored, as 1 or 0. In a scene the alternate body is built or
// deleted at once; create_alt_actor then sets 2 to mark it as built, so switching it on again does
// nothing.
void Unit::set_model_option(int option, bool on) {
  if (option != 1) return;
  if (in_scene) {
    if (on && model_option != 2)
      create_alt_actor(1);
    else if (!on)
      destroy_alt_actor(1);
    return;
  }
  model_option = on ? 1 : 0;
}

void Unit::create_alt_actor(int option) {
  if (option != 1 || alt_actor) return;
  const UnitType* t = unit_res[unit_type];
  if (!t) return;
  const ModelRecord* record = model_res[t->alt_model];
  alt_anim = animation_res.group(t->alt_anim_entry);
  alt_model = record ? record->model : nullptr;
  alt_actor = new_body(record, position, facing, this);
  // Taking over the own body's shape keeps the unit's collision shape the same when the model is
  // switched.
  if (own_actor) copy_shape(*own_actor, *alt_actor);
  alt_actor->collision = physis_sys.add(alt_actor, BODY_MASS, ai_controlled, 0, 2, 1);
  // Registered but inactive, because creating the body does not show it; switch_model activates it
  // when it takes over.
  if (alt_actor->collision > 0) physis_sys.set_active(alt_actor->collision, 0);
  model_option = 2;
}

void Unit::destroy_alt_actor(int option) {
  if (option != 1) return;
  // The own body goes back on show before the deletion, since actor would otherwise still point at
  // the deleted one.
  if (actor == alt_actor && alt_actor) switch_model(0);
  delete alt_actor;
  alt_actor = nullptr;
  model_option = 0;
}

// Shows the own body (0) or the alternate one (1) and hands over sector, collision state, look and
// running action. A missing body, or the one already shown, changes nothing.
void Unit::switch_model(int which) {
  if (which != 0 && which != 1) return;
  Actor* next = which == 0 ? own_actor : alt_actor;
  AnimGroup* next_group = which == 0 ? own_anim_group : alt_anim;
  if (!next || next == actor) return;
  Actor* old = actor;
  if (old && old->sector) {
    // Both calls go through old->sector, so the new body is added before the old one is taken out.
    old->sector->add_actor(next);
    old->sector->remove_actor(old);
  }
  actor = next;
  anim_group = next_group;
  if (old && old->collision > 0 && next->collision > 0) {
    CollisionObject* from = physis_sys.get(old->collision);
    CollisionObject* to = physis_sys.get(next->collision);
    if (from && to) {
      // The new body carries on from the old one's collision state, and the old one is deactivated
      // first so that the two are not active together.
      to->previous = from->previous;
      to->current = from->current;
      physis_sys.set_active(old->collision, 0);
      physis_sys.set_active(next->collision, 1);
    }
  }
  next->set_position(position);
  next->set_heading(facing);
  if (old) {
    next->scale = old->scale;
    next->fade_alpha = old->fade_alpha;
    next->see_through = old->see_through;
  }
  anim_entry = 0;
  // Passing on the old start time lets the action continue instead of beginning again; without an
  // old body it starts now.
  start_animation(find_anim_entry(), old ? old->action_start : frame_clock.game_ms, -1);
  for (const bool left : {false, true}) {
    const int16_t item = left ? left_hand_item : right_hand_item;
    if (const Item* it = item ? item_array[item] : nullptr) set_hand_item(item, it->hand_bone, left, nullptr);
  }
}

void Unit::set_model_variant(int32_t variant) {
  if (variant == model_variant) return;
  UnitType* t = unit_res[unit_type];
  // The upper bound is inclusive because variant 0 is not an extra one: a count of 2 allows 0, 1
  // and 2.
  if (!t || variant < 0 || variant > t->extra_variant_count) return;
  const int32_t old_variant = model_variant;
  // A model reference moves only if one is held for the old variant. The new one is acquired
  // first, and the old one is released at the end, after the body using it has been deleted.
  const bool holds = own_actor && held_model_variant == old_variant;
  if (holds) t->acquire_model(variant);
  if (t->models[variant] == t->models[old_variant] || !own_actor) {
    model_variant = variant;
  } else {
    // While the alternate body is shown, the own one is rebuilt without touching the sector, the
    // animation or the hand items.
    const bool shown = own_actor == actor;
    int32_t kept_collision = 0;
    uint32_t kept_start = 0;
    int32_t kept_loop = 0;
    // Carries the shape across the gap between deleting the old body and creating the new one.
    Actor kept_shape;
    if (shown) {
      kept_collision = own_actor->collision;
      own_actor->collision = 0;  // kept apart for the new body
      copy_shape(*own_actor, kept_shape);
      kept_start = own_actor->action_start;
      kept_loop = own_actor->loop;
      if (own_actor->sector) own_actor->sector->remove_actor(own_actor);
      // Hand items and the selection circle outlive the body, so their frames are detached before
      // it is deleted.
      for (const int16_t hand : {right_hand_item, left_hand_item})
        if (const Item* it = hand ? item_array[hand] : nullptr; it && it->actor && it->actor->get_frame())
          it->actor->get_frame()->detach();
      if (selection_circle && selection_circle->get_frame()) selection_circle->get_frame()->detach();
    }
    delete own_actor;
    model_variant = variant;
    const ModelRecord* record = model_res[t->models[variant]];
    own_model = record ? record->model : nullptr;
    own_actor = new_body(record, position, facing, this);
    AnimGroup* old_group = own_anim_group;
    own_anim_group = animation_res.group(t->anim_entries[variant]);
    if (shown) {
      if (scene_sector) scene_sector->add_actor(own_actor);
      actor = own_actor;
      anim_group = own_anim_group;
      own_actor->collision = kept_collision;
      // The kept collision object still points at the deleted actor until this line redirects it.
      if (CollisionObject* body = physis_sys.get(kept_collision)) body->actor = own_actor;
      copy_shape(kept_shape, *own_actor);
      // With the same animation group the action runs on with its old start time and loop. With
      // another group it restarts now, or falls back to idle if that group lacks the action.
      if (old_group == own_anim_group) {
        own_actor->action_start = kept_start;
        own_actor->loop = kept_loop;
      } else if (!own_anim_group || !own_anim_group->find_action(action)) {
        action = 1;  // IDLE
        start_animation(find_anim_entry(), frame_clock.game_ms, -1);
      } else {
        start_animation(find_anim_entry(), frame_clock.game_ms, -1);
      }
      for (const bool left : {false, true}) {
        const int16_t item = left ? left_hand_item : right_hand_item;
        // An item that names no bone goes to bone 3 in the left hand and bone 2 in the right.
        if (const Item* it = item ? item_array[item] : nullptr)
          set_hand_item(item, it->hand_bone ? it->hand_bone : (left ? 3 : 2), left, nullptr);
      }
    }
  }
  if (holds) {
    held_model_variant = variant;
    t->release_model(old_variant);
  }
}

void Unit::show_selection_circle(bool show) {
  if (!selection_circle) return;
  const UnitType* t = unit_res[unit_type];
  const bool may = show && actor && t && t->kind != KIND_HORSE && t->kind != KIND_ANIMAL;
  if (may) {
    // The circle is attached to the body shown at this moment, so that it moves with it.
    if (selection_circle->get_frame() && actor->get_frame())
      selection_circle->get_frame()->set_parent(actor->get_frame());
    if (scene_sector) scene_sector->add_actor(selection_circle);
  }
  selection_circle->set_visible(may);
}

// Switching off keeps the collision object registered but inactive, so switching on normally just
// reactivates it; one is added only when the shown body has none.
void Unit::enable_body(bool on) {
  if (!actor) return;
  if (on) {
    direct_move = 0;
    if (actor->collision > 0)
      physis_sys.set_active(actor->collision, 1);
    else
      actor->collision = physis_sys.add(actor, BODY_MASS, ai_controlled, 0, 2, 1);
  } else {
    direct_move = 1;
    if (actor->collision > 0) physis_sys.set_active(actor->collision, 0);
    // Ends any remaining way to go: the target becomes the place where the unit stands.
    move_target = position;
  }
}

void Unit::enable_bounding_volume(bool on) {
  if (!actor) return;
  if (!on) {
    actor->shape_kind = Actor::SHAPE_POINT;
    return;
  }
  if (const UnitType* t = unit_res[unit_type]) give_type_shape(*actor, *t);
  // A sphere set for this unit overrides the type's shape; a radius of 0 means that none was set.
  if (own_sphere[3] > 0.0f) {
    actor->shape_kind = Actor::SHAPE_SPHERE;
    std::copy(own_sphere, own_sphere + 4, actor->sphere);
  }
}

void Unit::set_sphere_shape(const D3DVECTOR& centre, float radius) {
  own_sphere[0] = centre.x;
  own_sphere[1] = centre.y;
  own_sphere[2] = centre.z;
  own_sphere[3] = radius;
  // A body reduced to a point stays one; the stored sphere is applied later by
  // enable_bounding_volume.
  if (own_actor && own_actor->shape_kind != Actor::SHAPE_POINT) {
    own_actor->shape_kind = Actor::SHAPE_SPHERE;
    std::copy(own_sphere, own_sphere + 4, own_actor->sphere);
  }
}

void Unit::give_type_shape(Actor& actor, const UnitType& t) {
  switch (t.shape) {
    // A type without a shape gets the bounding sphere measured from the actor, or a point if that
    // sphere has no radius.
    case SHAPE_NONE: {
      Sphere bounds;
      actor.get_sphere(bounds, false);
      actor.shape_kind = bounds.radius > 0.0f ? Actor::SHAPE_SPHERE : Actor::SHAPE_POINT;
      actor.sphere[0] = bounds.centre.x;
      actor.sphere[1] = bounds.centre.y;
      actor.sphere[2] = bounds.centre.z;
      actor.sphere[3] = bounds.radius;
      break;
    }
    case SHAPE_SPHERE:
      actor.shape_kind = Actor::SHAPE_SPHERE;
      std::copy(t.sphere, t.sphere + 4, actor.sphere);
      break;
    case SHAPE_BOX3D:
      actor.shape_kind = Actor::SHAPE_BOX;
      actor.box.min = D3DVECTOR{t.box[0], t.box[1], t.box[2]};
      actor.box.max = D3DVECTOR{t.box[3], t.box[4], t.box[5]};
      break;
    case SHAPE_CYLINDER:
      actor.shape_kind = Actor::SHAPE_CYLINDER;
      std::copy(t.cylinder, t.cylinder + 5, actor.cylinder);
      break;
    default:
      break;
  }
}

int32_t Unit::floor_polygon() const {
  if (!actor) return 0;
  const CollisionObject* body = physis_sys.get(actor->collision);
  return body ? body->current.polygon : 0;
}

// Despite its name, aim_point receives a direction of length 1. The aimed unit comes first, then
// the aimed item, then the body's own heading; a target that no longer exists falls through to the
// next choice.
void Unit::update_aim_direction() {
  D3DVECTOR to;
  if (const Unit* target = aim_unit ? unit_array[aim_unit] : nullptr) {
    to = target->position - position;
  } else if (const Item* item = aim_item ? item_array[aim_item] : nullptr; item && item->actor) {
    D3DVECTOR at;
    item->actor->get_position(at);
    to = at - position;
  } else if (actor && actor->get_frame()) {
    const D3DMATRIX* m = actor->get_frame()->get_world_matrix();
    // The first matrix row is the body's local x axis in world space.
    to = D3DVECTOR{m->m[0][0], m->m[0][1], m->m[0][2]};
    const UnitType* t = unit_res[unit_type];
    // Guns point slightly upward: a level (1, 0, 0) becomes (1, 0, 0.15), about 8.5 degrees,
    // before it is normalised.
    if (t && (t->kind == KIND_CANNON || t->kind == KIND_FAUCONNEAU)) to.z += 0.15f;
  } else {
    return;
  }
  const float length = std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z);
  // A target at the unit's own position has no direction, so the previous one stays.
  if (length > 0.0f) aim_point = D3DVECTOR{to.x / length, to.y / length, to.z / length};
}

int Unit::block_footprint(bool blocked) {
  const UnitType* t = unit_res[unit_type];
  if (!actor || !t) return 0;
  D3DMATRIX m;
  actor->get_world_matrix(m);
  return physis_sys.block_box(t->box[0], t->box[1], t->box[2], t->box[3], t->box[4], t->box[5], &m,
                              ai_controlled ? 1 : 0, blocked ? 1 : 0, 0);
}
