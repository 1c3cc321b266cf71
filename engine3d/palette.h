// The standard 256-colour palette of the interface pictures ("RESOURCE\PAL_STD.RES"); its one
// instance `std_palette` also finds the display's pixel format at engine start and sets up the
// software pixel library for it.
#pragma once

#include <cstdint>

#include "platform/gpu/gpu.h"

class Surface;

class Palette {
 public:
  Palette() = default;
  ~Palette() { deinit(); }
  Palette(const Palette&) = delete;
  Palette& operator=(const Palette&) = delete;

  int init(GpuDevice* d);
  int is_initialised() const { return state >= 3; }
  // Skips 8 bytes, then reads 256 entries of red, green, blue.
  int load(const char* path);
  void set_surface(Surface*) {}
  void deinit();

  uint8_t state = 0;
  uint8_t loaded = 0;
  GpuDevice* device = nullptr;
  uint8_t entries[256][4] = {};
  int32_t display_format = -1;
};

extern Palette std_palette;
