// Dialog boxes over the sample data, drawn headless through OpenGL at 1024 x 768 and read back: a
// line half typed out with its speaker's name picked out and his portrait, and a question with a
// disabled and a hovered answer. Frames are written as PNG files beside the test output; the line
// is compared with the reference beside this test.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "control/cut_scene_interface.h"
#include "engine3d/render_device.h"
#include "engine3d/tex_dir.h"
#include "engine3d/texture_array.h"
#include "foundation/async_reader.h"
#include "foundation/frame_clock.h"
#include "foundation/game_set.h"
#include "game/display_mode.h"
#include "gui/bmp_res.h"
#include "gui/font_2d.h"
#include "gui/interface_res.h"
#include "gui/renderer_2d.h"
#include "media/mouse_key.h"
#include "platform/os/os_path.h"
#include "script/dialog_box_manager.h"
#include "tests/engine3d/pixel_space.h"
#include "tests/gui/screen_2d_frame.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/gl_device.h"
#include "tests/support/png_image.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"

namespace {

constexpr uint32_t BACKGROUND = 0xFF203040u;

class DialogBoxGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = display_mode;
    display_mode.width = 1024;
    display_mode.height = 768;
    cwd_ = std::make_unique<ScopedCwd>(sample_data_dir());
    ASSERT_NO_FATAL_FAILURE(create_gl_render_device());
    ASSERT_EQ(screen_2d.init(), 1);
    os::Path::forget_listings();
    texture_array.init(1);
    for (const GridFontSpec& g : grid_fonts)
      if (g.font == &font_goudy14_22_white)
        ASSERT_EQ(g.font->init_from_texture(g.name, g.cell_w, g.cell_h, g.columns, g.first, g.last, 1,
                                            g.spacing, 0),
                  1);
    ASSERT_EQ(font_goudy14_22_white.loaded, 1);
    game_set.init();
    BmpRes::interface_set = game_set.find("INTERFAC");
    ASSERT_EQ(message_interface_res.open("MESSAGE"), 1);
    UnitType type;
    std::snprintf(type.name, sizeof type.name, "BELMOR");
    type.hit_points = 100;
    speaker_ = unit_array.add(int16_t(unit_res.add(std::move(type))));
    unit_array[speaker_]->name = "The Kestrin";
    cut_scene_interface.active = 1;
    cut_scene_interface.state = CutSceneInterface::RUNNING;
    cut_scene_interface.fade = 255.0f;
    dialog_box_manager.deinit();
    dialog_box_manager.init();
  }
  void TearDown() override {
    dialog_box_manager.deinit();
    cut_scene_interface.active = 0;
    cut_scene_interface.state = CutSceneInterface::NONE;
    cut_scene_interface.fade = 0;
    unit_array.clear();
    unit_res.deinit();
    message_interface_res.close();
    game_set.free();
    BmpRes::interface_set = 0;
    font_goudy14_22_white.free();
    screen_2d.deinit();
    for (uint32_t s = 0; s < 8; ++s) render_device.device->set_texture(s, nullptr);
    texture_array.deinit();
    tex_dir.deinit();
    async_reader.shutdown();
    render_device.release();
    cwd_.reset();
    frame_clock = FrameClock{};
    display_mode = saved_;
  }
  static bool lit(const PngImage& f, int x, int y) {
    return (f.at(x, y) & 0xFFFFFF) != (BACKGROUND & 0xFFFFFF);
  }
  static bool reddish(const PngImage& f, int x, int y) {
    const uint32_t p = f.at(x, y);
    const int r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
    return r > 150 && g < 120 && b < 120;
  }
  // Lit pixels in the rectangle.
  static int lit_in(const PngImage& f, int x1, int y1, int x2, int y2) {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) n += lit(f, x, y) ? 1 : 0;
    return n;
  }

  DisplayMode saved_;
  std::unique_ptr<ScopedCwd> cwd_;
  int32_t speaker_ = 0;
};

TEST_F(DialogBoxGlTest, AHalfTypedLineWithPortraitAndHighlightedName) {
  const int n =
      dialog_box_manager.add(speaker_, "The valley road is ours by nightfall if the gate gives way.", 0, 5,
                             nullptr, 0, -1, -1, -1, -1);
  ASSERT_EQ(n, 1);
  const DialogBox& box = *dialog_box_manager.get_box(n);
  EXPECT_STREQ(box.portrait, "KESTRIN");
  // Half a second of typing: 20 of its characters, then the frame is drawn.
  frame_clock.elapsed_ms = 500;
  dialog_box_manager.update(7);
  screen_2d.clear_layers();
  dialog_box_manager.update(7);
  EXPECT_NEAR(box.revealed, 40.0f, 0.01f);
  const PngImage f = draw_screen_2d("dialog_box_half_typed", BACKGROUND);
  // The portrait frame at the area's left, from the screen's bottom.
  EXPECT_GT(lit_in(f, 28, 689, 91, 752), 64 * 64 / 2);
  EXPECT_EQ(lit_in(f, 0, 0, 1023, 600), 0) << "nothing above the dialog area";
  // The name in the highlight colour at the line's start; the text stops short of the box's right.
  const int x1 = dialog_box_manager.left + box.left, y1 = dialog_box_manager.top + box.top;
  bool red = false;
  for (int y = y1; y < y1 + 22 && !red; ++y)
    for (int x = x1; x < x1 + 120 && !red; ++x) red = reddish(f, x, y);
  EXPECT_TRUE(red) << "the speaker's name stands out";
  EXPECT_GT(lit_in(f, x1, y1, x1 + 200, y1 + 21), 50);
  EXPECT_EQ(lit_in(f, x1 + 500, y1, x1 + box.width - 1, y1 + box.height - 1), 0)
      << "the rest is not typed yet";
  expect_matches_reference(half_size(f), source_dir() / "tests/script/fixtures/dialog_box_half_typed.png",
                           100, 2.0);
}

TEST_F(DialogBoxGlTest, AQuestionWithADisabledAndAHoveredAnswer) {
  const int q = dialog_box_manager.add(speaker_, "Which way do we ride?", 0, 5, nullptr, 0, -1, -1, -1, -1);
  dialog_box_manager.add_choice_box(q, "To the gate.", 1, -1, -1, -1, -1);
  dialog_box_manager.add_choice_box(q, "Back home.", 0, -1, -1, -1, -1);
  dialog_box_manager.add_choice_box(q, "To the village.", 1, -1, -1, -1, -1);
  const DialogBox& box = *dialog_box_manager.get_box(q);
  const DialogBox& gate = *box.answers[0];
  const DialogBox& village = *box.answers[2];
  frame_clock.elapsed_ms = 16;
  dialog_box_manager.update(7);
  screen_2d.clear_layers();
  mouse.x = dialog_box_manager.left + village.left + 4;
  mouse.y = dialog_box_manager.top + village.top + 4;
  dialog_box_manager.update(7);
  const PngImage f = draw_screen_2d("dialog_box_question", BACKGROUND);
  const int left = dialog_box_manager.left, top = dialog_box_manager.top;
  // Two answers shown one under the other; the disabled one takes no row.
  EXPECT_EQ(village.top, gate.top + gate.height + 4);
  EXPECT_GT(
      lit_in(f, left + gate.left, top + gate.top, left + gate.left + 200, top + gate.top + gate.height - 1),
      20);
  EXPECT_GT(lit_in(f, left + village.left, top + village.top, left + village.left + 200,
                   top + village.top + village.height - 1),
            20);
  // The hovered answer is drawn twice: its glyphs are brighter than the other's.
  auto brightest = [&](const DialogBox& a) {
    int best = 0;
    for (int y = top + a.top; y < top + a.top + a.height; ++y)
      for (int x = left + a.left; x < left + a.left + 150; ++x) {
        const uint32_t p = f.at(x, y);
        best = std::max(best, int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF));
      }
    return best;
  };
  EXPECT_GE(brightest(village), brightest(gate));
  mouse.x = mouse.y = 0;
}

}  // namespace
