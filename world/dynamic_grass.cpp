/*
 * Keeps a moving set of grass cells around a target point and plants each new one at random.
 * update_at() carries cells still in range from cells to next_cells, makes new ones within a
 * budget, drops the rest and swaps the two arrays. fill_cell() chooses the copies, add_model()
 * merges them into building_, and finish_cell() turns that mesh into an actor in the cell's
 * sector. The wind is stepped once per update and its bend goes to frame 1 of each grass mesh.
 * init() must have sized the arrays first, since cells are added only while there is room.
 */
#include "world/dynamic_grass.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine3d/camera.h"
#include "engine3d/engine_imports.h"
#include "engine3d/scene.h"
#include "engine3d/scene_sector.h"
#include "engine3d/vertex_records.h"
#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "foundation/v3d_lib.h"
#include "game/config.h"
#include "models/actor.h"
#include "models/actor_def.h"
#include "models/plane.h"
#include "physics/path_space.h"
#include "physics/plasma.h"
#include "world/camera_manager.h"
#include "world/world.h"
#include "world/world_array.h"
#include "world/world_imports.h"
#include "world/world_scene.h"

DynamicGrass dynamic_grass;

namespace {

constexpr float TWO_PI = 6.2831853f;
constexpr float DEGREE = 0.017453292f;

const D3DMATRIX* rotation_table() {
  static D3DMATRIX table[32];
  static bool built = false;
  if (!built) {
    for (int k = 0; k < 32; ++k) matrix_rotation_angles(table[k], float(k) * TWO_PI / 32.0f, 0.0f, 0.0f);
    built = true;
  }
  return table;
}

// The drawn ground of the scene at (x, y): the highest point of its sector meshes there; false
// where none lies under the point.
bool ground_height(const WorldScene& scene, float x, float y, float& z) {
  Segment s;
  s.start = D3DVECTOR{x, y, 5000.0f};
  s.end = D3DVECTOR{x, y, -5000.0f};
  bool found = false;
  for (int i = 1; i <= scene.sector_count(); ++i) {
    const SceneSector* sector = scene.sector(i);
    const auto* mesh = sector ? dynamic_cast<const Plane*>(sector->mesh) : nullptr;
    const BBox& b = sector ? sector->exact_box : BBox();
    if (!mesh || x < b.min.x || x > b.max.x || y < b.min.y || y > b.max.y) continue;
    float t = 0.0f;
    if (!mesh->hit_test(t, s)) continue;
    // t is the fraction of the way down from 5000 to -5000, so t = 0.49 gives a height of 100.
    // Taking the larger hit lets the upper surface win where sector meshes overlap.
    const float hit = 5000.0f - 10000.0f * t;
    if (!found || hit > z) z = hit;
    found = true;
  }
  return found;
}

// The ground of a walk area without a height grid: the drawn terrain at (x, y), and its rise across
// one 64-unit step of the ground grid each way.
bool ground_and_slopes(const WorldScene& scene, float x, float y, float& z, float& sx, float& sy) {
  if (!ground_height(scene, x, y, z)) return false;
  const float h = grass::CELL / 2.0f;
  // A side with no ground under it answers with the centre height, so the slope then comes from
  // the other side alone.
  const auto at = [&](float dx, float dy) {
    float v = z;
    return ground_height(scene, x + dx, y + dy, v) ? v : z;
  };
  sx = at(h, 0) - at(-h, 0);
  sy = at(0, h) - at(0, -h);
  return true;
}

}  // namespace

// ---- rules -----------------------------------------------------------------------------------------

namespace grass {

// Radius 100 gives 2 * 100 / 64 + 2 = 5.125 a side and room for 26 cells. The side is counted in
// 64-unit steps although cells are 192 wide, so there is more room than cell_range() can ask for.
int capacity(float s) {
  const double side = 2.0 * double(s) / CELL + 2.0;
  return static_cast<int>(side * side);
}

// Positions are cut to 64-unit steps, then lo is rounded up and hi down to a multiple of 3. With t
// = 1000 and s = 100 the steps are 14 and 17, so both ends become 15 and a single cell at 960 is
// wanted on that axis.
void cell_range(float t, float s, int& lo, int& hi) {
  lo = static_cast<int>(std::ceil(std::floor((double(t) - s) / CELL) / 3.0)) * 3;
  hi = static_cast<int>(std::floor(std::floor((double(t) + s) / CELL) / 3.0)) * 3;
}

// With at most one cell present the whole field may be filled at once, for radius 100 up to 9
// cells (3.04 squared). Otherwise new cells come one per update, which spreads the cost of
// building their meshes.
int budget(int cell_count, float s) {
  if (cell_count > 1) return 1;
  const double side = 2.0 * double(s) / CELL_SIZE + 2.0;
  return static_cast<int>(side * side);
}

int dominant_material(const int16_t* points, int n, int material_count) {
  int counters[MATERIAL_COUNTERS] = {};
  int total = 0;
  const int scanned = std::clamp(material_count, 0, MATERIAL_COUNTERS);
  for (int i = 0; i < n; ++i) {
    ++total;
    // A point without a ground texture (-1), or with a number past the counters or the scene's
    // materials, counts toward the total only: it makes the cell barer, never indexes a counter.
    if (points[i] >= 0 && points[i] < scanned) ++counters[points[i]];
  }
  int best = 0;
  for (int k = 1; k < scanned; ++k)
    if (counters[k] > counters[best]) best = k;
  // The half is an integer division: of 9 points 4 are enough, since 9 / 2 is 4. A tie goes to the
  // lower material number, because only a strictly larger count replaces the best.
  if (scanned == 0 || counters[best] < total / 2) return -1;
  return best;
}

int slope_rule(float sx, float sy, float cell_x, float cell_y) {
  const float lx = 0.4f * cell_x, ly = 0.4f * cell_y, kx = 0.3f * cell_x, ky = 0.3f * cell_y;
  if (std::fabs(sx) >= lx || std::fabs(sy) >= ly) return 2;
  if (std::fabs(sx) >= kx || std::fabs(sy) >= ky) return 1;
  return 0;
}

void fade(float d, float s, bool& shown, bool& tinted, int& alpha) {
  if (d > s) {
    shown = false;
    tinted = false;
    alpha = 255;
    return;
  }
  shown = true;
  alpha = 255;
  tinted = d > 100.0f;
  // s is at least 100; at exactly 100 the field has no fading band.
  if (tinted && s > 100.0f) alpha = static_cast<int>(255.0f - 128.0f * (d - 100.0f) / (s - 100.0f));
}

// A weight of 1 leaves the vertex out of the sway, and the loss grows with the square of its
// height. A model 40 high sways most, with 0.75 at half height and 0 at the tip; one 20 or 60 high
// keeps 0.5 at the tip, and one of 80 or more stays rigid. top divides z, so it must not be 0.
float blend_weight(float top, float z) {
  float o = 0.0f;
  if (top >= 80.0f)
    o = 0.0f;
  else if (top >= 40.0f)
    o = (80.0f - top) / 40.0f;
  else if (top >= 0.0f)
    o = top / 40.0f;
  const float r = z / top;
  return 1.0f - o * r * r;
}

}  // namespace grass

// ---- wind ------------------------------------------------------------------------------------------

void GrassWind::step(float game_ms) {
  const float dt = std::min(game_ms * 0.001f, 0.05f);
  // Without game time nothing moves: the gust force is scaled by step / dt, which has no value at 0.
  if (!(dt > 0.0f)) return;
  bend += bend_velocity * dt;
  if (length_sq(bend) > 100.0f) {
    vector_normalize(bend);
    bend *= 10.0f;
  }
  // A damped spring pulls the bend back to zero; the stiffness of 4.38 gives a swing of about 3
  // seconds (6.283 / sqrt(4.38)). A steady gust of 20 would settle at 20 / 4.38, about 4.6 units,
  // well inside the limit of 10.
  D3DVECTOR acc = bend_velocity * -0.15f - bend * 4.38f;
  if (gust_time > 0.0f) {
    float step;
    if (gust_time > dt) {
      step = dt;
      gust_time -= dt;
    } else {
      step = gust_time;
      gust_time = 0.0f;
    }
    // In the gust's last step only the part of dt it still lasted counts: 0.01 s left in a 0.02 s
    // step gives half the force.
    acc += gust * (step / dt);
  } else if (gust_time < -10.0f) {
    // Three times in ten the gust is strong but shorter, 5 to 10 s against 10 to 15. It is only
    // chosen here and first pushes in the next step.
    const bool strong = misc_2.random(10) < 3;
    const float m = strong ? misc_2.random_float(20.0f, 30.0f) : misc_2.random_float(15.0f, 25.0f);
    const float w = misc_2.random_float(0.0f, TWO_PI);
    gust = D3DVECTOR{std::cos(w) * m, std::sin(w) * m, 0.0f};
    gust_time = strong ? misc_2.random_float(5.0f, 10.0f) : misc_2.random_float(10.0f, 15.0f);
  } else {
    // In a calm the timer runs down by a random amount, at most 5 * (0.05 + 0.001) = 0.255 a step,
    // until it passes -10, so gusts do not come at a fixed interval.
    gust_time -= misc_2.random_float(0.0f, dt + 0.001f) * 5.0f;
  }
  bend_velocity += acc * dt;
}

// ---- the field ---------------------------------------------------------------------------------------

void DynamicGrass::init(int range, int flag) {
  field_size = range < 101 ? 100.0f : float(range);
  enabled = flag;
  density = config.grass_density;
  cells.assign(static_cast<size_t>(grass::capacity(field_size)), GrassCell());
  next_cells.assign(cells.size(), GrassCell());
  cell_count = next_cell_count = 0;
  wind = GrassWind();
}

void DynamicGrass::deinit() {
  // This must run while the cells still exist, because their actors are released through them.
  enable(0);
  cells.clear();
  next_cells.clear();
  for (int i = 0; i < item_type_count; ++i)
    world_imports.release_item_type(static_cast<int16_t>(item_types[i]));
  cell_count = next_cell_count = item_type_count = 0;
  delete building_;
  building_ = nullptr;
}

void DynamicGrass::set_field_size(int size) {
  const float s = size < 101 ? 100.0f : float(size);
  // The arrays only grow. A smaller field keeps its room, because cells beyond the new radius
  // still hold actors until the next update drops them.
  if (s >= field_size) {
    const size_t room = static_cast<size_t>(grass::capacity(s));
    cells.resize(room);
    next_cells.resize(room);
  }
  field_size = s;
}

void DynamicGrass::drop_actor(GrassCell& cell) {
  if (!cell.actor) return;
  // The sector has to let go of the actor before it is destroyed, or it would be left with a
  // dangling pointer.
  if (cell.sector) cell.sector->remove_actor(cell.actor);
  cell.actor->deinit();
  delete cell.actor;
  cell.actor = nullptr;
}

void DynamicGrass::enable(int flag) {
  enabled = flag;
  if (flag) return;
  for (int i = 0; i < cell_count; ++i) drop_actor(cells[static_cast<size_t>(i)]);
  // With the count at 0 the next enabled update gets the large budget and can refill the field at
  // once.
  cell_count = 0;
}

// Call this while the scene's sectors still exist, since drop_actor() takes the actor out of its
// sector. The cells stay listed, so they remain bare until they leave the range and are made anew.
void DynamicGrass::remove_scene(WorldScene* scene) {
  for (int i = 0; i < cell_count; ++i) {
    GrassCell& c = cells[static_cast<size_t>(i)];
    if (c.scene == scene) drop_actor(c);
  }
}

int DynamicGrass::find_cell(const GrassCell* list, int count, int x, int y) {
  for (int i = 0; i < count; ++i)
    if (list[i].x == x && list[i].y == y) return i + 1;
  return 0;
}

int DynamicGrass::find_item_type(int item_type) const {
  for (int i = 0; i < item_type_count; ++i)
    if (item_types[i] == item_type) return i + 1;
  return 0;
}

void DynamicGrass::update() {
  if (!enabled || !camera_manager.view_camera) return;
  World* world = camera_manager.world ? camera_manager.world : world_array.current;
  CameraView view;
  camera_manager.view_camera->get_view(view);
  update_at(view.target, world, float(std::max<int32_t>(frame_clock.game_elapsed_ms, 0)));
}

void DynamicGrass::update_at(const D3DVECTOR& target, World* world, float game_ms) {
  if (!enabled) return;
  const float s = field_size;
  next_cell_count = 0;
  int x0, x1, y0, y1;
  grass::cell_range(target.x, s, x0, x1);
  grass::cell_range(target.y, s, y0, y1);
  // The budget is taken before the loop, which lowers cell_count as it moves cells out of the old
  // list.
  int left = grass::budget(cell_count, s);
  const int room = static_cast<int>(next_cells.size());
  for (int x = x0; x <= x1; x += 3) {
    for (int y = y0; y <= y1; y += 3) {
      if (next_cell_count >= room) break;
      const int k = find_cell(cells.data(), cell_count, x, y);
      if (k) {
        // The kept cell moves over with its actor, and the last old cell fills its gap. What is
        // left in cells after the loops is therefore just what was not kept.
        next_cells[static_cast<size_t>(next_cell_count++)] = cells[static_cast<size_t>(k - 1)];
        if (k != cell_count) cells[static_cast<size_t>(k - 1)] = cells[static_cast<size_t>(cell_count - 1)];
        --cell_count;
        continue;
      }
      // A position over budget is not listed, so a later update finds it missing and tries again.
      // A listed cell is not tried again, even if filling it planted nothing.
      if (left <= 0) continue;
      --left;
      GrassCell& c = next_cells[static_cast<size_t>(next_cell_count++)];
      c = GrassCell();
      c.x = static_cast<int16_t>(x);
      c.y = static_cast<int16_t>(y);
      // At first the box is a vertical line through the minimum corner, so the scene is chosen by
      // that one point; the box gets its full width only after the lookup.
      c.box.min = D3DVECTOR{float(grass::CELL * x), float(grass::CELL * y), target.z - 5000.0f};
      c.box.max = D3DVECTOR{float(grass::CELL * x), float(grass::CELL * y), target.z + 5000.0f};
      if (world) {
        int n = 0;
        WorldScene* const* scenes = world->get_scenes_in_box(c.box, n);
        if (n > 0) c.scene = scenes[0];
      }
      c.box.max.x = float(grass::CELL * x + grass::CELL_SIZE);
      c.box.max.y = float(grass::CELL * y + grass::CELL_SIZE);
      if (world && world->engine_scene()) {
        D3DVECTOR centre;
        c.box.centre(centre);
        BBox line;
        line.min = D3DVECTOR{centre.x, centre.y, target.z - 5000.0f};
        line.max = D3DVECTOR{centre.x, centre.y, target.z + 5000.0f};
        int n = 0;
        SceneSector* const* sectors = world->engine_scene()->sectors_in_box(line, n);
        if (n > 0) {
          c.sector = sectors[0];
          for (int i = 0; i < n; ++i) {
            const BBox& b = sectors[i]->box;
            if (b.min.x <= c.box.min.x && b.min.y <= c.box.min.y && b.max.x >= c.box.max.x &&
                b.max.y >= c.box.max.y) {
              c.sector = sectors[i];
              break;
            }
          }
        }
      }
      fill_cell(c);
      if (c.actor && c.actor->plane)
        for (int m = 0; m < c.actor->plane->material_count; ++m)
          c.actor->plane->material(m).state_d &= ~0xF00u;
    }
  }
  for (int i = 0; i < cell_count; ++i) drop_actor(cells[static_cast<size_t>(i)]);
  std::swap(cells, next_cells);
  cell_count = next_cell_count;
  next_cell_count = 0;

  wind.step(game_ms);

  for (int i = 0; i < cell_count; ++i) {
    GrassCell& c = cells[static_cast<size_t>(i)];
    if (!c.actor || !c.actor->plane) continue;
    D3DVECTOR centre;
    c.box.centre(centre);
    const float d = std::hypot(centre.x - target.x, centre.y - target.y);
    Plane* p = c.actor->plane;
    if (Frame* f = p->get_frame(1)) {
      matrix_identity(f->local);
      f->local.m[3][0] = wind.bend.x;
      f->local.m[3][1] = wind.bend.y;
      f->local.m[3][2] = wind.bend.z;
      f->invalidate();
    }
    bool shown, tinted;
    int alpha;
    grass::fade(d, s, shown, tinted, alpha);
    c.actor->set_visible(shown ? 1 : 0);
    p->set_tint_enabled(tinted ? 1 : 0);
    if (shown) p->set_tint(D3DCOLOR(uint32_t(alpha) << 24 | 0xFFFFFFu));
  }
}

const Plane* DynamicGrass::item_model(const GrassPlacement& placement) {
  const int item_type = placement.item_type;
  if (!find_item_type(item_type)) {
    // The table of referenced types is bounded: a type past it is not planted.
    if (item_type_count >= grass::MAX_ITEM_TYPES) return nullptr;
    // Each type is entered once however many placements use it, and deinit() releases each entry
    // once.
    item_types[item_type_count++] = item_type;
  }
  // Models may be reloaded between map areas: the mesh is asked each time, never kept.
  return world_imports.grass_model(placement);
}

void DynamicGrass::fill_cell(GrassCell& cell) {
  WorldScene* scene = cell.scene;
  if (!scene || scene->material_count() == 0 || !scene->has_material_grid()) return;
  const int c = (grass::CELL * cell.x - scene->origin_x) / grass::CELL;
  const int r = (grass::CELL * cell.y - scene->origin_y) / grass::CELL;
  int16_t points[9];
  int n = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      if (c + i >= scene->columns || r + j >= scene->rows) continue;
      points[n++] = scene->ground_material_number(c + i, r + j);
    }
  // Nine uncounted points give a total of 0: material 0 then covers at least half of nothing.
  const int dominant = grass::dominant_material(points, n, scene->material_count());
  if (dominant < 0) return;
  const GrassType* type =
      world_imports.find_grass_type(scene->material_name(dominant), engine_imports.scenario_number());
  if (!type || type->placements.empty()) return;
  PathSpace* walk = scene->path_space(0);
  if (!walk) return;
  const Plasma* heights = walk->grid.get();
  float cell_x = float(walk->cell_size_x), cell_y = float(walk->cell_size_y);
  // A walk area without a height grid (its floors are the planes of large polygons) leaves the
  // height to the drawn ground; the slopes are then its rise over one 64-unit step.
  const bool on_grid =
      heights && heights->width() >= 2 && heights->height() >= 2 && cell_x > 0.0f && cell_y > 0.0f;
  if (!on_grid) cell_x = cell_y = float(grass::CELL);
  const D3DMATRIX* table = rotation_table();
  const int copies_percent = std::max(0, density);

  for (const GrassPlacement& placement : type->placements) {
    if (placement.item_type == 0 || misc_2.random(100) >= placement.probability) continue;
    const Plane* model = item_model(placement);
    // A count of 5 at density 50 gives 2 copies. The minimum of 1 means that a placement that
    // passed its roll is tried even at density 0.
    const int copies = std::max(1, placement.count * copies_percent / 100);
    for (int k = 0; k < copies; ++k) {
      D3DMATRIX m;
      // A negative a asks for a random heading, and b = 0 for no second angle. Otherwise the given
      // angles, in radians, are shifted by whole random degrees: a by -20 to -11 and b by -10 to
      // -6.
      const float a = placement.a, b = placement.b;
      if (a < 0.0f && b == 0.0f) {
        m = table[misc_2.random(32)];
      } else if (a < 0.0f) {
        const int t = misc_2.random(5) - 10, h = misc_2.random(360);
        matrix_rotation_angles(m, float(h) * DEGREE, float(t) * DEGREE + b, 0.0f);
      } else if (b == 0.0f) {
        const int t = misc_2.random(10) - 20;
        matrix_rotation_angles(m, float(t) * DEGREE + a, 0.0f, 0.0f);
      } else {
        const int t = misc_2.random(5) - 10, u = misc_2.random(10) - 20;
        matrix_rotation_angles(m, float(u) * DEGREE + a, float(t) * DEGREE + b, 0.0f);
      }
      const float px = float(misc_2.random(grass::CELL_SIZE)) + cell.box.min.x;
      const float py = float(misc_2.random(grass::CELL_SIZE)) + cell.box.min.y;
      const float gx = (px - float(scene->origin_x)) / cell_x, gy = (py - float(scene->origin_y)) / cell_y;
      if (int(gx) > scene->columns || int(gy) > scene->rows) continue;
      float pz = 0.0f, sx = 0.0f, sy = 0.0f;
      if (on_grid) {
        pz = heights->planar_height(gx, gy);
        heights->get_smooth(gx, gy, &sx, &sy);
      } else if (!ground_and_slopes(*scene, px, py, pz, sx, sy)) {
        continue;
      }
      const int rule = grass::slope_rule(sx, sy, cell_x, cell_y);
      if (rule == 2) continue;
      if (rule == 1) pz -= 10.0f;
      m.m[3][0] = px;
      m.m[3][1] = py;
      m.m[3][2] = pz;
      if (model) add_model(*model, cell, m);
    }
  }
  finish_cell(cell);
}

bool DynamicGrass::add_model(const Plane& model, GrassCell& cell, const D3DMATRIX& transform) {
  if (!cell.sector || model.vertex_format != 1 || model.vertex_count <= 0) return false;
  if (!building_) {
    building_ = new Plane(8, 0);
    building_->init(0, 0, 0, 2);
  }
  Plane& target = *building_;
  // These limits are tested before the model is added, so the mesh may pass them by one model. The
  // test against 65535 below is the hard one, as vertex numbers are 16-bit.
  if (target.vertex_count > grass::MAX_VERTICES || target.triangle_count * 3 > grass::MAX_INDICES)
    return false;
  if (target.vertex_count + model.vertex_count > 65535) return false;

  const std::vector<uint16_t> material_map = target.share_materials(model);

  int32_t stride = 0;
  const auto* from = reinterpret_cast<const Vertex36*>(model.get_vertices(&stride));
  // Starting at 1 keeps the height positive even for a flat model, as blend_weight() divides by
  // it.
  float top = 1.0f;
  for (int32_t v = 0; v < model.vertex_count; ++v) top = std::max(top, from[v].position.z);
  const int32_t first = target.add_vertices(model.vertex_count);
  auto* to = reinterpret_cast<Vertex40*>(target.get_vertices(&stride)) + first;
  for (int32_t v = 0; v < model.vertex_count; ++v) {
    Vertex40& out = to[v];
    vertex40_from_vertex36(out, from[v]);
    point_transform(out.position, from[v].position, transform);
    vector_transform(out.normal, from[v].normal, transform);
    // The weight uses the height in the model, not in the world, so a tilted or raised copy gets
    // the same weights as an upright one.
    out.blend_weight = grass::blend_weight(top, from[v].position.z);
  }
  target.append_triangles(model, first, material_map);
  target.mark_changed(Plane::CHANGE_ALL);
  return true;
}

void DynamicGrass::finish_cell(GrassCell& cell) {
  Plane* mesh = building_;
  // Ownership leaves building_ at once, so the next cell starts with an empty mesh whichever way
  // this method ends.
  building_ = nullptr;
  if (!mesh) return;
  if (!cell.sector || mesh->vertex_count == 0) {
    delete mesh;
    return;
  }
  mesh->group_by_material(1);
  // The vertices are placed in the world and the actor stands at the origin, so frame 0 places
  // nothing; the plane stays a placed one so that the draw takes frame 1 as the second blend matrix.
  for (int f = 0; f < 2; ++f) matrix_identity(mesh->frames[f].local);
  Sphere sphere;
  cell.box.centre(sphere.centre);
  sphere.radius = 192000.0f;
  auto* definition = new ActorDef();
  definition->create_from_plane(mesh, &sphere);
  auto* actor = new Actor();
  actor->definition = definition;
  actor->attachment_mode = Actor::ATTACH_OWNED_DEFINITION;
  actor->init();
  actor->set_position_xyz(0.0f, 0.0f, 0.0f);
  // The actor's plane draws alone (never in a batch): it takes its own copy of the geometry.
  if (actor->plane) actor->plane->make_unique();
  if (Plane* p = actor->plane)
    for (int f = 0; f < 2 && f < p->frame_count; ++f) {
      matrix_identity(p->frames[f].local);
      p->frames[f].invalidate();
    }
  actor->kind = 3;
  actor->set_shadow(0);
  cell.actor = actor;
  cell.sector->add_actor(actor);
}
