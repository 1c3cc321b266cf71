// The village workshop's progress bar on the OpenGL backend: the sample scenario entered, a ram
// ordered as the workshop screen orders it, and a free camera looking at the bar over the village
// from the south. The bar's gold fill, read back along its middle row, spans the elapsed share of the
// build time; the bar keeps its size on screen from near and from 900 away, and vanishes beyond 1000.
// The frames are written as PNG beside the test output.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "engine3d/camera.h"
#include "engine3d/render_device.h"
#include "flow/battle.h"
#include "flow/sys.h"
#include "foundation/frame_clock.h"
#include "game/game_date.h"
#include "game/place.h"
#include "items/facility_array.h"
#include "items/workshop.h"
#include "platform/gpu/gpu.h"
#include "tests/support/escorted_hero.h"
#include "tests/support/png_image.h"
#include "tests/support/program_run.h"
#include "units/unit_res.h"
#include "world/camera_manager.h"

namespace {

constexpr int SCREEN_W = 1024, SCREEN_H = 768;

class WorkshopBarGlTest : public ProgramRun {
 protected:
  WorkshopBarGlTest() { gpu_select_backend(GpuBackend::opengl); }
  ~WorkshopBarGlTest() override {
    battle.end(0);
    game_info.time_of_day = 0.0f;
  }
};

int channel(uint32_t p, int shift) {
  return int((p >> shift) & 0xFF);
}

// Gold: red well above blue, green between them.
bool gold(uint32_t p) {
  const int red = channel(p, 16), green = channel(p, 8), blue = channel(p, 0);
  return red > 110 && green > 45 && red > 2 * blue + 40 && green > blue + 25 && red > green;
}

// The most gold pixels on one row within 10 rows and 150 columns of the projected point.
int fill_width(const std::vector<uint32_t>& frame, int32_t x, int32_t y) {
  int best = 0;
  for (int row = std::max(0, y - 10); row <= std::min(SCREEN_H - 1, y + 10); ++row) {
    int n = 0;
    for (int col = std::max(0, x - 150); col <= std::min(SCREEN_W - 1, x + 150); ++col)
      n += gold(frame[size_t(row) * SCREEN_W + size_t(col)]);
    best = std::max(best, n);
  }
  return best;
}

TEST_F(WorkshopBarGlTest, TheBarShowsTheBuildsShareAtOneSizeOnScreenAndVanishesFarAway) {
  ASSERT_NO_FATAL_FAILURE(start());
  game_info.time_of_day = 720.0f;
  battle.start(1, 1, 0);
  ASSERT_EQ(battle.enter_part(), 1) << battle.error;
  sys.set_state(AppState::playing);
  EscortedHero escort;
  ASSERT_TRUE(escort.take_control());
  const int recno = facility_array.find_by_name("Village workshop");
  ASSERT_GT(recno, 0);
  Workshop& works = *facility_array[recno]->as_workshop();
  const Place* village = works.place();
  ASSERT_NE(village, nullptr);
  ASSERT_TRUE(works.order(unit_res.find("BATTERING_RAM"), 9999, "TEST", "TEST"));
  ASSERT_TRUE(frames_until([&] { return works.building >= 0 && works.bars_shown; }, 30));
  const int32_t build_ms = works.product_build_ms[0];
  ASSERT_GT(build_ms, 0);

  const D3DVECTOR at = village->position + D3DVECTOR{0.0f, 0.0f, Workshop::BAR_HEIGHT};
  camera_manager.set_follow_unit(0);
  camera_manager.set_mode(CameraManager::FREE_MODE);
  // Seen from the south at `distance`, the build `share` done: the frame and the fill's width.
  auto look = [&](float distance, float share, std::vector<uint32_t>& frame) {
    CameraView view = main_camera.current_view();
    view.target = at;
    view.heading = float(std::numbers::pi / 2);
    view.pitch = 0.2f;
    view.distance = distance;
    camera_manager.camera(CameraManager::FREE_MODE).start(view, view, 0);
    for (int i = 0; i < 3; ++i) {
      works.orders[works.building].start_ms = frame_clock.game_ms - uint32_t(float(build_ms) * share);
      frames(1);
    }
    int32_t x = 0, y = 0;
    EXPECT_TRUE(main_camera.project_point(at, x, y, nullptr));
    frame = read_front(render_device.device);
    return fill_width(frame, x, y);
  };
  std::vector<uint32_t> near_half, near_full, far_half, beyond;
  const int half = look(400.0f, 0.5f, near_half);
  const int full = look(400.0f, 0.97f, near_full);
  const int far = look(900.0f, 0.5f, far_half);
  const int gone = look(1300.0f, 0.5f, beyond);
  save_test_frame("workshop_bar",
                  contact_sheet({near_half.data(), near_full.data(), far_half.data(), beyond.data()},
                                SCREEN_W, SCREEN_H, 2, 2));

  ASSERT_GT(full, 20) << "no bar fill over the village";
  EXPECT_NEAR(double(half) / full, 0.5, 0.15) << half << " of " << full;
  EXPECT_NEAR(double(far) / half, 1.0, 0.25)
      << "the bar keeps its size on screen: " << far << " and " << half;
  EXPECT_LT(gone, 3) << "beyond 1000 the bar is hidden";
}

}  // namespace
