// The per-tick movers: bodies (friction, floors, refusal at edges, sliding along walls, pushing
// aside) and projectiles (ballistic flight until the ground grid is above them).
#include <cmath>
#include <numbers>

#include "foundation/frame_clock.h"
#include "models/actor.h"
#include "physics/ground_query.h"
#include "physics/path_space.h"
#include "physics/physics_imports.h"
#include "physics/physis_sys.h"
#include "physics/sub_steps.h"

namespace {

constexpr float GRAVITY = -9.81f;
constexpr float DRAG = 0.3f;
constexpr float REST_BAND = 0.5f;
constexpr float FRICTION_BAND = 0.0015f;
// Smallest z of the floor normal on which walking drives a body must be exceeded; 0.9 corresponds
// to a slope of about 26 degrees.
constexpr float WALK_SLOPE = 0.9f;
// 80 units at 46.1 units to the metre, about 1.74 m: a tick that would change the height by this
// much or more, up or down, is refused.
constexpr double MAX_RISE = 80.0 / 46.1;
constexpr int16_t IDLE_LIMIT = 1000;
constexpr float PUSH_ASIDE_SPEED = 7.0f;
constexpr float ONE_UNIT = 1.0f / 46.1f;

float dot2(const D3DVECTOR& a, const D3DVECTOR& b) {
  return a.x * b.x + a.y * b.y;
}

bool is_zero(const D3DVECTOR& v) {
  return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

// Takes s seconds off a clock kept in milliseconds: 0.02 s removes 20. A remainder within RUNNING
// of zero is rounded away, so that no sliver of motion is left for a further sub-step.
void apply_motion(TimedMotion& m, float s) {
  m.started = 1;
  m.remaining -= s * 1000.0f;
  if (std::fabs(m.remaining) < RUNNING) m.remaining = 0.0f;
}

// The impulse's start countdown in sub-steps.
float impulse_countdown(const TimedMotion& m, uint32_t now, uint32_t last_step, float count, float sub) {
  if (!(m.remaining > 0.0f)) return NOT_THIS_TICK;
  if (m.started) return 0.0f;
  if (m.start > now) return NOT_THIS_TICK;
  // This case has to go before the subtraction at the end, where 0 - 1 would wrap to a huge
  // unsigned number. With the last step at 1000, a start at 1021 and sub-steps of 0.01 s, that
  // line gives (21 - 1) / 10 = 2 sub-steps of delay.
  if (m.start == last_step) return 0.0f;
  if (m.start == now) return count - 1.0f;
  return float(uint32_t(m.start - last_step) - 1u) / (sub * 1000.0f);
}

// Whole units, cut toward zero. move_body() compares them to skip the floor search while a body
// stays within the same unit.
void set_grid(BodyState& s, const D3DVECTOR& metres) {
  s.grid_position[0] = int32_t(metres.x * UNITS_PER_METRE);
  s.grid_position[1] = int32_t(metres.y * UNITS_PER_METRE);
  s.grid_position[2] = int32_t(metres.z * UNITS_PER_METRE);
}

// `previous` takes the motion clocks of `current`, then becomes current again.
void refuse_tick(CollisionObject& o, bool keep_velocity, bool stop_push) {
  // The clocks keep the time spent, so a blocked walk or push still runs out; restoring them too
  // would let it last for as long as the way is blocked.
  o.previous.impulse.remaining = o.current.impulse.remaining;
  o.previous.push.remaining = o.current.push.remaining;
  o.previous.walk.remaining = o.current.walk.remaining;
  if (keep_velocity) o.previous.velocity = o.current.velocity;
  if (stop_push) o.previous.push.vector = {0.0f, 0.0f, 0.0f};
  o.current = o.previous;
}

}  // namespace

float PhysisSys::friction_coefficient(const CollisionObject& object, bool moving) {
  if (object.material == 1 || object.material == 2) return moving ? 0.9f : 1.0f;
  return 0.0f;
}

float PhysisSys::body_gravity(const CollisionObject& object) const {
  // The gravity a unit hands over with its velocity stays with its own body, so that one unit's
  // jump does not change how every other body falls.
  return object.gravity_set ? object.gravity_level : gravity_scale;
}

// Integrates one body over dt seconds in sub-steps. Position and velocity are worked out in pos
// and vel and written back only near the end, so a refused tick can return to the snapshot in
// o.previous. Refusals at an edge or a height jump set o.contact, which makes the next call begin
// from a standstill.
void PhysisSys::move_body(CollisionObject& o, uint32_t now, float dt) {
  BodyState& c = o.current;
  o.pushed = 0;
  if (o.kind != 0) {
    // A body without impulse, push or walk for 1000 ticks is no longer simulated until one of the
    // three wakes it. Kind 0 is exempt.
    const bool busy = c.impulse.started || c.impulse.remaining > RUNNING || c.push.started ||
                      c.push.remaining > RUNNING || c.walk.started || c.walk.remaining > RUNNING;
    o.idle_steps = busy ? 0 : int16_t(o.idle_steps < IDLE_LIMIT ? o.idle_steps + 1 : IDLE_LIMIT);
    if (o.idle_steps >= IDLE_LIMIT) {
      o.contact = 0;
      return;
    }
  }
  const bool began_in_contact = o.contact != 0;
  if (o.contact) {
    c.velocity = {0.0f, 0.0f, 0.0f};
    // The negative clock marks the walk as over, and the first sub-step below then clears started
    // unless the body is steered.
    if (c.walk.started) c.walk.remaining = -1.0f;
  }
  const bool walking = c.walk.remaining > 0.0f;
  const float g = (o.contact && c.walk.remaining > 0.0f) ? 0.0f : body_gravity(o);
  const int selector = o.path_selector();
  SubSteps steps(dt, SubSteps::limit(o.kind, selector));
  float cd[3] = {impulse_countdown(c.impulse, now, last_step_time, steps.count, steps.sub),
                 c.push.remaining != 0.0f ? 0.0f : NOT_THIS_TICK,
                 c.walk.remaining > 0.0f ? 0.0f : NOT_THIS_TICK};
  o.previous = c;
  const float r = o.probe_radius();

  D3DVECTOR normal{0.0f, 0.0f, 1.0f};
  float floor = 0.0f;
  if (block_count > 0) {
    if (o.kind != 0 && o.refind_floor) {
      c.path_space = nullptr;
      c.polygon = 0;
      o.refind_floor = 0;
    }
    const D3DVECTOR w = c.position * UNITS_PER_METRE;
    if (!c.path_space || !c.polygon)
      ground_at(normal, c.floor_height, c.path_space, c.polygon, selector, w.x, w.y, w.z, r, o.kind);
    if (c.path_space && c.polygon)
      ground_at_polygon(normal, c.floor_height, c.path_space, c.polygon, w.x, w.y);
    floor = c.floor_height * METRES_PER_UNIT;
  }

  D3DVECTOR pos = c.position, vel = c.velocity;
  bool impulse_before = false;
  bool tick_pushed = false;
  while (steps.count > 0.0f) {
    const float full = steps.begin();
    float s = full;
    const bool impulse_on = applies(cd[0]) && c.impulse.remaining > 0.0f;
    const bool push_on = applies(cd[1]) && c.push.remaining > 0.0f;
    SubSteps::fit(s, c.impulse, impulse_on);
    SubSteps::fit(s, c.push, push_on);
    SubSteps::fit(s, c.walk, applies(cd[2]) && c.walk.remaining > 0.0f && !tick_pushed && !push_on);

    bool friction_on = friction_enabled != 0;
    D3DVECTOR acc{0.0f, 0.0f, 0.0f};
    if (impulse_on) {
      // The first impulse sub-step of a tick starts from standstill, so earlier speed does not add
      // to a jump.
      if (!impulse_before) vel = {0.0f, 0.0f, 0.0f};
      acc = c.impulse.vector * (1.0f / o.mass);
      apply_motion(c.impulse, s);
    }
    impulse_before = impulse_on;
    if (c.walk.remaining <= 0.0f && c.walk.started && !o.steering) {
      c.walk.started = 0;
      vel.x = vel.y = 0.0f;
    }
    if (c.push.remaining <= 0.0f && c.push.started) {
      c.push.started = 0;
      vel.x = vel.y = 0.0f;
    }
    if (push_on) {
      // The acceleration that reaches the push velocity within this one sub-step: from 2 to 7 over
      // 0.01 s it is 500. It replaces what an impulse set above, and vertical speed is left to
      // gravity.
      acc = (c.push.vector - vel) * (1.0f / s);
      acc.z = 0.0f;
      o.pushed = 1;
      tick_pushed = true;
      apply_motion(c.push, s);
    }
    if (applies(cd[2]) && c.walk.remaining > 0.0f && !tick_pushed) {
      if (normal.z > WALK_SLOPE) {
        if (!o.steering) {
          acc = (c.walk.vector - vel) * (1.0f / s);
          acc.z = 0.0f;
        } else {
          D3DVECTOR dir, v_dir{0.0f, 0.0f, 0.0f};
          normalized(dir, c.walk.vector);
          const float speed = length(vel);
          if (speed > 0.0f) normalized(v_dir, vel);
          // Steering follows the walk's heading but keeps the present climb or fall. Below
          // max_speed, the speed so far is turned into the new direction at once and the
          // acceleration is applied along it.
          dir.z = v_dir.z;
          normalized(dir, dir);
          if (speed < o.max_speed) {
            vel = dir * speed;
            acc = dir * o.acceleration;
          }
        }
      }
      apply_motion(c.walk, s);
    }
    if (o.kind == 0 && o.refind_floor) {
      const D3DVECTOR w = pos * UNITS_PER_METRE;
      ground_at(normal, c.floor_height, c.path_space, c.polygon, selector, w.x, w.y, w.z, r, o.kind);
      floor = c.floor_height * METRES_PER_UNIT;
      o.refind_floor = 0;
    }
    if (pos.z < floor) {
      vel.z = 0.0f;
      pos.z = floor;
    } else if (pos.z > floor + FRICTION_BAND) {
      friction_on = false;
    }
    acc.z += g * GRAVITY;
    acc += vel * -DRAG;
    const float on = friction_on ? 1.0f : 0.0f;
    // n is negative, so subtracting normal * n pushes away from the floor. On level ground with
    // gravity scale 1 this adds 9.81 * s and cancels the fall.
    const float n = GRAVITY * normal.z;
    const D3DVECTOR change = acc * s - normal * (n * s * on);
    const bool moving =
        std::fabs(vel.x) > RUNNING || std::fabs(vel.y) > RUNNING || std::fabs(vel.z) > RUNNING;
    // Half of the friction acts on the old velocity and half on the new one. With coefficient 0.9
    // on level ground and s = 0.01, k is about 0.044 and the velocity shrinks by the factor 0.956
    // / 1.044, about 0.92. The cap at 1 keeps friction from reversing the motion.
    const float k = std::fmin(0.5f * friction_coefficient(o, moving) * std::fabs(n) * s * on, 1.0f);
    D3DVECTOR new_vel = (vel * (1.0f - k) + change) * (1.0f / (1.0f + k));
    const D3DVECTOR new_pos = pos + (vel + new_vel) * (0.5f * s);

    // Floor following.
    const int32_t grid[3] = {int32_t(new_pos.x * UNITS_PER_METRE), int32_t(new_pos.y * UNITS_PER_METRE),
                             int32_t(new_pos.z * UNITS_PER_METRE)};
    const bool moved =
        grid[0] != c.grid_position[0] || grid[1] != c.grid_position[1] || grid[2] != c.grid_position[2];
    // Kind 1 moves without the edge test as long as no push is running; its floor is looked up
    // after the loop.
    if (o.kind == 1 && c.push.remaining <= 0.0f) {
      if (moved) {
        set_grid(c, new_pos);
        o.refind_floor = 1;
      }
      pos = new_pos;
    } else if (!moved || block_count == 0) {
      pos = new_pos;
    } else {
      PathSpace* old_space = c.path_space;
      const int32_t old_polygon = c.polygon;
      const D3DVECTOR w = new_pos * UNITS_PER_METRE;
      if (track_floor(c.path_space, c.polygon, selector, w.x, w.y, w.z, r, c.floor_height, o.kind)) {
        set_grid(c, new_pos);
        o.refind_floor = 1;
        pos = new_pos;
      } else {
        const bool driven = (c.walk.remaining > 0.0f && !is_zero(c.walk.vector)) ||
                            (c.push.remaining > 0.0f && !is_zero(c.push.vector)) || o.kind == 6 ||
                            o.kind == 7 || CollisionObject::keeps_clearance(o.kind);
        bool slid = false;
        if (driven) {
          D3DVECTOR slide_pos = pos, slide_vel;
          if (slide_along_wall(o, old_space, old_polygon, slide_pos, new_pos, slide_vel, s)) {
            pos = slide_pos;
            new_vel = slide_vel;
            slid = true;
          }
        }
        if (!slid) {
          // A body neither launched upward nor moving vertically goes back to where the tick
          // began; contact makes the next tick start at zero speed.
          if ((!c.impulse.started || c.impulse.vector.z <= 0.0f) && new_vel.z == 0.0f) {
            refuse_tick(o, false, false);
            o.contact = 1;
            return;
          }
          // Leaving the edge upward or falling: straight down (or up) from here.
          c.path_space = old_space;
          c.polygon = old_polygon;
          c.grid_position[2] = grid[2];
          c.impulse.vector.x = c.impulse.vector.y = 0.0f;
          new_vel.x = new_vel.y = 0.0f;
          o.refind_floor = 1;
          pos.z = new_pos.z;
        }
      }
    }
    vel = new_vel;
    steps.end(full, s, cd);
  }

  if (block_count > 0 && (o.refind_floor || c.polygon == 0)) {
    const D3DVECTOR w = pos * UNITS_PER_METRE;
    ground_at(normal, c.floor_height, c.path_space, c.polygon, selector, w.x, w.y, w.z, r, o.kind);
    floor = c.floor_height * METRES_PER_UNIT;
    o.refind_floor = 0;
  }
  // c.position still holds the start of the tick here, so this measures the height change of the
  // whole tick. The push vector is zeroed along with the refusal.
  if ((block_count > 0 && c.polygon == 0) || std::fabs(double(c.position.z) - double(pos.z)) >= MAX_RISE) {
    refuse_tick(o, false, true);
    o.contact = 1;
    o.refind_floor = 0;
    return;
  }
  // Push aside the body run into.
  if (o.contact) {
    o.contact = 0;
    CollisionObject* other = get(o.contact_handle);
    if (other && other->kind != 0 && !(other->current.push.remaining > 0.0f) &&
        !other->current.push.started && (walking || tick_pushed) &&
        !CollisionObject::never_pushed(other->kind) && other->pushed == 0 && other->actor && o.actor) {
      D3DVECTOR m = pos - o.previous.position;
      m.z = 0.0f;
      if (length(m) >= RUNNING) {
        D3DVECTOR own_at, other_at;
        o.actor->get_position(own_at);
        other->actor->get_position(other_at);
        const D3DVECTOR d = other_at - own_at;
        // The sign tells on which side of the path the other body stands, and it is sent off to
        // that side: moving (1, 0) with the other at (2, 1) gives cz = 1 and the direction (0, 1).
        // Dead ahead counts as the right side, (0, -1).
        const float cz = m.x * d.y - m.y * d.x;
        D3DVECTOR dir = cz > 0.0f ? D3DVECTOR{-m.y, m.x, 0.0f} : D3DVECTOR{m.y, -m.x, 0.0f};
        normalized(dir, dir);
        other->set_push_motion(dir * PUSH_ASIDE_SPEED, now, 4.0f * float(frame_clock.game_elapsed_ms));
        other->pushed = 1;
      }
    }
    o.contact_handle = 0;
  }
  // Resting.
  if (pos.z > floor + RUNNING) {
    // Above the floor, a walking body counts as resting, and so does one less than half a metre
    // up. Higher up resting is cleared, except after a contact, when the former value stays.
    if (!(c.walk.remaining > 0.0f)) {
      if (pos.z < floor + REST_BAND)
        c.resting = 1;
      else if (!began_in_contact)
        c.resting = 0;
    } else {
      c.resting = 1;
    }
  } else {
    vel.z = 0.0f;
    pos.z = floor;
    c.resting = 1;
  }
  if (slope_value(normal) < 0.0f) c.resting = 0;
  c.position = pos;
  c.velocity = vel;
  c.angular_velocity = {0.0f, 0.0f, 0.0f};
  // Bodies in the way.
  if (o.contact == 0 && pos != o.previous.position) {
    const D3DVECTOR move = (pos - o.previous.position) * UNITS_PER_METRE;
    // On a hit the body goes back to the start of the tick but keeps the new velocity, and resting
    // counts up from its restored value.
    if (first_contact(o, move) == 0) return;
    refuse_tick(o, true, false);
    c.resting = int16_t(c.resting + 1);
  }
}

// Flies without floor, friction, drag or push; only impulse, walk and the gravity of the kind act.
// Once in contact a projectile no longer moves, and while resting only arrows go on.
void PhysisSys::move_projectile(CollisionObject& o, uint32_t now, float dt) {
  BodyState& c = o.current;
  if (o.contact) return;
  o.previous = c;
  if (o.kind != CollisionObject::KIND_ARROW && c.resting) return;
  SubSteps steps(dt, SubSteps::limit(o.kind, 0));
  float cd[3] = {impulse_countdown(c.impulse, now, last_step_time, steps.count, steps.sub), NOT_THIS_TICK,
                 c.walk.remaining > 0.0f ? 0.0f : NOT_THIS_TICK};
  const float gf = throw_gravity_of(o.kind);
  D3DVECTOR pos = c.position, vel = c.velocity;
  while (steps.count > 0.0f) {
    const float full = steps.begin();
    float s = full;
    const bool impulse_on = applies(cd[0]) && c.impulse.remaining > 0.0f;
    const bool walk_on = applies(cd[2]) && c.walk.remaining > 0.0f;
    SubSteps::fit(s, c.impulse, impulse_on);
    SubSteps::fit(s, c.walk, walk_on);
    D3DVECTOR acc{0.0f, 0.0f, 0.0f};
    if (impulse_on) {
      acc = c.impulse.vector * (1.0f / o.mass);
      apply_motion(c.impulse, s);
    }
    if (walk_on) {
      acc = (c.walk.vector - vel) * (1.0f / s);
      apply_motion(c.walk, s);
    }
    acc.z += gf * GRAVITY;
    const D3DVECTOR new_vel = vel + acc * s;
    pos += (vel + new_vel) * (0.5f * s);
    vel = new_vel;
    steps.end(full, s, cd);
  }
  const D3DVECTOR move = (pos - o.previous.position) * UNITS_PER_METRE;
  if (length(move) > 0.0f && o.actor && projectile_struck(o, move)) return;
  // Terrain: at rest unless the height grid under the projectile lies at or below it.
  c.resting = 1;
  const D3DVECTOR w = pos * UNITS_PER_METRE;
  for (int i = 0; i < block_count; ++i) {
    const WalkableBlock& b = blocks[i];
    if (!b.contains_xy(w.x, w.y)) continue;
    const PathSpace* space = b.path_space;
    if (space && space->grid && space->cell_size_x > 0 && space->cell_size_y > 0) {
      const float cx = (w.x - b.origin_xf) / float(space->cell_size_x);
      const float cy = (w.y - b.origin_yf) / float(space->cell_size_y);
      if (space->grid->planar_height(cx, cy) <= w.z) c.resting = 0;
    }
    break;
  }
  c.position = pos;
  c.velocity = vel;
  c.angular_velocity = {0.0f, 0.0f, 0.0f};
}

// Hands on at most one hit along the tick's path, the nearer of a body and an item. On equal
// distance the item wins, and it is also the fallback when projectile_hit_body() declines the
// body. Answers true when a hit was handed on.
bool PhysisSys::projectile_struck(CollisionObject& o, const D3DVECTOR& move) {
  float body_t = 0.0f;
  int32_t body = first_contact(o, move, body_t);
  ProjectileLookAhead owner;
  if (!physics_imports.read_projectile(*o.actor, owner)) return false;
  if (body != 0) {
    const CollisionObject* struck = get(body);
    // The shooter is no target. The contact is cleared as well, or move_projectile() would hold
    // the projectile still from the next tick on.
    if (body == owner.shooter_handle) {
      body = 0;
      o.contact = 0;
    } else if (struck && (struck->kind == 9 ||
                          (struck->actor && physics_imports.unit_spared(owner.shooter, *struck->actor)))) {
      body = 0;
    }
  }
  float item_t = 0.0f;
  const int32_t item =
      contacts.projectile_item_cast(item_scene, o, o.previous.position * UNITS_PER_METRE, move, item_t);
  if (body != 0 && (item == 0 || body_t < item_t) && physics_imports.projectile_hit_body(*o.actor, body))
    return true;
  if (item == 0) return false;
  physics_imports.projectile_hit_item(*o.actor, item);
  return true;
}

// Looks for a way on from an edge: first along the wall that was hit, then in directions turned
// step by step from the intended one. On success the polygon, the grid cell and the walk vector
// are updated and position holds the new place; on false the caller restores the polygon.
bool PhysisSys::slide_along_wall(CollisionObject& o, PathSpace* space, int32_t polygon, D3DVECTOR& position,
                                 const D3DVECTOR& new_position, D3DVECTOR& velocity_out, float sub) {
  BodyState& c = o.current;
  if (new_position.x == position.x && new_position.y == position.y) {
    c.path_space = space;
    c.polygon = polygon;
    return true;
  }
  const WalkableBlock* b = space ? block_of(space) : nullptr;
  PathPolygon* p = b ? space->polygon(polygon) : nullptr;
  if (!p) return false;
  const int selector = o.path_selector();
  const float r = o.probe_radius();
  const FloatPoint a{std::trunc(position.x * UNITS_PER_METRE - b->origin_xf),
                     std::trunc(position.y * UNITS_PER_METRE - b->origin_yf), 0.0f};
  const FloatPoint e{std::trunc(new_position.x * UNITS_PER_METRE - b->origin_xf),
                     std::trunc(new_position.y * UNITS_PER_METRE - b->origin_yf), 0.0f};
  bool wall = false;
  float wall_a[3] = {}, wall_b[3] = {};
  if (r == 0.0f) {
    float best = 0.0f;
    const int count = p->vertex_count();
    for (int i = 1; i <= count; ++i) {
      const PathPoint* va = p->vertices[size_t(i - 1)];
      const PathPoint* vb = p->vertices[size_t(i % count)];
      const FloatPoint ea{float(va->x), float(va->y), 0.0f}, eb{float(vb->x), float(vb->y), 0.0f};
      float d, t, s;
      if (!segments_intersect(a, e, ea, eb, &d, &t, &s) || s < 0.0f || s > d || t > d) continue;
      if (!wall || t > best) {
        wall = true;
        best = t;
        wall_a[0] = ea.x, wall_a[1] = ea.y;
        wall_b[0] = eb.x, wall_b[1] = eb.y;
      }
    }
  } else {
    wall = !p->check_move(a.x, a.y, e.x, e.y, wall_a, wall_b, r, false);
  }
  D3DVECTOR d{new_position.x - position.x, new_position.y - position.y, 0.0f};
  normalized(d, d);
  const D3DVECTOR walk_v = c.walk.vector, push_v = c.push.vector;
  // Tries one place. It starts from the old polygon each time, because a failed attempt may have
  // changed it. Position and walk vector change only on success.
  auto settle = [&](const D3DVECTOR& at, const D3DVECTOR& walk_vector) {
    c.path_space = space;
    c.polygon = polygon;
    const D3DVECTOR w = at * UNITS_PER_METRE;
    if (!track_floor(c.path_space, c.polygon, selector, w.x, w.y, w.z, r, c.floor_height, o.kind))
      return false;
    c.walk.vector = walk_vector;
    velocity_out = {0.0f, 0.0f, 0.0f};
    set_grid(c, at);
    o.refind_floor = 1;
    position = at;
    return true;
  };
  if (wall) {
    D3DVECTOR w{wall_b[0] - wall_a[0], wall_b[1] - wall_a[1], 0.0f};
    normalized(w, w);
    if (dot2(d, w) < 0.0f) w = -w;
    float speed = length(walk_v);
    if (!(!is_zero(walk_v) && c.walk.remaining > 0.0f) && !is_zero(push_v)) speed = length(push_v);
    // Only the share of the speed along the wall remains: 4 m/s at 60 degrees to it leaves 2.
    // Head-on nothing is left, and the turning below takes over.
    const D3DVECTOR slide = w * (speed * std::fabs(dot2(d, w)));
    if (!is_zero(slide)) {
      int k = 1;
      D3DVECTOR at = position + slide * sub;
      // Stretches the step until one axis has moved a whole unit, with 100 as the limit. At 0.005
      // m a step and a unit of about 0.0217 m, k ends at 5.
      while (std::fabs(at.x - position.x) < ONE_UNIT && std::fabs(at.y - position.y) < ONE_UNIT && k < 100) {
        ++k;
        at = position + slide * (sub * float(k));
      }
      if (settle(at, slide)) return true;
    }
  }
  // Turn the motion a little at a time until a direction finds floor.
  const D3DVECTOR v = !is_zero(walk_v) ? walk_v : push_v;
  if (is_zero(v)) return false;
  const float half_pi = float(std::numbers::pi / 2.0);
  // Angles in radians alternate in sign and widen: -0.01, 0.21, -0.21, 0.41, -0.41 and on to 1.41,
  // the last below a quarter turn.
  for (int i = 0;; ++i) {
    const float magnitude = i == 0 ? 0.01f : 0.21f + 0.2f * float((i - 1) / 2);
    if (magnitude > half_pi) break;
    const float angle = (i == 0 || i % 2 == 0) ? -magnitude : magnitude;
    const float cs = std::cos(angle), sn = std::sin(angle);
    const D3DVECTOR turned{v.x * cs - v.y * sn, v.x * sn + v.y * cs, v.z};
    if (dot2(turned, d) < 0.0f || (turned.x == 0.0f && turned.y == 0.0f)) continue;
    // A component of zero gets a huge ratio, which avoids the division and lets the other axis
    // decide.
    const float kx = std::fabs(turned.x * sub) > 0.0f ? ONE_UNIT / std::fabs(turned.x * sub) : 1.0e6f;
    const float ky = std::fabs(turned.y * sub) > 0.0f ? ONE_UNIT / std::fabs(turned.y * sub) : 1.0e6f;
    const float k = std::trunc(std::fmin(std::fmin(kx, ky), 1.0e6f));
    const D3DVECTOR at{position.x + turned.x * sub * k, position.y + turned.y * sub * k,
                       position.z + turned.z * sub};
    if (settle(at, turned)) return true;
  }
  return false;
}
