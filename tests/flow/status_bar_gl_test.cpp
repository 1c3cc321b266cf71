// Life bars and name labels over the keep's garrison on the OpenGL backend: the sample scenario
// entered, the part's hero carried beside the garrison's captain and a free camera looking down at
// the captain from the south, above the keep's walls. The bar's fill, read back along its middle row, spans
// the share of the captain's hit points: full, then half with the frame's dark end beside it. The frames are
// written as PNG beside the test output.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "engine3d/camera.h"
#include "engine3d/render_device.h"
#include "flow/battle.h"
#include "flow/sys.h"
#include "game/game_date.h"
#include "platform/gpu/gpu.h"
#include "tests/support/escorted_hero.h"
#include "tests/support/png_image.h"
#include "tests/support/program_run.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_status_bar.h"
#include "world/camera_manager.h"

namespace {

constexpr int SCREEN_W = 1024, SCREEN_H = 768;

class StatusBarGlTest : public ProgramRun {
 protected:
  StatusBarGlTest() { gpu_select_backend(GpuBackend::opengl); }
  ~StatusBarGlTest() override {
    battle.end(0);
    game_info.time_of_day = 0.0f;
  }
};

struct BarRow {
  int fill = 0;  // pixels of the red or blue fill
  int dark = 0;  // pixels of the frame's dim end (dark over the ground), right of the fill
};

int channel(uint32_t p, int shift) {
  return int((p >> shift) & 0xFF);
}

// The bar's middle row near the projected point: the row (within 3 of y) with the most fill pixels,
// counted within 80 pixels either side of x.
BarRow read_bar(const std::vector<uint32_t>& frame, int32_t x, int32_t y) {
  BarRow best;
  for (int row = std::max(0, y - 3); row <= std::min(SCREEN_H - 1, y + 3); ++row) {
    BarRow r;
    int last_fill = -1;
    for (int col = std::max(0, x - 80); col <= std::min(SCREEN_W - 1, x + 80); ++col) {
      const uint32_t p = frame[size_t(row) * SCREEN_W + size_t(col)];
      const int red = channel(p, 16), green = channel(p, 8), blue = channel(p, 0);
      if (std::max(red, blue) > 90 && std::max(red, blue) > 2 * green) {
        ++r.fill;
        last_fill = col;
      }
    }
    if (last_fill >= 0)
      for (int col = last_fill + 1; col <= std::min(SCREEN_W - 1, x + 80); ++col) {
        const uint32_t p = frame[size_t(row) * SCREEN_W + size_t(col)];
        if (std::max({channel(p, 16), channel(p, 8), channel(p, 0)}) < 100)
          ++r.dark;
        else
          break;
      }
    if (r.fill > best.fill) best = r;
  }
  return best;
}

TEST_F(StatusBarGlTest, TheCaptainsBarFollowsHisHitPointsAndHisMenCarryLabels) {
  ASSERT_NO_FATAL_FAILURE(start());
  game_info.time_of_day = 720.0f;
  battle.start(1, 1, 0);
  ASSERT_EQ(battle.enter_part(), 1) << battle.error;
  sys.set_state(AppState::playing);
  EscortedHero escort;
  ASSERT_TRUE(escort.take_control());
  const int32_t recno = unit_array.find_by_name("Captain Edric");
  ASSERT_GT(recno, 0);
  Unit& captain = *unit_array[recno];
  ASSERT_TRUE(frames_until([&] { return captain.actor != nullptr; }, 300));
  EscortedHero::beside = &captain;
  EscortedHero::offset = D3DVECTOR{300.0f, -300.0f, 0.0f};

  // The free camera looks down at the captain from the south, above the walls.
  camera_manager.set_follow_unit(0);
  camera_manager.set_mode(CameraManager::FREE_MODE);
  auto look = [&] {
    CameraView view = main_camera.current_view();
    view.target = captain.position + D3DVECTOR{0.0f, 0.0f, 80.0f};
    view.heading = float(std::numbers::pi / 2);
    view.pitch = 1.1f;
    view.distance = 300.0f;
    camera_manager.camera(CameraManager::FREE_MODE).start(view, view, 0);
  };
  look();
  frames(10);
  ASSERT_NE(captain.status_bar, nullptr);
  EXPECT_EQ(captain.status_bar->bar_shown, 1);
  int labelled = 0, members = 0;
  for (int32_t r = 1; r <= unit_array.size(); ++r) {
    if (unit_array.is_deleted(r)) continue;
    const Unit* u = unit_array[r];
    if (u->leader_recno != recno || !u->status_bar || !u->actor) continue;
    ++members;
    labelled += u->status_bar->label_shown && u->status_bar->label_sprite;
  }
  EXPECT_GT(members, 0);
  EXPECT_EQ(labelled, members) << "every man of the captain's troop carries his label";

  auto bar_point = [&](int32_t& x, int32_t& y) {
    const D3DVECTOR at = captain.position + D3DVECTOR{0.0f, 0.0f, UnitStatusBar::bar_height(captain)};
    return main_camera.project_point(at, x, y, nullptr);
  };
  captain.hit_point = captain.max_hit_point();
  look();
  frames(3);
  int32_t x = 0, y = 0;
  ASSERT_TRUE(bar_point(x, y));
  const std::vector<uint32_t> full_frame = read_front(render_device.device);
  const BarRow full = read_bar(full_frame, x, y);

  captain.hit_point = captain.max_hit_point() / 2;
  look();
  frames(3);
  ASSERT_TRUE(bar_point(x, y));
  const std::vector<uint32_t> half_frame = read_front(render_device.device);
  const BarRow half = read_bar(half_frame, x, y);
  save_test_frame("status_bars",
                  contact_sheet({full_frame.data(), half_frame.data()}, SCREEN_W, SCREEN_H, 1, 2));

  ASSERT_GT(full.fill, 10) << "no bar fill near " << x << " " << y;
  EXPECT_NEAR(double(half.fill) / full.fill, 0.5, 0.15) << half.fill << " of " << full.fill;
  EXPECT_GT(half.dark, full.dark + full.fill / 4) << "the emptied half shows the frame";
}

}  // namespace
