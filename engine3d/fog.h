// The fog of one camera. The camera keeps the settings and forwards them; the fog object turns them
// into device state when a mesh is drawn: mode 2 is render-state fog, modes 4 (range fog) and 8
// (height fog) put a fog texture on a texture stage whose coordinates a vertex shader computes.
// A dirty byte and an on byte avoid repeating render states.
#pragma once

#include <cstdint>

#include "engine3d/colour.h"
#include "engine3d/math3d.h"

class GpuTexture;

class Fog {
 public:
  static constexpr int32_t RANGE_WIDTH = 128, RANGE_HEIGHT = 1;
  static constexpr int32_t HEIGHT_WIDTH = 256, HEIGHT_HEIGHT = 256;

  Fog() = default;
  ~Fog();
  Fog(const Fog&) = delete;
  Fog& operator=(const Fog&) = delete;

  void init();
  // A new A8R8G8B8 texture of the size; false when the device cannot make it.
  bool create_texture(GpuTexture** out, int32_t width, int32_t height);
  void set_range(D3DCOLOR fog_colour, float fog_start, float fog_end);
  void set_params(D3DCOLOR fog_colour, float fog_density, float fog_bottom, float fog_top,
                  const BBox& bounds);
  // Bits of the fog modes the device offers (2, 4, 8).
  static uint32_t supported_modes();
  // Fog of `mode` for a draw; `stage` is the fog texture's stage (-1: none), `viewer` the point
  // whose height the height fog is built for.
  void apply(int32_t mode, int32_t stage, const D3DVECTOR& viewer);
  void disable();
  // The camera's call at the start of a view: the device's FOGENABLE follows the on byte again.
  void reset_state();
  D3DCOLOR colour() const { return range_colour; }

  void fill_range_texture();
  void fill_texture(float viewer_height);

  GpuTexture* height_texture = nullptr;
  int32_t height_texture_height = 0, height_texture_width = 0;
  int32_t height_texture_valid = 0;
  D3DCOLOR height_colour = 0;
  float bottom = 0.0f, density = 0.0f, top = 0.0f;
  float low_z = 0.0f, high_z = 0.0f;
  float diagonal = 0.0f;
  float built_z = 0.0f;
  GpuTexture* range_texture = nullptr;
  int32_t range_texture_height = 0, range_texture_width = 0;
  int32_t range_texture_valid = 0;
  D3DCOLOR range_colour = 0;
  uint8_t dirty = 0;
  uint8_t on = 0;
  float start = 0.0f, end = 0.0f;
};
