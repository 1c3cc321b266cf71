// Fonts of the sample data drawn headless through OpenGL at 1024 x 768 and read back: a line of
// text whose glyph pixels land where text_width says, a shortened line, and a wrapped paragraph
// aligned to the right. Frames are written as PNG files beside the test output.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine3d/render_device.h"
#include "engine3d/tex_dir.h"
#include "engine3d/texture_array.h"
#include "foundation/async_reader.h"
#include "game/display_mode.h"
#include "gui/font_2d.h"
#include "gui/renderer_2d.h"
#include "platform/os/os_path.h"
#include "tests/engine3d/pixel_space.h"
#include "tests/gui/screen_2d_frame.h"
#include "tests/support/gl_device.h"
#include "tests/support/png_image.h"

namespace {

constexpr uint32_t BACKGROUND = 0xFF203040u;
const Colour WHITE(255, 255, 255, 255);
const Colour GOLD(240, 200, 80, 255);

class Font2DGlTest : public ::testing::Test {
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
    const GridFontSpec& g = grid_fonts[3];  // font_verdana_12
    ASSERT_EQ(g.font, &font_verdana_12);
    ASSERT_EQ(font_verdana_12.init_from_texture(g.name, g.cell_w, g.cell_h, g.columns, g.first, g.last, 1,
                                                g.spacing, 0),
              1);
    ASSERT_EQ(font_goudy_bold_18.load("Goudy_bold_18", 1, 0), 1);
  }
  void TearDown() override {
    font_verdana_12.free();
    font_goudy_bold_18.free();
    screen_2d.deinit();
    for (uint32_t s = 0; s < 8; ++s) render_device.device->set_texture(s, nullptr);
    texture_array.deinit();
    tex_dir.deinit();
    async_reader.shutdown();
    render_device.release();
    cwd_.reset();
    display_mode = saved_;
  }
  std::vector<uint32_t> draw(const char* name) { return draw_screen_2d(name, BACKGROUND).pixels; }
  static bool lit(const std::vector<uint32_t>& f, int x, int y) {
    return (f[size_t(y) * 1024 + size_t(x)] & 0xFFFFFF) != (BACKGROUND & 0xFFFFFF);
  }
  // The lit columns' range within the rows y1..y2 and the columns x1..x2; -1, -1 when none.
  static std::pair<int, int> lit_columns(const std::vector<uint32_t>& f, int x1, int y1, int x2, int y2) {
    int first = -1, last = -1;
    for (int x = x1; x <= x2; ++x)
      for (int y = y1; y <= y2; ++y)
        if (lit(f, x, y)) {
          if (first < 0) first = x;
          last = x;
          break;
        }
    return {first, last};
  }

  DisplayMode saved_;
  std::unique_ptr<ScopedCwd> cwd_;
};

TEST_F(Font2DGlTest, GlyphPixelsLandWhereTextWidthSays) {
  const char* text =
      "Hello, World! \xC9t\xE9 \xE0 la fran\xE7"
      "aise 0123456789";
  const int x = 100, y = 100;
  const int width = font_verdana_12.text_width(text);
  ASSERT_GT(width, 100);
  const int last = font_verdana_12.draw_text(x, y, 1, text, WHITE);
  EXPECT_EQ(last, x + width - 1 + font_verdana_12.spacing);
  // The same line twice as large below it.
  const int wide = font_verdana_12.text_width(text, -1, 0, 0, 2.0f);
  font_verdana_12.draw_text(x, 200, 1, text, GOLD, -1, 0, 1, 2, 0, 2.0f, 2.0f);
  const std::vector<uint32_t> f = draw("font_line");
  const int h = font_verdana_12.line_height();
  // The grid boxes are tight: ink in the first and the last column, none outside.
  EXPECT_EQ(lit_columns(f, x - 20, y - 5, x + width + 20, y + h + 5), std::make_pair(x, x + width - 1));
  EXPECT_EQ(lit_columns(f, x - 20, 195, x + wide + 20, 200 + 2 * h + 5), std::make_pair(x, x + wide - 1));
  // Rows: nothing above the line or below its height.
  for (int xx = x; xx < x + width; ++xx) {
    EXPECT_FALSE(lit(f, xx, y - 1)) << xx;
    EXPECT_FALSE(lit(f, xx, y + font_verdana_12.text_height_px)) << xx;
  }
  // Each glyph's ink starts at its own x: the "W" of "World" starts after "Hello, ".
  const int w_x = x + font_verdana_12.text_width("Hello, ") + font_verdana_12.spacing;
  EXPECT_EQ(lit_columns(f, w_x - 3, y, w_x + 2, y + h).first, w_x);
}

TEST_F(Font2DGlTest, AShortenedLineEndsInDotsBeforeItsLimit) {
  const char* text = "A line far too long for the little box it is given here";
  font_verdana_12.draw_text(100, 300, 1, text, WHITE, 260);
  const std::vector<uint32_t> f = draw("font_shortened");
  const auto cols = lit_columns(f, 90, 295, 400, 300 + font_verdana_12.line_height() + 5);
  EXPECT_EQ(cols.first, 100);
  EXPECT_LE(cols.second, 260);
  EXPECT_GE(cols.second, 240);
}

TEST_F(Font2DGlTest, WrappedParagraphAlignedRight) {
  const char* text =
      "The gate of the castle holds fast; the ram must break it before nightfall, or the army "
      "of the captain will come down from the hills. Gardez la porte !";
  const int x1 = 560, y1 = 200, x2 = 900, y2 = 560;
  // The box drawn as a frame behind the text.
  screen_2d.draw_frame(int16_t(x1 - 2), int16_t(y1 - 2), int16_t(x2 + 2), int16_t(y2 + 2), 2,
                       Colour(90, 90, 110, 255), 1, nullptr, 1, 1, 0);
  font_goudy_bold_18.draw_wrapped_aligned(x1, y1, x2, y2, 1, text, GOLD, 4, 0, 1, 2, 0, 1.0f, 1.0f,
                                          Font2D::ALIGN_RIGHT);
  // The same paragraph left-aligned and wrapped line by line on the left for comparison.
  font_goudy_bold_18.draw_wrapped(40, y1, 380, y2, 1, text, WHITE, 4, 1, 1, 1, 2, 0, 1.0f, 1.0f, 0);
  const std::vector<uint32_t> f = draw("font_paragraph");
  // Bands of lit rows inside the box: the lines.
  std::vector<std::pair<int, int>> bands;
  for (int y = y1; y <= y2; ++y) {
    bool any = false;
    for (int x = x1; x <= x2 && !any; ++x) any = lit(f, x, y);
    if (any && (bands.empty() || bands.back().second < y - 1)) bands.push_back({y, y});
    if (any) bands.back().second = y;
  }
  ASSERT_GE(bands.size(), 3u) << "the paragraph takes several lines";
  // Nothing outside the box but its frame.
  for (int y = y1; y <= y2; ++y) {
    EXPECT_FALSE(lit(f, x2 + 1, y)) << y;
    EXPECT_FALSE(lit(f, x1 - 1, y)) << y;
  }
  // Every line ends at the right edge (a glyph's advance may leave a few blank columns).
  const int step = font_goudy_bold_18.line_height() + 4;
  int lines = 0;
  const int first_top = bands.front().first;
  for (int line_top = first_top - 2; line_top + step <= y2 + step; line_top += step) {
    const auto cols = lit_columns(f, x1, line_top, x2, std::min(y2, line_top + step - 3));
    if (cols.first < 0) break;
    ++lines;
    EXPECT_GE(cols.second, x2 - 6) << "line " << lines;
    EXPECT_LE(cols.second, x2) << "line " << lines;
  }
  EXPECT_GE(lines, 3);
  // Centred vertically: the space above the block matches the space below it (within a line's
  // descent).
  const int above = bands.front().first - y1, below = y2 - bands.back().second;
  EXPECT_NEAR(above, below, font_goudy_bold_18.line_height());
}

}  // namespace
