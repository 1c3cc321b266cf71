// Plane: growing the arrays, writing primitives, format conversion, grouping by material, strips,
// tangent spaces, emboss bump data, appending planes and the segment hit test.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "engine3d/light.h"
#include "engine3d/render_device.h"
#include "engine3d/scene.h"
#include "engine3d/texture.h"
#include "engine3d/vertex_records.h"
#include "models/models_imports.h"
#include "models/plane.h"
#include "models/plane_alloc.h"

using plane_alloc::grow;
using plane_alloc::release;

namespace {

// Spare elements added each time an array has to grow, so that a run of small adds does not
// reallocate every time: add_vertices(1) on an empty plane makes room for 32.
constexpr int32_t VERTEX_SLACK = 31;
constexpr int32_t TRIANGLE_SLACK = 7;
constexpr int32_t MATERIAL_SLACK = 7;
constexpr int32_t STRIP_SLACK = 256;

// Takes the position to be the first field of a vertex, so only the stride differs from format to
// format.
D3DVECTOR& position_at(uint8_t* vertices, int32_t stride, int32_t i) {
  return *reinterpret_cast<D3DVECTOR*>(vertices + size_t(i) * size_t(stride));
}

D3DVECTOR cross(const D3DVECTOR& a, const D3DVECTOR& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float dot(const D3DVECTOR& a, const D3DVECTOR& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
// A zero vector stays zero instead of being divided by its length, so a vertex whose summed
// directions are empty gets a zero axis rather than NaNs.
D3DVECTOR unit(const D3DVECTOR& v) {
  const float l = std::sqrt(dot(v, v));
  return l > 0.0f ? D3DVECTOR{v.x / l, v.y / l, v.z / l} : D3DVECTOR{0.0f, 0.0f, 0.0f};
}
// The comparison is exact. A matrix that is off by a rounding error counts as a real transform,
// which costs work but gives no wrong result.
bool is_identity(const D3DMATRIX& m) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (m.m[r][c] != (r == c ? 1.0f : 0.0f)) return false;
  return true;
}

}  // namespace

// ---- arrays ----------------------------------------------------------------------------------

int32_t Plane::add_vertices(int32_t n) {
  // An instance gets its own geometry before any count is read, even when n turns out to be 0.
  if (is_instance) make_unique();
  const int32_t first = vertex_count;
  if (n <= 0) return first;
  // With 10 vertices, room for 12 and n = 5, the new capacity is 10 + 5 + 31 = 46. The new
  // vertices are not filled here; that is left to the caller.
  if (vertex_count + n > vertex_capacity) {
    const int32_t capacity = vertex_count + n + VERTEX_SLACK;
    const int32_t stride = stride_of(vertex_format);
    if (stride) {
      uint8_t*& a = current_array();
      a = static_cast<uint8_t*>(
          mem.resize(a, size_t(capacity) * size_t(stride), plane_alloc::SOURCE, __LINE__));
    }
    // Per-vertex side tables follow the capacity, so that they never fall short of the vertices.
    if (emboss_tangents || emboss_binormals) {
      // These two tables come from new[] and not from the tracked allocator, hence delete[]. The
      // copy relies on vertex_count still being the old count, so it has to run before the count
      // is raised; the entries behind it start at zero.
      auto widen = [&](D3DVECTOR*& table) {
        D3DVECTOR* wider = new D3DVECTOR[size_t(capacity)]();
        if (table) std::memcpy(wider, table, size_t(vertex_count) * sizeof(D3DVECTOR));
        delete[] table;
        table = wider;
      };
      widen(emboss_tangents);
      widen(emboss_binormals);
    }
    vertex_capacity = capacity;
  }
  release(shadow_work);  // the weld table is per vertex: built again on demand
  vertex_count += n;
  return first;
}

// Grows the index and material arrays together, because both are addressed by the same triangle
// number. The new entries hold no valid triangle until set_triangle or the caller writes them.
int32_t Plane::add_triangles(int32_t n) {
  if (is_instance) make_unique();
  const int32_t first = triangle_count;
  if (n <= 0) return first;
  if (triangle_count + n > triangle_capacity) {
    const int32_t capacity = triangle_count + n + TRIANGLE_SLACK;
    triangles = grow(triangles, capacity * 3);
    triangle_materials = grow(triangle_materials, capacity);
    triangle_capacity = capacity;
  }
  triangle_count += n;
  return first;
}

// Brings every table that runs parallel to the materials to the new capacity. material_capacity is
// written last, since the loops fill the entries from the old capacity on. Optional tables are
// only resized when they exist, so an absent one stays absent.
void Plane::resize_material_tables(int32_t capacity) {
  const int32_t old = material_capacity;
  Material* wider = plane_alloc::make<Material>(capacity);
  // Materials are moved bytewise: they hold plain values and texture pointers only.
  if (materials) std::memcpy(static_cast<void*>(wider), materials, sizeof(Material) * size_t(old));
  // Frees the memory without running destructors: the texture pointers now belong to the moved
  // copies and must not be released here.
  release(materials);
  materials = wider;
  // The spare slots are constructed too, so add_materials can release the textures of a slot
  // before it reuses it.
  for (int32_t i = old; i < capacity; ++i) new (&materials[i]) Material();
  texture_matrices = grow(texture_matrices, capacity);
  projected_stages = grow(projected_stages, capacity);
  for (int32_t i = old; i < capacity; ++i) {
    matrix_identity(texture_matrices[i]);
    projected_stages[i] = -1;
  }
  if (queue_slot_table) {
    queue_slot_table = grow(queue_slot_table, capacity);
    for (int32_t i = old; i < capacity; ++i) queue_slot_table[i] = 0;
  }
  if (has_strips && strip_lengths) {
    strip_lengths = grow(strip_lengths, capacity);
    for (int32_t i = old; i < capacity; ++i) strip_lengths[i] = 0;
  }
  // Grouping tables keep one entry per material; new materials own no group yet.
  if (material_ends) {
    material_ends = grow(material_ends, capacity);
    for (int32_t i = old; i < capacity; ++i) material_ends[i] = 0;
  }
  if (material_vertex_ranges) {
    material_vertex_ranges = grow(material_vertex_ranges, capacity);
    // A lowest index above the highest marks an empty range.
    for (int32_t i = old; i < capacity; ++i) material_vertex_ranges[i] = {NONE, 0};
  }
  material_capacity = capacity;
}

// Does not make an instance unique, because an instance owns its materials anyway. The array may
// move, so references to materials taken before the call must not be used after it.
int32_t Plane::add_materials(int32_t n) {
  const int32_t first = material_count;
  if (n <= 0) return first;
  if (material_count + n > material_capacity) resize_material_tables(material_count + n + MATERIAL_SLACK);
  // More than four materials keep their queue slots in the table.
  if (queue_slots_valid && material_count <= 4 && material_count + n > 4) {
    // Runs while material_count is still the old one, because queue_slot chooses between array and
    // table by that count. Going from 3 to 5 materials copies three slots, and from then on the
    // table is read.
    if (!queue_slot_table) queue_slot_table = plane_alloc::make_zero<int32_t>(material_capacity);
    for (int32_t i = 0; i < material_count; ++i) queue_slot_table[i] = queue_slots[i];
  }
  for (int32_t i = first; i < first + n; ++i) {
    materials[i].release_textures();
    new (&materials[i]) Material();
    matrix_identity(texture_matrices[i]);
    projected_stages[i] = -1;
    if (queue_slots_valid) queue_slot(i) = 0;
    if (has_strips && strip_lengths) strip_lengths[i] = 0;
  }
  material_count += n;
  return first;
}

// The search also covers materials added earlier in this loop, so duplicates in the source fold
// into one. If this plane holds only B and the source lists A, B, A, then A is added at 1 and the
// map is 1, 0, 1.
std::vector<uint16_t> Plane::share_materials(const Plane& source) {
  std::vector<uint16_t> map(static_cast<size_t>(source.material_count));
  for (int32_t i = 0; i < source.material_count; ++i) {
    int32_t found = -1;
    for (int32_t j = 0; j < material_count && found < 0; ++j)
      if (material(j) == source.material(i)) found = j;
    if (found < 0) {
      found = add_materials(1);
      material(found) = source.material(i);
    }
    map[static_cast<size_t>(i)] = static_cast<uint16_t>(found);
  }
  return map;
}

void Plane::append_triangles(const Plane& source, int32_t first_vertex,
                             const std::vector<uint16_t>& material_map) {
  // The triangles are read from the source's own arrays, not from a plane it borrows from. With
  // first_vertex 100 and a source of 8 vertices, the line (2, 5, 0xFFFF) becomes (102, 105,
  // 0xFFFF), because the marker lies past the vertex count and is left alone.
  const int32_t t0 = add_triangles(source.triangle_count);
  for (int32_t t = 0; t < source.triangle_count; ++t) {
    uint16_t idx[3];
    for (int k = 0; k < 3; ++k) {
      const uint16_t v = source.triangles[3 * t + k];
      idx[k] = v < source.vertex_count ? static_cast<uint16_t>(v + first_vertex) : v;
    }
    const uint16_t m = source.triangle_materials[t];
    set_triangle(t0 + t, m < material_map.size() ? material_map[m] : m, idx[0], idx[1], idx[2]);
  }
}

int32_t& Plane::queue_slot(int32_t material) {
  // The index is tested as well as the count, since add_materials asks for slots of new materials
  // before it raises the count. The returned reference holds only until the table is next resized.
  if (material_count > 4 || material >= 4) {
    if (!queue_slot_table) queue_slot_table = plane_alloc::make_zero<int32_t>(material_capacity);
    return queue_slot_table[material];
  }
  return queue_slots[material];
}

// An index out of range is ignored silently. The change is not marked here: after editing, the
// caller has to call mark_changed with CHANGE_TRIANGLES, or the grouping tables keep describing
// the old triangles.
void Plane::set_triangle(int32_t i, uint16_t material, uint16_t v0, uint16_t v1, uint16_t v2) {
  if (is_instance) make_unique();
  if (i < 0 || i >= triangle_count) return;
  triangles[i * 3] = v0;
  triangles[i * 3 + 1] = v1;
  triangles[i * 3 + 2] = v2;
  triangle_materials[i] = material;
}

void Plane::set_line(int32_t i, uint16_t material, uint16_t v0, uint16_t v1) {
  set_triangle(i, material, v0, v1, NONE);
  // The flag is only ever raised here; overwriting the line with a full triangle later does not
  // lower it.
  mixed_primitives = 1;
}

void Plane::set_point(int32_t i, uint16_t material, uint16_t v0) {
  set_triangle(i, material, v0, NONE, NONE);
  mixed_primitives = 1;
}

// Change bits pile up in change_flags. A triangle change also drops the grouping tables, which
// describe the old order and indices, so marking triangles after group_by_material throws its
// result away.
void Plane::mark_changed(uint32_t flags) {
  if (flags & CHANGE_ALL) changed = 1;
  change_flags |= flags;
  if (flags & CHANGE_TRIANGLES) {
    release(material_ends);
    release(material_vertex_ranges);
  }
}

// ---- vertex formats --------------------------------------------------------------------------

void Plane::convert_vertex_format(int8_t format) {
  // The same or an unknown format returns before the level-of-detail children are reached, so they
  // are converted only along with a real request to this plane. The vertices are rewritten into a
  // new array and the old one is freed afterwards.
  if (format < 1 || format > FORMATS || format == vertex_format) return;
  if (is_instance) make_unique();
  const int8_t from = vertex_format;
  // Dot3 vertices need vertex shaders; without them the four-set layout stands in.
  if (format == 5 && (from == 1 || from == 2) && !render_device.vertex_shaders_ok) format = 2;
  // The fallback above can make both formats equal: a format 2 plane asked for 5 without vertex
  // shaders keeps its vertices, while its children are still asked for format 2.
  if (format != from) {
    const int32_t to_stride = stride_of(format);
    uint8_t* old = from >= 1 && from <= FORMATS ? vertex_arrays[from - 1] : nullptr;
    uint8_t* fresh = nullptr;
    // The new array is sized by the capacity, not the count, so that vertex_capacity stays true.
    // It starts zeroed, which covers fields a converter does not write, and a pair without a
    // branch below, such as 4 to 1, gives zeroed vertices.
    if (vertex_capacity > 0) {
      fresh = static_cast<uint8_t*>(
          mem.get_zero(size_t(vertex_capacity) * size_t(to_stride), plane_alloc::SOURCE, __LINE__));
      for (int32_t i = 0; old && i < vertex_count; ++i) {
        const uint8_t* in = old + size_t(i) * size_t(stride_of(from));
        uint8_t* out = fresh + size_t(i) * size_t(to_stride);
        if (format == 1 && from == 2)
          vertex36_from_vertex60(*reinterpret_cast<Vertex36*>(out), *reinterpret_cast<const Vertex60*>(in));
        else if (format == 1 && from == 5)
          vertex36_from_vertex72(*reinterpret_cast<Vertex36*>(out), *reinterpret_cast<const Vertex72*>(in));
        else if (format == 1 && from == 8)
          vertex36_from_vertex40(*reinterpret_cast<Vertex36*>(out), *reinterpret_cast<const Vertex40*>(in));
        else if (format == 2 && from == 1)
          vertex60_from_vertex36(*reinterpret_cast<Vertex60*>(out), *reinterpret_cast<const Vertex36*>(in));
        else if (format == 2 && from == 5)
          vertex60_from_vertex72(*reinterpret_cast<Vertex60*>(out), *reinterpret_cast<const Vertex72*>(in));
        else if (format == 4 && from == 1)
          vertex24_from_vertex36(*reinterpret_cast<Vertex24*>(out), *reinterpret_cast<const Vertex36*>(in));
        else if (format == 5 && from == 1)
          vertex72_from_vertex36(*reinterpret_cast<Vertex72*>(out), *reinterpret_cast<const Vertex36*>(in));
        else if (format == 5 && from == 2)
          vertex72_from_vertex60(*reinterpret_cast<Vertex72*>(out), *reinterpret_cast<const Vertex60*>(in));
        else if (format == 8 && from == 1)
          vertex40_from_vertex36(*reinterpret_cast<Vertex40*>(out), *reinterpret_cast<const Vertex36*>(in));
      }
    }
    // Releases through the table slot and not through `old`, so that the slot of the former format
    // becomes null.
    if (old) release(vertex_arrays[from - 1]);
    vertex_arrays[format - 1] = fresh;
    vertex_format = format;
    // The skinned format is refilled by its reader.
    if (format == 7) vertex_count = 0;
    // Has to follow the switch of array and format, because compute_tangent_space returns at once
    // unless the plane is already in format 5.
    if (format == 5 && (from == 1 || from == 2)) compute_tangent_space();
    mark_changed(CHANGE_ALL);
  }
  // Passes on the format after the fallback, so parent and children ask for the same layout.
  for (Plane* l : lods)
    if (l) l->convert_vertex_format(format);
}

// ---- grouping by material -------------------------------------------------------------------

void Plane::group_by_material(int reorder) {
  // Builds two tables per material: the end of its triangle run (one past its last triangle) and
  // the span of vertices it uses. With fewer than two triangles or materials both stay absent,
  // which readers must expect. The ends are 16 bits wide, so triangle numbers have to fit.
  if (is_instance) make_unique();
  release(material_ends);
  release(material_vertex_ranges);
  if (triangle_count < 2 || material_count < 2) return;
  const int32_t m = material_count;
  material_ends = plane_alloc::make_zero<uint16_t>(material_capacity);
  if (reorder) {
    // A stable counting sort; ids without a material go last.
    std::vector<int32_t> start(size_t(m) + 2, 0);
    // Counts are stored one place up, so the running sums become start positions. For two
    // materials and the ids 1, 0, 1, 7 the counts 0, 1, 2, 1 sum to 0, 1, 3, 4: material 0 takes
    // place 0, material 1 places 1 and 2, and the stray id place 3.
    for (int32_t i = 0; i < triangle_count; ++i) {
      const int32_t id = triangle_materials[i] < m ? triangle_materials[i] : m;
      ++start[size_t(id) + 1];
    }
    for (int32_t k = 1; k <= m + 1; ++k) start[size_t(k)] += start[size_t(k) - 1];
    uint16_t* sorted = plane_alloc::make<uint16_t>(triangle_count * 3);
    uint16_t* sorted_ids = plane_alloc::make<uint16_t>(triangle_count);
    // A separate cursor per material, because `start` is needed unchanged for the ends below.
    std::vector<int32_t> next(start.begin(), start.end() - 1);
    for (int32_t i = 0; i < triangle_count; ++i) {
      const int32_t id = triangle_materials[i] < m ? triangle_materials[i] : m;
      const int32_t at = next[size_t(id)]++;
      std::memcpy(sorted + size_t(at) * 3, triangles + size_t(i) * 3, 6);
      sorted_ids[at] = triangle_materials[i];
    }
    release(triangles);
    release(triangle_materials);
    triangles = sorted;
    triangle_materials = sorted_ids;
    triangle_capacity = triangle_count;
    // The end of material k is the start of the next one. A material without triangles gets the
    // same end as the one before it, which is an empty run.
    for (int32_t k = 0; k < m; ++k) material_ends[k] = uint16_t(start[size_t(k) + 1]);
  } else {
    // Without sorting, the end is only the last place where the material occurs: ids 0, 1, 0 give
    // the ends 3 and 2, so the runs may overlap and hold triangles of other materials.
    for (int32_t i = 0; i < triangle_count; ++i)
      if (triangle_materials[i] < m) material_ends[triangle_materials[i]] = uint16_t(i + 1);
  }
  material_vertex_ranges = plane_alloc::make<VertexRange>(material_capacity);
  // Starts each range inverted, so that the first real index sets both bounds. The line and point
  // marker is skipped below, since it would stretch the highest index to 0xFFFF.
  for (int32_t k = 0; k < material_capacity; ++k) material_vertex_ranges[k] = {uint16_t(vertex_count - 1), 0};
  for (int32_t i = 0; i < triangle_count; ++i) {
    const uint16_t id = triangle_materials[i];
    if (id >= m) continue;
    VertexRange& r = material_vertex_ranges[id];
    for (int c = 0; c < 3; ++c) {
      const uint16_t v = triangles[i * 3 + c];
      if (v == NONE) continue;
      if (v < r.lowest) r.lowest = v;
      if (v > r.highest) r.highest = v;
    }
  }
}

// ---- strips ----------------------------------------------------------------------------------

int32_t Plane::add_strip_indices(int32_t material, int32_t n) {
  // The strips of all materials lie back to back in material order, and a strip of n triangles
  // takes n + 2 indices while an empty one takes none. Growing one strip therefore shifts all
  // strips behind it.
  if (material < 0 || material >= material_count || n < 0) return -1;
  has_strips = 1;
  if (!strip_lengths) strip_lengths = plane_alloc::make_zero<uint16_t>(material_capacity);
  int32_t c = 0;
  for (int32_t j = 0; j < material; ++j)
    if (strip_lengths[j] > 0) c += strip_lengths[j] + 2;
  const int32_t old = strip_lengths[material];
  const int32_t old_indices = old > 0 ? old + 2 : 0;
  const int32_t length = old + n;
  const int32_t new_indices = length > 0 ? length + 2 : 0;
  strip_lengths[material] = uint16_t(length);
  strip_primitive_total = uint16_t(strip_primitive_total + n);
  // Taken before the total changes. With lengths 4 and 3 there are 6 + 5 indices; adding 2
  // triangles to material 0 makes its strip 8 indices long, so the tail of 5 moves from index 6 to
  // index 8.
  const int32_t tail = strip_index_count - (c + old_indices);  // indices behind this material's strip
  strip_index_count += new_indices - old_indices;
  if (strip_index_count > strip_index_capacity) {
    strip_index_capacity = strip_index_count + STRIP_SLACK;
    strip_indices = grow(strip_indices, strip_index_capacity);
  }
  // The array must have grown before this move. Source and target can overlap, hence memmove.
  if (tail > 0 && new_indices != old_indices)
    std::memmove(strip_indices + c + new_indices, strip_indices + c + old_indices, size_t(tail) * 2);
  return c + (old > 0 ? old : 0);
}

void Plane::clear_strips(int release_arrays) {
  strip_primitive_total = 0;
  strip_index_count = 0;
  has_strips = 0;
  use_strips = 0;
  if (release_arrays) {
    release(strip_lengths);
    release(strip_indices);
    strip_index_capacity = 0;
  }
}

void Plane::set_use_strips(int on) {
  const uint8_t v = on ? 1 : 0;
  if (v == use_strips) return;
  // Strips cannot be switched on before any exist. A real switch is marked as a triangle change,
  // because a different index list is drawn, and that also drops the grouping tables.
  if (v && !has_strips) return;
  use_strips = v;
  mark_changed(CHANGE_TRIANGLES);
}

void Plane::copy_strips(const Plane& other) {
  use_strips = other.use_strips;
  has_strips = other.has_strips;
  strip_primitive_total = other.strip_primitive_total;
  // The lengths are sized by this plane's material capacity, so the materials must be in place
  // first; with no capacity they are not copied. If the other plane has room for 8 materials and
  // this one for 15, eight lengths are copied and seven stay 0.
  if (other.strip_lengths && other.has_strips && material_capacity > 0) {
    release(strip_lengths);
    strip_lengths = plane_alloc::make_zero<uint16_t>(material_capacity);
    std::memcpy(strip_lengths, other.strip_lengths,
                size_t(std::min(material_capacity, other.material_capacity)) * 2);
  }
  if (other.strip_indices && other.strip_index_capacity > 0) {
    release(strip_indices);
    strip_indices = plane_alloc::make<uint16_t>(other.strip_index_capacity);
    std::memcpy(strip_indices, other.strip_indices, size_t(other.strip_index_count) * 2);
    strip_index_capacity = other.strip_index_capacity;
  }
  strip_index_count = other.strip_index_count;
}

// ---- bump mapping ----------------------------------------------------------------------------

void Plane::compute_tangent_space() {
  // Finds, for each triangle, how the position changes along texture u and v, sums this at its
  // corners and normalizes the sums, which smooths the axes across shared vertices. The u
  // direction goes to tex3[0], the v direction to tex3[1] and the third axis to tex3[2].
  if (vertex_format != 5 || !vertex_arrays[4]) return;
  auto* v = reinterpret_cast<Vertex72*>(vertex_arrays[4]);
  for (int32_t i = 0; i < vertex_count; ++i) v[i].tex3[0] = v[i].tex3[1] = {0.0f, 0.0f, 0.0f};
  auto axis = [](const D3DVECTOR& p, int c) { return c == 0 ? p.x : c == 1 ? p.y : p.z; };
  auto component = [](D3DVECTOR& p, int c) -> float& { return c == 0 ? p.x : c == 1 ? p.y : p.z; };
  for (int32_t t = 0; t < triangle_count; ++t) {
    const uint16_t* tri = triangles + size_t(t) * 3;
    // Also skips lines and points, whose 0xFFFF marker is past the vertices.
    if (tri[0] >= vertex_count || tri[1] >= vertex_count || tri[2] >= vertex_count) continue;
    Vertex72& a = v[tri[0]];
    Vertex72& b = v[tri[1]];
    Vertex72& c = v[tri[2]];
    for (int k = 0; k < 3; ++k) {
      const D3DVECTOR e1{axis(b.position, k) - axis(a.position, k), b.tex.u - a.tex.u, b.tex.v - a.tex.v};
      const D3DVECTOR e2{axis(c.position, k) - axis(a.position, k), c.tex.u - a.tex.u, c.tex.v - a.tex.v};
      // Each coordinate is treated as a plane over (u, v), whose normal gives both slopes. For x
      // equal to u, the edges (1, 1, 0) and (0, 0, 1) give n = (1, -1, 0), so x changes by 1 along
      // u and by 0 along v. n.x is the texture area, and a triangle without any adds nothing.
      const D3DVECTOR n = cross(e1, e2);
      if (std::fabs(n.x) <= 1e-12f) continue;
      const float tu = -n.y / n.x, tv = -n.z / n.x;
      for (Vertex72* corner : {&a, &b, &c}) {
        component(corner->tex3[0], k) += tu;
        component(corner->tex3[1], k) += tv;
      }
    }
  }
  for (int32_t i = 0; i < vertex_count; ++i) {
    v[i].tex3[0] = unit(v[i].tex3[0]);
    v[i].tex3[1] = unit(v[i].tex3[1]);
    D3DVECTOR third = cross(v[i].tex3[0], v[i].tex3[1]);
    v[i].normal = unit(v[i].normal);
    // Mirrored texture mapping turns the cross product to the back of the surface; the sign is
    // chosen to agree with the vertex normal.
    if (dot(third, v[i].normal) < 0.0f) third = {-third.x, -third.y, -third.z};
    v[i].tex3[2] = third;
  }
  mark_changed(CHANGE_VERTICES);
}

void Plane::set_bump_mode(int32_t mode) {
  bump_mode = mode;
  if (mode == 1) {
    // The basis comes first, since the offsets are projected onto it. Both calls do nothing
    // outside format 2.
    build_emboss_basis();
    update_emboss_offsets();
  }
}

namespace {

// The emboss direction at corner p0 of a triangle with the other corners p1 and p2.
D3DVECTOR emboss_direction(const Vertex60& p0, const Vertex60& p1, const Vertex60& p2) {
  // The edges are first flattened into the plane of the corner's normal, which has to be of unit
  // length for that. In the combination below the u differences cancel, so the result follows
  // constant u, and the sign test makes it point towards falling v for mirrored mappings too.
  const D3DVECTOR n = p0.normal;
  auto flatten = [&](D3DVECTOR e) { return e - n * dot(n, e); };
  const D3DVECTOR e1 = flatten(p1.position - p0.position);
  const D3DVECTOR e2 = flatten(p2.position - p0.position);
  float du1 = p1.tex[0].u - p0.tex[0].u, du2 = p2.tex[0].u - p0.tex[0].u;
  const float dv1 = p1.tex[0].v - p0.tex[0].v, dv2 = p2.tex[0].v - p0.tex[0].v;
  if (du1 * dv2 < du2 * dv1) {
    du1 = -du1;
    du2 = -du2;
  }
  return unit(e1 * du2 - e2 * du1);
}

}  // namespace

void Plane::build_emboss_basis() {
  if (vertex_format != 2 || !vertex_arrays[1]) return;
  delete[] emboss_tangents;
  delete[] emboss_binormals;
  // Sized by the capacity, as add_vertices keeps them, and allocated with new[] because that
  // method frees them with delete[].
  emboss_tangents = new D3DVECTOR[size_t(std::max(vertex_capacity, 1))]();
  emboss_binormals = new D3DVECTOR[size_t(std::max(vertex_capacity, 1))]();
  auto* v = reinterpret_cast<Vertex60*>(vertex_arrays[1]);
  for (int32_t t = 0; t < triangle_count; ++t) {
    const uint16_t a = triangles[t * 3], b = triangles[t * 3 + 1], c = triangles[t * 3 + 2];
    if (a >= vertex_count || b >= vertex_count || c >= vertex_count) continue;
    // Each corner is passed first in turn, so that its own normal and its own edges decide its
    // share.
    emboss_tangents[a] += emboss_direction(v[a], v[b], v[c]);
    emboss_tangents[b] += emboss_direction(v[b], v[a], v[c]);
    emboss_tangents[c] += emboss_direction(v[c], v[a], v[b]);
  }
  for (int32_t i = 0; i < vertex_count; ++i) {
    emboss_tangents[i] = unit(emboss_tangents[i]);
    emboss_binormals[i] = cross(v[i].normal, emboss_tangents[i]);
  }
}

// Shifts the second texture set against the first by about one texel according to the direction of
// the light. The result depends on the light, the plane's placement and the vertices, so it has to
// be computed again when one of them changes.
void Plane::update_emboss_offsets() {
  if (vertex_format != 2 || !vertex_arrays[1] || !emboss_tangents || !emboss_binormals) return;
  // The main scene's main light.
  const Light* light_ptr = main_scene.sun_light;
  if (!light_ptr) return;
  const Light& light = *light_ptr;
  D3DVECTOR at{0.0f, 0.0f, 0.0f};
  // Null for vertices already in world space or a plane without Frames; the light position is then
  // used as it is.
  const D3DMATRIX* world = frames && !in_world_space ? frames[0].get_world_matrix() : nullptr;
  if (light.type == Light::POINT) {
    at = light.position;
  } else if (light.type == Light::DIRECTIONAL) {
    D3DMATRIX o;
    matrix_orientation(o, light.heading, light.pitch, 0.0f, 0.0f);
    D3DVECTOR z, here{0.0f, 0.0f, 0.0f};
    matrix_get_z_axis(z, o);
    if (world) matrix_get_position(here, *world);
    // A directional light has no position, so a point 500 units back along its axis from the plane
    // stands in for it. Light types other than these two leave the offsets as they were.
    at = here - z * 500.0f;
  } else {
    return;
  }
  // Brings the light into the plane's space once instead of taking every vertex to the world.
  if (world) {
    D3DMATRIX inverse;
    matrix_inverse(inverse, *world);
    point_transform(at, inverse);
  }
  const Texture* texture = material_count > 0 ? materials[0].textures[0] : nullptr;
  const float width = texture && texture->width > 0 ? float(texture->width) : 1.0f;
  const float height = texture && texture->height > 0 ? float(texture->height) : 1.0f;
  auto* v = reinterpret_cast<Vertex60*>(vertex_arrays[1]);
  for (int32_t i = 0; i < vertex_count; ++i) {
    const D3DVECTOR l = unit(at - v[i].position);
    // Only the part of the light direction along the surface is normalized, so the shift has full
    // length even for a steep light. With d = (0.6, 0.8) and a 256 by 128 texture, u moves by
    // 0.0023 and v by -0.00625. Starting from set 0 keeps repeated calls from adding up.
    D3DVECTOR d = unit(D3DVECTOR{dot(l, emboss_tangents[i]), dot(l, emboss_binormals[i]), 0.0f});
    v[i].tex[1].u = v[i].tex[0].u + d.x / width;
    v[i].tex[1].v = v[i].tex[0].v - d.y / height;
  }
  mark_changed(CHANGE_VERTICES);
}

// ---- appending, hit test, world space ---------------------------------------------------------

void Plane::append_copy(const Plane& s, int keep_space, int material_mode) {
  // Mode 1 reuses only materials present before the call, mode 2 also those added during it, and
  // other modes add every one. Appending A, A to a plane without A gives two materials in mode 1
  // and one in mode 2.
  if (is_instance) make_unique();
  const int32_t existing = material_count;
  std::vector<uint16_t> target(size_t(std::max(s.material_count, 0)));
  for (int32_t j = 0; j < s.material_count; ++j) {
    int32_t found = -1;
    const int32_t limit = material_mode == 1 ? existing : material_mode == 2 ? material_count : 0;
    for (int32_t k = 0; k < limit && found < 0; ++k)
      if (materials[k] == s.materials[j]) found = k;
    if (found < 0) {
      found = add_materials(1);
      materials[found] = s.materials[j];
    }
    target[size_t(j)] = uint16_t(found);
  }
  // The whole plane takes on the format of s. This has to happen before vertices are added, so
  // that the array grows with the right stride.
  if (s.vertex_format != vertex_format) convert_vertex_format(s.vertex_format);
  int32_t s_stride = 0;
  const uint8_t* s_vertices = s.get_vertices(&s_stride);
  const int32_t s_vertices_count = s.is_instance && s.source ? s.source->vertex_count : s.vertex_count;
  const int32_t first = add_vertices(s_vertices_count);
  const int32_t stride = stride_of(vertex_format);
  if (s_vertices && current_array() && stride == s_stride && s_vertices_count > 0) {
    uint8_t* out = current_array() + size_t(first) * size_t(stride);
    std::memcpy(out, s_vertices, size_t(s_vertices_count) * size_t(stride));
    // Unless the space is kept, vertices go from s to the world and from there into this plane's
    // space: with s at x = 10 and this plane at x = 4, a vertex at 1 lands at 11 and then at 7.
    // Either half is left out for a plane in world space or without Frames.
    if (!keep_space) {
      D3DMATRIX m;
      matrix_identity(m);
      bool apply = false;
      if (!s.in_world_space && s.frames) {
        m = *s.frames[0].get_world_matrix();
        apply = true;
      }
      if (!in_world_space && frames) {
        D3DMATRIX inverse, product;
        matrix_inverse(inverse, *frames[0].get_world_matrix());
        matrix_multiply(product, m, inverse);
        m = product;
        apply = true;
      }
      if (apply) {
        // Offset 0 is the position, so it can serve to say that the format has no normal.
        const uint32_t normal_offset = get_vertex_format(uint32_t(vertex_format)).normal_offset;
        for (int32_t i = 0; i < s_vertices_count; ++i) {
          uint8_t* p = out + size_t(i) * size_t(stride);
          point_transform(*reinterpret_cast<D3DVECTOR*>(p), m);
          if (normal_offset) vector_transform(*reinterpret_cast<D3DVECTOR*>(p + normal_offset), m);
        }
      }
    }
  }
  // Triangles come from the plane that holds the geometry, but the material map was built from s
  // itself, because an instance has its own materials.
  const Plane& g = s.is_instance && s.source ? *s.source : s;
  const int32_t first_triangle = add_triangles(g.triangle_count);
  for (int32_t t = 0; t < g.triangle_count; ++t) {
    for (int c = 0; c < 3; ++c) {
      const uint16_t v = g.triangles[t * 3 + c];
      triangles[(first_triangle + t) * 3 + c] = v != NONE && v < s_vertices_count ? uint16_t(v + first) : v;
    }
    const uint16_t id = g.triangle_materials[t];
    triangle_materials[first_triangle + t] = id < s.material_count ? target[id] : id;
  }
  mixed_primitives |= g.mixed_primitives;
  set_dot3_bump(s.dot3_bump);
  mark_changed(CHANGE_ALL);
}

int32_t Plane::hit_test(float& t, const Segment& segment) const {
  // Geometry comes from the source of an instance, while the placement below is this plane's own.
  // Vertex formats above 5 are not tested and answer 0.
  const Plane& g = is_instance && source ? *source : *this;
  if (g.triangle_count <= 0) return 0;
  const int8_t format = g.vertex_format;
  if (format < 1 || format > 5) return 0;
  int32_t stride = 0;
  uint8_t* vertices = g.get_vertices(&stride);
  if (!vertices) return 0;
  Segment s = segment;
  // Moving the two end points into the plane's space is cheaper than moving all vertices, and the
  // parameter along the segment stays the same.
  if (!in_world_space && frames) {
    const D3DMATRIX& world = *frames[0].get_world_matrix();
    if (!is_identity(world)) {
      D3DMATRIX inverse;
      matrix_inverse(inverse, world);
      point_transform(s.start, inverse);
      point_transform(s.end, inverse);
    }
  }
  int32_t answer = 0;
  for (int32_t i = 0; i < g.triangle_count; ++i) {
    const uint16_t* tri = g.triangles + size_t(i) * 3;
    if (tri[1] == NONE || tri[2] == NONE) continue;
    if (tri[0] >= g.vertex_count || tri[1] >= g.vertex_count || tri[2] >= g.vertex_count) continue;
    const D3DVECTOR corners[3] = {position_at(vertices, stride, tri[0]),
                                  position_at(vertices, stride, tri[1]),
                                  position_at(vertices, stride, tri[2])};
    float hit = 0.0f, u = 0.0f, v = 0.0f;
    if (!segment_intersects_triangle(hit, s, corners, u, v) || hit < 0.0f || hit > 1.0f) continue;
    // The first hit overwrites t whatever the caller passed in. Hits on triangle 2 at 0.3 and
    // triangle 5 at 0.7 answer 5 with t = 0.3, so t need not belong to the triangle answered.
    if (!answer || hit < t) t = hit;
    answer = i + 1;
  }
  return answer;
}

// Takes the answer of hit_test directly: its 0 for no hit falls below the range and gives -1.
int32_t Plane::triangle_material(int32_t n) const {
  const Plane& g = is_instance && source ? *source : *this;
  if (n < 1 || n > g.triangle_count || !g.triangle_materials) return -1;
  return g.triangle_materials[n - 1];
}

void Plane::transform_to_world() {
  auto place = [](Plane& p) {
    if (p.in_world_space) return;
    // Set before the early returns, so that a plane without Frames or with an identity matrix also
    // counts as placed and a second call cannot transform it twice. The Frame keeps its matrix;
    // the flag is what tells other methods to leave it out.
    p.in_world_space = 1;
    if (!p.frames) return;
    const D3DMATRIX m = *p.frames[0].get_world_matrix();
    if (is_identity(m)) return;
    // Without its own copy an instance would move the vertices of its source, and with them every
    // other instance.
    if (p.is_instance) p.make_unique();
    const int32_t stride = stride_of(p.vertex_format);
    uint8_t* a = stride ? p.vertex_arrays[p.vertex_format - 1] : nullptr;
    if (!a) return;
    const uint32_t normal_offset = get_vertex_format(uint32_t(p.vertex_format)).normal_offset;
    for (int32_t i = 0; i < p.vertex_count; ++i) {
      uint8_t* v = a + size_t(i) * size_t(stride);
      point_transform(*reinterpret_cast<D3DVECTOR*>(v), m);
      if (normal_offset) vector_transform(*reinterpret_cast<D3DVECTOR*>(v + normal_offset), m);
    }
    p.mark_changed(CHANGE_VERTICES);
  };
  // The level-of-detail children and the shadow mesh are placed by their own first Frame and flag,
  // so each is moved at most once.
  place(*this);
  for (Plane* l : lods)
    if (l) place(*l);
  if (shadow_mesh) place(*shadow_mesh);
}

void Plane::copy_materials(const Plane& other) {
  // The old textures are released first, then the count drops to 0 so that add_materials resets
  // the slots from the start. The other plane must not be this one, as its count would then be 0
  // too. Triangle material ids are left unchanged.
  for (int32_t i = 0; i < material_count; ++i) materials[i].release_textures();
  material_count = 0;
  add_materials(other.material_count);
  for (int32_t i = 0; i < other.material_count; ++i) materials[i] = other.materials[i];
}
