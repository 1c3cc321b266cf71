/*
 * Draws run-length sprites into small canvases and compares the pixels with values worked out
 * separately. The main test decodes a sprite into a plain grid of codes, runs the blitters that
 * match the current depth, and derives the wanted pixels from that grid, the colour tables and the
 * op routines in the shared blit_state. The pixel format is therefore selected before anything is
 * drawn or compared. The smaller tests fix exact values for ops, the skip cursor, code lookup,
 * half-transparent drawing and 8-bit output.
 */
#include "media/rle_sprite.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/media/pixel_canvas.h"

namespace {

constexpr uint32_t kBg = 0x7777;

struct RleTables {
  uint16_t t16[256];
  uint32_t t32[256];
  uint8_t remap[256];
  RleTables() {
    for (int i = 0; i < 256; ++i) {
      t16[i] = uint16_t(0x100 + i);
      // The index goes into bits 0-7 and 16-23 under a fixed top byte, so entry 2 is 0xCD020002.
      // Dropping the top byte for 24-bit pixels still leaves the colours distinct.
      t32[i] = 0xCD000000u + uint32_t(i) * 0x10001u;
      remap[i] = uint8_t(255 - i);
    }
  }
};
const RleTables tables;

// Decodes a sprite into a grid of codes (-1 transparent): the reference the blitters must follow.
std::vector<int> decode(const std::vector<uint8_t>& sprite) {
  const int w = pixel_io::image_width(sprite.data()), h = pixel_io::image_height(sprite.data());
  std::vector<int> out;
  size_t i = 4;
  while (int(out.size()) < w * h) {
    uint8_t c = sprite[i];
    if (c < 248) {
      out.push_back(c);
      ++i;
    } else if (c == 248) {
      // The long form keeps its length in the next byte. A length of 0 adds no pixel, but both
      // bytes must still be passed over.
      out.insert(out.end(), sprite[i + 1], -1);
      i += 2;
    } else {
      // The short form keeps the length in the code itself: 251 gives 5 transparent pixels, 255
      // gives 1.
      out.insert(out.end(), 256 - c, -1);
      ++i;
    }
  }
  // A last run may reach past the image; the surplus is cut to leave exactly w * h entries.
  out.resize(size_t(w) * h);
  return out;
}

struct Variant {
  std::string name;
  int bpp;
  bool mirror;
  bool part;
  void (*draw)(Canvas&, int32_t, int32_t, const uint8_t*, int32_t, int32_t, int32_t, int32_t);
};

const Variant variants[] = {
    {"rle_16", 2, false, false,
     [](Canvas& c, int32_t x, int32_t y, const uint8_t* s, int32_t, int32_t, int32_t, int32_t) {
       blit_rle_16(c.base(), c.pitch, x, y, s, tables.t16);
     }},
    {"rle_24", 3, false, false,
     [](Canvas& c, int32_t x, int32_t y, const uint8_t* s, int32_t, int32_t, int32_t, int32_t) {
       blit_rle_24(c.base(), c.pitch, x, y, s, tables.t32);
     }},
    {"rle_32", 4, false, false,
     [](Canvas& c, int32_t x, int32_t y, const uint8_t* s, int32_t, int32_t, int32_t, int32_t) {
       blit_rle_32(c.base(), c.pitch, x, y, s, tables.t32);
     }},
    {"rle_mirror_16", 2, true, false,
     [](Canvas& c, int32_t x, int32_t y, const uint8_t* s, int32_t, int32_t, int32_t, int32_t) {
       blit_rle_mirror_16(c.base(), c.pitch, x, y, s, tables.t16);
     }},
    {"rle_mirror_24", 3, true, false,
     [](Canvas& c, int32_t x, int32_t y, const uint8_t* s, int32_t, int32_t, int32_t, int32_t) {
       blit_rle_mirror_24(c.base(), c.pitch, x, y, s, tables.t32);
     }},
    {"rle_mirror_32", 4, true, false,
     [](Canvas& c, int32_t x, int32_t y, const uint8_t* s, int32_t, int32_t, int32_t, int32_t) {
       blit_rle_mirror_32(c.base(), c.pitch, x, y, s, tables.t32);
     }},
    {"rle_part_16", 2, false, true,
     [](Canvas& c, int32_t x, int32_t y, const uint8_t* s, int32_t a, int32_t b, int32_t d, int32_t e) {
       blit_rle_part_16(c.base(), c.pitch, x, y, s, a, b, d, e, tables.t16);
     }},
    {"rle_part_24", 3, false, true,
     [](Canvas& c, int32_t x, int32_t y, const uint8_t* s, int32_t a, int32_t b, int32_t d, int32_t e) {
       blit_rle_part_24(c.base(), c.pitch, x, y, s, a, b, d, e, tables.t32);
     }},
    {"rle_part_32", 4, false, true,
     [](Canvas& c, int32_t x, int32_t y, const uint8_t* s, int32_t a, int32_t b, int32_t d, int32_t e) {
       blit_rle_part_32(c.base(), c.pitch, x, y, s, a, b, d, e, tables.t32);
     }},
    {"rle_part_mirror_16", 2, true, true,
     [](Canvas& c, int32_t x, int32_t y, const uint8_t* s, int32_t a, int32_t b, int32_t d, int32_t e) {
       blit_rle_part_mirror_16(c.base(), c.pitch, x, y, s, a, b, d, e, tables.t16);
     }},
    {"rle_part_mirror_24", 3, true, true,
     [](Canvas& c, int32_t x, int32_t y, const uint8_t* s, int32_t a, int32_t b, int32_t d, int32_t e) {
       blit_rle_part_mirror_24(c.base(), c.pitch, x, y, s, a, b, d, e, tables.t32);
     }},
    {"rle_part_mirror_32", 4, true, true,
     [](Canvas& c, int32_t x, int32_t y, const uint8_t* s, int32_t a, int32_t b, int32_t d, int32_t e) {
       blit_rle_part_mirror_32(c.base(), c.pitch, x, y, s, a, b, d, e, tables.t32);
     }},
};

uint32_t expected_pixel(int bpp, int code, uint32_t under) {
  if (code < 0) return under;
  // A 24-bit pixel has no room for the table's top byte: code 5 gives 0x050005 there and
  // 0xCD050005 at 32 bits.
  if (code < 239)
    return bpp == 2 ? tables.t16[code] : bpp == 3 ? tables.t32[code] & 0xFFFFFF : tables.t32[code];
  // Codes from 239 up are ops on the pixel already there. Code 239 uses routine 2 and 247 routine
  // 10; the mask drops bits the pixel cannot store.
  return blit_state.pixel_routines[code - 237](under) & (bpp == 2   ? 0xFFFF
                                                         : bpp == 3 ? 0xFFFFFF
                                                                    : 0xFFFFFFFF);
}

// Sprites with runs inside rows, runs spanning rows (short and 248 forms), empty runs and ops.
const std::vector<std::vector<uint8_t>> sprites = {
    make_image(4, 2, {1, 2, 251, 3}),
    make_image(4, 2, {1, 248, 0, 2, 251, 3}),
    make_image(5, 4, {7, 250, 239, 248, 9, 241, 9, 10, 255, 244, 252}),
    make_image(3, 3, {248, 8, 5}),
    make_image(3, 3, {5, 6, 7, 248, 0, 252, 247, 255, 1, 2}),
};

TEST(RleSprite, EveryVariantMatchesTheDecodedSprite) {
  for (int bpp : {2, 3, 4}) {
    select_pixel_format(bpp == 2 ? 3 : bpp == 3 ? 5 : 7);
    for (size_t si = 0; si < sprites.size(); ++si) {
      const auto& sprite = sprites[si];
      const std::vector<int> grid = decode(sprite);
      const int w = pixel_io::image_width(sprite.data()), h = pixel_io::image_height(sprite.data());
      for (const auto& v : variants) {
        if (v.bpp != bpp) continue;
        // These loops go through every non-empty rectangle inside the sprite: 4 by 2 pixels give
        // 10 column ranges times 3 row ranges, 30 parts.
        for (int sy1 = 0; sy1 < h; ++sy1)
          for (int sy2 = sy1; sy2 < h; ++sy2)
            for (int sx1 = 0; sx1 < w; ++sx1)
              for (int sx2 = sx1; sx2 < w; ++sx2) {
                if (!v.part && (sx1 || sy1 || sx2 != w - 1 || sy2 != h - 1)) continue;
                // A new canvas for each draw keeps ops from acting on earlier results. Drawing at
                // 1,1 leaves a margin on all four sides where stray writes would show.
                Canvas c(w + 3, h + 2, bpp, kBg);
                v.draw(c, 1, 1, sprite.data(), sx1, sy1, sx2, sy2);
                for (int y = 0; y < c.height; ++y)
                  for (int x = 0; x < c.width; ++x) {
                    const int col = x - 1, row = y - 1;
                    int code = -1;
                    // The part is given in columns as drawn, and mirroring is applied after the
                    // test: in a sprite 4 wide, column 0 takes the code stored at column 3.
                    // Outside the part the background must remain.
                    if (col >= sx1 && col <= sx2 && row >= sy1 && row <= sy2)
                      code = grid[size_t(row) * w + (v.mirror ? w - 1 - col : col)];
                    ASSERT_EQ(c.get(x, y), expected_pixel(bpp, code, kBg))
                        << v.name << " sprite " << si << " part " << sx1 << "," << sy1 << "-" << sx2 << ","
                        << sy2 << " at " << x << "," << y;
                  }
                ASSERT_TRUE(c.padding_clean()) << v.name;
              }
      }
    }
  }
}

TEST(RleSprite, RunSpanningRowsLeavesPixelsUnchanged) {
  const auto& sprite = sprites[0];  // 1, 2, run of 5, 3
  Canvas c(4, 2, 2, kBg);
  blit_rle_16(c.base(), c.pitch, 0, 0, sprite.data(), tables.t16);
  EXPECT_EQ(c.get(0, 0), tables.t16[1]);
  EXPECT_EQ(c.get(1, 0), tables.t16[2]);
  EXPECT_EQ(c.get(2, 0), kBg);
  EXPECT_EQ(c.get(3, 0), kBg);
  for (int x = 0; x < 3; ++x) EXPECT_EQ(c.get(x, 1), kBg);
  EXPECT_EQ(c.get(3, 1), tables.t16[3]);
}

TEST(RleSprite, PixelOpsInFormat3) {
  select_pixel_format(3);
  const std::vector<uint8_t> sprite = make_image(2, 1, {241, 239});
  Canvas c(2, 1, 2, 0xFFFF);
  blit_rle_16(c.base(), c.pitch, 0, 0, sprite.data(), tables.t16);
  // Read as 5-6-5 bits, code 241 halves red and green of 0xFFFF and keeps blue, while 239 halves
  // all three.
  EXPECT_EQ(c.get(0, 0), 0x7BFFu);
  EXPECT_EQ(c.get(1, 0), 0x7BEFu);
}

TEST(RleSprite, SkipKeepsConsumedPartOfARun) {
  const std::vector<uint8_t> sprite = make_image(10, 1, {1, 248, 6, 2, 253});
  RleCursor cur{sprite.data() + 4, 0};
  // Three pixels are the colour 1 and two of the run of 6. The cursor stays on the 248 byte and
  // records the 2 already used.
  rle_skip(cur, 3);
  EXPECT_EQ(cur.pos, sprite.data() + 5);
  EXPECT_EQ(cur.consumed, 2u);
  // Four more finish the run, so the cursor passes both its bytes and consumed returns to 0.
  rle_skip(cur, 4);
  EXPECT_EQ(cur.pos, sprite.data() + 7) << "the rest of the run, exactly";
  EXPECT_EQ(cur.consumed, 0u);
  rle_skip(cur, 2);
  EXPECT_EQ(cur.pos, sprite.data() + 8);
  EXPECT_EQ(cur.consumed, 1u);
}

TEST(RleSprite, CodeAtPixel) {
  const std::vector<uint8_t> sprite = make_image(4, 2, {1, 239, 251, 3});
  EXPECT_EQ(sprite_code_at(sprite.data(), 0, 0), 1);
  EXPECT_EQ(sprite_code_at(sprite.data(), 1, 0), 239);
  // Pixels inside a run report 255, not the stored byte: 251 covers pixels 2 to 6, counted across
  // rows.
  EXPECT_EQ(sprite_code_at(sprite.data(), 2, 0), 255);
  EXPECT_EQ(sprite_code_at(sprite.data(), 2, 1), 255);
  EXPECT_EQ(sprite_code_at(sprite.data(), 3, 1), 3);
}

TEST(RleSprite, HalfTransparentBlendsColoursAndIgnoresOps) {
  uint16_t white[256];
  for (auto& v : white) v = 0;
  for (int code : {0, 3}) {
    select_pixel_format(code);
    white[5] = code == 0 ? 0x7FFF : 0xFFFF;
    const std::vector<uint8_t> sprite = make_image(3, 1, {5, 247, 255});
    Canvas c(3, 1, 2, 0);
    blit_rle_half_16(c.base(), c.pitch, 0, 0, sprite.data(), white);
    // Over black the blend is half of each channel: 31 becomes 15 and, in the 6-bit green of
    // format 3, 63 becomes 31.
    EXPECT_EQ(c.get(0, 0), code == 0 ? 0x3DEFu : 0x7BEFu);
    EXPECT_EQ(c.get(1, 0), 0u) << "ops leave the destination";
    EXPECT_EQ(c.get(2, 0), 0u);
    Canvas m(3, 1, 2, 0);
    blit_rle_half_mirror_16(m.base(), m.pitch, 0, 0, sprite.data(), white);
    EXPECT_EQ(m.get(2, 0), code == 0 ? 0x3DEFu : 0x7BEFu);
    Canvas p(3, 1, 2, 0);
    blit_rle_half_part_16(p.base(), p.pitch, 0, 0, sprite.data(), 1, 0, 2, 0, white);
    EXPECT_EQ(p.get(0, 0), 0u);
    Canvas pm(3, 1, 2, 0);
    // The part counts drawn columns, so column 2 alone still holds the mirrored colour.
    blit_rle_half_part_mirror_16(pm.base(), pm.pitch, 0, 0, sprite.data(), 2, 0, 2, 0, white);
    EXPECT_EQ(pm.get(2, 0), code == 0 ? 0x3DEFu : 0x7BEFu);
  }
}

TEST(RleSprite, To8RemapsColoursAndOps) {
  const std::vector<uint8_t> sprite = make_image(3, 2, {4, 240, 253, 9});
  Canvas c(4, 3, 1, 0x11);
  // Code 240 is an op for the other blitters, but here it goes through the table like a colour:
  // 255 - 240 is 15.
  blit_rle_to8(c.base(), c.pitch, 1, 1, sprite.data(), tables.remap);
  EXPECT_EQ(c.get(1, 1), 251u);
  EXPECT_EQ(c.get(2, 1), 15u);
  EXPECT_EQ(c.get(3, 1), 0x11u);
  EXPECT_EQ(c.get(1, 2), 0x11u);
  EXPECT_EQ(c.get(3, 2), 246u);
}

}  // namespace
