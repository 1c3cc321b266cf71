/*
 * Turns one set of fog settings into device state at drawing time. The setters record values and
 * mark what they make stale; apply then writes the fixed fog render states for mode 2, or
 * refreshes a fog texture and binds it with one shader constant for modes 4 and 8. Filling waits
 * until a draw needs the texture, so several changes in a row cost one fill. init has to come
 * before the texture modes, because create_texture refuses the zero sizes of a fresh object.
 */
#include "engine3d/fog.h"

#include <bit>
#include <cmath>

#include "engine3d/render_device.h"
#include "engine3d/shader_cache.h"
#include "platform/gpu/gpu.h"

namespace {

constexpr uint32_t TEXTURE_CAPS_PERSPECTIVE = 0x1;  // perspective-correct texturing

uint32_t word(float f) {
  return std::bit_cast<uint32_t>(f);
}

// 1 / x, or 0 for a zero x (a flat scene has no height range and a point scene no diagonal).
float inverse_or_zero(float x) {
  return x != 0.0f ? 1.0f / x : 0.0f;
}

// Clamps before converting, since height fog rows can start below 0 and run past 1. The fraction
// is cut off: 0.5 gives 127.
uint32_t alpha_byte(float a) {
  if (a >= 1.0f) return 255;
  if (a > 0.0f) return static_cast<uint32_t>(a * 255.0f);
  return 0;
}

}  // namespace

Fog::~Fog() {
  if (height_texture) height_texture->release();
  if (range_texture) range_texture->release();
  height_texture = range_texture = nullptr;
}

void Fog::init() {
  if (height_texture) height_texture->release();
  if (range_texture) range_texture->release();
  height_texture = range_texture = nullptr;
  range_texture_width = RANGE_WIDTH;
  range_texture_height = RANGE_HEIGHT;
  height_texture_width = HEIGHT_WIDTH;
  height_texture_height = HEIGHT_HEIGHT;
  create_texture(&range_texture, range_texture_width, range_texture_height);
  create_texture(&height_texture, height_texture_width, height_texture_height);
  // New textures have no contents yet; the cleared flags make apply fill them before binding.
  range_texture_valid = height_texture_valid = 0;
  if (render_device.device) render_device.device->set_render_state(D3DRS_FOGENABLE, 0);
  on = 0;
  dirty = 1;
}

bool Fog::create_texture(GpuTexture** out, int32_t width, int32_t height) {
  *out = nullptr;
  GpuDevice* device = render_device.device;
  if (!device || width <= 0 || height <= 0) return false;
  GpuTexture* t = nullptr;
  if (device->create_texture(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1, 0,
                             D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t) != D3D_OK)
    return false;
  *out = t;
  return true;
}

void Fog::set_range(D3DCOLOR fog_colour, float fog_start, float fog_end) {
  if (fog_colour != range_colour || fog_start != start || fog_end != end) dirty = 1;
  // Only the colour is baked into the range texture. Start and end reach the shader as constants,
  // so moving them needs no refill.
  if (fog_colour != range_colour) range_texture_valid = 0;
  range_colour = fog_colour;
  start = fog_start;
  end = fog_end;
}

void Fog::set_params(D3DCOLOR fog_colour, float fog_density, float fog_bottom, float fog_top,
                     const BBox& bounds) {
  // The bounds are not compared here: they are taken up only along with a change of one of the
  // four settings.
  if (fog_colour == height_colour && fog_density == density && fog_bottom == bottom && fog_top == top) return;
  height_texture_valid = 0;
  height_colour = fog_colour;
  density = fog_density;
  bottom = fog_bottom;
  top = fog_top;
  const float diag = length(bounds.max - bounds.min);
  const float range = bounds.max.z - bounds.min.z;
  const float stored_range = high_z - low_z;
  // The spanned bounds stay while the new ones are close to them; a stored zero diagonal or height
  // range always gives way (no ratio is taken of a zero).
  const bool keep = diagonal > 0.0f && diag > 0.0f && stored_range > 0.0f && diag / diagonal >= 0.75f &&
                    diagonal / diag >= 0.75f && bounds.min.z >= low_z && bounds.max.z <= high_z &&
                    range / stored_range >= 0.75f;
  // With a stored diagonal of 100, a new one from 75 to 133 passes, provided the new heights lie
  // inside the stored span and fill at least three quarters of it.
  if (!keep) {
    low_z = bounds.min.z;
    high_z = bounds.max.z;
    diagonal = diag;
  }
}

uint32_t Fog::supported_modes() {
  const GpuCaps& caps = render_device.caps;
  uint32_t modes = 0;
  if (caps.raster_caps & (D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_FOGTABLE)) modes |= 2;
  if (((caps.vertex_shader_version >> 8) & 0xFF) >= 1 && (caps.texture_caps & TEXTURE_CAPS_PERSPECTIVE))
    modes |= 4 | 8;
  return modes;
}

void Fog::apply(int32_t mode, int32_t stage, const D3DVECTOR& viewer) {
  GpuDevice* device = render_device.device;
  if (!device) return;
  if (!(supported_modes() & static_cast<uint32_t>(mode))) {
    // Without the wanted texture fog its stage is switched off, or the stage would go on blending
    // whatever was set there before.
    if (mode != 2 && stage >= 0) {
      device->set_texture_stage_state(static_cast<uint32_t>(stage), D3DTSS_COLOROP, D3DTOP_DISABLE);
      device->set_texture_stage_state(static_cast<uint32_t>(stage), D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }
    return;
  }
  ShaderCache* shaders = render_device.shader_cache;
  if (mode == 2) {
    if (!on) {
      device->set_render_state(D3DRS_FOGENABLE, 1);
      on = 1;
    }
    device->set_render_state(D3DRS_FOGCOLOR, range_colour);
    // Vertex fog where the device offers it (the shader writes the factor while one is in use),
    // else per-pixel table fog.
    if (render_device.caps.raster_caps & D3DPRASTERCAPS_FOGVERTEX) {
      device->set_render_state(D3DRS_FOGVERTEXMODE,
                               render_device.shader_active ? D3DFOG_NONE : D3DFOG_LINEAR);
      device->set_render_state(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
    } else {
      device->set_render_state(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
      device->set_render_state(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    }
    device->set_render_state(D3DRS_FOGSTART, word(start));
    device->set_render_state(D3DRS_FOGEND, word(end));
    const bool range_fog = (render_device.caps.raster_caps & D3DPRASTERCAPS_FOGRANGE) &&
                           render_device.get_applied_render_mode() != 20;
    device->set_render_state(D3DRS_RANGEFOGENABLE, range_fog ? 1 : 0);
    dirty = 0;
    return;
  }
  if (stage < 0) return;
  if (mode == 4) {
    if (!range_texture) create_texture(&range_texture, range_texture_width, range_texture_height);
    if (range_texture && !range_texture_valid) fill_range_texture();
    if (range_texture && range_texture_valid) {
      device->set_texture(static_cast<uint32_t>(stage), range_texture);
      // Start 10 and end 60 give 10, 60 and 0.02. An empty or reversed span gives factor 0 instead
      // of a division by zero.
      const float c[4] = {start, end, start < end ? 1.0f / (end - start) : 0.0f, 0.0f};
      if (shaders) shaders->set_constant(nullptr, ShaderCache::C_FOG_CONSTANT, c);
    }
  } else if (mode == 8) {
    if (!height_texture) create_texture(&height_texture, height_texture_width, height_texture_height);
    // The rows depend on the viewer's height, so a vertical move of the viewer refills the whole
    // texture; a level move does not.
    if (height_texture && (viewer.z != built_z || !height_texture_valid)) fill_texture(viewer.z);
    if (height_texture && height_texture_valid) {
      device->set_texture(static_cast<uint32_t>(stage), height_texture);
      // Adding the first value and multiplying by the second maps low_z..high_z to 0..1: with -20
      // and 80, height 30 gives (30 + 20) * 0.01 = 0.5.
      const float c[4] = {-low_z, inverse_or_zero(high_z - low_z), inverse_or_zero(diagonal), 0.0f};
      if (shaders) shaders->set_constant(nullptr, ShaderCache::C_FOG_CONSTANT, c);
    }
  }
}

void Fog::disable() {
  if (!on) return;
  if (render_device.device) render_device.device->set_render_state(D3DRS_FOGENABLE, 0);
  on = 0;
}

void Fog::reset_state() {
  dirty = 1;
  if (render_device.device) render_device.device->set_render_state(D3DRS_FOGENABLE, on);
}

void Fog::fill_range_texture() {
  GpuLockedRect locked;
  if (!range_texture || range_texture->lock_rect(0, &locked, nullptr, 0) != D3D_OK) return;
  const int32_t w = range_texture_width;
  const float step = 1.0f / static_cast<float>(w);
  const uint32_t rgb = range_colour & 0x00FFFFFFu;
  float a = 0.0f;
  // Alpha climbs by 1/128 per column at the standard width: column 64 gets 127, the last one 253.
  for (int32_t i = 0; i < w; ++i, a += step) {
    const uint32_t texel = rgb | static_cast<uint32_t>(a * 255.0f) << 24;
    for (int32_t y = 0; y < range_texture_height; ++y) {
      uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + y * locked.pitch);
      row[i] = texel;
    }
  }
  range_texture_valid = 1;
  range_texture->unlock_rect(0);
}

// Each row stands for a height and each column for a distance from the viewer. Alpha grows along a
// row by da, the fog of one column's distance times the share of the sight line that lies between
// bottom and top.
void Fog::fill_texture(float v) {
  GpuLockedRect locked;
  if (!height_texture || height_texture->lock_rect(0, &locked, nullptr, 0) != D3D_OK) return;
  const int32_t w = height_texture_width, rows = height_texture_height;
  const float row_step = (high_z - low_z) / static_cast<float>(rows);
  const float s = density * diagonal / static_cast<float>(w);
  const uint32_t rgb = height_colour & 0x00FFFFFFu;
  float h = low_z;
  for (int32_t y = 0; y < rows; ++y, h += row_step) {
    float da = 0.0f, a0 = 0.0f;
    // The viewer is above, inside or below the layer, and each case then places the row's height.
    // With viewer 30, top 20, bottom 0 and row height 10, half of the line is in fog: da is s / 2
    // and a0 is -s / 2.
    if (v > top) {
      if (h > top) {
        da = a0 = 0.0f;
      } else if (h >= bottom) {
        da = s * (top - h) / (v - h);
        a0 = -s * (v - top) / (v - h);
      } else {
        da = s * (top - bottom) / (v - h);
        a0 = -s * (v - top) / (v - h);
      }
    } else if (v >= bottom) {
      if (h > top) {
        da = s * (top - v) / (h - v);
      } else if (h >= bottom) {
        // Both ends are in the layer, so the share is 1; dividing would fail where h equals v.
        da = s;
      } else {
        da = s * (v - bottom) / (v - h);
      }
    } else {
      if (h >= bottom && h > top) {
        da = s * (top - bottom) / (h - v);
        a0 = -s * (bottom - v) / (h - v);
      } else if (h >= bottom) {
        da = s * (h - bottom) / (h - v);
        a0 = -s * (bottom - v) / (h - v);
      }
    }
    uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + y * locked.pitch);
    float a = a0;
    for (int32_t x = 0; x < w; ++x, a += da) row[x] = rgb | alpha_byte(a) << 24;
  }
  built_z = v;
  height_texture_valid = 1;
  height_texture->unlock_rect(0);
}
