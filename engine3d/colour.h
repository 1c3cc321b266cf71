// The four-byte colour of the whole program, with the packed (0xAARRGGBB) and float forms the
// device takes. A packed colour lies in memory as blue, green, red, alpha.
#pragma once

#include <cstdint>

using D3DCOLOR = uint32_t;  // 0xAARRGGBB

struct D3DCOLORVALUE {
  float r;
  float g;
  float b;
  float a;
};
static_assert(sizeof(D3DCOLORVALUE) == 16);

class Colour {
 public:
  static constexpr float BYTE_TO_FLOAT = 0.003921569f;  // 1 / 255

  Colour() = default;
  // Each argument keeps its low 8 bits.
  Colour(int red, int green, int blue, int alpha)
      : r(static_cast<uint8_t>(red)),
        g(static_cast<uint8_t>(green)),
        b(static_cast<uint8_t>(blue)),
        a(static_cast<uint8_t>(alpha)) {}
  explicit Colour(D3DCOLOR value) { set(value); }

  Colour& set(D3DCOLOR value);
  // From four bytes in the order blue, green, red, alpha.
  Colour& set_bgra(const uint8_t* bytes);
  // From a colour whose bytes hold blue, green, red, alpha.
  Colour& set_from_bgra(const Colour& other);
  // From a 32-bit value as it lies in memory: red in the lowest byte.
  Colour& set_u32(uint32_t value);

  D3DCOLOR* to_d3dcolor(D3DCOLOR* out) const;
  uint32_t* to_u32(uint32_t* out) const;
  // Red, green and blue times intensity / 255; alpha / 255.
  D3DCOLORVALUE* to_float_scaled(D3DCOLORVALUE* out, float intensity) const;
  // Reads the own bytes as blue, green, red, alpha.
  D3DCOLORVALUE* to_float_bgra(D3DCOLORVALUE* out) const;

  bool operator==(const Colour&) const = default;

  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  uint8_t a = 0;
};

static_assert(sizeof(Colour) == 4);
