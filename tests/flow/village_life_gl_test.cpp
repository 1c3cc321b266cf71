// The village's life on the OpenGL backend: the sample scenario's first part entered over a copy of
// the sample data and played frame by frame. A soldier of the keep carried beside a horse of the
// village makes it rear; carried among the villagers, he scatters them. The soldier himself does not
// think, so that he stays where he is put. The frames are written as PNG beside the test output.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine3d/camera.h"
#include "engine3d/render_device.h"
#include "flow/battle.h"
#include "flow/sys.h"
#include "foundation/frame_clock.h"
#include "game/game_date.h"
#include "nations/nation_array.h"
#include "platform/gpu/gpu.h"
#include "tests/support/escorted_hero.h"
#include "tests/support/program_run.h"
#include "units/unit.h"
#include "units/unit_action.h"
#include "units/unit_action_queue.h"
#include "units/unit_array.h"
#include "units/unit_orders.h"
#include "units/units_imports.h"
#include "world/camera_manager.h"

namespace {

constexpr int SCREEN_W = 1024, SCREEN_H = 768;
constexpr int16_t EXTRA1 = 108, EXTRA2 = 109;  // the actions SPECIAL_MOVEMENT plays

// One unit kept from thinking while the others go on; the think slot is given back at the end.
struct OneAsleep {
  static inline int32_t asleep = 0;
  static inline decltype(units_imports.think.get()) think = nullptr;
  explicit OneAsleep(int32_t unit) {
    asleep = unit;
    think = units_imports.think.get();
    units_imports.think = [](int32_t script, Unit& u) {
      return u.recno == asleep ? int32_t{1} : think(script, u);
    };
  }
  ~OneAsleep() {
    units_imports.think = think;
    asleep = 0;
  }
  OneAsleep(const OneAsleep&) = delete;
  OneAsleep& operator=(const OneAsleep&) = delete;
};

class VillageLifeGlTest : public ProgramRun {
 protected:
  VillageLifeGlTest() { gpu_select_backend(GpuBackend::opengl); }
  ~VillageLifeGlTest() override { battle.end(0); }

  // Part 1 by day, in play, with the hero Belmor under the player's control.
  void enter(EscortedHero& escort) {
    ASSERT_NO_FATAL_FAILURE(start());
    game_info.time_of_day = 720.0f;
    battle.start(1, 1, 0);
    ASSERT_EQ(battle.enter_part(), 1) << battle.error;
    sys.set_state(AppState::playing);
    ASSERT_TRUE(escort.take_control());
    // The keep's side is the village's enemy.
    const int french = nation_array.find_by_code("FRENCH"), english = nation_array.find_by_code("ENGLISH");
    ASSERT_GT(french, 0);
    ASSERT_GT(english, 0);
    nation_array[french]->set_hostile(english, true);
    nation_array[english]->set_hostile(french, true);
    camera_manager.set_follow_unit(0);
    camera_manager.set_mode(CameraManager::FREE_MODE);
  }
  static Unit* named(const char* name) { return unit_array[unit_array.find_by_name(name)]; }
  static void carry(Unit& u, float x, float y) { u.set_position(x, y, u.position.z); }
  static void look_at(const D3DVECTOR& at, float heading, float distance) {
    CameraView view = main_camera.current_view();
    view.target = at + D3DVECTOR{0.0f, 0.0f, 60.0f};
    view.heading = heading;
    view.pitch = 0.5f;
    view.distance = distance;
    camera_manager.camera(CameraManager::FREE_MODE).start(view, view, 0);
  }
  static float dist(const Unit& a, const Unit& b) {
    return std::hypot(a.position.x - b.position.x, a.position.y - b.position.y);
  }
};

// A soldier of the keep 78 from a horse of the village: within a few seconds the horse rears (EXTRA2)
// at him; a horse with no enemy near never does.
TEST_F(VillageLifeGlTest, AHorseRearsAtAnEnemyCloseBy) {
  EscortedHero escort;
  ASSERT_NO_FATAL_FAILURE(enter(escort));
  Unit* horse = named("Horse Ash");
  Unit* other = named("Horse Bay");
  Unit* soldier = named("Soldier Hale");
  ASSERT_TRUE(horse && other && soldier);
  const OneAsleep soldier_asleep(soldier->recno);
  escort.beside = horse;
  escort.offset = D3DVECTOR{-600.0f, 0.0f, 0.0f};
  ASSERT_TRUE(frames_until([&] { return horse->actor && other->actor; }, 300));
  carry(*soldier, horse->position.x + 60.0f, horse->position.y - 50.0f);
  ASSERT_TRUE(frames_until([&] { return soldier->actor != nullptr; }, 300));
  ASSERT_LT(dist(*soldier, *horse), 100.0f);
  ASSERT_GT(dist(*soldier, *other), 200.0f);
  look_at(horse->position, 0.3f, 500.0f);
  bool other_reared = false;
  std::vector<std::vector<uint32_t>> shots;
  // He keeps still: his orders and task go, and he is carried back should his body drift.
  soldier->task = UnitTask{};
  stop_all_order(soldier->recno);
  const D3DVECTOR stand = soldier->position;
  const bool reared = frames_until(
      [&] {
        if (std::hypot(soldier->position.x - stand.x, soldier->position.y - stand.y) > 20.0f)
          carry(*soldier, stand.x, stand.y);
        other_reared |= other->action == EXTRA2;
        return horse->action == EXTRA2;
      },
      600);
  ASSERT_TRUE(reared) << "action " << horse->action << " queued "
                      << (horse->action_queue ? horse->action_queue->current.type : -1) << " think time "
                      << horse->ai_think_time << " now " << frame_clock.game_ms << " enemy at "
                      << dist(*soldier, *horse) << " found " << horse->find_target("E", 100, false, 0, 0, 0);
  shots.push_back(read_front(render_device.device));
  frames(12);
  shots.push_back(read_front(render_device.device));
  frames(12);
  shots.push_back(read_front(render_device.device));
  EXPECT_FALSE(other_reared);
  EXPECT_GT(horse->anim_entry, 0) << "the group has a record for EXTRA2";
  save_test_frame("horse_rears", contact_sheet({shots[0].data(), shots[1].data(), shots[2].data()}, SCREEN_W,
                                               SCREEN_H, 2, 3));
}

// A soldier of the keep set down among the villagers: within ten seconds of game time every villager
// within 500 of him has been sent off by a scatter (a move by an offset whose height lies 101 to 500
// below, which a stroll never gives) or has cowered (EXTRA1), and at least one has left his spot.
TEST_F(VillageLifeGlTest, VillagersScatterFromASoldierOfTheKeep) {
  EscortedHero escort;
  ASSERT_NO_FATAL_FAILURE(enter(escort));
  Unit* soldier = named("Soldier Penn");
  ASSERT_NE(soldier, nullptr);
  std::vector<Unit*> folk;
  for (const char* name : {"Villager Ada", "Villager Bert", "Villager Cora", "Villager Dunn"}) {
    Unit* u = named(name);
    ASSERT_NE(u, nullptr) << name;
    folk.push_back(u);
  }
  const OneAsleep soldier_asleep(soldier->recno);
  escort.beside = soldier;
  escort.offset = D3DVECTOR{0.0f, -900.0f, 0.0f};
  // Between Ada and Dunn, on the lane crossing west of the square.
  carry(*soldier, 10260.0f, 12760.0f);
  ASSERT_TRUE(skim_until(
      [&] {
        return soldier->actor && std::all_of(folk.begin(), folk.end(), [](Unit* u) { return u->actor; });
      },
      300));
  std::vector<Unit*> near;
  std::vector<D3DVECTOR> spot;
  for (Unit* u : folk)
    if (dist(*u, *soldier) < 500.0f) near.push_back(u), spot.push_back(u->position);
  ASSERT_GE(near.size(), 2u);
  look_at(soldier->position, 1.5708f, 1100.0f);
  frames(2);
  std::vector<std::vector<uint32_t>> shots{read_front(render_device.device)};
  std::vector<bool> scattered(near.size());
  bool one_left = false;
  const int frames_in_10s = int(10000 / FRAME_MS);
  for (int i = 0; i < frames_in_10s; ++i) {
    // The frames kept as shots are drawn; the others pass as on a slower machine.
    const bool shot = i == frames_in_10s / 3 || i == frames_in_10s * 2 / 3;
    if (shot)
      frame();
    else
      skim_frame(i);
    for (size_t k = 0; k < near.size(); ++k) {
      const Unit& u = *near[k];
      if (u.action == EXTRA1) scattered[k] = true;
      if (u.action_queue) {
        const UnitAction& a = u.action_queue->current;
        if (a.type == UnitAction::MOVE_TO_RELATIVE_TARGET && a.p3 <= -101 && a.p3 >= -500)
          scattered[k] = true;
      }
      one_left |= std::hypot(u.position.x - spot[k].x, u.position.y - spot[k].y) > 60.0f;
    }
    if (shot) shots.push_back(read_front(render_device.device));
  }
  for (size_t k = 0; k < near.size(); ++k) EXPECT_TRUE(scattered[k]) << near[k]->name;
  EXPECT_TRUE(one_left);
  save_test_frame("villagers_scatter", contact_sheet({shots[0].data(), shots[1].data(), shots[2].data()},
                                                     SCREEN_W, SCREEN_H, 2, 3));
}

}  // namespace
