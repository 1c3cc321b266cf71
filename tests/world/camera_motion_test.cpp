// Camera motion: the progress rules and the blends, the heading the short way round and headings
// that are huge or no number, the see-through list, and the obstacle pass over sector meshes, items
// and water with the corrections staying finite and in front of the point.
#include "world/camera_motion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "engine3d/scene.h"
#include "engine3d/scene_sector.h"
#include "engine3d/vertex_records.h"
#include "models/actor.h"
#include "models/actor_def.h"
#include "models/plane.h"
#include "tests/support/one_sector_scene.h"
#include "tests/support/test_imports.h"
#include "world/camera_manager.h"
#include "world/water_array.h"
#include "world/world_imports.h"

namespace {

constexpr float PI = 3.14159265f;
constexpr float DEG = PI / 180.0f;

CameraView view_at(float x, float y, float z, float heading, float pitch, float distance) {
  CameraView v;
  v.target = D3DVECTOR{x, y, z};
  v.heading = heading;
  v.pitch = pitch;
  v.distance = distance;
  return v;
}

// At rest a motion has progress 1, so update has nothing to do and returns 0. The see-through list
// is a head node that exists even when the list is empty, so emptiness shows as a null next and a
// zero count, not as a null list.
TEST(CameraMotionTest, InitRestsWithTheDefaultsAndAnEmptyList) {
  CameraMotion m;
  m.init();
  EXPECT_EQ(m.mode, CameraMotion::INSTANT);
  EXPECT_EQ(m.blend_kind, CameraMotion::BUILT_IN);
  EXPECT_EQ(m.avoidance_off, 1);
  EXPECT_EQ(m.progress, 1.0f);
  ASSERT_NE(m.see_through_list, nullptr);
  EXPECT_EQ(m.see_through_list->next, nullptr);
  EXPECT_EQ(m.see_through_count, 0);
  EXPECT_EQ(m.update(5), 0);
}

// start hands back the time it was given. The first update after it still does the work and
// returns 1, even with equal blocks and no time passed. Only the update after that returns 0.
TEST(CameraMotionTest, OneBlockTwiceRestsInOneUpdate) {
  CameraMotion m;
  m.init();
  const CameraView v = view_at(10, 20, 30, 0.5f, 0.2f, 150);
  EXPECT_EQ(m.start(v, v, 1000), 1000u);
  EXPECT_EQ(m.update(1000), 1);
  EXPECT_TRUE(m.idle());
  CameraView out;
  m.get_current(out);
  EXPECT_TRUE(camera_view_equal(out, v));
  EXPECT_EQ(m.update(1001), 0);
}

// As a progress rule it gets the milliseconds since the start and the motion's two fractions as a
// and b. In the supplied case below, 600 ms with 0.5 and 0.1 gives 0.6 * 0.5 + 0.1 = 0.4.
float bell(uint32_t t, float a, float b) {
  return float(t) / 1000.0f * a + b;
}

TEST(CameraMotionTest, ProgressByEachRule) {
  struct Case {
    const char* what;
    int32_t mode;
    int32_t duration;
    float accel, decel;
    uint32_t t;
    float progress;
  };
  // The two eased ends mirror each other. With v = 0.001333 a millisecond, 100 ms of speeding up
  // cover 0.001333 * 100 * 100 / 2 / 250 = 0.0267, and 100 ms before the end the same amount is
  // still missing, which gives 0.9733.
  const Case cases[] = {
      {"instant", CameraMotion::INSTANT, 500, 0, 0, 0, 1.0f},
      {"linear, a quarter", CameraMotion::LINEAR, 400, 0, 0, 100, 0.25f},
      {"linear, the end", CameraMotion::LINEAR, 400, 0, 0, 400, 1.0f},
      {"linear, no duration", CameraMotion::LINEAR, 0, 0, 0, 0, 1.0f},
      // v = 2 / 1.5 / 1000: t < 250 accelerates, up to 750 at v, then slows.
      {"eased, accelerating", CameraMotion::EASED, 1000, 0.25f, 0.25f, 100,
       float(2.0 / 1.5 / 1000 * 100 * 100 * 0.5 / 0.25 / 1000)},
      {"eased, half way", CameraMotion::EASED, 1000, 0.25f, 0.25f, 500, 0.5f},
      {"eased, slowing", CameraMotion::EASED, 1000, 0.25f, 0.25f, 900,
       float(1.0 - 2.0 / 1.5 / 1000 * 100 * 100 / 0.25 / 1000 * 0.5)},
      {"eased, the end", CameraMotion::EASED, 1000, 0.25f, 0.25f, 1000, 1.0f},
      {"supplied", CameraMotion::SUPPLIED, 0, 0.5f, 0.1f, 600, 0.4f},
      {"an unknown rule leaves it", 9, 0, 0, 0, 600, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CameraMotion m;
    m.init();
    m.mode = c.mode;
    m.duration = c.duration;
    m.accel_fraction = c.accel;
    m.decel_fraction = c.decel;
    m.progress_function = bell;
    m.start(view_at(0, 0, 0, 0, 0, 100), view_at(1000, 0, 0, 0, 0, 100), 5000);
    // The clock starts at 5000, so a rule that used the absolute time instead of the time since
    // start would fail here. The unknown rule also returns 1 but leaves progress at 0, not at the
    // 1 that init set.
    EXPECT_EQ(m.update(5000 + c.t), 1);
    EXPECT_NEAR(m.progress, c.progress, 1e-5);
    if (c.progress < 1.0f) {
      EXPECT_NEAR(m.get_saved().target.x, 1000.0f * c.progress, 1e-2);
    }
  }
}

TEST(CameraMotionTest, TheHeadingTakesTheShortWay) {
  struct Case {
    float from, to, progress, heading;
  };
  const Case cases[] = {
      {170, -170, 0.5f, 180},  // through 180, not through 0
      {170, -170, 0.25f, 175}, {-170, 170, 0.25f, -175},
      {-170, 170, 0.75f, 175},                      // past -180 it comes out at the other end
      {10, 30, 0.5f, 20},      {0, 540, 0.5f, 90},  // a target beyond pi is brought into range first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " at " << c.progress);
    CameraMotion m;
    m.init();
    m.mode = CameraMotion::LINEAR;
    m.duration = 1000;
    // From 170 to -170 the plain difference is -340 degrees, which the short way turns into +20,
    // so half way is 180 and a quarter is 175. From -170 to 170 it is -20: three quarters give
    // -185, which has to come out as 175. A target of 540 becomes 180 first, so half way from 0 is
    // 90.
    m.start(view_at(0, 0, 0, c.from * DEG, 0, 0), view_at(0, 0, 0, c.to * DEG, 0, 0), 0);
    m.update(uint32_t(c.progress * 1000));
    const float h = m.get_saved().heading;
    EXPECT_LE(std::fabs(h), PI + 1e-5f);
    // 180 and -180 degrees are one heading, so the difference is taken modulo a full turn; a plain
    // comparison could fail on the sign alone.
    EXPECT_NEAR(std::remainder(h - c.heading * DEG, 2 * PI), 0.0f, 1e-4);
  }
}

TEST(CameraMotionTest, HugeOrNonFiniteHeadings) {
  // Huge: brought into range by the remainder at once.
  for (float huge : {1e30f, -3e38f, 7 * PI, 1e7f}) {
    SCOPED_TRACE(huge);
    CameraMotion m;
    m.init();
    m.start(view_at(0, 0, 0, 0, 0, 0), view_at(0, 0, 0, huge, 0, 0), 0);
    m.update(1);
    EXPECT_TRUE(std::isfinite(m.get_saved().heading));
    EXPECT_LE(std::fabs(m.get_saved().heading), PI + 1e-5f);
    // The angle itself is compared only for 7 pi and 1e7. At 1e30 the rounding error of pi,
    // multiplied by the number of turns, is far larger than one turn, so there only the range and
    // finiteness can be checked.
    if (std::fabs(huge) < 1e8f) {
      EXPECT_NEAR(std::remainder(double(m.get_saved().heading) - double(huge), 2 * 3.14159265358979), 0.0,
                  1e-3);
    }
  }
  // Not a number: the block is not taken; the motion stays where it was.
  const float bad[] = {NAN, INFINITY, -INFINITY};
  for (float b : bad) {
    SCOPED_TRACE(b);
    CameraMotion m;
    m.init();
    const CameraView here = view_at(5, 6, 7, 0.5f, 0.1f, 100);
    m.start(here, here, 0);
    m.update(0);
    // The bad number is tried once as the heading and once as a coordinate of the target point,
    // since each must be refused by itself. A refused restart leaves the motion idle, so the
    // update at 20 returns 0 and both the current and the target block are still the old ones.
    m.restart(view_at(0, 0, 0, b, 0, 0), 10);
    CameraView target = here;
    target.target.x = b;
    m.restart(target, 10);
    EXPECT_EQ(m.update(20), 0);
    EXPECT_TRUE(camera_view_equal(m.get_saved(), here));
    EXPECT_TRUE(camera_view_equal(m.get_target(), here));
  }
}

// Covers only half of the distance by design: from 100 to 200 it gives 125 at progress 0.5 and 150
// at progress 1. It never equals the target, so only the elapsed time can end a motion that uses
// it.
void half_way_there(CameraView& current, const CameraView& start, const CameraView& target, float progress) {
  current = start;
  current.distance = start.distance + (target.distance - start.distance) * progress * 0.5f;
}

TEST(CameraMotionTest, SuppliedBlendAndTheBitEqualEnd) {
  CameraMotion m;
  m.init();
  m.mode = CameraMotion::LINEAR;
  m.duration = 100;
  m.blend_kind = CameraMotion::SUPPLIED_BLEND;
  m.blend_function = half_way_there;
  m.start(view_at(0, 0, 0, 0, 0, 100), view_at(0, 0, 0, 0, 0, 200), 0);
  m.update(50);
  EXPECT_EQ(m.get_saved().distance, 125.0f);
  EXPECT_FALSE(m.idle());
  // The blend ends short of the target: the time ends the motion.
  m.update(100);
  EXPECT_EQ(m.get_saved().distance, 150.0f);
  EXPECT_TRUE(m.idle());
  // A blend that reaches the target bit for bit rests at once.
  m.blend_function = [](CameraView& current, const CameraView&, const CameraView& target, float) {
    current = target;
  };
  // Mode and duration are still linear over 100 ms, so at 10 ms the progress is only 0.1. The
  // motion rests anyway because the current block already equals the target.
  m.start(view_at(0, 0, 0, 0, 0, 100), view_at(0, 0, 0, 0, 0, 200), 0);
  m.update(10);
  EXPECT_TRUE(m.idle());
}

// ---- the see-through list and the obstacle pass ---------------------------------------------------

std::map<const Actor*, CameraItem>& items() {
  // Stands in for the game's item data: ItemActor fills and empties it, and the camera_item hook
  // set in SetUp reads it. An actor without an entry is no camera item.
  static std::map<const Actor*, CameraItem> table;
  return table;
}
std::map<int32_t, Actor*>& records() {
  // Finds an actor by its record number for the item_actor hook. Erasing an entry makes that item
  // look deleted to the motion while its actor object still exists in the test.
  static std::map<int32_t, Actor*> table;
  return table;
}

// A quad of format 1 with its front toward `normal`'s side, centred on `centre`, half sizes along
// `right` and `up` (right x up is the normal).
Plane* quad(D3DVECTOR centre, D3DVECTOR right, D3DVECTOR up, bool world = false) {
  auto* p = new Plane(1, 0);
  p->init(0, 0, 0, 1);
  p->add_materials(1);
  // The cross product is not scaled to length 1, so it carries only the direction. For the wall,
  // (0, 200, 0) x (0, 0, 250) gives (50000, 0, 0), which faces +x.
  const D3DVECTOR n{right.y * up.z - right.z * up.y, right.z * up.x - right.x * up.z,
                    right.x * up.y - right.y * up.x};
  const int32_t v = p->add_vertices(4);
  auto* q = reinterpret_cast<Vertex36*>(p->get_vertices(nullptr)) + v;
  q[0] = Vertex36{centre - right + up, n, 0xFFFFFFFF, {0, 0}};
  q[1] = Vertex36{centre - right - up, n, 0xFFFFFFFF, {0, 1}};
  q[2] = Vertex36{centre + right + up, n, 0xFFFFFFFF, {1, 0}};
  q[3] = Vertex36{centre + right - up, n, 0xFFFFFFFF, {1, 1}};
  const int32_t t = p->add_triangles(2);
  // Both triangles run counter-clockwise as seen from the normal's side, so winding and normal
  // name the same front. Swapping two indices would turn that half of the quad around.
  p->set_triangle(t, 0, uint16_t(v), uint16_t(v + 1), uint16_t(v + 2));
  p->set_triangle(t + 1, 0, uint16_t(v + 2), uint16_t(v + 1), uint16_t(v + 3));
  // Sector meshes such as the wall and the water carry world coordinates. Item models are built
  // around the origin and get their place from the actor's position.
  p->in_world_space = world ? 1 : 0;
  return p;
}

// A wall across x at `x` facing +x (toward the point the camera looks at), 400 wide, 500 high.
Plane* wall(float x) {
  return quad(D3DVECTOR{x, 0, 150}, D3DVECTOR{0, 200, 0}, D3DVECTOR{0, 0, 250}, true);
}

// Puts one item into the sector and both tables, and takes it out of the tables again when it
// goes. The actor points at the definition beside it, and the tables hold the actor's address, so
// the object must not move; the fixture keeps it behind a unique_ptr for that reason.
struct ItemActor {
  ActorDef definition;
  Actor actor;
  ItemActor(Plane* model, float radius, SceneSector& sector, D3DVECTOR at, CameraItem item) {
    // The radius has to enclose the model. A quad with half sizes of 60 reaches 84.9 from its
    // centre and gets 90; the largest one in these tests reaches 283 and gets 300.
    const Sphere sphere{{0, 0, 0}, radius};
    definition.create_from_plane(model, &sphere);
    actor.definition = &definition;
    actor.kind = Actor::KIND_ITEM;
    actor.init();
    actor.set_position(at);
    sector.add_actor(&actor);
    items()[&actor] = item;
    records()[item.record] = &actor;
  }
  ~ItemActor() {
    // The record number is read from the item table, so this entry has to go before the item's
    // own.
    records().erase(items()[&actor].record);
    items().erase(&actor);
    actor.deinit();
  }
};

class CameraAvoidanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sector = one_sector_scene(scene, D3DVECTOR{-5000, -5000, -1000}, D3DVECTOR{5000, 5000, 1000});
    world_imports.camera_item = [](const Actor& a, CameraItem& out) {
      auto it = items().find(&a);
      if (it == items().end()) return false;
      out = it->second;
      return true;
    };
    world_imports.item_actor = [](int32_t recno) -> Actor* {
      auto it = records().find(recno);
      return it == records().end() ? nullptr : it->second;
    };
    motion.init();
    // init switches avoidance off, so the obstacle pass would not run without this line.
    motion.avoidance_off = 0;
    // The ground settings serve hits on sector meshes and water, the item settings those on items.
    // The ground pitch is 25 degrees in radians, the item pitch 45.
    motion.ground_pitch = 0.4363323f, motion.ground_lift = 30.0f, motion.ground_reach = 100.0f;
    motion.item_pitch = PI / 4, motion.item_lift = 25.0f, motion.item_reach = 10.0f;
    motion.scene = &scene;
  }
  void TearDown() override {
    // The items go first, while the sector they were added to still exists. With the record table
    // empty as well, a record the motion still remembers leads to no actor when motion.deinit
    // runs, and the scene is freed only after that.
    placed.clear();
    records().clear();
    motion.deinit();
    scene.free_all();
    water_array.deinit();
    use_test_imports();
  }
  ItemActor& add(Plane* model, float radius, D3DVECTOR at, int32_t record, uint8_t modifies,
                 uint8_t transparent) {
    CameraItem item;
    item.record = record;
    item.modifies_camera = modifies;
    item.can_be_transparent = transparent;
    // Growing the vector moves only the pointers, so references returned earlier stay valid until
    // placed is cleared.
    placed.push_back(std::make_unique<ItemActor>(model, radius, *sector, at, item));
    return *placed.back();
  }
  // The camera looks along +x at (0, 0, 100) from 300 back, pitched 0.3 down.
  const CameraView& look(float distance = 300.0f, float pitch = 0.3f) {
    const CameraView v = view_at(0, 0, 100, 0, pitch, distance);
    // With equal blocks and the instant rule one update both settles the view and runs the
    // obstacle pass. The tests copy the result, because the next look changes the motion's block.
    motion.start(v, v, 0);
    motion.update(0);
    return motion.get_saved();
  }
  // The eye of the current block.
  D3DVECTOR eye() const {
    // A positive pitch looks down, hence the minus on z. With pitch 0.3 and distance 300 the
    // target (0, 0, 100) puts the eye at about (-286.6, 0, 188.7).
    const CameraView& v = motion.get_saved();
    const D3DVECTOR d{std::cos(v.pitch) * std::cos(v.heading), std::cos(v.pitch) * std::sin(v.heading),
                      -std::sin(v.pitch)};
    return D3DVECTOR{v.target.x - d.x * v.distance, v.target.y - d.y * v.distance,
                     v.target.z - d.z * v.distance};
  }

  Scene scene;
  SceneSector* sector = nullptr;
  CameraMotion motion;
  std::vector<std::unique_ptr<ItemActor>> placed;
};

TEST_F(CameraAvoidanceTest, NothingInTheWayLeavesTheValues) {
  const CameraView v = look();
  EXPECT_TRUE(camera_view_equal(v, view_at(0, 0, 100, 0, 0.3f, 300)));
}

TEST_F(CameraAvoidanceTest, AWallShortensTheViewInFrontOfIt) {
  sector->set_mesh(wall(-100));
  const CameraView v = look();
  EXPECT_LT(v.distance, 300.0f);
  EXPECT_GT(v.distance, 0.0f);
  // Pitched toward the ground pitch and lifted, with the eye on the point's side of the wall.
  EXPECT_GT(v.pitch, 0.3f);
  EXPECT_LE(v.pitch, 0.4363323f);
  EXPECT_GT(v.target.z, 100.0f);
  EXPECT_LE(v.target.z, 130.0f);
  EXPECT_GT(eye().x, -100.0f);
  // The figures of the rule: L' = 100 / cos 0.3 of the way, F from the reaches, the pad 4 / (n.d).
  const double C = 100.0 * 100.0, r = std::cos(0.4363323) * 100.0, G = std::cos(0.3) * 300.0;
  // C is the squared horizontal distance to the hit, G the horizontal length of the whole view and
  // r the horizontal ground reach. F is 0 for a hit at the eye and 1 for one at the reach. Here it
  // is (82140 - 10000) / (82140 - 8214) = 0.976, so the pitch becomes 0.433, the distance 110.17 -
  // 4.19 = 105.98 and the target height 129.3.
  const double F = (G * G - C) / (G * G - r * r);
  const double p = 0.3 + (0.4363323 - 0.3) * F;
  EXPECT_NEAR(v.pitch, p, 1e-4);
  EXPECT_NEAR(v.distance, 100.0 / std::cos(p) - 4.0 / std::cos(0.3), 1e-2);
  EXPECT_NEAR(v.target.z, 100.0 + 30.0 * F, 1e-3);
}

TEST_F(CameraAvoidanceTest, AWallBehindTheEyeOrFacingAwayChangesNothing) {
  // The eye stands at x -286.6, so the segment from the point to the eye ends before it reaches
  // this wall.
  sector->set_mesh(wall(-400));
  EXPECT_TRUE(camera_view_equal(look(), view_at(0, 0, 100, 0, 0.3f, 300)));
}

TEST_F(CameraAvoidanceTest, EachItemSettingDoesItsOwnPart) {
  struct Case {
    const char* what;
    uint8_t modifies, transparent;
    bool shortens, see_through;
  };
  const Case cases[] = {
      {"only see-through", 0, 1, false, true},
      {"only modifies the camera", 1, 0, true, false},
      {"neither", 0, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ItemActor& item =
        add(quad({0, 0, 0}, {0, 60, 0}, {0, 0, 60}), 90.0f, {-150, 0, 150}, 4, c.modifies, c.transparent);
    const CameraView v = look();
    EXPECT_EQ(v.distance < 300.0f, c.shortens) << v.distance;
    EXPECT_GE(v.distance, 0.0f);
    EXPECT_EQ(item.actor.see_through != 0, c.see_through);
    EXPECT_EQ(motion.see_through_count, c.see_through ? 1 : 0);
    EXPECT_EQ(motion.is_see_through(&item.actor), c.see_through);
    // Out of the way again: the next pass makes it solid and drops it.
    item.actor.set_position(D3DVECTOR{0, 3000, 0});
    look(301.0f);
    EXPECT_EQ(item.actor.see_through, 0);
    EXPECT_EQ(motion.see_through_count, 0);
    // Takes the item and its record 4 away before the next case adds another one under the same
    // number.
    placed.clear();
  }
}

TEST_F(CameraAvoidanceTest, AnItemStaysSeeThroughWhileInTheWayAndAModeChangeRestoresIt) {
  ItemActor& item = add(quad({0, 0, 0}, {0, 60, 0}, {0, 0, 60}), 90.0f, {-150, 0, 150}, 4, 0, 1);
  look();
  look(305.0f);
  EXPECT_EQ(item.actor.see_through, 1);
  EXPECT_EQ(motion.see_through_count, 1);
  // Restoring works by mark and sweep: a pass marks the items it finds in the way, and
  // restore_unmarked turns the others solid. With the marks cleared and no pass in between, every
  // listed item is restored.
  motion.unmark_see_through();
  motion.restore_unmarked();
  EXPECT_EQ(item.actor.see_through, 0);
  // The camera manager turns them solid on every mode change.
  CameraManager manager;
  manager.init();
  manager.current_mode = 0;
  CameraMotion& hero = manager.camera(0);
  // Camera 0 is the one whose avoidance the manager's init leaves on, so it needs only the scene
  // to look in.
  hero.scene = &scene;
  const CameraView v = view_at(0, 0, 100, 0, 0.3f, 300);
  hero.start(v, v, 0);
  hero.update(0);
  EXPECT_EQ(hero.see_through_count, 1);
  EXPECT_EQ(item.actor.see_through, 1);
  manager.set_mode(2);
  EXPECT_EQ(item.actor.see_through, 0);
  EXPECT_EQ(hero.see_through_count, 0);
  EXPECT_EQ(hero.see_through_list->next, nullptr);
  manager.deinit();
}

TEST_F(CameraAvoidanceTest, AnItemDeletedWhileSeeThroughIsDropped) {
  ItemActor& a = add(quad({0, 0, 0}, {0, 60, 0}, {0, 0, 60}), 90.0f, {-150, 0, 150}, 4, 0, 1);
  ItemActor& b = add(quad({0, 0, 0}, {0, 60, 0}, {0, 0, 60}), 90.0f, {-150, 0, 150}, 5, 0, 1);
  look();
  // Both items stand at the same place and both are listed, so the pass does not stop at the first
  // item it meets.
  ASSERT_EQ(motion.see_through_count, 2);
  records().erase(4);  // record 4 is gone; its actor is not touched again
  a.actor.set_position(D3DVECTOR{0, 3000, 0});
  b.actor.set_position(D3DVECTOR{0, 3000, 0});
  look(301.0f);
  EXPECT_EQ(motion.see_through_count, 0);
  // The list finds its actors again by record number. Record 4 leads to nothing, so its entry is
  // dropped and the actor keeps its 1, which proves it was not written to; record 5 is still found
  // and turns solid.
  EXPECT_EQ(a.actor.see_through, 1);
  EXPECT_EQ(b.actor.see_through, 0);
}

TEST_F(CameraAvoidanceTest, ItemCorrectionsStayFiniteAndNotNegative) {
  // Faces turned every way an item's may be, right at the point or a little behind it: the pads are
  // unbounded, the lengths may be 0.
  struct Case {
    const char* what;
    D3DVECTOR at, right, up;
    float distance, pitch;
  };
  const Case cases[] = {
      {"upright face at the point", {-1, 0, 100}, {0, 60, 0}, {0, 0, 60}, 300, 0.3f},
      {"upright face behind", {-150, 0, 150}, {0, 60, 0}, {0, 0, 60}, 300, 0.3f},
      {"face turned down", {-150, 0, 160}, {0, 200, 0}, {-200, 0, 0}, 300, 0.3f},
      {"face half down, grazing", {-100, 0, 130}, {0, 100, 0}, {-100, 0, 10}, 300, 0.3f},
      {"face turned down, camera level", {-150, 0, 100}, {0, 200, 0}, {-200, 0, -1}, 300, 0.0f},
      {"face half down at the point", {-0.5f, 0, 100}, {0, 100, 0}, {-60, 0, 60}, 300, 0.3f},
      {"face up, camera looking up", {-150, 0, 40}, {0, 200, 0}, {200, 0, 0}, 300, -0.3f},
      {"steep camera", {-20, 0, 200}, {0, 100, 0}, {-10, 0, 100}, 300, 1.5f},
      {"zero distance", {-1, 0, 100}, {0, 60, 0}, {0, 0, 60}, 0, 0.3f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    add(quad({0, 0, 0}, c.right, c.up), 300.0f, c.at, 9, 1, 0);
    const CameraView v = look(c.distance, c.pitch);
    for (float f : {v.target.z, v.pitch, v.distance, v.heading}) EXPECT_TRUE(std::isfinite(f));
    EXPECT_GE(v.distance, 0.0f);
    // The 5 units leave room for small outward corrections, also where the starting distance is 0,
    // while an unlimited pad would break the bound.
    EXPECT_LE(v.distance, c.distance + 5.0f);
    placed.clear();
  }
}

TEST_F(CameraAvoidanceTest, ASceneHitRightAtThePointKeepsTheEyeThere) {
  // The hit lies about 0.01 from the point, less than the pad of about 4.19, so subtracting the
  // pad alone would make the distance negative. The result has to stop at 0.
  sector->set_mesh(wall(-0.01f));
  const CameraView v = look();
  EXPECT_GE(v.distance, 0.0f);
  EXPECT_TRUE(std::isfinite(v.pitch));
}

TEST_F(CameraAvoidanceTest, WaterShortensWithTheGroundSettings) {
  // A surface at z 60 facing up, its region's sector holding it.
  water_array.init();
  SceneSector water_sector;
  BBox box;
  box.min = D3DVECTOR{-1000, -1000, 60};
  box.max = D3DVECTOR{1000, 1000, 60};
  water_sector.init(box);
  // This sector is not part of the scene; the pass can meet its surface only through the water
  // array.
  water_sector.set_mesh(quad({0, 0, 60}, {1000, 0, 0}, {0, 1000, 0}, true));
  ASSERT_GT(water_array.add(0, box, &water_sector), 0);
  // Looking up at the point from below the surface's level: the segment crosses it.
  const CameraView v = look(300.0f, -0.5f);
  // At pitch -0.5 the eye would be at z 100 - 143.8 = -43.8. The way there crosses the surface at
  // z 60 after about 83 units, so the view has to be shortened.
  EXPECT_LT(v.distance, 300.0f);
  EXPECT_GE(v.distance, 0.0f);
  EXPECT_TRUE(std::isfinite(v.pitch));
}

}  // namespace
