/*
 * Holds the bodies and walk areas of the running world, moves the active bodies and answers move,
 * turn and blocking requests. step measures the time since the last tick, records where the bodies
 * stand, then syncs each active body from its actor, moves it and applies the result to the actor.
 * Contact queries first fill the shared neighbours_ list and then pass it to contacts, so a list
 * lasts only until the next query. The active list points into the object table, so a body must
 * leave it through set_active before it is destroyed singly. While the clock is stopped, step only
 * keeps its time stamp current.
 */
#include "physics/physis_sys.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "foundation/error_reporter.h"
#include "foundation/frame_clock.h"
#include "game/game_play_res.h"
#include "models/actor.h"
#include "physics/ground_query.h"
#include "physics/path_space.h"
#include "physics/physics_imports.h"

PhysisSys physis_sys;

namespace {

// How far a body may move in one step beyond what its own search box allows for, world units.
constexpr float STEP_REACH = 200.0f;

// The order is a contract with throw_index: entry i is read into throw_gravity[i], and throw_index
// gives the same i for the matching kind.
constexpr const char* THROW_GRAVITY_KEYS[5] = {"ARW_GL", "PROJ_GL", "EXPL_GL", "STC_GL", "CAN_GL"};

int throw_index(int32_t kind) {
  switch (kind) {
    case CollisionObject::KIND_ARROW:
      return 0;
    case CollisionObject::KIND_THROWN:
      return 1;
    case CollisionObject::KIND_EXPLOSIVE:
      return 2;
    case CollisionObject::KIND_STONE:
      return 3;
    case CollisionObject::KIND_CANNON_BALL:
      return 4;
    default:
      return -1;
  }
}

}  // namespace

PhysisSys::PhysisSys() {
  contacts.world = this;
}

PhysisSys::~PhysisSys() = default;

// ---- lifecycle -----------------------------------------------------------------------------------

void PhysisSys::create() {
  // Expects an empty object table, as destroy leaves it: only the active list is emptied here, and
  // the active_slot numbers held by bodies are not touched. The clock stays stopped until
  // reset_clock gets a non-zero flag.
  clock_running = 0;
  friction_enabled = 1;
  gravity_scale = 1.0f;
  last_step_time = frame_clock.game_ms;
  block_count = 0;
  contacts.world = this;
  active_list.clear();
  active_free.clear();
}

void PhysisSys::destroy() {
  block_count = 0;
  objects.clear();
  active_list.clear();
  active_free.clear();
}

void PhysisSys::reset_clock(int16_t flag) {
  clock_running = flag;
  if (flag) last_step_time = frame_clock.game_ms;
}

void PhysisSys::read_throw_gravity(const GamePlayRes& settings) {
  // Without the section the factors keep their present values, either the initial 1.0 or those of
  // an earlier read.
  if (!settings.find_section("THROWI")) return;
  for (int i = 0; i < 5; ++i) throw_gravity[i] = settings.real("THROWI", THROW_GRAVITY_KEYS[i]);
}

float PhysisSys::throw_gravity_of(int32_t kind) const {
  const int i = throw_index(kind);
  return i < 0 ? 1.0f : throw_gravity[i];
}

// ---- walkable blocks -----------------------------------------------------------------------------

bool PhysisSys::attach_path_spaces(PathSpace* path_space, PathSpace* alt_path_space, int32_t origin_x,
                                   int32_t origin_y, const float box[6], const char* name) {
  // The duplicate check runs before the capacity check, so attaching a known pair again succeeds
  // even with all 27 places taken.
  for (int i = 0; i < block_count; ++i) {
    if (blocks[i].path_space == path_space && blocks[i].alt_path_space == alt_path_space) return true;
  }
  if (block_count >= MAX_BLOCKS) {
    error_reporter.warn("PhysisSys: %s is not walkable; at most %d scene walk areas can be attached at once.",
                        name ? name : "a walk area", MAX_BLOCKS);
    return false;
  }
  WalkableBlock& b = blocks[block_count++];
  b = WalkableBlock{};
  b.path_space = path_space;
  b.alt_path_space = alt_path_space;
  b.origin_x = origin_x;
  b.origin_y = origin_y;
  b.origin_xf = float(origin_x);
  b.origin_yf = float(origin_y);
  b.origin_zf = 0.0f;
  for (int i = 0; i < 6; ++i) b.box[i] = box[i];
  return true;
}

void PhysisSys::detach_path_spaces(PathSpace* path_space, PathSpace* alt_path_space) {
  // Searches from the end so that the latest of several matching blocks goes, and returns after
  // one removal.
  for (int i = block_count; i-- > 0;) {
    if (blocks[i].path_space != path_space || blocks[i].alt_path_space != alt_path_space) continue;
    // Bodies keep a raw pointer to their path space, so it is cleared before the block goes;
    // polygon 0 stands for no floor.
    for (auto [h, o] : objects) {
      if (o.current.path_space &&
          (o.current.path_space == path_space || o.current.path_space == alt_path_space)) {
        o.current.path_space = nullptr;
        o.current.polygon = 0;
      }
    }
    // Closes the gap while keeping the order, because block_of takes the first match. With blocks
    // A, B, C and B removed, C moves to index 1 and the vacated index 2 is blanked so it holds no
    // old pointers.
    for (int j = i; j + 1 < block_count; ++j) blocks[j] = blocks[j + 1];
    blocks[--block_count] = WalkableBlock{};
    return;
  }
}

// The result points into the blocks array. A later detach shifts the entries, after which the same
// pointer may describe another block, so it should not be kept.
const WalkableBlock* PhysisSys::block_of(const PathSpace* space) const {
  for (int i = 0; i < block_count; ++i) {
    if (blocks[i].path_space == space || blocks[i].alt_path_space == space) return &blocks[i];
  }
  return nullptr;
}

// ---- bodies --------------------------------------------------------------------------------------

D3DVECTOR PhysisSys::shape_extents(const Actor& actor) {
  switch (actor.shape_kind) {
    case Actor::SHAPE_SPHERE:
      return {actor.sphere[3], actor.sphere[3], actor.sphere[3]};
    case Actor::SHAPE_BOX:
      // Takes the farther side on each axis, as the box need not be centred on the actor: x from
      // -10 to 30 gives 30, which covers both sides.
      return {std::fmax(std::fabs(actor.box.min.x), std::fabs(actor.box.max.x)),
              std::fmax(std::fabs(actor.box.min.y), std::fabs(actor.box.max.y)),
              std::fmax(std::fabs(actor.box.min.z), std::fabs(actor.box.max.z))};
    case Actor::SHAPE_CYLINDER:
      // The fifth value is the full height and is halved: radius 20 and height 90 give 20, 20, 45.
      return {actor.cylinder[3], actor.cylinder[3], actor.cylinder[4] / 2.0f};
    default:
      return {0.0f, 0.0f, 0.0f};
  }
}

namespace {

// The casts drop the fraction toward zero, so 12.9 becomes 12 and -12.9 becomes -12.
void set_grid(BodyState& state, const D3DVECTOR& p) {
  state.grid_position[0] = int32_t(p.x);
  state.grid_position[1] = int32_t(p.y);
  state.grid_position[2] = int32_t(p.z);
}

}  // namespace

int32_t PhysisSys::add(Actor* actor, float mass, int32_t kind, int16_t refuse, int16_t material,
                       int16_t active) {
  if (refuse) return -2;
  const D3DVECTOR extents = shape_extents(*actor);
  D3DVECTOR p;
  actor->get_position(p);
  const int32_t handle = objects.create(*this, actor, mass, extents, kind, active);
  CollisionObject* o = objects.get(handle);
  o->material = material;
  set_grid(o->current, p);
  if (active) set_active(handle, 1);
  return handle;
}

void PhysisSys::remove(int32_t handle) {
  // Must come before destroy, or the active list would keep a pointer to a deleted body that step
  // would then follow.
  if (is_active(handle)) set_active(handle, 0);
  objects.destroy(handle);
}

void PhysisSys::update_shape(int32_t handle, float mass, int32_t kind, int16_t refuse, int16_t material,
                             int16_t active) {
  CollisionObject* o = get(handle);
  if (!o || refuse) return;
  const D3DVECTOR extents = shape_extents(*o->actor);
  // Gives the active record back while active_slot still names it, before init sets the body up
  // anew. It also clears leftover motion, and the last line activates the body again if asked.
  set_active(handle, 0);
  o->init(*this, o->actor, mass, extents, kind, active);
  o->material = material;
  D3DVECTOR p;
  o->actor->get_position(p);
  set_grid(o->current, p);
  set_active(handle, active);
}

bool PhysisSys::actor_fits(const Actor& actor, int32_t group) {
  return contacts.actor_fits(actor, group);
}

// active_slot is the index in active_list plus one, so 0 can mean inactive. Repeating an
// activation changes nothing, and a handle without a body is ignored.
void PhysisSys::set_active(int32_t handle, int on) {
  CollisionObject* o = get(handle);
  if (!o) return;
  if (on) {
    if (o->active_slot) return;
    // Reuses the record freed last: with records 1 to 3 in use, deactivating 2 leaves a null at
    // index 1, and the next activation takes number 2 instead of growing the list.
    if (!active_free.empty()) {
      o->active_slot = active_free.back();
      active_free.pop_back();
      active_list[size_t(o->active_slot - 1)] = o;
    } else {
      active_list.push_back(o);
      o->active_slot = int32_t(active_list.size());
    }
    return;
  }
  // Cleared even for a body that is already inactive; the rest applies only to one leaving the
  // list.
  o->pushed = 0;
  if (!o->active_slot) return;
  BodyState& s = o->current;
  o->contact = 0;
  s.impulse.remaining = 0.0f;
  s.impulse.started = 0;
  s.walk.remaining = 0.0f;
  s.walk.started = 0;
  // The body comes to rest on its recorded floor. floor_height is in world units while the state's
  // position is in metres, hence the division.
  s.position.z = s.floor_height / UNITS_PER_METRE;
  s.resting = 1;
  s.velocity = {0.0f, 0.0f, 0.0f};
  s.angular_velocity = {0.0f, 0.0f, 0.0f};
  // The record is nulled, not erased, since erasing would shift the later ones and make their
  // bodies' active_slot numbers wrong.
  active_list[size_t(o->active_slot - 1)] = nullptr;
  active_free.push_back(o->active_slot);
  o->active_slot = 0;
}

int32_t PhysisSys::active_count() const {
  int32_t n = 0;
  for (const CollisionObject* o : active_list) n += o ? 1 : 0;
  return n;
}

// ---- step ----------------------------------------------------------------------------------------

void PhysisSys::step() {
  // The visit counter goes on counting (see next_visit_stamp): a stamp left by an earlier step must
  // never pass for one of this step's checks.
  const uint32_t now = frame_clock.game_ms;
  // Taking the time even while stopped keeps the pause out of the next dt. A last_step_time of 0
  // counts as not yet started, so that tick moves nothing either.
  if (last_step_time == 0 || clock_running == 0) {
    last_step_time = now;
    return;
  }
  // Unsigned subtraction stays right when the millisecond counter wraps: from 0xFFFFFFF0 to 0x10
  // gives 32.
  const float dt = float(uint32_t(now - last_step_time));
  snapshot_.clear();
  for (auto [h, o] : objects) {
    if (!o.actor) continue;
    D3DVECTOR p;
    o.actor->get_position(p);
    snapshot_.push_back({p.x, p.y, h});
  }
  // gather_neighbours runs a binary search on x over this list, so it must be sorted before any
  // body moves.
  std::sort(snapshot_.begin(), snapshot_.end(),
            [](const PlacedBody& a, const PlacedBody& b) { return a.x < b.x; });
  in_step_ = true;
  // Goes by index because an activation during a move may grow the vector and invalidate
  // iterators. A record appended meanwhile lies behind the loop and waits for the next step.
  for (size_t i = active_list.size(); i-- > 0;) {
    CollisionObject* o = active_list[i];
    if (!o || o->active_slot == 0 || o->handle == 0) continue;
    o->sync_from_actor();
    if (CollisionObject::is_projectile_kind(o->kind))
      move_projectile(*o, now, dt);
    else
      move_body(*o, now, dt);
    // Read again because the body may have been deactivated during its own move, which leaves null
    // here; the old pointer must not be used then.
    o = active_list[i];
    if (o && o->active_slot != 0 && o->handle != 0) o->apply_to_actor();
  }
  in_step_ = false;
  last_step_time = now;
}

void PhysisSys::gather_neighbours(const CollisionObject& object, const BBox& box) {
  neighbours_.clear();
  // Tests the actor's present position, edges included, so a body already moved in this step is
  // judged by its new place and not by the snapshot.
  auto offer = [&](CollisionObject* o) {
    if (!o || o == &object || !o->actor) return;
    D3DVECTOR p;
    o->actor->get_position(p);
    if (p.x < box.min.x || p.x > box.max.x || p.y < box.min.y || p.y > box.max.y) return;
    ContactNeighbour n;
    // An item's body is examined by the item rules (its type code, the heavy-body rule); any other
    // body as a unit's.
    if (o->actor->kind == Actor::KIND_ITEM || o->actor->kind == Actor::KIND_ITEM_CLASS_6) {
      n.source = ContactNeighbour::ITEM;
      ProjectileTarget item;
      if (o->actor->kind == Actor::KIND_ITEM && physics_imports.item_target(*o->actor, item))
        n.type_code = item.type_code;
    }
    n.actor = o->actor;
    n.body = o;
    n.x = p.x;
    n.y = p.y;
    neighbours_.push_back(n);
  };
  if (!in_step_) {
    for (auto [h, o] : objects) offer(&o);
    return;
  }
  // During a step: the bodies near the box by their places at the step's start (sorted by x),
  // widened by what a body may move in one step; then in handle order, as the full scan gives them.
  const float slack = STEP_REACH;
  // Only x is sorted, so y is filtered in the loop. A box from x 1000 to 1100 takes candidates
  // from 800 to 1300, and offer then applies the exact box.
  auto first = std::lower_bound(snapshot_.begin(), snapshot_.end(), box.min.x - slack,
                                [](const PlacedBody& b, float x) { return b.x < x; });
  candidates_.clear();
  for (auto it = first; it != snapshot_.end() && it->x <= box.max.x + slack; ++it) {
    if (it->y >= box.min.y - slack && it->y <= box.max.y + slack) candidates_.push_back(it->handle);
  }
  std::sort(candidates_.begin(), candidates_.end());
  for (int32_t h : candidates_) offer(objects.get(h));
}

int32_t PhysisSys::first_contact(CollisionObject& object, const D3DVECTOR& move) {
  float t = 0.0f;
  return first_contact(object, move, t);
}

// Returns 0 when nothing is hit, and also for a body without an actor.
int32_t PhysisSys::first_contact(CollisionObject& object, const D3DVECTOR& move, float& t) {
  if (!object.actor) return 0;
  gather_neighbours(object, ContactContext::first_contact_search_box(object, move));
  return contacts.first_contact(object, move, t, neighbours_);
}

// ---- requests ------------------------------------------------------------------------------------

bool PhysisSys::try_move(Actor& actor, const D3DVECTOR& position) {
  CollisionObject* o = get(actor.collision);
  // Without walk areas, or without an active body, there is nothing to check against and the actor
  // is simply placed.
  if (block_count == 0 || !o || o->active_slot == 0) {
    actor.set_position(position);
    return true;
  }
  const float r = o->probe_radius();
  D3DVECTOR from;
  actor.get_position(from);
  const D3DVECTOR move = position - from;
  // The floor is looked up at whole coordinates, but the contact test and the final placement use
  // the exact position. The contact test runs only once a floor is found.
  if (track_floor(o->current.path_space, o->current.polygon, o->path_selector(), std::trunc(position.x),
                  std::trunc(position.y), std::trunc(position.z), r, o->current.floor_height, o->kind) &&
      first_contact(*o, move) == 0) {
    set_grid(o->current, position);
    actor.set_position(position);
    return true;
  }
  return false;
}

bool PhysisSys::try_turn(Actor& actor, float heading, float pitch, float roll) {
  float h, p, r;
  actor.get_angles(h, p, r);
  if (h == heading && p == pitch && r == roll) return true;
  CollisionObject* o = get(actor.collision);
  if (!o || o->active_slot == 0) {
    actor.set_angles(heading, pitch, roll);
    return true;
  }
  // The turn is tested before anything is written, so a refused turn leaves both body and actor as
  // they were.
  gather_neighbours(*o, ContactContext::turn_search_box(*o));
  if (contacts.turn_blocked(*o, heading, pitch, roll, neighbours_)) return false;
  // Syncing has to precede the new angles; done afterwards it could put the actor's old ones back
  // before they are applied.
  o->sync_from_actor();
  o->current.angles[0] = heading;
  o->current.angles[1] = pitch;
  o->current.angles[2] = roll;
  o->apply_to_actor();
  return true;
}

void PhysisSys::snap_to_floor(int32_t handle) {
  CollisionObject* o = get(handle);
  if (!o || !o->actor) return;
  D3DVECTOR p;
  o->actor->get_position(p);
  const WalkableBlock* b = nullptr;
  int32_t n = 0;
  // With no floor found the body's old floor record stays untouched.
  if (!floor_search(blocks, block_count, p.x, p.y, p.z, 0.0f, o->path_selector(), &b, &n, false)) return;
  PathSpace* space = b->path_space_for(o->path_selector());
  // Path spaces use coordinates relative to the scene origin: x 5100 in a block at 5000 is asked
  // for as 100.
  const float h = space->polygon_height(n, p.x - b->origin_xf, p.y - b->origin_yf);
  o->current.path_space = space;
  o->current.polygon = n;
  o->current.floor_height = h;
  o->current.resting = p.z > h ? 1 : 0;
  o->previous = o->current;
}

// ---- walk-area blocking --------------------------------------------------------------------------

bool PhysisSys::occupied(const PathSpace* space, int32_t polygon, int selector) const {
  for (auto [h, o] : objects)
    if (o.path_selector() == selector && o.current.polygon == polygon && o.current.path_space == space)
      return true;
  return false;
}

int PhysisSys::block_box(float min_x, float min_y, float min_z, float max_x, float max_y, float max_z,
                         const D3DMATRIX* matrix, int selector, int32_t state, int mode) {
  const bool blocking = state == PathPolygon::BLOCKED;
  const float lo[3] = {min_x, min_y, min_z}, hi[3] = {max_x, max_y, max_z};
  // Changes are collected first and written only after the whole search, so a refusal leaves every
  // polygon as it was. If 4 is free and 6 is stood on, 4 is not blocked either.
  std::vector<PathPolygon*> marked;
  for (int sel = 0; sel <= 1; ++sel) {
    if (selector != -1 && selector != sel) continue;
    const WalkableBlock* cb = nullptr;
    int32_t cp = 0;
    while (next_polygon_in_box(blocks, block_count, lo, hi, matrix, sel, &cb, &cp, mode)) {
      PathSpace* space = cb->path_space_for(sel);
      PathPolygon* p = space->polygon(cp);
      // Polygons that are already blocked are passed over without the occupancy check; when
      // unblocking, only blocked ones take the new state.
      if (blocking && p->state != PathPolygon::BLOCKED) {
        if (occupied(space, cp, sel)) return 0;
        marked.push_back(p);
      } else if (!blocking && p->state == PathPolygon::BLOCKED) {
        marked.push_back(p);
      }
    }
  }
  for (PathPolygon* p : marked) p->state = state;
  // Groups are marked after the states are written, as they would otherwise be built from the old
  // ones. With selector -1, a space serving as both of a block's two is marked once.
  for (int i = block_count; i-- > 0;) {
    const WalkableBlock& b = blocks[i];
    if (selector != -1) {
      if (PathSpace* s = b.path_space_for(selector)) s->mark_groups();
    } else {
      if (b.alt_path_space) b.alt_path_space->mark_groups();
      if (b.path_space && b.path_space != b.alt_path_space) b.path_space->mark_groups();
    }
  }
  return 1;
}

int PhysisSys::block_point(float x, float y, float z, int selector, int32_t state, PathSpace** out_space) {
  const WalkableBlock* found_block[2] = {nullptr, nullptr};
  int32_t found[2] = {0, 0};
  // The first pass only finds and checks, the second writes, so a body standing on either polygon
  // stops both changes.
  for (int sel = 0; sel <= 1; ++sel) {
    if (selector != -1 && selector != sel) continue;
    if (!floor_search(blocks, block_count, x, y, z, 0.0f, sel, &found_block[sel], &found[sel], true))
      continue;
    if (occupied(found_block[sel]->path_space_for(sel), found[sel], sel)) return 0;
  }
  int result = 0;
  for (int sel = 0; sel <= 1; ++sel) {
    if (!found[sel]) continue;
    PathSpace* space = found_block[sel]->path_space_for(sel);
    space->polygon(found[sel])->state = state;
    space->mark_groups();
    // Selector 1 has precedence in the answer: with polygon 12 found for 0 and 7 for 1, both are
    // set and 7 is returned; 12 is returned only if 1 found none.
    if (sel == 1 || !found[1]) {
      result = found[sel];
      if (out_space) *out_space = space;
    }
  }
  return result;
}
