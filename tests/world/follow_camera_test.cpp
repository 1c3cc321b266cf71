// The follow camera: the rail entry, following the unit along the rail both ways and stopping at its
// ends, leaving the rail; animated tracks in game time with speed, loop, refusals and the ground; the
// valley's scenes making theirs.
#include "world/follow_camera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/camera.h"
#include "engine3d/scene.h"
#include "engine3d/scene_sector.h"
#include "engine3d/vertex_records.h"
#include "foundation/frame_clock.h"
#include "models/actor.h"
#include "models/actor_def.h"
#include "models/plane.h"
#include "tests/support/one_sector_scene.h"
#include "tests/support/test_imports.h"
#include "tests/world/world_fixture.h"
#include "tools/build_data/camera_track_writer.h"
#include "world/camera_manager.h"
#include "world/water_array.h"
#include "world/world.h"
#include "world/world_imports.h"
#include "world/world_scene.h"

namespace {

using build_data::CmKey;
using build_data::CmTrack;

D3DVECTOR unit_at{0, 0, 0};
bool unit_exists = true;

class FollowCameraTest : public ::testing::Test {
 protected:
  FollowCameraTest() {
    main_camera.init();
    camera_manager.init();
    camera_manager.current_mode = 0;
    unit_exists = true;
    world_imports.weather_hero = [](int32_t recno, WeatherHero& out) {
      if (recno != 7 || !unit_exists) return false;
      out.position = unit_at;
      return true;
    };
    camera.init();
    camera.set_unit(7);
  }
  ~FollowCameraTest() override {
    camera_manager.deinit();
    main_camera.deinit();
    water_array.deinit();
  }
  void load(const std::vector<CmTrack>& tracks) {
    const std::string text = build_data::write_cm(tracks);
    camera.tracks->load_text(text.data(), uint32_t(text.size()), "TEST.cm", 0, 0);
  }
  static D3DVECTOR eye() { return camera_manager.camera(FollowCamera::TRACK_MODE).get_target().target; }
  int32_t walk_to(float x, float y) {
    unit_at = D3DVECTOR{x, y, 0};
    return camera.update();
  }
  // Walks along x a few units a frame, as a unit does; the rail moves the camera at most 101 steps of
  // its curve a frame.
  void walk_along(float to_x, float y) {
    const float from = unit_at.x, step = to_x > from ? 4.0f : -4.0f;
    for (float x = from + step; step > 0 ? x < to_x : x > to_x; x += step) walk_to(x, y);
    walk_to(to_x, y);
  }
  FollowCamera camera;
};

// Eleven keys along x at y 0, 100 up; the rail keeps 300 from the unit and looks at it.
CmTrack straight_rail() {
  CmTrack t;
  t.name = "SAMPLE";
  t.box_min[0] = -500, t.box_min[1] = -1000, t.box_min[2] = -1000;
  t.box_max[0] = 1500, t.box_max[1] = 1000, t.box_max[2] = 1000;
  t.rail_distance = 300;
  t.heading = 90;
  t.flags[2] = t.flags[3] = 1;
  for (int i = 0; i <= 10; ++i) t.keys.push_back(CmKey{float(i) * 100, 0, 100});
  return t;
}

TEST_F(FollowCameraTest, TheRailCarriesTheCameraWithTheUnitBothWaysAndStopsAtItsEnds) {
  load({straight_rail()});
  // Outside the box nothing happens.
  EXPECT_EQ(walk_to(-800, 300), 1);
  EXPECT_EQ(camera_manager.mode(), 0);
  // Entering: mode 2, the camera placed on the rail where it keeps its distance, looking at the unit.
  EXPECT_EQ(walk_to(500, 300), 1);
  EXPECT_EQ(camera_manager.mode(), 2);
  EXPECT_TRUE(camera.is_on_rail());
  EXPECT_FALSE(camera.is_track_active());
  EXPECT_NEAR(eye().x, 500, 30);
  EXPECT_NEAR(eye().y, 0, 1);
  const CameraView placed = camera_manager.camera(2).get_target();
  EXPECT_NEAR(placed.heading, std::atan2(300.0f, 0.0f), 0.15);
  // The unit's point (50 up) lies below the rail (100 up): the camera looks down.
  EXPECT_GT(placed.pitch, 0);
  EXPECT_EQ(placed.distance, 0);
  // A unit standing still leaves the camera alone.
  camera_manager.camera(2).target.target.x += 1;
  EXPECT_EQ(walk_to(500, 300), 1);
  EXPECT_NEAR(eye().x, placed.target.x + 1, 1e-3);
  camera_manager.camera(2).target.target.x -= 1;
  // Forward and back along the rail.
  walk_along(700, 300);
  EXPECT_NEAR(eye().x, 700, 30);
  walk_along(300, 300);
  EXPECT_NEAR(eye().x, 300, 30);
  // Never past the last key, nor the first.
  walk_along(1450, 300);
  EXPECT_NEAR(eye().x, 1000, 1);
  EXPECT_FLOAT_EQ(camera.segment_parameter, 1);
  walk_along(-400, 300);
  EXPECT_NEAR(eye().x, 0, 1);
  EXPECT_FLOAT_EQ(camera.segment_parameter, 0);
  // Leaving every box hands the view back to the hero camera.
  EXPECT_EQ(walk_to(-800, 300), 0);
  EXPECT_EQ(camera_manager.mode(), 0);
  EXPECT_FALSE(camera.is_on_rail());
  // A unit that is gone stops the following without touching the mode.
  walk_to(500, 300);
  unit_exists = false;
  EXPECT_EQ(camera.update(), 0);
  EXPECT_EQ(camera_manager.mode(), 2);
}

// The entry's rule taken literally: every sample of every segment in order, the last of those facing
// the unit (the view along the rail from the sample before, turned by the track's offsets) nearest
// the rail distance.
struct EntryPick {
  bool found = false;
  int segment = 0;
  float u = 0;
  float at[3] = {0, 0, 0};
};
EntryPick plain_entry(const CameraTrack& t, const float point[3], const D3DVECTOR& looking_at) {
  const float deg = 3.14159265358979f / 180.0f;
  const float step = std::max(t.step, 1.0f / FollowCamera::MAX_ENTRY_SAMPLES);
  EntryPick pick;
  float best = 10000.0f, previous[3] = {looking_at.x, looking_at.y, looking_at.z};
  for (int i = 0; i + 1 < t.key_count; ++i)
    for (int s = 0; s <= FollowCamera::MAX_ENTRY_SAMPLES && !(float(s) * step > 1); ++s) {
      const float u = float(s) * step;
      float q[3];
      FollowCamera::curve_point(q, t.keys[i], t.keys[i + 1], u);
      const float d[3] = {point[0] - q[0], point[1] - q[1], point[2] - q[2]};
      const float error =
          std::fabs(float(t.rail_distance) - std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
      const float w[3] = {q[0] - previous[0], q[1] - previous[1], q[2] - previous[2]};
      const float len = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
      const float heading = std::atan2(w[1], w[0]) + t.heading * deg;
      const float pitch = std::asin(len > 0 ? -w[2] / len : 0.0f) + t.pitch * deg;
      const float f[3] = {std::cos(pitch) * std::cos(heading), std::cos(pitch) * std::sin(heading),
                          -std::sin(pitch)};
      if (error <= best && f[0] * d[0] + f[1] * d[1] + f[2] * d[2] >= 0) {
        best = error;
        pick = EntryPick{true, i, u, {q[0], q[1], q[2]}};
      }
      std::copy(q, q + 3, previous);
    }
  return pick;
}

// A rail that goes out along x and comes back along y 400: the samples at the rail distance on one
// leg may look away from the unit, leaving a farther one that looks at it.
CmTrack hairpin_rail(float heading) {
  CmTrack t = straight_rail();
  t.heading = heading;
  t.keys.clear();
  for (int i = 0; i <= 5; ++i) t.keys.push_back(CmKey{float(i) * 200, 0, 100});
  for (int i = 5; i >= 0; --i) t.keys.push_back(CmKey{float(i) * 200, 400, 100});
  return t;
}

TEST_F(FollowCameraTest, TheRailEntryPicksTheLastFacingSampleNearestTheRailDistance) {
  struct Case {
    const char* what;
    CmTrack track;
    float x, y;
  };
  const Case cases[] = {
      {"straight, unit beside it", straight_rail(), 500, 300},
      {"straight, unit on the side it looks away from", straight_rail(), 500, -300},
      {"straight, unit on the rail", straight_rail(), 420, 0},
      {"hairpin, between the legs", hairpin_rail(90), 500, 200},
      {"hairpin, outside the first leg", hairpin_rail(90), 300, -250},
      {"hairpin, outside the second leg", hairpin_rail(90), 700, 650},
      {"hairpin looking the other way", hairpin_rail(-90), 500, 200},
      {"hairpin looking along it", hairpin_rail(0), 1100, 0},
      {"hairpin, unit far out", hairpin_rail(90), -400, 900},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    camera.tracks->deinit();
    camera.tracks = std::make_unique<CameraTrackArray>();
    camera.current_track = camera.segment_start = camera.segment_end = 0;
    load({c.track});
    const CameraTrack& t = *camera.tracks->track(1);
    unit_at = D3DVECTOR{c.x, c.y, 0};
    const float point[3] = {c.x, c.y, 50};
    const EntryPick want = plain_entry(t, point, eye());
    camera.update();
    if (!want.found) {
      EXPECT_EQ(camera.segment_end, 0);
      continue;
    }
    EXPECT_EQ(camera.segment_start, want.segment);
    EXPECT_FLOAT_EQ(camera.segment_parameter, want.u);
    EXPECT_FLOAT_EQ(eye().x, want.at[0]);
    EXPECT_FLOAT_EQ(eye().y, want.at[1]);
    EXPECT_FLOAT_EQ(eye().z, want.at[2]);
  }
}

TEST_F(FollowCameraTest, AnAnimatedTrackPlaysInGameTimeWithItsSpeedAndLoop) {
  CmTrack fly;
  fly.animated = true;
  fly.name = fly.second_name = "fly";
  fly.keys = {{0, 0, 500, 0, 10, 0, 100, 0},
              {1000, 0, 500, 90, 20, 0, 200, 1000},
              {2000, 0, 500, 180, 30, 0, 300, 2000},
              {2000, 100, 500, 270, 40, 0, 400, 2000}};
  load({fly});
  frame_clock.game_ms = 10000;
  // An unknown name answers 0 and changes nothing.
  EXPECT_EQ(camera.play_track("nothing", 10000), 0);
  EXPECT_EQ(camera.current_track, 0);
  // Speeds of 0, below or not a number are refused.
  for (float bad : {0.0f, -1.0f, NAN}) camera.set_speed(bad);
  EXPECT_EQ(camera.speed, 1.0f);
  camera.set_speed(2.0f);
  ASSERT_EQ(camera.play_track("FLY", 10000), 1);
  EXPECT_EQ(camera.end_time, 11000u);
  EXPECT_TRUE(camera.is_track_active());
  // Half way in track time: the curve between the first two keys, angles and distance between them.
  frame_clock.game_ms = 10250;
  EXPECT_EQ(camera.update(), 1);
  EXPECT_EQ(camera_manager.mode(), 2);
  const CameraView half = camera_manager.camera(2).get_target();
  // The Hermite point at u 0.5 with the end tangents 500 and 1000.
  EXPECT_NEAR(half.target.x, 437.5f, 1e-2);
  EXPECT_NEAR(half.heading, 45.0f * 3.14159265f / 180, 1e-4);
  EXPECT_NEAR(half.distance, 150, 1e-3);
  // Keys of one time: the later one.
  frame_clock.game_ms = 11000;
  camera.update();
  EXPECT_NEAR(camera_manager.camera(2).get_target().target.y, 100, 1e-3);
  EXPECT_NEAR(camera_manager.camera(2).get_target().distance, 400, 1e-3);
  // Past the end without a loop: the track ends and the mode before returns.
  frame_clock.game_ms = 11001;
  camera.update();
  EXPECT_EQ(camera.current_track, 0);
  EXPECT_EQ(camera_manager.mode(), 0);
  // With a loop the end moves on by the span played.
  camera.loop = 1;
  ASSERT_EQ(camera.play_track("fly", 20000), 1);
  frame_clock.game_ms = 21500;
  camera.update();
  EXPECT_EQ(camera.start_time, 21500u);
  EXPECT_EQ(camera.end_time, 22500u);
  EXPECT_TRUE(camera.is_track_active());
  // Stopping ends it at the next update.
  camera.stop_track();
  frame_clock.game_ms = 21501;
  camera.update();
  EXPECT_FALSE(camera.is_track_active());
}

TEST_F(FollowCameraTest, AnAnimatedTrackStaysAboveTheGroundUnderIt) {
  CmTrack low;
  low.animated = true;
  low.name = low.second_name = "low";
  low.keys = {{0, 0, 10, 0, 0, 0, 0, 0}, {100, 0, 10, 0, 0, 0, 0, 1000}};
  load({low});
  BBox lake;
  lake.min = D3DVECTOR{-100, -100, 60};
  lake.max = D3DVECTOR{1000, 100, 60};
  water_array.add(0, lake, nullptr);
  frame_clock.game_ms = 0;
  ASSERT_EQ(camera.play_track("low", 0), 1);
  frame_clock.game_ms = 500;
  camera.update();
  EXPECT_FLOAT_EQ(camera_manager.camera(2).get_target().target.z, 60);
  float ground = 0;
  EXPECT_TRUE(camera_ground_height(D3DVECTOR{50, 0, 0}, ground));
  EXPECT_FLOAT_EQ(ground, 60);
  EXPECT_FALSE(camera_ground_height(D3DVECTOR{5000, 0, 0}, ground));
}

TEST_F(FollowCameraTest, AnAnimatedTrackAboveTheGroundEasesDownByTheFramesTime) {
  struct Case {
    const char* what;
    float key_z;
    int32_t frame_ms;
    float z;
  };
  const Case cases[] = {
      {"below the surface: lifted onto it", 10, 100, 60},
      {"above: a tenth of the way down in 100 ms", 200, 100, 186},
      {"above: half the way in 500 ms", 200, 500, 130},
  };
  BBox lake;
  lake.min = D3DVECTOR{-100, -100, 60};
  lake.max = D3DVECTOR{1000, 100, 60};
  water_array.add(0, lake, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CmTrack flat;
    flat.animated = true;
    flat.name = flat.second_name = "flat";
    flat.keys = {{0, 0, c.key_z, 0, 0, 0, 0, 0}, {100, 0, c.key_z, 0, 0, 0, 0, 1000}};
    camera.init();
    load({flat});
    frame_clock.game_ms = 0;
    ASSERT_EQ(camera.play_track("flat", 0), 1);
    frame_clock.game_ms = 500;
    frame_clock.game_elapsed_ms = c.frame_ms;
    camera.update();
    EXPECT_NEAR(camera_manager.camera(2).get_target().target.z, c.z, 1e-3);
  }
}

// An item actor of its own definition from a plane, answering the camera as the item of `item`.
std::map<const Actor*, CameraItem>& camera_items() {
  static std::map<const Actor*, CameraItem> table;
  return table;
}

struct WalkableItem {
  ActorDef definition;
  Actor actor;
  WalkableItem(SceneSector& sector, float z, uint8_t has_path) {
    // A floor of 200 x 200 facing up at the actor's height.
    auto* p = new Plane(1, 0);
    p->init(0, 0, 0, 1);
    p->add_materials(1);
    const int32_t v = p->add_vertices(4);
    auto* q = reinterpret_cast<Vertex36*>(p->get_vertices(nullptr)) + v;
    const D3DVECTOR up{0, 0, 1};
    q[0] = Vertex36{{-100, 100, 0}, up, 0xFFFFFFFF, {0, 0}};
    q[1] = Vertex36{{-100, -100, 0}, up, 0xFFFFFFFF, {0, 1}};
    q[2] = Vertex36{{100, 100, 0}, up, 0xFFFFFFFF, {1, 0}};
    q[3] = Vertex36{{100, -100, 0}, up, 0xFFFFFFFF, {1, 1}};
    const int32_t t = p->add_triangles(2);
    p->set_triangle(t, 0, uint16_t(v), uint16_t(v + 1), uint16_t(v + 2));
    p->set_triangle(t + 1, 0, uint16_t(v + 2), uint16_t(v + 1), uint16_t(v + 3));
    const Sphere sphere{{0, 0, 0}, 150};
    definition.create_from_plane(p, &sphere);
    actor.definition = &definition;
    actor.kind = Actor::KIND_ITEM;
    actor.init();
    actor.set_position(D3DVECTOR{0, 0, z});
    sector.add_actor(&actor);
    CameraItem item;
    item.record = 1;
    item.has_path = has_path;
    camera_items()[&actor] = item;
  }
  ~WalkableItem() {
    camera_items().erase(&actor);
    actor.deinit();
  }
};

TEST(FollowCameraGround, WalkableItemsGiveTheNearestSurfaceUnderTheTopOfTheSegment) {
  world_imports.camera_item = [](const Actor& a, CameraItem& out) {
    auto it = camera_items().find(&a);
    if (it == camera_items().end()) return false;
    out = it->second;
    return true;
  };
  struct Case {
    const char* what;
    std::vector<std::pair<float, uint8_t>> items;  // height, has_path
    float point_z;
    bool found;
    float height;
  };
  const Case cases[] = {
      {"a bridge below", {{40, 2}}, 100, true, 40},
      {"a roof above the point counts", {{400, 2}}, 100, true, 400},
      {"the higher of two", {{40, 2}, {250, 2}}, 100, true, 250},
      {"beyond the segment's top", {{1200, 2}}, 100, false, 0},
      {"beyond its bottom", {{-1000, 2}}, 100, false, 0},
      {"not walkable (has_path 1)", {{40, 1}}, 100, false, 0},
      {"none", {}, 100, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene scene;
    SceneSector* sector =
        one_sector_scene(scene, D3DVECTOR{-5000, -5000, -3000}, D3DVECTOR{5000, 5000, 3000});
    std::vector<std::unique_ptr<WalkableItem>> items;
    for (const auto& [z, path] : c.items) items.push_back(std::make_unique<WalkableItem>(*sector, z, path));
    float height = -1;
    EXPECT_EQ(walkable_item_height(scene, D3DVECTOR{20, 30, c.point_z}, height), c.found);
    if (c.found) {
      EXPECT_NEAR(height, c.height, 1e-3);
    }
    items.clear();
    scene.free_all();
  }
  use_test_imports();
}

TEST(FollowCameraSample, AValleySceneMakesItsFollowCameraWithItsRailsAndFreesIt) {
  ScopedCwd cwd(sample_data_dir());
  {
    World world;
    world.init(1, "VALLEY\\VALLEY", nullptr, nullptr);
    world.activate();
    const BBox none = make_box(0, 0, 0, 0, 0, 0);
    WorldScene* gate = world.find_scene("S01", 0);
    ASSERT_NE(gate, nullptr);
    gate->load(&none, 1);
    ASSERT_NE(gate->follow_camera, nullptr);
    const float before_gate[3] = {9000, 19800, 200};
    EXPECT_GT(gate->follow_camera->tracks->find("SAMPLE", before_gate), 0);
    gate->release();
    EXPECT_EQ(gate->follow_camera, nullptr);
    // A scene without a track file has a follow camera without tracks.
    WorldScene* corner = world.find_scene("S22", 0);
    corner->load(&none, 1);
    ASSERT_NE(corner->follow_camera, nullptr);
    EXPECT_EQ(corner->follow_camera->tracks->count(), 0);
    world.deinit();
  }
  use_test_imports();
}

}  // namespace
