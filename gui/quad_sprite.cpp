/*
 * Builds a small mesh and places it in the world for a given camera. create fills the mesh with a
 * unit quad, and update later writes scale, rotation and drawn position into its frame, so changes
 * to position or size show only after the next update. The text methods append pixel-sized quads
 * to the same mesh, each tied to a material index, and centre then shrinks all vertices to unit
 * size so that the same scaling works on them. Methods that edit vertices mark the plane changed.
 */
#include "gui/quad_sprite.h"

#include <algorithm>
#include <cmath>

#include "engine3d/camera.h"
#include "engine3d/fog.h"
#include "engine3d/texture.h"
#include "engine3d/texture_array.h"
#include "engine3d/vertex_records.h"
#include "gui/bmp_res.h"
#include "models/material.h"

namespace {

constexpr int8_t FORMAT_24 = 4;
constexpr uint8_t OWN_BUFFERS = 0;
constexpr int32_t MAX_INDEX = 0xFFFF;  // vertex and material indices are 16-bit

// The unit quad of a mode: vertex positions and texture coordinates of vertices 0..3.
void unit_quad(int16_t mode, D3DVECTOR (&out)[4]) {
  // Mode 1 lies in the XY plane, the other modes in the YZ plane facing local X. The vertex order
  // matches UNIT_UV: u grows along Y in both, while v grows along X in mode 1 and down Z
  // otherwise.
  if (mode == 1) {
    out[0] = {-0.5f, -0.5f, 0.0f};
    out[1] = {0.5f, -0.5f, 0.0f};
    out[2] = {-0.5f, 0.5f, 0.0f};
    out[3] = {0.5f, 0.5f, 0.0f};
  } else {
    out[0] = {0.0f, -0.5f, 0.5f};
    out[1] = {0.0f, -0.5f, -0.5f};
    out[2] = {0.0f, 0.5f, 0.5f};
    out[3] = {0.0f, 0.5f, -0.5f};
  }
}
constexpr TexCoord UNIT_UV[4] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}};

// The cast holds only because SpritePlane is constructed with FORMAT_24; another format would need
// another vertex record.
Vertex24* vertices_of(Plane& p) {
  return reinterpret_cast<Vertex24*>(p.get_vertices(nullptr));
}

// Rows of the rotation from a camera orientation D: the quad's face (local +X) toward the eye,
// local Y along the view's right, local Z along the view's up.
void face_rows(const D3DMATRIX& d, D3DMATRIX& r) {
  // Rows are the images of the local axes. With D the identity, X goes to (0, 0, -1), Y to (1, 0,
  // 0) and Z to (0, -1, 0), which is still a rotation without mirroring.
  matrix_identity(r);
  for (int i = 0; i < 3; ++i) {
    r.m[0][i] = -d.m[2][i];
    r.m[1][i] = d.m[0][i];
    r.m[2][i] = -d.m[1][i];
  }
}

}  // namespace

SpritePlane::SpritePlane() : Plane(FORMAT_24, OWN_BUFFERS) {}

QuadSprite::~QuadSprite() {
  destroy(0);
}

QuadSprite* QuadSprite::create(float px, float py, float pz, float w, float h, const char* texture_name,
                               int16_t orientation, Colour colour, float toward_camera, float fx, float fy,
                               float fz, uint32_t preset, uint32_t stage_mode, int32_t pass) {
  // A second call ignores its arguments; destroy must run before the sprite can be built anew.
  if (created) return this;
  x = px;
  y = py;
  z = pz;
  width_ = w;
  height_ = h;
  mode = orientation;
  offset = toward_camera;
  follow_x = fx;
  follow_y = fy;
  follow_z = fz;
  Texture* texture = texture_name ? texture_array.get_texture(texture_name, Texture::TWO_D, 0) : nullptr;
  // Running out of memory is fatal through the error reporter's new-handler.
  plane_ = new SpritePlane();
  plane_->init(4, 2, 1, 1);
  plane_->queue_class = QUEUE_MODE;
  Material& m = plane_->material(0);
  m.set_texture(0, texture);
  m.render_mode = preset;
  m.stage_mode = stage_mode;
  m.pass = pass;
  D3DVECTOR corners[4];
  unit_quad(mode, corners);
  D3DCOLOR c = 0;
  colour.to_d3dcolor(&c);
  Vertex24* v = vertices_of(*plane_);
  for (int i = 0; i < 4; ++i) v[i] = Vertex24{corners[i], c, UNIT_UV[i]};
  // The two triangles share the diagonal between vertices 1 and 2 and wind the same way.
  plane_->set_triangle(0, 0, 0, 1, 2);
  plane_->set_triangle(1, 0, 2, 1, 3);
  matrix_identity(matrix_);
  if (Frame* f = plane_->get_frame(0)) {
    f->local = matrix_;
    f->invalidate();
  }
  plane_->mark_changed(Plane::CHANGE_ALL);
  // The material holds its own reference.
  if (texture) texture_array.release(texture);
  created = 1;
  return this;
}

void QuadSprite::destroy(int keep) {
  if (!created) return;
  // With keep set the pointer is merely dropped, so the new owner must have fetched it through
  // plane() beforehand and must free it.
  if (!keep && plane_) {
    plane_->free();
    delete plane_;
  }
  plane_ = nullptr;
  created = 0;
}

void QuadSprite::set_position(float px, float py, float pz) {
  x = px;
  y = py;
  z = pz;
}

void QuadSprite::offset_position(D3DVECTOR& out, Camera& camera) {
  out = {x, y, z};
  const D3DVECTOR eye = camera.eye_position();
  // With the sprite at the origin, the eye at (10, 0, 0) and an offset of 2, d is scaled by 0.2
  // and the sprite moves to (2, 0, 0). A follow_x of 0.5 then adds 5, giving x 7.
  if (offset != 0.0f) {
    const D3DVECTOR d = eye - out;
    const float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // At the eye itself there is no direction to move in.
    if (l > 0.0f) out += d * (offset / l);
  }
  if (follow_x != 0.0f || follow_y != 0.0f || follow_z != 0.0f)
    out += D3DVECTOR{eye.x * follow_x, eye.y * follow_y, eye.z * follow_z};
}

// The radius has no influence on the result.
D3DVECTOR QuadSprite::offset_position(Camera& camera, float) {
  D3DVECTOR p;
  offset_position(p, camera);
  return p;
}

void QuadSprite::update(Camera& camera) {
  D3DVECTOR p;
  offset_position(p, camera);
  float sx = 1.0f, sy = 1.0f, sz = 1.0f;
  // Scale goes to the two axes the unit quad spans. In mode 1 the texture's v runs along X, so the
  // height scales X. Modes outside 0 to 3 keep scale 1.
  switch (mode) {
    case 0:
    case 2:
    case 3:
      sy = width_;
      sz = height_;
      break;
    case 1:
      sx = height_;
      sy = width_;
      break;
    default:
      break;
  }
  D3DMATRIX r;
  if (mode == 3) {
    const D3DVECTOR d = camera.eye_position() - p;
    const float h = std::sqrt(d.x * d.x + d.y * d.y);
    // Straight above or below, the heading is undefined: the quad keeps heading 0.
    float heading = 0.0f;
    if (h > 0.0f) {
      // acos covers only 0 to pi, so the sign of d.y picks the half: d = (0, -5) gives pi/2, then
      // -pi/2. The clamp keeps rounding from pushing the ratio outside the range of acos.
      heading = std::acos(std::fmin(1.0f, std::fmax(-1.0f, d.x / h)));
      if (d.y < 0.0f) heading = -heading;
    }
    matrix_rotation_z(r, heading);
  } else {
    D3DMATRIX d;
    if (mode == 0) {
      d = camera.get_world_matrix();
    } else if (mode == 1 || mode == 2) {
      const CameraView& v = camera.current_view();
      // Pitch is passed as 0, so tilting the camera up or down does not tilt these modes.
      matrix_orientation(d, v.heading, 0.0f, v.roll, 0.0f);
    } else {
      matrix_identity(d);
    }
    face_rows(d, r);
  }
  const float scale[3] = {sx, sy, sz};
  matrix_identity(matrix_);
  // Each row is multiplied by its own axis scale, which sizes the quad along its local axes before
  // the rotation. Scaling columns instead would distort a turned quad.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) matrix_.m[i][j] = scale[i] * r.m[i][j];
  matrix_set_position(matrix_, p);
  if (plane_)
    if (Frame* f = plane_->get_frame(0)) {
      f->local = matrix_;
      f->invalidate();
    }
}

void QuadSprite::set_colour(Colour c) {
  if (!plane_) return;
  D3DCOLOR value = 0;
  c.to_d3dcolor(&value);
  Vertex24* v = vertices_of(*plane_);
  // Quads appended after the first four vertices keep the colour they were added with.
  const int32_t n = plane_->vertex_count < 4 ? plane_->vertex_count : 4;
  for (int32_t i = 0; i < n; ++i) v[i].diffuse = value;
  plane_->mark_changed(Plane::CHANGE_VERTICES);
}

void QuadSprite::colour(Colour& out) const {
  if (!plane_ || plane_->vertex_count < 1) {
    out = Colour(255, 255, 255, 255);
    return;
  }
  out.set(vertices_of(*plane_)[0].diffuse);
}

int32_t QuadSprite::add_text_material(Texture* texture, int text_mode) {
  // The caller must have checked plane_. The highest index handed out is 0xFFFE.
  if (plane_->material_count > MAX_INDEX - 1) return -1;
  const int32_t i = plane_->add_materials(1);
  Material& m = plane_->material(i);
  m.set_texture(0, texture);
  m.pass = 1;
  m.render_mode = TEXT_PRESET;
  if (text_mode == 0) m.stage_mode = TEXT_STAGE_MODULATE;
  if (text_mode == 1) m.stage_mode = TEXT_STAGE_COLOUR;
  return i;
}

int32_t QuadSprite::add_quad(float left, float top, float right, float bottom, Colour colour,
                             Texture* texture, int32_t material, int16_t sx1, int16_t sy1, int16_t sx2,
                             int16_t sy2, int16_t turns) {
  if (!plane_ || material < 0 || material >= plane_->material_count) return -1;
  if (plane_->vertex_count + 4 > MAX_INDEX) return -1;
  float lu = 0, ru = 0, tv = 0, bv = 0;
  if (texture && texture->width > 0 && texture->height > 0) {
    const float tw = float(texture->width), th = float(texture->height);
    // Source corners are inclusive pixels, hence the + 1 on the far edges: 0 to 31 in a texture
    // 256 wide gives u 0 to 0.125. A value of -1 selects the texture's own edge.
    lu = sx1 == -1 ? 0.0f : float(sx1) / tw;
    ru = sx2 == -1 ? 1.0f : float(sx2 + 1) / tw;
    tv = sy1 == -1 ? 0.0f : float(sy1) / th;
    bv = sy2 == -1 ? 1.0f : float(sy2 + 1) / th;
  }
  D3DCOLOR c = 0;
  colour.to_d3dcolor(&c);
  // Pixel x runs along local Y, pixel y down along local Z.
  const D3DVECTOR positions[4] = {
      {0.0f, left, -top}, {0.0f, right, -top}, {0.0f, right, -bottom}, {0.0f, left, -bottom}};
  const TexCoord corners[4] = {{lu, tv}, {ru, tv}, {ru, bv}, {lu, bv}};
  // Each turn shifts the texture corners by one vertex: with 1, the top-left vertex shows the
  // texture's top-right corner, a quarter turn counter-clockwise. Negative turns count as 0.
  const int t0 = turns < 0 ? 0 : turns;
  const int32_t v = plane_->add_vertices(4);
  // The pointer is fetched after add_vertices so that it refers to the enlarged vertex array.
  Vertex24* out = vertices_of(*plane_) + v;
  for (int i = 0; i < 4; ++i) out[i] = Vertex24{positions[i], c, corners[(t0 + i) % 4]};
  const int32_t t = plane_->add_triangles(2);
  // These vertices run around the outline, unlike the unit quad's, so the indices differ in order
  // to keep the same winding.
  plane_->set_triangle(t, uint16_t(material), uint16_t(v), uint16_t(v + 3), uint16_t(v + 1));
  plane_->set_triangle(t + 1, uint16_t(material), uint16_t(v + 1), uint16_t(v + 3), uint16_t(v + 2));
  plane_->mark_changed(Plane::CHANGE_ALL);
  return material;
}

int32_t QuadSprite::set_rect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, Colour colour, Texture* texture,
                             int16_t sx1, int16_t sy1, int16_t sx2, int16_t sy2, int16_t turns,
                             int text_mode) {
  if (!plane_ || !texture || !texture->is_loaded()) return -1;
  // Room is checked before the material is added, so that a full plane does not gain a material no
  // quad uses.
  if (plane_->vertex_count + 4 > MAX_INDEX) return -1;
  const int32_t material = add_text_material(texture, text_mode);
  if (material < 0) return -1;
  return add_rect(x1, y1, x2, y2, colour, texture, material, sx1, sy1, sx2, sy2, turns);
}

int32_t QuadSprite::add_rect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, Colour colour, Texture* texture,
                             int32_t material, int16_t sx1, int16_t sy1, int16_t sx2, int16_t sy2,
                             int16_t turns) {
  // The half pixels make inclusive corners span whole pixels: 10 to 19 becomes 9.5 to 19.5, which
  // is 10 wide.
  return add_quad(float(x1) - 0.5f, float(y1) - 0.5f, float(x2) + 0.5f, float(y2) + 0.5f, colour, texture,
                  material, sx1, sy1, sx2, sy2, turns);
}

int32_t QuadSprite::set_bitmap(int16_t px, int16_t py, const char* name, const BmpRes* res, Colour colour,
                               int16_t sx1, int16_t sy1, int16_t sx2, int16_t sy2, int16_t turns,
                               int text_mode) {
  if (!plane_ || !name || !res || !res->loaded) return -1;
  const BmpEntry* e = res->find(name);
  if (!e) return -1;
  Texture* texture = texture_array.find(e->texture);
  if (!texture || !texture->is_loaded()) return -1;
  const int ex1 = e->x1 == -1 ? 0 : e->x1, ey1 = e->y1 == -1 ? 0 : e->y1;
  const int ex2 = e->x2 == -1 ? texture->width - 1 : e->x2, ey2 = e->y2 == -1 ? texture->height - 1 : e->y2;
  // Both source corners count from the picture's top-left, not from its far edge. For a picture at
  // 32 to 63, sx1 4 and sx2 11 select 36 to 43, so w is 8.
  const int16_t l = int16_t(sx1 == -1 ? ex1 : ex1 + sx1), t = int16_t(sy1 == -1 ? ey1 : ey1 + sy1);
  const int16_t r = int16_t(sx2 == -1 ? ex2 : ex1 + sx2), b = int16_t(sy2 == -1 ? ey2 : ey1 + sy2);
  const int16_t all_turns = int16_t(e->turns + turns);
  int w = r - l + 1, h = b - t + 1;
  // An odd number of quarter turns exchanges the drawn sides, so a 16 x 8 source covers 8 x 16.
  // The source rectangle itself stays unrotated.
  if (all_turns & 1) std::swap(w, h);
  if (plane_->vertex_count + 4 > MAX_INDEX) return -1;
  const int32_t material = add_text_material(texture, text_mode);
  if (material < 0) return -1;
  return add_quad(float(px), float(py), float(px + w), float(py + h), colour, texture, material, l, t, r, b,
                  all_turns);
}

void QuadSprite::centre() {
  if (!plane_ || plane_->vertex_count == 0) return;
  Vertex24* v = vertices_of(*plane_);
  // Starting from 0 is what includes the origin in the extent. Call this once, after the last
  // quad: later quads would still be in pixels, and a second call would rescale the result.
  float min_y = 0, max_y = 0, min_z = 0, max_z = 0;
  for (int32_t i = 0; i < plane_->vertex_count; ++i) {
    min_y = std::fmin(min_y, v[i].position.y);
    max_y = std::fmax(max_y, v[i].position.y);
    min_z = std::fmin(min_z, v[i].position.z);
    max_z = std::fmax(max_z, v[i].position.z);
  }
  // The added 1 keeps the divisors above zero for a flat extent. Coordinates 0 to 99 divide by 100
  // and map to -0.5 to 0.49.
  const float w = max_y - min_y + 1.0f, h = max_z - min_z + 1.0f;
  for (int32_t i = 0; i < plane_->vertex_count; ++i) {
    v[i].position.y = (v[i].position.y - min_y) / w - 0.5f;
    v[i].position.z = (v[i].position.z - min_z) / h - 0.5f;
  }
  plane_->mark_changed(Plane::CHANGE_VERTICES);
}

// A literal reading gives size = k d1 / d2 with d1 the eye's distance to the near plane along the
// ray and d2 the distance to the bar, which shrinks bars with the square of their distance and
// leaves d1 > 1000 unreachable. A constant apparent size needs the inverse ratio, and the far test
// can only mean the bar's distance: both are read so here.
float QuadSprite::screen_scale(Camera& camera, const float at[3], float* far) {
  CameraView v;
  camera.get_view(v);
  // The eye is rebuilt from the orbit around the target: r is the horizontal part of the distance.
  // Distance 10 with heading and pitch 0 puts the eye 10 below the target in x.
  const float r = v.distance * std::cos(v.pitch);
  const D3DVECTOR eye{v.target.x - r * std::cos(v.heading), v.target.y - r * std::sin(v.heading),
                      v.target.z + v.distance * std::sin(v.pitch)};
  const D3DVECTOR p{at[0], at[1], at[2]};
  const D3DVECTOR d = p - eye;
  const float to_bar = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  D3DXPLANE plane;
  camera.get_frustum_plane(0, plane);
  Segment s;
  s.start = eye;
  s.end = p;
  float t = 0.0f;
  // t is used as a fraction of the segment from eye to point. With the point 100 away and t 0.01,
  // the plane is 1 away and the scale is 100.
  const float to_plane = segment_plane_intersection(t, s, plane) == 1 ? std::fabs(t) * to_bar : 0.0f;
  // The distance is stored before the result is decided, so the caller gets it even when the scale
  // is 0; far may be null.
  if (far) *far = to_bar;
  // A ray along the near plane, or a bar at the eye, has no size to keep.
  return to_plane > 0.0f ? to_bar / to_plane : 0.0f;
}
