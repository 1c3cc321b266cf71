#include "foundation/v3d_lib.h"

#include "foundation/error_reporter.h"

V3dLib v3d_lib;

namespace {

// Stand-ins while no library is loaded: each reports the fatal error.
void not_loaded() {
  error_reporter.fatal("The vector-math library %s is not loaded", V3D_LIBRARY_NAME);
}

int nl_check() {
  not_loaded();
  return 0;
}
float nl_dot(const D3DVECTOR*, const D3DVECTOR*) {
  not_loaded();
  return 0.0f;
}
// Returns out because the reference wrappers dereference the result.
D3DVECTOR* nl_cross(D3DVECTOR* out, const D3DVECTOR*, const D3DVECTOR*) {
  not_loaded();
  return out;
}
float nl_length(const D3DVECTOR*) {
  not_loaded();
  return 0.0f;
}
D3DVECTOR* nl_normalize(D3DVECTOR* out, const D3DVECTOR*) {
  not_loaded();
  return out;
}
D3DVECTOR* nl_transform(D3DVECTOR* out, const D3DVECTOR*, const D3DMATRIX*) {
  not_loaded();
  return out;
}
D3DMATRIX* nl_multiply(D3DMATRIX* out, const D3DMATRIX*, const D3DMATRIX*) {
  not_loaded();
  return out;
}
D3DMATRIX* nl_multiply_translation(D3DMATRIX* m, const D3DVECTOR*) {
  not_loaded();
  return m;
}
D3DMATRIX* nl_unary(D3DMATRIX* out, const D3DMATRIX*) {
  not_loaded();
  return out;
}
void nl_skin(int, D3DVECTOR*, int, D3DVECTOR*, int, const SkinVertex*, int, const D3DMATRIX*, int) {
  not_loaded();
}
void nl_skin_vertex(SkinVertex*) {
  not_loaded();
}
int nl_add_bone(SkinVertex*, int, const D3DVECTOR*, const D3DVECTOR*, float) {
  not_loaded();
  return 0;
}

constexpr V3dTable not_loaded_table = {
    nl_check,     nl_dot,         nl_cross,     nl_length,      nl_length,
    nl_normalize, nl_transform,   nl_transform, nl_multiply,    nl_multiply_translation,
    nl_unary,     nl_unary,       nl_skin,      nl_skin_vertex, nl_skin_vertex,
    nl_add_bone,  nl_skin_vertex,
};

// Stores null for an absent export and keeps only the first missing name in error, so later
// failures do not overwrite it.
template <typename Fn>
bool look_up(const DynLib& lib, const char* name, Fn& slot, std::string& error) {
  slot = reinterpret_cast<Fn>(lib.symbol(name));
  if (!slot && error.empty()) error = std::string("missing export ") + name;
  return slot != nullptr;
}

}  // namespace

bool V3dModule::open(const std::string& path) {
  close();
  error_.clear();
  if (!lib_.open(path)) {
    error_ = lib_.last_error();
    return false;
  }
  // Filled locally, so table_ stays all null unless each lookup succeeds.
  V3dTable t{};
  look_up(lib_, "vertexf_check_cpu", t.vertexf_check_cpu, error_);
  look_up(lib_, "dot_product", t.dot_product, error_);
  look_up(lib_, "cross_product", t.cross_product, error_);
  look_up(lib_, "length", t.length, error_);
  look_up(lib_, "length_sq", t.length_sq, error_);
  look_up(lib_, "vector_normalize", t.vector_normalize, error_);
  look_up(lib_, "point_transform", t.point_transform, error_);
  look_up(lib_, "vector_transform", t.vector_transform, error_);
  look_up(lib_, "matrix_multiply", t.matrix_multiply, error_);
  look_up(lib_, "matrix_multiply_translation", t.matrix_multiply_translation, error_);
  look_up(lib_, "matrix_inverse", t.matrix_inverse, error_);
  look_up(lib_, "matrix_transpose", t.matrix_transpose, error_);
  look_up(lib_, "skin_deform", t.skin_deform, error_);
  look_up(lib_, V3D_SYM_SKIN_VERTEX_INIT, t.skin_vertex_init, error_);
  look_up(lib_, V3D_SYM_SKIN_VERTEX_DEINIT, t.skin_vertex_deinit, error_);
  look_up(lib_, V3D_SYM_SKIN_VERTEX_ADD_BONE, t.skin_vertex_add_bone, error_);
  look_up(lib_, V3D_SYM_SKIN_VERTEX_NORMALIZE, t.skin_vertex_normalize, error_);
  if (!error_.empty()) {
    lib_.close();
    return false;
  }
  table_ = t;
  path_ = path;
  return true;
}

// Leaves error_ alone, so the reason for a failed open can still be read afterwards.
void V3dModule::close() {
  lib_.close();
  table_ = V3dTable{};
  path_.clear();
}

V3dLib::V3dLib() : fn(not_loaded_table) {}

bool V3dLib::open(const std::string& folder) {
  free();
  // The name is appended without a separator: "bin/" gives "bin/V3D_87.DLL".
  if (!module_.open(folder + V3D_LIBRARY_NAME)) return false;
  fn = module_.table();
  return true;
}

void V3dLib::init(const std::string& folder) {
  if (!open(folder)) {
    error_reporter.fatal("Cannot load the vector-math library %s%s (%s)", folder.c_str(), V3D_LIBRARY_NAME,
                         module_.error().c_str());
  }
}

void V3dLib::free() {
  fn = not_loaded_table;
  module_.close();
}

// The record's members run in the library.
void SkinVertex::init() {
  v3d_lib.fn.skin_vertex_init(this);
}
void SkinVertex::deinit() {
  v3d_lib.fn.skin_vertex_deinit(this);
}
int SkinVertex::add_bone(int bone, const D3DVECTOR* position, const D3DVECTOR* normal, float weight) {
  return v3d_lib.fn.skin_vertex_add_bone(this, bone, position, normal, weight);
}
void SkinVertex::normalize() {
  v3d_lib.fn.skin_vertex_normalize(this);
}
