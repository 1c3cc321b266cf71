// One collision-world tick of 500 bodies on the walk areas of the sample valley (every scene's
// walk area attached as a walkable block): half of them units on path selector 0 (20 sub-steps a
// tick) and half on selector 1, all walking in pseudo-random directions. Against Bullet, when it is
// installed: the same 500 capsules as upright rigid bodies walking the same directions over the
// same walk areas' polygons (their floors as triangles and their walls as upright quads), one tick
// of 33 ms in fixed steps of 1/60 s. Repetitions interleave the sides; the ratio is printed at the
// end. Run it from anywhere: it reads the sample data folder (TESS_DATA_DIR, else "data" beside it).
#include <benchmark/benchmark.h>
#include <unistd.h>
#ifdef TESS_HAVE_BULLET
#include <btBulletDynamicsCommon.h>
#endif

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "engine3d/frame.h"
#include "flow/wiring.h"
#include "foundation/frame_clock.h"
#include "foundation/v3d_lib.h"
#include "models/actor.h"
#include "physics/path_space.h"
#include "physics/physis_sys.h"
#include "platform/os/dynlib.h"
#include "world/world.h"
#include "world/world_scene.h"

namespace {

constexpr int BODIES = 500;

struct Body {
  Frame frame;
  Actor actor;
};

struct Setup {
  std::unique_ptr<World> world;
  std::vector<std::unique_ptr<PathSpace>> spaces;
  std::vector<std::unique_ptr<Body>> bodies;
  std::vector<int32_t> handles;
  std::vector<D3DVECTOR> walks;
  std::vector<D3DVECTOR> starts;
};

Setup* setup = nullptr;

bool prepare() {
  // The vector-math library from TESS_BIN_DIR, else from the folder above this program's.
  const char* bin = std::getenv("TESS_BIN_DIR");
  const std::string folder = bin ? std::string(bin) + "/" : executable_folder() + "../";
  if (!v3d_lib.is_loaded() && !v3d_lib.open(folder)) return false;
  const char* dir = std::getenv("TESS_DATA_DIR");
  if (chdir(dir ? dir : "data") != 0) return false;
  wire_services();
  setup = new Setup;
  setup->world = std::make_unique<World>();
  setup->world->init(1, "VALLEY\\VALLEY", nullptr, nullptr);
  setup->world->activate();
  physis_sys.create();
  physis_sys.set_gravity_scale(1.0f);
  for (int i = 1; i <= setup->world->scene_count(); ++i) {
    WorldScene* s = setup->world->scene(i);
    auto space = std::make_unique<PathSpace>();
    if (!space->load(s->file_name(".PFD").c_str())) continue;
    const float box[6] = {s->box.min.x, s->box.min.y, s->box.min.z, s->box.max.x, s->box.max.y, s->box.max.z};
    physis_sys.attach_path_spaces(space.get(), space.get(), s->origin_x, s->origin_y, box);
    setup->spaces.push_back(std::move(space));
  }
  if (physis_sys.block_count == 0) return false;
  // Bodies on the walk areas: pseudo-random points that have a floor.
  std::mt19937 rng(7);
  frame_clock.game_ms = 1000;
  physis_sys.reset_clock(1);
  while (int(setup->bodies.size()) < BODIES) {
    const WalkableBlock& b = physis_sys.blocks[rng() % uint32_t(physis_sys.block_count)];
    std::uniform_real_distribution<float> x(b.box[0], b.box[3]), y(b.box[1], b.box[4]);
    const float px = x(rng), py = y(rng);
    const int n = b.path_space->polygon_at(px - b.origin_xf, py - b.origin_yf, 30.0f);
    if (!n) continue;
    auto body = std::make_unique<Body>();
    const float pz = b.path_space->polygon_height(n, px - b.origin_xf, py - b.origin_yf);
    matrix_translation(body->frame.local, {px, py, pz});
    body->actor.frame = &body->frame;
    body->actor.shape_kind = Actor::SHAPE_CYLINDER;
    body->actor.cylinder[2] = 40.0f;
    body->actor.cylinder[3] = 15.0f;
    body->actor.cylinder[4] = 80.0f;
    const int32_t kind = setup->bodies.size() % 2 == 0 ? 0 : 1;
    const int32_t h = physis_sys.add(&body->actor, 80.0f, kind, 0, 1, 1);
    body->actor.collision = h;
    const float angle = std::uniform_real_distribution<float>(0.0f, 6.2831853f)(rng);
    setup->handles.push_back(h);
    setup->walks.push_back({2.0f * std::cos(angle), 2.0f * std::sin(angle), 0.0f});
    setup->starts.push_back({px, py, pz});
    setup->bodies.push_back(std::move(body));
  }
  return true;
}

void BM_PhysisStep(benchmark::State& state) {
  if (!setup && !prepare()) {
    state.SkipWithError("no vector-math library or no sample walk areas (set TESS_BIN_DIR, TESS_DATA_DIR)");
    return;
  }
  for (auto _ : state) {
    // Each tick the units renew their walk, as the unit code does.
    for (size_t i = 0; i < setup->handles.size(); ++i)
      physis_sys.get(setup->handles[i])->set_unit_motion(setup->walks[i], frame_clock.game_ms, 33);
    frame_clock.game_ms += 33;
    physis_sys.step();
  }
  state.counters["bodies"] = double(physis_sys.active_count());
  state.counters["blocks"] = double(physis_sys.block_count);
}
BENCHMARK(BM_PhysisStep)->Unit(benchmark::kMicrosecond);

#ifdef TESS_HAVE_BULLET
// The walk areas as Bullet sees them, and the capsules on them.
struct BulletWorld {
  btTriangleMesh mesh;
  std::unique_ptr<btBvhTriangleMeshShape> ground_shape;
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
  std::unique_ptr<btRigidBody> ground;
  btCapsuleShapeZ capsule{15.0f, 50.0f};  // 80 high, 15 across
  std::vector<std::unique_ptr<btDefaultMotionState>> motions;
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  int triangles = 0;

  BulletWorld() {
    constexpr float WALL = 200.0f;
    for (int i = 0; i < physis_sys.block_count; ++i) {
      const WalkableBlock& b = physis_sys.blocks[i];
      const PathSpace& space = *b.path_space;
      for (int n = 1; n <= space.polygon_count(); ++n) {
        const PathPolygon* p = space.polygon(n);
        if (!p || p->index == 0 || p->vertex_count() < 3) continue;
        auto at = [&](int k) {
          const PathPoint* v = p->vertex(k);
          const float x = float(v->x), y = float(v->y);
          return btVector3(x + b.origin_xf, y + b.origin_yf, space.polygon_height(n, x, y));
        };
        for (int k = 2; k < p->vertex_count(); ++k, ++triangles) mesh.addTriangle(at(1), at(k), at(k + 1));
        for (int e = 1; e <= p->vertex_count(); ++e) {
          if (p->neighbour(e)) continue;
          const btVector3 a = at(e), c = at(e % p->vertex_count() + 1), up(0, 0, WALL);
          mesh.addTriangle(a, c, c + up);
          mesh.addTriangle(a, c + up, a + up);
          triangles += 2;
        }
      }
    }
    ground_shape = std::make_unique<btBvhTriangleMeshShape>(&mesh, true);
    ground = std::make_unique<btRigidBody>(0.0f, nullptr, ground_shape.get());
    world.addRigidBody(ground.get());
    world.setGravity(btVector3(0, 0, -980.0f));
    btVector3 inertia;
    capsule.calculateLocalInertia(80.0f, inertia);
    for (const D3DVECTOR& p : setup->starts) {
      btTransform t;
      t.setIdentity();
      t.setOrigin(btVector3(p.x, p.y, p.z + 40.0f));
      motions.push_back(std::make_unique<btDefaultMotionState>(t));
      bodies.push_back(std::make_unique<btRigidBody>(80.0f, motions.back().get(), &capsule, inertia));
      btRigidBody& body = *bodies.back();
      body.setAngularFactor(0.0f);  // upright, as a unit
      body.setActivationState(DISABLE_DEACTIVATION);
      world.addRigidBody(&body);
    }
  }
  ~BulletWorld() {
    for (auto& b : bodies) world.removeRigidBody(b.get());
    world.removeRigidBody(ground.get());
  }
};

void BM_BulletStep(benchmark::State& state) {
  if (!setup && !prepare()) {
    state.SkipWithError("no vector-math library or no sample walk areas (set TESS_BIN_DIR, TESS_DATA_DIR)");
    return;
  }
  static BulletWorld* bullet = new BulletWorld;
  for (auto _ : state) {
    // The same walks, in units a millisecond.
    for (size_t i = 0; i < bullet->bodies.size(); ++i) {
      btRigidBody& b = *bullet->bodies[i];
      const D3DVECTOR& w = setup->walks[i];
      b.setLinearVelocity(btVector3(w.x * 1000.0f, w.y * 1000.0f, b.getLinearVelocity().z()));
    }
    bullet->world.stepSimulation(0.033f, 2, 1.0f / 60.0f);
  }
  state.counters["bodies"] = double(bullet->bodies.size());
  state.counters["triangles"] = double(bullet->triangles);
}
BENCHMARK(BM_BulletStep)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

int main(int argc, char** argv) {
  return run_with_ratios(argc, argv, 9, {{"physics tick", "BM_BulletStep", "BM_PhysisStep"}});
}
