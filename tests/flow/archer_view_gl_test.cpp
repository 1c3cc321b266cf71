// An archer of the keep in the sample scenario, played frame by frame through the main loop on the
// OpenGL backend: a footman of the other side is carried up to him, and the archer's own AI backs
// him away before he shoots. The frames are written as PNG beside the test output.
#include <algorithm>
#include <cmath>
#include <vector>

#include "control/player_controller.h"
#include "engine3d/camera.h"
#include "flow/battle.h"
#include "flow/game.h"
#include "flow/sys.h"
#include "items/throw_item_array.h"
#include "models/actor.h"
#include "platform/gpu/gpu.h"
#include "tests/support/escorted_hero.h"
#include "tests/support/program_run.h"
#include "units/action_codes.h"
#include "units/unit.h"
#include "units/unit_action.h"
#include "units/unit_action_queue.h"
#include "units/unit_array.h"
#include "units/units_imports.h"
#include "world/camera_manager.h"
#include "world/world_imports.h"

namespace {

constexpr int SCREEN_W = 1024, SCREEN_H = 768;

// Only one unit thinks; the others stand where the test puts them. The slot is given back at the end.
struct OneThinker {
  static inline int32_t unit = 0;
  static inline decltype(units_imports.think.get()) think = nullptr;
  explicit OneThinker(int32_t recno) {
    unit = recno;
    think = units_imports.think.get();
    units_imports.think = [](int32_t script, Unit& u) { return u.recno == unit ? think(script, u) : 1; };
  }
  ~OneThinker() { units_imports.think = think; }
  OneThinker(const OneThinker&) = delete;
  OneThinker& operator=(const OneThinker&) = delete;
};

class ArcherViewGlTest : public ProgramRun {
 protected:
  ArcherViewGlTest() { gpu_select_backend(GpuBackend::opengl); }
  ~ArcherViewGlTest() override { battle.end(0); }
  static void carry(Unit& u, const D3DVECTOR& to) {
    u.actor->set_position(to);
    u.body_moved(to);
  }
  // The unit a SHOOT order in the queue aims at; 0 none.
  static int32_t shot_at(const Unit& u) {
    if (!u.action_queue) return 0;
    if (u.action_queue->current.type == UnitAction::SHOOT) return u.action_queue->current.p2;
    for (const UnitAction& a : u.action_queue->queued)
      if (a.type == UnitAction::SHOOT) return a.p2;
    return 0;
  }
  static int32_t shots_of(int32_t shooter) {
    int32_t n = 0;
    for (int32_t i = 1; i <= throw_item_array.size(); ++i)
      if (const ThrowItem* t = throw_item_array[i]; t && t->shooter == shooter) ++n;
    return n;
  }
};

TEST_F(ArcherViewGlTest, AnArcherBacksAwayFromAFootmanAndThenShoots) {
  ASSERT_NO_FATAL_FAILURE(start());
  game_info.time_of_day = 720.0f;
  battle.start(1, 1, 0);
  ASSERT_EQ(battle.enter_part(), 1) << battle.error;
  sys.set_state(AppState::playing);
  // The hero is carried along 1700 from the archer: the archer stays in the nearest update tier and
  // the hero beyond its reach.
  EscortedHero escort;
  ASSERT_TRUE(escort.take_control());
  Unit* archer = unit_array[unit_array.find_by_name("Archer Wyn")];
  Unit* footman = unit_array[unit_array.find_by_name("Soldier Roul")];
  ASSERT_TRUE(archer && footman);
  const OneThinker only_the_archer(archer->recno);
  ASSERT_TRUE(frames_until([&] { return archer->actor && footman->actor && archer->in_scene; }, 300));
  frames(5);

  // The archer leaves his troop and is carried onto the open ground 150 in front of the footman, at
  // the village's southern edge: inside range 1.
  archer->leave_leader();
  const float f = footman->facing;
  carry(*archer, footman->position + D3DVECTOR{std::cos(f) * 150.0f, std::sin(f) * 150.0f, 0.0f});
  escort.offset = D3DVECTOR{std::cos(f) * 1700.0f, std::sin(f) * 1700.0f, 0.0f};
  escort.beside = archer;
  auto distance = [&] {
    return std::hypot(archer->position.x - footman->position.x, archer->position.y - footman->position.y);
  };
  CameraView view = main_camera.current_view();
  auto look = [&] {
    view.target = (archer->position + footman->position) * 0.5f + D3DVECTOR{0.0f, 0.0f, 90.0f};
    view.heading = archer->facing + 1.5707963f;
    view.pitch = 0.35f;
    view.distance = 900.0f;
    camera_manager.camera(CameraManager::FREE_MODE).start(view, view, 0);
  };
  camera_manager.set_follow_unit(0);
  camera_manager.set_mode(CameraManager::FREE_MODE);
  look();
  frames(2);
  const std::vector<uint32_t> start_frame = read_front(render_device.device);
  const int32_t shots_before = shots_of(archer->recno);

  // He moves off first, and shoots only once beyond range 1.
  bool shot_while_close = false, backed = false, ordered = false;
  int32_t target = 0;
  std::vector<uint32_t> backing, shooting;
  const bool released = frames_until(
      [&] {
        look();
        if (const int32_t t = shot_at(*archer)) {
          ordered = true;
          target = t;
          if (distance() < 250.0f) shot_while_close = true;
        }
        if (!backed && distance() > 250.0f) {
          backed = true;
          backing = read_front(render_device.device);
        }
        if (ordered && shooting.empty() && archer->action >= act::SHTLOAD && archer->action <= act::SHTIDLEH)
          shooting = read_front(render_device.device);
        return shots_of(archer->recno) > shots_before;
      },
      900);
  EXPECT_TRUE(backed) << "distance " << distance();
  EXPECT_TRUE(ordered);
  EXPECT_TRUE(archer->is_hostile_to(int16_t(target))) << "shot at " << target;
  EXPECT_FALSE(shot_while_close);
  EXPECT_TRUE(released) << "action " << archer->action;
  frames(3);
  if (backing.empty()) backing = read_front(render_device.device);
  if (shooting.empty()) shooting = read_front(render_device.device);
  save_test_frame(
      "archer_backs_and_shoots",
      contact_sheet({start_frame.data(), backing.data(), shooting.data()}, SCREEN_W, SCREEN_H, 1, 3));
}

}  // namespace
