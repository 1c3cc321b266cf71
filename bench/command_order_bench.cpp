// The command mode's order classifier: `PlayerController::rts_classify_target` with 500 units and 200
// boxes standing near the command view's target, once a frame while the cursor sweeps the screen,
// against a plain loop that runs the same bounding-sphere and body tests (a unit's collision shape, a
// box's triangles) along the same ray over the same actors. Counters: the median and 99th percentile
// of one frame's classification in nanoseconds; the ratio line prints the loop's time over the
// classifier's.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/valley_search.h"
#include "control/player_controller.h"
#include "engine3d/camera.h"
#include "engine3d/frame.h"
#include "engine3d/scene.h"
#include "engine3d/scene_sector.h"
#include "engine3d/vertex_records.h"
#include "foundation/misc.h"
#include "items/item.h"
#include "items/item_array.h"
#include "models/actor.h"
#include "models/actor_def.h"
#include "models/plane.h"
#include "nations/nation_array.h"
#include "physics/segment_casts.h"
#include "physics/shape_records.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"
#include "world/world.h"
#include "world/world_array.h"

namespace {

// set_up builds one world whose units and boxes are reachable two ways: through the scene's
// sectors, and through the flat list actors that plain_loop walks. For each frame cursor_to writes
// the mouse position into player_controller, and both contenders read it from there, so they
// answer for the same ray. Units, items and actors point at each other, which is why main cuts
// those links before it destroys the bodies, and destroys the bodies before the world.
constexpr int UNITS = 500, ITEMS = 200, FRAMES = 400;
constexpr float PI = 3.14159265358979f, RADIUS = 30.0f, NEAR = 1200.0f;
const D3DVECTOR TARGET{valley::VILLAGE[0], valley::VILLAGE[1], 0};
bool ready = false;

// A body: a character mesh with a sphere as collision shape, or a square box side of format 1.
struct Body {
  ActorDef definition;
  Actor actor;
  Body(bool character, SceneSector& sector, const D3DVECTOR& at) {
    const Sphere sphere{{0, 0, 0}, RADIUS};
    Plane* model = nullptr;
    if (character) {
      // A character's mesh gets no triangles here; what a ray can hit is the collision sphere set
      // below.
      model = new Plane(7, 0);
      model->init(0, 0, 0, 1);
    } else {
      model = new Plane(1, 0);
      model->init(0, 0, 0, 1);
      const int32_t m = model->add_materials(1);
      const int32_t v = model->add_vertices(4);
      auto* q = reinterpret_cast<Vertex36*>(model->get_vertices(nullptr)) + v;
      const D3DVECTOR n{1, 0, 0};
      // The side is a 60 x 60 square in the plane x = 0, with its normal along +x.
      q[0] = Vertex36{{0, -RADIUS, RADIUS}, n, 0xFFFFFFFF, {0, 0}};
      q[1] = Vertex36{{0, -RADIUS, -RADIUS}, n, 0xFFFFFFFF, {0, 1}};
      q[2] = Vertex36{{0, RADIUS, RADIUS}, n, 0xFFFFFFFF, {1, 0}};
      q[3] = Vertex36{{0, RADIUS, -RADIUS}, n, 0xFFFFFFFF, {1, 1}};
      const int32_t t = model->add_triangles(2);
      // The two triangles share the edge from v + 1 to v + 2 and are wound the same way.
      model->set_triangle(t, uint16_t(m), uint16_t(v), uint16_t(v + 1), uint16_t(v + 2));
      model->set_triangle(t + 1, uint16_t(m), uint16_t(v + 2), uint16_t(v + 1), uint16_t(v + 3));
    }
    definition.create_from_plane(model, &sphere);
    actor.definition = &definition;
    actor.init();
    actor.set_position(at);
    if (character) {
      actor.shape_kind = Actor::SHAPE_SPHERE;
      actor.sphere[3] = RADIUS;
    }
    sector.add_actor(&actor);
  }
  // Runs before the members are destroyed, so the definition is still there while the actor shuts
  // down.
  ~Body() { actor.deinit(); }
};

std::unique_ptr<World> world;
// Held by pointer because units, items and the list actors keep addresses inside a Body.
std::vector<std::unique_ptr<Body>> bodies;
std::vector<Actor*> actors;

D3DVECTOR near_target() {
  // A square of 2400 a side round the target, at height 0.
  return D3DVECTOR{TARGET.x + misc.random_float(-NEAR, NEAR), TARGET.y + misc.random_float(-NEAR, NEAR), 0};
}

bool set_up() {
  if (ready) return true;
  if (!valley::start_at_war()) return false;
  UnitType soldier;
  soldier.hit_points = 100;
  soldier.unit_class = UNIT_LIGHT_INFANTRY;
  unit_res.add(std::move(soldier));
  world = std::make_unique<World>();
  BBox all;
  all.min = D3DVECTOR{0, 0, -5000};
  all.max = D3DVECTOR{65536, 65536, 5000};
  world->init(1, "AREA\\AREA", nullptr, &all);
  world->nodes_read = 1;
  world->activate();
  world_array.current = world.get();
  // Sectors of 1000 around the target.
  Scene& scene = *world->engine_scene();
  std::vector<SceneSector*> sectors;
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) {
      BBox b;
      // Six by six sectors cover 3000 to each side of the target, well past the 1200 within which
      // bodies are placed.
      b.min = D3DVECTOR{TARGET.x - 3000 + 1000 * float(i), TARGET.y - 3000 + 1000 * float(j), -1000};
      b.max = D3DVECTOR{b.min.x + 1000, b.min.y + 1000, 1000};
      sectors.push_back(scene.add_sector());
      sectors.back()->init(b);
    }
  // The tree is built once the last sector has been added; the bodies join their sectors
  // afterwards.
  scene.build_tree();
  const auto sector_at = [&](const D3DVECTOR& p) -> SceneSector& {
    // An offset of -1200 gives 1800 / 1000 = 1 and one of +1200 gives 4, so the bodies land in the
    // inner 16 sectors. i * 6 + j matches the order in which the loops above pushed them.
    const int i = std::clamp(int((p.x - TARGET.x + 3000) / 1000), 0, 5);
    const int j = std::clamp(int((p.y - TARGET.y + 3000) / 1000), 0, 5);
    return *sectors[size_t(i * 6 + j)];
  };
  // The hero first; the units around the target, a third of them his enemies, and the enemy's boxes.
  for (int i = 0; i < UNITS; ++i) {
    Unit& u = *unit_array[unit_array.add(1)];
    u.hit_point = 100;
    u.position = i == 0 ? TARGET : near_target();
    // The test i == 0 comes first, so the hero is in nation 1 without a random draw.
    u.nation_recno = int16_t(i == 0 || misc.random(3) != 0 ? 1 : 2);
    // The position must be set by now, since it picks the sector as well as the actor's place.
    bodies.push_back(std::make_unique<Body>(true, sector_at(u.position), u.position));
    Actor& a = bodies.back()->actor;
    a.kind = Actor::KIND_UNIT;
    // Unit and actor point at each other; main clears the unit's side before the actor is
    // destroyed.
    a.owner = &u;
    u.actor = &a;
    actors.push_back(&a);
  }
  for (int i = 0; i < ITEMS; ++i) {
    Item& item = *item_array[item_array.create(0)];
    item.nation = 2;
    item.class_code = 10;
    item.position = near_target();
    bodies.push_back(std::make_unique<Body>(false, sector_at(item.position), item.position));
    Actor& a = bodies.back()->actor;
    a.kind = Actor::KIND_ITEM;
    a.owner = &item;
    item.actor = &a;
    actors.push_back(&a);
  }
  player_controller.unit_recno = 1;
  player_controller.mode = PlayerController::COMMAND_MODE;
  // Puts unit 2, the one added after the hero, alone in group 0.
  player_controller.group_count[0] = 1;
  player_controller.groups[0][0] = 2;
  main_camera.init();
  main_camera.set_viewport(nullptr, nullptr, 0, 0, 1023, 767);
  main_camera.set_planes(10.0f, 16000.0f, 16000.0f);
  CameraView v;
  v.target = TARGET;
  v.heading = PI / 2;
  v.pitch = PI / 4;
  v.distance = 2000.0f;
  main_camera.set_view(v);
  ready = true;
  return true;
}

// Frame `i`: the cursor sweeps the screen in rows.
void cursor_to(int i) {
  // x stays within 40 to 983. It moves 37 a frame and wraps: frame 25 is at 965, frame 26 at 58.
  player_controller.rts_mouse_x = 40 + (i * 37) % 944;
  // The row drops by 40 every 25 frames, so 400 frames make 16 rows, from y = 60 to 660, and the
  // remainder never comes into play.
  player_controller.rts_mouse_y = 60 + (i / 25) * 40 % 660;
}

// The same ray, the same sphere tests and the same body tests over the same actors.
int32_t plain_loop() {
  int32_t vx = 0, vy = 0;
  if (!main_camera.screen_to_viewport(player_controller.rts_mouse_x, player_controller.rts_mouse_y, vx, vy))
    return 0;
  Segment segment;
  main_camera.screen_ray(vx, vy, segment);
  // Above any share of the segment from 0 to 1, so the first hit is always taken.
  float best = 2.0f;
  int32_t found = 0;
  for (Actor* a : actors) {
    // The cheap sphere test comes first and spares most actors beyond the ray the costlier body
    // test.
    if (!segment_intersects_sphere(segment, a->get_sphere(true))) continue;
    float t = 0.0f;
    bool hit = false;
    // Body gives format 7 to characters alone, so the format tells which kind of body test
    // applies.
    if (a->plane->vertex_format == 7) {
      const PlacedShape placed = placed_shape_of(*a);
      D3DMATRIX inverse;
      matrix_inverse(inverse, placed.world);
      D3DVECTOR s, e;
      // The ray is taken into the shape's own space instead of moving the shape. Such a transform
      // keeps proportions along a line, so t still compares with the values from hit_test in world
      // space.
      point_transform(s, segment.start, inverse);
      point_transform(e, segment.end, inverse);
      hit = intersect_segment_shape(t, s, e - s, placed.shape);
    } else {
      hit = a->plane->hit_test(t, segment) != 0;
    }
    // best follows the nearest hit, while the result tells only whether there was one.
    if (hit && t < best) best = t, found = 1;
  }
  return found;
}

template <typename Classify>
void run(benchmark::State& state, Classify classify) {
  // Both contenders go through the same set-up, frame count and cursor path, so only the classify
  // call differs.
  valley::sweep(state, set_up, FRAMES, cursor_to, classify);
}

void BM_ClassifyTarget(benchmark::State& state) {
  run(state, [] {
    int32_t kind = 0, target = 0;
    D3DVECTOR point{};
    player_controller.rts_classify_target(kind, target, point);
    // Returning the kind hands the sweep a result of the call.
    return kind;
  });
}
BENCHMARK(BM_ClassifyTarget)->Unit(benchmark::kMillisecond);

void BM_PlainRayLoop(benchmark::State& state) {
  run(state, [] { return plain_loop(); });
}
BENCHMARK(BM_PlainRayLoop)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio("classify target", "BM_PlainRayLoop", "BM_ClassifyTarget");
  benchmark::Shutdown();
  // Record numbers run from 1 to size inclusive, and deleted ones are passed over.
  for (int32_t r = 1; r <= item_array.size(); ++r)
    if (!item_array.is_deleted(r)) item_array[r]->actor = nullptr;
  for (int32_t r = 1; r <= unit_array.size(); ++r)
    if (Unit* u = unit_array[r]) u->actor = nullptr;
  // The actors are shut down while the world and its sectors still exist.
  bodies.clear();
  item_array.deinit();
  unit_array.clear();
  world_array.current = nullptr;
  // world is null if set_up failed early or no benchmark ran.
  if (world) world->deinit();
  world.reset();
  nation_array.deinit();
  main_camera.deinit();
  return 0;
}
