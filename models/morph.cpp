/*
 * Keeps a set of morphed vertices with several target shapes and writes one blended shape into a
 * plane's vertices once per game tick. Reading or copying fills the base shape and the targets;
 * selecting, weighting or blending sets the current shape, the deltas and the blend times;
 * apply_to_plane() then advances the shape and writes it. last_applied holds the tick of the last
 * write, and setting a new shape moves it back so that the shape gets written. Target numbers
 * count from 1, and 0 stands for a mix. A MorphAnimation turns keyed tracks into weights for
 * set_weights().
 */
#include "models/morph.h"

#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine3d/frame.h"
#include "engine3d/vertex_format.h"
#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "foundation/file_mem.h"
#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "foundation/shown_text.h"
#include "foundation/v3d_lib.h"
#include "models/plane.h"
#include "models/skin.h"

namespace {

constexpr const char* SOURCE = "morph";
// The record sizes divide the bytes left in a file, so that a count is checked before memory is
// taken for it: 280 bytes left allow at most 10 vertex records of 28 bytes.
constexpr uint32_t VERTEX_RECORD = 4 + 6 * 4;   // index, position, normal
constexpr uint32_t TARGET_RECORD = 4 + 12 * 4;  // index, four vectors
constexpr uint32_t KEY_RECORD = 8;              // time, weight
// Every target keeps four vectors for every morphed vertex, whether its file lists the vertex or
// not: a target lists only the vertices it moves, so a file holds far fewer records than target
// slots. Up to this many slots (48 bytes each) per byte of the file keep sparse targets readable
// while what a file can make the loader allocate grows with its size, not with its square.
constexpr uint64_t SLOTS_PER_BYTE = 8;

// The abort keeps the promise not to return, whatever fatal() does. The readers therefore change
// the morph as they go and undo nothing.
[[noreturn]] void refuse(const char* file, const std::string& fault) {
  error_reporter.fatal("Invalid morph file %s: %s", file, fault.c_str());
  std::abort();
}

[[noreturn]] void refuse_animation(const char* file, const std::string& fault) {
  error_reporter.fatal("Invalid morph animation file %s: %s", file, fault.c_str());
  std::abort();
}

D3DVECTOR read_vector(bytes::Reader& in) {
  D3DVECTOR v;
  v.x = in.f32();
  v.y = in.f32();
  v.z = in.f32();
  return v;
}

D3DVECTOR placed_point(const D3DVECTOR& p, const D3DMATRIX* m) {
  D3DVECTOR out = p;
  if (m) point_transform(out, p, *m);
  return out;
}

// For normals and deltas. A position delta is the difference of two points, in which a translation
// cancels out, so it must not go through placed_point().
D3DVECTOR turned(const D3DVECTOR& v, const D3DMATRIX* m) {
  D3DVECTOR out = v;
  if (m) vector_transform(out, v, *m);
  return out;
}

// The text arrives as a std::string, so append() can pass the morph's own name through read(): the
// copy exists before memset clears the array. Longer text is cut, and the last byte stays zero.
void copy_name(char* out, size_t size, const std::string& text) {
  std::memset(out, 0, size);
  std::strncpy(out, text.c_str(), size - 1);
}

// A name from a file as a message shows it.
std::string quoted(const std::string& name) {
  std::string out = "\"";
  out += shown_text(name, MorphTarget::NAME_SIZE);
  out += '"';
  return out;
}

// The whole file as bytes; a missing file is fatal with the loader's message.
std::vector<uint8_t> read_whole(const std::string& path, const char* missing_message) {
  if (!Misc::file_exists(path.c_str())) error_reporter.fatal(missing_message, path.c_str());
  FileMem image;
  image.load(path.c_str());
  std::vector<uint8_t> data(size_t(image.size() > 0 ? image.size() : 0));
  if (!data.empty()) image.read(data.data(), data.size());
  return data;
}

D3DVECTOR normalised(const D3DVECTOR& v) {
  D3DVECTOR out;
  return vector_normalize(out, v);
}

}  // namespace

// ---- vector arrays ---------------------------------------------------------------------------

MorphVectors& MorphVectors::operator=(MorphVectors&& o) noexcept {
  if (this != &o) {
    // The old array is freed before the other's pointer is taken, and the other is emptied so that
    // the array has one owner.
    free();
    data_ = o.data_;
    size_ = o.size_;
    o.data_ = nullptr;
    o.size_ = 0;
  }
  return *this;
}

// Growing keeps the old vectors and gives fill to the new ones: from 3 to 5 sets elements 3 and 4.
// Shrinking keeps the first n, and an n of 0 or less frees the array.
void MorphVectors::resize(int32_t n, const D3DVECTOR& fill) {
  if (n <= 0) {
    free();
    return;
  }
  const size_t bytes = sizeof(D3DVECTOR) * size_t(n);
  data_ = static_cast<D3DVECTOR*>(data_ ? mem.resize(data_, bytes, SOURCE, __LINE__)
                                        : mem.get(bytes, SOURCE, __LINE__));
  for (int32_t i = size_; i < n; ++i) data_[i] = fill;
  size_ = n;
}

void MorphVectors::free() {
  if (data_) mem.del(data_, SOURCE, __LINE__);
  data_ = nullptr;
  size_ = 0;
}

// ---- loading ---------------------------------------------------------------------------------

uint32_t Morph::now() {
  return frame_clock.game_ms;
}

void Morph::load(const char* morph_name, const char* dir, const char* file, const D3DMATRIX* m) {
  if (loaded) return;
  const std::string path = std::string(dir) + file + ".MDA";
  const std::vector<uint8_t> data = read_whole(path, "Error loading Morph Data : %s");
  bytes::Reader in(data.data(), data.size());
  read(morph_name, in, path.c_str(), m);
}

void Morph::read(const char* morph_name, bytes::Reader& in, const char* file_name, const D3DMATRIX* m) {
  if (loaded) return;
  copy_name(name, sizeof name, morph_name ? morph_name : "");
  read_file(in, file_name, m, false);
  size_working_arrays();
  loaded = 1;
  // Needs the working arrays sized, as selecting copies into them. targets[0] exists because
  // read_file() refuses a new file without targets.
  select_target(targets[0].name);
}

void Morph::append_file(const char* dir, const char* file, const D3DMATRIX* m) {
  const std::string path = std::string(dir) + file + ".MDA";
  const std::vector<uint8_t> data = read_whole(path, "Error loading Morph Data : %s");
  bytes::Reader in(data.data(), data.size());
  append(in, path.c_str(), m);
}

void Morph::append(bytes::Reader& in, const char* file_name, const D3DMATRIX* m) {
  if (!loaded) {
    read(name, in, file_name, m);
    return;
  }
  read_file(in, file_name, m, true);
  size_working_arrays();
  // select_target() copies nothing when its target is already current, hence the reset to 0. With
  // an animation, the next evaluation rebuilds the shape from the weights.
  if (!animation) {
    current_target = 0;  // the new vertices take the shape again
    select_target(targets[0].name);
  }
}

// File order: the part count; each part's step, vertex count and vertices; the target count; then
// each target's name and one vertex list per part. Parts number their vertices from 0 and base
// shifts them into the mesh: in a new morph whose first part has step 100, vertex 3 of the second
// part is mesh vertex 103.
void Morph::read_file(bytes::Reader& in, const char* file, const D3DMATRIX* m, bool appending) {
  struct Part {
    int32_t first;  // index of its first vertex in the morph's arrays
    int32_t count;
    uint32_t step;
    int32_t base;  // mesh index of its vertex 0
  };
  const int32_t old_vertex_count = vertex_count;
  const uint32_t part_count = in.u32();
  if (!in.ok() || part_count > MAX_PARTS || !in.has(size_t(part_count) * 8))
    refuse(file, "the part count " + std::to_string(part_count) + " does not fit the file");
  std::vector<Part> parts;
  parts.reserve(part_count);
  for (uint32_t p = 0; p < part_count; ++p) {
    const uint32_t step = in.u32();
    const uint32_t n = in.u32();
    // Dividing the bytes left avoids the overflow that n times the record size could bring.
    if (!in.ok() || n > in.left() / VERTEX_RECORD)
      refuse(file, "part " + std::to_string(p + 1) + " holds more vertices than the file");
    if (uint64_t(vertex_base) + step > uint64_t(INT32_MAX))
      refuse(file, "part " + std::to_string(p + 1) + " steps past the largest vertex number");
    const int32_t first = vertex_count;
    vertex_indices.resize(size_t(vertex_count) + n);
    base_positions.resize(vertex_count + int32_t(n));
    base_normals.resize(vertex_count + int32_t(n));
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t index = in.u32();
      const D3DVECTOR position = read_vector(in);
      const D3DVECTOR normal = read_vector(in);
      // An index at or past step would fall into the mesh range of the next part.
      if (index >= step)
        refuse(file, "part " + std::to_string(p + 1) + " lists vertex " + std::to_string(index) +
                         " outside its " + std::to_string(step) + " vertices");
      const int32_t slot = vertex_count + int32_t(i);
      vertex_indices[size_t(slot)] = vertex_base + int32_t(index);
      base_positions[slot] = placed_point(position, m);
      base_normals[slot] = turned(normal, m);
    }
    parts.push_back(Part{first, int32_t(n), step, vertex_base});
    // vertex_count counts the morphed vertices listed, vertex_base the mesh vertices passed over,
    // listed or not.
    vertex_count += int32_t(n);
    vertex_base += int32_t(step);
  }

  const uint32_t target_total = in.u32();
  if (!in.ok() || target_total > MAX_TARGETS)
    refuse(file, "the target count " + std::to_string(target_total) + " does not fit the file");
  if (!appending && target_total == 0) refuse(file, "it has no targets");
  // The slots this file adds: a new morph's targets over all its vertices, an appended file's
  // vertices in every existing target.
  const uint64_t new_vertices = uint64_t(vertex_count - old_vertex_count);
  // Tested before the target arrays grow. A file of 50000 bytes that adds 1000 vertices passes
  // here with 400 targets, which make 400000 slots, and is refused with 401.
  if (uint64_t(appending ? targets.size() : target_total) * new_vertices > in.size() * SLOTS_PER_BYTE)
    refuse(file, std::to_string(appending ? targets.size() : target_total) + " targets of " +
                     std::to_string(new_vertices) + " vertices do not fit the file");
  // Every target covers the new vertices with the base shape and no change.
  for (MorphTarget& t : targets) {
    // A new morph has no targets yet, so the loop serves appended files. Targets that such a file
    // does not name keep the base shape for the new vertices.
    const int32_t old = t.positions.size();
    t.positions.resize(vertex_count);
    t.normals.resize(vertex_count);
    t.position_deltas.resize(vertex_count);
    t.normal_deltas.resize(vertex_count);
    for (int32_t i = old; i < vertex_count; ++i) {
      t.positions[i] = base_positions[i];
      t.normals[i] = base_normals[i];
    }
  }
  for (uint32_t t = 0; t < target_total; ++t) {
    const std::string target_name = in.fixed_string(MorphTarget::NAME_SIZE);
    if (!in.ok()) refuse(file, "target " + std::to_string(t + 1) + " ends early");
    MorphTarget* target = nullptr;
    if (appending) {
      const int32_t found = find_target(target_name.c_str());
      // An appended file cannot add targets: a name the morph lacks leaves target null, and its
      // records are read and checked but dropped.
      if (found) target = &targets[size_t(found - 1)];
    } else {
      if (find_target(target_name.c_str())) refuse(file, "target " + quoted(target_name) + " appears twice");
      targets.emplace_back();
      // The pointer holds for this turn of the loop; the next emplace_back() may move the
      // elements.
      target = &targets.back();
      copy_name(target->name, sizeof target->name, target_name);
      target->positions.resize(vertex_count);
      target->normals.resize(vertex_count);
      target->position_deltas.resize(vertex_count);
      target->normal_deltas.resize(vertex_count);
      for (int32_t i = 0; i < vertex_count; ++i) {
        target->positions[i] = base_positions[i];
        target->normals[i] = base_normals[i];
      }
    }
    for (size_t p = 0; p < parts.size(); ++p) {
      const Part& part = parts[p];
      const uint32_t listed = in.u32();
      if (!in.ok() || listed > in.left() / TARGET_RECORD)
        refuse(file, "target " + quoted(target_name) + " ends early");
      if (listed > uint32_t(part.count))
        refuse(file,
               "target " + quoted(target_name) + " lists more vertices than part " + std::to_string(p + 1));
      int32_t from = 0;  // the search goes forward from the previous match
      for (uint32_t i = 0; i < listed; ++i) {
        const uint32_t index = in.u32();
        const D3DVECTOR position = read_vector(in);
        const D3DVECTOR normal = read_vector(in);
        const D3DVECTOR position_delta = read_vector(in);
        const D3DVECTOR normal_delta = read_vector(in);
        int32_t match = -1;
        for (int32_t j = from; j < part.count; ++j) {
          // Target lists must follow the order of the part's own list. With part vertices 2, 5, 9,
          // a list of 5, 9 matches at 1 and 2, while 9, 5 is refused because the search for 5
          // begins past the end.
          if (uint32_t(vertex_indices[size_t(part.first + j)] - part.base) == index) {
            match = j;
            break;
          }
        }
        if (match < 0)
          refuse(file, "target " + quoted(target_name) + " lists vertex " + std::to_string(index) +
                           " that part " + std::to_string(p + 1) + " does not list");
        from = match + 1;
        if (!target) continue;
        const int32_t slot = part.first + match;
        target->positions[slot] = placed_point(position, m);
        target->normals[slot] = turned(normal, m);
        target->position_deltas[slot] = turned(position_delta, m);
        target->normal_deltas[slot] = turned(normal_delta, m);
      }
    }
  }
  if (!in.ok()) refuse(file, "the file ends early");
}

void Morph::size_working_arrays() {
  current_positions.resize(vertex_count);
  current_normals.resize(vertex_count);
  position_deltas.resize(vertex_count);
  normal_deltas.resize(vertex_count);
}

void Morph::copy_from(const Morph& source, const D3DMATRIX* m) {
  if (loaded || !source.loaded) return;
  std::memcpy(name, source.name, sizeof name);
  vertex_base = source.vertex_base;
  vertex_count = source.vertex_count;
  vertex_indices = source.vertex_indices;
  base_positions.resize(vertex_count);
  base_normals.resize(vertex_count);
  for (int32_t i = 0; i < vertex_count; ++i) {
    base_positions[i] = placed_point(source.base_positions[i], m);
    base_normals[i] = turned(source.base_normals[i], m);
  }
  targets.clear();
  targets.reserve(source.targets.size());
  for (const MorphTarget& s : source.targets) {
    MorphTarget& t = targets.emplace_back();
    std::memcpy(t.name, s.name, sizeof t.name);
    t.positions.resize(vertex_count);
    t.normals.resize(vertex_count);
    t.position_deltas.resize(vertex_count);
    t.normal_deltas.resize(vertex_count);
    for (int32_t i = 0; i < vertex_count; ++i) {
      t.positions[i] = placed_point(s.positions[i], m);
      t.normals[i] = turned(s.normals[i], m);
      t.position_deltas[i] = turned(s.position_deltas[i], m);
      t.normal_deltas[i] = turned(s.normal_deltas[i], m);
    }
  }
  size_working_arrays();
  loaded = 1;
  // A blend in progress is not copied: the copy starts at its first target, or runs the source's
  // animation from the beginning.
  if (source.animation) {
    animation = new MorphAnimation();
    animation->copy_from(*source.animation, *this);
    animation_start = now();
    animation_on = 1;
  } else if (!targets.empty()) {
    select_target(targets[0].name);
  }
}

// Adds the other's vertices behind this morph's, for a mesh in which they follow the first
// vertex_base vertices. The set of targets stays this morph's: those known to the other alone are
// left out.
void Morph::merge(const Morph& other, const D3DMATRIX* m) {
  if (!loaded || !other.loaded) return;
  const int32_t old = vertex_count;
  vertex_count += other.vertex_count;
  vertex_indices.resize(size_t(vertex_count));
  base_positions.resize(vertex_count);
  base_normals.resize(vertex_count);
  for (int32_t i = 0; i < other.vertex_count; ++i) {
    // Uses vertex_base before it is raised below: with 100 mesh vertices so far, the other's
    // vertex 3 becomes 103.
    vertex_indices[size_t(old + i)] = other.vertex_indices[size_t(i)] + vertex_base;
    base_positions[old + i] = placed_point(other.base_positions[i], m);
    base_normals[old + i] = turned(other.base_normals[i], m);
  }
  vertex_base += other.vertex_base;
  for (MorphTarget& t : targets) {
    t.positions.resize(vertex_count);
    t.normals.resize(vertex_count);
    t.position_deltas.resize(vertex_count);
    t.normal_deltas.resize(vertex_count);
    // Matched by name, since the two morphs may order their targets differently. Where the other
    // lacks the target, its vertices rest in the base shape.
    const int32_t o = other.find_target(t.name);
    for (int32_t i = 0; i < other.vertex_count; ++i) {
      if (o) {
        const MorphTarget& s = other.targets[size_t(o - 1)];
        t.positions[old + i] = placed_point(s.positions[i], m);
        t.normals[old + i] = turned(s.normals[i], m);
        t.position_deltas[old + i] = turned(s.position_deltas[i], m);
        t.normal_deltas[old + i] = turned(s.normal_deltas[i], m);
      } else {
        t.positions[old + i] = base_positions[old + i];
        t.normals[old + i] = base_normals[old + i];
      }
    }
  }
  size_working_arrays();
  if (!other.animation && !targets.empty()) {
    current_target = 0;
    select_target(targets[0].name);
  }
}

// Clearing loaded lets the morph be filled again. The name is left, and append() uses it when it
// reads into the emptied morph.
void Morph::free_data() {
  targets.clear();
  vertex_indices.clear();
  for (MorphVectors* v : {&current_positions, &current_normals, &position_deltas, &normal_deltas,
                          &base_positions, &base_normals})
    v->free();
  if (animation) {
    animation->free();
    delete animation;
    animation = nullptr;
  }
  vertex_base = vertex_count = 0;
  blend_start = blend_end = 0;
  blend_duration = 0;
  last_applied = 0;
  current_target = blend_target = 0;
  animation_on = 0;
  animation_start = 0;
  loaded = 0;
}

// ---- shape -----------------------------------------------------------------------------------

int32_t Morph::find_target(const char* target_name) const {
  // Answers count from 1 so that 0 can mean none; callers subtract 1 to index. Case is ignored and
  // the first match wins.
  if (!target_name) return 0;
  for (size_t i = 0; i < targets.size(); ++i)
    if (strcasecmp(targets[i].name, target_name) == 0) return int32_t(i) + 1;
  return 0;
}

void Morph::copy_target_shape(int32_t target) {
  const MorphTarget& t = targets[size_t(target - 1)];
  for (int32_t i = 0; i < vertex_count; ++i) {
    current_positions[i] = t.positions[i];
    current_normals[i] = t.normals[i];
  }
}

void Morph::select_target(const char* target_name) {
  const int32_t t = find_target(target_name);
  if (!t) return;  // a name the morph lacks changes nothing
  if (t != current_target) {
    current_target = t;
    copy_target_shape(t);
  }
  shape_set_now();
}

void Morph::shape_set_now() {
  // At tick 500 both blend times become 500 and last_applied 499. apply_to_plane() then passes its
  // same-tick test and does not take a mix for a blend already written to its end.
  blend_start = blend_end = now();
  blend_duration = 0;
  // The new shape is written at the next application, even within this tick.
  last_applied = blend_end - 1;
}

// Vertex i of the base shape moved by each target's deltas in its weight.
void Morph::mix(const float* w, int32_t i, D3DVECTOR& p, D3DVECTOR& n) const {
  // Weights need not add up to 1. From a base x of 10, deltas of 4 and -2 at weights 0.5 and 0.25
  // give 10 + 2 - 0.5 = 11.5. The normal's length is put right later, in apply_to_plane().
  p = base_positions[i];
  n = base_normals[i];
  for (size_t j = 0; j < targets.size(); ++j) {
    if (w[j] == 0.0f) continue;
    p += targets[j].position_deltas[i] * w[j];
    n += targets[j].normal_deltas[i] * w[j];
  }
}

void Morph::set_weights(const float* w) {
  current_target = 0;
  blend_target = 0;  // the mix stays when the (empty) blend ends
  for (int32_t i = 0; i < vertex_count; ++i) {
    D3DVECTOR p, n;
    mix(w, i, p, n);
    current_positions[i] = p;
    current_normals[i] = n;
  }
  shape_set_now();
}

// Carries the shape to where the running blend stands at start, so that a new blend sets out from
// there without a jump. The deltas hold the blend's whole change, and f is the share to add.
void Morph::advance_running_blend(uint32_t start) {
  if (blend_duration == 0 || last_applied >= blend_end) return;
  float f = 0.0f;
  if (start > blend_start) {
    const uint32_t from = last_applied > blend_start ? last_applied : blend_start;
    const uint32_t to = start < blend_end ? start : blend_end;
    // For a blend from 1000 to 1400 last applied at 1100, a start at 1200 gives 100 / 400 = 0.25.
    // A start before the last application steps the shape back: 1150 after 1200 gives -0.125.
    f = (float(to) - float(from)) / float(blend_duration);
  }
  for (int32_t i = 0; i < vertex_count; ++i) {
    current_positions[i] += position_deltas[i] * f;
    current_normals[i] += normal_deltas[i] * f;
  }
}

void Morph::start_blend(uint32_t start, uint32_t duration, int32_t target) {
  const uint32_t t = now();
  // With a start in the past, the next application catches up on the time gone by. Otherwise
  // last_applied lies just before now, so that this tick can still be written.
  last_applied = start < t ? start : t - 1;
  current_target = 0;
  blend_target = target;
  blend_start = start;
  blend_end = start + duration;
  blend_duration = int32_t(duration);
}

// The blend deltas from the current shape to a target's.
void Morph::aim_deltas_at(const MorphTarget& target) {
  // Measured from the current shape, which is why blend_to_target_at() advances the running blend
  // before it calls this.
  for (int32_t i = 0; i < vertex_count; ++i) {
    position_deltas[i] = target.positions[i] - current_positions[i];
    normal_deltas[i] = target.normals[i] - current_normals[i];
  }
}

void Morph::blend_to_weights(const float* w, uint32_t start, uint32_t duration) {
  if (duration == 0 || start + duration <= now()) {
    set_weights(w);
    return;
  }
  // Must come before the deltas are taken: they are differences from the shape that this call
  // moves.
  advance_running_blend(start);
  for (int32_t i = 0; i < vertex_count; ++i) {
    D3DVECTOR p, n;
    mix(w, i, p, n);
    position_deltas[i] = p - current_positions[i];
    normal_deltas[i] = n - current_normals[i];
  }
  start_blend(start, duration, 0);
}

void Morph::blend_to_target(const char* target_name, uint32_t duration) {
  if (duration == 0) {
    select_target(target_name);
    return;
  }
  const int32_t t = find_target(target_name);
  if (!t || t == current_target) return;
  const uint32_t n = now();
  // Asking again for the same blend within its starting tick leaves it as it is.
  if (blend_target == t && blend_start == n && uint32_t(blend_duration) == duration) return;
  aim_deltas_at(targets[size_t(t - 1)]);
  current_target = 0;
  blend_target = t;
  blend_start = n;
  blend_end = n + duration;
  blend_duration = int32_t(duration);
}

void Morph::blend_to_target_at(const char* target_name, uint32_t start, uint32_t duration) {
  if (duration == 0 || start + duration <= now()) {
    select_target(target_name);
    return;
  }
  const int32_t t = find_target(target_name);
  if (!t) return;
  advance_running_blend(start);
  aim_deltas_at(targets[size_t(t - 1)]);
  start_blend(start, duration, t);
}

void Morph::apply_to_plane(Plane& plane, const Skin* skin) {
  if (!loaded) return;
  // An instance gets vertices of its own before the morph writes into them.
  if (plane.is_instance) plane.make_unique();
  const uint32_t t = now();
  // One application per tick: a second call in the same tick returns here, whichever plane it
  // brings.
  if (last_applied == t) return;
  // evaluate() goes through set_weights(), which sets current_target to 0 and last_applied just
  // before this tick, so the fresh mix gets past the return for resting shapes below.
  if (animation_on && animation) animation->evaluate(*this, float(t - animation_start), 1);
  if (current_target == 0) {
    if (t < blend_end && t >= blend_start) {
      const uint32_t from = last_applied > blend_start ? last_applied : blend_start;
      // The share since the last application: a blend from 1000 to 1400 applied at 1100 and 1300
      // adds 0.25 and then 0.5 of its deltas.
      const float f = (float(t) - float(from)) / float(blend_duration);
      for (int32_t i = 0; i < vertex_count; ++i) {
        current_positions[i] += position_deltas[i] * f;
        current_normals[i] += normal_deltas[i] * f;
      }
    } else if (t >= blend_end) {
      // A skinned plane is posed anew every tick: the shape is written again even when it rests.
      if (last_applied >= blend_end && !skin) return;
      current_target = blend_target;
      // A blend to a target ends on an exact copy, which removes rounding gathered over the steps.
      // With target 0 there is nothing to copy and the shape stays.
      if (current_target > 0 && current_target <= target_count()) copy_target_shape(current_target);
    }
  }

  int32_t stride = 0;
  uint8_t* vertices = plane.get_vertices(&stride);
  if (!vertices || stride <= 0) return;
  const VertexFormat& format = get_vertex_format(uint32_t(plane.vertex_format));
  for (int32_t i = 0; i < vertex_count; ++i) {
    const int32_t index = vertex_indices[size_t(i)];
    // Vertices the mesh does not have are skipped (a morph made for another mesh).
    if (index < 0 || index >= plane.vertex_count) continue;
    uint8_t* v = vertices + size_t(index) * size_t(stride);
    D3DVECTOR position = current_positions[i];
    D3DVECTOR normal;
    // The position is written at offset 0, so a normal offset of 0 means that the format has no
    // normal.
    bool write_normal = format.normal_offset != 0;
    // Skinned vertices keep the morph's own normal in the bone's space, turned with the bone when
    // posed here, as the skin does with its normals.
    if (plane.vertex_format == 7) {
      normal = normalised(current_normals[i]);
    } else if (skin) {
      // The vertex follows its first listed bone alone. One without influences, or beyond the
      // skin's count, is written unposed.
      Frame* frame = nullptr;
      normal = current_normals[i];
      if (index < skin->count && skin->vertices[index].influence_count > 0)
        frame = plane.get_frame(skin->vertices[index].influences[0].bone);
      if (frame) {
        point_transform(position, current_positions[i], *frame->get_world_matrix());
        vector_transform(normal, current_normals[i], *frame->get_world_matrix());
      }
      normal = normalised(normal);
    } else {
      normal = normalised(current_normals[i]);
    }
    std::memcpy(v, &position, sizeof position);
    if (write_normal) std::memcpy(v + format.normal_offset, &normal, sizeof normal);
  }
  last_applied = t;
  plane.mark_changed(Plane::CHANGE_VERTICES);
}

// ---- weight tracks ---------------------------------------------------------------------------

void MorphAnimation::load(const Morph& morph, const char* dir, const char* file) {
  if (loaded) return;
  const std::string path = std::string(dir) + file + ".MA";
  const std::vector<uint8_t> data = read_whole(path, "Error loading Morph Animation : %s");
  bytes::Reader in(data.data(), data.size());
  read(in, morph, path.c_str());
}

void MorphAnimation::read(bytes::Reader& in, const Morph& morph, const char* file) {
  if (loaded) return;
  const uint32_t track_total = in.u32();
  const float file_length = in.f32();
  if (!in.ok() || track_total > in.left() / (MorphTarget::NAME_SIZE + 4))
    refuse_animation(file, "the track count " + std::to_string(track_total) + " does not fit the file");
  // The negated test refuses NaN too. evaluate() later divides by the length in fmod().
  if (!(file_length > 0.0f) || !std::isfinite(file_length))
    refuse_animation(file, "its length is not a positive time");
  std::vector<std::vector<MorphKey>> read_tracks(size_t(morph.target_count()));
  for (uint32_t k = 0; k < track_total; ++k) {
    const std::string track_name = in.fixed_string(MorphTarget::NAME_SIZE);
    const uint32_t key_count = in.u32();
    if (!in.ok() || key_count > in.left() / KEY_RECORD)
      refuse_animation(file, "track " + quoted(track_name) + " holds more keys than the file");
    std::vector<MorphKey> keys(key_count);
    for (uint32_t i = 0; i < key_count; ++i) {
      keys[i].time = in.f32();
      keys[i].weight = in.f32();
      if (!std::isfinite(keys[i].time) || !std::isfinite(keys[i].weight))
        refuse_animation(
            file, "track " + quoted(track_name) + " key " + std::to_string(i + 1) + " is not a number");
      // Equal times pass: two keys at one time make the weight jump.
      if (i > 0 && keys[i].time < keys[i - 1].time)
        refuse_animation(
            file, "track " + quoted(track_name) + " key " + std::to_string(i + 1) + " goes back in time");
    }
    // A track for a target the morph lacks is checked but dropped; of two tracks with one name,
    // the later replaces the earlier.
    const int32_t target = morph.find_target(track_name.c_str());
    if (target) read_tracks[size_t(target - 1)] = std::move(keys);
  }
  tracks = std::move(read_tracks);
  length = file_length;
  loaded = 1;
}

void MorphAnimation::copy_from(const MorphAnimation& source, const Morph& morph) {
  tracks = source.tracks;
  // Tracks belong to targets by index, so the morph must list its targets in the source's order.
  // Targets beyond the copied tracks get empty ones, which weigh 0.
  tracks.resize(size_t(morph.target_count()));
  length = source.length;
  loaded = source.loaded;
}

void MorphAnimation::free() {
  tracks.clear();
  length = 0.0f;
  loaded = 0;
}

float MorphAnimation::weight_at(int32_t track, float t) const {
  const std::vector<MorphKey>& keys = tracks[size_t(track)];
  int32_t k = -1;
  // k ends at the last key not later than t, so of several keys at one time the last counts.
  for (int32_t i = 0; i < int32_t(keys.size()) && keys[size_t(i)].time <= t; ++i) k = i;
  // Before the first key, or with no keys, the weight is 0; from the last key on, its weight
  // holds.
  if (k < 0) return 0.0f;
  if (k == int32_t(keys.size()) - 1) return keys[size_t(k)].weight;
  const MorphKey &a = keys[size_t(k)], &b = keys[size_t(k) + 1];
  const float span = b.time - a.time;
  if (span <= 0.0f) return b.weight;
  // h is the share of the earlier key. Between weight 0.2 at 100 and 1.0 at 300, time 150 gives h
  // = 0.75 and a weight of 0.15 + 0.25 = 0.4.
  const float h = (b.time - t) / span;
  return h * a.weight + (1.0f - h) * b.weight;
}

void MorphAnimation::evaluate(Morph& morph, float t, int loop) const {
  // set_weights() would move last_applied back and cause a second write in a tick already done.
  if (morph.last_applied == Morph::now()) return;
  // With a length of 1000, time 2500 becomes 500 and time 1000 becomes 0. Without loop, time runs
  // on and the last weights hold.
  if (loop && length > 0.0f && t >= length) t = std::fmod(t, length);
  std::vector<float> weights(size_t(morph.target_count()), 0.0f);
  for (int32_t i = 0; i < morph.target_count() && i < int32_t(tracks.size()); ++i)
    weights[size_t(i)] = weight_at(i, t);
  if (!weights.empty()) morph.set_weights(weights.data());
}
