// The command view on the OpenGL backend, in the sample's scenario 5: the view high over the French
// troop by the village, the translucent rectangle of a box being dragged, the selection circles of
// the troop once the box is let go, and the cursor frame at the mouse. The frames are written as
// PNG beside the test output.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "control/player_controller.h"
#include "engine3d/camera.h"
#include "engine3d/render_device.h"
#include "flow/battle.h"
#include "flow/sys.h"
#include "foundation/misc.h"
#include "game/game_date.h"
#include "nations/nation_array.h"
#include "platform/gpu/gpu.h"
#include "tests/support/png_image.h"
#include "tests/support/program_run.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"
#include "world/camera_manager.h"

namespace {

constexpr int SCREEN_W = 1024, SCREEN_H = 768;

class CommandViewGlTest : public ProgramRun {
 protected:
  CommandViewGlTest() { gpu_select_backend(GpuBackend::opengl); }
  ~CommandViewGlTest() override {
    battle.end(0);
    game_info.time_of_day = 0.0f;
  }
  static void button(bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    push(e);
  }
};

int luminance(uint32_t p) {
  return int(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3;
}

// The mean brightness of a rectangle of the frame.
double mean(const std::vector<uint32_t>& f, int x1, int y1, int x2, int y2) {
  double sum = 0;
  int n = 0;
  for (int y = std::max(0, y1); y <= std::min(SCREEN_H - 1, y2); ++y)
    for (int x = std::max(0, x1); x <= std::min(SCREEN_W - 1, x2); ++x, ++n)
      sum += luminance(f[size_t(y) * SCREEN_W + size_t(x)]);
  return n ? sum / n : 0.0;
}

// Pixels that differ clearly between two frames within a square around (x, y).
int changed(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int x, int y, int r) {
  int n = 0;
  for (int yy = std::max(0, y - r); yy <= std::min(SCREEN_H - 1, y + r); ++yy)
    for (int xx = std::max(0, x - r); xx <= std::min(SCREEN_W - 1, x + r); ++xx) {
      const size_t i = size_t(yy) * SCREEN_W + size_t(xx);
      n += std::abs(luminance(a[i]) - luminance(b[i])) > 24;
    }
  return n;
}

TEST_F(CommandViewGlTest, TheCommandViewShowsTheDragRectangleTheCirclesAndTheCursor) {
  ASSERT_NO_FATAL_FAILURE(start());
  game_info.time_of_day = 720.0f;
  battle.start(5, 1, 0);
  ASSERT_EQ(battle.enter_part(), 1) << battle.error;
  sys.set_state(AppState::playing);
  // The French troop the part's script made after the four heroes and before the English captain.
  const int french = nation_array.find_by_code("FRENCH");
  std::vector<Unit*> troop;
  const int32_t from = unit_array.find_by_type(int16_t(unit_res.find("MIRVALD")));
  const int32_t to = unit_array.find_by_type(int16_t(unit_res.find("ENGLISH_CAPTAIN")));
  for (int32_t r = from + 1; r < to; ++r)
    if (Unit* u = unit_array[r]; u && u->nation_recno == french) troop.push_back(u);
  ASSERT_EQ(troop.size(), 6u);
  ASSERT_TRUE(frames_until(
      [&] {
        return std::all_of(troop.begin(), troop.end(), [](const Unit* u) { return u->actor != nullptr; });
      },
      300));

  // Asked for until the part's start has let go of its own change of mode.
  ASSERT_TRUE(frames_until(
      [] {
        player_controller.set_mode(PlayerController::COMMAND_MODE);
        return player_controller.mode == PlayerController::COMMAND_MODE;
      },
      100));
  ASSERT_TRUE(frames_until([] { return player_controller.rts_phase == PlayerController::RTS_COMMAND; }, 200));
  // The view over the troop, from the south.
  D3DVECTOR centre{0, 0, 0};
  for (const Unit* u : troop) centre = centre + u->position * (1.0f / float(troop.size()));
  CameraView view = camera_manager.camera(PlayerController::RTS_CAMERA_MODE).get_target();
  view.target = centre;
  view.heading = float(std::numbers::pi / 2);
  view.distance = 900.0f;
  camera_manager.camera(PlayerController::RTS_CAMERA_MODE).start(view, view, Misc::now_ms());
  // The mouse rests away from the troop.
  ASSERT_NO_FATAL_FAILURE(move_mouse(850, 560));
  frames(4);
  const std::vector<uint32_t> plain = read_front(render_device.device);

  int32_t left = SCREEN_W, top = SCREEN_H, right = 0, bottom = 0;
  std::vector<std::pair<int32_t, int32_t>> feet;
  for (const Unit* u : troop) {
    int32_t x = 0, y = 0;
    ASSERT_TRUE(main_camera.project_point(u->position, x, y, nullptr));
    feet.emplace_back(x, y);
    left = std::min(left, x), right = std::max(right, x), top = std::min(top, y),
    bottom = std::max(bottom, y);
  }
  left -= 60, top -= 60, right += 60, bottom += 60;
  ASSERT_NO_FATAL_FAILURE(move_mouse(left, top));
  button(true);
  frames(2);  // the press clicks; held, the drag begins there
  ASSERT_NO_FATAL_FAILURE(move_mouse(right, bottom, false));
  frames(2);
  const std::vector<uint32_t> dragging = read_front(render_device.device);
  button(false);
  ASSERT_NO_FATAL_FAILURE(move_mouse(850, 560, false));
  frames(3);
  const std::vector<uint32_t> selected = read_front(render_device.device);
  save_test_frame("command_view",
                  contact_sheet({plain.data(), dragging.data(), selected.data()}, SCREEN_W, SCREEN_H, 1, 3));

  // The rectangle lightens the dragged area.
  EXPECT_GT(mean(dragging, left + 4, top + 4, right - 4, bottom - 4),
            mean(plain, left + 4, top + 4, right - 4, bottom - 4) + 40);
  // Every selected man shows his circle at his feet.
  for (size_t i = 0; i < feet.size(); ++i)
    EXPECT_GT(changed(plain, selected, feet[i].first, feet[i].second, 30), 20) << "unit " << i;
  // The cursor frame, an arrow, sits with its corner at (850, 560): white at rest ("POINT00"), and
  // fading through the click's frames after the press; the ground beside it stays dark.
  EXPECT_GT(mean(plain, 852, 564, 855, 571), 230.0);
  EXPECT_GT(mean(selected, 852, 564, 855, 571), 120.0);
  EXPECT_LT(mean(selected, 852, 564, 855, 571), mean(plain, 852, 564, 855, 571));
  EXPECT_LT(mean(plain, 835, 545, 846, 556), 120.0);
}

}  // namespace
