#include "gui/renderer_2d.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine3d/frame.h"
#include "engine3d/frame_gate.h"
#include "engine3d/render_device.h"
#include "engine3d/scene.h"
#include "engine3d/scene_actor.h"
#include "engine3d/scene_mesh.h"
#include "engine3d/scene_sector.h"
#include "engine3d/surface.h"
#include "engine3d/texture.h"
#include "engine3d/texture_array.h"
#include "engine3d/texture_coverage.h"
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

float half_width() {
  return float(display_mode.width) * 0.5f;
}
float half_height() {
  return float(display_mode.height) * 0.5f;
}

// A quad as draw_quad placed it, for the cull before drawing.
struct QuadRecord {
  int32_t triangle;        // the first of its two triangles
  int32_t vertex;          // the first of its four vertices
  int16_t x1, y1, x2, y2;  // the pixels it covers, inclusive
  int32_t u, v;            // the texel at pixel (x1, y1) when `exact` and textured
  bool exact;              // untextured, or one texel a pixel without turns: it may be cut into parts
};

// The mesh of one layer's sector: its plane, and the quads among its primitives.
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

  void clear() {
    plane.clear();
    quads.clear();
  }

  Plane plane;
  std::vector<QuadRecord> quads;
};

LayerMesh* layer_mesh(const Scene* scene, int layer) {
  if (!scene || layer < 1 || layer > Renderer2D::LAYERS) return nullptr;
  SceneSector* s = scene->sector(layer);
  return s ? dynamic_cast<LayerMesh*>(s->get_mesh()) : nullptr;
}

bool has_actors(const Scene& scene) {
  for (int n = 1; n <= Renderer2D::LAYERS; ++n)
    if (SceneSector* s = scene.sector(n); s && s->first_actor()) return true;
  return false;
}

void empty_layers(Scene& scene) {
  for (int n = 1; n <= Renderer2D::LAYERS; ++n) {
    SceneSector* s = scene.sector(n);
    if (!s) continue;
    if (LayerMesh* m = layer_mesh(&scene, n)) m->clear();
    s->remove_all_actors();
  }
}

// ---- the cull before drawing ----------------------------------------------------------------
//
// The screen is cut into cells. Going from the last primitive drawn to the first, a cell becomes
// covered once an opaque quad (alpha 1 over all of it, drawn with alpha blending) fills it; what an
// earlier quad would draw into a covered cell cannot show. A quad part whose texels (with a margin
// of one texel for filtering, wrapping at the texture's edges) all have alpha 0 leaves the target
// as it is. A quad that may be cut (untextured, or one texel a pixel) is redrawn as the rectangles
// of its cells that still matter, with the same texture coordinates at every pixel; another quad is
// only left out whole.

constexpr int CELL = 16;
// The material's filter word for point sampling (draw_quad's code 3 = 0), and the render mode that
// draws like BLEND_NORMAL without blending.
constexpr uint32_t POINT_FILTER = 1;
constexpr uint32_t UNBLENDED = 2;

// What the material makes of alpha, as far as the cull understands it.
struct QuadLook {
  bool known = false;        // a selector stage mode with normal or additive blending
  bool can_cover = false;    // normal blending: alpha 1 hides what lies below
  int alpha_selector = 0;    // 0 modulate, 1 diffuse, 2 texture, 3 and 4 modulate twice, four times
  uint8_t vertex_alpha = 0;  // the vertex colour's alpha
  const TextureCoverage* coverage = nullptr;
  bool textured = false;
  // Where its alpha is 1 it may be drawn without blending: the same pixels come out, as a point
  // sample reads the one texel whatever the texture's addressing.
  bool can_skip_blend = false;
};

QuadLook look_of(Plane& plane, const QuadRecord& q) {
  QuadLook l;
  const Material& m = plane.material(plane.triangle_materials[q.triangle]);
  const auto* v = reinterpret_cast<const Vertex24*>(plane.get_vertices(nullptr));
  l.vertex_alpha = uint8_t(v[plane.triangles[q.triangle * 3]].diffuse >> 24);
  if (m.render_mode != Renderer2D::BLEND_NORMAL && m.render_mode != Renderer2D::BLEND_ADDITIVE) return l;
  if ((m.stage_mode & 0xFFFFFF00u) != 0x10000u) return l;
  l.alpha_selector = int(m.stage_mode >> 4 & 0xF);
  if (l.alpha_selector > 4) return l;
  for (int s = 1; s < Material::STAGES; ++s)
    if (m.textures[s]) return l;
  Texture* t = m.textures[0];
  l.textured = t != nullptr;
  // Only a single level is sampled texel for texel.
  if (t && q.exact && t->levels == 1) l.coverage = texture_coverage(*t);
  l.known = true;
  l.can_cover = m.render_mode == Renderer2D::BLEND_NORMAL;
  l.can_skip_blend = l.can_cover && (!t || m.state_c == POINT_FILTER);
  return l;
}

// Whether the quad's alpha is 0 (`zero`) or 1 over its pixels [x1..x2] x [y1..y2].
bool alpha_is(const QuadLook& l, const QuadRecord& q, int x1, int y1, int x2, int y2, bool zero) {
  if (!l.known) return false;
  const uint8_t want = zero ? 0 : 255;
  const bool vertex = l.vertex_alpha == want;
  if (l.alpha_selector == 1 || !l.textured) return vertex;
  // Modulated: one factor 0 makes 0; 1 needs both.
  if (zero && l.alpha_selector != 2 && vertex) return true;
  if (!zero && l.alpha_selector != 2 && !vertex) return false;
  if (!l.coverage) return false;
  const int tx1 = q.u + (x1 - q.x1) - 1, ty1 = q.v + (y1 - q.y1) - 1;
  const int tx2 = q.u + (x2 - q.x1) + 1, ty2 = q.v + (y2 - q.y1) + 1;
  return zero ? l.coverage->transparent(tx1, ty1, tx2, ty2) : l.coverage->opaque(tx1, ty1, tx2, ty2);
}

struct PixelRect {
  int x1, y1, x2, y2;
  bool opaque;  // alpha 1 throughout, drawn without blending
};

class CoverGrid {
 public:
  CoverGrid(int w, int h)
      : width(w),
        height(h),
        columns((w + CELL - 1) / CELL),
        rows((h + CELL - 1) / CELL),
        covered(size_t(columns) * size_t(rows), 0) {}

  // The parts of `q` that can change the picture, split where their alpha stops being 1 (when it
  // may then be drawn without blending): false when none. `whole` when they are all of it. Marks the
  // cells the quad covers.
  bool visit(const QuadLook& l, const QuadRecord& q, std::vector<PixelRect>& parts, bool& whole) {
    whole = false;
    const int x1 = std::max<int>(q.x1, 0), y1 = std::max<int>(q.y1, 0);
    const int x2 = std::min<int>(q.x2, width - 1), y2 = std::min<int>(q.y2, height - 1);
    if (x1 > x2 || y1 > y2) return false;  // off the screen
    const int cx1 = x1 / CELL, cx2 = x2 / CELL, cy1 = y1 / CELL, cy2 = y2 / CELL;
    const size_t first = parts.size();
    bool all = true, any = false;
    marks.clear();
    for (int cy = cy1; cy <= cy2; ++cy) {
      const int py1 = std::max(y1, cy * CELL), py2 = std::min(y2, cy * CELL + CELL - 1);
      int run = -1;
      bool run_opaque = false;
      for (int cx = cx1; cx <= cx2 + 1; ++cx) {
        bool shows = false, opaque = false;
        if (cx <= cx2) {
          const int px1 = std::max(x1, cx * CELL), px2 = std::min(x2, cx * CELL + CELL - 1);
          const size_t cell = size_t(cy) * size_t(columns) + size_t(cx);
          // A covered cell needs no answer; a transparent part is neither shown nor covering.
          shows = !covered[cell] && !alpha_is(l, q, px1, py1, px2, py2, true);
          opaque = shows && l.can_cover && alpha_is(l, q, px1, py1, px2, py2, false);
          const bool fills = px1 == cx * CELL && py1 == cy * CELL &&
                             px2 == std::min(width - 1, cx * CELL + CELL - 1) &&
                             py2 == std::min(height - 1, cy * CELL + CELL - 1);
          if (opaque && fills) marks.push_back(cell);
          opaque = opaque && l.can_skip_blend;
          all = all && shows;
          any = any || shows;
        }
        if (run >= 0 && (!shows || opaque != run_opaque)) {
          add(parts, first,
              PixelRect{std::max(x1, run * CELL), py1, std::min(x2, cx * CELL - 1), py2, run_opaque});
          run = -1;
        }
        if (shows && run < 0) {
          run = cx;
          run_opaque = opaque;
        }
      }
    }
    for (size_t c : marks) covered[c] = 1;
    whole = all;
    if (!any) parts.resize(first);
    return any;
  }

 private:
  // Adds a rectangle, joining it to the one above when they have the same columns and touch.
  static void add(std::vector<PixelRect>& parts, size_t first, const PixelRect& r) {
    for (size_t i = parts.size(); i-- > first;) {
      PixelRect& p = parts[i];
      if (p.x1 == r.x1 && p.x2 == r.x2 && p.y2 + 1 == r.y1 && p.opaque == r.opaque) {
        p.y2 = r.y2;
        return;
      }
    }
    parts.push_back(r);
  }

  int width, height, columns, rows;
  std::vector<uint8_t> covered;
  std::vector<size_t> marks;
};

// Rewrites one layer: its quads as the cull leaves them (cut quads as their parts, opaque parts with
// an unblended copy of their material), other primitives as they were, in the same order. Answers
// the pixels left out.
int64_t cull_layer(LayerMesh& mesh, CoverGrid& grid) {
  Plane& plane = mesh.plane;
  // The records must still name the quads' triangles (nothing else edits the layers).
  for (const QuadRecord& q : mesh.quads) {
    const uint16_t* tri = plane.triangles + size_t(q.triangle) * 3;
    if (q.triangle + 1 >= plane.triangle_count || tri[0] != q.vertex || tri[1] != q.vertex + 3 ||
        tri[2] != q.vertex + 1) {
      mesh.quads.clear();
      return 0;
    }
  }
  if (mesh.quads.empty()) return 0;
  struct Outcome {
    bool keep_whole;
    size_t first, last;  // its parts when cut
  };
  std::vector<Outcome> outcomes(mesh.quads.size());
  std::vector<PixelRect> parts;
  for (size_t i = mesh.quads.size(); i-- > 0;) {
    const QuadRecord& q = mesh.quads[i];
    const QuadLook look = look_of(plane, q);
    bool whole = false;
    const size_t first = parts.size();
    const bool shows = grid.visit(look, q, parts, whole);
    // A quad that may not be cut is drawn whole, blended, when any part of it shows.
    if (shows && !q.exact) parts.resize(first);
    outcomes[i] = Outcome{shows && !q.exact, first, parts.size()};
  }
  const int32_t parts_vertices = int32_t(parts.size()) * 4;
  if (plane.vertex_count + parts_vertices > 0xFFFF) return 0;  // indices are 16-bit: drawn as they are

  // The new triangles, each with its old material and whether it is drawn unblended.
  struct Triangle {
    uint16_t v[3];
    uint16_t material;
    bool unblended;
  };
  std::vector<Triangle> out;
  out.reserve(size_t(plane.triangle_count) + parts.size() * 2);
  int64_t left_out = 0;
  int32_t next_vertex = plane.add_vertices(parts_vertices);
  auto* v = reinterpret_cast<Vertex24*>(plane.get_vertices(nullptr));
  const float hw = half_width(), hh = half_height();
  size_t quad = 0;
  for (int32_t t = 0; t < plane.triangle_count; ++t) {
    const uint16_t* tri = &plane.triangles[size_t(t) * 3];
    const uint16_t material = plane.triangle_materials[t];
    if (quad >= mesh.quads.size() || mesh.quads[quad].triangle != t) {
      out.push_back(Triangle{{tri[0], tri[1], tri[2]}, material, false});
      continue;
    }
    const Outcome& o = outcomes[quad];
    const QuadRecord& q = mesh.quads[quad];
    ++quad;
    if (o.keep_whole) {
      out.push_back(Triangle{{tri[0], tri[1], tri[2]}, material, false});
      out.push_back(Triangle{{tri[3], tri[4], tri[5]}, plane.triangle_materials[t + 1], false});
      ++t;
      continue;
    }
    left_out += int64_t(q.x2 - q.x1 + 1) * int64_t(q.y2 - q.y1 + 1);
    // The same positions and texture coordinates as draw_quad gives the whole quad's pixels.
    const Texture* texture = plane.material(material).textures[0];
    const float tw = texture ? float(texture->width) : 1.0f, th = texture ? float(texture->height) : 1.0f;
    const D3DCOLOR c = v[tri[0]].diffuse;
    // The parts do not overlap: blended ones first, then unblended ones, in as few draws as can be.
    for (size_t k = o.first; k < o.last * 2 - o.first; ++k) {
      const bool second = k >= o.last;
      const PixelRect& r = parts[second ? k - (o.last - o.first) : k];
      if (r.opaque != second) continue;
      left_out -= int64_t(r.x2 - r.x1 + 1) * int64_t(r.y2 - r.y1 + 1);
      const float left = float(r.x1) - 0.5f - hw, right = float(r.x2) + 0.5f - hw;
      const float top = float(r.y1) - 0.5f - hh, bottom = float(r.y2) + 0.5f - hh;
      float lu = 0, ru = 0, tv = 0, bv = 0;
      if (texture) {
        lu = float(q.u + (r.x1 - q.x1)) / tw;
        ru = float(q.u + (r.x2 + 1 - q.x1)) / tw;
        tv = float(q.v + (r.y1 - q.y1)) / th;
        bv = float(q.v + (r.y2 + 1 - q.y1)) / th;
      }
      const auto n = uint16_t(next_vertex);
      next_vertex += 4;
      v[n] = Vertex24{{left, top, 0.0f}, c, {lu, tv}};
      v[n + 1] = Vertex24{{right, top, 0.0f}, c, {ru, tv}};
      v[n + 2] = Vertex24{{right, bottom, 0.0f}, c, {ru, bv}};
      v[n + 3] = Vertex24{{left, bottom, 0.0f}, c, {lu, bv}};
      out.push_back(Triangle{{n, uint16_t(n + 3), uint16_t(n + 1)}, material, r.opaque});
      out.push_back(Triangle{{uint16_t(n + 1), uint16_t(n + 3), uint16_t(n + 2)}, material, r.opaque});
    }
    ++t;  // its second triangle
  }

  // One material for each run of triangles with the same material drawn the same way, in order:
  // the plane draws its triangles grouped by material.
  std::vector<Material> old(size_t(plane.material_count));
  for (int32_t i = 0; i < plane.material_count; ++i) {
    old[size_t(i)] = plane.material(i);
    plane.material(i).release_textures();
  }
  plane.material_count = 0;
  plane.triangle_count = 0;
  plane.add_triangles(int32_t(out.size()));
  int32_t current = -1;
  for (size_t i = 0; i < out.size(); ++i) {
    const Triangle& tr = out[i];
    if (i == 0 || tr.material != out[i - 1].material || tr.unblended != out[i - 1].unblended) {
      current = plane.add_materials(1);
      plane.material(current) = old[tr.material];
      if (tr.unblended) plane.material(current).render_mode = UNBLENDED;
    }
    plane.set_triangle(int32_t(i), uint16_t(current), tr.v[0], tr.v[1], tr.v[2]);
  }
  for (Material& m : old) m.release_textures();
  mesh.quads.clear();
  plane.mark_changed(Plane::CHANGE_ALL);
  return left_out;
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
  fill_layer_scene(*layer_scene);
  return 1;
}

void Renderer2D::fill_layer_scene(Scene& target) {
  const float w = float(display_mode.width), h = float(display_mode.height);
  const float slice = (far_orthographic - near_plane) / LAYERS;
  BBox world;
  world.min = D3DVECTOR{-w, -h, 0.0f};
  world.max = D3DVECTOR{w, h, far_orthographic};
  target.clear(&world);
  for (int n = 1; n <= LAYERS; ++n) {
    SceneSector* s = target.add_sector();
    BBox box;
    box.min = D3DVECTOR{-w, -h, float(n - 1) * slice};
    box.max = D3DVECTOR{w, h, float(n) * slice};
    s->init(box);
    s->set_mesh(new LayerMesh());
  }
  target.build_tree();
}

int Renderer2D::deinit() {
  on_deinit();
  Camera::deinit();
  if (layer_scene) layer_scene->free_all();
  delete layer_scene;
  layer_scene = nullptr;
  for (Scene* s : spare_scenes_) {
    s->free_all();
    delete s;
  }
  spare_scenes_.clear();
  scene = nullptr;
  return 1;
}

int Renderer2D::can_render() {
  return Camera::can_render() ? 1 : 0;
}

int Renderer2D::render() {
  if (frame_gate.holding() && layer_scene) {
    if (has_actors(*layer_scene)) {
      // 3D objects are drawn as they stand now.
      frame_gate.open();
    } else {
      // Kept aside until the gate knows whether the frame is drawn; the layers go on empty.
      describe_layers();
      Scene* kept = layer_scene;
      if (spare_scenes_.empty()) {
        layer_scene = new Scene();
        layer_scene->reset();
        fill_layer_scene(*layer_scene);
      } else {
        layer_scene = spare_scenes_.back();
        spare_scenes_.pop_back();
      }
      set_scene(layer_scene);
      frame_gate.submit(&Renderer2D::run_kept_scene, this, reinterpret_cast<uintptr_t>(kept));
      return 1;
    }
  }
  draw_scene();
  clear_layers();
  return 1;
}

void Renderer2D::run_kept_scene(void* owner, uintptr_t kept, bool run) {
  auto* self = static_cast<Renderer2D*>(owner);
  auto* s = reinterpret_cast<Scene*>(kept);
  if (run) {
    Scene* current = self->scene;
    self->scene = s;
    self->draw_scene();
    self->scene = current;
  }
  empty_layers(*s);
  self->spare_scenes_.push_back(s);
}

void Renderer2D::draw_scene() {
  // The cull reads pixels as the layers place them: the viewport must be the display mode's.
  pixels_left_out = 0;
  if (cull_hidden && scene && !has_actors(*scene) && x1 == 0 && y1 == 0 && width == display_mode.width &&
      height == display_mode.height) {
    CoverGrid grid(width, height);
    for (int n = 1; n <= LAYERS; ++n)  // layer 1 is drawn last
      if (LayerMesh* m = layer_mesh(scene, n)) pixels_left_out += cull_layer(*m, grid);
  }
  Camera::render();
}

int Renderer2D::clear_layers() {
  if (!layer_scene || !layer_scene->sector(1)) return 1;
  empty_layers(*layer_scene);
  return 1;
}

void Renderer2D::describe_layers() {
  if (!frame_gate.holding() || !layer_scene) return;
  frame_gate.describe_value(current_view());
  for (int n = 1; n <= LAYERS; ++n) {
    SceneSector* s = layer_scene->sector(n);
    LayerMesh* m = layer_mesh(layer_scene, n);
    if (!s || !m) continue;
    if (s->first_actor()) frame_gate.mark_changing();
    const Plane& p = m->plane;
    const int32_t counts[4] = {n, p.vertex_count, p.triangle_count, p.material_count};
    frame_gate.describe(counts, sizeof counts);
    frame_gate.describe(p.get_vertices(nullptr), size_t(p.vertex_count) * sizeof(Vertex24));
    frame_gate.describe(p.triangles, size_t(p.triangle_count) * 3 * sizeof(uint16_t));
    frame_gate.describe(p.triangle_materials, size_t(p.triangle_count) * sizeof(uint16_t));
    for (int32_t i = 0; i < p.material_count; ++i) {
      const Material& mat = p.material(i);
      for (Texture* t : mat.textures) {
        frame_gate.describe_value(t);
        frame_gate.describe_value(t ? t->content_version : 0);
        // A render target's contents change without a lock.
        if (t && t->kind == Texture::TARGET) frame_gate.mark_changing();
      }
      // Texture effects animate with the game clock.
      if ((mat.stage_mode & 0xFF000000u) == 0x01000000u) frame_gate.mark_changing();
      const uint32_t words[] = {mat.stage_mode,        mat.render_mode,      mat.state_c,
                                uint32_t(mat.state_d), uint32_t(mat.pass),   mat.colour,
                                mat.diffuse,           mat.ambient,          mat.specular,
                                mat.emissive,          mat.reflection_colour};
      frame_gate.describe(words, sizeof words);
      frame_gate.describe_value(mat.power);
      frame_gate.describe_value(mat.reflection);
    }
  }
}

Plane* Renderer2D::layer_plane(int layer) const {
  LayerMesh* m = layer_mesh(layer_scene, layer);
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
  if (x2 >= x1 && y2 >= y1) {
    QuadRecord q{t, v, x1, y1, x2, y2, 0, 0, texture == nullptr};
    if (texture) {
      const int32_t u1 = sx1 == -1 ? 0 : sx1, u2 = sx2 == -1 ? texture->width : sx2 + 1;
      const int32_t v1 = sy1 == -1 ? 0 : sy1, v2 = sy2 == -1 ? texture->height : sy2 + 1;
      q.u = u1;
      q.v = v1;
      q.exact = t0 % 4 == 0 && u2 - u1 == x2 - x1 + 1 && v2 - v1 == y2 - y1 + 1;
    }
    layer_mesh(layer_scene, layer)->quads.push_back(q);
  }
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
