// The per-view draw: device transforms and viewport, the sky's horizon colour for fog and clearing,
// the clear, the water and mirror reflections, and the scene between BeginScene and EndScene.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine3d/camera.h"
#include "engine3d/engine_imports.h"
#include "engine3d/fog.h"
#include "engine3d/frame.h"
#include "engine3d/frame_gate.h"
#include "engine3d/render_device.h"
#include "engine3d/scene.h"
#include "engine3d/scene_mesh.h"
#include "engine3d/scene_sector.h"
#include "engine3d/shader_cache.h"
#include "engine3d/texture.h"
#include "engine3d/texture_effect.h"

namespace {

// Stage mode of the base mesh's first material that makes render() compute a sky colour for the
// fog and the clear.
constexpr uint32_t SCATTERING_SKY = 16;
constexpr uint32_t STAGE_EFFECT_BIT = 0x1000000;
// Compared with truncated squares, so a sector 1999.9 units away (3999600) still passes and one at
// exactly 2000 (4000000) is skipped.
constexpr int64_t REFLECTION_RANGE_SQ = 3999999;  // about 2000 units

GpuMatrix to_gpu(const D3DMATRIX& m) {
  GpuMatrix g;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) g.m[r][c] = m.m[r][c];
  return g;
}

// The squared distance from (px, py) to the 2D segment (x1, y1)-(x2, y2).
double segment_distance_sq(double x1, double y1, double x2, double y2, double px, double py) {
  const double dx = x2 - x1, dy = y2 - y1;
  const double len = dx * dx + dy * dy;
  // A segment of zero length takes t = 0, which avoids the division and measures to its first end.
  double t = len > 0.0 ? ((px - x1) * dx + (py - y1) * dy) / len : 0.0;
  // Clamping keeps the nearest point on the segment: for (0, 0)-(10, 0) and the point (13, 4), t =
  // 1.3 becomes 1 and the result is 9 + 16 = 25.
  t = t < 0.0 ? 0.0 : t > 1.0 ? 1.0 : t;
  const double ex = x1 + t * dx - px, ey = y1 + t * dy - py;
  return ex * ex + ey * ey;
}

// Large values saturate first, because converting a double beyond the int64_t range is undefined.
int64_t truncated(double d) {
  return d >= 9.0e18 ? INT64_MAX : static_cast<int64_t>(d);
}

// Clamps before the cast, which is undefined for values a byte cannot hold, and drops the
// fraction: 0.5 gives 127.5, stored as 127.
uint8_t colour_byte(double l) {
  if (!(l == l)) return 0;  // NaN
  const double v = l * 255.0;
  if (v > 255.0) return 255;
  if (v < 0.0) return 0;
  return static_cast<uint8_t>(v);
}

}  // namespace

// Takes the first scattering block available in the order lightning (during a strike), light
// system, shader cache, defaults, then sums the scattered light for each channel over a fixed path
// length.
D3DCOLOR Camera::sky_colour() {
  const ScatterParams* p = nullptr;
  if (engine_imports.strike_active()) p = engine_imports.lightning_scatter_params();
  if (!p) p = engine_imports.scatter_params();
  if (!p && render_device.shader_cache) p = &render_device.shader_cache->scatter_params();
  ScatterParams defaults;
  if (!p) p = &defaults;

  D3DVECTOR e;
  matrix_get_z_axis(e, get_world_matrix());
  // Dropping z leaves a horizontal direction, so the colour is that of the horizon ahead even when
  // the camera looks down.
  e.z = 0.0f;
  vector_normalize(e);
  const double cosine = e.x * p->sun_direction[0] + e.y * p->sun_direction[1] + e.z * p->sun_direction[2];
  const double g = p->hg_g;
  const double mie_base = 1.0 + g + 2.0 * g * cosine;
  // The guard keeps a zero or negative base out of pow, which would make the shape infinite or
  // NaN: g = -0.5 with cosine 1 gives a base of -0.5 and a shape of 0.
  const double mie_shape = mie_base > 0.0 ? (1.0 - g * g) / std::pow(mie_base, 1.5) : 0.0;
  uint8_t out[3];
  for (int c = 0; c < 3; ++c) {
    const double extinction = (100.0 * p->rayleigh_multiplier * p->beta_rayleigh[c] +
                               100.0 * p->mie_multiplier * (p->beta_mie[c] + p->beta_mie_extra[c])) *
                              p->distance_modifier;
    const double rayleigh =
        5.9683104 * p->rayleigh_multiplier * p->beta_rayleigh[c] * (1.0 + cosine * cosine);
    const double mie = 7.957747 * p->mie_multiplier * p->beta_mie[c] * mie_shape;
    // (1 - e^(-2000 x)) / x tends to 2000 as the extinction goes to 0.
    const double path = extinction != 0.0 ? (1.0 - std::exp(-extinction * 2000.0)) / extinction : 2000.0;
    double l = (rayleigh + mie) * path * p->sun_colour[c];
    l = l * p->inscattering_multiplier * p->sun_intensity;
    out[c] = colour_byte(l);
  }
  return 0xFF000000u | uint32_t(out[0]) << 16 | uint32_t(out[1]) << 8 | out[2];
}

void Camera::render() {
  // A scene drawn straight onto the device during the display pass: the frame is drawn.
  frame_gate.open();
  GpuDevice* device = render_device.device;
  if (fog) fog->reset_state();
  // Must precede the reads of the device matrices and viewport below; it also runs when there is
  // no device.
  update_projection();
  if (!device) return;

  const GpuMatrix v = to_gpu(device_view), p = to_gpu(device_projection);
  device->set_transform(D3DTS_VIEW, &v);
  device->set_transform(D3DTS_PROJECTION, &p);
  device->set_viewport(&viewport);

  bool have_sky = false;
  D3DCOLOR sky = 0;
  SceneMesh* base = scene ? scene->get_base_mesh() : nullptr;
  if (base && base->mesh_material_count() > 0 && base->material_stage_mode(0) == SCATTERING_SKY) {
    sky = sky_colour();
    const Colour c(sky);
    // Fog takes the same colour as the clear below, so distant geometry fades into the background.
    set_fog_colour(c.r, c.g, c.b, 255);
    have_sky = true;
  }

  if (clear_target || clear_depth) {
    uint32_t flags = 0;
    if (clear_target) flags |= D3DCLEAR_TARGET;
    if (clear_depth) {
      flags |= D3DCLEAR_ZBUFFER;
      // Direct3D rejects a stencil clear when the depth buffer has no stencil bits.
      if (render_device.stencil_bits > 0) flags |= D3DCLEAR_STENCIL;
    }
    device->clear(0, nullptr, flags, have_sky ? sky : clear_colour, 1.0f, 0);
  }

  // Reflections are refreshed before begin_scene opens the main view, so its draws can use this
  // frame's images.
  if (scene && engine_imports.water_quality() == 2 && render_device.render_texture.texture &&
      scene->always_true())
    render_sorted_objects();

  if (scene && scene->always_true()) {
    // When begin_scene fails, end_scene must not be called, and previous_view keeps the last view
    // that was drawn.
    if (device->begin_scene() == D3D_OK) {
      locked = 1;
      scene->render(*this);
      GpuMaterial m;
      // White again, so later draws do not inherit the last mesh's material colours.
      m.diffuse = m.ambient = GpuColourValue{1.0f, 1.0f, 1.0f, 1.0f};
      device->set_material(&m);
      device->end_scene();
      previous_view = view;
      locked = 0;
    }
  }
}

// Walks the visible sectors from last to first and redraws the target texture of each reflecting
// material within range of the eye.
void Camera::render_sorted_objects() {
  if (!scene) return;
  int count = 0;
  SceneSector* const* list = scene->visible_sectors(*this, count);
  if (!list || count == 0) return;
  // The query array is shared; keep a copy while reflections draw other views.
  std::vector<SceneSector*> sectors(list, list + count);
  const D3DVECTOR eye = eye_position();
  for (auto it = sectors.rbegin(); it != sectors.rend(); ++it) {
    SceneSector* s = *it;
    const BBox& b = s->box;
    // An eye over the box skips the distance test; otherwise the nearest of the four ground edges
    // counts, and height is ignored.
    if (eye.x < b.min.x || eye.x > b.max.x || eye.y < b.min.y || eye.y > b.max.y) {
      const int64_t d =
          std::min({truncated(segment_distance_sq(b.min.x, b.min.y, b.max.x, b.min.y, eye.x, eye.y)),
                    truncated(segment_distance_sq(b.max.x, b.min.y, b.max.x, b.max.y, eye.x, eye.y)),
                    truncated(segment_distance_sq(b.max.x, b.max.y, b.min.x, b.max.y, eye.x, eye.y)),
                    truncated(segment_distance_sq(b.min.x, b.max.y, b.min.x, b.min.y, eye.x, eye.y))});
      if (d > REFLECTION_RANGE_SQ) continue;
    }
    SceneMesh* mesh = s->get_mesh();
    if (!mesh || !mesh->has_geometry()) continue;
    for (int m = mesh->mesh_material_count() - 1; m >= 0; --m) {
      if (!(mesh->material_reflection(m) > 0.0f)) continue;
      const uint32_t mode = mesh->material_stage_mode(m);
      int stage = 0;
      // The low 16 bits carry the effect number and the next 8 the second argument: 0x1020005
      // gives 5 and 2. A negative stage skips the material.
      if (mode & STAGE_EFFECT_BIT) {
        stage = texture_effect_stage(static_cast<int32_t>(mode & 0xFFFF),
                                     static_cast<int32_t>((mode >> 16) & 0xFF));
        if (stage < 0) continue;
      }
      Texture* t = mesh->material_texture(m, stage);
      if (!t || t->kind != Texture::TARGET) continue;
      D3DMATRIX transform;
      // The transform is kept only after a successful draw, so it matches what the texture holds.
      if (mesh->draw_reflection(m, *this, t, transform)) mesh->keep_reflection(m, stage, transform);
    }
  }
}
