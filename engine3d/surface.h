// A device surface as the software pixel library sees it: size, pixel-format code and bytes per
// pixel, nested locks, 8-bit palette images drawn through colour tables built for its format,
// rectangle fills, and 24-bit BMP output. Globals `back_buffer` and `depth_buffer` wrap the
// device's back buffer and depth-stencil surface.
#pragma once

#include <cstdint>

#include "platform/gpu/gpu.h"

class Surface {
 public:
  static constexpr int MAX_PUSH = 16;

  Surface();
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  // A new image surface of the format `format_code` (-1: the display format of std_palette).
  void create(int32_t w, int32_t h, int32_t ignored, int32_t format_code);
  void attach(GpuSurface* s);
  void read_desc();
  // After a device reset: the new interface takes the old one's place, locked as it was.
  void replace(GpuSurface* s);
  void release();
  int32_t width() const { return surface_width; }
  int32_t height() const { return surface_height; }

  void lock();
  void unlock();
  void push_lock();
  void pop_lock();
  void push_unlock();
  void pop_unlock();

  uint8_t* pixel_address(int32_t x, int32_t y) const;
  uint32_t pixel_value(const uint8_t* p) const;
  void pixel_rgb(uint32_t value, uint8_t* out) const;
  uint32_t pack_palette_entry(const uint8_t* rgb) const;
  void build_colour_table_16(const uint8_t* palette, int32_t count, uint16_t* out) const;
  void build_colour_table_32(const uint8_t* palette, int32_t count, uint32_t* out) const;
  void build_colour_table_8(const uint8_t*, int32_t, uint8_t*) const {}
  // Draws an 8-bit palette image at (x, y), index 255 transparent; the surface must be locked.
  void draw_palette_image(int32_t x, int32_t y, const uint8_t* image, const uint8_t* palette, int32_t ignored,
                          const uint16_t* table16, const uint32_t* table32);
  // Writes the surface as a 24-bit BMP through the device's gamma ramp; answers 1.
  int write_bmp(const char* path);
  // Fills an inclusive rectangle of the locked surface with a pixel value.
  void fill(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);
  // One channel (0 red, 1 green, 2 blue) of a gamma ramp entry as 8 bits; -1 for another channel.
  static int gamma_entry(const GpuGammaRamp* ramp, int channel, int value);

  GpuSurface* surface = nullptr;
  int32_t own = 0;
  int32_t locked = 0;
  uint8_t* bits = nullptr;
  int32_t pitch = 0;
  uint8_t* locked_bits = nullptr;
  int32_t locked_pitch = 0;
  int32_t surface_width = 0, surface_height = 0;
  int32_t format = -1;
  int32_t bytes_per_pixel = 0;
  uint8_t lock_depth = 0;
  uint16_t lock_stack = 0;
  // Set on the surface that carries the software mouse cursor.
  int32_t carries_cursor = 0;
};

extern Surface back_buffer;
extern Surface depth_buffer;
