/*
 * Gives an item its presence in the world: an actor for its current part, emitter effects, a
 * light, a glow, a collision body and a place in a scene sector. set_position() leads to
 * relocate(), which follows the item across scenes and sectors and calls enter_world() or
 * leave_world() as the scene becomes active or not. show() and hide() are the shorter path,
 * without sector or collision work. Type data is reference counted per part, so an actor holds one
 * reference to the part it was built for, and set_part() exchanges it.
 */
#include "items/item.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "data/data_imports.h"
#include "data/item_res.h"
#include "data/model_res.h"
#include "engine3d/frame.h"
#include "engine3d/light.h"
#include "engine3d/scene.h"
#include "engine3d/scene_sector.h"
#include "foundation/byte_angle.h"
#include "foundation/frame_clock.h"
#include "game/trigger_system.h"
#include "items/items_imports.h"
#include "items/world_item_stack.h"
#include "media/sound_man.h"
#include "media/sound_res.h"
#include "models/actor.h"
#include "models/anim_def.h"
#include "physics/collision_object.h"
#include "physics/physis_sys.h"
#include "world/glowing_light_array.h"
#include "world/modify_light_array.h"
#include "world/world.h"

ItemsImports items_imports;

namespace {

uint32_t game_now() {
  return frame_clock.game_ms;
}

// An emitter's or effect's position: the base plus the offset turned by the angle (as a byte angle).
D3DVECTOR turned_offset(const D3DVECTOR& base, const float offset[3], float angle) {
  ByteAngle a;
  a.set_radians(angle);
  const float c = a.cos(), s = a.sin();
  return D3DVECTOR{base.x + c * offset[0] - s * offset[1], base.y + s * offset[0] + c * offset[1],
                   base.z + offset[2]};
}

void leave_sector(SceneActor* a) {
  if (a && a->sector) a->sector->remove_actor(a);
}

// The carrier actor of an effect, null when the effect is gone.
SceneActor* effect_carrier(int16_t recno) {
  ItemEffectState st;
  return recno && items_imports.effect_state(recno, st) ? st.carrier : nullptr;
}

// A counter raised for the time of an enter, leave, show or hide.
struct Nesting {
  explicit Nesting(uint8_t& n) : n_(n) { ++n_; }
  ~Nesting() { --n_; }
  uint8_t& n_;
};

}  // namespace

// The call is qualified because derived members are already gone here; a derived class has to run
// its own deinit() in its own destructor.
Item::~Item() {
  Item::deinit();
}

void Item::init(int16_t type) {
  item_type = type;
  // An unknown type leaves the copied values as they were; only part and scale are reset.
  if (const ItemInfo* t = item_res[type]) {
    class_code = t->class_code;
    type_code = t->type_code;
    damage = t->main_effect_base;
    defense = t->defense;
    duration = t->duration;
  }
  part = 0;
  scale = 1.0f;
}

void Item::deinit() {
  set_world(nullptr);
  // Has to come before drop_model(), since effects are recognised by being attached to the actor
  // that is deleted there.
  detach_effects();
  release_light();
  release_glow();
  drop_model();
  stack.reset();
  scene_sector = nullptr;
  active = 0;
}

// Builds an actor for the current part but does not store a reference, link a sector or set up a
// shape; the callers do that. Answers null when the type or its model is missing.
Actor* Item::build_actor(bool first) {
  ItemInfo* type = item_res.get(item_type);
  if (!type) return nullptr;
  const ModelRecord* model = model_res[type->model_id(part)];
  if (!model || !model->model) return nullptr;
  auto* a = new Actor();
  a->definition = model->model;
  // A part outside the animation table, or one with entry 0, gives an actor without animation.
  const int32_t entry = part >= 0 && part < ItemInfo::SLOTS ? type->part_animation_ids[part] : 0;
  AnimDef* anim = entry ? data_imports.entry_animation(entry) : nullptr;
  a->animation = anim;
  a->init();
  a->set_position(position);
  a->scale = scale;
  // A new actor takes the heading and the roll, never the pitch.
  a->set_angles(heading, a->pitch, roll);
  a->kind = type_code == 6 ? Actor::KIND_ITEM_CLASS_6 : Actor::KIND_ITEM;
  a->owner = this;
  if (anim) {
    a->set_action(anim, "default", game_now(), 1, 0, 0.0f);
    actor = a;  // the sound plays at the item
    play_sound("default");
  }
  // Morph copies are added only when the model is first created, not when set_part() swaps actors.
  if (first)
    for (const ModelMorph& m : model->morphs)
      if (m.morph) a->add_morph_copy(m.morph, nullptr);
  return a;
}

// Can be called again on a live item: an existing actor, light, glow or emitter effect is kept,
// and only what is missing gets made.
void Item::create_model() {
  ItemInfo* type = item_res.get(item_type);
  if (!actor && type) {
    // The reference lasts as long as the actor. It is given back at once if building fails, and
    // otherwise by drop_model() or set_part().
    type->add_ref(part);
    actor = build_actor(true);
    if (!actor) type->release(part);
  }
  create_light();
  create_glow();
  if (!actor || !type) return;
  for (int e = 0; e < 2; ++e) {
    const char* script = type->emitter_scripts[e];
    if (emitter_effects[e] || !script || !*script) continue;
    const float base[3] = {position.x, position.y, position.z};
    const uint8_t attach = type->emitter_attach[e];
    const int32_t r =
        items_imports.effect_add(emitter_file(script).c_str(), scene_sector, type->emitter_offsets[e], base,
                                 attach, type->emitter_angles[e] + heading, 0, 0);
    emitter_effects[e] = int16_t(r);
    if (r && attach) items_imports.effect_attach(r, actor);
  }
}

void Item::drop_model() {
  for (int16_t& e : emitter_effects) {
    if (e) items_imports.effect_delete(e);
    // Zeroing the number lets the next create_model() start the effect again.
    e = 0;
  }
  if (actor) {
    leave_sector(actor);
    delete actor;
    actor = nullptr;
    // Releases the reference of the current part, so while an actor exists part may only be
    // changed through set_part().
    if (ItemInfo* t = item_res.get(item_type)) t->release(part);
  }
}

void Item::release_model() {
  drop_model();
  release_light();
  release_glow();
}

// Lets go only of effects still attached to this very actor, so that none keeps a pointer to it
// after it is deleted. The effect numbers stay in their lists.
void Item::detach_effects() {
  if (!actor) return;
  for (int16_t* list : {emitter_effects, added_effects}) {
    for (int i = 0; i < 2; ++i) {
      ItemEffectState st;
      if (list[i] && items_imports.effect_state(list[i], st) && st.attached == actor)
        items_imports.effect_attach(list[i], nullptr);
    }
  }
}

// Switches to another part, for example a damage stage. If both parts use the same model the actor
// stays and only the number and the references change; otherwise a new actor takes over effects,
// collision body and shape from the old one. Without an actor only the number changes.
void Item::set_part(int32_t new_part) {
  if (new_part == part) return;
  ItemInfo* type = item_res.get(item_type);
  const int32_t old_model = type ? type->model_id(part) : 0;
  const int32_t new_model = type ? type->model_id(new_part) : 0;
  Actor* old_actor = actor;
  const int32_t old_part = part;
  if (old_actor && type) {
    // The new part's reference is taken before the old one is released at the end, so the item is
    // never without one during the change.
    type->add_ref(new_part);
    before_part_change(new_part);
  }
  // What moves from the old actor to the new one.
  int16_t reattach[4] = {};
  int32_t handle = 0;
  int32_t shape_kind = 0;
  float sphere[4] = {}, cylinder[5] = {};
  BBox box;
  const bool swap = old_model != new_model;
  if (swap) {
    int n = 0;
    for (int16_t* list : {emitter_effects, added_effects}) {
      for (int i = 0; i < 2; ++i) {
        ItemEffectState st;
        if (old_actor && list[i] && items_imports.effect_state(list[i], st) && st.attached == old_actor) {
          items_imports.effect_attach(list[i], nullptr);
          reattach[n] = list[i];
        }
        // Counts every list place, attached or not; two lists of two match the four entries of
        // reattach.
        ++n;
      }
    }
    if (old_actor) {
      handle = old_actor->collision;
      // The body and its motions stay; only its actor changes.
      if (CollisionObject* body = handle > 0 ? physis_sys.get(handle) : nullptr) body->actor = nullptr;
      old_actor->collision = 0;
      // The shape is carried over because setup_shape() runs only on entering the world and will
      // not run for the new actor.
      shape_kind = old_actor->shape_kind;
      std::memcpy(sphere, old_actor->sphere, sizeof sphere);
      std::memcpy(cylinder, old_actor->cylinder, sizeof cylinder);
      box = old_actor->box;
      leave_sector(old_actor);
      delete old_actor;
      actor = nullptr;
    }
  }
  // Must be set before build_actor(), which picks the model and the animation by part.
  part = new_part;
  if (swap && old_actor) {
    actor = build_actor(false);
    if (actor) {
      if (scene_sector) scene_sector->add_actor(actor);
      actor->collision = handle;
      if (CollisionObject* body = handle > 0 ? physis_sys.get(handle) : nullptr) body->actor = actor;
      actor->shape_kind = shape_kind;
      std::memcpy(actor->sphere, sphere, sizeof sphere);
      std::memcpy(actor->cylinder, cylinder, sizeof cylinder);
      actor->box = box;
      for (int16_t r : reattach)
        if (r) items_imports.effect_attach(r, actor);
    } else if (handle > 0) {
      // With no new actor the body would stay behind without an owner, so it is removed.
      physis_sys.remove(handle);
    }
  }
  if (old_actor && type) {
    after_part_change(new_part);
    type->release(old_part);
    // A part whose actor could not be made holds no reference.
    if (!actor) type->release(new_part);
  }
}

// Starts with a sphere for every item, then lets the type override it. Type shape 0 keeps that
// sphere; 1, 2 and 3 take sphere, box and cylinder values from the type.
void Item::setup_shape() {
  if (!actor) return;
  const ItemInfo* type = item_res[item_type];
  actor->shape_kind = Actor::SHAPE_SPHERE;
  // These type codes get a fixed sphere of radius 10 at the actor's origin instead of one measured
  // from the model.
  if (type_code >= 13 && type_code <= 18) {
    actor->sphere[0] = actor->sphere[1] = actor->sphere[2] = 0.0f;
    actor->sphere[3] = 10.0f;
  } else {
    Sphere s;
    actor->get_sphere(s, false);
    actor->sphere[0] = s.centre.x;
    actor->sphere[1] = s.centre.y;
    actor->sphere[2] = s.centre.z;
    actor->sphere[3] = s.radius;
  }
  if (!type || type->collision_shape == 0) return;
  actor->shape_kind = type->collision_shape;
  if (type->collision_shape == 1) std::memcpy(actor->sphere, type->sphere_values, sizeof actor->sphere);
  if (type->collision_shape == 2) {
    const float* v = type->box_shape_values;
    actor->box.min = D3DVECTOR{v[0], v[1], v[2]};
    actor->box.max = D3DVECTOR{v[3], v[4], v[5]};
  }
  if (type->collision_shape == 3) std::memcpy(actor->cylinder, type->cylinder_values, sizeof actor->cylinder);
}

// Moves the actor and the emitter carriers together; a null sector only takes them out. The caller
// sets scene_sector itself.
void Item::place_effects_in(SceneSector* s) {
  for (int16_t e : emitter_effects) {
    SceneActor* carrier = effect_carrier(e);
    if (!carrier) continue;
    leave_sector(carrier);
    if (s) s->add_actor(carrier);
  }
  if (actor) {
    leave_sector(actor);
    if (s) s->add_actor(actor);
  }
}

// The order matters: the shape needs the actor, and the collision body is added only once the
// shape is set. The hook runs last, so an override finds all of them ready.
void Item::enter_world() {
  if (active) return;
  Nesting n(nesting);
  active = 1;
  create_model();
  setup_shape();
  if (world) {
    WorldScene* scene = scene_links.scene;
    SceneSector* sector = nullptr;
    // 2 is the answer for a sector found at the position; with any other the item is active but
    // stands in no sector.
    if (world->locate(scene, sector, position) == 2 && sector) {
      scene_sector = sector;
      place_effects_in(sector);
    }
  }
  const ItemInfo* type = item_res[item_type];
  if (type && type->collision && actor && actor->collision == 0) {
    const bool wall = class_code == CLASS_WALL;
    actor->collision = physis_sys.add(actor, wall ? WALL_COLLISION_VALUE : COLLISION_VALUE,
                                      wall ? WALL_COLLISION_KIND : COLLISION_KIND, 0, 2, 0);
  }
  on_enter_world();
}

void Item::leave_world() {
  if (!active) return;
  Nesting n(nesting);
  active = 0;
  // The hook runs while the actor still exists, so an override can use it. World and scene link
  // are kept, which lets relocate() bring the item back later.
  on_leave_world();
  detach_effects();
  if (scene_sector) {
    place_effects_in(nullptr);
    scene_sector = nullptr;
  }
  release_model();
}

void Item::show() {
  if (active) return;
  Nesting n(nesting);
  active = 1;
  create_model();
  on_show();
}

void Item::hide() {
  if (!active) return;
  Nesting n(nesting);
  active = 0;
  on_hide();
  if (actor) {
    // Only the added effects need detaching here, because release_model() deletes the emitter
    // effects anyway.
    for (int16_t e : added_effects) {
      ItemEffectState st;
      if (e && items_imports.effect_state(e, st) && st.attached == actor)
        items_imports.effect_attach(e, nullptr);
    }
  }
  leave_sector(actor);
  release_model();
}

void Item::set_visible(bool on) {
  if (actor) actor->set_visible(on);
}

void Item::release_actor() {
  WorldScene::remove_item(scene_links);
  scene_sector = nullptr;
  hide();
}

void Item::set_world(World* to) {
  if (to == world) return;
  // The item leaves its old scene and sector before the pointer changes. Nothing links it into the
  // new world yet; relocate() does that.
  WorldScene::remove_item(scene_links);
  leave_sector(actor);
  world = to;
}

bool Item::scene_is_active() const {
  const WorldScene* s = scene_links.scene;
  return s && (s->state == WorldScene::LOADED || s->state == WorldScene::KEPT) && !s->is_loading();
}

// Works out where the item belongs now and makes the smallest change. Leaving the old sector comes
// first, then the change of scene, then entering or leaving the world.
void Item::relocate() {
  // Local copies, because locate() may change both, and the old values are needed for the
  // comparisons below.
  WorldScene* scene = scene_links.scene;
  SceneSector* sector = scene_sector;
  if (world) {
    // The locator keeps a given sector that still holds the point, and otherwise answers the
    // scene's sector there or none.
    if (world->locate(scene, sector, position) != 2) sector = nullptr;
  }
  const bool sector_changed = sector != scene_sector;
  if (sector_changed && scene_sector) {
    place_effects_in(nullptr);
    scene_sector = nullptr;
  }
  if (scene != scene_links.scene && scene) WorldScene::move_item(scene, scene_links);
  // Asked after the move, so it judges the new scene. Moving into one that is not loaded ends in
  // leave_world(), and moving back ends in enter_world().
  const bool scene_active = scene_is_active();
  if (scene_active && !active) {
    enter_world();
    return;
  }
  // An active item that has no scene link is left alone, so one made visible by show() is not
  // taken down here.
  if (!scene_active && active && scene_links.scene) {
    leave_world();
    return;
  }
  if (sector_changed && sector && active) {
    scene_sector = sector;
    place_effects_in(sector);
  }
}

void Item::set_position(float x, float y, float z) {
  position = D3DVECTOR{x, y, z};
  // A moved actor has its item re-linked; without one the item re-links itself.
  if (actor)
    actor->set_position(position);
  else
    relocate();
  if (stack) stack->set_position(x, y, z);
  for (int16_t e : emitter_effects) {
    ItemEffectState st;
    if (!e || !items_imports.effect_state(e, st)) continue;
    // The offset is turned by the heading the effect itself reports, not by the item's present
    // heading.
    items_imports.effect_move(e, turned_offset(position, st.offset, st.heading));
  }
}

void Item::set_heading(float h) {
  // Kept in the item as well, so that an actor built later by create_model() or set_part() starts
  // with the same angle.
  heading = h;
  if (actor) actor->set_heading(h);
}

void Item::set_pitch(float p) {
  pitch = p;
  if (actor) actor->set_pitch(p);
}

void Item::set_roll(float r) {
  roll = r;
  if (actor) actor->set_roll(r);
}

void Item::set_scale(float s) {
  scale = s;
  if (actor) actor->scale = s;
}

void Item::set_stack(std::unique_ptr<SectorEntry> s) {
  stack = std::move(s);
}

// Needs an actor, because the light's position is an offset from it. Does nothing if the light
// already exists or the world has no engine scene.
void Item::create_light() {
  if (light_number || !actor) return;
  const ItemInfo* type = item_res[item_type];
  Scene* scene = world ? world->engine_scene() : nullptr;
  if (!type || !type->has_light || !scene) return;
  Light* light = scene->add_light();
  // Remembered because deinit() clears the world before the light is released, and the light must
  // go back to the scene that made it.
  light_scene_ = scene;
  light->init(type->light_kind);
  light->colour =
      Colour(type->light_colour[0], type->light_colour[1], type->light_colour[2], type->light_colour[3]);
  light->position = D3DVECTOR{type->light_offset[0], type->light_offset[1], type->light_offset[2]};
  light->heading = type->light_angles[0];
  light->pitch = type->light_angles[1];
  light->range = type->light_values[0];
  for (int i = 0; i < 3; ++i) light->attenuation[i] = type->light_values[i + 1];
  light_number = int16_t(add_item_light_modifier(light, type->light_mode_name));
  // The light's offset is taken from the item's actor.
  if (Frame* f = light->get_frame()) {
    f->set_parent(actor->get_frame());
    f->invalidate();
  }
  light->invalidate();
}

void Item::release_light() {
  LightModifier* m = light_number ? modify_light_array[light_number] : nullptr;
  if (m) {
    // The light is fetched before clear() and used after it, so the order of these two lines has
    // to stay.
    Light* light = m->light(1);
    m->clear();
    if (light) {
      if (Frame* f = light->get_frame()) f->detach();
      if (light_scene_) light_scene_->remove_light(light);
    }
    modify_light_array.del(light_number);
  }
  light_number = 0;
  light_scene_ = nullptr;
}

void Item::create_glow() {
  if (glow_number || !actor) return;
  const ItemInfo* type = item_res[item_type];
  if (!type || !type->has_glow) return;
  const D3DVECTOR at = turned_offset(position, type->glow_offset, heading);
  glow_number = int16_t(
      glowing_light_array.add(1, at.x, at.y, at.z, 0.0f, 0.0f, 0.0f, float(type->glow_size), "glow2dlight"));
}

void Item::release_glow() {
  // The place may have been freed already, so it is tested before removal.
  if (glow_number && !glowing_light_array.is_free(glow_number)) glowing_light_array.remove(glow_number);
  glow_number = 0;
}

std::string Item::emitter_file(const char* script) {
  return std::string(script) + ".TXT";
}

// Keeps at most two added effects. It takes a place whose effect has ended, then one whose effect
// is no longer on this actor, and otherwise gives up a running one.
void Item::add_effect(const char* script, const float offset[3], float angle, uint32_t delay_ms,
                      uint32_t duration_ms, uint8_t attach, const D3DVECTOR* at) {
  ItemEffectState st[2];
  bool live[2];
  for (int i = 0; i < 2; ++i)
    live[i] = added_effects[i] && items_imports.effect_state(added_effects[i], st[i]);
  int slot = -1;
  for (int i = 0; i < 2 && slot < 0; ++i)
    if (!live[i]) slot = i;
  for (int i = 0; i < 2 && slot < 0; ++i)
    if (actor && st[i].attached != actor) slot = i;
  if (slot < 0) {
    // Both run on the actor: the older one, or a later one that has expired, makes room.
    slot = st[1].start_time < st[0].start_time || (st[1].expired && !st[0].expired) ? 1 : 0;
    // The displaced effect is detached, not deleted; the item merely forgets its number.
    items_imports.effect_attach(added_effects[slot], nullptr);
  }
  // A given point replaces the item's position as the base, as for an effect at the place of a
  // hit.
  const D3DVECTOR& from = at ? *at : position;
  const float base[3] = {from.x, from.y, from.z};
  const int32_t r =
      items_imports.effect_add(script, scene_sector, offset, base, attach, angle, delay_ms, duration_ms);
  added_effects[slot] = int16_t(r);
  if (r && actor) items_imports.effect_attach(r, actor);
}

int Item::play_sound(const char* action) {
  const ItemInfo* type = item_res[item_type];
  if (!type) return 0;
  // Only the part of the type name after the last backslash is used: "doors\gate" with the action
  // "default" gives the key "gate_default".
  const char* base = std::strrchr(type->name, '\\');
  base = base ? base + 1 : type->name;
  char key[160];
  std::snprintf(key, sizeof key, "%s_%s", base, action);
  if (sound_res.find_index(key) <= 0) return 0;
  sound_man.play_sound_at(key, position);
  return 1;
}

// Answers 0 when there is no actor, animation or action, which callers such as Gate take as
// finished.
float Item::action_time_left() const {
  if (!actor || !actor->animation) return 0.0f;
  const AnimAction* a = actor->animation->get_action(actor->action, actor->sub_definition);
  if (!a) return 0.0f;
  const uint32_t length = a->end > a->start ? uint32_t(a->end - a->start) : 0;
  // Unsigned subtraction stays right when the clock wraps. With length 800, 300 elapsed leaves
  // 500, and a loop at 1900 also leaves 500. A loop with a length never reaches 0.
  uint32_t elapsed = game_now() - actor->action_start;
  if (actor->loop && length) elapsed %= length;
  return elapsed < length ? float(length - elapsed) : 0.0f;
}

void Item::play_once(const char* animation) {
  if (!actor || !actor->animation || !animation || !*animation) return;
  actor->set_action(actor->animation, animation, game_now(), 0, 0, 0.0f);
}

int Item::on_trigger(int trigger_recno) {
  const Trigger* t = trigger_system[trigger_recno];
  if (!t || t->type != TriggerSystem::PLAY_ANIMATION || !world || !actor || !actor->animation) return 1;
  const ItemInfo* type = item_res[item_type];
  const char* animation = type && type->part_count >= 1 ? type->part_animations[0] : nullptr;
  if (!animation || !*animation) return 1;
  // A one-shot animation that is still running is not restarted, while a looping one may be
  // interrupted.
  if (!actor->loop && action_time_left() > 0.0f) return 1;
  Scene* scene = world->engine_scene();
  if (!scene) return 1;
  BBox point;
  point.set_point(position);
  int count = 0;
  // The box is a single point, so only sectors at the item's own position are searched for units.
  SceneSector* const* sectors = scene->sectors_in_box(point, count);
  const D3DVECTOR centre{t->position[0], t->position[1], t->position[2]};
  for (int i = 0; i < count; ++i) {
    for (SceneActor* a = sectors[i]->first_actor(); a; a = a->older) {
      if (a->kind != SceneActor::KIND_UNIT) continue;
      if (!items_imports.busy_unit_actor(a, centre, t->radius)) continue;
      play_once(animation);
      play_sound(animation);
      // The first matching unit ends the search, so several units start the animation only once.
      return 1;
    }
  }
  return 1;
}
