/*
 * Runs the software rectangle and line routines on small canvases and compares the result pixel by
 * pixel, including the pixels and row padding that must stay untouched. Fill, fade, brightness and
 * line drawing take the pixel size from the globally selected format, so a test selects a code
 * first and builds its canvas with the same size. The copy, grab and move routines carry the size
 * in their names and run without a selection. Rectangles are given by two corners, both inclusive.
 */
#include "media/rect_ops.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "tests/media/pixel_canvas.h"

namespace {

TEST(RectOps, FillWritesExactlyTheRectangle) {
  struct Case {
    int code, x1, y1, x2, y2;
    uint32_t value, written;
  } cases[] = {
      {3, 1, 0, 1, 3, 0xABCD, 0xABCD},          // one-pixel-wide column
      {3, 0, 1, 4, 2, 0x1234, 0x1234},          // odd-width 2-byte rows
      {5, 1, 1, 5, 1, 0xFF0000, 0xFF0000},      // five 3-byte pixels
      {7, 2, 0, 3, 3, 0x80FFFFFF, 0x80FFFFFF},  // 4-byte words
      {0, 0, 0, 6, 3, 0xFFFF1234, 0x1234},      // only the low 2 bytes of the value
  };
  for (const auto& c : cases) {
    select_pixel_format(c.code);
    const int bpp = blit_state.bytes_per_pixel;
    // The background 0x55 fits in one byte, so it reads back the same at each pixel size and
    // differs from the values written.
    Canvas cv(7, 4, bpp, 0x55);
    fill_rect(cv.base(), cv.pitch, c.x1, c.y1, c.x2, c.y2, c.value);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 7; ++x) {
        // Both corners belong to the rectangle: x from 1 to 1 and y from 0 to 3 is a column of
        // four pixels.
        const bool in = x >= c.x1 && x <= c.x2 && y >= c.y1 && y <= c.y2;
        ASSERT_EQ(cv.get(x, y), in ? c.written : 0x55u) << "code " << c.code << " at " << x << "," << y;
      }
    EXPECT_TRUE(cv.padding_clean());
  }
  // The 3-byte value is written as bytes 00 00 FF.
  select_pixel_format(5);
  // Five 3-byte pixels make a row of 15 bytes, which is no multiple of 4, so a fill that writes in
  // wider units must end exactly at the padding.
  Canvas b(5, 1, 3);
  fill_rect(b.base(), b.pitch, 0, 0, 4, 0, 0xFF0000);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(b.bytes[3 * i], 0x00);
    EXPECT_EQ(b.bytes[3 * i + 1], 0x00);
    EXPECT_EQ(b.bytes[3 * i + 2], 0xFF);
  }
  EXPECT_TRUE(b.padding_clean());
}

TEST(RectOps, FadeTowardAColour) {
  struct Case {
    int code, n;
    // The results fit the pixel shifted right by n and masked, plus the value less its own share
    // shifted the same way. For 0xF81F at n = 1 that is 0x7C0F masked with 0x7BEF, or 0x780F. Once
    // n shifts out all component bits the mask is 0 and the value alone remains.
    uint32_t pixel, value, result;
  } cases[] = {
      {3, 0, 0x1234, 0xFFFF, 0x1234},  // n = 0 keeps 5-6-5 pixels
      {3, 1, 0xFFFF, 0x0000, 0x7BEF},  // halves every component
      {1, 1, 0xF81F, 0x0000, 0x780F},
      {0, 5, 0x7FFF, 0x1234, 0x1234},  // 5-5-5: everything becomes the value
      {2, 5, 0x0001, 0x4321, 0x4321},
      {3, 2, 0xFFFF, 0xFFFF, 0xFFFF},              // fading white toward white stays white
      {7, 1, 0xAAFFFFFF, 0x11000000, 0x117F7F7F},  // 4 bytes: top byte of the addend
      {5, 8, 0xFFFFFF, 0x123456, 0x123456},
      {4, 1, 0x808080, 0x000000, 0x404040},
  };
  for (const auto& c : cases) {
    select_pixel_format(c.code);
    const int bpp = blit_state.bytes_per_pixel;
    Canvas cv(3, 2, bpp, c.pixel);
    fade_rect(cv.base(), cv.pitch, 0, 0, 2, 1, c.n, c.value);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(cv.get(x, y), c.result) << "code " << c.code << " n " << c.n;
  }
}

TEST(RectOps, BrightnessAdjustment) {
  struct Case {
    int code, level;
    // 16-bit pixels go through tables of 5-bit entries, so the lowest green bit is lost even at
    // level 0. 4-byte pixels keep their top byte at each level, as 0xAB shows.
    uint32_t pixel, result;
  } cases[] = {
      {0, 0, 0x7FFF, 0x7FFF},           {0, 0, 0x1234, 0x1234},          {2, 0, 0x5A5A, 0x5A5A},
      {3, 0, 0xFFFF, 0xFFDF},  // 5-6-5 loses only the lowest green bit
      {1, 0, 0x0020, 0x0000},           {3, -32, 0xFFFF, 0x0000},        {1, -32, 0xFFFF, 0x0000},
      {3, 32, 0x0000, 0xFFDF},  // green reaches 62, not 63
      {0, 32, 0x0000, 0x7FFF},          {2, -16, 0x7FFF, 0x3DEF},        {5, 0, 0x123456, 0x123456},
      {5, -32, 0xFFFFFF, 0x000000},     {5, 32, 0x000000, 0xFFFFFF},     {7, 0, 0xAB123456, 0xAB123456},
      {7, -32, 0xABFFFFFF, 0xAB000000}, {7, 32, 0xAB000000, 0xABFFFFFF}, {6, 16, 0x00000000, 0x007F7F7F},
  };
  for (const auto& c : cases) {
    select_pixel_format(c.code);
    // Selecting the format does not stand in for this call: the brightness routines look values up
    // in tables that have to match the selected code.
    build_brightness_tables(c.code);
    const int bpp = blit_state.bytes_per_pixel;
    Canvas cv(4, 3, bpp, c.pixel);
    adjust_brightness_rect(cv.base(), cv.pitch, 1, 1, 2, 2, c.level);
    EXPECT_EQ(cv.get(1, 1), c.result) << "code " << c.code << " level " << c.level;
    EXPECT_EQ(cv.get(2, 2), c.result) << "code " << c.code << " level " << c.level;
    EXPECT_EQ(cv.get(0, 0), c.pixel);
    EXPECT_EQ(cv.get(3, 1), c.pixel);
    // The copying forms write the same values into another buffer.
    Canvas dst(4, 3, bpp, 0x77);
    // The source is pixel (0, 0), which the in-place call did not reach, so it still holds the
    // original value. Copying from (1, 1) would apply the level twice.
    if (bpp == 2) copy_rect_brightness_16(dst.base(), dst.pitch, cv.base(), cv.pitch, 0, 0, 0, 0, c.level);
    if (bpp == 3) copy_rect_brightness_24(dst.base(), dst.pitch, cv.base(), cv.pitch, 0, 0, 0, 0, c.level);
    if (bpp == 4) copy_rect_brightness_32(dst.base(), dst.pitch, cv.base(), cv.pitch, 0, 0, 0, 0, c.level);
    EXPECT_EQ(dst.get(0, 0), c.result) << "copy, code " << c.code << " level " << c.level;
    EXPECT_EQ(dst.get(1, 0), 0x77u);
  }
}

TEST(RectOps, CopyAndGrab) {
  for (int bpp : {2, 3, 4}) {
    Canvas src(5, 4, bpp);
    // The + 1 keeps the source free of zero pixels, so a copied pixel can be told from the empty
    // destination.
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x) src.set(x, y, uint32_t(0x10 * y + x + 1));
    Canvas dst(5, 4, bpp, 0);
    if (bpp == 2) copy_rect_16(dst.base(), dst.pitch, src.base(), src.pitch, 1, 1, 3, 2);
    if (bpp == 3) copy_rect_24(dst.base(), dst.pitch, src.base(), src.pitch, 1, 1, 3, 2);
    if (bpp == 4) copy_rect_32(dst.base(), dst.pitch, src.base(), src.pitch, 1, 1, 3, 2);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x)
        EXPECT_EQ(dst.get(x, y), (x >= 1 && x <= 3 && y >= 1 && y <= 2) ? src.get(x, y) : 0u) << bpp;

    // Room for the 4-byte size header, six pixels and 8 guard bytes.
    std::vector<uint8_t> out(4 + 6 * bpp + 8, 0xEE);
    if (bpp == 2) grab_rect_16(src.base(), src.pitch, 2, 1, 4, 2, out.data());
    if (bpp == 3) grab_rect_24(src.base(), src.pitch, 2, 1, 4, 2, out.data());
    if (bpp == 4) grab_rect_32(src.base(), src.pitch, 2, 1, 4, 2, out.data());
    EXPECT_EQ(pixel_io::load16(out.data()), 3);
    EXPECT_EQ(pixel_io::load16(out.data() + 2), 2);
    for (int i = 0; i < 6; ++i) {
      const uint8_t* p = out.data() + 4 + i * bpp;
      uint32_t v = bpp == 2 ? pixel_io::load16(p) : bpp == 3 ? pixel_io::load24(p) : pixel_io::load32(p);
      // The image is stored row by row without padding: pixel i = 4 comes from column 2 + 1 and
      // row 1 + 1 of the source.
      EXPECT_EQ(v, src.get(2 + i % 3, 1 + i / 3)) << bpp;
    }
    EXPECT_EQ(out[4 + 6 * bpp], 0xEE) << "nothing written past the image";
  }
}

// Moving a 3 x 2 rectangle onto itself by one pixel either way keeps its picture intact.
TEST(RectOps, MoveOverlappingBothWays) {
  for (int bpp : {2, 4}) {
    for (int dx : {1, -1}) {
      for (int dy : {0, 1, -1}) {
        Canvas c(7, 5, bpp);
        for (int y = 0; y < 5; ++y)
          for (int x = 0; x < 7; ++x) c.set(x, y, uint32_t(0x100 + 0x10 * y + x));
        // The expected picture has to come from a copy, since the move overwrites part of its own
        // source. Whichever way it goes, a pixel must be read before it is written over, so one
        // fixed copying order cannot serve all directions.
        Canvas before = c;
        if (bpp == 2)
          move_rect_16(c.base(), c.pitch, 2, 1, 4, 2, 2 + dx, 1 + dy);
        else
          move_rect_32(c.base(), c.pitch, 2, 1, 4, 2, 2 + dx, 1 + dy);
        for (int y = 0; y < 5; ++y)
          for (int x = 0; x < 7; ++x) {
            // Look back from each pixel to where it would have come from. With a move by (1, 0),
            // pixel (3, 1) takes the old (2, 1), while (2, 1) itself is vacated but not cleared
            // and keeps its old value.
            const int sx = x - dx, sy = y - dy;
            const bool moved = sx >= 2 && sx <= 4 && sy >= 1 && sy <= 2;
            EXPECT_EQ(c.get(x, y), moved ? before.get(sx, sy) : before.get(x, y))
                << bpp << " move " << dx << "," << dy << " at " << x << "," << y;
          }
      }
    }
  }
}

// Draws one line on an empty w by h canvas, which is also the clip size, and returns the points
// set. The set has no order, so it shows which pixels were hit but not the drawing direction.
std::set<std::pair<int, int>> line_points(int w, int h, int x1, int y1, int x2, int y2) {
  select_pixel_format(3);
  Canvas c(w, h, 2);
  blit_line(c.base(), c.pitch, w, h, x1, y1, x2, y2, 0xFFFF);
  std::set<std::pair<int, int>> pts;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (c.get(x, y)) pts.insert({x, y});
  EXPECT_TRUE(c.padding_clean());
  return pts;
}

TEST(RectOps, LinesAndTheirClip) {
  using P = std::set<std::pair<int, int>>;
  EXPECT_EQ(line_points(8, 8, 0, 0, 4, 1), (P{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 1}}));
  // The short axis steps only once a full pixel has built up, counted from the start point. Over 4
  // columns and 1 row it therefore steps at the last pixel, and the same line drawn backwards
  // covers other pixels.
  EXPECT_EQ(line_points(8, 8, 4, 1, 0, 0), (P{{4, 1}, {3, 1}, {2, 1}, {1, 1}, {0, 0}}));
  EXPECT_EQ(line_points(8, 8, 0, 0, 3, 3), (P{{0, 0}, {1, 1}, {2, 2}, {3, 3}}));
  EXPECT_EQ(line_points(8, 8, 2, 2, 2, 2), (P{{2, 2}}));
  // The end points may lie outside the canvas: of the columns -5 to 5 only 0 to 2 are drawn.
  EXPECT_EQ(line_points(3, 2, -5, 0, 5, 0), (P{{0, 0}, {1, 0}, {2, 0}}));
  EXPECT_EQ(line_points(4, 4, 1, -3, 1, 9), (P{{1, 0}, {1, 1}, {1, 2}, {1, 3}}));
  EXPECT_EQ(line_points(8, 8, 0, 0, 1, 4), (P{{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 4}}));
}

TEST(RectOps, LinePlotsEveryPixelSize) {
  for (int code : {5, 7}) {
    select_pixel_format(code);
    const int bpp = blit_state.bytes_per_pixel;
    Canvas c(3, 3, bpp);
    blit_line(c.base(), c.pitch, 3, 3, 0, 2, 2, 0, 0xA1B2C3);
    EXPECT_EQ(c.get(0, 2), 0xA1B2C3u);
    EXPECT_EQ(c.get(1, 1), 0xA1B2C3u);
    EXPECT_EQ(c.get(2, 0), 0xA1B2C3u);
    EXPECT_EQ(c.get(0, 0), 0u);
  }
  // A 1-byte destination plots bytes.
  blit_state.bytes_per_pixel = 1;
  // The size was set directly in the shared state, without choosing a format. Of 0x1FF only the
  // low byte 0xFF is stored.
  Canvas b(4, 1, 1);
  blit_line(b.base(), b.pitch, 4, 1, 0, 0, 3, 0, 0x1FF);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(b.get(x, 0), 0xFFu);
  EXPECT_TRUE(b.padding_clean());
  // Puts a consistent format back, because the 1-byte size set above would otherwise stay in the
  // global state for whichever test runs next.
  select_pixel_format(3);
}

}  // namespace
