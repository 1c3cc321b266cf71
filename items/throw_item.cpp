/*
 * Carries one projectile from its shooter to its end. init() picks the kind from the ammunition,
 * copies that kind's flight figures and creates a map item with a collision body. launch() places
 * the item, works out the starting velocity and sets the body going. After that step() turns the
 * item along its path and watches for contact or rest, while on_hit_body() and on_hit_item() raise
 * the attack triggers for what was struck. The item number, the body handle and the actor's owner
 * pointer tie these steps together, so init() has to come before launch().
 */
#include "items/throw_item.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "data/item_res.h"
#include "engine3d/frame.h"
#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "game/config.h"
#include "game/trigger_system.h"
#include "items/item_array.h"
#include "items/items_imports.h"
#include "items/throw_parameters.h"
#include "items/unit_equipment.h"
#include "media/sound_man.h"
#include "models/actor.h"
#include "models/plane.h"
#include "physics/physis_sys.h"
#include "world/weapon_trail.h"
#include "world/world.h"

namespace {

// set_move_angle() is given degrees, while the headings and pitches set on items here are in
// radians.
constexpr float DEGREES = float(180.0 / std::numbers::pi);
// Beyond this distance a shot at a target carries the shooter's aiming error.
constexpr float AIM_ERROR_DISTANCE = 300.0f;
// The radius of the triggers step() raises on a contact. Hits on a known unit or item use the
// kind's own trigger_radius instead.
constexpr float TOUCH_RADIUS = 150.0f;
constexpr uint32_t IMPACT_EFFECT_MS = 2000;
constexpr int IMPACT_EMITTER = 3;
constexpr int32_t STAT_RANGE_DISTANCE = UnitEquipment::RANGE_DISTANCE;

bool is_unit_actor(const Actor& actor) {
  return actor.kind == SceneActor::KIND_UNIT || actor.kind == SceneActor::KIND_UNIT + 1;
}

D3DVECTOR unit_vector(const D3DVECTOR& v) {
  const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  // A zero vector stays zero rather than being divided by its length, so callers get heading 0 and
  // pitch 0 from it.
  return len > 0.0f ? v * (1.0f / len) : D3DVECTOR{0.0f, 0.0f, 0.0f};
}

float horizontal_distance(const D3DVECTOR& a, const D3DVECTOR& b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

// The height of an item as a target: its actor's box, else its type's height value.
float item_height(const Item& item) {
  if (item.actor) return item.actor->box.max.z - item.actor->box.min.z;
  const ItemInfo* type = item_res[item.item_type];
  return type ? float(type->height) : 0.0f;
}

// The middle of an item's bounding shape above its base, for engines' shots.
float item_middle(const Item& item) {
  const Actor* a = item.actor;
  const ItemInfo* type = item_res[item.item_type];
  if (!a) return type ? float(type->height) : 0.0f;
  switch (a->shape_kind) {
    case Actor::SHAPE_SPHERE:
      return a->sphere[3];
    case Actor::SHAPE_BOX:
      return (a->box.max.z - a->box.min.z) / 2.0f;
    case Actor::SHAPE_CYLINDER:
      return a->cylinder[4] / 2.0f;
    default:
      // A shape of any other kind uses a quarter of the box height, where a box shape uses half.
      return (a->box.max.z - a->box.min.z) / 4.0f;
  }
}

// The shooter's facing on the ground (first row of its world frame), normalised.
D3DVECTOR facing_of(const ShotUnit& u) {
  if (!u.actor) return D3DVECTOR{std::cos(u.heading), std::sin(u.heading), 0.0f};
  D3DMATRIX m;
  u.actor->get_world_matrix(m);
  // Dropping the vertical part before normalising keeps the facing level, so scaling it by a
  // distance moves a point along the ground only.
  return unit_vector(D3DVECTOR{m.m[0][0], m.m[0][1], 0.0f});
}

}  // namespace

ThrowItem::ThrowItem() = default;
ThrowItem::~ThrowItem() = default;

// Turns an ammunition code into a projectile kind. Codes not listed here become ARROW, so a new
// kind of ammunition needs its own case.
int32_t ThrowItem::kind_of_ammo(int32_t code) {
  switch (code) {
    case 14:
    case 17:
      return AIMED;
    case 15:
    case 18:
      return EXPLOSIVE;
    case 19:
      return CANNON_BALL;
    case 20:
      return STONE;
    default:
      return ARROW;
  }
}

int32_t ThrowItem::collision_kind_of(int32_t k) {
  // The kind number is the index, so the entries have to stay in the order of the projectile
  // kinds. A number outside the table is treated as an arrow.
  static constexpr int32_t KINDS[] = {CollisionObject::KIND_ARROW,     CollisionObject::KIND_THROWN,
                                      CollisionObject::KIND_EXPLOSIVE, CollisionObject::KIND_STONE,
                                      CollisionObject::KIND_STONE,     CollisionObject::KIND_CANNON_BALL};
  return k >= 0 && k < PROJECTILE_KINDS ? KINDS[k] : CollisionObject::KIND_ARROW;
}

int32_t ThrowItem::owner_kind_of(int32_t k) {
  // Kinds from ARROW to EXPLOSIVE each get an owner kind of their own; the heavier ones share the
  // last.
  return k >= ARROW && k <= EXPLOSIVE ? Actor::KIND_PROJECTILE_FIRST + k : Actor::KIND_PROJECTILE_LAST;
}

void ThrowItem::set_kind_parameters() {
  // The figures are copied into the object, so init() can scale the range of one shot without
  // touching the shared table. A kind out of range takes entry 0.
  const ProjectileParams& p = projectile_params[kind >= 0 && kind < PROJECTILE_KINDS ? kind : 0];
  lifetime = p.lifetime;
  range = p.range;
  mass = p.mass;
  max_distance = p.max_distance;
  min_distance = p.min_distance;
  trigger_radius = p.trigger_radius;
  force = p.force;
  average_speed = p.average_speed;
  gravity = p.gravity;
}

void ThrowItem::init(int32_t shooter_unit, int32_t ammo_code) {
  shooter = shooter_unit;
  ShotUnit u;
  const bool known = items_imports.shot_unit(shooter_unit, u);
  shooter_collision = u.actor ? u.actor->collision : 0;
  kind = kind_of_ammo(ammo_code);
  // The kind must be set before its figures are copied, and the copy must come before the arrow's
  // range is scaled below.
  set_kind_parameters();
  if (kind == ARROW) {
    const int32_t bonus = u.equipment ? u.equipment->stat_bonus(STAT_RANGE_DISTANCE, shooter_unit) : 0;
    // The wearer's bonus is a percentage: a table range of 1000 with a bonus of 25 gives 250, and
    // no equipment gives 0. The product is formed in 64 bits so that it cannot overflow before the
    // division.
    range = int32_t(int64_t{range} * bonus / 100);
    // Such arrows end at the first pass after they moved: said once per unit type.
    static std::set<std::string> said;
    if (range <= 0 && said.insert(u.type_name ? u.type_name : "").second)
      error_reporter.note(
          "The unit type %s shoots arrows with a range of 0: nothing it wears gives RANGE_DISTANCE.",
          u.type_name ? u.type_name : "?");
  }
  if (!known) return;
  // Kinds up to EXPLOSIVE take the item type from the shooter's equipment, the heavier ones from
  // the shooter itself.
  const int16_t type = kind <= EXPLOSIVE ? (u.equipment ? u.equipment->ammo_item_type() : 0) : u.ammo_item;
  item = item_array.create(type);
  Item* it = item_array[item];
  if (!it) return;
  it->set_part(2);
  it->enter_world();
  Actor* a = it->actor;
  if (!a) return;
  a->kind = owner_kind_of(kind);
  // The actor points back at this object, so the pointer has to be cleared before the object goes;
  // step() and deinit() both do that when they delete the item.
  a->owner = this;
  // An actor that already has a body keeps it and only gets the projectile's shape and mass, so it
  // does not end up with two.
  if (a->collision <= 0) {
    collision = physis_sys.add(a, mass, collision_kind_of(kind), 0, 2, 0);
    if (collision > 0) a->collision = collision;
  } else {
    physis_sys.update_shape(a->collision, mass, collision_kind_of(kind), 0, 2, 0);
    collision = a->collision;
  }
}

// Finds the starting velocity for a shot at the shooter's target. A target unit comes before a
// target item, and the aim point is raised from the target's base before the flight is solved. The
// answer is false when there is nothing to aim at, and launch() then shoots along the direction it
// was given.
bool ThrowItem::aim_at_target(const D3DVECTOR& from, D3DVECTOR& motion) {
  ShotUnit u;
  if (!items_imports.shot_unit(shooter, u)) return false;
  ShotUnit target;
  const Item* target_item = u.target_item ? item_array[u.target_item] : nullptr;
  float raise = 0.0f;
  D3DVECTOR aim;
  if (u.target_unit && items_imports.shot_unit(u.target_unit, target)) {
    aim = target.position;
    // A unit is aimed at 80 percent of its height: one 180 high is aimed at 144 above its
    // position.
    raise = 0.8f * target.height;
  } else if (target_item) {
    target_item->get_position(aim);
    raise = item_height(*target_item);
  } else {
    return false;
  }
  const float distance = horizontal_distance(aim, u.position) > 0.0f
                             ? std::sqrt((aim.x - u.position.x) * (aim.x - u.position.x) +
                                         (aim.y - u.position.y) * (aim.y - u.position.y) +
                                         (aim.z - u.position.z) * (aim.z - u.position.z))
                             : std::fabs(aim.z - u.position.z);
  const auto add_error = [&](D3DVECTOR& p) {
    // The error is drawn separately for x and y and leaves the height alone. At a distance of 300
    // or less the aim is exact.
    if (distance <= AIM_ERROR_DISTANCE) return;
    p.x += float(items_imports.random_aim_error(shooter));
    p.y += float(items_imports.random_aim_error(shooter));
  };
  add_error(aim);
  aim.z += raise;
  const auto solve = [&](const D3DVECTOR& at) {
    return ballistic_velocity(from, at, mass, max_distance, min_distance, average_speed, gravity, 0.25f,
                              force, lifetime);
  };
  motion = solve(aim);
  const D3DVECTOR facing = facing_of(u);
  const D3DVECTOR flat = unit_vector(D3DVECTOR{motion.x, motion.y, 0.0f});
  // Both vectors are level and of length 1, so their product is the cosine of the angle between
  // them; below 0.9 means more than about 26 degrees apart. Close targets skip this test.
  if (distance > AIM_ERROR_DISTANCE && facing.x * flat.x + facing.y * flat.y < 0.9f) {
    // Not facing the target: the shot goes where the shooter faces.
    const float up = target_item && !u.target_unit ? u.height : 0.8f * target.height;
    // The distance is kept and the direction replaced: for a target 1000 away, the new aim point
    // lies 1000 ahead of the shooter. It then gets an aiming error of its own.
    D3DVECTOR ahead = u.position + facing * distance;
    ahead.z += up;
    add_error(ahead);
    motion = solve(ahead);
  }
  return true;
}

// Sends the waiting projectile off, once. The parameter target is used as a direction that force
// scales into a velocity; the position of a target unit or item comes from the shooter's data
// instead. A missing item, shooter, actor or body ends the shot through kill().
void ThrowItem::launch(int32_t hand_item, const D3DVECTOR& target, const D3DVECTOR& offset) {
  // launch_time is 0 only while the projectile waits, so a second call does nothing.
  if (launch_time != 0) return;
  Item* it = item_array[item];
  ShotUnit u;
  if (!it || !items_imports.shot_unit(shooter, u)) {
    kill();
    return;
  }
  launch_time = frame_clock.game_ms;
  if (launch_time == 0) launch_time = 1;  // 0 means waiting
  // From the hand item's bone (its own, else its type's) plus the offset.
  D3DVECTOR from = u.position;
  if (const Item* hand = item_array[hand_item]) {
    const ItemInfo* hand_type = item_res[hand->item_type];
    const int32_t bone = hand->hand_bone ? hand->hand_bone : hand_type ? hand_type->attach_bone : 0;
    items_imports.bone_position(shooter, bone, from);
  }
  from += offset;
  // For these two shooter types the start point is shifted in the shooter's own axes. With an
  // unrotated actor this adds 68.695 to x and 12 to y; a turned actor turns the shift with it.
  if ((u.type_kind == ShotUnit::KIND_CANNON || u.type_kind == ShotUnit::KIND_FAUCONNEAU) && u.actor) {
    D3DMATRIX m;
    u.actor->get_world_matrix(m);
    from.x += 68.695f * m.m[0][0] + 12.0f * m.m[1][0];
    from.y += 68.695f * m.m[0][1] + 12.0f * m.m[1][1];
    from.z += 10.122f;
  }
  it->set_world(u.world);
  it->set_position(from.x, from.y, from.z);
  it->set_heading(u.heading);
  // Tested after the item has been placed, because the launch depends on its state in the
  // shooter's world and not on the one it had before.
  if (!it->active || !it->actor) {
    kill();
    return;
  }
  CollisionObject* body = physis_sys.get(collision);
  if (!body) {
    kill();
    return;
  }
  D3DVECTOR motion{0.0f, 0.0f, 0.0f};
  // A plain arrow flies straight along the given direction, with no search for a target and no
  // ballistic solution.
  if (kind == ARROW) {
    const D3DVECTOR dir = unit_vector(target);
    motion = target * force;
    const D3DVECTOR m = unit_vector(motion);
    items_imports.set_move_angle(shooter, std::atan2(m.y, m.x) * DEGREES);
    it->set_heading(std::atan2(dir.y, dir.x));
    // The clamp keeps the argument within what asin accepts when rounding pushes it just past 1.
    // Upward flight gives a negative pitch: a z of 0.5 becomes -30 degrees, set in radians.
    it->set_pitch(std::asin(-std::clamp(dir.z, -1.0f, 1.0f)));
  } else if (kind <= EXPLOSIVE) {
    if (!aim_at_target(from, motion)) {
      // With no target the shot follows the given direction, lifted by 0.1 before the force is
      // applied.
      D3DVECTOR dir = target;
      dir.z += 0.1f;
      motion = dir * force;
    }
    const D3DVECTOR m = unit_vector(motion);
    const bool autobow =
        std::strcmp(u.type_name, "AUTOBOW") == 0 || std::strcmp(u.type_name, "AUTOBOW2") == 0;
    // The two autobow types keep their move angle; other shooters are turned to the direction of
    // the shot.
    if (!autobow) items_imports.set_move_angle(shooter, std::atan2(m.y, m.x) * DEGREES);
    // The item starts with the shooter's heading; step() later turns it along the body's velocity.
    it->set_heading(u.heading);
    it->set_pitch(std::asin(-std::clamp(m.z, -1.0f, 1.0f)));
  } else {
    ShotUnit target_unit;
    const Item* target_item = u.target_item ? item_array[u.target_item] : nullptr;
    // Stones and cannon balls solve their flight without the aiming error or the facing test that
    // aim_at_target() applies.
    const auto solve = [&](const D3DVECTOR& at) {
      return ballistic_velocity(from, at, mass, max_distance, min_distance, average_speed, gravity, 0.1f,
                                force, lifetime);
    };
    if (u.target_unit && items_imports.shot_unit(u.target_unit, target_unit)) {
      D3DVECTOR aim = target_unit.position;
      aim.z += 0.8f * target_unit.height;
      motion = solve(aim);
    } else if (target_item) {
      D3DVECTOR aim;
      target_item->get_position(aim);
      // An item is aimed at by the middle of its shape, whereas aim_at_target() uses the item's
      // full height.
      aim.z += item_middle(*target_item);
      motion = solve(aim);
    } else {
      motion = target * force;
    }
    it->set_heading(std::atan2(target.y, target.x));
    it->set_pitch(std::asin(-std::clamp(target.z, -1.0f, 1.0f)));
  }
  physis_sys.update_shape(collision, mass, body->kind, 0, 2, 1);
  // The body is fetched again because the pointer from before update_shape() should not be relied
  // on after it.
  if (CollisionObject* b = physis_sys.get(collision)) {
    b->set_motion(motion, frame_clock.game_ms, kind == ARROW ? 100u : 1u);
    // In flight until its mover finds it at rest: the pass of this frame runs before the bodies move.
    b->current.resting = 0;
  }
  launch_point = D3DVECTOR{from.x, from.y, 0.0f};
  if (kind <= EXPLOSIVE) {
    if (const ItemInfo* type = item_res[it->item_type]) {
      trail = std::make_unique<WeaponTrail>();
      TrailPoints points;
      points.count = type->blur_vertex_count;
      std::snprintf(points.texture, sizeof points.texture, "%s", type->blur_texture);
      for (int i = 0; i < ItemInfo::BLUR_VERTICES; ++i)
        points.points[i] =
            D3DVECTOR{type->blur_vertices[i][0], type->blur_vertices[i][1], type->blur_vertices[i][2]};
      trail->init(item, points);
      // A negative lifetime would turn into a huge unsigned duration, so it is raised to 0 first.
      trail->start(uint32_t(std::max(lifetime, 0)));
    }
    // Ammunition is used up only by a controlled shooter, and only for kinds up to EXPLOSIVE.
    if (u.controlled && u.equipment) u.equipment->use_ammo(1);
  }
  // Channel 0 means that no sound is held. AIMED and EXPLOSIVE shots start the same sound in
  // step(), which also moves it along with them.
  if (kind == ARROW && sound_channel == 0 && config.sound_3d) {
    D3DVECTOR at;
    it->get_position(at);
    sound_channel = sound_man.play_sound_at("ARROW", at);
  }
}

// Adds one attack trigger in the shooter's name, starting and ending at the current game time. A
// target of 0 names no single victim and leaves the position and radius to describe the attack;
// another value is a unit's number or, for items, the update_number.
void ThrowItem::raise(uint32_t type, uint32_t target_kind, int32_t target, const D3DVECTOR& at,
                      float radius) const {
  const uint32_t now = frame_clock.game_ms;
  trigger_system.add(type, target_kind, int16_t(target), TriggerSystem::FROM_UNIT, int16_t(shooter), 1, at.x,
                     at.y, at.z, radius, 0, now, now, 1, nullptr, 0);
}

void ThrowItem::play_at(const char* sound, const D3DVECTOR& at) const {
  sound_man.play_sound_at(sound, at);
}

void ThrowItem::play_explosion(const D3DVECTOR& at) const {
  static constexpr const char* SOUNDS[] = {"EXPLOSIVEHIT1", "EXPLOSIVEHIT2", "EXPLOSIVEHIT3"};
  // The remainder keeps the index below the three entries of the array.
  play_at(SOUNDS[misc.random(3) % 3], at);
}

void ThrowItem::stop_sound() {
  if (SoundChannel* c = sound_man.channel(int16_t(sound_channel))) c->stop();
  // Clearing the number keeps a later call from stopping a channel this projectile has given up.
  sound_channel = 0;
}

// Runs one pass of the flight: it turns the item, moves the sound and the trail, handles a contact
// and removes the item once something was struck or the body rests. The branches only note in ends
// that the flight is over, so the later ones still run in the same pass before kill().
void ThrowItem::step() {
  if (dead) return;
  Item* it = item_array[item];
  CollisionObject* body = physis_sys.get(collision);
  if ((kind == AIMED || kind == EXPLOSIVE) && it) {
    if (!it->active) {
      kill();
      return;
    }
    if (body) {
      const bool flying = !body->contact && !body->current.resting;
      // The item is turned along its velocity only once the impulse has started; before that the
      // angles from launch() stand.
      if (flying && body->current.impulse.started) {
        const D3DVECTOR v = unit_vector(body->current.velocity);
        it->set_heading(std::atan2(v.y, v.x));
        it->set_pitch(std::asin(-std::clamp(v.z, -1.0f, 1.0f)));
      } else if (!flying && trail) {
        trail->stop();
      }
    }
    if (sound_channel == 0 && config.sound_3d) {
      D3DVECTOR at;
      it->get_position(at);
      sound_channel = sound_man.play_sound_at("ARROW", at);
    } else if (SoundChannel* c = sound_man.channel(int16_t(sound_channel)); c && body) {
      c->set_position(body->position_in_world());
    }
  }
  if (trail) trail->follow();
  bool ends = false;
  const bool touching = body && body->contact;
  // impact_done keeps the blast from being raised again on a later pass. Units and items need a
  // trigger each, since one trigger addresses one target kind.
  if (kind == EXPLOSIVE && !impact_done && touching) {
    const D3DVECTOR at = body->position_in_world();
    raise(TriggerSystem::EXPLOSIVE_ARROW_ATTACK, TriggerSystem::TO_UNITS, 0, at, TOUCH_RADIUS);
    raise(TriggerSystem::EXPLOSIVE_ARROW_ATTACK, TriggerSystem::TO_ITEMS, 0, at, TOUCH_RADIUS);
    impact_done = 1;
    // Called for the impact effect it adds; the returned point is not needed because the body's
    // position is used.
    impact_point(nullptr);
    play_explosion(at);
    ends = true;
  }
  if (touching) ends = true;
  if ((kind == THROWN_STONE || kind == STONE) && !impact_done && touching) {
    const D3DVECTOR at = body->position_in_world();
    raise(TriggerSystem::STONE_ATTACK, TriggerSystem::TO_UNITS, 0, at, TOUCH_RADIUS);
    impact_done = 1;
    impact_point(nullptr);
    play_at("CANNONHL", at);
  }
  // struck is set by hit_unit() and hit_item(), so a struck target removes the item even if the
  // body still moves.
  if (struck || (body && body->current.resting)) {
    // The trail was set up with the item's number, so it goes before the item is deleted.
    trail.reset();
    if (it) {
      if (it->actor) it->actor->owner = nullptr;
      item_array.del(item);
    }
    item = 0;
    ends = true;
  }
  if (ends) kill();
}

// Sorts a touched body into a unit or an item and passes it on. Handle 0, a body without an actor
// and actors of other kinds cause no hit, and the answer is true in every case.
bool ThrowItem::on_hit_body(int32_t handle) {
  if (handle == 0) return true;
  ShotUnit u;
  if (!items_imports.shot_unit(shooter, u) || !item_array[item]) {
    kill();
    return true;
  }
  const CollisionObject* body = physis_sys.get(handle);
  const Actor* actor = body ? body->actor : nullptr;
  if (!actor) return true;
  if (is_unit_actor(*actor)) {
    if (const int32_t unit = items_imports.unit_of_actor(*actor)) hit_unit(unit, actor);
  } else if (actor->kind == Actor::KIND_ITEM && actor->owner) {
    hit_item(static_cast<const Item*>(actor->owner)->recno);
  }
  return true;
}

void ThrowItem::hit_unit(int32_t unit, const Actor* unit_actor) {
  // Recorded before the checks below, so the next step() removes the item even when they return
  // early without an attack.
  struck = unit;
  const Item* it = item_array[item];
  if (!it || !it->actor) return;
  ShotUnit touched;
  if (!items_imports.shot_unit(unit, touched)) return;
  D3DVECTOR at;
  it->actor->get_position(at);
  // A touch above the unit's top ends the flight at the next step without a hit.
  if (at.z >= touched.position.z + touched.height) return;
  int32_t victim = unit;
  // A unit attached to the touched one takes the hit in its place.
  if (touched.attached) victim = touched.attached;
  if (kind == ARROW || kind == AIMED) {
    ShotUnit v;
    // The trigger is put at the victim's own position when that can be found, otherwise at the
    // unit that was touched.
    const D3DVECTOR where =
        victim != unit && items_imports.shot_unit(victim, v) ? v.position : touched.position;
    raise(TriggerSystem::ARROW_ATTACK, TriggerSystem::TO_UNITS, victim, where, trigger_radius);
  } else if (kind == EXPLOSIVE) {
    const D3DVECTOR p = impact_point(unit_actor);
    raise(TriggerSystem::EXPLOSIVE_ARROW_ATTACK, TriggerSystem::TO_UNITS, 0, p, trigger_radius);
    raise(TriggerSystem::EXPLOSIVE_ARROW_ATTACK, TriggerSystem::TO_ITEMS, 0, p, trigger_radius);
    // The victim gets a trigger of its own besides the two that name nobody.
    raise(TriggerSystem::EXPLOSIVE_ARROW_ATTACK, TriggerSystem::TO_UNITS, victim, p, trigger_radius);
    play_explosion(p);
  } else {
    const D3DVECTOR p = impact_point(unit_actor);
    play_at("CANNONHL", p);
    raise(TriggerSystem::STONE_ATTACK, TriggerSystem::TO_UNITS, 0, p, trigger_radius);
    raise(TriggerSystem::STONE_ATTACK, TriggerSystem::TO_ITEMS, 0, p, trigger_radius);
  }
  kill();
}

// Takes the item's number directly, for a hit that does not come through a body handle. It makes
// the same checks on the shooter and the projectile as on_hit_body().
void ThrowItem::on_hit_item(int32_t item_recno) {
  if (!item_array[item_recno]) return;
  ShotUnit u;
  if (!items_imports.shot_unit(shooter, u) || !item_array[item]) {
    kill();
    return;
  }
  hit_item(item_recno);
}

void ThrowItem::hit_item(int32_t item_recno) {
  const Item* target = item_array[item_recno];
  if (!target) return;
  struck = item_recno;
  // Item triggers address the target by its number in the list of updated items, not by its record
  // number. The value is 0 for an item that is not listed.
  const int32_t modifier = target->update_number;
  if (kind == ARROW || kind == AIMED) {
    D3DVECTOR at;
    target->get_position(at);
    raise(TriggerSystem::ARROW_ATTACK, TriggerSystem::TO_ITEMS, modifier, at, trigger_radius);
  } else if (kind == EXPLOSIVE) {
    const D3DVECTOR p = impact_point(target->actor);
    raise(TriggerSystem::EXPLOSIVE_ARROW_ATTACK, TriggerSystem::TO_ITEMS, modifier, p, trigger_radius);
    raise(TriggerSystem::EXPLOSIVE_ARROW_ATTACK, TriggerSystem::TO_ITEMS, 0, p, trigger_radius);
    raise(TriggerSystem::EXPLOSIVE_ARROW_ATTACK, TriggerSystem::TO_UNITS, 0, p, trigger_radius);
    play_explosion(p);
  } else {
    const D3DVECTOR p = impact_point(target->actor);
    const ItemInfo* type = item_res[target->item_type];
    // Structure kinds 1 and 2 have a hit sound of their own; other items, and those without a
    // type, share the second one.
    const bool tower_or_wall = type && (type->structure_kind == 1 || type->structure_kind == 2);
    play_at(tower_or_wall ? "CANNONHH" : "CANNONHM", p);
    raise(TriggerSystem::STONE_ATTACK, TriggerSystem::TO_ITEMS, modifier, p, trigger_radius);
    raise(TriggerSystem::STONE_ATTACK, TriggerSystem::TO_UNITS, 0, p, trigger_radius);
    raise(TriggerSystem::STONE_ATTACK, TriggerSystem::TO_ITEMS, 0, p, trigger_radius);
  }
  kill();
}

// Finds where the projectile hit and adds its type's impact effect there. Each call adds the
// effect again, so a hit should ask once and reuse the point, as hit_unit() and hit_item() do.
// Without an item or actor it answers the origin and adds nothing.
D3DVECTOR ThrowItem::impact_point(const Actor* struck_actor) {
  const Item* it = item_array[item];
  if (!it || !it->actor) return D3DVECTOR{0.0f, 0.0f, 0.0f};
  D3DVECTOR at;
  it->actor->get_position(at);
  const CollisionObject* body = physis_sys.get(collision);
  if (struck_actor && struck_actor->plane && body) {
    const D3DVECTOR v = body->current.velocity;
    // A body without velocity gives no direction to search in, so the item's own position is used.
    if (v.x != 0.0f || v.y != 0.0f || v.z != 0.0f) {
      // The search runs 500 units ahead along the flight, so the effect can sit on the struck
      // model's surface instead of at the projectile's position. When the test misses, the
      // position stays.
      const Segment s{at, at + unit_vector(v) * 500.0f};
      float t = 0.0f;
      if (struck_actor->plane->hit_test(t, s)) segment_point_at(at, s, t);
    }
  }
  const ItemInfo* type = item_res[it->item_type];
  if (type && type->emitter_ids[IMPACT_EMITTER] && type->emitter_scripts[IMPACT_EMITTER]) {
    const float base[3] = {at.x, at.y, at.z};
    items_imports.effect_add(type->emitter_scripts[IMPACT_EMITTER], it->actor->sector,
                             type->emitter_offsets[IMPACT_EMITTER], base, 0,
                             type->emitter_angles[IMPACT_EMITTER], 0, IMPACT_EFFECT_MS);
  }
  return at;
}

// Releases what the projectile holds, the trail before the item it follows, and clears the handles
// so that a repeated call finds nothing left to delete.
void ThrowItem::deinit() {
  trail.reset();
  if (item_array[item]) {
    Item* it = item_array[item];
    // The pointer is cleared only if it still names this object, so another owner set in the
    // meantime is kept.
    if (it->actor && it->actor->owner == this) it->actor->owner = nullptr;
    item_array.del(item);
  }
  stop_sound();
  collision = 0;
  item = 0;
  shooter = 0;
  shooter_collision = 0;
}

// Writes the fields in a fixed order without names. read_record() must take them in the same order
// and widths, so a change here needs the same change there and in RECORD_SIZE.
void ThrowItem::write_record(std::vector<uint8_t>& out) const {
  bytes::Writer w(out);
  w.u32(recno);
  w.i32(collision);
  w.i32(item);
  w.i32(kind);
  w.i32(sound_channel);
  w.u32(launch_time);
  w.f32(launch_point.x), w.f32(launch_point.y), w.f32(0.0f);
  w.i16(dead);
  w.i32(struck);
  w.i32(shooter);
  w.i32(shooter_collision);
  w.i32(lifetime);
  w.i32(range);
  w.f32(mass), w.f32(max_distance), w.f32(min_distance), w.f32(trigger_radius), w.f32(force);
  w.f32(average_speed), w.f32(gravity);
  w.u32(window_start), w.u32(window_end), w.u32(predicted_hit_time), w.i32(predicted_item);
  // Only whether a trail exists is written, which keeps the place of the field in the record.
  w.u32(trail ? 1u : 0u);
  w.i16(impact_done);
}

bool ThrowItem::read_record(const uint8_t* in) {
  bytes::Reader r(in, RECORD_SIZE);
  recno = r.u32();
  // Values that are not kept are still read, because skipping one would shift every field after
  // it.
  r.i32();  // the body is not kept
  item = r.i32();
  kind = r.i32();
  sound_channel = r.i32();
  launch_time = r.u32();
  launch_point.x = r.f32(), launch_point.y = r.f32(), launch_point.z = 0.0f;
  r.f32();
  dead = r.i16();
  r.i32();  // what was struck
  shooter = r.i32();
  r.i32();  // the shooter's body
  lifetime = r.i32();
  range = r.i32();
  mass = r.f32(), max_distance = r.f32(), min_distance = r.f32(), trigger_radius = r.f32(), force = r.f32();
  average_speed = r.f32(), gravity = r.f32();
  window_start = r.u32(), window_end = r.u32(), predicted_hit_time = r.u32(), predicted_item = r.i32();
  r.u32();  // the trail is not kept
  impact_done = r.i16();
  // Body handles from the saved game mean nothing to the running physics, so the loaded projectile
  // starts without a body. Clearing struck keeps step() from taking an old hit for a new one.
  collision = 0, struck = 0, shooter_collision = 0;
  // A saved channel plays nothing any more.
  sound_channel = 0;
  // The fields have been overwritten by the time the kind is checked, so after false the object
  // should not be used as a valid projectile.
  return kind >= ARROW && kind <= CANNON_BALL;
}
