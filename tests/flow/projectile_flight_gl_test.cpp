// Projectiles in flight on the OpenGL backend, in the sample scenario played frame by frame through the
// main loop: the hero, given a bow, shoots an arrow that flies straight on with its trail; a unit made
// a cannon for the test fires a cannon ball at a crate on its arc. The frames are written as PNG
// beside the test output.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "control/player_controller.h"
#include "data/item_res.h"
#include "engine3d/camera.h"
#include "engine3d/render_device.h"
#include "flow/battle.h"
#include "flow/game.h"
#include "flow/sys.h"
#include "game/game_date.h"
#include "game/profile_array.h"
#include "items/item.h"
#include "items/item_array.h"
#include "items/throw_item.h"
#include "items/throw_item_array.h"
#include "items/unit_equipment.h"
#include "platform/gpu/gpu.h"
#include "tests/support/free_camera_view.h"
#include "tests/support/program_run.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"
#include "world/camera_manager.h"
#include "world/weapon_trail.h"
#include "world/world_imports.h"

namespace {

constexpr int SCREEN_W = 1024, SCREEN_H = 768;

class ProjectileFlightGlTest : public ProgramRun {
 protected:
  ProjectileFlightGlTest() { gpu_select_backend(GpuBackend::opengl); }
  ~ProjectileFlightGlTest() override {
    world_imports.player_update = update_;
    throw_item_array.deinit();
    battle.end(0);
    profile_array.discard();
    game_info.time_of_day = 0.0f;
  }
  void start_village() {
    ProgramRun::start();
    profile_array.init(0);
    game_info.time_of_day = 720.0f;
    battle.start(1, 1, 0);
    ASSERT_EQ(battle.enter_part(), 1) << battle.error;
    sys.set_state(AppState::playing);
    // The part's script hands over to the next part after a while of play: this keeps it.
    world_imports.player_update = [] { game.scenario.requested = game.scenario.current; };
    // The free camera shows the flight, not the hero's.
    player_controller.set_controlled_unit(0);
  }
  // The free camera looking at a point from the south.
  static void look_at(const D3DVECTOR& at, float distance, float pitch) {
    free_camera_look_at(at, distance, pitch);
  }
  static Unit* unit_of_type(const char* name) {
    for (int32_t n = 1; n <= unit_array.size(); ++n)
      if (Unit* u = unit_array[n]; u && std::string(unit_res[u->unit_type]->name) == name) return u;
    return nullptr;
  }
  static int changed(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
    return n;
  }

 private:
  decltype(world_imports.player_update.get()) update_ = world_imports.player_update.get();
};

TEST_F(ProjectileFlightGlTest, AnArrowFliesOnWithItsTrail) {
  ASSERT_NO_FATAL_FAILURE(start_village());
  Unit* hero = unit_of_type("ZERA_OF_VOL");
  ASSERT_NE(hero, nullptr);
  ASSERT_NE(hero->equipment, nullptr);
  // A bow gives the arrow its range; the part's script gave the arrows.
  const int16_t bow = item_res.find("BOW");
  ASSERT_GT(bow, 0);
  ASSERT_EQ(hero->use_item(bow, 1, int16_t(item_res[bow]->min_level), 0), 1);
  ASSERT_GT(hero->equipment->count_item(item_res.find("ARROW")), 0);
  look_at(D3DVECTOR{hero->position.x + 250.0f, hero->position.y, hero->position.z + 120.0f}, 600.0f, 0.3f);
  ASSERT_TRUE(frames_until([&] { return hero->actor != nullptr; }, 300));
  frames(5);
  const std::vector<uint32_t> before = read_front(render_device.device);

  const int32_t shot = throw_item_array.add(hero->recno, 13);
  ASSERT_GT(shot, 0);
  throw_item_array.launch_pending(hero->recno, 0, D3DVECTOR{1.0f, 0.0f, 0.0f}, D3DVECTOR{0.0f, 0.0f, 120.0f});
  const ThrowItem* t = throw_item_array[shot];
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->range, 1400) << "the bow's range, in full";
  ASSERT_NE(t->trail, nullptr);
  EXPECT_NE(t->trail->actor, nullptr) << "the arrow type's two trail points make a ribbon";
  const int32_t arrow = t->item;
  const D3DVECTOR from = item_array[arrow]->position;
  frames(3);
  ASSERT_NE(throw_item_array[shot], nullptr) << "still flying";
  const Item& flying = *item_array[arrow];
  EXPECT_GT(flying.position.x - from.x, 30.0f) << "it flies the way it was shot";
  EXPECT_LT(std::fabs(flying.position.y - from.y), 5.0f);
  EXPECT_TRUE(throw_item_array[shot]->trail->active);
  const std::vector<uint32_t> in_flight = read_front(render_device.device);
  EXPECT_GT(changed(before, in_flight), 50) << "the arrow and its trail are drawn";
  save_test_frame("arrow_in_flight",
                  contact_sheet({before.data(), in_flight.data()}, SCREEN_W, SCREEN_H, 2, 2));
}

TEST_F(ProjectileFlightGlTest, ACannonBallArcsOntoACrate) {
  ASSERT_NO_FATAL_FAILURE(start_village());
  Unit* gunner = unit_of_type("BRUL_DE_KOVS");
  ASSERT_NE(gunner, nullptr);
  const int32_t crate = item_array.find_by_code("CRATE");
  ASSERT_GT(crate, 0);
  // The gunner's type becomes a cannon firing cannon balls, for this test only.
  UnitType& type = *unit_res.get(gunner->unit_type);
  const int16_t kind = type.kind, ammo = type.ammo_item;
  type.kind = ShotUnit::KIND_CANNON;
  type.ammo_item = item_res.find("CANNON_BALL");
  ASSERT_GT(type.ammo_item, 0);
  const D3DVECTOR target = item_array[crate]->position;
  // The first part of the arc, beside the gunner.
  const float gap = std::hypot(target.x - gunner->position.x, target.y - gunner->position.y);
  const float ahead = std::min(gap * 0.3f, 1200.0f);
  look_at(D3DVECTOR{gunner->position.x + (target.x - gunner->position.x) * ahead / gap,
                    gunner->position.y + (target.y - gunner->position.y) * ahead / gap,
                    gunner->position.z + 300.0f},
          1400.0f, 0.2f);
  ASSERT_TRUE(frames_until([&] { return gunner->actor != nullptr && item_array[crate]->active; }, 300));
  frames(5);
  gunner->aim_unit = 0;
  gunner->aim_item = int16_t(crate);

  const int32_t shot = throw_item_array.add(gunner->recno, 19);
  ASSERT_GT(shot, 0);
  ASSERT_EQ(throw_item_array[shot]->kind, ThrowItem::CANNON_BALL);
  throw_item_array.launch_pending(gunner->recno, 0, D3DVECTOR{1.0f, 0.0f, 0.0f}, D3DVECTOR{0.0f, 0.0f, 0.0f});
  type.kind = kind;
  type.ammo_item = ammo;
  const int32_t ball = throw_item_array[shot]->item;
  ASSERT_GT(ball, 0);
  EXPECT_EQ(item_array[ball]->item_type, item_res.find("CANNON_BALL"));
  const D3DVECTOR from = item_array[ball]->position;
  const float to_target = std::hypot(target.x - from.x, target.y - from.y);
  std::vector<std::vector<uint32_t>> sheet;
  float highest = from.z, nearest = to_target;
  for (int step = 0; step < 4 && throw_item_array[shot]; ++step) {
    frames(12);
    if (const Item* b = item_array[ball]; b && throw_item_array[shot]) {
      highest = std::max(highest, b->position.z);
      nearest = std::min(nearest, std::hypot(target.x - b->position.x, target.y - b->position.y));
      // The camera follows the ball.
      look_at(b->position, 400.0f, 0.1f);
      frames(1);
    }
    sheet.push_back(read_front(render_device.device));
  }
  EXPECT_GT(highest - from.z, 50.0f) << "the ball climbs on its arc";
  EXPECT_LT(nearest, to_target * 0.7f) << "towards the crate";
  while (sheet.size() < 4) sheet.push_back(sheet.back());
  save_test_frame("cannon_ball_arc",
                  contact_sheet({sheet[0].data(), sheet[1].data(), sheet[2].data(), sheet[3].data()},
                                SCREEN_W, SCREEN_H, 2, 2));
}

}  // namespace
