// A 256-colour palette with colour lookup tables built from it for the pixel size of a target
// surface, so that 8-bit palette images can be drawn into 16- and 32-bit surfaces.
#pragma once

#include <cstdint>

class Surface;

class VgaBuf {
 public:
  // With a palette: copies of it and of each table given; without one, everything stays null.
  explicit VgaBuf(const uint8_t* palette = nullptr, const uint8_t* table8 = nullptr,
                  const uint16_t* table16 = nullptr, const uint32_t* table32 = nullptr);
  VgaBuf(const VgaBuf& other);
  // A copy of the palette and the table the surface's pixel size needs.
  VgaBuf(const uint8_t* palette, Surface* surface);
  ~VgaBuf();
  VgaBuf& operator=(const VgaBuf&) = delete;

  void set_palette(const uint8_t* new_palette, Surface* surface);
  void build_tables(Surface* surface);
  // table32 as A8R8G8B8 with full alpha; with `transparent`, entry 255 gets alpha 0.
  void build_32bit_table(int transparent);
  void init(uint8_t* new_palette, uint8_t* new_table8, uint16_t* new_table16, uint32_t* new_table32);
  void free();

  uint8_t* palette = nullptr;   // 256 x (r, g, b)
  uint8_t* table8 = nullptr;    // 256 bytes, allocated, never filled
  uint16_t* table16 = nullptr;  // 256 pixel values for 2-byte surfaces
  uint32_t* table32 = nullptr;  // 256 pixel values for 3- and 4-byte surfaces
};
