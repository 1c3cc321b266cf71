/*
 * Builds two square cloud sheets in code and draws them centred on the viewer. build() releases
 * the old sheets, then has build_layer() make each Plane with its material, vertex grid and
 * triangles. CloudLayer owns both planes until free(), and built_ tells draw() that there is
 * something to show. draw() writes the eye position into each plane's frame before rendering it,
 * so the sheets travel with the camera and need no new vertices.
 */
#include "world/cloud_layer.h"

#include <algorithm>
#include <cmath>

#include "data/texture_effect_res.h"
#include "engine3d/camera.h"
#include "engine3d/frame.h"
#include "engine3d/render_device.h"
#include "engine3d/scene.h"
#include "engine3d/scene_mesh.h"
#include "engine3d/texture.h"
#include "engine3d/texture_array.h"
#include "engine3d/vertex_records.h"
#include "models/plane.h"
#include "world/world_imports.h"

CloudLayer cloud_layer;

namespace {

constexpr int N = CloudLayer::GRID;
constexpr float SPACING = 50.0f;
constexpr float HALF = 1000.0f;
constexpr float HEIGHTS[2] = {20.0f, 50.0f};
constexpr const char* NAMES[2] = {"cloud_layer_1", "cloud_layer_2"};
constexpr uint32_t CLOUD_RENDER_MODE = 16;
constexpr uint32_t EFFECT_BIT = 1u << 24;
constexpr uint32_t SCATTERING_SKY = 16;

Plane* build_layer(const char* name, const std::string& texture, float height) {
  auto* plane = new Plane(1, 0);
  plane->init(0, 0, 0, 1);
  plane->set_scattering(0);
  const int32_t mi = plane->add_materials(1);
  Material& m = plane->material(mi);
  m.render_mode = CLOUD_RENDER_MODE;
  // The texture's own name is tried first and the fixed layer name only when that gives 0. If both
  // give 0, the stage mode is bit 24 alone.
  int32_t effect = texture_effect_res.find(texture.c_str());
  if (!effect) effect = texture_effect_res.find(name);
  m.stage_mode = uint32_t(effect & 0xFFFF) | EFFECT_BIT;
  m.state_c = 2;
  m.state_d = 256;
  m.pass = 2;
  if (render_device.device)
    if (Texture* t = texture_array.get_texture(texture.c_str(), Texture::TWO_D, 0)) {
      m.set_texture(0, t);
      texture_array.release(t);
    }
  plane->add_vertices(N * N);
  auto* v = reinterpret_cast<Vertex36*>(plane->get_vertices(nullptr));
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < N; ++j) {
      Vertex36& q = v[j + N * i];
      const float x = SPACING * float(j) - HALF, y = SPACING * float(i) - HALF;
      q.position = D3DVECTOR{x, y, height};
      q.normal = D3DVECTOR{0.0f, 0.0f, 1.0f};
      // Alpha falls with the larger of |x| and |y|, so the fade follows the square outline: 255 at
      // the centre, 127 at x = 500, 0 at 1000. The last row and column lie at 50 * 41 - 1000 =
      // 1050, where the formula goes negative and the clamp holds it at 0.
      const float edge = std::max(std::fabs(x), std::fabs(y));
      const float a = std::clamp((1.0f - edge / HALF) * 255.0f, 0.0f, 255.0f);
      q.diffuse = uint32_t(a) << 24 | 0xF0F0F0u;
      q.tex.u = 5.0f * float(j) / float(N - 1);
      q.tex.v = 10.0f * float(i) / float(N - 1);
    }
  const int32_t t0 = plane->add_triangles(2 * (N - 1) * (N - 1));
  for (int i = 0; i + 1 < N; ++i)
    for (int j = 0; j + 1 < N; ++j) {
      const auto c = uint16_t(j + N * i);
      const int32_t t = t0 + 2 * (j + (N - 1) * i);
      plane->set_triangle(t, 0, c, uint16_t(c + N), uint16_t(c + 1));
      plane->set_triangle(t + 1, 0, uint16_t(c + 1), uint16_t(c + N), uint16_t(c + N + 1));
    }
  plane->mark_changed(0xFFFFFFFFu);
  plane->group_by_material(1);
  return plane;
}

}  // namespace

void CloudLayer::build(const std::string& first, const std::string& second, bool force) {
  free();
  if (!force && !render_device.shader_cache) return;
  layers_[0] = build_layer(NAMES[0], first, HEIGHTS[0]);
  layers_[1] = build_layer(NAMES[1], second, HEIGHTS[1]);
  built_ = 1;
}

void CloudLayer::free() {
  for (Plane*& p : layers_) {
    delete p;
    p = nullptr;
  }
  built_ = 0;
}

void CloudLayer::follow_camera(Camera& camera) {
  camera_position = camera.eye_position();
}

void CloudLayer::draw(Camera& camera, int pass) {
  if (pass != 1 || !built_) return;
  Scene* scene = camera.scene;
  SceneMesh* sky = scene ? scene->get_base_mesh() : nullptr;
  if (!sky || sky->mesh_material_count() < 1 || sky->material_stage_mode(0) != SCATTERING_SKY) return;
  const D3DVECTOR eye = camera.eye_position();
  for (Plane* p : layers_) {
    if (!p || !p->has_geometry()) continue;
    if (Frame* f = p->get_frame()) {
      // The vertices already carry the layer's height, so adding the eye's z keeps each sheet at a
      // fixed height above the viewer.
      f->local.m[3][0] = eye.x;
      f->local.m[3][1] = eye.y;
      f->local.m[3][2] = eye.z;
      f->invalidate();
    }
    p->render(camera, 2, 0);
  }
}
