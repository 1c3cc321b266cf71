/*
 * Converts one known colour between the packed D3DCOLOR word, the r, g, b, a memory word,
 * blue-first bytes and floats. Each test checks single channels first and then, where a way back
 * exists, that the round trip returns the same colour. A swapped channel order or a wrong scale
 * shows up as a mismatch.
 */
#include "engine3d/colour.h"

#include <cstring>

#include "tests/support/test_support.h"

namespace {

TEST(Colour, PackedFormRoundTrips) {
  const Colour c(D3DCOLOR{0x80FF4020});
  EXPECT_EQ(c.r, 0xFF);
  EXPECT_EQ(c.g, 0x40);
  EXPECT_EQ(c.b, 0x20);
  EXPECT_EQ(c.a, 0x80);
  D3DCOLOR packed = 0;
  EXPECT_EQ(c.to_d3dcolor(&packed), &packed);
  EXPECT_EQ(packed, 0x80FF4020u);
  Colour d;
  d.set(0x01020304);
  EXPECT_EQ(d, Colour(2, 3, 4, 1));
  EXPECT_EQ(Colour(256 + 5, -1, 0, 255), Colour(5, 255, 0, 255));  // low 8 bits
}

TEST(Colour, MemoryOrderForms) {
  const Colour c(D3DCOLOR{0x80FF4020});
  uint32_t word = 0;
  c.to_u32(&word);
  EXPECT_EQ(word & 0xFF, 0xFFu);
  EXPECT_EQ(word >> 24, 0x80u);
  uint8_t bytes[4];
  std::memcpy(bytes, &c, 4);  // r, g, b, a in memory
  uint32_t in_memory;
  std::memcpy(&in_memory, bytes, 4);
  EXPECT_EQ(word, in_memory);
  Colour back;
  EXPECT_EQ(back.set_u32(word), c);

  // A D3DCOLOR as it lies in memory: blue, green, red, alpha.
  const D3DCOLOR packed = 0x80FF4020;
  uint8_t bgra[4];
  std::memcpy(bgra, &packed, 4);
  Colour from_bytes;
  from_bytes.set_bgra(bgra);
  EXPECT_EQ(from_bytes, c);

  Colour swapped;
  swapped.set_from_bgra(c);
  EXPECT_EQ(swapped, Colour(0x20, 0x40, 0xFF, 0x80));
  // Source and target are the same object here, so red must be saved before blue overwrites it;
  // the second swap then restores c.
  swapped.set_from_bgra(swapped);
  EXPECT_EQ(swapped, c);
}

TEST(Colour, FloatForms) {
  const Colour c(255, 128, 0, 51);
  D3DCOLORVALUE v{};
  // The scale applies after dividing by 255: green gives 128 / 255 * 255 = 128, while alpha gives
  // 51 / 255 = 0.2.
  EXPECT_EQ(c.to_float_scaled(&v, 255.0f), &v);
  EXPECT_NEAR(v.r, 255.0f, 1e-3);
  EXPECT_NEAR(v.g, 128.0f, 1e-3);
  EXPECT_FLOAT_EQ(v.b, 0.0f);
  EXPECT_NEAR(v.a, 0.2f, 1e-6);
  c.to_float_scaled(&v, 1.0f);
  EXPECT_NEAR(v.r, 1.0f, 1e-6);
  EXPECT_NEAR(v.g, 128.0f / 255, 1e-6);
  c.to_float_scaled(&v, 0.5f);
  EXPECT_NEAR(v.r, 0.5f, 1e-6);
  EXPECT_NEAR(v.a, 0.2f, 1e-6);  // alpha is not scaled
  c.to_float_bgra(&v);
  EXPECT_FLOAT_EQ(v.r, 0.0f);
  EXPECT_NEAR(v.g, 128.0f / 255, 1e-6);
  EXPECT_NEAR(v.b, 1.0f, 1e-6);
  EXPECT_NEAR(v.a, 0.2f, 1e-6);
}

}  // namespace
