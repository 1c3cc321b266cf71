// The hero camera's obstacle pass and the rail entry. The avoidance: camera motion 0 placed round a
// keep of four walls (sector meshes of 20 x 10 quads each) with towers that modify the camera and
// boxes that may turn see-through, one placement a frame at 64 headings, against a plain loop that
// makes the same segment tests over the same sectors and actors. The rail entry: the follow camera
// entering the longest "SAMPLE" rail of the sample valley's ".cm" files, against the same number of
// curve points evaluated, each with its squared distance to the unit, in a plain loop. Goals:
// avoidance under 0.3 ms a frame and rail entry under 1 ms, each within 1.5x of its baseline (the
// ratio lines print baseline / contender).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "engine3d/camera.h"
#include "engine3d/scene.h"
#include "engine3d/scene_sector.h"
#include "engine3d/vertex_records.h"
#include "foundation/v3d_lib.h"
#include "models/actor.h"
#include "models/actor_def.h"
#include "models/models_imports.h"
#include "models/plane.h"
#include "world/camera_manager.h"
#include "world/camera_motion.h"
#include "world/camera_track_array.h"
#include "world/follow_camera.h"
#include "world/world_imports.h"

namespace fs = std::filesystem;

namespace {

// Two pairs of benchmarks run on file-level state that the first one to need it builds outside its
// timed loop: set_up fills scene, item_of, placed and hero, and set_up_rail fills follow, rail,
// unit_at and samples. In the avoidance pair hero_view turns a frame number into a view, which
// goes either to hero.start and update or to plain_pass. In the rail pair follow->update enters
// the rail from unit_at, while the plain loop walks the same keys. main prints the ratios after
// the runs, then takes the state down.
constexpr float PI = 3.14159265358979f;
// The 64 headings and the 5 radii of hero_view share no factor, so 640 frames give 320 different
// views, each twice.
constexpr int HEADINGS = 64, FRAMES = 640, ENTRIES = 20;
constexpr float KEEP = 400.0f;  // half the keep's side

bool ready = false;
Scene scene;
// Keyed by the actor's address, so an actor must not move once add_item has entered it.
std::map<const Actor*, CameraItem> item_of;
// Members are destroyed in reverse order, so actor goes while the definition it points at still
// exists.
struct Placed {
  ActorDef definition;
  Actor actor;
};
// Held by pointer because item_of and each actor's definition pointer refer to addresses inside a
// Placed, which must stay put while the vector grows.
std::vector<std::unique_ptr<Placed>> placed;
CameraMotion hero;

fs::path bin_dir() {
  const char* bin = std::getenv("TESS_BIN_DIR");
  // Without the variable, two levels come off the executable's path: /x/bin/bench/camera_bench
  // gives /x/bin.
  return bin ? fs::path(bin) : fs::read_symlink("/proc/self/exe").parent_path().parent_path();
}

// A wall of n x m quads centred on `centre`, spanning 2 right and 2 up, its front toward right x up.
void add_wall(Plane& p, D3DVECTOR centre, D3DVECTOR right, D3DVECTOR up, int n, int m) {
  // For the keep's first wall, right (0, -400, 0) and up (0, 0, 150) give a negative x, so a wall
  // standing at x = 400 faces the middle.
  const D3DVECTOR normal{right.y * up.z - right.z * up.y, right.z * up.x - right.x * up.z,
                         right.x * up.y - right.y * up.x};
  // v is the index of the first new vertex, which lets add_item append four walls to one mesh.
  const int32_t v = p.add_vertices((n + 1) * (m + 1));
  auto* q = reinterpret_cast<Vertex36*>(p.get_vertices(nullptr)) + v;
  for (int j = 0; j <= m; ++j)
    for (int i = 0; i <= n; ++i) {
      // a runs from -1 to 1 along right and b from 1 down to -1 along up, so row 0 is the top
      // edge.
      const float a = 2.0f * float(i) / float(n) - 1.0f, b = 1.0f - 2.0f * float(j) / float(m);
      q[j * (n + 1) + i] = Vertex36{
          centre + right * a + up * b, normal, 0xFFFFFFFF, {float(i) / float(n), float(j) / float(m)}};
    }
  const int32_t t = p.add_triangles(2 * n * m);
  for (int j = 0; j < m; ++j)
    for (int i = 0; i < n; ++i) {
      // Indices are 16 bits wide, so a mesh must stay under 65536 vertices; a keep wall has 21 x
      // 11 = 231 and an item 4 x 9 = 36.
      const auto at = [&](int di, int dj) { return uint16_t(v + (j + dj) * (n + 1) + i + di); };
      const int32_t k = t + 2 * (j * n + i);
      // The quad is cut from its lower left to its upper right corner, and both halves are wound
      // so that their edges' cross product points along right x up.
      p.set_triangle(k, 0, at(0, 0), at(0, 1), at(1, 0));
      p.set_triangle(k + 1, 0, at(1, 0), at(0, 1), at(1, 1));
    }
}

Plane* new_plane() {
  auto* p = new Plane(1, 0);
  p->init(0, 0, 0, 1);
  // add_wall gives its triangles material 0, which has to exist.
  p->add_materials(1);
  return p;
}

void add_item(SceneSector& sector, D3DVECTOR at, float size, uint8_t modifies, uint8_t transparent,
              int32_t record) {
  Plane* p = new_plane();
  // Four sides facing out.
  add_wall(*p, {size, 0, 0}, {0, size, 0}, {0, 0, size}, 2, 2);
  add_wall(*p, {-size, 0, 0}, {0, -size, 0}, {0, 0, size}, 2, 2);
  add_wall(*p, {0, size, 0}, {-size, 0, 0}, {0, 0, size}, 2, 2);
  add_wall(*p, {0, -size, 0}, {size, 0, 0}, {0, 0, size}, 2, 2);
  placed.push_back(std::make_unique<Placed>());
  Placed& item = *placed.back();
  // A corner of the box lies size times the square root of 3, about 1.73, from its centre, so 1.8
  // encloses it: size 40 has corners at 69.3 and a sphere of 72.
  const Sphere sphere{{0, 0, 0}, size * 1.8f};
  item.definition.create_from_plane(p, &sphere);
  item.actor.definition = &item.definition;
  item.actor.kind = Actor::KIND_ITEM;
  item.actor.init();
  item.actor.set_position(at);
  sector.add_actor(&item.actor);
  CameraItem c;
  c.record = record;
  c.modifies_camera = modifies;
  c.can_be_transparent = transparent;
  item_of[&item.actor] = c;
}

bool set_up() {
  // Both avoidance benchmarks call this. ready is set at the very end, so a failed attempt is
  // tried again by the next caller.
  if (ready) return true;
  if (!v3d_lib.open(bin_dir().string() + "/")) return false;
  models_imports.effect_delete_attached = [](Actor*) {};
  world_imports.camera_item = [](const Actor& a, CameraItem& out) {
    // An actor that add_item never entered is reported as no camera item, and out is left as it
    // was.
    auto it = item_of.find(&a);
    if (it == item_of.end()) return false;
    out = it->second;
    return true;
  };
  world_imports.item_actor = [](int32_t recno) -> Actor* {
    // A linear search is enough for 20 entries. The const_cast is legal because the actors
    // themselves are not const objects.
    for (auto& [actor, item] : item_of)
      if (item.record == recno) return const_cast<Actor*>(actor);
    return nullptr;
  };
  // Four sectors, one wall each, facing into the keep; a tower at each corner, boxes inside.
  BBox bounds;
  bounds.min = D3DVECTOR{-2000, -2000, -500};
  bounds.max = D3DVECTOR{2000, 2000, 1500};
  scene.clear(&bounds);
  // With a half height of 150 around z = 150, the walls span z from 0 to 300.
  const D3DVECTOR centres[4] = {{KEEP, 0, 150}, {-KEEP, 0, 150}, {0, KEEP, 150}, {0, -KEEP, 150}};
  const D3DVECTOR rights[4] = {{0, -KEEP, 0}, {0, KEEP, 0}, {KEEP, 0, 0}, {-KEEP, 0, 0}};
  int32_t record = 1;
  for (int w = 0; w < 4; ++w) {
    SceneSector* s = scene.add_sector();
    BBox box;
    // Each sector is the half of the area on its wall's side, so the halves overlap: the point
    // (100, 100, 0) lies in sectors 0 and 2, and a view there has both to test.
    box.min = D3DVECTOR{w == 0 ? 0.0f : -2000.0f, w == 2 ? 0.0f : -2000.0f, -500.0f};
    box.max = D3DVECTOR{w == 1 ? 0.0f : 2000.0f, w == 3 ? 0.0f : 2000.0f, 1500.0f};
    s->init(box);
    Plane* wall = new_plane();
    add_wall(*wall, centres[w], rights[w], D3DVECTOR{0, 0, 150}, 20, 10);
    // This wall's vertices are already world coordinates, unlike an item's, which lie round the
    // origin and are placed by set_position.
    wall->in_world_space = 1;
    s->set_mesh(wall);
    add_item(*s, centres[w] + rights[w] * 0.9f, 40.0f, 1, 0, record++);
    // For the first wall the boxes stand at x = 120, 160, 200 and 240 with y = -120, between the
    // middle and the wall.
    for (int k = 0; k < 4; ++k)
      add_item(*s, centres[w] * (0.3f + 0.1f * float(k)) + rights[w] * 0.3f, 20.0f, 0, 1, record++);
  }
  scene.build_tree();
  hero.init();
  hero.avoidance_off = 0;
  hero.ground_pitch = 0.4363323f, hero.ground_lift = 30.0f, hero.ground_reach = 100.0f;
  hero.item_pitch = PI / 4, hero.item_lift = 25.0f, hero.item_reach = 10.0f;
  hero.scene = &scene;
  ready = true;
  return true;
}

CameraView hero_view(int frame) {
  CameraView v;
  // The radius steps through 0, 50, 100, 150 and 200, so the target stays inside the walls at 400.
  const float r = 200.0f * float(frame % 5) / 4.0f;
  const float a = 2.0f * PI * float(frame % HEADINGS) / float(HEADINGS);
  // The target circles at 0.7 of the heading's rate, so the view meets walls and boxes from
  // changing angles.
  v.target = D3DVECTOR{r * std::cos(a * 0.7f), r * std::sin(a * 0.7f), 100};
  v.heading = a - PI;
  v.pitch = 0.19198622f;
  v.distance = 450.0f;
  return v;
}

// The segment tests of the obstacle pass, with nothing corrected or listed.
int plain_pass(const CameraView& v) {
  // The unit direction from the camera to the target; a positive pitch looks down, which puts the
  // camera above the target.
  const D3DVECTOR d{std::cos(v.pitch) * std::cos(v.heading), std::cos(v.pitch) * std::sin(v.heading),
                    -std::sin(v.pitch)};
  const D3DVECTOR P = v.target;
  // The segment reaches 5 beyond the wanted distance. From the middle, 455 at this pitch ends
  // about 447 out and 187 high, so looking straight along an axis it crosses a wall.
  float L = v.distance + 5.0f;
  D3DVECTOR E = P - d * L;
  BBox box;
  box.set_point(P);
  // The box is taken round the full segment. Later hits only shorten it, so the sector list stays
  // sufficient.
  box.add_point(E);
  // Static so that its storage can be reused from frame to frame.
  static std::vector<SceneSector*> sectors;
  scene.sectors_in_box(box, sectors);
  int hits = 0;
  for (SceneSector* s : sectors) {
    float t = 0;
    auto* mesh = dynamic_cast<Plane*>(s->get_mesh());
    // The box test comes first so that the triangles are tried only in sectors the segment
    // touches.
    if (mesh && segment_intersects_box(Segment{P, E}, s->box) && mesh->hit_test(t, Segment{P, E})) {
      // t is the hit's share of the current segment: 455 with t = 0.8 leaves 364. Later tests then
      // use the shorter segment, so the order of sectors and actors can change the hit count.
      L *= t;
      E = P - d * L;
      ++hits;
    }
    for (SceneActor* a = s->first_actor(); a; a = s->next_actor(a)) {
      auto* actor = dynamic_cast<Actor*>(a);
      if (!actor || !actor->plane) continue;
      auto it = item_of.find(actor);
      if (it == item_of.end()) continue;
      const Sphere sphere = actor->get_sphere(true);
      if (segment_intersects_sphere(Segment{P, E}, sphere) && actor->plane->hit_test(t, Segment{P, E})) {
        // Towers pull the end in; boxes are counted but leave the segment alone.
        if (it->second.modifies_camera) {
          L *= t;
          E = P - d * L;
        }
        ++hits;
      }
    }
  }
  return hits;
}

void BM_HeroCameraAvoidance(benchmark::State& state) {
  if (!set_up()) return state.SkipWithError("the vector-math library is not there");
  float sum = 0;
  for (auto _ : state)
    for (int f = 0; f < FRAMES; ++f) {
      const CameraView v = hero_view(f);
      hero.start(v, v, 0);
      hero.update(0);
      // Summing a result and handing it to DoNotOptimize keeps the compiler from dropping the
      // work.
      sum += hero.get_saved().distance;
    }
  benchmark::DoNotOptimize(sum);
  // The inverted rate divides the time by iterations x 640e-6, which gives microseconds a frame:
  // 64 ms an iteration reads as 100.
  state.counters["us_per_frame"] = benchmark::Counter(
      double(FRAMES) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HeroCameraAvoidance)->Unit(benchmark::kMillisecond);

void BM_PlainSegmentTests(benchmark::State& state) {
  if (!set_up()) return state.SkipWithError("the vector-math library is not there");
  int hits = 0;
  for (auto _ : state)
    for (int f = 0; f < FRAMES; ++f) hits += plain_pass(hero_view(f));
  benchmark::DoNotOptimize(hits);
  state.counters["us_per_frame"] = benchmark::Counter(
      double(FRAMES) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainSegmentTests)->Unit(benchmark::kMillisecond);

// ---- the rail entry --------------------------------------------------------------------------------

std::unique_ptr<FollowCamera> follow;
// Track numbers start at 1, so 0 means that no rail was found.
int32_t rail = 0;
D3DVECTOR unit_at{0, 0, 0};
int64_t samples = 0;

bool set_up_rail() {
  // follow also marks that the search has been made: without a rail, the second benchmark gets
  // false at once instead of reading the files again.
  if (follow) return rail != 0;
  if (!v3d_lib.open(bin_dir().string() + "/")) return false;
  const char* data = std::getenv("TESS_DATA_DIR");
  const fs::path maps = (data ? fs::path(data) : bin_dir() / "data") / "MAP" / "VALLEY";
  world_imports.controlled_unit = [] { return int32_t{1}; };
  follow = std::make_unique<FollowCamera>();
  follow->init();
  main_camera.init();
  camera_manager.init();
  camera_manager.current_mode = 2;
  // The hook reads unit_at at each call, so BM_RailEntry moves the unit just by changing that
  // variable.
  world_imports.weather_hero = [](int32_t, WeatherHero& out) {
    out.position = unit_at;
    return true;
  };
  follow->set_unit(1);
  int32_t longest = 0;
  std::error_code ec;
  // With an error code, a missing directory gives an empty loop instead of an exception, and the
  // function returns false below.
  for (const auto& e : fs::directory_iterator(maps, ec)) {
    if (e.path().extension() != ".cm") continue;
    std::ifstream in(e.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto tracks = std::make_unique<CameraTrackArray>();
    tracks->load_text(text.data(), uint32_t(text.size()), e.path().string().c_str(), 0, 0);
    for (int n = 1; n <= tracks->count(); ++n) {
      const CameraTrack* t = tracks->track(n);
      if (t && !t->animated && t->key_count > longest) {
        longest = t->key_count;
        follow->tracks = std::move(tracks);
        rail = n;
        break;
      }
    }
  }
  if (!rail) return false;
  const CameraTrack& t = *follow->tracks->track(rail);
  unit_at =
      D3DVECTOR{(t.box_min[0] + t.box_max[0]) / 2, (t.box_min[1] + t.box_max[1]) / 2, t.keys[0].z - 300};
  const float step = std::max(t.step, 1.0f / FollowCamera::MAX_ENTRY_SAMPLES);
  // Counts the parameters 0, step, 2 x step and so on that do not pass 1: a step of 0.25 gives 5,
  // both ends included. The cap bounds the count for tiny steps.
  int per_segment = 0;
  while (per_segment <= FollowCamera::MAX_ENTRY_SAMPLES && !(float(per_segment) * step > 1)) ++per_segment;
  // A curve has one segment fewer than it has keys, so 11 keys at 5 points each make 50 samples.
  samples = int64_t(t.key_count - 1) * per_segment;
  return true;
}

void BM_RailEntry(benchmark::State& state) {
  if (!set_up_rail()) return state.SkipWithError("no sample rail (build sample_data)");
  for (auto _ : state)
    for (int i = 0; i < ENTRIES; ++i) {
      // Clearing the current track makes each update an entry rather than a ride along a rail
      // already taken.
      follow->current_track = 0;
      // The shifts of -1 and +1 cancel over the even number of entries, so the unit does not drift
      // away from the rail.
      unit_at.x += (i % 2) ? 1.0f : -1.0f;
      follow->update();
    }
  state.counters["samples"] = double(samples);
  state.counters["us_per_entry"] = benchmark::Counter(
      double(ENTRIES) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RailEntry)->Unit(benchmark::kMillisecond);

void BM_PlainCurvePoints(benchmark::State& state) {
  if (!set_up_rail()) return state.SkipWithError("no sample rail (build sample_data)");
  const CameraTrack& t = *follow->tracks->track(rail);
  // Undoes the product made in set_up_rail, so the division has no remainder.
  const int per_segment = int(samples / (t.key_count - 1));
  const float step = std::max(t.step, 1.0f / FollowCamera::MAX_ENTRY_SAMPLES);
  float sum = 0;
  for (auto _ : state)
    for (int e = 0; e < ENTRIES; ++e)
      for (int i = 0; i + 1 < t.key_count; ++i)
        for (int s = 0; s < per_segment; ++s) {
          float q[3];
          FollowCamera::curve_point(q, t.keys[i], t.keys[i + 1], float(s) * step);
          const float dx = unit_at.x - q[0], dy = unit_at.y - q[1], dz = unit_at.z + 50 - q[2];
          sum += dx * dx + dy * dy + dz * dz;
        }
  benchmark::DoNotOptimize(sum);
  state.counters["us_per_entry"] = benchmark::Counter(
      double(ENTRIES) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainCurvePoints)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio("avoidance", "BM_PlainSegmentTests", "BM_HeroCameraAvoidance");
  reporter.print_ratio("rail entry", "BM_PlainCurvePoints", "BM_RailEntry");
  benchmark::Shutdown();
  // hero holds a pointer to scene, so it is shut down before the scene is freed.
  hero.deinit();
  placed.clear();
  scene.free_all();
  follow.reset();
  camera_manager.deinit();
  main_camera.deinit();
  return 0;
}
