// Mounts and carts: getting on and off, rider and mount kept together, the fall from a horse, the
// player's riding steps and the riding and cart variants of requested actions.
#include <cmath>
#include <cstring>
#include <numbers>

#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "models/actor.h"
#include "physics/collision_object.h"
#include "physics/physis_sys.h"
#include "units/action_codes.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_constants.h"
#include "units/unit_res.h"
#include "units/units_imports.h"

using namespace act;

namespace {

constexpr float RAD_TO_DEG = float(180.0 / std::numbers::pi);
constexpr float HALF_PI = float(std::numbers::pi / 2.0);
constexpr int16_t KIND_ELEPHANT = 3;
constexpr float HORSE_RADIUS = 70.0f, ELEPHANT_RADIUS = 150.0f;
constexpr float MOUNT_AHEAD = 30.0f, CART_SIDE = 80.0f;
constexpr uint32_t SEE_THROUGH_MS = 3000;
// Collision registrations: a carrier and an ordinary body.
constexpr int32_t KIND_CARRIER = 7, KIND_BODY = 6;
constexpr int16_t GROUP_CARRIER = 1, GROUP_BODY = 2;

// Links between units are plain numbers that can outlive their unit, so zero, negative and deleted
// numbers all give null here and callers test just the pointer.
Unit* live(int32_t recno) {
  return recno > 0 && !unit_array.is_deleted(recno) ? unit_array[recno] : nullptr;
}

bool alive(const Unit& u) {
  // A unit at 0 hit points still counts as alive while it has an extra life left.
  return u.hit_point > 0 || u.extra_lives > 0;
}

// The forward and side axes: the first two rows of the rotation of the facing.
void axes(float facing, D3DVECTOR& forward, D3DVECTOR& side) {
  D3DMATRIX m;
  matrix_rotation_angles(m, facing, 0.0f, 0.0f);
  forward = {m.m[0][0], m.m[0][1], m.m[0][2]};
  side = {m.m[1][0], m.m[1][1], m.m[1][2]};
}

// The side distance of mounting and dismounting by the rider's type.
float mounting_distance(const Unit& rider) {
  const UnitType* t = unit_res[rider.unit_type];
  // The names are compared exactly, case included. A unit without a type gets the ordinary 30.
  if (t && (std::strcmp(t->name, "KORLEM") == 0 || std::strcmp(t->name, "MIRVALD") == 0)) return 45.0f;
  return 30.0f;
}

CollisionObject* body_of(const Unit& u) {
  // Null both for a unit without an actor and for an actor not registered for collision, so
  // callers have to test the result.
  return u.actor && u.actor->collision ? physis_sys.get(u.actor->collision) : nullptr;
}

void set_body_active(const Unit& u, bool on) {
  if (u.actor && u.actor->collision) physis_sys.set_active(u.actor->collision, on ? 1 : 0);
}

// The body's registration kind and group; the shape comes from the actor.
void register_body(const Unit& u, int32_t kind, int16_t group) {
  if (!u.actor || !u.actor->collision) return;
  physis_sys.update_shape(u.actor->collision, 0.0f, kind, 0, group, 1);
}

// A carrier's drive: the steering of its body (on, the speed below which the walk accelerates,
// the acceleration).
void set_ride_drive(const Unit& u, bool on, float low, float high) {
  if (CollisionObject* body = body_of(u)) body->set_steering(on ? 1 : 0, low, high);
}

void type_shape(Unit& u) {
  const UnitType* t = unit_res[u.unit_type];
  if (u.actor && t) Unit::give_type_shape(*u.actor, *t);
}

void no_shape(Unit& u) {
  if (u.actor) u.actor->shape_kind = Actor::SHAPE_POINT;
}

float vec_length(const D3DVECTOR& v) {
  return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// Whether the unit's shape has room `d` to its side (left for d > 0); it stays where it stood,
// without a shape.
bool fits_aside(Unit& u, float d) {
  const D3DVECTOR p = u.position;
  D3DVECTOR f, s;
  axes(u.facing, f, s);
  u.set_position(p.x + s.x * d, p.y + s.y * d, p.z + s.z * d);
  type_shape(u);
  // The actor is used untested, so callers must make sure it exists; set_mount and ride_cart both
  // do. The unit really is moved for the test and put back two lines later.
  const bool fits = physis_sys.actor_fits(*u.actor, u.ai_controlled);
  no_shape(u);
  u.set_position(p.x, p.y, p.z);
  return fits;
}

// A carrier left by its rider stands again as an ordinary computer-driven body.
void carry_nobody(Unit& u) {
  // Without a registered body only the control flag changes. Otherwise the type's shape goes on
  // before the registration, which reads the shape from the actor.
  if (u.actor && u.actor->collision) {
    u.stop(0, 0);
    type_shape(u);
    register_body(u, KIND_BODY, GROUP_BODY);
    set_ride_drive(u, false, 0.0f, 0.0f);
  }
  u.ai_controlled = 1;
}

}  // namespace

// Ability 1 stands for riding horses and ability 3 for elephants. Other kinds are refused, and so
// is a dead rider.
bool Unit::can_ride_kind(int16_t kind) const {
  if (is_dead()) return false;
  if (kind == UNIT_KIND_HORSE) return abilities[1] != 0;
  if (kind == KIND_ELEPHANT) return abilities[3] != 0;
  return false;
}

int32_t Unit::find_mount_near(int16_t kind) const {
  float radius = 0.0f;
  if (kind == UNIT_KIND_HORSE) radius = HORSE_RADIUS;
  if (kind == KIND_ELEPHANT) radius = ELEPHANT_RADIUS;
  // A kind that cannot be ridden has no radius and ends here before the array is walked.
  if (radius == 0.0f) return 0;
  // The first found from the top, not the nearest.
  for (int32_t r = unit_array.size(); r >= 1; --r) {
    const Unit* m = live(r);
    // An occupied mount is not filtered out here; attach_unit refuses it later and set_mount then
    // returns 0.
    if (!m || m == this || !m->can_be_ridden) continue;
    const UnitType* t = unit_res[m->unit_type];
    if (!t || t->kind != kind) continue;
    const D3DVECTOR d{m->position.x - position.x, m->position.y - position.y, m->position.z - position.z};
    // The distance includes height, and the limit itself still counts: a horse exactly 70 away is
    // found.
    if (vec_length(d) <= radius) return r;
  }
  return 0;
}

bool Unit::attach_unit(int32_t rider) {
  // Zero means letting the rider go, but only if there is one. Zero without a rider enters this
  // branch, finds no live unit and returns false.
  if (rider != 0 || rider_recno == 0) {
    Unit* r = live(rider);
    if (!r || rider_recno != 0 || !actor || !actor->collision) return false;
    rider_recno = rider;
    type_shape(*this);
    register_body(*this, KIND_CARRIER, GROUP_CARRIER);
    set_ride_drive(*this, true, 0.0f, 0.0f);
    stop(0, 0);
    // The mount is driven by whoever drives its rider. carry_nobody sets it back to computer
    // control when the rider leaves.
    ai_controlled = r->ai_controlled;
    wait_count = wait_limit;
    return true;
  }
  rider_recno = 0;
  carry_nobody(*this);
  return true;
}

int32_t Unit::set_mount(int32_t mount) {
  // Results: 1 when mounted or dismounted, 0 when refused, 2 when the mount does not exist or
  // there is none to get off.
  if (mount == recno) return 0;
  if (mount != 0) {
    Unit* m = live(mount);
    if (!m) return 2;
    if (!actor || !actor->collision || horse_recno != 0) return 0;
    const UnitType* mt = unit_res[m->unit_type];
    if (!mt || !can_ride_kind(mt->kind)) return 0;
    // Last of the tests because it already changes the mount. The refusals above it leave both
    // units untouched, and nothing below can fail any more.
    if (!m->attach_unit(recno)) return 0;
    set_body_active(*this, false);
    D3DVECTOR f, s;
    axes(m->facing, f, s);
    const float d = mounting_distance(*this);
    const float ahead = std::atan2(f.y, f.x);
    // The rider mounts from the side it stands on; a bearing of exactly 0 counts as right. Right
    // is negative along the side axis, as in fits_aside.
    const bool right = m->bearing_to_unit(recno) >= 0.0f;
    const float side = right ? -d : d;
    // With the mount at (100, 100, 0), forward (1, 0, 0), side (0, 1, 0) and a rider on the right
    // at distance 30, this gives (130, 70, 0).
    set_position(m->position.x + s.x * side + f.x * MOUNT_AHEAD,
                 m->position.y + s.y * side + f.y * MOUNT_AHEAD,
                 m->position.z + s.z * side + f.z * MOUNT_AHEAD);
    // A quarter turn from the mount's heading makes the rider face the mount: on the right of a
    // mount heading along x it looks along positive y.
    const float face = right ? ahead + HALF_PI : ahead - HALF_PI;
    facing = face;
    if (actor) actor->set_heading(face);
    move_angle = face * RAD_TO_DEG;
    set_action(right ? H_MNT_R : H_MNT_L, 0, 0);
    start_animation(find_anim_entry(), frame_clock.game_ms, -1);
    // The animation was started just above, so the action is not left marked as new.
    action_is_new = 0;
    // Any value but 0 lets update_mount turn the mount with its rider once the mounting action is
    // over.
    mount_state_a = 255;
    mount_state_b = 0;
    horse_recno = mount;
    return 1;
  }
  if (horse_recno == 0) return 2;
  if (!actor) return 0;
  const float d = mounting_distance(*this);
  int side = 0;
  // Left is tried first, then right. If neither side has room the rider stays mounted and 0 is
  // returned, before anything has been changed on the mount.
  for (int k : {1, -1})
    if (fits_aside(*this, d * float(k))) {
      side = k;
      break;
    }
  if (side == 0) return 0;
  move_angle = facing * RAD_TO_DEG;
  // A mount that no longer exists is passed over, and the rider still gets off.
  if (Unit* m = live(horse_recno)) {
    m->attach_unit(0);
    m->move_angle = m->facing * RAD_TO_DEG;
  }
  register_body(*this, KIND_BODY, GROUP_BODY);
  set_action(side > 0 ? H_DMNT_L : H_DMNT_R, 0, 0);
  start_animation(find_anim_entry(), frame_clock.game_ms, -1);
  action_is_new = 0;
  mount_state_b = 255;
  mount_state_a = 0;
  horse_recno = 0;
  return 1;
}

void Unit::sync_with_mount() {
  Unit* m = live(horse_recno);
  if (!m) return;
  // Forgets when the ride began, so the next ride_forward starts again with the slower drive.
  ride_value = 0;
  if (m->action != TIPTOE && m->action != WALK && m->action != RUN && m->action != MOVE_B) return;
  // A slow mount halts at once, and its velocity is cleared so that the body does not glide on.
  // From TIPTOE or RUN a stopping action is played instead.
  if (m->action == WALK || m->action == MOVE_B) {
    set_action(H_IDLE, 0, 0);
    m->set_action(IDLE, 0, 0);
    if (actor)
      if (CollisionObject* body = body_of(*m)) body->current.velocity = {0.0f, 0.0f, 0.0f};
  } else if (misc.random_unit_closed() <= unit_constants::stop_cc) {
    // One draw decides for both, so rider and mount play matching variants of the stop.
    set_action(H_STOP, 0, 0);
    m->set_action(STOP, 0, 0);
  } else {
    set_action(H_STOP_B, 0, 0);
    m->set_action(STOP_B, 0, 0);
  }
  // Both are marked new together so that neither half's stop is passed over.
  action_is_new = 1;
  m->action_is_new = 1;
}

void Unit::pick_idle_variant() {
  // One draw is held against rising limits, so the second limit includes the first. With limits of
  // 0.2 and 0.5, say, IDLE2 gets 20 percent, IDLE3 30 and IDLE the remaining 50.
  const float x = misc.random_unit_closed();
  if (x <= unit_constants::idle2_ch)
    set_action(IDLE2, 0, 1);
  else if (x <= unit_constants::idle3_ch)
    set_action(IDLE3, 0, 1);
  else
    set_action(IDLE, 0, 1);
}

bool Unit::can_ride_step() const {
  // ride_forward and ride_step use the mount without testing it after this returns true, so a true
  // result must keep meaning that the mount exists.
  const Unit* m = horse_recno > 0 && !unit_array.is_deleted(horse_recno) ? unit_array[horse_recno] : nullptr;
  if (!m) return false;
  for (int16_t busy : {GUARD1, GUARD2, GUARDR, H_MNT_L, H_MNT_R, H_DMNT_L, H_DMNT_R})
    if (action == busy) return false;
  return jump_flag != 1 && m->jump_flag != 1 && m->can_take_command();
}

void Unit::ride_forward() {
  if (!can_ride_step()) return;
  Unit& m = *unit_array[horse_recno];
  // An attack in progress is not replaced by the riding action, yet the mount below still gets its
  // walk.
  if (can_take_command() && action != H_ATTACK) set_action(H_WALK, 0, 0);
  // After more than a second of riding the stronger drive is set: begun at 5000, it applies from
  // 6001. WALK is then requested at each step, even while walking, because adjust_requested_action
  // can turn the request into RUN.
  if (ride_value && frame_clock.game_ms - ride_value > 1000) {
    set_ride_drive(m, true, 10.0f, 55.0f);
    m.set_action(WALK, 0, 0);
  } else {
    set_ride_drive(m, true, 5.0f, 40.0f);
    if (m.action != WALK) m.set_action(WALK, 0, 0);
  }
  // Only the first step stamps the time; 0 means that no ride is under way.
  if (ride_value == 0) ride_value = frame_clock.game_ms;
}

void Unit::ride_step(bool forward) {
  if (!can_ride_step()) return;
  Unit& m = *unit_array[horse_recno];
  if (forward) {
    if (can_take_command() && action != H_ATTACK) set_action(H_WALK, 0, 0);
    if (m.action != WALK) {
      m.set_action(WALK, 0, 0);
      set_ride_drive(m, true, 5.0f, 40.0f);
    }
  } else {
    if (can_take_command() && action != H_ATTACK) set_action(H_BACK, 0, 0);
    if (m.action != MOVE_B) {
      set_body_active(m, true);
      m.set_action(MOVE_B, 0, 0);
      // Going backwards turns the steering off, while the forward branch turns it on.
      set_ride_drive(m, false, 5.0f, 40.0f);
    }
  }
  // Cleared at each step, so riding this way does not build up to the stronger drive of
  // ride_forward.
  ride_value = 0;
}

void Unit::update_mount() {
  if (action == H_DMNT_L || action == H_DMNT_R) set_body_active(*this, false);
  if (Unit* m = live(horse_recno)) {
    // Repeated at each update: while mounted, the rider has neither an active body nor a shape, so
    // it cannot collide with the mount it sits on.
    set_body_active(*this, false);
    no_shape(*this);
    // The death of either one throws the rider. The link itself is cut in adjust_requested_action
    // when it handles H_DROP.
    if (actor && (!alive(*this) || !alive(*m))) {
      set_action(H_DROP, 0, 0);
      // Thrown backwards off the mount.
      if (CollisionObject* body = body_of(*this)) {
        D3DMATRIX w;
        actor->get_world_matrix(w);
        // The first row of the world matrix is the forward axis, so a rider facing along x gets
        // (-10000, 0, 0).
        body->set_motion(D3DVECTOR{w.m[0][0] * -10000.0f, w.m[0][1] * -10000.0f, w.m[0][2] * -10000.0f},
                         frame_clock.game_ms, 100);
      }
    }
  }
  // The mount takes its rider's facing, but not during the mounting and dismounting actions, when
  // the rider faces the mount from the side.
  if (Unit* r = live(rider_recno); r && r->mount_state_a != 0 && r->action != H_MNT_L &&
                                   r->action != H_MNT_R && r->action != H_DMNT_L && r->action != H_DMNT_R) {
    set_facing(r->facing);
    // The mount may not end up at the facing asked for. The rider is then turned back to the
    // mount's, so the two do not drift apart.
    if (facing != r->facing) {
      r->set_facing(facing);
      r->move_angle = facing * RAD_TO_DEG;
    }
    move_angle = facing * RAD_TO_DEG;
  }
  const UnitType* t = unit_res[unit_type];
  // Runs once the time set at the rider's fall has passed. The horse turns solid only when its
  // shape fits where it stands; otherwise it stays see-through and the test is repeated at the
  // next update.
  if (t && t->kind == UNIT_KIND_HORSE && mount_state_c && frame_clock.game_ms >= mount_time && actor) {
    type_shape(*this);
    if (physis_sys.actor_fits(*actor, ai_controlled)) {
      actor->set_see_through(0);
      mount_time = 0;
      mount_state_c = 0;
    } else {
      actor->set_see_through(1);
      no_shape(*this);
    }
  }
  if ((prev_action == H_DMNT_L || prev_action == H_DMNT_R) && mount_state_b == 0) mount_state_b = 1;
}

// Returns the code to use in place of the requested one; a code that matches no test comes back
// unchanged. The H_DROP case also changes state: it cuts the link between rider and mount.
int16_t Unit::adjust_requested_action(int16_t code) {
  if (code == WALK && rider_recno) {
    const CollisionObject* body = body_of(*this);
    // A carrier driven past a walk's drive runs.
    if (body && vec_length(body->current.velocity) > 5.0f && body->max_speed > 5.0f) code = RUN;
  }
  // Rider and mount are kept from idling apart: if one is asked to idle and the test on the other
  // holds, the mount is stopped.
  if (code == IDLE && rider_recno)
    if (Unit* r = live(rider_recno); r && r->action != H_IDLE) stop(0, 0);
  if (code == H_IDLE && horse_recno)
    if (Unit* m = live(horse_recno); m && m->action == IDLE) m->stop(0, 0);
  if (horse_recno) {
    if (code == ATTACKED) code = H_HITED;
    if (code == BATTKED) code = H_BHITED;
    if (code == LATTKED) code = H_LHITED;
    if (code == RATTKED) code = H_RHITED;
  }
  // ride_value is set by ride_forward alone, so the rider shows a run only in that kind of ride
  // and only above speed 5.
  if (code == H_WALK && horse_recno && ride_value)
    if (Unit* m = live(horse_recno)) {
      const CollisionObject* body = body_of(*m);
      if (body && vec_length(body->current.velocity) > 5.0f) code = H_RUN;
    }
  if (code == H_DROP) {
    if (Unit* m = live(horse_recno)) {
      m->attach_unit(0);
      m->move_angle = m->facing * RAD_TO_DEG;
      // attach_unit(0) has just given the mount its shape back. It is taken away again so that the
      // fallen rider and the mount can overlap until update_mount restores it.
      no_shape(*m);
      if (m->actor) {
        m->actor->set_see_through(1);
      }
      // With 3000 ms, a fall at game time 10000 is first checked at 13000.
      m->mount_time = frame_clock.game_ms + SEE_THROUGH_MS;
      m->mount_state_c = 1;
    }
    register_body(*this, KIND_BODY, GROUP_BODY);
    type_shape(*this);
    mount_state_b = 1;
    // The link is cut in the same way for a dead rider, but it goes on to die instead of playing
    // the fall.
    if (is_dead()) code = DIE;
    if (recno == units_imports.controlled_unit()) units_imports.clear_riding();
    mount_state_a = 0;
    // Cleared last because the steps above still look the mount up through it.
    horse_recno = 0;
  }
  return code;
}

// ---- carts ------------------------------------------------------------------------------------------

bool Unit::attach_cart_rider(int32_t rider) {
  // Zero has the same meaning as in attach_unit. Taking a rider leaves the cart's shape and
  // registration alone; letting it go makes the cart an ordinary body again through carry_nobody.
  if (rider != 0 || cart_rider_recno == 0) {
    Unit* r = live(rider);
    if (!r || cart_rider_recno != 0) return false;
    cart_rider_recno = rider;
    stop(0, 0);
    ai_controlled = r->ai_controlled;
    wait_count = wait_limit;
    return true;
  }
  cart_rider_recno = 0;
  carry_nobody(*this);
  return true;
}

int32_t Unit::ride_cart(int32_t cart) {
  if (cart == recno) return 0;
  // Asking again for the cart already ridden succeeds without moving the rider.
  if (cart != 0 && cart == cart_recno) return 1;
  if (cart != 0 || cart_recno == 0) {
    Unit* c = live(cart);
    // Also reached with cart 0 when no cart is ridden: live(0) is null, so getting off nothing
    // returns 2.
    if (!c) return 2;
    if (!c->attach_cart_rider(recno)) return 0;
    if (actor && actor->collision && cart_recno == 0) set_body_active(*this, false);
    D3DVECTOR a, s;
    axes(c->facing, a, s);
    const float ahead = std::atan2(a.y, a.x);
    const bool right = c->bearing_to_unit(recno) >= 0.0f;
    const float k = right ? CART_SIDE : -CART_SIDE;
    set_position(c->position.x + a.x * k, c->position.y + a.y * k, c->position.z + a.z * k);
    const float face = right ? ahead + HALF_PI : ahead - HALF_PI;
    facing = face;
    if (actor) actor->set_heading(face);
    move_angle = face * RAD_TO_DEG;
    cart_recno = cart;
    return 1;
  }
  // Only one side is tried here, unlike set_mount. Without room the rider stays on the cart, and a
  // unit without an actor skips the test.
  if (actor && !fits_aside(*this, CART_SIDE)) return 0;
  move_angle = facing * RAD_TO_DEG;
  if (Unit* c = live(cart_recno)) {
    c->attach_cart_rider(0);
    c->move_angle = c->facing * RAD_TO_DEG;
  }
  register_body(*this, KIND_BODY, GROUP_BODY);
  cart_recno = 0;
  return 1;
}

void Unit::update_cart_ride() {
  if (Unit* c = live(cart_recno)) {
    set_body_active(*this, false);
    no_shape(*this);
    // The rider follows the cart, the reverse of horses, where the mount follows its rider.
    facing = c->facing;
    if (actor) actor->set_heading(c->facing);
    move_angle = c->move_angle;
  }
  if (action == IDLE)
    if (Unit* r = live(cart_rider_recno)) r->set_action(CA_IDLE, 0, 0);
}

void Unit::sync_cart_action(int16_t code) {
  Unit* r = live(cart_rider_recno);
  if (!r) return;
  if (code == WALK) r->set_action(CA_WALK, 0, 0);
  // Turning on the spot moves the rider as a run does. Codes not named here leave the rider's
  // action as it is.
  if (code == RUN || code == T_LEFT || code == T_RIGHT) r->set_action(CA_RUN, 0, 0);
  if (code == IDLE) r->set_action(CA_IDLE, 0, 0);
}
