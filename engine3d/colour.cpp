/*
 * Converts the four colour bytes to and from packed integers, raw byte arrays and floats. The
 * setters overwrite all four channels and return the object, so calls can be chained. The
 * converters leave the object unchanged, write through the caller's pointer, which must not be
 * null, and return it.
 */
#include "engine3d/colour.h"

// For example, 0x80FF4020 gives alpha 128, red 255, green 64 and blue 32.
Colour& Colour::set(D3DCOLOR value) {
  a = static_cast<uint8_t>(value >> 24);
  r = static_cast<uint8_t>(value >> 16);
  g = static_cast<uint8_t>(value >> 8);
  b = static_cast<uint8_t>(value);
  return *this;
}

Colour& Colour::set_bgra(const uint8_t* bytes) {
  b = bytes[0];
  g = bytes[1];
  r = bytes[2];
  a = bytes[3];
  return *this;
}

// The other's bytes hold blue, green, red, alpha: red and blue change places.
Colour& Colour::set_from_bgra(const Colour& other) {
  const Colour o = other;  // other may be this colour
  r = o.b;
  g = o.g;
  b = o.r;
  a = o.a;
  return *this;
}

Colour& Colour::set_u32(uint32_t value) {
  r = static_cast<uint8_t>(value);
  g = static_cast<uint8_t>(value >> 8);
  b = static_cast<uint8_t>(value >> 16);
  a = static_cast<uint8_t>(value >> 24);
  return *this;
}

D3DCOLOR* Colour::to_d3dcolor(D3DCOLOR* out) const {
  *out = uint32_t{a} << 24 | uint32_t{r} << 16 | uint32_t{g} << 8 | b;
  return out;
}

uint32_t* Colour::to_u32(uint32_t* out) const {
  *out = uint32_t{a} << 24 | uint32_t{b} << 16 | uint32_t{g} << 8 | r;
  return out;
}

D3DCOLORVALUE* Colour::to_float_scaled(D3DCOLORVALUE* out, float intensity) const {
  // Nothing is clamped: red 255 at intensity 2 gives about 2.0.
  const float k = intensity * BYTE_TO_FLOAT;
  out->r = r * k;
  out->g = g * k;
  out->b = b * k;
  out->a = a * BYTE_TO_FLOAT;
  return out;
}

D3DCOLORVALUE* Colour::to_float_bgra(D3DCOLORVALUE* out) const {
  out->r = b * BYTE_TO_FLOAT;
  out->g = g * BYTE_TO_FLOAT;
  out->b = r * BYTE_TO_FLOAT;
  out->a = a * BYTE_TO_FLOAT;
  return out;
}
