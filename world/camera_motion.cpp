/*
 * Carries a camera placement from a start block to a target block over time and corrects it for
 * whatever stands in the way. `start` or `restart` fills the two blocks; each `update` turns the
 * clock into a progress of 0..1, blends `current` from them and, with avoidance on, adjusts the
 * result. The avoidance follows a segment from the point looked at back past the eye, cuts it at
 * scene meshes, items and water, and derives a new pitch, distance and lift. Items turned
 * transparent sit in a linked list that is marked anew in every pass, so those no longer in the
 * way become solid again.
 */
#include "world/camera_motion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine3d/frame.h"
#include "engine3d/scene.h"
#include "engine3d/scene_actor.h"
#include "engine3d/scene_sector.h"
#include "foundation/misc.h"
#include "foundation/v3d_lib.h"
#include "models/actor.h"
#include "models/plane.h"
#include "world/water_array.h"
#include "world/world_imports.h"

// Compares by value, unlike `same_bits` below: 0 equals -0, and a block holding a NaN is not even
// equal to itself.
bool camera_view_equal(const CameraView& a, const CameraView& b) {
  return a.projection == b.projection && a.target.x == b.target.x && a.target.y == b.target.y &&
         a.target.z == b.target.z && a.heading == b.heading && a.pitch == b.pitch && a.roll == b.roll &&
         a.distance == b.distance && a.field_of_view == b.field_of_view &&
         a.orthographic_scale == b.orthographic_scale;
}

namespace {

constexpr double PI = 3.14159265358979323846;

// The ten values bit for bit (a NaN equals itself, 0 and -0 differ).
bool same_bits(const CameraView& a, const CameraView& b) {
  auto bits = [](float f) {
    uint32_t u = 0;
    std::memcpy(&u, &f, sizeof u);
    return u;
  };
  return a.projection == b.projection && bits(a.target.x) == bits(b.target.x) &&
         bits(a.target.y) == bits(b.target.y) && bits(a.target.z) == bits(b.target.z) &&
         bits(a.heading) == bits(b.heading) && bits(a.pitch) == bits(b.pitch) &&
         bits(a.roll) == bits(b.roll) && bits(a.distance) == bits(b.distance) &&
         bits(a.field_of_view) == bits(b.field_of_view) &&
         bits(a.orthographic_scale) == bits(b.orthographic_scale);
}

// Covers the nine float fields; the projection takes no part. One bad value is enough to refuse
// the whole block.
bool finite_view(const CameraView& v) {
  const float f[9] = {v.target.x, v.target.y, v.target.z,      v.heading,           v.pitch,
                      v.roll,     v.distance, v.field_of_view, v.orthographic_scale};
  for (float x : f)
    if (!std::isfinite(x)) return false;
  return true;
}

// Into -pi..pi by the remainder: no loop, whatever the size. A value that is no number becomes 0.
float wrap_heading(float h) {
  if (!std::isfinite(h)) return 0.0f;
  // Example: 4.0 becomes 4.0 - 6.2832 = -2.2832, the same direction in range.
  return float(std::remainder(double(h), 2.0 * PI));
}

// The heading between two headings of -pi..pi the shorter way round.
float shortest_heading(float start, float target, float progress) {
  // With both inputs in -pi..pi the difference stays within one turn either way, so a single
  // correction of 2 pi is enough. Example: from 3.0 to -3.0 the difference is -6.0, taken as
  // +0.2832; at progress 0.75 the sum is 3.2124, which wraps to -3.0708.
  const double diff = double(target) - double(start);
  double h = 0.0;
  if (diff > PI) {
    h = start + progress * (diff - 2.0 * PI);
    if (h < -PI) h += 2.0 * PI;
  } else if (diff < -PI) {
    h = start + progress * (diff + 2.0 * PI);
    if (h >= PI) h -= 2.0 * PI;
  } else {
    h = start + progress * diff;
  }
  return float(h);
}

float lerp(float a, float b, float t) {
  return a + (b - a) * t;
}

// Accelerates over the share a of the duration and slows down over the share e, at the top speed v
// between; the squares are of whole milliseconds.
float eased(uint32_t t, int32_t duration, float a, float e) {
  const double T = duration;
  const double rest = 2.0 - double(a) - double(e);
  // Written as a negated test so that a NaN share also ends the motion at once, as do shares that
  // add up to 2 or more.
  if (duration <= 0 || double(t) >= T || !(rest > 0.0)) return 1.0f;
  // The top speed that makes the three phases add up to 1. With a duration of 1000 and both shares
  // 0.25, v is 2 / 1.5 / 1000 = 0.001333; progress is 0.167 at 250 ms, 0.5 at 500 ms and 0.833 at
  // 750 ms.
  const double v = 2.0 / rest / T;
  const double tt = double(t);
  // A share of 0 never reaches its own division: with a = 0 this test fails for every t, and with
  // e = 0 the next one holds for every t below the duration.
  if (tt < a * T) return float(v * tt * tt * 0.5 / a / T);
  if (tt < (1.0 - e) * T) return float(v * (tt - a * T * 0.5));
  const double left = double(int64_t(duration) - int64_t(t));
  return float(1.0 - v * left * left / e / T * 0.5);
}

D3DVECTOR sub(const D3DVECTOR& a, const D3DVECTOR& b) {
  return D3DVECTOR{a.x - b.x, a.y - b.y, a.z - b.z};
}

// The nearest triangle of the mesh the segment hits from its front: its parameter along the segment
// and the plane through its corners in world space.
bool nearest_hit(const Plane& plane, const Segment& segment, float& t, D3DXPLANE* hit_plane) {
  // An instance borrows the triangles and vertices of its source, but its place in the world still
  // comes from its own frames.
  const Plane& g = plane.is_instance && plane.source ? *plane.source : plane;
  if (g.triangle_count <= 0 || g.vertex_format < 1 || g.vertex_format > 5 || !g.triangles) return false;
  int32_t stride = 0;
  const uint8_t* vertices = g.get_vertices(&stride);
  if (!vertices || stride < int32_t(sizeof(D3DVECTOR))) return false;
  Segment s = segment;
  const D3DMATRIX* world =
      !plane.in_world_space && plane.frames ? plane.frames[0].get_world_matrix() : nullptr;
  // The segment goes into the mesh's space instead of every vertex going into the world. The
  // parameter along the segment is the same in both spaces, so the callers can scale their world
  // length by it.
  if (world) {
    D3DMATRIX inverse;
    matrix_inverse(inverse, *world);
    point_transform(s.start, inverse);
    point_transform(s.end, inverse);
  }
  bool found = false;
  D3DVECTOR best[3] = {};
  for (int32_t i = 0; i < g.triangle_count; ++i) {
    const uint16_t* tri = g.triangles + size_t(i) * 3;
    if (tri[1] == Plane::NONE || tri[2] == Plane::NONE) continue;
    // An index outside the vertex buffer would make the copy below read past its end.
    if (tri[0] >= g.vertex_count || tri[1] >= g.vertex_count || tri[2] >= g.vertex_count) continue;
    D3DVECTOR corners[3];
    for (int k = 0; k < 3; ++k)
      std::memcpy(&corners[k], vertices + size_t(tri[k]) * size_t(stride), sizeof corners[k]);
    float hit = 0.0f, u = 0.0f, v = 0.0f;
    if (!segment_intersects_triangle(hit, s, corners, u, v) || hit < 0.0f || hit > 1.0f) continue;
    // Only a strictly nearer hit replaces the best one, so of two equal hits the first triangle
    // stays. `t` is not written at all when nothing is hit.
    if (found && hit >= t) continue;
    found = true;
    t = hit;
    std::copy(corners, corners + 3, best);
  }
  if (!found || !hit_plane) return found;
  // The corners were kept in mesh space, while the callers need the plane in world space.
  if (world)
    for (D3DVECTOR& c : best) point_transform(c, *world);
  plane_from_points(*hit_plane, best[0], best[1], best[2]);
  return true;
}

}  // namespace

CameraMotion::~CameraMotion() {
  free_see_through_list();
}

void CameraMotion::init() {
  // A new object has progress 0, which counts as moving; 1 is what makes `idle` true and `update`
  // do nothing.
  progress = 1.0f;
  set_defaults();
  // Freed before the new end node is made, so that a repeated `init` does not leak the old list.
  free_see_through_list();
  see_through_list = new SeeThroughNode();
  see_through_count = 0;
}

void CameraMotion::deinit() {
  free_see_through_list();
}

void CameraMotion::set_defaults() {
  mode = INSTANT;
  blend_kind = BUILT_IN;
  avoidance_off = 1;
}

uint32_t CameraMotion::start(const CameraView& from, const CameraView& to, uint32_t now) {
  // A refused block leaves a running motion untouched, because nothing has been written yet.
  if (!finite_view(from) || !finite_view(to)) return 0;
  start_view = current = from;
  target = to;
  progress = 0.0f;
  start_time = now;
  return now;
}

uint32_t CameraMotion::restart(const CameraView& to, uint32_t now) {
  // `current` includes any obstacle correction, so the new motion begins at the view last
  // computed, without a jump.
  const CameraView from = current;
  return start(from, to, now);
}

int CameraMotion::update(uint32_t now) {
  if (progress >= 1.0f) return 0;
  // Unsigned subtraction survives the wrap of the millisecond clock: from 0xFFFFFFF0 to 0x10 gives
  // 32.
  const uint32_t t = now - start_time;
  switch (mode) {
    case INSTANT:
      progress = 1.0f;
      break;
    case LINEAR:
      // A duration of 0 or less fails the comparison and ends the motion, so the division never
      // sees a zero.
      progress = int64_t(t) < int64_t(duration) ? float(double(t) / double(duration)) : 1.0f;
      break;
    case EASED:
      progress = eased(t, duration, accel_fraction, decel_fraction);
      break;
    case SUPPLIED:
      if (progress_function) progress = progress_function(t, accel_fraction, decel_fraction);
      break;
    default:
      break;
  }
  // Outside 0..1 the blend would run past its ends and the motion would never rest.
  progress = std::isnan(progress) ? 1.0f : std::clamp(progress, 0.0f, 1.0f);
  // `shortest_heading` relies on both ends lying in -pi..pi, and callers may hand over any finite
  // angle.
  target.heading = wrap_heading(target.heading);
  start_view.heading = wrap_heading(start_view.heading);
  if (blend_kind == BUILT_IN) {
    const CameraView& a = start_view;
    const CameraView& b = target;
    if (progress >= 1.0f) {
      // The end is the target itself, not a sum that may miss it by a rounding.
      const int32_t projection = current.projection;
      current = b;
      current.projection = projection;
    } else {
      current.target =
          D3DVECTOR{lerp(a.target.x, b.target.x, progress), lerp(a.target.y, b.target.y, progress),
                    lerp(a.target.z, b.target.z, progress)};
      current.heading = shortest_heading(a.heading, b.heading, progress);
      current.pitch = lerp(a.pitch, b.pitch, progress);
      current.roll = lerp(a.roll, b.roll, progress);
      current.distance = lerp(a.distance, b.distance, progress);
      current.field_of_view = lerp(a.field_of_view, b.field_of_view, progress);
      current.orthographic_scale = lerp(a.orthographic_scale, b.orthographic_scale, progress);
    }
  } else if (blend_kind == SUPPLIED_BLEND && blend_function) {
    blend_function(current, start_view, target, progress);
  }
  // Ends the motion early when the blend has already arrived, for instance when start and target
  // are the same. It must come before the avoidance, which changes `current`.
  if (same_bits(current, target)) progress = 1.0f;
  // Also runs in the update that reaches progress 1, so the resting view is corrected too. The
  // built-in blend rebuilds `current` from the two blocks each time, so corrections do not add up.
  if (avoidance_off == 0) avoid_obstacles();
  return 1;
}

void CameraMotion::avoid_obstacles() {
  const float pitch = current.pitch, distance = current.distance;
  // Unit direction from the eye to the point. The minus sign puts the eye above the point for a
  // positive pitch: at 0.5 and a length of 10 it is 4.79 higher.
  const D3DVECTOR d{std::cos(pitch) * std::cos(current.heading), std::cos(pitch) * std::sin(current.heading),
                    -std::sin(pitch)};
  const D3DVECTOR P = current.target;
  // The probe reaches 5 units behind the eye, so a wall just behind it is noticed as well; the
  // pads subtracted further down make up for it.
  float L = distance + 5.0f;
  if (!finite_view(current) || !(L > 0.0f)) return;
  D3DVECTOR E{};
  // Each hit scales L by its parameter and moves E, so later tests see only the shortened segment.
  // Hits at 0.5 and then 0.8 turn a length of 20 into 10 and then 8.
  auto place_eye = [&] { E = D3DVECTOR{P.x - d.x * L, P.y - d.y * L, P.z - d.z * L}; };
  place_eye();
  unmark_see_through();
  D3DXPLANE last{};
  bool has_plane = false, hit = false, scene_hit = false;
  Actor* hit_item = nullptr;
  if (scene) {
    BBox box;
    box.set_point(P);
    box.add_point(E);
    // A list of its own: the hit tests below never ask the scene again, but others may hold its
    // shared answer.
    thread_local std::vector<SceneSector*> sectors;
    scene->sectors_in_box(box, sectors);
    for (SceneSector* s : sectors) {
      float t = 0.0f;
      D3DXPLANE plane{};
      if (auto* mesh = dynamic_cast<Plane*>(s->get_mesh()); mesh &&
                                                            segment_intersects_box(Segment{P, E}, s->box) &&
                                                            nearest_hit(*mesh, Segment{P, E}, t, &plane)) {
        hit = scene_hit = true;
        L *= t;
        place_eye();
        last = plane;
        has_plane = true;
      }
      for (SceneActor* a = s->first_actor(); a; a = s->next_actor(a)) {
        auto* actor = dynamic_cast<Actor*>(a);
        if (!actor || !actor->plane) continue;
        CameraItem item;
        if (!world_imports.camera_item(*actor, item)) continue;
        Sphere sphere;
        actor->get_sphere(sphere, true);
        if (item.modifies_camera && segment_intersects_sphere(Segment{P, E}, sphere) &&
            nearest_hit(*actor->plane, Segment{P, E}, t, &plane)) {
          hit = true;
          // The latest hit is the nearest one so far, so it alone decides between the ground and
          // the item settings.
          scene_hit = false;
          L *= t;
          place_eye();
          last = plane;
          has_plane = true;
          hit_item = actor;
        }
        if (item.can_be_transparent) {
          // An item also counts as in the way when the eye is merely inside its sphere, even if no
          // triangle is hit.
          const bool in_way = sphere.contains(E) || (segment_intersects_sphere(Segment{P, E}, sphere) &&
                                                     nearest_hit(*actor->plane, Segment{P, E}, t, nullptr));
          if (in_way && actor->see_through) {
            // Marking finds only actors already on the list. One that was made see-through
            // elsewhere is not added, and so is not turned solid by this class.
            mark_see_through(actor);
          } else if (in_way) {
            actor->set_see_through(1);
            add_see_through(actor, item.record);
          }
        }
      }
    }
  }
  // Water regions are numbered from 1.
  for (int i = water_array.size(); i >= 1; --i) {
    const WaterRegion* region = water_array[i];
    auto* mesh = region && region->sector ? dynamic_cast<Plane*>(region->sector->get_mesh()) : nullptr;
    float t = 0.0f;
    if (mesh && segment_intersects_box(Segment{P, E}, region->box) &&
        nearest_hit(*mesh, Segment{P, E}, t, nullptr)) {
      hit = scene_hit = true;
      L *= t;
      place_eye();
    }
  }
  // Comes before the early return, so items turn solid again even when nothing cuts the view any
  // more.
  restore_unmarked();
  if (!hit) return;

  const float A = scene_hit ? ground_pitch : item_pitch;
  const float H = scene_hit ? ground_lift : item_lift;
  const float R = scene_hit ? ground_reach : item_reach;
  // The squared horizontal reach that is left after the cuts.
  const double C = double(L) * L * (double(d.x) * d.x + double(d.y) * d.y);
  const double r = std::cos(A) * R;
  double F = 1.0;
  // F is the strength of the correction: 1 when the reach left is r or less, falling to 0 as it
  // nears the unobstructed reach. With G = 10 and r = 2, a reach of 6 gives (100 - 36) / (100 - 4)
  // = 0.67.
  if (r * r < C) {
    const double G = std::cos(pitch) * distance;
    // With the unobstructed reach inside r, only the eye's own pad was cut: no correction.
    const double span = G * G - r * r;
    F = span > 0.0 ? Misc::clamp_double((G * G - C) / span, 0.0, 1.0) : 0.0;
  }
  // Water gives no plane: its surface faces up.
  D3DVECTOR n{0.0f, 0.0f, 1.0f};
  if (has_plane) {
    const double len = std::sqrt(double(last.a) * last.a + double(last.b) * last.b + double(last.c) * last.c);
    if (len > 0.0) n = D3DVECTOR{float(last.a / len), float(last.b / len), float(last.c / len)};
  }
  const double nd = double(n.x) * d.x + double(n.y) * d.y + double(n.z) * d.z;
  // Keeps the eye 4 units off the surface measured along its normal, so a slanting view needs more
  // along the ray: nd = 0.5 gives 8. A ray parallel to the plane would divide by zero and takes 4.
  const double pad = nd != 0.0 ? std::max(4.0, std::fabs(4.0 / nd)) : 4.0;
  const double reach = std::sqrt(C);
  double new_pitch = pitch, new_distance = distance, lift = 0.0;
  if (scene_hit) {
    new_pitch = pitch + (A - pitch) * F;
    // Dividing by the cosine keeps the horizontal reach while the eye climbs: a reach of 6 at 60
    // degrees needs a distance of 12. The pad is held to half the blended distance, so a grazing
    // hit cannot use it all up.
    new_distance = reach / std::cos(new_pitch) - std::min(pad, double(distance) * 0.5);
    lift = H * F;
  } else if (n.z <= -0.95f) {
    lift = H * F;
    const double h = -double(d.z) * L - lift;
    new_pitch = std::atan2(h, reach);
    new_distance = std::sqrt(h * h + C) - 4.0;
  } else if (n.z < -0.005f) {
    lift = H * F;
    D3DVECTOR p2 = P, e2 = E;
    p2.z += float(lift);
    e2.z += float(lift * 0.5);
    const D3DVECTOR V = sub(p2, e2);
    const double l = std::sqrt(double(V.x) * V.x + double(V.y) * V.y + double(V.z) * V.z);
    float s = 0.0f;
    const bool crosses =
        has_plane && segment_plane_intersection(s, Segment{p2, e2}, last) == 1 && s > 0.0f && s < 1.0f;
    new_distance = (crosses ? l * s : l) - pad;
    // A zero length has no direction: the pitch stays.
    if (l > 0.0) new_pitch = std::asin(std::clamp(-double(V.z) / l, -1.0, 1.0));
  } else {
    new_pitch = pitch + (A - pitch) * F;
    new_distance = reach / std::cos(new_pitch) - pad;
    lift = H * F;
    D3DVECTOR p2 = P, e2 = E;
    p2.z += float(lift);
    // The horizontal place of the eye is kept; only its height follows the new pitch and distance.
    e2.z = float(std::sin(new_pitch) * new_distance + p2.z);
    float s = 0.0f;
    // Raising the view may run it into the same item again. In that case the eye goes back to its
    // cut height and, as under a ceiling, only the point is lifted.
    if (hit_item && nearest_hit(*hit_item->plane, Segment{p2, e2}, s, nullptr) && s < 0.99f) {
      const double h = -double(d.z) * L - lift;
      new_pitch = std::atan2(h, reach);
      new_distance = std::sqrt(h * h + C) - pad;
    }
  }
  // The pads are not bounded by the reach: the eye stays on the point at worst, and a value that is
  // no number leaves the camera as it was.
  if (!std::isfinite(new_pitch) || !std::isfinite(new_distance) || !std::isfinite(lift)) return;
  current.pitch = float(new_pitch);
  current.distance = float(std::max(0.0, new_distance));
  current.target.z += float(lift);
}

void CameraMotion::add_see_through(Actor* actor, int32_t item_recno) {
  if (!see_through_list) see_through_list = new SeeThroughNode();
  SeeThroughNode* end = see_through_list;
  while (end->next) end = end->next;
  // The old end node takes the actor and a fresh empty node becomes the end. The mark is set at
  // once, or `restore_unmarked` would undo the item in the same pass.
  end->actor = actor;
  end->mark = 1;
  end->item_recno = item_recno;
  end->next = new SeeThroughNode();
  end->next->previous = end;
  ++see_through_count;
}

void CameraMotion::mark_see_through(const Actor* actor) {
  for (SeeThroughNode* n = see_through_list; n && n->next; n = n->next)
    if (n->actor == actor) {
      n->mark = 1;
      return;
    }
}

void CameraMotion::unmark_see_through() {
  for (SeeThroughNode* n = see_through_list; n; n = n->next) n->mark = 0;
}

void CameraMotion::restore_unmarked() {
  SeeThroughNode* n = see_through_list;
  while (n && n->next) {
    // Fetched first, because the node may be deleted below. It is never null here, since the loop
    // stops at the end node.
    SeeThroughNode* next = n->next;
    if (!n->mark) {
      // Looked up again: an item deleted meanwhile has no actor to restore.
      if (n->actor)
        if (Actor* actor = world_imports.item_actor(n->item_recno)) actor->set_see_through(0);
      if (n->previous)
        n->previous->next = next;
      else
        see_through_list = next;
      next->previous = n->previous;
      delete n;
      --see_through_count;
    }
    n = next;
  }
}

void CameraMotion::free_see_through_list() {
  while (see_through_list) {
    SeeThroughNode* next = see_through_list->next;
    delete see_through_list;
    see_through_list = next;
  }
  see_through_count = 0;
}

bool CameraMotion::is_see_through(const Actor* actor) const {
  // Stops before the end node, whose null actor would otherwise match a null argument.
  for (const SeeThroughNode* n = see_through_list; n && n->next; n = n->next)
    if (n->actor == actor) return true;
  return false;
}
