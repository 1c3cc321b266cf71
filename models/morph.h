// Morphs: named target shapes of some vertices of a mesh, shown exactly, mixed by weights, blended
// over time or driven by keyed weight tracks (".MA"), and written into a mesh at most once per
// game-clock tick. The shape data comes from ".MDA" files; several placed copies of one small
// morphing model may be appended into one morph. A file that does not hold together (counts beyond
// its size, vertex indices outside their part, target vertices their part does not list, keys out
// of order) ends the program with an error naming it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine3d/math3d.h"
#include "foundation/mem.h"

class Plane;
class Skin;
class Morph;

namespace bytes {
class Reader;
}

// A vector array from the tracked allocator (source name "morph"); moves, never copies.
class MorphVectors {
 public:
  MorphVectors() = default;
  MorphVectors(const MorphVectors&) = delete;
  MorphVectors& operator=(const MorphVectors&) = delete;
  MorphVectors(MorphVectors&& o) noexcept : data_(o.data_), size_(o.size_) {
    o.data_ = nullptr;
    o.size_ = 0;
  }
  MorphVectors& operator=(MorphVectors&& o) noexcept;
  ~MorphVectors() { free(); }

  // Resized to n vectors; new ones take `fill`.
  void resize(int32_t n, const D3DVECTOR& fill = {0.0f, 0.0f, 0.0f});
  void free();
  int32_t size() const { return size_; }
  D3DVECTOR& operator[](int32_t i) { return data_[i]; }
  const D3DVECTOR& operator[](int32_t i) const { return data_[i]; }
  D3DVECTOR* data() { return data_; }

 private:
  D3DVECTOR* data_ = nullptr;
  int32_t size_ = 0;
};

struct MorphTarget {
  static constexpr int NAME_SIZE = 50;
  char name[NAME_SIZE + 1] = {};
  MorphVectors positions;
  MorphVectors position_deltas;
  MorphVectors normals;
  MorphVectors normal_deltas;
};

struct MorphKey {
  float time;
  float weight;
};

class MorphAnimation {
 public:
  MorphAnimation() = default;
  MorphAnimation(const MorphAnimation&) = delete;
  MorphAnimation& operator=(const MorphAnimation&) = delete;

  // Reads dir + file + ".MA" for the morph's targets; a missing file is fatal.
  void load(const Morph& morph, const char* dir, const char* file);
  // Reads an ".MA" image: one track per target of the morph, tracks naming no target skipped.
  void read(bytes::Reader& in, const Morph& morph, const char* file_name);
  void copy_from(const MorphAnimation& source, const Morph& morph);
  void free();
  // Sets the morph's weights for time t (ms), looped by the length.
  void evaluate(Morph& morph, float t, int loop) const;
  // The weight of track i at time t (before looping).
  float weight_at(int32_t track, float t) const;

  int32_t loaded = 0;
  float length = 0.0f;
  std::vector<std::vector<MorphKey>> tracks;  // one per target of the morph
};

class Morph {
 public:
  static constexpr int NAME_SIZE = 50;
  // Sane limits for counts read from files.
  static constexpr uint32_t MAX_PARTS = 4096;
  static constexpr uint32_t MAX_TARGETS = 1024;

  Morph() = default;
  ~Morph() { free_data(); }
  Morph(const Morph&) = delete;
  Morph& operator=(const Morph&) = delete;

  // Reads dir + file + ".MDA" into an empty morph; positions through m, normals turned by it.
  void load(const char* name, const char* dir, const char* file, const D3DMATRIX* m);
  // The same from an image already in memory (file_name names it in errors).
  void read(const char* name, bytes::Reader& in, const char* file_name, const D3DMATRIX* m);
  void copy_from(const Morph& source, const D3DMATRIX* m);
  // Appends another ".MDA" to a loaded morph: its parts after the existing vertices, its targets'
  // vertices to the targets of the same name.
  void append_file(const char* dir, const char* file, const D3DMATRIX* m);
  void append(bytes::Reader& in, const char* file_name, const D3DMATRIX* m);
  void merge(const Morph& other, const D3DMATRIX* m);
  void free_data();
  void shift_vertex_base(int32_t n) { vertex_base += n; }

  // 1-based target of that name (case ignored), 0 none.
  int32_t find_target(const char* target_name) const;
  void select_target(const char* target_name);
  // One weight per target.
  void set_weights(const float* weights);
  void blend_to_weights(const float* weights, uint32_t start_ms, uint32_t duration_ms);
  void blend_to_target(const char* target_name, uint32_t duration_ms);
  void blend_to_target_at(const char* target_name, uint32_t start_ms, uint32_t duration_ms);
  // Advances the shape to now and writes it into the mesh, once per game-clock tick.
  void apply_to_plane(Plane& plane, const Skin* skin);

  int32_t target_count() const { return int32_t(targets.size()); }
  // The game clock the morph runs on.
  static uint32_t now();

  uint8_t loaded = 0;
  char name[NAME_SIZE + 1] = {};
  std::vector<MorphTarget> targets;
  int32_t vertex_base = 0;
  int32_t vertex_count = 0;
  std::vector<int32_t> vertex_indices;
  uint32_t blend_start = 0;
  uint32_t blend_end = 0;
  int32_t blend_duration = 0;
  uint32_t last_applied = 0;
  MorphVectors current_positions;
  MorphVectors current_normals;
  MorphVectors position_deltas;
  MorphVectors normal_deltas;
  MorphVectors base_positions;
  MorphVectors base_normals;
  int32_t current_target = 0;
  int32_t blend_target = 0;
  int32_t animation_on = 0;
  uint32_t animation_start = 0;
  MorphAnimation* animation = nullptr;

 private:
  // Reads the parts and targets of one file after the existing vertices.
  void read_file(bytes::Reader& in, const char* file_name, const D3DMATRIX* m, bool appending);
  void size_working_arrays();
  // Brings a running blend forward to `start`.
  void advance_running_blend(uint32_t start);
  void start_blend(uint32_t start, uint32_t duration, int32_t target);
  void aim_deltas_at(const MorphTarget& target);
  void mix(const float* w, int32_t i, D3DVECTOR& p, D3DVECTOR& n) const;
  void copy_target_shape(int32_t target);
  // A shape set at once: no blend runs.
  void shape_set_now();
};
