/*
 * Draws the ribbon that follows a moving weapon. While a trail is active, update takes timed
 * samples of the weapon's points in world space, drops those older than a window and rebuilds the
 * ribbon's rows from the rest, newest first. prepare and make_ribbon set the trail up, start
 * begins recording, and follow keeps the ribbon in the weapon's sector. Trails with the same
 * points, texture and row count share one counted definition, and each actor gets its own vertices
 * before rows are written. start_time is nonzero while recording, and afterwards the trail runs
 * out by itself.
 */
#include "world/weapon_trail.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine3d/frame.h"
#include "engine3d/scene_sector.h"
#include "engine3d/texture.h"
#include "engine3d/texture_array.h"
#include "engine3d/vertex_records.h"
#include "foundation/frame_clock.h"
#include "foundation/v3d_lib.h"
#include "models/actor.h"
#include "models/actor_def.h"
#include "models/plane.h"
#include "world/camera_manager.h"
#include "world/world_imports.h"

namespace {

constexpr const char* DEFAULT_TEXTURE = "SLASH_02";

uint32_t now_ms() {
  return frame_clock.game_ms;
}

// The ribbon grid depends only on the trail's points and texture, so the trails of one weapon type
// share its definition (each actor still takes its own copy to write its rows into). Building the
// grid was most of what showing an armed unit cost. A definition goes with its last trail.
struct SharedRibbon {
  int16_t count = 0;
  D3DVECTOR points[5] = {};
  const Texture* texture = nullptr;  // null: the default texture
  int16_t rows = 0;
  ActorDef* definition = nullptr;
  // The trails holding this definition. deinit counts it down, and at zero the entry and the
  // definition go together.
  int users = 0;
};

std::vector<SharedRibbon>& shared_ribbons() {
  static std::vector<SharedRibbon> ribbons;
  return ribbons;
}

// The floats are compared exactly, so even a tiny difference in one point gives a separate ribbon.
bool same_points(const SharedRibbon& r, int16_t count, const D3DVECTOR* points) {
  if (r.count != count) return false;
  for (int i = 0; i < count; ++i)
    if (r.points[i].x != points[i].x || r.points[i].y != points[i].y || r.points[i].z != points[i].z)
      return false;
  return true;
}

}  // namespace

// ---- samples ---------------------------------------------------------------------------------------

D3DVECTOR TrailSampleList::tangent(const D3DVECTOR& a, const D3DVECTOR& b, const D3DVECTOR& c) {
  // The sum comes to (c - a) / 2. Callers pass the newer sample as a and the older as c, so
  // tangents point back in time, the direction in which rebuild walks the samples.
  return (b - a) * 0.5f + (c - b) * 0.5f;
}

// Reads five positions whatever the trail's point count, so callers pass a full array with unused
// places zeroed.
void TrailSampleList::push(const D3DVECTOR* positions, uint32_t now) {
  auto* s = new TrailSample();
  std::copy(positions, positions + 5, s->positions);
  s->time = now;
  TrailSample* o = newest;
  s->older = o;
  if (o)
    o->newer = s;
  else
    oldest = s;
  newest = s;
  ++count_;
  // The previous newest sample now has a neighbour on its newer side, so its tangents are worked
  // out again. If it has no older one, it stands in for that itself.
  if (o) {
    const TrailSample* o2 = o->older ? o->older : o;
    for (int i = 0; i < 5; ++i) o->tangents[i] = tangent(s->positions[i], o->positions[i], o2->positions[i]);
  }
  const TrailSample* before = o ? o : s;
  // The newest sample has no newer neighbour, so its tangents use one side only: half the way to
  // the sample before, or zero for the first sample.
  for (int i = 0; i < 5; ++i)
    s->tangents[i] = tangent(s->positions[i], s->positions[i], before->positions[i]);
}

void TrailSampleList::pop_oldest() {
  TrailSample* s = oldest;
  if (!s) return;
  oldest = s->newer;
  if (oldest)
    oldest->older = nullptr;
  else
    newest = nullptr;
  delete s;
  --count_;
}

void TrailSampleList::clear() {
  while (oldest) pop_oldest();
  count_ = 0;
}

// ---- the trail -------------------------------------------------------------------------------------

D3DVECTOR WeaponTrail::hermite(const D3DVECTOR& p0, const D3DVECTOR& t0, const D3DVECTOR& p1,
                               const D3DVECTOR& t1, float t) {
  // The four weights make the curve start at p0 and end at p1 with slopes t0 and t1. At t = 0.5
  // they are 0.5, 0.125, 0.5 and -0.125.
  const float t2 = t * t, t3 = t2 * t;
  return p0 * (2 * t3 - 3 * t2 + 1) + t0 * (t3 - 2 * t2 + t) + p1 * (-2 * t3 + 3 * t2) + t1 * (t3 - t2);
}

void WeaponTrail::init(int32_t item_recno, const TrailPoints& type_points) {
  prepare(item_recno, type_points);
  // Read before make_ribbon, which releases the held texture and clears both fields. Only a trail
  // with its own texture joins the weapon's sector here; others wait for start.
  const bool shown = own_texture && held_texture;
  make_ribbon();
  if (shown && actor && sector) sector->add_actor(actor);
}

// Resets the trail and takes the texture reference without building the mesh. The reference is
// held until make_ribbon or deinit releases it. With fewer than two points no texture is fetched,
// as no ribbon can be made.
void WeaponTrail::prepare(int32_t item_recno, const TrailPoints& type_points) {
  item = item_recno;
  Actor* w = world_imports.item_actor(item);
  sector = w ? static_cast<SceneSector*>(w->sector) : nullptr;
  point_count = rows = 0;
  last_sample_time = 0;
  duration = DEFAULT_DURATION;
  sample_rate = SAMPLE_RATE;
  max_rows = MAX_ROWS;
  active = 0;
  smooth = 1;
  release_held_texture();
  // At most five points: an item type never declares more.
  point_count = std::clamp<int16_t>(type_points.count, 0, 5);
  std::copy(type_points.points, type_points.points + point_count, points);
  if (point_count < 2) return;
  own_texture = type_points.texture[0] ? 1 : 0;
  held_texture =
      texture_array.get_texture(own_texture ? type_points.texture : DEFAULT_TEXTURE, Texture::TWO_D, 0);
}

void WeaponTrail::make_ribbon() {
  // The default texture is passed as null, which is also how the shared list records it.
  if (!actor && point_count >= 2) create_mesh(own_texture ? held_texture : nullptr);
  release_held_texture();
}

void WeaponTrail::release_held_texture() {
  if (held_texture) texture_array.release(held_texture);
  held_texture = nullptr;
  own_texture = 0;
}

// The grid has max_rows + 1 rows of point_count vertices. With 3 points and 4 rows that is 15
// vertices and 2 * 2 * 4 = 16 triangles. An existing actor or fewer than two points leaves
// everything as it is.
void WeaponTrail::create_mesh(Texture* texture) {
  if (point_count < 2 || actor) return;
  const int P = point_count, R = max_rows;
  if (!definition) {
    for (SharedRibbon& r : shared_ribbons())
      if (r.texture == texture && r.rows == max_rows && same_points(r, point_count, points)) {
        ++r.users;
        definition = r.definition;
        break;
      }
  }
  if (!definition) {
    auto* plane = new Plane(4, 0);
    plane->init(0, 0, 0, 1);
    // The ribbon's one material, vertices and triangles are made before the actor takes its copy.
    Material& m = plane->material(plane->add_materials(1));
    m.colour = 0xFFFFFFFF;
    Texture* own = texture ? texture : texture_array.get_texture(DEFAULT_TEXTURE, Texture::TWO_D, 0);
    m.set_texture(0, own);
    // The material keeps its own reference, so the one fetched here goes back. A texture passed in
    // stays the caller's to release.
    if (!texture && own) texture_array.release(own);
    m.render_mode = 7;
    m.state_c = 2;
    m.state_d |= 0x102;
    m.pass = 2;
    first_vertex = plane->add_vertices(P * (R + 1));
    int32_t stride = 0;
    auto* v = reinterpret_cast<Vertex24*>(plane->get_vertices(&stride));
    for (int r = 0; r <= R; ++r)
      for (int i = 0; i < P; ++i) {
        Vertex24& out = v[r * P + i];
        out.position = points[i];
        out.diffuse = 0xFFFFFFFF;
        // u runs along the trail from 0 at the first row to 1 at the last; v runs across it from 1
        // at the first point to 0 at the last. P is at least 2 here, so P - 1 is not zero.
        out.tex.u = float(r) / float(R);
        out.tex.v = 1.0f - float(i) / float(P - 1);
      }
    const int32_t t0 = plane->add_triangles(2 * (P - 1) * R);
    int32_t t = t0;
    for (int r = 0; r < R; ++r)
      for (int i = 0; i + 1 < P; ++i) {
        const auto at = [&](int row, int k) { return static_cast<uint16_t>(row * P + k); };
        plane->set_triangle(t++, 0, at(r, i), at(r, i + 1), at(r + 1, i));
        plane->set_triangle(t++, 0, at(r, i + 1), at(r + 1, i + 1), at(r + 1, i));
      }
    plane->in_world_space = 1;
    plane->mark_changed(Plane::CHANGE_ALL);
    Sphere sphere;
    sphere.radius = 150.0f;
    definition = new ActorDef();
    definition->create_from_plane(plane, &sphere);
    SharedRibbon shared;
    shared.count = point_count;
    std::copy(points, points + point_count, shared.points);
    shared.texture = texture;
    shared.rows = max_rows;
    shared.definition = definition;
    shared.users = 1;
    shared_ribbons().push_back(shared);
  }
  actor = new Actor();
  actor->definition = definition;
  actor->init();
  // The actor draws the shared grid until the trail first records: only then does it take its own
  // copy to write rows into.
  if (actor->plane) actor->plane->in_world_space = 1;
  actor->kind = Actor::KIND_TRAIL;
  actor->owner = this;
  actor->set_shadow(0);
}

// Has a side effect: when the item has no actor, the ribbon leaves its sector. follow makes the
// lookup itself and so avoids this.
Actor* WeaponTrail::weapon() {
  Actor* w = item ? world_imports.item_actor(item) : nullptr;
  if (!w) leave_sector();
  return w;
}

void WeaponTrail::leave_sector() {
  // Goes by the actor's own sector, not the trail's sector field, which set_sector may have set
  // without adding the actor.
  if (actor && actor->sector) static_cast<SceneSector*>(actor->sector)->remove_actor(actor);
}

bool WeaponTrail::weapon_matrix(Actor& a, D3DMATRIX& m) {
  Plane* posed =
      camera_manager.view_camera ? a.update_pose(*camera_manager.view_camera, 1, nullptr, nullptr) : nullptr;
  // An actor without an animation takes the world matrix of its posed plane's first frame. Without
  // a view camera, a posed plane or frames, the actor's own world matrix serves.
  if (posed && !a.animation && posed->get_frames()) {
    m = *posed->get_frames()[0].get_world_matrix();
  } else {
    a.get_world_matrix(m);
  }
  return true;
}

Vertex24* WeaponTrail::own_vertices() {
  if (!actor || !actor->plane) return nullptr;
  // Writes never reach the grid the trails of this weapon type share.
  actor->plane->make_unique();
  actor->plane->in_world_space = 1;
  int32_t stride = 0;
  return reinterpret_cast<Vertex24*>(actor->plane->get_vertices(&stride));
}

// Rows run from 0 to max_rows inclusive, and the caller must stay within that. With 3 points, row
// 2 starts at first_vertex + 6.
void WeaponTrail::write_row(int row, const D3DVECTOR* positions) {
  auto* v = own_vertices();
  if (!v) return;
  for (int i = 0; i < point_count; ++i) v[first_vertex + row * point_count + i].position = positions[i];
}

void WeaponTrail::start(uint32_t duration_ms) {
  if (point_count == 0) return;
  Actor* w = weapon();
  if (!w) return;
  samples.clear();
  start_time = now_ms();
  duration = duration_ms ? duration_ms : DEFAULT_DURATION;
  D3DMATRIX m;
  weapon_matrix(*w, m);
  // Builds the ribbon if only prepare has run so far; with an actor already there it just releases
  // the held texture.
  make_ribbon();
  if (!actor) return;
  actor->set_position(D3DVECTOR{m.m[3][0], m.m[3][1], m.m[3][2]});
  rows = 0;
  D3DVECTOR placed[5] = {};
  for (int i = 0; i < point_count; ++i) point_transform(placed[i], points[i], m);
  // All rows are put on the weapon's present place, so the ribbon has no area and nothing of an
  // earlier swing shows.
  for (int r = 0; r <= max_rows; ++r) write_row(r, placed);
  if (actor->plane) actor->plane->mark_changed(Plane::CHANGE_VERTICES);
  leave_sector();
  sector = static_cast<SceneSector*>(w->sector);
  if (sector) sector->add_actor(actor);
  active = 1;
}

void WeaponTrail::sample() {
  Actor* w = weapon();
  if (!w) return;
  // rows is what the last rebuild used. When the grid is full, the old samples are dropped first
  // to make room.
  if (rows >= max_rows) expire(1);
  D3DMATRIX m;
  weapon_matrix(*w, m);
  D3DVECTOR placed[5] = {};
  for (int i = 0; i < point_count; ++i) point_transform(placed[i], points[i], m);
  samples.push(placed, now_ms());
  dirty = 1;
}

// Drops samples older than the window. The last two around its edge are handled apart: the oldest
// is moved towards the second instead of vanishing, so the tail shortens smoothly.
void WeaponTrail::expire(uint32_t window_ms) {
  const uint32_t now = now_ms();
  if (!samples.oldest) return;
  // Times before the clock's start count from 0.
  const uint32_t from = now > window_ms ? now - window_ms : 0;
  if (samples.oldest->time >= from) return;
  dirty = 1;
  if (samples.count() == 1) {
    samples.pop_oldest();
    return;
  }
  while (samples.count() > 1 && samples.oldest->newer->time < from) samples.pop_oldest();
  if (samples.count() == 1) return;
  TrailSample* oldest = samples.oldest;
  TrailSample* second = oldest->newer;
  const uint32_t d = second->time, e = oldest->time;
  if (d != e && d != from) {
    // The edge's share of the way from the second sample to the oldest: with the edge at 1000, the
    // second at 1010 and the oldest at 990, x is 10 / 20 = 0.5. The test above keeps the divisor
    // from being zero.
    const float x = float(int64_t(d) - int64_t(from)) / float(int64_t(d) - int64_t(e));
    for (int i = 0; i < 5; ++i)
      oldest->positions[i] = TrailSampleList::lerp(second->positions[i], oldest->positions[i], x);
    const TrailSample* third = second->newer ? second->newer : second;
    // The oldest sample has moved, so its own tangents and those of its neighbour no longer fit
    // and are made again.
    for (int i = 0; i < 5; ++i) {
      second->tangents[i] =
          TrailSampleList::tangent(third->positions[i], second->positions[i], oldest->positions[i]);
      oldest->tangents[i] =
          TrailSampleList::tangent(second->positions[i], oldest->positions[i], oldest->positions[i]);
    }
  } else {
    samples.pop_oldest();
  }
}

// Row 0 is the newest sample and higher rows go back in time. Where two samples lie far apart,
// curve rows are put between them, and each write checks max_rows, so a long trail loses its
// oldest part.
void WeaponTrail::rebuild() {
  rows = 0;
  if (!samples.newest) return;
  D3DVECTOR row[5] = {};
  for (TrailSample* s = samples.newest; s && rows < max_rows; s = s->older) {
    write_row(rows++, s->positions);
    const TrailSample* n = s->older;
    if (smooth && n && rows < max_rows) {
      float m = 0.0f;
      // The point that moved farthest decides, so the outer end of a swing is smooth too.
      for (int i = 0; i < point_count; ++i) m = std::max(m, length(s->positions[i] - n->positions[i]));
      if (m > 2.0f) {
        // A gap of 10 gives k = 4 and three rows at t = 0.25, 0.5 and 0.75. A gap below 6 gives k
        // of 1 or less and adds none.
        const int k = int(std::floor(m / 2.0f)) - 1;
        for (int j = 1; k >= 1 && j < k && rows < max_rows; ++j) {
          const float t = float(j) / float(k);
          for (int i = 0; i < point_count; ++i)
            row[i] = hermite(s->positions[i], s->tangents[i], n->positions[i], n->tangents[i], t);
          write_row(rows++, row);
        }
      }
    }
  }
  if (rows == 0 || !actor || !actor->plane) return;
  auto* v = own_vertices();
  if (!v) return;
  D3DVECTOR last[5] = {};
  for (int i = 0; i < point_count; ++i) last[i] = v[first_vertex + (rows - 1) * point_count + i].position;
  // Unused rows are laid on the last used one, so their triangles have no area and do not show.
  for (int r = rows; r <= max_rows; ++r) write_row(r, last);
  for (int r = 0; r < rows; ++r)
    for (int i = 0; i < point_count; ++i)
      v[first_vertex + r * point_count + i].tex.u = float(r) / float(rows);
  actor->plane->mark_changed(Plane::CHANGE_VERTICES);
  actor->plane->update_buffers();
  dirty = 0;
}

void WeaponTrail::update() {
  if (!active) return;
  if (!weapon()) {
    active = 0;
    return;
  }
  const uint32_t now = now_ms();
  // Zero marks the end of recording; the trail stays active until its samples have run out.
  if (start_time && start_time + duration < now) start_time = 0;
  expire(WINDOW_MS);
  // The interval is in whole milliseconds: a rate of 60 gives 16, and a sample is due only when
  // more than that has passed.
  if (last_sample_time + uint32_t(1000 / sample_rate) < now) {
    if (start_time) {
      sample();
      // After recording, a trail of three or more samples is cut back and gets one more at the
      // weapon's place. With fewer, expire(1) removes the rest over the next updates.
      last_sample_time = now;
    } else if (samples.count() >= 3) {
      expire(1);
      sample();
      last_sample_time = now;
    } else {
      expire(1);
    }
  }
  // start also leaves rows at 0, so start_time must be tested too or a new trail would end before
  // its first sample.
  if (!start_time && rows == 0) {
    leave_sector();
    active = 0;
    return;
  }
  if (dirty) rebuild();
}

// Moves the actor to the weapon's place and into its sector without taking samples or touching the
// rows.
void WeaponTrail::follow() {
  if (!active || !actor) return;
  Actor* w = item ? world_imports.item_actor(item) : nullptr;
  if (!w || !w->sector) return;
  D3DMATRIX m;
  weapon_matrix(*w, m);
  actor->set_position(D3DVECTOR{m.m[3][0], m.m[3][1], m.m[3][2]});
  if (actor->sector != w->sector) {
    leave_sector();
    sector = static_cast<SceneSector*>(w->sector);
    sector->add_actor(actor);
  }
}

// The sector is remembered even when the trail is idle, but the actor is added only while it is
// active.
void WeaponTrail::set_sector(SceneSector* s) {
  leave_sector();
  if (s && active && actor) s->add_actor(actor);
  sector = s;
}

void WeaponTrail::deinit() {
  release_held_texture();
  // The actor goes before the definition it points to.
  if (actor) {
    leave_sector();
    actor->deinit();
    delete actor;
    actor = nullptr;
  }
  if (definition) {
    auto& ribbons = shared_ribbons();
    const auto it = std::find_if(ribbons.begin(), ribbons.end(),
                                 [&](const SharedRibbon& r) { return r.definition == definition; });
    // A definition missing from the list is freed at once; a listed one only when its last trail
    // leaves.
    if (it == ribbons.end() || --it->users == 0) {
      if (it != ribbons.end()) ribbons.erase(it);
      definition->free();
      delete definition;
    }
    definition = nullptr;
  }
  samples.clear();
  active = 0;
}
