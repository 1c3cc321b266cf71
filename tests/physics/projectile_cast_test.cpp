// The projectile's item cast: the direct pass over the items near this tick's move, the look-ahead
// along the straight flight and its report in the tick that passes the predicted time.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "engine3d/frame.h"
#include "engine3d/scene.h"
#include "engine3d/scene_sector.h"
#include "foundation/frame_clock.h"
#include "models/actor.h"
#include "models/actor_def.h"
#include "models/plane.h"
#include "physics/collision_object.h"
#include "physics/contact_context.h"
#include "physics/physics_imports.h"
#include "tests/models/gl_scene.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/one_sector_scene.h"

namespace {

constexpr float UNITS = 46.1f;

// The items of the test by actor, and the one projectile's record.
std::map<const Actor*, ProjectileTarget>& items() {
  static std::map<const Actor*, ProjectileTarget> table;
  return table;
}
ProjectileLookAhead& record() {
  static ProjectileLookAhead r;
  return r;
}
const Actor*& projectile_actor() {
  static const Actor* a = nullptr;
  return a;
}

// A placed item actor with its own definition.
struct ItemActor {
  ActorDef definition;
  Actor actor;
  ItemActor(Plane* model, const Sphere* sphere, SceneSector& sector, D3DVECTOR at, ProjectileTarget item) {
    definition.create_from_plane(model, sphere);
    actor.definition = &definition;
    actor.kind = Actor::KIND_ITEM;
    actor.init();
    actor.set_position(at);
    sector.add_actor(&actor);
    items()[&actor] = item;
  }
  ~ItemActor() {
    items().erase(&actor);
    actor.deinit();
  }
};

// A wall across the x axis at `x`, 200 wide and 200 high from z = 0, facing -x; its material's
// render mode as given.
Plane* wall(float x, uint32_t render_mode = 0) {
  return wall_plane(D3DVECTOR{x, 0, 100}, D3DVECTOR{0, -100, 0}, D3DVECTOR{0, 0, 100}, render_mode);
}

class ProjectileCastTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sector = one_sector_scene(scene, D3DVECTOR{-5000, -5000, -1000}, D3DVECTOR{5000, 5000, 1000});
    // The projectile: a model of radius 5.
    auto* model = new Plane(1, 0);
    model->init(0, 0, 0, 1);
    const Sphere r5{{0, 0, 0}, 5.0f};
    definition.create_from_plane(model, &r5);
    arrow.definition = &definition;
    arrow.kind = Actor::KIND_PROJECTILE_FIRST;
    arrow.init();
    body.actor = &arrow;
    body.kind = CollisionObject::KIND_ARROW;
    projectile_actor() = &arrow;
    record() = ProjectileLookAhead{};
    items().clear();
    physics_imports.read_projectile = [](const Actor& a, ProjectileLookAhead& out) {
      if (&a != projectile_actor()) return false;
      out = record();
      return true;
    };
    physics_imports.write_projectile = [](const Actor& a, const ProjectileLookAhead& in) {
      if (&a == projectile_actor()) record() = in;
    };
    physics_imports.item_target = [](const Actor& a, ProjectileTarget& out) {
      const auto it = items().find(&a);
      if (it == items().end()) return false;
      out = it->second;
      return true;
    };
    // Arrows look 1 s ahead and fly without the vertical correction.
    contacts.set_look_ahead(0, 1000, 0.0f);
    frame_clock.game_ms = 10000;
    frame_clock.game_elapsed_ms = 33;
  }
  void TearDown() override {
    placed.clear();
    arrow.deinit();
    scene.free_all();
  }
  ItemActor& add(Plane* model, ProjectileTarget item, D3DVECTOR at = {0, 0, 0},
                 const Sphere* sphere = nullptr) {
    placed.push_back(std::make_unique<ItemActor>(model, sphere, *sector, at, item));
    return *placed.back();
  }
  int32_t cast(D3DVECTOR start, D3DVECTOR move, float& t) {
    return contacts.projectile_item_cast(&scene, body, start, move, t);
  }

  Scene scene;
  SceneSector* sector = nullptr;
  ActorDef definition;
  Actor arrow;
  CollisionObject body;
  ContactContext contacts;
  std::vector<std::unique_ptr<ItemActor>> placed;
};

TEST_F(ProjectileCastTest, AProjectileAtRestHitsStaticItemsAlongItsMoveExtendedByTwiceItsRadius) {
  add(wall(400.0f), ProjectileTarget{7, 13, 10, false});
  float t = -1.0f;
  // 385 + 10 reaches 395 only; twice the radius (10) more reaches the wall at 400.
  EXPECT_EQ(cast({385, 0, 100}, {10, 0, 0}, t), 7);
  EXPECT_FLOAT_EQ(t, 0.75f);
  // Beside the wall, or short of it even with the extension: no hit, t left alone.
  t = -1.0f;
  EXPECT_EQ(cast({385, 300, 100}, {10, 0, 0}, t), 0);
  EXPECT_EQ(cast({370, 0, 100}, {10, 0, 0}, t), 0);
  EXPECT_FLOAT_EQ(t, -1.0f);
  // A projectile no thrown item owns hits nothing.
  projectile_actor() = nullptr;
  EXPECT_EQ(cast({385, 0, 100}, {10, 0, 0}, t), 0);
}

TEST_F(ProjectileCastTest, WeaponsCarriedGoodsSkippedTypesAndSeeThroughMaterialsAreNeverHit) {
  const struct {
    ProjectileTarget item;
    uint32_t render_mode;
    bool hit;
  } rows[] = {
      {{1, 13, 10, false}, 0, true}, {{1, 8, 10, false}, 0, false},  {{1, 12, 10, false}, 0, false},
      {{1, 7, 10, false}, 0, true},  {{1, 13, 7, false}, 0, false},  {{1, 13, 8, false}, 0, false},
      {{1, 13, 9, false}, 0, false}, {{1, 13, 15, false}, 0, false}, {{1, 13, 19, false}, 0, false},
      {{1, 13, 16, false}, 0, true}, {{1, 13, 10, true}, 0, false},  {{1, 13, 10, false}, 1, false},
      {{1, 13, 10, false}, 2, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "type " << r.item.type_code << " class " << r.item.class_code
                                    << " skip " << r.item.skip_intersect << " mode " << r.render_mode);
    add(wall(400.0f, r.render_mode), r.item);
    float t = -1.0f;
    EXPECT_EQ(cast({385, 0, 100}, {10, 0, 0}, t), r.hit ? 1 : 0);
    placed.clear();
  }
}

TEST_F(ProjectileCastTest, TheLookAheadPredictsTheNearestWallAndReportsItInTheTickThatPassesIt) {
  // A see-through screen first, the far wall listed before the near one.
  add(wall(200.0f, 1), ProjectileTarget{3, 13, 10, false});
  add(wall(600.0f), ProjectileTarget{9, 13, 10, false});
  add(wall(400.0f), ProjectileTarget{7, 13, 10, false});
  body.previous.velocity = D3DVECTOR{20.0f, 0.0f, 0.0f};  // 922 units a second
  const D3DVECTOR start{0, 0, 100};
  float t = -1.0f;
  EXPECT_EQ(cast(start, {30, 0, 0}, t), 0);
  EXPECT_FLOAT_EQ(t, -1.0f);
  // The window runs from the tick's start for 1000 ms; the hit is 400 / 922 of the way.
  EXPECT_EQ(record().window_start, 9967u);
  EXPECT_EQ(record().window_end, 10967u);
  EXPECT_EQ(record().predicted_item, 7);
  EXPECT_EQ(record().predicted_hit_time, 9967u + uint32_t(1000.0f * (400.0f / (20.0f * UNITS))));
  const uint32_t hit_time = record().predicted_hit_time;
  // Tick by tick nothing until the clock passes the hit; then where the hit falls in that tick.
  int reported = 0;
  while (frame_clock.game_ms < 11000) {
    frame_clock.game_ms += 33;
    t = -1.0f;
    const int32_t item = cast(start, {30, 0, 0}, t);
    if (item == 0) continue;
    ++reported;
    EXPECT_EQ(item, 7);
    EXPECT_LT(frame_clock.game_ms - 33, hit_time);
    EXPECT_GE(frame_clock.game_ms, hit_time);
    EXPECT_FLOAT_EQ(t, 1.0f - float(frame_clock.game_ms - hit_time) / 33.0f);
  }
  EXPECT_EQ(reported, 1);
  // The window ended on the way: a new look-ahead started from the (unchanged) start.
  EXPECT_GT(record().window_start, 10900u);
}

TEST_F(ProjectileCastTest, AHitWithinAThousandthOfTheLookAheadIsReportedAtOnce) {
  add(wall(400.0f), ProjectileTarget{7, 13, 10, false});
  body.previous.velocity = D3DVECTOR{20.0f, 0.0f, 0.0f};
  float t = -1.0f;
  EXPECT_EQ(cast({399.5f, 0, 100}, {1, 0, 0}, t), 7);
  EXPECT_EQ(t, 0.0f);
  EXPECT_EQ(record().window_end, 10967u);
  EXPECT_EQ(record().predicted_item, 0);
}

TEST_F(ProjectileCastTest, TheLookAheadWaitsForItsWindowAndNeedsARowAndMotion) {
  add(wall(400.0f), ProjectileTarget{7, 13, 10, false});
  float t = -1.0f;
  // At rest: the direct pass only.
  EXPECT_EQ(cast({0, 0, 100}, {30, 0, 0}, t), 0);
  EXPECT_EQ(record().window_end, 0u);
  // A type without a row (the thrown stones) never looks ahead.
  body.previous.velocity = D3DVECTOR{20.0f, 0.0f, 0.0f};
  record().type = 3;
  EXPECT_EQ(cast({0, 0, 100}, {30, 0, 0}, t), 0);
  EXPECT_EQ(record().window_end, 0u);
  // An open window is not looked through again.
  record().type = 0;
  record().window_end = 10500;
  EXPECT_EQ(cast({0, 0, 100}, {30, 0, 0}, t), 0);
  EXPECT_EQ(record().predicted_item, 0);
  // The vertical launch speed is taken off the flight: rising at it, the flight is level and meets
  // the wall; without it the flight passes over.
  body.previous.velocity = D3DVECTOR{20.0f, 0.0f, 10.0f};
  record().window_end = 0;
  EXPECT_EQ(cast({0, 0, 100}, {30, 0, 0}, t), 0);
  EXPECT_EQ(record().predicted_item, 0);
  record().window_end = 0;
  contacts.set_look_ahead(0, 1000, 10.0f);
  EXPECT_EQ(cast({0, 0, 100}, {30, 0, 0}, t), 0);
  EXPECT_EQ(record().predicted_item, 7);
}

TEST_F(ProjectileCastTest, ASkinnedItemIsTestedByItsShapeAndCountsOnlyAfterAStruckUnit) {
  auto* model = new Plane(7, 0);
  model->init(0, 0, 0, 1);
  const Sphere around{{0, 0, 100}, 150.0f};
  ItemActor& figure = add(model, ProjectileTarget{5, 13, 10, false}, {400, 0, 0}, &around);
  figure.actor.shape_kind = Actor::SHAPE_CYLINDER;
  const float cylinder[5] = {0, 0, 100, 50, 200};
  std::copy(cylinder, cylinder + 5, figure.actor.cylinder);
  const struct {
    int32_t struck_unit;
    uint32_t predicted;
    int32_t answer;
  } rows[] = {{0, 20000, 0}, {4, 20000, 5}, {4, 9992, 5}, {4, 9991, 0}, {4, 0, 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.struck_unit << " " << r.predicted);
    record().struck_unit = r.struck_unit;
    record().predicted_hit_time = r.predicted;
    float t = -1.0f;
    // 335 to 355 (with the extension) meets the cylinder's side at 350: t = 0.75 along it, which
    // is 33 x 0.25 ms before the clock.
    EXPECT_EQ(cast({335, 0, 100}, {10, 0, 0}, t), r.answer);
    EXPECT_FLOAT_EQ(t, 0.75f);
  }
  // Above the cylinder (inside its sphere): missed.
  float t = -1.0f;
  EXPECT_EQ(cast({335, 0, 220}, {10, 0, 0}, t), 0);
  EXPECT_FLOAT_EQ(t, -1.0f);
}

}  // namespace
