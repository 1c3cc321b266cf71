// The camera manager: mode changes over every pair of modes, the view distance and fog easing over
// time, the free camera's steering, the listener following the camera, the video-memory release that
// stays off while the card's free memory is unknown, and the framing of the camera behind the
// followed unit.
#include "world/camera_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine3d/camera.h"
#include "foundation/async_reader.h"
#include "foundation/frame_clock.h"
#include "game/config.h"
#include "media/mouse_key.h"
#include "media/sound_3d.h"
#include "platform/os/os_completion.h"
#include "platform/os/os_file.h"
#include "tests/support/test_imports.h"
#include "tests/support/test_support.h"
#include "tests/world/world_fixture.h"
#include "world/dynamic_grass.h"
#include "world/light_system.h"
#include "world/world.h"
#include "world/world_imports.h"
#include "world/world_scene.h"

namespace {

// While one lives, every unit stands on foot at `spot`; the test imports come back when it goes.
struct UnitAtSpot {
  static inline D3DVECTOR spot{};
  UnitAtSpot() {
    world_imports.unit_place = [](int32_t, D3DVECTOR& at, bool& riding) {
      at = spot;
      riding = false;
      return true;
    };
  }
  ~UnitAtSpot() { use_test_imports(); }
};

class CameraManagerTest : public ::testing::Test {
 protected:
  CameraManagerTest() {
    main_camera.init();
    manager.init();
  }
  ~CameraManagerTest() override {
    manager.deinit();
    main_camera.deinit();
    mouse.arrow_bits = 0;
    mouse.shift_state = 0;
    mouse.event_key = mouse.event_scan = 0;
  }
  CameraManager manager;
};

TEST_F(CameraManagerTest, InitSetsTheViewCameraUpInTheFreeMode) {
  EXPECT_EQ(manager.mode(), 3);
  EXPECT_EQ(manager.view_camera, &main_camera);
  EXPECT_EQ(main_camera.near_plane, 4.0f);
  EXPECT_EQ(main_camera.far_perspective, 4096.0f);
  EXPECT_EQ(main_camera.clear_colour, 0xFF74B7FEu);
  EXPECT_EQ(main_camera.fog_on, 1);
  EXPECT_EQ(main_camera.fog_start, 900.0f);
  EXPECT_EQ(main_camera.fog_end, 4596.0f);
  EXPECT_EQ(manager.view_distance, 4096.0f);
  EXPECT_NEAR(manager.camera(0).item_pitch, 45.0f * 0.017453292f, 1e-6);
  EXPECT_EQ(manager.camera(0).ground_reach, 100.0f);
  // Only the hero camera avoids obstacles.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(manager.camera(i).avoidance_off, i == 0 ? 0 : 1) << i;
}

TEST_F(CameraManagerTest, SetModeOverEveryPairOfModes) {
  for (int from = 0; from < 6; ++from)
    for (int to = 0; to < 6; ++to) {
      SCOPED_TRACE(testing::Message() << from << " -> " << to);
      // Reach `from`: the free camera is left only for mode 0.
      manager.current_mode = from;
      manager.previous_mode = 5;
      const bool switches = to != from && !(to == 3 && from == 1) && !(from == 3 && to != 0);
      manager.set_mode(to);
      EXPECT_EQ(manager.mode(), switches ? to : from);
      EXPECT_EQ(manager.previous_mode, switches ? from : 5);
      if (switches) {
        EXPECT_EQ(manager.camera(to).progress, 0.0f);
      }
    }
}

TEST_F(CameraManagerTest, RestoreModeReturnsToTheModeBeforeTheLastChange) {
  manager.set_mode(0);
  manager.set_mode(2);
  manager.set_mode(4);
  manager.restore_mode();
  EXPECT_EQ(manager.mode(), 2);
  manager.restore_mode();
  EXPECT_EQ(manager.mode(), 2);
}

TEST_F(CameraManagerTest, GrassFollowsTheModeAndTheOption) {
  for (uint8_t option : {uint8_t(0), uint8_t(1)}) {
    SCOPED_TRACE(int(option));
    config.dynamic_grass = option;
    manager.current_mode = 3;
    manager.set_mode(0);
    EXPECT_EQ(dynamic_grass.enabled, option);
    manager.set_mode(2);
    EXPECT_EQ(dynamic_grass.enabled, 0);
    manager.set_mode(1);
    EXPECT_EQ(dynamic_grass.enabled, option);
  }
  config.dynamic_grass = 0;
}

TEST_F(CameraManagerTest, ViewDistanceAndFogEaseOverTime) {
  // Noon, no rain, the largest view-distance option: nothing moves.
  for (int i = 0; i < 10; ++i) manager.ease_view_distance(33, 720.0f, false);
  EXPECT_EQ(manager.view_distance, 4096.0f);
  EXPECT_EQ(main_camera.fog_start, 900.0f);
  EXPECT_EQ(main_camera.fog_end, 4096.0f);
  EXPECT_EQ(main_camera.far_perspective, 4296.0f);
  EXPECT_EQ(main_camera.distance_limit, 1024.0f);

  // 20:00 in rain: the wanted distance is 4096 x 0.49 = 2007.04; each tick moves 10 to 25 units.
  struct Tick {
    int32_t game_ms;
    float step;
  };
  const Tick ticks[] = {{5, 10.0f}, {20, 10.0f}, {33, 16.5f}, {50, 25.0f}, {400, 25.0f}};
  float last = manager.view_distance;
  for (const Tick& t : ticks) {
    manager.ease_view_distance(t.game_ms, 1200.0f, true);
    EXPECT_FLOAT_EQ(last - manager.view_distance, t.step) << t.game_ms;
    last = manager.view_distance;
  }
  int ticks_run = 0;
  while (manager.view_distance > 2007.04f + 100.0f && ticks_run++ < 1000)
    manager.ease_view_distance(50, 1200.0f, true);
  const float settled = manager.view_distance;
  EXPECT_NEAR(settled, 2007.04f + 100.0f, 25.0f);
  for (int i = 0; i < 20; ++i) manager.ease_view_distance(50, 1200.0f, true);
  EXPECT_EQ(manager.view_distance, settled);
  EXPECT_FLOAT_EQ(main_camera.fog_start, 576.0f);
  EXPECT_EQ(main_camera.fog_end, settled);
  EXPECT_EQ(main_camera.far_perspective, settled + 200.0f);

  // Below 2000 the fog starts nearer: 900 - (2000 - d) / 2, at least 1.
  manager.fog_distance = 500.0f;
  for (int i = 0; i < 400; ++i) manager.ease_view_distance(50, 720.0f, false);
  EXPECT_NEAR(manager.view_distance, 500.0f, 100.0f);
  EXPECT_FLOAT_EQ(main_camera.fog_start, 900.0f - (2000.0f - manager.view_distance) * 0.5f);
  // The view-distance option caps the wanted distance at the option less 200.
  manager.fog_distance = 4096.0f;
  manager.max_view_distance = 1025.0f;
  for (int i = 0; i < 400; ++i) manager.ease_view_distance(50, 720.0f, false);
  EXPECT_NEAR(manager.view_distance, 825.0f, 100.0f);
  EXPECT_LE(main_camera.far_perspective, 1025.0f);
}

// Steering moves only the free camera; the eye comes no nearer than 10, and however far the mouse
// turns it the heading stays within -pi..pi.
TEST_F(CameraManagerTest, SteeringMovesOnlyTheFreeCameraWithinItsLimits) {
  CameraView start;
  start.distance = 50.0f;
  manager.camera(3).start(start, start, 0);
  manager.camera(3).update(0);
  FreeCameraSteer nearer;
  nearer.nearer = 100.0f;
  manager.steer_free_camera(nearer);
  manager.camera(3).update(0);
  EXPECT_EQ(manager.camera(3).get_saved().distance, 10.0f);
  FreeCameraSteer turn;
  turn.turn = 2000.0f * 0.017453292f;
  manager.steer_free_camera(turn);
  manager.camera(3).update(0);
  const float heading = manager.camera(3).get_saved().heading;
  EXPECT_LE(std::fabs(heading), 3.1416f);
  EXPECT_NEAR(std::cos(heading), std::cos(2000.0f * 0.017453292f), 1e-3);
  // In another mode the free camera keeps its view.
  manager.set_mode(0);
  FreeCameraSteer rise;
  rise.rise = 30.0f;
  manager.steer_free_camera(rise);
  manager.camera(3).update(0);
  EXPECT_EQ(manager.camera(3).get_saved().target.z, 0.0f);
}

TEST_F(CameraManagerTest, TheMotionsOfTheOtherModesStopEachFrame) {
  // A motion of another mode than the current one is stopped where it is.
  CameraView a, b;
  b.target.x = 1000.0f;
  manager.camera(2).mode = CameraMotion::LINEAR;
  manager.camera(2).duration = 1000;
  manager.camera(2).start(a, b, 0);
  manager.camera(2).update(500);
  manager.input();
  EXPECT_TRUE(camera_view_equal(manager.camera(2).get_target(), manager.camera(2).get_saved()));
  EXPECT_NEAR(manager.camera(2).get_saved().target.x, 500.0f, 1e-3);
}

TEST_F(CameraManagerTest, TheListenerFollowsTheCameraTarget) {
  Sound3dListener listener;
  listener.init();
  sound_3d.listener = &listener;
  CameraView v;
  v.target = D3DVECTOR{300.0f, 400.0f, 50.0f};
  v.heading = 0.5f;
  v.distance = 900.0f;
  main_camera.set_view(v);
  manager.update();
  EXPECT_EQ(listener.position.x, 300.0f);
  EXPECT_EQ(listener.position.y, 400.0f);
  EXPECT_EQ(listener.position.z, 50.0f);
  sound_3d.listener = nullptr;
}

// The follow camera's goal moves with its unit in the logic pass, drawn or not: the scenes stream
// around where the unit is in frames that are not drawn.
TEST_F(CameraManagerTest, TheFollowCameraTakesTheUnitsPlaceWithoutADraw) {
  UnitAtSpot unit;
  manager.set_mode(0);
  manager.set_follow_unit(1);
  for (const D3DVECTOR at : {D3DVECTOR{1000, 2000, 30}, D3DVECTOR{1400, 2300, 45}, D3DVECTOR{-500, 90, 0}}) {
    UnitAtSpot::spot = at;
    manager.update();
    const D3DVECTOR goal = manager.camera(0).get_target().target;
    EXPECT_EQ(goal.x, at.x);
    EXPECT_EQ(goal.y, at.y);
    EXPECT_EQ(goal.z, at.z + 50.0f);
  }
}

TEST_F(CameraManagerTest, FarScenesKeepTheirBuffersWhileTheFreeMemoryIsUnknown) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  write_file(dir / "free_world_video_memory.sys", "64000000\r\n");
  ActiveWorld area;
  manager.world = &area.world;
  EXPECT_EQ(CameraManager::available_texture_memory(), 0u);
  manager.update();
  manager.update();
  EXPECT_EQ(manager.video_memory_limit, 64000000);
  EXPECT_EQ(manager.video_memory_releases, 0);
  manager.world = nullptr;
}

TEST(CameraManagerFileTest, AMissingMemoryFileLeavesTheReleaseOff) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  CameraManager manager;
  main_camera.init();
  manager.init();
  EXPECT_EQ(manager.video_memory_limit, -1);
  manager.update();
  EXPECT_EQ(manager.video_memory_limit, 0);
  manager.deinit();
  main_camera.deinit();
}

TEST(CameraManagerFileTest, HandlersDoNothingBeforeInit) {
  CameraManager manager;
  manager.draw();
  manager.input();
  manager.update();
  EXPECT_EQ(manager.initialised, 0);
  manager.view_distance = 2000;
  main_camera.distance_limit_on = 0;
  manager.update_distance_limit();
  EXPECT_EQ(main_camera.distance_limit, 500.0f);
  EXPECT_EQ(main_camera.distance_limit_on, 1);
}

}  // namespace

namespace {

int progress_shown = 0;

// The sanitizers make the same work several times slower: a frame's streaming budget grows alike.
#if defined(__SANITIZE_ADDRESS__)
constexpr int32_t SLOWER = 10;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int32_t SLOWER = 10;
#else
constexpr int32_t SLOWER = 1;
#endif
#else
constexpr int32_t SLOWER = 1;
#endif

// Loads and releases seen after each frame as "+name" and "-name": within a frame the releases come
// before the loads, each in scene order, as the world makes them.
void note_changes(const World& world, std::vector<uint8_t>& states, std::vector<std::string>& events) {
  states.resize(size_t(world.scene_count()), WorldScene::UNLOADED);
  for (const uint8_t wanted : {WorldScene::UNLOADED, WorldScene::LOADED})
    for (int i = 1; i <= world.scene_count(); ++i) {
      const WorldScene* s = world.scene(i);
      uint8_t& was = states[size_t(i - 1)];
      if (s->state == wanted && was != wanted) events.push_back((wanted ? "+" : "-") + std::string(s->name));
      if (s->state == wanted) was = wanted;
    }
}

// The file reader's worker reads the scenes' files while the test runs; between frames the test
// waits as the main loop does, which hands finished reads over.
struct ReaderRunning {
  ReaderRunning() { async_reader.init(); }
  ~ReaderRunning() { async_reader.shutdown(); }
};

void wait_between_frames() {
  os::sleep_alertable(1);
}

// A viewer crosses the valley at 2,400 units a second, 33 ms a frame, with the streaming budget set.
// The logic pass loads the scenes: each is resident before the viewer's load range reaches it and,
// once the viewer is under way, 2,000 units before it along the way; the draw opens no file; the
// load screen shows only for the first frame, where the viewer stands in a missing scene; scenes
// out of the keep range are released.
TEST_F(CameraManagerTest, ScenesStreamInTheLogicPassAheadOfTheViewer) {
  ScopedCwd cwd(sample_data_dir());
  ReaderRunning reader;
  World world;
  world.init(1, "VALLEY\\VALLEY", nullptr, nullptr);
  world.activate();
  ASSERT_EQ(world.scene_count(), 9);
  manager.world = &world;
  ASSERT_EQ(manager.stream_budget_us, 4000);
  // The budget is measured in real time: on a busy machine (a whole test run) the same work takes
  // a few times longer again.
  manager.stream_budget_us *= SLOWER * 3;
  progress_shown = 0;
  world_imports.show_load_progress = [] { ++progress_shown; };
  const auto place = [](float x) { return D3DVECTOR{x, 15360 + (x - 16000) * 0.3f, 0}; };
  const float step = 2400.0f * 33.0f / 1000.0f;
  const float length = std::sqrt(1.0f + 0.3f * 0.3f);
  CameraView view = manager.camera(manager.mode()).get_saved();
  frame_clock.real_ms = 1000;
  int shown_after_first = -1, loaded_in_update = 0, frame = 0;
  for (float x = 2000; x <= 30000 + 10 * step; x += step / length, ++frame) {
    view.target = place(std::min(x, 30000.0f));
    manager.camera(manager.mode()).start(view, view, 0);
    frame_clock.real_ms += 33;
    wait_between_frames();
    const uint64_t before_update = os::files_opened();
    manager.update();
    if (os::files_opened() != before_update) ++loaded_in_update;
    const uint64_t before_draw = os::files_opened_here();
    manager.draw();
    ASSERT_EQ(os::files_opened_here(), before_draw) << "the draw read a file at x " << x;
    if (shown_after_first < 0) shown_after_first = progress_shown;
    const D3DVECTOR ahead = place(std::min(x + 2000.0f / length, 30000.0f));
    const BBox in_range = World::box_around(view.target, World::LOAD_RANGE);
    const BBox on_the_way = World::box_around(ahead, World::LOAD_RANGE);
    for (int i = 1; i <= world.scene_count(); ++i) {
      const WorldScene* s = world.scene(i);
      if (s->box.overlaps(in_range) || (frame > 10 && s->box.overlaps(on_the_way))) {
        EXPECT_EQ(s->state, WorldScene::LOADED) << s->name << " at x " << x;
        EXPECT_FALSE(s->is_loading()) << s->name << " at x " << x;
      }
      // Released once out of the keep range of the viewer and of its look-ahead.
      if (!s->box.overlaps(World::box_around(view.target, World::KEEP_RANGE + 2400.0f))) {
        EXPECT_EQ(s->state, WorldScene::UNLOADED) << s->name << " at x " << x;
      }
    }
  }
  EXPECT_GT(shown_after_first, 0);
  EXPECT_EQ(progress_shown, shown_after_first);
  EXPECT_GT(loaded_in_update, 2);
  // With this test's wide budget a load may end within its frame; the plain budget's spreading is
  // checked by the walk below.

  manager.world = nullptr;
  world.deinit();
  use_test_imports();
}

// The same walk loading whole scenes and loading them within the budget: the loads and releases
// come in the same order, and the budget did spread loads over frames.
TEST_F(CameraManagerTest, TheBudgetKeepsTheOrderOfLoadsAndReleases) {
  ScopedCwd cwd(sample_data_dir());
  ReaderRunning reader;
  const auto walk = [&](int32_t budget_us, int& frames_loading) {
    World world;
    world.init(1, "VALLEY\\VALLEY", nullptr, nullptr);
    world.activate();
    manager.world = &world;
    manager.stream_budget_us = budget_us;
    std::vector<uint8_t> states;
    std::vector<std::string> events;
    CameraView view = manager.camera(manager.mode()).get_saved();
    frame_clock.real_ms = 1000;
    frames_loading = 0;
    // East along the middle row, then north-west across the valley.
    std::vector<D3DVECTOR> way;
    for (float x = 1000; x <= 29700; x += 80) way.push_back(D3DVECTOR{x, 15360, 0});
    for (float t = 0; t <= 1; t += 0.004f) way.push_back(D3DVECTOR{29700 - 28700 * t, 15360 + 14000 * t, 0});
    for (size_t i = 0; i < way.size() + 30; ++i) {
      view.target = way[std::min(i, way.size() - 1)];
      manager.camera(manager.mode()).start(view, view, 0);
      frame_clock.real_ms += 33;
      wait_between_frames();
      manager.update();
      frames_loading += world.loading_scene() != nullptr;
      note_changes(world, states, events);
    }
    manager.world = nullptr;
    world.deinit();
    return events;
  };
  int whole_loading = 0, budget_loading = 0, fixed_loading = 0;
  const std::vector<std::string> whole = walk(-1, whole_loading);
  const std::vector<std::string> budgeted = walk(4000, budget_loading);
  // Frames of a fixed length load whole whatever the budget: how long a read took must not decide
  // in which frame a scene is there.
  frame_clock.fixed_ms = 33;
  const std::vector<std::string> fixed = walk(4000, fixed_loading);
  frame_clock.fixed_ms = 0;
  EXPECT_EQ(whole_loading, 0);
  EXPECT_GT(budget_loading, 0);
  EXPECT_EQ(fixed_loading, 0);
  EXPECT_GT(whole.size(), 9u);
  EXPECT_EQ(budgeted, whole);
  EXPECT_EQ(fixed, whole);
}

// The camera behind the followed unit frames a figure of the world's scale whole: one of 90 units
// (1.95 m at the collision world's 46.1 units to the metre) standing on the unit's place has its
// head and its feet in the view once the camera has settled, clear of the top edge and in the
// middle third across, with the ground well ahead of it in view too, whatever the heading and the
// ground height.
TEST_F(CameraManagerTest, TheFollowCameraFramesAFigureOfTheWorldsHeightWhole) {
  constexpr float FIGURE = 90.0f, AHEAD = 1500.0f;
  constexpr int32_t W = 1024, H = 768;
  main_camera.set_viewport(nullptr, nullptr, 0, 0, W - 1, H - 1);
  UnitAtSpot unit;
  manager.set_mode(0);
  ASSERT_EQ(manager.mode(), 0);
  const struct {
    D3DVECTOR at;
    float heading;
  } cases[] = {{{0, 0, 0}, 0.0f},
               {{6000, 15000, 141}, 1.5707964f},
               {{12000, 9000, -40}, -2.5f},
               {{30000, 30000, 1300}, 3.1415927f}};
  uint32_t now = 1000;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.at.x << ", " << c.at.y << ", " << c.at.z << " heading "
                                    << c.heading);
    UnitAtSpot::spot = c.at;
    CameraView turned = manager.camera(0).get_target();
    turned.heading = c.heading;
    manager.camera(0).start(turned, turned, now);
    manager.place_follow_camera(1);
    now += 5000;
    manager.camera(0).update(now);
    main_camera.set_view(manager.camera(0).get_saved());
    const D3DVECTOR head{c.at.x, c.at.y, c.at.z + FIGURE};
    const D3DVECTOR ahead{c.at.x + AHEAD * std::cos(c.heading), c.at.y + AHEAD * std::sin(c.heading), c.at.z};
    int32_t feet_x = 0, feet_y = 0, head_x = 0, head_y = 0, ahead_x = 0, ahead_y = 0;
    ASSERT_TRUE(main_camera.project_point(c.at, feet_x, feet_y, nullptr));
    ASSERT_TRUE(main_camera.project_point(head, head_x, head_y, nullptr));
    ASSERT_TRUE(main_camera.project_point(ahead, ahead_x, ahead_y, nullptr));
    for (const int32_t x : {feet_x, head_x}) {
      EXPECT_GT(x, W / 3);
      EXPECT_LT(x, W * 2 / 3);
    }
    EXPECT_GT(head_y, H / 10);
    EXPECT_LT(head_y, feet_y);
    EXPECT_LT(ahead_y, feet_y);
  }
}

}  // namespace
