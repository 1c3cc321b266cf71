// Mesh files for the model tests, written by the sample-data writer, and reading them back.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "engine3d/texture.h"
#include "engine3d/texture_array.h"
#include "foundation/file_mem.h"
#include "models/plane.h"
#include "models/skin.h"
#include "platform/os/os_path.h"
#include "tests/support/test_support.h"
#include "tools/build_data/mesh_file_writer.h"

// A vertex of a static quad.
inline build_data::MeshVertex quad_vertex(float x, float y, float u, float v) {
  build_data::MeshVertex out;
  out.position = {x, y, 0.0f};
  out.normal = {0.0f, 0.0f, 1.0f};
  out.u = u;
  out.v = v;
  return out;
}

// A unit quad (two triangles, vertices in first-use order) shifted by dx.
inline build_data::MeshGeometry quad_geometry(float dx) {
  build_data::MeshGeometry g;
  g.vertices = {quad_vertex(dx, 0, 0, 0), quad_vertex(dx + 1, 0, 1, 0), quad_vertex(dx + 1, 1, 1, 1),
                quad_vertex(dx, 1, 0, 1)};
  g.triangles = {{0, 1, 2}, {0, 2, 3}};
  return g;
}

// Two materials with a quad each; material 0 textured "WOOD", material 1 "ROCK".
inline build_data::MeshFile two_quads() {
  build_data::MeshFile f;
  f.textures = {{"WOOD", {}}, {"ROCK", {}}};
  for (int m = 0; m < 2; ++m) {
    build_data::MeshMaterial mat;
    mat.diffuse = m == 0 ? 0xFF804020 : 0xFF2040C0;
    mat.texture = uint32_t(m);
    mat.geometry = quad_geometry(float(m) * 2.0f);
    f.materials.push_back(mat);
  }
  f.diameter = 4.0f;
  return f;
}

// A skinned strip of two quads on `frames` bones: vertex i follows bone i % 2, the middle ones
// blend both.
inline build_data::MeshFile skinned_quads(uint32_t frames) {
  build_data::MeshFile f;
  f.skinned = true;
  f.frames = frames;
  build_data::MeshMaterial mat;
  mat.texture = 0;
  build_data::MeshGeometry& g = mat.geometry;
  for (int i = 0; i < 6; ++i) {
    build_data::MeshVertex v = quad_vertex(float(i / 2), float(i % 2), float(i / 2) * 0.5f, float(i % 2));
    build_data::MeshInfluence a{uint32_t(i / 2 == 0 ? 0 : 1),
                                i / 2 == 1 ? 0.5f : 1.0f,
                                {float(i / 2), float(i % 2), 0.0f},
                                {0.0f, 0.0f, 1.0f}};
    v.influences.push_back(a);
    if (i / 2 == 1) v.influences.push_back({0, 0.5f, {1.0f, float(i % 2), 0.0f}, {0.0f, 1.0f, 0.0f}});
    g.vertices.push_back(v);
  }
  g.triangles = {{0, 2, 3}, {0, 3, 1}, {2, 4, 5}, {2, 5, 3}};
  f.materials.push_back(mat);
  f.centre = {1.0f, 0.5f, 0.0f};
  f.diameter = 3.0f;
  return f;
}

inline std::string as_string(const build_data::Bytes& b) {
  return std::string(b.begin(), b.end());
}

// A file of the temporary folder read as an image named after it.
struct MeshFileOnDisk {
  TempDir dir;
  ScopedCwd cwd{dir.path()};
  FileMem image;

  explicit MeshFileOnDisk(const build_data::Bytes& bytes, const std::string& name = "MESH.SMO") {
    write_file(dir / name, as_string(bytes));
    os::Path::forget_listings();
    image.load(name.c_str(), 1, 0);
  }
};

// The version 50 bytes of a plane.
inline build_data::Bytes written_v50(Plane& p) {
  std::vector<uint8_t> out;
  bytes::Writer w(out);
  EXPECT_EQ(p.write_v50(w), 1);
  return out;
}
