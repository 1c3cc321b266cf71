/*
 * Draws small images onto small canvases and compares the pixels with placement rules worked out
 * in the tests. Images come from make_image as a 4-byte size header followed by the data, and go
 * to the blitters together with a canvas base, its pitch and, for indexed pixels, a colour table.
 * The palette blitters share one table-driven test, while composing, diamonds, native pixels,
 * masks and level blending have their own. The level tests also depend on the global pixel format:
 * select_pixel_format must run before level_table, which reads the shift masks from blit_state.
 */
#include "media/image_blit.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/media/pixel_canvas.h"

namespace {

// Equal to no entry of the colour tables, so a drawn pixel cannot pass for an untouched one. It
// fits 24 bits; 16-bit canvases use its low half, 0x5A5A.
constexpr uint32_t kBackground = 0x5A5A5A;

// Colour tables with a different value for each index, so a wrong source pixel shows up as a wrong
// colour. The 32-bit entries have a non-zero top byte, which a 24-bit blit has to drop and a
// 32-bit blit has to keep.
struct Tables {
  uint16_t t16[256];
  uint32_t t32[256];
  Tables() {
    for (int i = 0; i < 256; ++i) {
      t16[i] = uint16_t(0x1000 + i);
      t32[i] = 0xAB000000u + 0x010203u * uint32_t(i);
    }
  }
  // The value that Canvas::get should return for a drawn index. Index 2 gives 0x1002 at 2 bytes a
  // pixel, 0x020406 at 3 and 0xAB020406 at 4. Transparency is left to the caller.
  uint32_t expected(int bpp, int index) const {
    return bpp == 2 ? t16[index] : bpp == 3 ? (t32[index] & 0xFFFFFF) : t32[index];
  }
};
// Kept at namespace scope, so that the lambdas made by the macros below can use it without a
// capture.
const Tables tables;

using PartFn =
    std::function<void(Canvas&, int32_t, int32_t, const uint8_t*, int32_t, int32_t, int32_t, int32_t)>;

// Describes one blitter by its behaviour. The test computes the expected picture from bpp, keyed,
// mirror and part alone, so these must match the function wrapped in draw.
struct PaletteVariant {
  std::string name;
  int bpp;
  bool keyed, mirror, part;
  PartFn draw;
};

// Gives a whole-image blitter the same signature as the part forms by ignoring the four rectangle
// arguments.
#define WHOLE(fn, bpp, tbl)                                                                     \
  [](Canvas& c, int32_t x, int32_t y, const uint8_t* img, int32_t, int32_t, int32_t, int32_t) { \
    fn(c.base(), c.pitch, x, y, img, tables.tbl);                                               \
  }
// Passes the rectangle on in the order sx1, sy1, sx2, sy2. The third one is called cc because c is
// the canvas.
#define PART(fn, bpp, tbl)                                                                               \
  [](Canvas& c, int32_t x, int32_t y, const uint8_t* img, int32_t a, int32_t b, int32_t cc, int32_t d) { \
    fn(c.base(), c.pitch, x, y, img, a, b, cc, d, tables.tbl);                                           \
  }

// Covers plain and keyed, straight and mirrored, whole and part drawing at 2, 3 and 4 bytes a
// pixel: 8 x 3 = 24 entries. The flags after the depth are keyed, mirror and part, in that order.
std::vector<PaletteVariant> palette_variants() {
  return {
      {"image8_16", 2, false, false, false, WHOLE(blit_image8_16, 2, t16)},
      {"image8_24", 3, false, false, false, WHOLE(blit_image8_24, 3, t32)},
      {"image8_32", 4, false, false, false, WHOLE(blit_image8_32, 4, t32)},
      {"image8_mirror_16", 2, false, true, false, WHOLE(blit_image8_mirror_16, 2, t16)},
      {"image8_mirror_24", 3, false, true, false, WHOLE(blit_image8_mirror_24, 3, t32)},
      {"image8_mirror_32", 4, false, true, false, WHOLE(blit_image8_mirror_32, 4, t32)},
      {"image8_part_16", 2, false, false, true, PART(blit_image8_part_16, 2, t16)},
      {"image8_part_24", 3, false, false, true, PART(blit_image8_part_24, 3, t32)},
      {"image8_part_32", 4, false, false, true, PART(blit_image8_part_32, 4, t32)},
      {"image8_part_mirror_16", 2, false, true, true, PART(blit_image8_part_mirror_16, 2, t16)},
      {"image8_part_mirror_24", 3, false, true, true, PART(blit_image8_part_mirror_24, 3, t32)},
      {"image8_part_mirror_32", 4, false, true, true, PART(blit_image8_part_mirror_32, 4, t32)},
      {"keyed_16", 2, true, false, false, WHOLE(blit_sprite_keyed_16, 2, t16)},
      {"keyed_24", 3, true, false, false, WHOLE(blit_sprite_keyed_24, 3, t32)},
      {"keyed_32", 4, true, false, false, WHOLE(blit_sprite_keyed_32, 4, t32)},
      {"keyed_mirror_16", 2, true, true, false, WHOLE(blit_sprite_keyed_mirror_16, 2, t16)},
      {"keyed_mirror_24", 3, true, true, false, WHOLE(blit_sprite_keyed_mirror_24, 3, t32)},
      {"keyed_mirror_32", 4, true, true, false, WHOLE(blit_sprite_keyed_mirror_32, 4, t32)},
      {"keyed_part_16", 2, true, false, true, PART(blit_sprite_keyed_part_16, 2, t16)},
      {"keyed_part_24", 3, true, false, true, PART(blit_sprite_keyed_part_24, 3, t32)},
      {"keyed_part_32", 4, true, false, true, PART(blit_sprite_keyed_part_32, 4, t32)},
      {"keyed_part_mirror_16", 2, true, true, true, PART(blit_sprite_keyed_part_mirror_16, 2, t16)},
      {"keyed_part_mirror_24", 3, true, true, true, PART(blit_sprite_keyed_part_mirror_24, 3, t32)},
      {"keyed_part_mirror_32", 4, true, true, true, PART(blit_sprite_keyed_part_mirror_32, 4, t32)},
  };
}

// Every palette variant against the placement rules, for several parts of a 4 x 3 image with
// transparent and index-254 pixels.
TEST(ImageBlit, PalettePlacementMirroringAndKeying) {
  const int w = 4, h = 3;
  const std::vector<uint8_t> image = make_image(w, h, {1, 2, 3, 255, 4, 255, 254, 5, 6, 7, 8, 9});
  // Inclusive corners: the whole image, its middle, the first and last pixel alone, and a block at
  // the right edge.
  struct Rect {
    int sx1, sy1, sx2, sy2;
  } parts[] = {{0, 0, 3, 2}, {1, 1, 2, 2}, {0, 0, 0, 0}, {3, 2, 3, 2}, {2, 0, 3, 1}};
  const int x = 2, y = 1;
  for (const auto& v : palette_variants()) {
    for (const auto& r : parts) {
      // Whole-image forms ignore the rectangle and draw everything, so they are compared only for
      // the rectangle that spans the image.
      if (!v.part && (r.sx1 != 0 || r.sy1 != 0 || r.sx2 != w - 1 || r.sy2 != h - 1)) continue;
      const uint32_t bg = v.bpp == 2 ? kBackground & 0xFFFF : kBackground;
      // At (2, 1) the 4 x 3 image covers columns 2 to 5 and rows 1 to 3 of the 9 x 6 canvas. That
      // leaves a margin on all four sides where stray writes show.
      Canvas c(9, 6, v.bpp, bg);
      v.draw(c, x, y, image.data(), r.sx1, r.sy1, r.sx2, r.sy2);
      for (int dy = 0; dy < c.height; ++dy) {
        for (int dx = 0; dx < c.width; ++dx) {
          uint32_t want = bg;
          // A part keeps its place in the picture: its corner lands at (x + sx1, y + sy1) and does
          // not move to (x, y).
          const int col = dx - x, row = dy - y;  // column of the (mirrored) picture
          if (col >= r.sx1 && col <= r.sx2 && row >= r.sy1 && row <= r.sy2) {
            // The rectangle is chosen in the mirrored picture, and only then is the source column
            // looked up. With w = 4, columns 2 to 3 of the part show image columns 1 and 0.
            const int src_col = v.mirror ? w - 1 - col : col;
            // The 4 skips the size header in front of the indices.
            const int index = image[4 + row * w + src_col];
            // Only a keyed blitter leaves index 255 out; the plain ones draw it as a colour. Index
            // 254 is an ordinary colour for both.
            if (!(v.keyed && index == 255)) want = tables.expected(v.bpp, index);
          }
          ASSERT_EQ(c.get(dx, dy), want) << v.name << " part " << r.sx1 << "," << r.sy1 << "-" << r.sx2 << ","
                                         << r.sy2 << " at " << dx << "," << dy;
        }
      }
      // Reading pixels back cannot reveal writes between the end of a row and the next, so the
      // padding is checked separately.
      EXPECT_TRUE(c.padding_clean()) << v.name;
    }
  }
}

TEST(ImageBlit, MirroredRowAndSinglePixelPart) {
  const std::vector<uint8_t> row = make_image(3, 1, {10, 11, 12});
  Canvas c(5, 1, 2);
  // The row 10, 11, 12 comes out as 12, 11, 10 in columns 1 to 3; the picture as a whole stays
  // where it was.
  blit_image8_mirror_16(c.base(), c.pitch, 1, 0, row.data(), tables.t16);
  EXPECT_EQ(c.get(1, 0), tables.t16[12]);
  EXPECT_EQ(c.get(2, 0), tables.t16[11]);
  EXPECT_EQ(c.get(3, 0), tables.t16[10]);
  Canvas d(5, 1, 2);
  blit_image8_part_mirror_16(d.base(), d.pitch, 1, 0, row.data(), 0, 0, 0, 0, tables.t16);
  EXPECT_EQ(d.get(1, 0), tables.t16[12]) << "mirrored part 0..0 shows image column w - 1 at x";
  EXPECT_EQ(d.get(2, 0), 0u);
}

TEST(ImageBlit, AllTransparentKeyedImageLeavesDestination) {
  const std::vector<uint8_t> image = make_image(2, 2, {255, 255, 255, 255});
  Canvas c(3, 3, 4, kBackground);
  // Nothing may be written when no pixel is visible. The table does have a colour for index 255,
  // so a missed key would change the canvas.
  blit_sprite_keyed_32(c.base(), c.pitch, 1, 1, image.data(), tables.t32);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(c.get(x, y), kBackground);
}

TEST(ImageBlit, ComposeTakesBackgroundForIndex255) {
  const std::vector<uint8_t> image = make_image(2, 2, {255, 3, 255, 255});
  for (int bpp : {2, 3, 4}) {
    Canvas bg(4, 4, bpp);
    // Gives each background pixel its own non-zero value, at most 0x304, so that it fits 16 bits
    // and a pixel fetched from the wrong place is noticed.
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) bg.set(x, y, uint32_t(0x100 * y + x + 1));
    Canvas c(4, 4, bpp, kBackground & (bpp == 2 ? 0xFFFF : 0xFFFFFFFF));
    if (bpp == 2) compose_sprite_16(c.base(), c.pitch, bg.base(), bg.pitch, 1, 2, image.data(), tables.t16);
    if (bpp == 3) compose_sprite_24(c.base(), c.pitch, bg.base(), bg.pitch, 1, 2, image.data(), tables.t32);
    if (bpp == 4) compose_sprite_32(c.base(), c.pitch, bg.base(), bg.pitch, 1, 2, image.data(), tables.t32);
    // The background is read at the same coordinates as the destination, not relative to the
    // sprite: canvas pixel (1, 2) takes background pixel (1, 2), which is 0x202.
    EXPECT_EQ(c.get(1, 2), bg.get(1, 2)) << bpp;
    EXPECT_EQ(c.get(2, 2), tables.expected(bpp, 3)) << bpp;
    EXPECT_EQ(c.get(1, 3), bg.get(1, 3)) << bpp;
    EXPECT_EQ(c.get(2, 3), bg.get(2, 3)) << bpp;
    // Outside the sprite the old canvas content remains; the background is not copied there.
    EXPECT_EQ(c.get(0, 2), kBackground & (bpp == 2 ? 0xFFFF : 0xFFFFFFFF)) << bpp;
  }
}

// Diamond placement: pixel (j, r) at (off + j - 2 floor(r/2), ceil(r/2) + floor(j/2)).
TEST(ImageBlit, DiamondPlacement) {
  // In a tile of 2 rows, off is 0, since the last row starts at x. Pixel (1, 1) then lands at (0 +
  // 1 - 0, 1 + 0) = (1, 1), so the smallest tile looks like a plain copy.
  Canvas c(8, 6, 2);
  const std::vector<uint8_t> tile2 = make_image(2, 2, {1, 2, 3, 4});
  blit_diamond_16(c.base(), c.pitch, 0, 0, tile2.data(), tables.t16);
  EXPECT_EQ(c.get(0, 0), tables.t16[1]);
  EXPECT_EQ(c.get(1, 0), tables.t16[2]);
  EXPECT_EQ(c.get(0, 1), tables.t16[3]);
  EXPECT_EQ(c.get(1, 1), tables.t16[4]);

  std::vector<uint8_t> data(16);
  // Row r, column j holds 20 + 4r + j, so the index in a check tells its source: 28 is the start
  // of row 2.
  for (int i = 0; i < 16; ++i) data[i] = uint8_t(20 + i);
  const std::vector<uint8_t> tile4 = make_image(4, 4, data);
  for (int bpp : {2, 3, 4}) {
    Canvas d(8, 6, bpp);
    if (bpp == 2) blit_diamond_16(d.base(), d.pitch, 1, 1, tile4.data(), tables.t16);
    if (bpp == 3) blit_diamond_24(d.base(), d.pitch, 1, 1, tile4.data(), tables.t32);
    if (bpp == 4) blit_diamond_32(d.base(), d.pitch, 1, 1, tile4.data(), tables.t32);
    // With 4 rows, off is 2. Row 2, column 0 lands at (2 + 0 - 2, 1 + 0) = (0, 1) within the tile,
    // which is canvas (1, 2). Row 0, column 3 lands at (5, 1), which is canvas (6, 2).
    EXPECT_EQ(d.get(1, 2), tables.expected(bpp, 28)) << "row 2 first pixel at (x, y + 1)";
    EXPECT_EQ(d.get(1, 3), tables.expected(bpp, 32)) << "row 3 first pixel at (x, y + 2)";
    EXPECT_EQ(d.get(3, 1), tables.expected(bpp, 20)) << "row 0 first pixel at (x + off, y)";
    EXPECT_EQ(d.get(6, 2), tables.expected(bpp, 23)) << "row 0 last pixel";
  }
}

TEST(ImageBlit, ClippedDiamondDrawsOnlyInsideTheClip) {
  std::vector<uint8_t> data(15);
  for (int i = 0; i < 15; ++i) data[i] = uint8_t(40 + i);
  const std::vector<uint8_t> tile = make_image(5, 3, data);  // odd sizes: only the clipped form takes them
  const int off = 2;
  // Inclusive corners, measured from the tile's own origin and not from the canvas. The clips take
  // in the whole tile, a middle section, a spot inside its bounding box that no pixel falls on,
  // and a region far outside it.
  struct Clip {
    int cx1, cy1, cx2, cy2;
  } clips[] = {{0, 0, 20, 20}, {1, 1, 3, 2}, {4, 0, 4, 0}, {30, 30, 40, 40}};
  for (const auto& cl : clips) {
    Canvas c(12, 8, 4, kBackground);
    blit_diamond_part_32(c.base(), c.pitch, 2, 1, tile.data(), cl.cx1, cl.cy1, cl.cx2, cl.cy2, tables.t32);
    Canvas want(12, 8, 4, kBackground);
    for (int r = 0; r < 3; ++r)
      for (int j = 0; j < 5; ++j) {
        // Pixel j = 3 of row 2 gives px = 2 + 3 - 2 = 3 and py = 1 + 1 = 2, the last position
        // still inside the clip 1,1-3,2. The origin (2, 1) is added only after the clip test.
        const int px = off + j - 2 * (r / 2), py = (r + 1) / 2 + j / 2;
        if (px >= cl.cx1 && px <= cl.cx2 && py >= cl.cy1 && py <= cl.cy2)
          want.set(2 + px, 1 + py, tables.t32[data[r * 5 + j]]);
      }
    // Compares the raw bytes, so row padding and pixels outside the tile are covered as well.
    EXPECT_EQ(c.bytes, want.bytes) << "clip " << cl.cx1 << "," << cl.cy1 << "-" << cl.cx2 << "," << cl.cy2;
  }
}

TEST(ImageBlit, NativeImagesCopyAndKeyOnZero) {
  for (int bpp : {2, 3, 4}) {
    Canvas src(3, 2, bpp);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) src.set(x, y, uint32_t(0x300 + 0x10 * y + x));
    std::vector<uint8_t> image = make_image(3, 2, {});
    // Copies 3 * bpp bytes from each row and leaves the canvas padding out, because a native image
    // stores its rows back to back behind the header.
    for (int y = 0; y < 2; ++y) image.insert(image.end(), src.at(0, y), src.at(0, y) + 3 * bpp);
    Canvas whole(6, 4, bpp, 7), part(6, 4, bpp, 7);
    if (bpp == 2) {
      put_image_16(whole.base(), whole.pitch, 1, 1, image.data());
      put_image_part_16(part.base(), part.pitch, 1, 1, image.data(), 1, 1, 2, 1);
    } else if (bpp == 3) {
      put_image_24(whole.base(), whole.pitch, 1, 1, image.data());
      put_image_part_24(part.base(), part.pitch, 1, 1, image.data(), 1, 1, 2, 1);
    } else {
      put_image_32(whole.base(), whole.pitch, 1, 1, image.data());
      put_image_part_32(part.base(), part.pitch, 1, 1, image.data(), 1, 1, 2, 1);
    }
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) {
        // Drawn at (1, 1), the 3 x 2 image covers columns 1 to 3 and rows 1 to 2. Its part 1,1-2,1
        // stays in place there, at columns 2 to 3 of row 2, so both canvases are compared with the
        // same source pixel.
        const bool in_whole = x >= 1 && x <= 3 && y >= 1 && y <= 2;
        const bool in_part = x >= 2 && x <= 3 && y == 2;
        EXPECT_EQ(whole.get(x, y), in_whole ? src.get(x - 1, y - 1) : 7u) << bpp << " " << x << "," << y;
        EXPECT_EQ(part.get(x, y), in_part ? src.get(x - 1, y - 1) : 7u) << bpp << " " << x << "," << y;
      }
    EXPECT_TRUE(whole.padding_clean());
  }
  // Keyed 16-bit: value 0 is transparent.
  const std::vector<uint8_t> keyed = make_image(3, 1, {0x34, 0x12, 0, 0, 0x01, 0x00});
  Canvas c(3, 1, 2, 0x7777);
  // Pixels are little-endian: the bytes 0x34, 0x12 are 0x1234. The middle value 0 must leave
  // 0x7777 in place, while 0x0001 counts as a colour even though one of its bytes is 0.
  put_image_keyed_16(c.base(), c.pitch, 0, 0, keyed.data());
  EXPECT_EQ(c.get(0, 0), 0x1234u);
  EXPECT_EQ(c.get(1, 0), 0x7777u);
  EXPECT_EQ(c.get(2, 0), 0x0001u);
  Canvas p(3, 1, 2, 0x7777);
  // Column 0 stays because it lies outside the part, and column 1 because its value is 0, so only
  // column 2 changes.
  put_image_keyed_part_16(p.base(), p.pitch, 0, 0, keyed.data(), 1, 0, 2, 0);
  EXPECT_EQ(p.get(0, 0), 0x7777u);
  EXPECT_EQ(p.get(1, 0), 0x7777u);
  EXPECT_EQ(p.get(2, 0), 0x0001u);
}

TEST(ImageBlit, MaskBitStreamRunsAcrossRows) {
  // 3 x 3 mask: bits 0..8, rows do not start new bytes. Set bits 0, 3, 4, 8.
  const std::vector<uint8_t> mask = make_image(3, 3, {0x19, 0x01});
  for (int bpp : {2, 3, 4}) {
    // Bit i, counted from the lowest bit of the first byte, belongs to column i % 3 of row i / 3.
    // Bit 8 is thus the lowest bit of the second byte and the last pixel. Clear bits must leave
    // the background value 1.
    Canvas c(4, 4, bpp, 1);
    if (bpp == 2) blit_mask_16(c.base(), c.pitch, 1, 1, mask.data(), 0xABCD);
    if (bpp == 3) blit_mask_24(c.base(), c.pitch, 1, 1, mask.data(), 0xABCDEF);
    if (bpp == 4) blit_mask_32(c.base(), c.pitch, 1, 1, mask.data(), 0x89ABCDEF);
    const uint32_t v = bpp == 2 ? 0xABCD : bpp == 3 ? 0xABCDEF : 0x89ABCDEF;
    const bool set[9] = {true, false, false, true, true, false, false, false, true};
    for (int i = 0; i < 9; ++i)
      EXPECT_EQ(c.get(1 + i % 3, 1 + i / 3), set[i] ? v : 1u) << bpp << " bit " << i;
    EXPECT_EQ(c.get(0, 0), 1u);
  }
}

// Level tables as the callers build them: entry n * 256 + i = c - ((c >> n) & mask[n]).
std::vector<uint16_t> level_table(const uint16_t* colours) {
  // The shift masks belong to the pixel format selected at this moment, so select_pixel_format
  // must be called first, and a table has to be built anew after a change of format. The 9 levels
  // of 256 entries each make 2304 values.
  std::vector<uint16_t> t(9 * 256);
  for (int n = 0; n <= 8; ++n)
    for (int i = 0; i < 256; ++i)
      t[n * 256 + i] = uint16_t(colours[i] - ((colours[i] >> n) & blit_state.shift_mask[n]));
  return t;
}

TEST(ImageBlit, LevelImagesBlendByLevel) {
  uint16_t colours[256] = {};
  colours[1] = 0xFFFF;
  for (int code : {0, 3}) {
    // Switches the global format before the table is built. White is 0x7FFF for code 0 and 0xFFFF
    // for code 3, so the blend is tested for 15 and for 16 colour bits.
    select_pixel_format(code);
    const uint16_t white = code == 0 ? 0x7FFF : 0xFFFF;
    colours[1] = white;
    const std::vector<uint16_t> t = level_table(colours);
    // Levels 0..8 of colour 1 over black, one pixel each.
    std::vector<uint8_t> data;
    // A level image has two bytes a pixel, the colour index first and then the level.
    for (int n = 0; n <= 8; ++n) {
      data.push_back(1);
      data.push_back(uint8_t(n));
    }
    const std::vector<uint8_t> image = make_image(9, 1, data);
    Canvas c(9, 1, 2, 0);
    blit_alpha_16(c.base(), c.pitch, 0, 0, image.data(), t.data());
    EXPECT_EQ(c.get(0, 0), 0u) << "level 0 keeps the destination";
    // From this level on, the shift has moved a whole colour field out of its mask, so nothing is
    // subtracted and the entry is the full colour. Fields of 5 bits need level 5; the 6-bit green
    // of code 3 needs level 6.
    const int full = code == 0 ? 5 : 6;
    for (int n = full; n <= 8; ++n) EXPECT_EQ(c.get(n, 0), white) << "code " << code << " level " << n;
    // Level 1 over white: half of each, summed.
    Canvas w(9, 1, 2, white);
    blit_alpha_16(w.base(), w.pitch, 0, 0, image.data(), t.data());
    EXPECT_EQ(w.get(0, 0), white);
    EXPECT_EQ(w.get(1, 0), white);
    // alpha2 takes level byte >> 1: byte 2 means level 1, byte 1 means level 0.
    const std::vector<uint8_t> image2 = make_image(2, 1, {1, 1, 1, 2});
    Canvas b(2, 1, 2, 0);
    // The two pixels have level bytes 1 and 2. The first halves to level 0 and leaves black; the
    // second takes entry 1 * 256 + 1 of the table.
    blit_alpha2_16(b.base(), b.pitch, 0, 0, image2.data(), t.data());
    EXPECT_EQ(b.get(0, 0), 0u);
    EXPECT_EQ(b.get(1, 0), t[256 + 1]);
  }
  // Mirrored and part forms.
  select_pixel_format(3);
  colours[1] = 0xFFFF;
  colours[2] = 0x1234;
  const std::vector<uint16_t> t = level_table(colours);
  // Rows of (index, level) pairs: colours 1, 2 above 2, 1, with level byte 8 throughout. The alpha
  // forms show these colours in full, while the alpha2 forms halve the byte and read level 4.
  const std::vector<uint8_t> image = make_image(2, 2, {1, 8, 2, 8, 2, 8, 1, 8});
  Canvas m(2, 2, 2);
  blit_alpha_mirror_16(m.base(), m.pitch, 0, 0, image.data(), t.data());
  EXPECT_EQ(m.get(0, 0), 0x1234u);
  EXPECT_EQ(m.get(1, 0), 0xFFFFu);
  Canvas p(2, 2, 2);
  // The part keeps its place, so (1, 1) receives colour 1 and its left neighbour stays black.
  blit_alpha_part_16(p.base(), p.pitch, 0, 0, image.data(), 1, 1, 1, 1, t.data());
  EXPECT_EQ(p.get(1, 1), 0xFFFFu);
  EXPECT_EQ(p.get(0, 1), 0u);
  Canvas pm(2, 2, 2);
  blit_alpha2_part_mirror_16(pm.base(), pm.pitch, 0, 0, image.data(), 0, 0, 0, 0, t.data());
  EXPECT_EQ(pm.get(0, 0), t[4 * 256 + 2] + 0u)
      << "mirrored part column 0 shows image column 1 at level 8 >> 1";
  EXPECT_EQ(pm.get(1, 0), 0u);
  Canvas wm(2, 2, 2);
  blit_alpha2_mirror_16(wm.base(), wm.pitch, 0, 0, image.data(), t.data());
  // Mirrored, column 1 of the first row shows image column 0, which is colour 1.
  EXPECT_EQ(wm.get(1, 0), t[4 * 256 + 1] + 0u);
  Canvas ap(2, 2, 2);
  // Column 1 of the mirrored picture is image column 2 - 1 - 1 = 0, so colour 1 appears at full
  // level.
  blit_alpha_part_mirror_16(ap.base(), ap.pitch, 0, 0, image.data(), 1, 0, 1, 0, t.data());
  EXPECT_EQ(ap.get(1, 0), 0xFFFFu);
  Canvas a2(2, 2, 2);
  // The first pixel of row 1 is colour 2, and its level byte 8 selects entry 4 * 256 + 2.
  blit_alpha2_part_16(a2.base(), a2.pitch, 0, 0, image.data(), 0, 1, 0, 1, t.data());
  EXPECT_EQ(a2.get(0, 1), t[4 * 256 + 2] + 0u);
}

}  // namespace
