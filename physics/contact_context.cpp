/*
 * Decides whether a body's planned move or turn runs into a neighbour. first_contact sweeps the
 * actor's shape along the move and stops at the first neighbour hit. turn_blocked instead tests
 * the wedges between a box's present and turned long sides, and may push units out of the way.
 * Both take the candidates as a span, and each has a search box function that gives the region
 * around the body for the same kind of test. Unit hits are recorded in the object's contact and
 * contact_handle.
 */
#include "physics/contact_context.h"

#include <cmath>

#include "engine3d/frame.h"
#include "foundation/frame_clock.h"
#include "models/actor.h"
#include "physics/collision_object.h"
#include "physics/contact_geometry.h"
#include "physics/swept_shapes.h"

namespace {

// A vertical move below this with no horizontal part is no movement.
constexpr float REST_THRESHOLD = 0.01f;
// Added to the move's length for the contact search.
constexpr float SEARCH_MARGIN = 250.0f + 20.0f;
// Items farther than this on x or y are not examined.
constexpr float ITEM_REACH = 1000.0f;
// What a unit body starting in contact loses of its shape, and the least part of its size (as added)
// it keeps however often that happens.
constexpr float SHRINK_STEP = 0.005f;
// A body added with a half size of 20 stops shrinking at 18, which takes about 400 steps of 0.005.
constexpr float SHRINK_FLOOR = 0.9f;
constexpr float PUSH_SPEED = 25.0f;

bool is_item_type_without_body(int16_t type_code) {
  return type_code >= 8 && type_code <= 12;
}

bool is_unit_kind_body(int32_t kind) {
  return kind == 0 || kind == 1;
}

// Kinds of bodies that are never pushed aside.
bool never_pushed(int32_t kind) {
  return kind == 6 || kind == 7 || kind == 11 || kind == 15 || kind == 16 || kind == 17 || kind == 19;
}

bool is_projectile_actor(const Actor& a) {
  return a.kind >= Actor::KIND_PROJECTILE_FIRST && a.kind <= Actor::KIND_PROJECTILE_LAST;
}

D3DVECTOR position_of(const Actor& a) {
  D3DVECTOR p;
  a.get_position(p);
  return p;
}

// Search radius and vertical offset of first_contact.
void search_extent(const Actor& a, const D3DVECTOR& move, float& radius, float& vertical) {
  // A move of length 30 by a sphere of radius 20 gives 30 + 270 + 20 = 320, with a vertical offset
  // of 20.
  radius = length(move) + SEARCH_MARGIN;
  vertical = 0.0f;
  switch (a.shape_kind) {
    case Actor::SHAPE_SPHERE:
      radius += a.sphere[3];
      vertical = a.sphere[3];
      break;
    case Actor::SHAPE_BOX: {
      const float dx = a.box.max.x - a.box.min.x;
      const float dy = a.box.max.y - a.box.min.y;
      // The full diagonal is used rather than half of it, so the radius covers the box at any
      // heading as long as the origin lies within its footprint.
      radius += std::sqrt(dx * dx + dy * dy);
      vertical = a.box.max.z - a.box.min.z;
      break;
    }
    case Actor::SHAPE_CYLINDER:
      radius += a.cylinder[3];
      vertical = a.cylinder[3];
      break;
    default:
      break;
  }
}

// The bounded shrink of a unit body that starts in contact. The limit is nine tenths of the larger
// horizontal half size the body had when it was added.
void shrink_body(Actor& a, const CollisionObject& body, bool after_unit) {
  // The limit comes from the stored extents and not from the present shape, otherwise each shrink
  // would lower the limit for the next one. With a limit of 18, a radius of 18.003 stays as it is,
  // since 17.998 would fall below.
  const float floor = SHRINK_FLOOR * std::fmax(body.extents.x, body.extents.y);
  switch (a.shape_kind) {
    case Actor::SHAPE_SPHERE:
      if (a.sphere[3] - SHRINK_STEP >= floor) a.sphere[3] -= SHRINK_STEP;
      break;
    case Actor::SHAPE_CYLINDER:
      // Radius and height shrink together or not at all. extents.z is a half size, so it is
      // doubled to compare with the cylinder's full height.
      if (a.cylinder[3] - SHRINK_STEP >= floor &&
          a.cylinder[4] - SHRINK_STEP >= SHRINK_FLOOR * 2.0f * body.extents.z) {
        a.cylinder[3] -= SHRINK_STEP;
        a.cylinder[4] -= SHRINK_STEP;
      }
      break;
    case Actor::SHAPE_BOX: {
      // A box gives way only to a unit. Both of its ends move in by one step, so each half size
      // loses one step and the full height two; the height test keeps min below max.
      if (!after_unit) break;
      const float half = std::fmax(a.box.max.x - a.box.min.x, a.box.max.y - a.box.min.y) / 2.0f;
      if (half - SHRINK_STEP < floor || a.box.max.z - a.box.min.z <= 2.0f * SHRINK_STEP) break;
      a.box.min += D3DVECTOR{SHRINK_STEP, SHRINK_STEP, SHRINK_STEP};
      a.box.max -= D3DVECTOR{SHRINK_STEP, SHRINK_STEP, SHRINK_STEP};
      break;
    }
    default:
      break;
  }
}

}  // namespace

BBox ContactContext::first_contact_search_box(const CollisionObject& object, const D3DVECTOR& move) {
  float r = 0.0f;
  float v = 0.0f;
  search_extent(*object.actor, move, r, v);
  const D3DVECTOR p = position_of(*object.actor);
  BBox box;
  // The offset shifts the whole box upward: with r 320 and v 20 it reaches from 300 below the
  // position to 340 above it.
  box.min = {p.x - r, p.y - r, p.z - r + v};
  box.max = {p.x + r, p.y + r, p.z + r + v};
  return box;
}

int32_t ContactContext::first_contact(CollisionObject& object, const D3DVECTOR& move, float& t,
                                      std::span<const ContactNeighbour> neighbours,
                                      CollisionObject* attached_body) {
  Actor& own = *object.actor;
  const D3DVECTOR p = position_of(own);
  if (move.x == 0.0f && move.y == 0.0f && std::fabs(move.z) <= REST_THRESHOLD) {
    object.contact = 0;
    object.contact_handle = 0;
    return 0;
  }
  if (!own.sector) return 0;
  float r = 0.0f;
  float v = 0.0f;
  search_extent(own, move, r, v);

  for (const ContactNeighbour& n : neighbours) {
    CollisionObject* c = n.body;
    if (!n.actor || n.actor->collision == 0 || !c || c == &object ||
        CollisionObject::is_projectile_kind(c->kind))
      continue;
    const float reach = n.source == ContactNeighbour::ITEM ? ITEM_REACH : 2.0f * r;
    // The test is written as a negated "within reach", so a neighbour with a NaN coordinate is
    // skipped too.
    if (!(std::fabs(p.x - n.x) <= reach && std::fabs(p.y - n.y) <= reach)) continue;
    if (n.source != ContactNeighbour::UNIT && is_item_type_without_body(n.type_code)) continue;
    if (n.source == ContactNeighbour::ITEM &&
        ((c->kind == CollisionObject::KIND_HEAVY_ITEM && is_unit_kind_body(object.kind)) || !n.world_object))
      continue;
    if (n.source == ContactNeighbour::STACK && n.item_deleted) continue;

    // A projectile meets a siege engine's crew as a cylinder; the body's own shape comes back after.
    Actor& other = *n.actor;
    const int32_t saved_shape = other.shape_kind;
    const bool switched = n.source == ContactNeighbour::UNIT && is_projectile_actor(own) && n.crews_engine;
    // This changes the neighbour's own actor, so nothing may leave the loop body between here and
    // the restore after the sweep.
    if (switched) other.shape_kind = Actor::SHAPE_CYLINDER;
    float hit_t = 0.0f;
    const bool hit = sweep_actor_shapes(hit_t, own, move, other, D3DVECTOR{0.0f, 0.0f, 0.0f});
    if (switched) other.shape_kind = saved_shape;
    if (!hit) continue;

    // t is written only on a hit, so it means nothing to the caller when the result is 0. Hits are
    // not compared by time: the order of the span decides which contact is reported.
    t = hit_t;
    object.contact = 1;
    // contact_handle names only units, whereas the return value is the handle of whichever body
    // was hit.
    object.contact_handle = other.kind == Actor::KIND_UNIT ? c->handle : 0;
    if (own.kind == Actor::KIND_UNIT) {
      if (attached_body) attached_body->contact = 1;
      // A time of 0 means the shapes met before any movement. Losing a little size on each such
      // call lets a stuck unit come free.
      if (hit_t == 0.0f) shrink_body(own, object, n.source == ContactNeighbour::UNIT);
    }
    return c->handle;
  }
  object.contact = 0;
  object.contact_handle = 0;
  return 0;
}

namespace {

// The eight corners of a box placed by a matrix: index bit 0 adds the x edge, bit 1 the y edge, bit 2
// the z edge.
void box_corners(D3DVECTOR out[8], const BBox& box, const D3DMATRIX& m) {
  D3DVECTOR c;
  point_transform(c, box.min, m);
  // The matrix rows are the directions of the box's edges, so a scale held in them carries over to
  // the corners. Corner 5, for example, is the min corner plus the x and z edges.
  const D3DVECTOR x = D3DVECTOR{m.m[0][0], m.m[0][1], m.m[0][2]} * (box.max.x - box.min.x);
  const D3DVECTOR y = D3DVECTOR{m.m[1][0], m.m[1][1], m.m[1][2]} * (box.max.y - box.min.y);
  const D3DVECTOR z = D3DVECTOR{m.m[2][0], m.m[2][1], m.m[2][2]} * (box.max.z - box.min.z);
  for (int i = 0; i < 8; ++i) {
    out[i] = c;
    if (i & 1) out[i] += x;
    if (i & 2) out[i] += y;
    if (i & 4) out[i] += z;
  }
}

// The side faces along the long axis, now (A1, B2) and after the turn (A2, B1); each normal points
// into its box.
void wedge_planes(D3DXPLANE out[4], const D3DVECTOR now[8], const D3DVECTOR next[8], bool long_y) {
  // In the numbering of box_corners, 0-2-6 and 1-5-7 are the faces at the least and greatest x,
  // and 0-4-5 and 2-3-7 those at the least and greatest y. The order within each triple sets the
  // direction of the normal; swapping two points would turn it outward.
  const int first[3] = {0, long_y ? 2 : 4, long_y ? 6 : 5};
  const int second[3] = {long_y ? 1 : 2, long_y ? 5 : 3, 7};
  // Entries 0 and 1 form one wedge and 2 and 3 the other, each pairing a present face with the
  // opposite face after the turn. Callers rely on this pairing.
  plane_from_points(out[0], now[first[0]], now[first[1]], now[first[2]]);
  plane_from_points(out[1], next[second[0]], next[second[1]], next[second[2]]);
  plane_from_points(out[2], next[first[0]], next[first[1]], next[first[2]]);
  plane_from_points(out[3], now[second[0]], now[second[1]], now[second[2]]);
}

}  // namespace

BBox ContactContext::turn_search_box(const CollisionObject& object) {
  const Actor& a = *object.actor;
  const float rb = std::fmax(std::sqrt(a.box.max.x * a.box.max.x + a.box.max.y * a.box.max.y),
                             std::sqrt(a.box.min.x * a.box.min.x + a.box.min.y * a.box.min.y));
  // For a box from (-30, -40, 0) to (30, 40, 20), rb is 50, so h is 275 and v is 22.
  const float h = 1.5f * rb + 200.0f;
  const float v = 1.1f * std::fmax(std::fabs(a.box.max.z), std::fabs(a.box.min.z));
  const D3DVECTOR p = position_of(a);
  BBox box;
  box.min = {p.x - h, p.y - h, p.z - v};
  box.max = {p.x + h, p.y + h, p.z + v};
  return box;
}

int32_t ContactContext::turn_blocked(CollisionObject& object, float heading, float pitch, float roll,
                                     std::span<const ContactNeighbour> neighbours) {
  Actor& a = *object.actor;
  // Only a box is tested here, and its frame is needed for the present pose.
  if (a.shape_kind != Actor::SHAPE_BOX || !a.sector || !a.frame) return 0;
  const BBox& box = a.box;
  const float rb = std::fmax(std::sqrt(box.max.x * box.max.x + box.max.y * box.max.y),
                             std::sqrt(box.min.x * box.min.x + box.min.y * box.min.y));
  const float ex = std::fabs(box.max.x - box.min.x);
  const float ey = std::fabs(box.max.y - box.min.y);
  const float height = box.max.z - box.min.z;
  const D3DVECTOR p = position_of(a);

  const D3DMATRIX& local = a.frame->local;
  D3DMATRIX turned;
  matrix_rotation_angles(turned, heading, pitch, roll);
  // The matrix built from the angles is a pure rotation, so the actor's scale has to be multiplied
  // in before the corners are placed.
  if (a.scale != 1.0f) {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) turned.m[r][c] *= a.scale;
  }
  // The translation row is kept, so the box turns about its present origin.
  for (int c = 0; c < 3; ++c) turned.m[3][c] = local.m[3][c];

  D3DVECTOR now[8];
  D3DVECTOR next[8];
  box_corners(now, box, local);
  box_corners(next, box, turned);
  const bool long_y = ex < ey;
  D3DXPLANE planes[4];
  wedge_planes(planes, now, next, long_y);
  // Planes have no end of their own, so this upright cylinder limits the wedges to the body's
  // surroundings. Its centre lies half the height above the position.
  const Cylinder body{{p.x, p.y, p.z + height / 2.0f}, rb, height};

  int32_t answer = 0;
  for (const ContactNeighbour& n : neighbours) {
    CollisionObject* c = n.body;
    if (!n.actor || n.actor->collision == 0 || !c || c == &object ||
        CollisionObject::is_projectile_kind(c->kind))
      continue;
    if (n.source != ContactNeighbour::UNIT && is_item_type_without_body(n.type_code)) continue;
    if (n.source == ContactNeighbour::ITEM && c->kind == CollisionObject::KIND_HEAVY_ITEM &&
        is_unit_kind_body(object.kind))
      continue;
    const Actor& other = *n.actor;
    // The shape is read from the body's own actor if it has one, while the placement comes from
    // the neighbour's actor.
    const Actor& shape = c->actor ? *c->actor : other;
    if (!other.frame) continue;
    const D3DMATRIX& place = other.frame->local;
    bool in_way = false;
    switch (shape.shape_kind) {
      case Actor::SHAPE_SPHERE: {
        Sphere s{{shape.sphere[0], shape.sphere[1], shape.sphere[2]}, shape.sphere[3]};
        point_transform(s.centre, place);
        // Meeting either wedge is enough to count as in the way.
        in_way = cylinder_meets_sphere_in_wedge(body, planes[0], planes[1], s) ||
                 cylinder_meets_sphere_in_wedge(body, planes[2], planes[3], s);
        break;
      }
      case Actor::SHAPE_CYLINDER: {
        Cylinder cyl{
            {shape.cylinder[0], shape.cylinder[1], shape.cylinder[2]}, shape.cylinder[3], shape.cylinder[4]};
        point_transform(cyl.centre, place);
        in_way = cylinder_meets_cylinder_in_wedge(body, planes[0], planes[1], cyl) ||
                 cylinder_meets_cylinder_in_wedge(body, planes[2], planes[3], cyl);
        break;
      }
      case Actor::SHAPE_BOX: {
        // Everything into the neighbour's model space, the planes rebuilt there.
        D3DMATRIX into;
        // The neighbour's box is aligned to the axes only in its own model space, where its min
        // and max can be used directly.
        matrix_inverse(into, place);
        D3DVECTOR now_local[8];
        D3DVECTOR next_local[8];
        for (int i = 0; i < 8; ++i) {
          point_transform(now_local[i], now[i], into);
          point_transform(next_local[i], next[i], into);
        }
        D3DXPLANE local_planes[4];
        wedge_planes(local_planes, now_local, next_local, long_y);
        Cylinder local_body = body;
        point_transform(local_body.centre, into);
        in_way = cylinder_meets_box_in_wedge(local_body, local_planes[0], local_planes[1], shape.box.min,
                                             shape.box.max) ||
                 cylinder_meets_box_in_wedge(local_body, local_planes[2], local_planes[3], shape.box.min,
                                             shape.box.max);
        break;
      }
      default:
        break;
    }
    if (!in_way) continue;
    // Anything but a unit ends the search at once and leaves the contact fields untouched. Units
    // let the loop go on, so several can be pushed by one turn, and contact_handle ends up naming
    // the last of them.
    if (n.source != ContactNeighbour::UNIT) return 1;
    // Waiting until the push slot is idle keeps a push that is still running from being restarted
    // on every call.
    if (!n.prisoner && c->current.push.is_idle() && !never_pushed(c->kind)) {
      D3DVECTOR away = position_of(other) - p;
      away.z = 0.0f;
      vector_normalize(away);
      // The push lasts two frames' worth of time, so 16 ms elapsed gives 32 ms. The call also
      // activates the pushed body.
      c->set_push_motion(away * PUSH_SPEED, frame_clock.game_ms, 2.0f * float(frame_clock.game_elapsed_ms));
    }
    object.contact = 1;
    object.contact_handle = c->handle;
    // The turn is refused even when the unit is pushed; the push only makes room for a later
    // attempt.
    answer = 1;
  }
  // Unlike first_contact, a result of 0 here does not clear contact or contact_handle.
  return answer;
}
