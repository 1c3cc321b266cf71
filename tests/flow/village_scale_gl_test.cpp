// The people against the village on the OpenGL backend: the sample scenario entered, its hero
// stood beside the door of a village house and seen from the square. What the hero's drawing adds to
// the frame (the frame with him against the frame without him) reaches above the middle of the door
// and stays below its lintel: he stands at a person's height beside it. The frame is written as PNG
// beside the test output.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "control/player_controller.h"
#include "engine3d/camera.h"
#include "engine3d/render_device.h"
#include "flow/battle.h"
#include "flow/sys.h"
#include "game/game_date.h"
#include "game/profile_array.h"
#include "items/item.h"
#include "items/item_array.h"
#include "tests/engine3d/pixel_space.h"
#include "tests/support/png_image.h"
#include "tests/support/program_run.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"
#include "world/camera_manager.h"
#include "world/light_system.h"

namespace {

constexpr int SCREEN_W = 1024, SCREEN_H = 768;
// The house model's door: its outer face this far in front of the house's centre, its lintel this
// high above the house's ground (sample/models/HOUSE.txt).
constexpr float DOOR_FRONT = 183.0f, DOOR_TOP = 110.0f;

struct Village {
  float x = 0, y = 0, radius = 0;
};

// The village line of the sample valley's source: centre, radius and houses.
Village sample_village() {
  std::ifstream in(source_dir() / "sample/maps/VALLEY.txt");
  std::string line;
  Village v;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key;
    if (words >> key && key == "village") words >> v.x >> v.y >> v.radius;
  }
  return v;
}

class VillageScaleGlTest : public ProgramRun {
 protected:
  VillageScaleGlTest() { gpu_select_backend(GpuBackend::opengl); }
  ~VillageScaleGlTest() override {
    battle.end(0);
    profile_array.discard();
    game_info.time_of_day = 0.0f;
  }
  static int brightness(uint32_t c) { return int((c >> 16 & 255) + (c >> 8 & 255) + (c & 255)); }
  // The highest and lowest rows where two frames differ within the columns left..right (what
  // sways in the wind elsewhere stays out).
  static void changed_rows(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int left,
                           int right, int& top, int& bottom) {
    top = SCREEN_H;
    bottom = -1;
    for (int y = 0; y < SCREEN_H; ++y)
      for (int x = std::max(0, left); x <= std::min(SCREEN_W - 1, right); ++x) {
        const size_t i = size_t(y) * SCREEN_W + size_t(x);
        if (std::abs(brightness(a[i]) - brightness(b[i])) <= 40) continue;
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  }
};

TEST_F(VillageScaleGlTest, TheHeroBesideAHouseDoorStandsBelowItsLintel) {
  ASSERT_NO_FATAL_FAILURE(start());
  profile_array.init(0);
  battle.start(1, 1, 0);
  ASSERT_EQ(battle.enter_part(), 1) << battle.error;
  // The part's hero is let go: the free camera is this test's.
  player_controller.set_controlled_unit(0);
  sys.set_state(AppState::playing);
  frame();
  game_info.time_of_day = 720.0f;
  light_system.apply_time(DayClock{720.0f, 0.0f, 1440.0f});

  Unit* hero = unit_array[unit_array.main_character];
  ASSERT_NE(hero, nullptr);
  ASSERT_TRUE(frames_until([&] { return hero->actor != nullptr && hero->in_scene; }, 300));
  const UnitType* type = unit_res[hero->unit_type];
  ASSERT_NE(type, nullptr);

  // The first house stands east of the village's centre, its door facing the square (west).
  const Village village = sample_village();
  ASSERT_GT(village.radius, 0.0f);
  const float door_x = village.x + village.radius * 0.6f - DOOR_FRONT, door_y = village.y;
  // The village's ground: where the potions on its square lie.
  const Item* potion = item_array[item_array.find_by_code("POTION_HEAL")];
  ASSERT_NE(potion, nullptr);
  const float ground = potion->position.z;
  const auto stand = [&](float x, float y) {
    hero->set_position(x, y, ground);
    frames(20);
  };
  stand(door_x - 20.0f, door_y + 55.0f);

  // The free camera on the square, looking east at the door from a person's eye height.
  CameraView view = main_camera.current_view();
  view.target = D3DVECTOR{door_x, door_y + 30.0f, ground + 55.0f};
  view.heading = 0.0f;
  view.pitch = 0.0f;
  view.distance = 420.0f;
  camera_manager.camera(CameraManager::FREE_MODE).start(view, view, 0);
  main_camera.set_view(view);
  frames(10);
  const std::vector<uint32_t> with_hero = read_front(render_device.device);
  int32_t x = 0, lintel = 0, sill = 0, mid = 0;
  ASSERT_TRUE(main_camera.project_point(D3DVECTOR{door_x, door_y, ground + DOOR_TOP}, x, lintel, nullptr));
  ASSERT_TRUE(main_camera.project_point(D3DVECTOR{door_x, door_y, ground + DOOR_TOP / 2}, x, mid, nullptr));
  ASSERT_TRUE(main_camera.project_point(D3DVECTOR{door_x, door_y, ground}, x, sill, nullptr));
  int32_t hero_x = 0, hero_y = 0;
  ASSERT_TRUE(main_camera.project_point(hero->position, hero_x, hero_y, nullptr));

  // The same view with the hero far away.
  stand(door_x - 3000.0f, door_y + 3000.0f);
  camera_manager.camera(CameraManager::FREE_MODE).start(view, view, 0);
  main_camera.set_view(view);
  frames(10);
  const std::vector<uint32_t> without_hero = read_front(render_device.device);
  save_test_frame("village_hero_at_door",
                  contact_sheet({with_hero.data(), without_hero.data()}, SCREEN_W, SCREEN_H, 2, 2));

  int top = 0, bottom = 0;
  changed_rows(with_hero, without_hero, hero_x - 80, hero_x + 80, top, bottom);
  ASSERT_GE(bottom, 0) << "the hero is drawn";
  EXPECT_GT(top, lintel) << "his head stays below the door's lintel";
  EXPECT_LT(top, mid) << "and above the middle of the door";
  EXPECT_NEAR(bottom, sill, 25) << "he stands on the door's ground";
  EXPECT_LE(type->height, int(DOOR_TOP));
}

}  // namespace
