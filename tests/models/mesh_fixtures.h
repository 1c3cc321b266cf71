// Shared by the mesh tests: planes filled with known vertices and a camera placed at an eye.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "engine3d/camera.h"
#include "engine3d/math3d.h"
#include "engine3d/texture.h"
#include "engine3d/texture_array.h"
#include "engine3d/vertex_records.h"
#include "models/material.h"
#include "models/plane.h"

// Writes the position (and for formats with one, the normal) of vertex i.
inline void put_position(Plane& p, int32_t i, D3DVECTOR position) {
  int32_t stride = 0;
  uint8_t* v = p.get_vertices(&stride);
  std::memcpy(v + size_t(i) * size_t(stride), &position, sizeof position);
}

inline D3DVECTOR get_position(const Plane& p, int32_t i) {
  int32_t stride = 0;
  const uint8_t* v = p.get_vertices(&stride);
  D3DVECTOR out;
  std::memcpy(&out, v + size_t(i) * size_t(stride), sizeof out);
  return out;
}

// A lit (format 1) quad in the z = 0 plane from (x0, y0) to (x1, y1), normal +z, uv 0..1, two
// triangles with material `material`.
inline void add_quad(Plane& p, float x0, float y0, float x1, float y1, uint16_t material, float z = 0.0f) {
  const int32_t v = p.add_vertices(4);
  auto* q = reinterpret_cast<Vertex36*>(p.get_vertices(nullptr)) + v;
  q[0] = Vertex36{{x0, y0, z}, {0, 0, 1}, 0xFFFFFFFF, {0, 0}};
  q[1] = Vertex36{{x1, y0, z}, {0, 0, 1}, 0xFFFFFFFF, {1, 0}};
  q[2] = Vertex36{{x0, y1, z}, {0, 0, 1}, 0xFFFFFFFF, {0, 1}};
  q[3] = Vertex36{{x1, y1, z}, {0, 0, 1}, 0xFFFFFFFF, {1, 1}};
  const int32_t t = p.add_triangles(2);
  p.set_triangle(t, material, uint16_t(v), uint16_t(v + 2), uint16_t(v + 1));
  p.set_triangle(t + 1, material, uint16_t(v + 1), uint16_t(v + 2), uint16_t(v + 3));
}

// A named, empty 2D texture of the manager (one reference held by the caller).
inline Texture* named_texture(const char* name, int32_t width = 16, int32_t height = 16) {
  Texture* t = texture_array.new_texture_2d();
  t->set_name(name);
  t->width = width;
  t->height = height;
  t->kind = Texture::TWO_D;
  return t;
}

// The engine's camera at an eye point, looking along +x unless turned.
class EyeCamera : public Camera {
 public:
  EyeCamera() {
    init();
    set_viewport(nullptr, nullptr, 0, 0, 1023, 767);
    place(D3DVECTOR{0, 0, 0});
  }
  void place(D3DVECTOR eye, float heading = 0.0f, float pitch = 0.0f) {
    CameraView v;
    v.target = eye;
    v.heading = heading;
    v.pitch = pitch;
    v.distance = 0.0f;
    set_view(v);
  }
};
