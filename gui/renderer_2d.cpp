#include "gui/renderer_2d.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine3d/frame.h"
#include "engine3d/render_device.h"
#include "engine3d/scene.h"
#include "engine3d/scene_actor.h"
#include "engine3d/scene_mesh.h"
#include "engine3d/scene_sector.h"
#include "engine3d/surface.h"
#include "engine3d/texture.h"
#include "engine3d/texture_array.h"
#include "engine3d/vertex_records.h"
#include "foundation/misc.h"
#include "game/display_mode.h"
#include "gui/bmp_res.h"
#include "models/material.h"
#include "models/plane.h"

Renderer2D screen_2d;

namespace {

constexpr int8_t FORMAT_24 = 4;
// Drawn from the device's shared dynamic buffers, which also draw points and lines.
constexpr uint8_t SHARED_BUFFERS = 1;
constexpr int32_t DRAW_PASS = 2;
constexpr uint32_t VERTEX_COLOUR_AND_ALPHA = 0x10000u + 1u + 16u * 1u;

// The mesh of one layer's sector: its plane.
class LayerMesh : public SceneMesh {
 public:
  LayerMesh() : plane(FORMAT_24, SHARED_BUFFERS) {
    plane.init(0, 0, 0, 1);
    // Room for a full layer up front: the plane grows in small steps, and clearing keeps it.
    plane.add_vertices(Renderer2D::MAX_VERTICES);
    plane.add_triangles(Renderer2D::MAX_TRIANGLES);
    plane.clear();
  }
  ~LayerMesh() override { plane.free(); }
  bool has_geometry() const override { return plane.vertex_count > 0 && plane.triangle_count > 0; }
  void render(Camera& camera, int type, int) override {
    if (!has_geometry()) return;
    plane.render(camera, type, 0);
  }
  Frame* get_frame() override { return plane.get_frame(0); }
  void mark_changed(uint32_t flags) override { plane.mark_changed(flags); }
  int mesh_material_count() const override { return plane.material_count; }
  uint32_t material_stage_mode(int i) const override { return plane.material(i).stage_mode; }
  Texture* material_texture(int i, int stage) const override { return plane.material(i).textures[stage]; }

  Plane plane;
};

float half_width() {
  return float(display_mode.width) * 0.5f;
}
float half_height() {
  return float(display_mode.height) * 0.5f;
}

// A code's device number: texture, vertex, modulate, modulate x 2, modulate x 4.
uint32_t device_code(int16_t code) {
  static constexpr uint32_t numbers[5] = {2, 1, 0, 3, 4};
  return code >= 0 && code <= 4 ? numbers[code] : 0;
}

// -1 = the texture's edge.
void resolve_source(const Texture& t, int16_t& sx1, int16_t& sy1, int16_t& sx2, int16_t& sy2) {
  if (sx1 == -1) sx1 = 0;
  if (sy1 == -1) sy1 = 0;
  if (sx2 == -1) sx2 = int16_t(t.width - 1);
  if (sy2 == -1) sy2 = int16_t(t.height - 1);
}

}  // namespace

void scale_rect(int x1, int y1, int x2, int y2, float fx, float fy, int& out_x1, int& out_y1, int& out_x2,
                int& out_y2) {
  const double w = double(x2) - x1 + 1, h = double(y2) - y1 + 1;
  const double sx = fx, sy = fy;
  out_x1 = Misc::round(sx * (x1 + w / 2) - sx * w / 2);
  out_y1 = Misc::round(sy * (y1 + h / 2) - sy * h / 2);
  out_x2 = out_x1 + Misc::round(sx * w) - 1;
  out_y2 = out_y1 + Misc::round(sy * h) - 1;
}

Renderer2D::~Renderer2D() {
  deinit();
}

int Renderer2D::init() {
  Camera::init();
  CameraView v;
  v.projection = 1;
  v.heading = float(M_PI / 2);
  v.pitch = float(-M_PI / 2);
  v.roll = 0.0f;
  v.distance = near_plane + 2.0f;
  v.orthographic_scale = 1.0f;
  v.target = D3DVECTOR{0.0f, 0.0f, 0.0f};
  set_view(v);
  int32_t bw = display_mode.width, bh = display_mode.height;
  if (back_buffer.width() > 0) {
    bw = back_buffer.width();
    bh = back_buffer.height();
  }
  set_viewport(&back_buffer, &depth_buffer, 0, 0, bw - 1, bh - 1);
  set_clear(0, 0, 0);
  mark_dirty();
  if (!on_init()) return 0;
  if (!layer_scene) {
    layer_scene = new Scene();
    layer_scene->reset();
    set_scene(layer_scene);
  }
  const float w = float(display_mode.width), h = float(display_mode.height);
  const float slice = (far_orthographic - near_plane) / LAYERS;
  BBox world;
  world.min = D3DVECTOR{-w, -h, 0.0f};
  world.max = D3DVECTOR{w, h, far_orthographic};
  layer_scene->clear(&world);
  for (int n = 1; n <= LAYERS; ++n) {
    SceneSector* s = layer_scene->add_sector();
    BBox box;
    box.min = D3DVECTOR{-w, -h, float(n - 1) * slice};
    box.max = D3DVECTOR{w, h, float(n) * slice};
    s->init(box);
    s->set_mesh(new LayerMesh());
  }
  layer_scene->build_tree();
  return 1;
}

int Renderer2D::deinit() {
  on_deinit();
  Camera::deinit();
  if (layer_scene) layer_scene->free_all();
  delete layer_scene;
  layer_scene = nullptr;
  scene = nullptr;
  return 1;
}

int Renderer2D::can_render() {
  return Camera::can_render() ? 1 : 0;
}

int Renderer2D::render() {
  Camera::render();
  clear_layers();
  return 1;
}

int Renderer2D::clear_layers() {
  if (!layer_scene || !layer_scene->sector(1)) return 1;
  for (int n = 1; n <= LAYERS; ++n) {
    SceneSector* s = layer_scene->sector(n);
    if (!s) continue;
    if (Plane* p = layer_plane(n)) p->clear();
    s->remove_all_actors();
  }
  return 1;
}

Plane* Renderer2D::layer_plane(int layer) const {
  if (!layer_scene || layer < 1 || layer > LAYERS) return nullptr;
  SceneSector* s = layer_scene->sector(layer);
  auto* m = s ? dynamic_cast<LayerMesh*>(s->get_mesh()) : nullptr;
  return m ? &m->plane : nullptr;
}

int32_t Renderer2D::begin_primitive(Plane& plane, int32_t vertices, int32_t triangles, Texture* texture,
                                    uint32_t blend, uint32_t stage_mode, uint32_t filter) {
  if (plane.vertex_count + vertices > MAX_VERTICES || plane.triangle_count + triangles > MAX_TRIANGLES)
    return -1;
  Material m;
  m.set_texture(0, texture);
  m.render_mode = blend;
  m.stage_mode = stage_mode;
  m.state_c = filter;
  m.pass = DRAW_PASS;
  int32_t index;
  if (plane.material_count > 0 && plane.material(plane.material_count - 1) == m) {
    index = plane.material_count - 1;
  } else {
    index = plane.add_materials(1);
    plane.material(index) = m;
  }
  m.release_textures();
  return index;
}

int Renderer2D::draw_quad(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int layer, Colour colour,
                          Texture* texture, uint32_t blend, int16_t code1, int16_t code2, int16_t code3,
                          int16_t sx1, int16_t sy1, int16_t sx2, int16_t sy2, int16_t turns) {
  if (texture && !texture->is_loaded()) return 0;
  Plane* plane = layer_plane(layer);
  if (!plane) return 0;
  const float hw = half_width(), hh = half_height();
  const float left = float(x1) - 0.5f - hw, right = float(x2) + 0.5f - hw;
  const float top = float(y1) - 0.5f - hh, bottom = float(y2) + 0.5f - hh;
  float lu = 0, ru = 0, tv = 0, bv = 0;
  if (texture) {
    const float tw = float(texture->width), th = float(texture->height);
    lu = sx1 == -1 ? 0.0f : float(sx1) / tw;
    ru = sx2 == -1 ? 1.0f : float(sx2 + 1) / tw;
    tv = sy1 == -1 ? 0.0f : float(sy1) / th;
    bv = sy2 == -1 ? 1.0f : float(sy2 + 1) / th;
  }
  // A stage without texture reads white: a plain rectangle takes its vertex colour and alpha
  // whatever the codes say.
  const uint32_t stage =
      texture ? 0x10000u + device_code(code1) + 16u * device_code(code2) : VERTEX_COLOUR_AND_ALPHA;
  const int32_t material = begin_primitive(*plane, 4, 2, texture, blend, stage, code3 == 0 ? 1u : 0u);
  if (material < 0) return 0;
  D3DCOLOR c = 0;
  colour.to_d3dcolor(&c);
  const TexCoord corners[4] = {{lu, tv}, {ru, tv}, {ru, bv}, {lu, bv}};
  const D3DVECTOR positions[4] = {
      {left, top, 0.0f}, {right, top, 0.0f}, {right, bottom, 0.0f}, {left, bottom, 0.0f}};
  const int32_t v = plane->add_vertices(4);
  auto* out = reinterpret_cast<Vertex24*>(plane->get_vertices(nullptr)) + v;
  const int t0 = turns < 0 ? 0 : turns;
  for (int i = 0; i < 4; ++i) out[i] = Vertex24{positions[i], c, corners[(t0 + i) % 4]};
  const int32_t t = plane->add_triangles(2);
  plane->set_triangle(t, uint16_t(material), uint16_t(v), uint16_t(v + 3), uint16_t(v + 1));
  plane->set_triangle(t + 1, uint16_t(material), uint16_t(v + 1), uint16_t(v + 3), uint16_t(v + 2));
  return 1;
}

int Renderer2D::draw_point(int16_t x, int16_t y, int layer, Colour colour) {
  Plane* plane = layer_plane(layer);
  if (!plane) return 0;
  const int32_t material = begin_primitive(*plane, 1, 1, nullptr, BLEND_NORMAL, 0x10000u, 1);
  if (material < 0) return 0;
  D3DCOLOR c = 0;
  colour.to_d3dcolor(&c);
  const int32_t v = plane->add_vertices(1);
  auto* out = reinterpret_cast<Vertex24*>(plane->get_vertices(nullptr)) + v;
  out[0] = Vertex24{{float(x) - half_width(), float(y) - half_height(), 0.0f}, c, {0.0f, 0.0f}};
  plane->set_point(plane->add_triangles(1), uint16_t(material), uint16_t(v));
  return 1;
}

int Renderer2D::draw_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int layer, Colour colour1,
                          Colour colour2) {
  // The line primitive leaves out its last pixel.
  draw_point(x2, y2, layer, colour2);
  Plane* plane = layer_plane(layer);
  if (!plane) return 0;
  const int32_t material = begin_primitive(*plane, 2, 1, nullptr, BLEND_NORMAL, 0x10000u, 1);
  if (material < 0) return 0;
  D3DCOLOR c1 = 0, c2 = 0;
  colour1.to_d3dcolor(&c1);
  colour2.to_d3dcolor(&c2);
  const float hw = half_width(), hh = half_height();
  const int32_t v = plane->add_vertices(2);
  auto* out = reinterpret_cast<Vertex24*>(plane->get_vertices(nullptr)) + v;
  out[0] = Vertex24{{float(x1) - hw, float(y1) - hh, 0.0f}, c1, {0.0f, 0.0f}};
  out[1] = Vertex24{{float(x2) - hw, float(y2) - hh, 0.0f}, c2, {0.0f, 0.0f}};
  plane->set_line(plane->add_triangles(1), uint16_t(material), uint16_t(v), uint16_t(v + 1));
  return 1;
}

int Renderer2D::draw_triangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3,
                              int layer, Colour colour1, Colour colour2, Colour colour3) {
  Plane* plane = layer_plane(layer);
  if (!plane) return 0;
  const int32_t material = begin_primitive(*plane, 3, 1, nullptr, BLEND_NORMAL, 0x10000u, 1);
  if (material < 0) return 0;
  float xs[3] = {float(x1), float(x2), float(x3)}, ys[3] = {float(y1), float(y2), float(y3)};
  const float min_x = std::min({xs[0], xs[1], xs[2]}), max_x = std::max({xs[0], xs[1], xs[2]});
  const float min_y = std::min({ys[0], ys[1], ys[2]}), max_y = std::max({ys[0], ys[1], ys[2]});
  for (int i = 0; i < 3; ++i) {
    if (xs[i] == min_x) xs[i] -= 0.5f;
    if (xs[i] == max_x) xs[i] += 0.5f;
    if (ys[i] == min_y) ys[i] -= 0.5f;
    if (ys[i] == max_y) ys[i] += 0.5f;
  }
  const Colour colours[3] = {colour1, colour2, colour3};
  const TexCoord uv[3] = {{0, 0}, {1, 0}, {1, 1}};
  const int32_t v = plane->add_vertices(3);
  auto* out = reinterpret_cast<Vertex24*>(plane->get_vertices(nullptr)) + v;
  for (int i = 0; i < 3; ++i) {
    D3DCOLOR c = 0;
    colours[i].to_d3dcolor(&c);
    out[i] = Vertex24{{xs[i] - half_width(), ys[i] - half_height(), 0.0f}, c, uv[i]};
  }
  plane->set_triangle(plane->add_triangles(1), uint16_t(material), uint16_t(v), uint16_t(v + 2),
                      uint16_t(v + 1));
  return 1;
}

int Renderer2D::draw_frame(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int layer, Colour colour,
                           int16_t thickness, Texture* texture, int16_t code1, int16_t code2, int16_t code3,
                           int16_t sx1, int16_t sy1, int16_t sx2, int16_t sy2, int16_t turns) {
  const int t = thickness;
  const int16_t pieces[4][4] = {
      {x1, y1, int16_t(x2 - t), int16_t(y1 + t - 1)},
      {x1, int16_t(y1 + t), int16_t(x1 + t - 1), y2},
      {int16_t(x1 + t), int16_t(y2 - t + 1), x2, y2},
      {int16_t(x2 - t + 1), y1, x2, int16_t(y2 - t)},
  };
  for (const auto& p : pieces)
    if (!draw_quad(p[0], p[1], p[2], p[3], layer, colour, texture, BLEND_NORMAL, code1, code2, code3, sx1,
                   sy1, sx2, sy2, turns))
      return 0;
  return 1;
}

int Renderer2D::draw_texture(int16_t x, int16_t y, int layer, Texture* texture, Colour colour, int16_t code1,
                             int16_t code2, int16_t code3, int16_t sx1, int16_t sy1, int16_t sx2, int16_t sy2,
                             int16_t turns, int16_t right, int16_t bottom) {
  if (!texture || !texture->is_loaded()) return 0;
  int16_t l = sx1, t = sy1, r = sx2, b = sy2;
  resolve_source(*texture, l, t, r, b);
  int w = r - l + 1, h = b - t + 1;
  if (turns & 1) std::swap(w, h);
  if (right == -1) right = int16_t(x + w - 1);
  if (bottom == -1) bottom = int16_t(y + h - 1);
  return draw_quad(x, y, right, bottom, layer, colour, texture, BLEND_NORMAL, code1, code2, code3, sx1, sy1,
                   sx2, sy2, turns);
}

int Renderer2D::draw_bitmap(int16_t x, int16_t y, int layer, const char* name, const BmpRes* res,
                            Colour colour, uint32_t blend, int16_t code1, int16_t code2, int16_t code3,
                            int16_t sx1, int16_t sy1, int16_t sx2, int16_t sy2, int16_t turns, int16_t right,
                            int16_t bottom) {
  if (!name || !res || !res->loaded) return 0;
  const BmpEntry* e = res->find(name);
  if (!e) return 0;
  Texture* texture = texture_array.find(e->texture);
  if (!texture || !texture->is_loaded()) return 0;
  const int ex1 = e->x1 == -1 ? 0 : e->x1, ey1 = e->y1 == -1 ? 0 : e->y1;
  const int ex2 = e->x2 == -1 ? texture->width - 1 : e->x2, ey2 = e->y2 == -1 ? texture->height - 1 : e->y2;
  const int16_t l = int16_t(sx1 == -1 ? ex1 : ex1 + sx1), t = int16_t(sy1 == -1 ? ey1 : ey1 + sy1);
  const int16_t r = int16_t(sx2 == -1 ? ex2 : ex1 + sx2), b = int16_t(sy2 == -1 ? ey2 : ey1 + sy2);
  const int16_t all_turns = int16_t(e->turns + turns);
  int w = r - l + 1, h = b - t + 1;
  if (all_turns & 1) std::swap(w, h);
  if (right == -1) right = int16_t(x + w - 1);
  if (bottom == -1) bottom = int16_t(y + h - 1);
  return draw_quad(x, y, right, bottom, layer, colour, texture, blend, code1, code2, code3, l, t, r, b,
                   all_turns);
}

int Renderer2D::draw_bitmap_ex(int16_t x, int16_t y, int layer, const char* name, const BmpRes* res,
                               Colour colour, int16_t code1, int16_t code2, int16_t code3, int16_t sx1,
                               int16_t sy1, int16_t sx2, int16_t sy2, int16_t turns, int16_t right,
                               int16_t bottom, int reference_width, int reference_height) {
  float fx = 1, fy = 1;
  int ox1 = x, oy1 = y, ox2 = right, oy2 = bottom;
  scale_rect_to_screen(x, y, right, bottom, fx, fy, ox1, oy1, ox2, oy2, reference_width, reference_height);
  return draw_bitmap(int16_t(ox1), int16_t(oy1), layer, name, res, colour, BLEND_NORMAL, code1, code2, code3,
                     sx1, sy1, sx2, sy2, turns, int16_t(ox2), int16_t(oy2));
}

int Renderer2D::draw_object(int16_t x, int16_t y, int layer, SceneActor* actor, float heading, float pitch,
                            float roll, float scale) {
  if (!actor || !actor->frame || !layer_scene || layer < 1 || layer > LAYERS) return 0;
  SceneSector* s = layer_scene->sector(layer);
  if (!s) return 0;
  D3DMATRIX m;
  matrix_rotation_angles(m, heading, pitch, roll);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m.m[i][j] *= scale;
  const float depth = (s->box.min.z + s->box.max.z) * 0.5f;
  matrix_set_position(m, D3DVECTOR{float(x) - half_width(), float(y) - half_height(), depth});
  actor->frame->local = m;
  actor->frame->invalidate();
  s->add_actor(actor);
  return 1;
}

int Renderer2D::scale_rect_to_screen(int x1, int y1, int x2, int y2, float& fx, float& fy, int& out_x1,
                                     int& out_y1, int& out_x2, int& out_y2, int reference_width,
                                     int reference_height) {
  out_x1 = x1;
  out_y1 = y1;
  out_x2 = x2;
  out_y2 = y2;
  fx = fy = 1.0f;
  if (reference_width <= 0 || reference_height <= 0) return 1;
  fx = float(display_mode.width) / float(reference_width);
  fy = float(display_mode.height) / float(reference_height);
  scale_rect(x1, y1, x2, y2, fx, fy, out_x1, out_y1, out_x2, out_y2);
  return 1;
}

int Renderer2D::scale_rect_centred(int x1, int y1, int x2, int y2, float& fx, float& fy, int& out_x1,
                                   int& out_y1, int& out_x2, int& out_y2) {
  fx = float(display_mode.width) / 640.0f;
  fy = float(display_mode.height) / 480.0f;
  scale_rect(x1, y1, x2, y2, fx, fy, out_x1, out_y1, out_x2, out_y2);
  const int dx = ((out_x2 - out_x1) - (x2 - x1)) / 2, dy = ((out_y2 - out_y1) - (y2 - y1)) / 2;
  out_x1 += dx;
  out_y1 += dy;
  out_x2 = out_x1 + (x2 - x1);
  out_y2 = out_y1 + (y2 - y1);
  return 1;
}

int Renderer2D::scale_triangle_to_screen(int x1, int y1, int x2, int y2, int x3, int y3, float& fx, float& fy,
                                         int& out_x1, int& out_y1, int& out_x2, int& out_y2, int& out_x3,
                                         int& out_y3) {
  const int min_x = std::min({x1, x2, x3}), max_x = std::max({x1, x2, x3});
  const int min_y = std::min({y1, y2, y3}), max_y = std::max({y1, y2, y3});
  int sx1 = 0, sy1 = 0, sx2 = 0, sy2 = 0;
  scale_rect_to_screen(min_x, min_y, max_x, max_y, fx, fy, sx1, sy1, sx2, sy2);
  auto map = [](int p, int lo, int hi, int to_lo, int to_hi) {
    if (p == lo || hi == lo) return to_lo;
    if (p == hi) return to_hi;
    return int(to_lo + double(p - lo) / double(hi - lo) * double(to_hi - to_lo));
  };
  out_x1 = map(x1, min_x, max_x, sx1, sx2);
  out_x2 = map(x2, min_x, max_x, sx1, sx2);
  out_x3 = map(x3, min_x, max_x, sx1, sx2);
  out_y1 = map(y1, min_y, max_y, sy1, sy2);
  out_y2 = map(y2, min_y, max_y, sy1, sy2);
  out_y3 = map(y3, min_y, max_y, sy1, sy2);
  return 1;
}
