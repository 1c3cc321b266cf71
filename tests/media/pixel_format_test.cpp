/*
 * Checks the conversion between 24-bit colours and the pixel layouts chosen by a format code,
 * along with the shade, tint and brightness helpers built on them. select_pixel_format stores the
 * layout in global state that pack_colour, unpack_colour and the pixel routines read, so a test
 * has to select a code before it calls them. The brightness tables are global too, but are filled
 * by a separate call that takes its own code. Most tests walk a table of cases and print the code
 * with a failure.
 */
#include "media/pixel_format.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A colour holds blue in bits 16 to 23, green in 8 to 15 and red in the low byte. Packing keeps
// the top bits of each: 0x123456 in code 3 has red 0x56 >> 3 = 10, green 0x34 >> 2 = 13 and blue
// 0x12 >> 3 = 2, so 10 << 11 | 13 << 5 | 2 = 0x51A2.
struct PackCase {
  int32_t code;
  uint32_t colour;
  uint32_t pixel;
};

// pack_colour of white, pure red, green and blue and one mixed colour in every format.
const PackCase pack_cases[] = {
    {0, 0xFFFFFF, 0x7FFF},   {0, 0x0000FF, 0x001F},   {0, 0x00FF00, 0x03E0},    {0, 0xFF0000, 0x7C00},
    {0, 0x123456, 0x08CA},   {1, 0xFFFFFF, 0xFFFF},   {1, 0x0000FF, 0x001F},    {1, 0x00FF00, 0x07E0},
    {1, 0xFF0000, 0xF800},   {1, 0x123456, 0x11AA},   {2, 0xFFFFFF, 0x7FFF},    {2, 0x0000FF, 0x7C00},
    {2, 0x00FF00, 0x03E0},   {2, 0xFF0000, 0x001F},   {2, 0x123456, 0x28C2},    {3, 0xFFFFFF, 0xFFFF},
    {3, 0x0000FF, 0xF800},   {3, 0x00FF00, 0x07E0},   {3, 0xFF0000, 0x001F},    {3, 0x123456, 0x51A2},
    {4, 0xFFFFFF, 0xFFFFFF}, {4, 0xFF0000, 0xFF0000}, {4, 0x123456, 0x123456},  {5, 0xFFFFFF, 0xFFFFFF},
    {5, 0xFF0000, 0x0000FF}, {5, 0x123456, 0x563412}, {6, 0xFF0000, 0xFF0000},  {6, 0xAB123456, 0x123456},
    {7, 0xFF0000, 0x0000FF}, {7, 0x123456, 0x563412}, {10, 0xFF0000, 0xFF0000}, {11, 0xFF0000, 0x0000FF},
};

TEST(PixelFormat, PackColourInEveryFormat) {
  for (const auto& c : pack_cases) {
    select_pixel_format(c.code);
    EXPECT_EQ(pack_colour(c.colour), c.pixel) << "code " << c.code << " colour " << std::hex << c.colour;
  }
}

struct UnpackCase {
  int32_t code;
  uint32_t pixel;
  uint32_t colour;
};

// Unpacked 16-bit components are not rounded out evenly: the upper bits of one component remain in
// the spare low bits of the byte above. In code 0 the pixel 0x001F gives 0x0007F8, with 0xF8 from
// the component itself and 0x07 left over. Packing drops those spare bits again, so the round trip
// is exact.
const UnpackCase unpack_cases[] = {
    {0, 0x7FFF, 0xFFFFF8},      {0, 0x001F, 0x0007F8},      {0, 0x03E0, 0x07F800},   {0, 0x7C00, 0xF80000},
    {1, 0xFFFF, 0xFFFFF8},      {1, 0x001F, 0x0003F8},      {1, 0x07E0, 0x07FC00},   {1, 0xF800, 0xF80000},
    {2, 0x7FFF, 0xF8FFFF},      {2, 0x7C00, 0x0000F8},      {2, 0x03E0, 0x00F807},   {2, 0x001F, 0xF80700},
    {3, 0xFFFF, 0xF8FFFF},      {3, 0xF800, 0x0000F8},      {3, 0x07E0, 0x00FC07},   {3, 0x001F, 0xF80300},
    {4, 0x123456, 0x123456},    {5, 0x123456, 0x563412},    {6, 0x123456, 0x123456}, {7, 0x123456, 0x563412},
    {10, 0x00ABCDEF, 0xABCDEF}, {11, 0x00ABCDEF, 0xEFCDAB},
};

TEST(PixelFormat, UnpackColourInEveryFormat) {
  for (const auto& c : unpack_cases) {
    select_pixel_format(c.code);
    // Only the three colour bytes are compared; the top byte of the result is left open.
    EXPECT_EQ(unpack_colour(c.pixel) & 0xFFFFFF, c.colour)
        << "code " << c.code << " pixel " << std::hex << c.pixel;
  }
}

// Every 2-byte pixel survives unpack then pack (bit 15 carries nothing in 5-5-5 formats).
TEST(PixelFormat, UnpackThenPackRoundTripsEvery16BitPixel) {
  for (int32_t code = 0; code <= 3; ++code) {
    select_pixel_format(code);
    const uint32_t used = (code == 0 || code == 2) ? 0x7FFF : 0xFFFF;
    for (uint32_t p = 0; p <= used; ++p) {
      ASSERT_EQ(pack_colour(unpack_colour(p)) & 0xFFFF, p) << "code " << code;
    }
  }
}

TEST(PixelFormat, SelectionStoresSizeMasksAndCode) {
  struct Case {
    int32_t code, bytes;
    // shift_mask[n] removes the bits that cross into a neighbouring component when a whole pixel
    // is shifted right by n. Shifting by 5 empties a 5-bit component, so the 5-5-5 mask is 0,
    // while 6-bit green keeps one bit, 0x20. The code -3 gets the 4-byte layout and is reported
    // back unchanged.
    uint32_t mask1, mask5, mask8;
  } cases[] = {
      {0, 2, 0x3DEF, 0, 0},           {1, 2, 0x7BEF, 0x20, 0},        {2, 2, 0x3DEF, 0, 0},
      {3, 2, 0x7BEF, 0x20, 0},        {4, 3, 0x7F7F7F, 0x070707, 0},  {5, 3, 0x7F7F7F, 0x070707, 0},
      {6, 4, 0x7F7F7F, 0x070707, 0},  {7, 4, 0x7F7F7F, 0x070707, 0},  {10, 4, 0x7F7F7F, 0x070707, 0},
      {11, 4, 0x7F7F7F, 0x070707, 0}, {-3, 4, 0x7F7F7F, 0x070707, 0},
  };
  for (const auto& c : cases) {
    select_pixel_format(c.code);
    EXPECT_EQ(current_pixel_format(), c.code);
    EXPECT_EQ(blit_state.bytes_per_pixel, c.bytes) << c.code;
    EXPECT_EQ(blit_state.shift_mask[1], c.mask1) << c.code;
    EXPECT_EQ(blit_state.shift_mask[5], c.mask5) << c.code;
    EXPECT_EQ(blit_state.shift_mask[8], c.mask8) << c.code;
  }
}

struct TintCase {
  int32_t code;
  // Shading halves each component; a tint then adds half intensity to the components named by the
  // bits of k: 1 blue, 2 green, 4 red. Slot 8 is k = 5, so black in code 3 becomes 0x8000 + 0x0010
  // = 0x8010. Tint 0 adds nothing and equals the shade.
  int slot;  // 2 shade, 3 + k tint k
  uint32_t pixel;
  uint32_t result;
};

const TintCase tint_cases[] = {
    {3, 2, 0xFFFF, 0x7BEF},      {3, 3, 0xFFFF, 0x7BEF},       {3, 7, 0x0000, 0x8000},
    {1, 7, 0x0000, 0x0010},      {3, 4, 0xFFFF, 0x7BFF},       {3, 5, 0x0000, 0x0400},
    {3, 6, 0x0000, 0x0410},      {3, 8, 0x0000, 0x8010},       {3, 9, 0x0000, 0x8400},
    {3, 10, 0x0000, 0x8410},     {0, 10, 0x0000, 0x4210},      {0, 4, 0x0000, 0x4000},
    {2, 7, 0x0000, 0x4000},      {2, 4, 0x0000, 0x0010},       {1, 4, 0x0000, 0x8000},
    {0, 2, 0xFFFF, 0x3DEF},      {2, 5, 0x0000, 0x0200},       {1, 5, 0x0000, 0x0400},
    {4, 4, 0x000000, 0x800000},  {7, 4, 0x000000, 0x000080},   {7, 7, 0x000000, 0x800000},
    {4, 10, 0x000000, 0x808080}, {7, 2, 0xFFFFFFFF, 0x7F7F7F}, {6, 5, 0xFF000000, 0x008000},
    {5, 6, 0x000000, 0x008080},
};

TEST(PixelFormat, ShadeAndTintSlots) {
  for (const auto& c : tint_cases) {
    select_pixel_format(c.code);
    EXPECT_EQ(blit_state.pixel_routines[c.slot](c.pixel), c.result)
        << "code " << c.code << " slot " << c.slot << std::hex << " pixel " << c.pixel;
  }
}

TEST(PixelFormat, PixelOpsWriteBackInPlace) {
  select_pixel_format(3);
  uint8_t p16[2] = {0xFF, 0xFF};
  apply_pixel_op_16(PIXEL_OP_BLUE, p16);
  EXPECT_EQ(pixel_io::load16(p16), 0x7BFF);
  p16[0] = p16[1] = 0xFF;
  apply_pixel_op_16(PIXEL_OP_SHADE, p16);
  EXPECT_EQ(pixel_io::load16(p16), 0x7BEF);

  select_pixel_format(5);
  // The fourth byte is a guard: a 4-byte store would overwrite 0xAA.
  uint8_t p24[4] = {0x00, 0x00, 0x00, 0xAA};
  apply_pixel_op_24(PIXEL_OP_RED, p24);
  EXPECT_EQ(p24[0], 0x00);
  EXPECT_EQ(p24[2], 0x80);
  EXPECT_EQ(p24[3], 0xAA) << "the byte after a 3-byte pixel is kept";

  select_pixel_format(7);
  uint8_t p32[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  apply_pixel_op_32(PIXEL_OP_WHITE, p32);
  EXPECT_EQ(pixel_io::load32(p32), 0x00FFFFFFu) << "top byte cleared";
}

TEST(PixelFormat, BrightnessTables16) {
  struct Case {
    int32_t code;
    // Table t serves colour byte t counted from the low end, and its entries are already shifted
    // into place for the format. Levels run from -32 to 32 and are stored at level + 32. Level 16
    // moves a value halfway to 31, so 0 becomes 15. Green has 5-bit entries even in 5-6-5, hence
    // the shift by 6.
    int table, level;
    uint32_t v, entry;
  } cases[] = {
      {0, 0, 0, 17, 17},       {0, 1, 0, 17, 17 << 5},  {0, 2, 0, 17, 17 << 10}, {1, 1, 0, 17, 17 << 6},
      {1, 2, 0, 17, 17 << 11}, {2, 0, 0, 17, 17 << 10}, {2, 2, 0, 17, 17},       {3, 0, 0, 17, 17 << 11},
      {3, 1, 0, 17, 17 << 6},  {3, 2, 0, 17, 17},       {3, 2, 16, 0, 15},       {3, 2, 16, 31, 31},
      {3, 2, -16, 31, 15},     {3, 2, -32, 31, 0},      {3, 2, 32, 0, 31},       {3, 1, 32, 0, 31 << 6},
  };
  for (const auto& c : cases) {
    build_brightness_tables(c.code);
    EXPECT_EQ(brightness_format, c.code);
    EXPECT_EQ(brightness_tables_16[c.table][c.level + 32][c.v], c.entry)
        << "code " << c.code << " table " << c.table << " level " << c.level << " v " << c.v;
  }
  build_brightness_tables(0);
  for (uint32_t v = 0; v < 32; ++v) EXPECT_EQ(brightness_tables_16[0][32][v], v);
}

TEST(PixelFormat, BrightnessTable8ForEveryWideCode) {
  for (int32_t code : {4, 5, 6, 7, 10, 11}) {
    // The table is filled with junk first, so that entries left by the previous code cannot pass
    // for new ones.
    std::memset(brightness_table_8, 0xAB, sizeof(brightness_table_8));
    build_brightness_tables(code);
    for (uint32_t v = 0; v < 256; ++v) {
      ASSERT_EQ(brightness_table_8[32][v], v) << code;
      ASSERT_EQ(brightness_table_8[0][v], 0) << code;
      ASSERT_EQ(brightness_table_8[64][v], 255) << code;
    }
    // Halfway from 0 to 255, and from 255 down to 0, is 127.5, which is cut to 127.
    EXPECT_EQ(brightness_table_8[32 + 16][0], 127);
    EXPECT_EQ(brightness_table_8[32 - 16][255], 127);
  }
}

TEST(PixelFormat, StoredPair) {
  set_stored_pair(7, 0xDEADBEEF);
  uint32_t out[2] = {};
  get_stored_pair(out);
  EXPECT_EQ(out[0], 7u);
  EXPECT_EQ(out[1], 0xDEADBEEFu);
}

}  // namespace
