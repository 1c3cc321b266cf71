// The program's link to the vector-math library V3D_87.DLL: loaded at run time by full path from the
// executable's folder, called through a table of function pointers. The free functions below are the
// program's vector and matrix kernels; before the library is loaded they end the program with a fatal
// error naming the library.
#pragma once

#include <string>

#include "platform/d3d_types.h"
#include "platform/os/dynlib.h"
#include "platform/v3d/v3d_api.h"

inline constexpr const char* V3D_LIBRARY_NAME = "V3D_87.DLL";

// The exports of one loaded library.
struct V3dTable {
  v3d_fn::CheckCpu vertexf_check_cpu;
  v3d_fn::DotProduct dot_product;
  v3d_fn::CrossProduct cross_product;
  v3d_fn::Length length;
  v3d_fn::Length length_sq;
  v3d_fn::VectorNormalize vector_normalize;
  v3d_fn::Transform point_transform;
  v3d_fn::Transform vector_transform;
  v3d_fn::MatrixMultiply matrix_multiply;
  v3d_fn::MatrixMultiplyTranslation matrix_multiply_translation;
  v3d_fn::MatrixUnary matrix_inverse;
  v3d_fn::MatrixUnary matrix_transpose;
  v3d_fn::SkinDeform skin_deform;
  v3d_fn::SkinVertexInit skin_vertex_init;
  v3d_fn::SkinVertexInit skin_vertex_deinit;
  v3d_fn::SkinVertexAddBone skin_vertex_add_bone;
  v3d_fn::SkinVertexInit skin_vertex_normalize;
};

// One vector-math library file, loaded by full path, with its table of exports.
class V3dModule {
 public:
  // Loads the file and looks up every export; false (and nothing loaded) when the file cannot be
  // loaded or lacks an export; error() says which.
  bool open(const std::string& path);
  void close();
  bool is_open() const { return lib_.is_open(); }
  const V3dTable& table() const { return table_; }
  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }

 private:
  DynLib lib_;
  V3dTable table_{};
  std::string path_;
  std::string error_;
};

// The library the program's math goes through (global `v3d_lib`).
class V3dLib {
 public:
  V3dLib();

  // Loads folder + "V3D_87.DLL" (folder ends with '/'); false when it cannot be loaded.
  bool open(const std::string& folder);
  // The same, but a library that cannot be loaded is a fatal error.
  void init(const std::string& folder);
  // Unloads; the kernels report a fatal error again until the next load.
  void free();
  bool is_loaded() const { return module_.is_open(); }
  // Full path of the loaded library (empty when none is loaded).
  const std::string& path() const { return module_.path(); }

  // The table the kernels call; its entries report a fatal error while no library is loaded.
  V3dTable fn;

 private:
  V3dModule module_;
};

extern V3dLib v3d_lib;

// Kernels of the vector-math library (row vectors: p' = p x M).
inline float dot_product(const D3DVECTOR& a, const D3DVECTOR& b) {
  return v3d_lib.fn.dot_product(&a, &b);
}
inline D3DVECTOR& cross_product(D3DVECTOR& out, const D3DVECTOR& a, const D3DVECTOR& b) {
  return *v3d_lib.fn.cross_product(&out, &a, &b);
}
inline float length(const D3DVECTOR& v) {
  return v3d_lib.fn.length(&v);
}
inline float length_sq(const D3DVECTOR& v) {
  return v3d_lib.fn.length_sq(&v);
}
// A zero vector normalises to (0, 0, 0).
inline D3DVECTOR& vector_normalize(D3DVECTOR& out, const D3DVECTOR& v) {
  return *v3d_lib.fn.vector_normalize(&out, &v);
}
inline D3DVECTOR& vector_normalize(D3DVECTOR& v) {
  return *v3d_lib.fn.vector_normalize(&v, &v);
}
// (x, y, z, 1) x m.
inline D3DVECTOR& point_transform(D3DVECTOR& out, const D3DVECTOR& p, const D3DMATRIX& m) {
  return *v3d_lib.fn.point_transform(&out, &p, &m);
}
inline D3DVECTOR& point_transform(D3DVECTOR& p, const D3DMATRIX& m) {
  return *v3d_lib.fn.point_transform(&p, &p, &m);
}
// (x, y, z, 0) x m.
inline D3DVECTOR& vector_transform(D3DVECTOR& out, const D3DVECTOR& v, const D3DMATRIX& m) {
  return *v3d_lib.fn.vector_transform(&out, &v, &m);
}
inline D3DVECTOR& vector_transform(D3DVECTOR& v, const D3DMATRIX& m) {
  return *v3d_lib.fn.vector_transform(&v, &v, &m);
}
// out = a x b: a applied first, then b.
inline D3DMATRIX& matrix_multiply(D3DMATRIX& out, const D3DMATRIX& a, const D3DMATRIX& b) {
  return *v3d_lib.fn.matrix_multiply(&out, &a, &b);
}
inline D3DMATRIX& matrix_multiply(D3DMATRIX& a, const D3DMATRIX& b) {
  return *v3d_lib.fn.matrix_multiply(&a, &a, &b);
}
// m followed by a translation by v; on a matrix without translation v becomes row 3.
inline D3DMATRIX& matrix_multiply_translation(D3DMATRIX& m, const D3DVECTOR& v) {
  return *v3d_lib.fn.matrix_multiply_translation(&m, &v);
}
// A singular matrix inverts to the identity.
inline D3DMATRIX& matrix_inverse(D3DMATRIX& out, const D3DMATRIX& m) {
  return *v3d_lib.fn.matrix_inverse(&out, &m);
}
inline D3DMATRIX& matrix_inverse(D3DMATRIX& m) {
  return *v3d_lib.fn.matrix_inverse(&m, &m);
}
inline D3DMATRIX& matrix_transpose(D3DMATRIX& out, const D3DMATRIX& m) {
  return *v3d_lib.fn.matrix_transpose(&out, &m);
}
// Blends position and normal of each of the first count vertices from its influences; strides in
// bytes (a normal stride of 0 writes one scratch vector).
inline void skin_deform(int count, D3DVECTOR* positions, int position_stride, D3DVECTOR* normals,
                        int normal_stride, const SkinVertex* vertices, int vertex_stride,
                        const D3DMATRIX* matrices, int matrix_stride) {
  v3d_lib.fn.skin_deform(count, positions, position_stride, normals, normal_stride, vertices, vertex_stride,
                         matrices, matrix_stride);
}
