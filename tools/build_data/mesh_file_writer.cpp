/*
 * Turns text descriptions of models into binary mesh files, their companions and fuzz seeds.
 * Parsing collects textures, materials and bones but keeps shape lines as text; building reads
 * those lines at a chosen detail, appends vertices and triangles to the geometry of the named
 * material, and then renumbers them. The writers put the resulting MeshFile into the layout of one
 * version. Order matters in a description: a texture must stand before the materials that use it
 * and a parent bone before its children, because names are looked up among the lines read so far.
 */
#include "tools/build_data/mesh_file_writer.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <map>
#include <sstream>

#include "tools/build_data/anim_writer.h"
#include "tools/build_data/builder.h"

namespace build_data {

namespace {

using Vec = std::array<float, 3>;

// Red, green and blue in that order, each scaled to 0..1; alpha is dropped. 0xFFF0F0F0 gives 240 /
// 255 = 0.941 three times.
void colour3(ByteWriter& out, uint32_t c) {
  out.f32(float((c >> 16) & 0xFF) / 255.0f);
  out.f32(float((c >> 8) & 0xFF) / 255.0f);
  out.f32(float(c & 0xFF) / 255.0f);
}

// Alpha goes first, then the three floats of colour3, so a colour takes four floats.
void colour4(ByteWriter& out, uint32_t c) {
  out.f32(float((c >> 24) & 0xFF) / 255.0f);
  colour3(out, c);
}

void vec(ByteWriter& out, const Vec& v) {
  for (float f : v) out.f32(f);
}

// Writes no count of its own: the header already holds it. The name is cut to its field of 20, and
// a texture without an embedded image has length 0 and no bytes.
void textures(ByteWriter& out, const MeshFile& m) {
  for (const MeshTexture& t : m.textures) {
    out.fixed(t.name.substr(0, 20), 20, 0, false);
    out.u32(uint32_t(t.embedded.size()));
    out.raw(t.embedded);
  }
}

// The normal comes before the position here, while version 0 stores the position first and
// therefore writes its vertices itself.
void static_vertex(ByteWriter& out, const MeshVertex& v) {
  vec(out, v.normal);
  vec(out, v.position);
  out.f32(v.u);
  out.f32(v.v);
}

// Versions 50 and 500: uv, no extra words, the influences.
void skinned_vertex(ByteWriter& out, const MeshVertex& v, bool with_normal) {
  out.f32(v.u);
  out.f32(v.v);
  out.u32(0);
  out.u32(uint32_t(v.influences.size()));
  // No model-space position is written for a skinned vertex; the offsets in bone space carry it.
  // An influence takes 20 bytes without the normal and 32 with it.
  for (const MeshInfluence& i : v.influences) {
    out.u32(i.bone);
    out.f32(i.weight);
    vec(out, i.offset);
    if (with_normal) vec(out, i.normal);
  }
}

// Both the counts in strip() and the indices in write_v500 come from here, which keeps them in
// agreement. A strip given in the geometry wins over its triangles.
std::vector<uint16_t> strip_of(const MeshGeometry& g) {
  return g.strip.empty() ? strip_from_triangles(g.triangles) : g.strip;
}

// Writes only the counts; the indices follow later. The first count is the number of triangles in
// the strip, bridges included: 9 indices give 7. An empty strip is handled apart because 0 - 2
// would wrap round to a huge number.
void strip(ByteWriter& out, const MeshGeometry& g) {
  const std::vector<uint16_t> s = strip_of(g);
  out.u32(s.empty() ? 0 : uint32_t(s.size() - 2));
  out.u32(uint32_t(g.vertices.size()));
}

// The version and the counts that open a file: a skinned mesh puts its frame count first and a zero
// last, a static one `static_last` (its trailing blocks or its number of levels of detail).
void header(ByteWriter& out, uint32_t version, const MeshFile& m,
            std::initializer_list<uint32_t> vertex_counts, uint32_t static_last) {
  out.u32(version);
  if (m.skinned) out.u32(m.frames);
  out.u32(uint32_t(m.materials.size()));
  out.u32(uint32_t(m.textures.size()));
  // Version 0 passes two counts for the whole mesh; versions 50 and 500 pass none, as they store
  // counts with each material.
  for (uint32_t n : vertex_counts) out.u32(n);
  out.u32(m.skinned ? 0 : static_last);
}

// Versions 50 and 500: each vertex skinned or static as the mesh is.
void vertices(ByteWriter& out, const MeshFile& m, const MeshGeometry& g, bool skin_normals) {
  for (const MeshVertex& v : g.vertices) {
    if (m.skinned)
      skinned_vertex(out, v, skin_normals);
    else
      static_vertex(out, v);
  }
}

// All materials share one vertex list in this version. The header holds its length twice, for the
// texture coordinates and for the vertices, which are separate tables further down.
Bytes write_v0(const MeshFile& m) {
  ByteWriter out;
  uint32_t n = 0;
  for (const MeshMaterial& mat : m.materials) n += uint32_t(mat.geometry.vertices.size());
  header(out, 0, m, {n, n}, m.trailing_blocks);
  // Start of the current material in the shared list. With materials of 4 and 3 vertices, index 2
  // of the second becomes 4 + 2 = 6. The sum goes into 16 bits, so all vertices of the mesh
  // together must fit that range.
  uint32_t first = 0;
  for (const MeshMaterial& mat : m.materials) {
    out.u32(uint32_t(mat.geometry.triangles.size()));
    colour3(out, mat.ambient);
    colour3(out, mat.diffuse);
    colour3(out, mat.specular);
    out.u32(mat.texture);
    for (const auto& t : mat.geometry.triangles)
      for (uint16_t k : t) {
        out.u16(first + k);
        out.u16(first + k);  // each vertex has its own texture coordinate entry
      }
    first += uint32_t(mat.geometry.vertices.size());
  }
  textures(out, m);
  // Both vertex tables must run through the materials in the same order as the triangles above, or
  // the shifted indices point at the wrong entries.
  for (const MeshMaterial& mat : m.materials)
    for (const MeshVertex& v : mat.geometry.vertices) {
      out.f32(v.u);
      out.f32(v.v);
    }
  for (const MeshMaterial& mat : m.materials)
    for (const MeshVertex& v : mat.geometry.vertices) {
      if (m.skinned) {
        out.u32(uint32_t(v.influences.size()));
        out.u32(0);
        // The offset stands before the weight here; versions 50 and 500 put the weight first.
        for (const MeshInfluence& i : v.influences) {
          out.u32(i.bone);
          vec(out, i.offset);
          out.f32(i.weight);
        }
      } else {
        vec(out, v.position);
        vec(out, v.normal);
      }
    }
  // A skinned header has 0 in place of the block count, so blocks may follow only in a static
  // file. Each is two words and one more per material: 20 bytes for 3 materials.
  if (!m.skinned)
    for (uint32_t b = 0; b < m.trailing_blocks; ++b) {
      out.u32(0);
      out.u32(0);
      for (size_t j = 0; j < m.materials.size(); ++j) out.u32(0);
    }
  return out.bytes;
}

// Each material carries its own counts, colours, triangles and vertices, so the indices stay as
// they are, numbered from 0 within the material.
Bytes write_v50(const MeshFile& m) {
  ByteWriter out;
  header(out, 50, m, {}, m.trailing_blocks);
  for (const MeshMaterial& mat : m.materials) {
    out.u32(uint32_t(mat.geometry.triangles.size()));
    out.u32(uint32_t(mat.geometry.vertices.size()));
    colour3(out, mat.ambient);
    colour3(out, mat.diffuse);
    colour3(out, mat.specular);
    // Texture 2 of an opaque static material is stored as 0x80000002; a skinned mesh stores the
    // bare index.
    out.u32(mat.texture | (!m.skinned && mat.opaque ? 0x80000000u : 0u));
    for (const auto& t : mat.geometry.triangles)
      for (uint16_t k : t) out.u16(k);
    vertices(out, m, mat.geometry, false);
  }
  textures(out, m);
  // A trailing block is two words per material here, so 3 materials take 24 bytes where version 0
  // takes 20.
  if (!m.skinned)
    for (uint32_t b = 0; b < m.trailing_blocks; ++b)
      for (size_t j = 0; j < m.materials.size(); ++j) {
        out.u32(0);
        out.u32(0);
      }
  return out.bytes;
}

Bytes write_v500(const MeshFile& m) {
  ByteWriter out;
  header(out, 500, m, {}, uint32_t(m.lods.size()));
  vec(out, m.centre);
  out.f32(m.diameter);
  // Shared by the materials and the embedded levels: first the strip indices, then the vertices
  // with their bone-space normals if skinned. The counts from strip() must already have been
  // written.
  auto geometry = [&](const MeshGeometry& g) {
    for (uint16_t i : strip_of(g)) out.u16(i);
    vertices(out, m, g, true);
  };
  for (const MeshMaterial& mat : m.materials) {
    strip(out, mat.geometry);
    colour4(out, mat.ambient);
    colour4(out, mat.diffuse);
    colour4(out, mat.specular);
    if (!m.skinned) colour4(out, mat.emissive);
    out.fill(16, 0);
    out.u32(mat.texture);
    geometry(mat.geometry);
  }
  textures(out, m);
  // A level repeats only counts, indices and vertices. No number of geometries is stored, so each
  // level needs exactly one per material, in material order.
  if (!m.skinned)
    for (const auto& level : m.lods)
      for (const MeshGeometry& g : level) {
        strip(out, g);
        geometry(g);
      }
  for (const MeshExtension& e : m.extensions) {
    out.u32(e.kind);
    if (e.kind == 3) {
      out.u32(e.flat);
      continue;
    }
    // Short lists are padded so that each material has an entry: 0xFFFFFFFF for a missing mark, 0
    // for a missing flag. An entry takes 8 bytes in kind 1 and 9 in the others.
    for (size_t j = 0; j < m.materials.size(); ++j) {
      out.u32(j < e.a.size() ? e.a[j] : 0xFFFFFFFF);
      if (e.kind == 1) {
        out.u32(j < e.b.size() ? e.b[j] : 0xFFFFFFFF);
      } else {
        out.u32(0);
        out.u8(j < e.flag.size() ? e.flag[j] : 0);
      }
    }
  }
  // No count precedes the extension blocks; this word, 0 by default, closes the list.
  out.u32(m.end_kind);
  return out.bytes;
}

}  // namespace

std::vector<uint16_t> strip_from_triangles(const std::vector<std::array<uint16_t, 3>>& triangles) {
  std::vector<uint16_t> s;
  for (const auto& t : triangles) {
    if (!s.empty()) {
      // Bridge with degenerate triangles so that this one starts at an even position.
      const uint16_t last = s.back();
      // The last index and the next first index are repeated until the new triangle starts at an
      // even position, where its winding is not turned. For (0, 1, 2) and (2, 1, 3) the strip is 0
      // 1 2 2 2 2 2 1 3: the second triangle starts at position 6, and the five windows between
      // repeat an index and so have no area.
      s.push_back(last);
      if (s.size() % 2 == 0) s.push_back(last);
      s.push_back(t[0]);
    }
    s.insert(s.end(), t.begin(), t.end());
  }
  return s;
}

Bytes write_mesh_file(const MeshFile& mesh, uint32_t version) {
  switch (version) {
    case 0:
      return write_v0(mesh);
    case 50:
      return write_v50(mesh);
    case 500:
      return write_v500(mesh);
    default:
      throw BuildError("mesh files have versions 0, 50 and 500, not " + std::to_string(version));
  }
}

// ---- descriptions ------------------------------------------------------------------------------

namespace {

// Words of a line; "quoted words" keep their blanks; "#" starts a comment unless it begins a colour.
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(uint8_t(line[i]))) ++i;
    if (i >= line.size()) break;
    // Quotes count only at the start of a word. "" yields an empty word, and a missing closing
    // quote takes the rest of the line.
    if (line[i] == '"') {
      const size_t end = line.find('"', i + 1);
      out.push_back(line.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1));
      i = end == std::string::npos ? line.size() : end + 1;
      continue;
    }
    // A "#" directly before a hex digit starts a word, so a comment like "#face" would be read as
    // a colour; a blank after the "#" avoids that.
    if (line[i] == '#' && (i + 1 >= line.size() || !std::isxdigit(uint8_t(line[i + 1])))) break;
    size_t end = i;
    while (end < line.size() && !std::isspace(uint8_t(line[end]))) ++end;
    out.push_back(line.substr(i, end - i));
    i = end;
  }
  return out;
}

// The whole word has to be used up: "12x" converts to 12 but leaves a character over and is
// refused. The catch turns the exceptions of stof into the same BuildError with its line.
float number(const std::string& s, const std::string& where) {
  try {
    size_t used = 0;
    const float f = std::stof(s, &used);
    if (used == s.size()) return f;
  } catch (...) {
  }
  throw BuildError(where + ": not a number: " + s);
}

uint32_t hex_colour(const std::string& s, const std::string& where) {
  if (s.size() != 7 || s[0] != '#') throw BuildError(where + ": not a colour #RRGGBB: " + s);
  // Alpha is set to full: "#FF8000" becomes 0xFFFF8000.
  return 0xFF000000u | uint32_t(std::stoul(s.substr(1), nullptr, 16));
}

// The value after `key` among the words, or throws.
const std::string& after(const std::vector<std::string>& w, const std::string& key, const std::string& where,
                         size_t count = 1, size_t k = 0) {
  // All `count` values must still fit on the line, so "at 1 2" fails when three are wanted; k
  // picks one of them. The result refers into w, which has to outlive it.
  for (size_t i = 0; i + count < w.size(); ++i)
    if (w[i] == key) return w[i + 1 + k];
  throw BuildError(where + ": missing " + key);
}

bool has_word(const std::vector<std::string>& w, const std::string& key) {
  return std::find(w.begin(), w.end(), key) != w.end();
}

Vec triple(const std::vector<std::string>& w, const std::string& key, const std::string& where) {
  return {number(after(w, key, where, 3, 0), where), number(after(w, key, where, 3, 1), where),
          number(after(w, key, where, 3, 2), where)};
}

Vec add(Vec a, Vec b) {
  return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
Vec sub(Vec a, Vec b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
Vec scale(Vec a, float s) {
  return {a[0] * s, a[1] * s, a[2] * s};
}
Vec cross(Vec a, Vec b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// A zero vector gives +z instead of a division by zero, so a capsule with equal ends still has an
// axis.
Vec unit(Vec a) {
  const float l = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
  return l > 0.0f ? scale(a, 1.0f / l) : Vec{0.0f, 0.0f, 1.0f};
}

// Shapes append to a geometry; triangles counter-clockwise seen from outside.
struct Shape {
  // Shapes append and never clear, so several can share one material. Indices count from the start
  // of this geometry, not of the shape.
  MeshGeometry& g;
  uint16_t vertex(Vec p, Vec n, float u, float v) {
    MeshVertex x;
    x.position = p;
    x.normal = n;
    x.u = u;
    x.v = v;
    g.vertices.push_back(x);
    return uint16_t(g.vertices.size() - 1);
  }
  void tri(uint16_t a, uint16_t b, uint16_t c) { g.triangles.push_back({a, b, c}); }
  // The corners run counter-clockwise and the quad is split along a-c; both halves keep that
  // winding.
  void quad(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
    tri(a, b, c);
    tri(a, c, d);
  }

  // Four vertices per face, 24 in all, because a corner shared by three faces could hold only one
  // of their normals.
  void box(Vec c, Vec size) {
    const Vec h = scale(size, 0.5f);
    // Each face: normal and two in-plane axes (u, v) with u x v = normal.
    const Vec faces[6][3] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
                             {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                             {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}};
    for (const auto& f : faces) {
      const Vec n = f[0], u = f[1], v = f[2];
      // The axes lie along x, y or z, so this picks the matching half size. With size (2, 4, 6)
      // the +x face lies 1 from the centre and reaches 2 along y and 3 along z.
      auto extent = [&](const Vec& axis) {
        return std::fabs(axis[0]) * h[0] + std::fabs(axis[1]) * h[1] + std::fabs(axis[2]) * h[2];
      };
      const Vec centre = add(c, scale(n, extent(n)));
      const Vec du = scale(u, extent(u)), dv = scale(v, extent(v));
      const uint16_t a = vertex(sub(sub(centre, du), dv), n, 0, 1);
      const uint16_t b = vertex(sub(add(centre, du), dv), n, 1, 1);
      const uint16_t d = vertex(add(add(centre, du), dv), n, 1, 0);
      const uint16_t e = vertex(add(sub(centre, du), dv), n, 0, 0);
      quad(a, b, d, e);
    }
  }

  // A ring of `sides` around the axis frame (x, y) at centre c with radius r.
  std::vector<uint16_t> ring(Vec c, Vec x, Vec y, Vec axis, float r, float slope, int sides, float v) {
    // Gives sides + 1 vertices: the last lies on the first but has u = 1 instead of 0, so that the
    // texture does not run backwards across the closing side.
    std::vector<uint16_t> out;
    for (int i = 0; i <= sides; ++i) {
      const float a = 2.0f * 3.14159265f * float(i) / float(sides);
      const Vec radial = add(scale(x, std::cos(a)), scale(y, std::sin(a)));
      // The slope tilts the normal from the radial direction towards the axis: 0 points straight
      // out, a quarter turn along the axis, a negative quarter turn against it.
      const Vec n = unit(add(scale(radial, std::cos(slope)), scale(axis, std::sin(slope))));
      out.push_back(vertex(add(c, scale(radial, r)), n, float(i) / float(sides), v));
    }
    return out;
  }
  // Joins two rings of equal length. `lo` must be the one further back along the axis, and x cross
  // y must equal the axis, or the quads face inwards.
  void band(const std::vector<uint16_t>& lo, const std::vector<uint16_t>& hi) {
    for (size_t i = 0; i + 1 < lo.size(); ++i) quad(lo[i], lo[i + 1], hi[i + 1], hi[i]);
  }
  // `up` closes the end the axis points to; otherwise two corners are swapped so that the
  // triangles face the opposite way.
  void fan(const std::vector<uint16_t>& rim, uint16_t centre, bool up) {
    for (size_t i = 0; i + 1 < rim.size(); ++i) {
      if (up)
        tri(rim[i], rim[i + 1], centre);
      else
        tri(rim[i + 1], rim[i], centre);
    }
  }

  void cylinder(Vec base, float r, float height, int sides) {
    const Vec x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
    const Vec top = add(base, {0, 0, height});
    // Caps need rings of their own, as their normals lie along the axis. With 8 sides that makes 4
    // * 9 + 2 = 38 vertices and 32 triangles. C++ leaves open which ring argument is evaluated
    // first, so the raw vertex numbers may differ between compilers; canonical() later removes
    // that difference.
    band(ring(base, x, y, z, r, 0, sides, 1), ring(top, x, y, z, r, 0, sides, 0));
    fan(ring(top, x, y, z, r, 1.5707964f, sides, 0), vertex(top, z, 0.5f, 0.5f), true);
    fan(ring(base, x, y, z, r, -1.5707964f, sides, 1), vertex(base, {0, 0, -1}, 0.5f, 0.5f), false);
  }

  void capsule(Vec from, Vec to, float r, int sides, int cap_rings) {
    const Vec axis = unit(sub(to, from));
    // The helper must not be nearly parallel to the axis, or the cross product would be close to
    // zero and x would have no clear direction.
    const Vec helper = std::fabs(axis[2]) < 0.9f ? Vec{0, 0, 1} : Vec{1, 0, 0};
    const Vec x = unit(cross(helper, axis)), y = cross(axis, x);
    std::vector<std::vector<uint16_t>> rings;
    // Rings are collected from the far end of `from` to the far end of `to`, as band() needs them.
    // With two cap rings the angles are -60 and -30 degrees, then the two rings of the straight
    // part, then 30 and 60. At -60 degrees the ring lies 0.866 r behind `from` with radius 0.5 r,
    // and the angle also serves as the slope of its normal.
    for (int k = cap_rings; k >= 1; --k) {
      const float a = -1.5707964f * float(k) / float(cap_rings + 1);
      rings.push_back(
          ring(add(from, scale(axis, r * std::sin(a))), x, y, axis, r * std::cos(a), a, sides, 1));
    }
    rings.push_back(ring(from, x, y, axis, r, 0, sides, 1));
    rings.push_back(ring(to, x, y, axis, r, 0, sides, 0));
    for (int k = 1; k <= cap_rings; ++k) {
      const float a = 1.5707964f * float(k) / float(cap_rings + 1);
      rings.push_back(ring(add(to, scale(axis, r * std::sin(a))), x, y, axis, r * std::cos(a), a, sides, 0));
    }
    for (size_t i = 0; i + 1 < rings.size(); ++i) band(rings[i], rings[i + 1]);
    // The poles are single vertices, with a fan in place of a band, since a ring of radius 0 would
    // make triangles without area.
    fan(rings.front(), vertex(sub(from, scale(axis, r)), scale(axis, -1), 0.5f, 1), false);
    fan(rings.back(), vertex(add(to, scale(axis, r)), axis, 0.5f, 0), true);
  }
};

// Vertices renumbered in the order the triangles first use them; unused ones dropped.
void canonical(MeshGeometry& g) {
  // Holds the new number of each old vertex, -1 until a triangle uses it: a first triangle (5, 2,
  // 7) becomes (0, 1, 2). The numbering then depends only on the order of the triangles, so the
  // written files do not change with the order in which vertices were made.
  std::vector<int32_t> number(g.vertices.size(), -1);
  std::vector<MeshVertex> ordered;
  for (auto& t : g.triangles)
    for (uint16_t& k : t) {
      if (number[k] < 0) {
        number[k] = int32_t(ordered.size());
        ordered.push_back(g.vertices[k]);
      }
      k = uint16_t(number[k]);
    }
  g.vertices = std::move(ordered);
}

// Searches the bones read so far; of equal names the first counts. While parsing, this makes a
// parent's index smaller than its child's.
int32_t bone_index(const ModelDescription& d, const std::string& name, const std::string& where) {
  for (size_t i = 0; i < d.bones.size(); ++i)
    if (d.bones[i].name == name) return int32_t(i);
  throw BuildError(where + ": unknown bone " + name);
}

// An uncompressed 24-bit TGA checker, for textures embedded in mesh files.
Bytes checker_tga(uint32_t size, uint32_t a, uint32_t b) {
  ByteWriter out;
  // An 18-byte header: no id, no colour map, type 2 for plain true colour, then size and depth.
  out.u8(0);
  out.u8(0);
  out.u8(2);
  out.fill(9, 0);
  out.u16(size);
  out.u16(size);
  out.u8(24);
  out.u8(0);
  for (uint32_t y = 0; y < size; ++y)
    for (uint32_t x = 0; x < size; ++x) {
      // Squares of 4 pixels: the one at (0, 0) takes b, the one at (4, 0) takes a. The bytes go
      // out blue, green, red.
      const uint32_t c = ((x / 4 + y / 4) % 2) ? a : b;
      out.u8(c & 0xFF);
      out.u8((c >> 8) & 0xFF);
      out.u8((c >> 16) & 0xFF);
    }
  return out.bytes;
}

void bounds(const std::vector<MeshMaterial>& materials, Vec& lo, Vec& hi) {
  // Starts inside out so that the first vertex sets both ends. Without vertices lo stays above hi,
  // and the box becomes a point at the origin; testing x is enough, as each vertex updates all
  // three axes.
  lo = {1e30f, 1e30f, 1e30f};
  hi = {-1e30f, -1e30f, -1e30f};
  for (const MeshMaterial& m : materials)
    for (const MeshVertex& v : m.geometry.vertices)
      for (int i = 0; i < 3; ++i) {
        lo[i] = std::min(lo[i], v.position[i]);
        hi[i] = std::max(hi[i], v.position[i]);
      }
  if (lo[0] > hi[0]) lo = hi = {0, 0, 0};
}

}  // namespace

ModelDescription parse_model_description(const std::string& text, const std::string& where) {
  ModelDescription d;
  d.source = where;
  std::istringstream lines(text);
  std::string line;
  int number_of_line = 0;
  while (std::getline(lines, line)) {
    ++number_of_line;
    const std::string at = where + ":" + std::to_string(number_of_line);
    const std::vector<std::string> w = words(line);
    if (w.empty()) continue;
    const std::string& key = w[0];
    // A known key with too few words matches no branch and ends in the "unknown line" error below.
    if (key == "model" && w.size() >= 2) {
      d.path = w[1];
    } else if (key == "kind" && w.size() >= 2) {
      d.skinned = w[1] == "skinned";
    } else if (key == "version" && w.size() >= 2) {
      d.version = uint32_t(number(w[1], at));
    } else if (key == "lods" && w.size() >= 2) {
      d.lods = uint32_t(number(w[1], at));
    } else if (key == "shadow") {
      d.shadow = true;
    } else if (key == "volume") {
      d.volume = true;
    } else if (key == "texture" && w.size() >= 2) {
      MeshTexture t;
      t.name = w[1];
      if (has_word(w, "embed"))
        t.embedded = checker_tga(8, hex_colour(after(w, "embed", at, 2, 0), at),
                                 hex_colour(after(w, "embed", at, 2, 1), at));
      d.textures.push_back(t);
    } else if (key == "material" && w.size() >= 3) {
      MeshMaterial m;
      m.diffuse = hex_colour(w[2], at);
      // Stands for no texture until the whole text is read, as later lines may still add textures
      // and change the count that replaces it.
      m.texture = 0xFFFFFFFF;
      if (has_word(w, "texture")) {
        const std::string& name = after(w, "texture", at);
        // The search does not stop at a match, so of equal texture names the last counts.
        for (size_t i = 0; i < d.textures.size(); ++i)
          if (d.textures[i].name == name) m.texture = uint32_t(i);
        if (m.texture == 0xFFFFFFFF) throw BuildError(at + ": unknown texture " + name);
      }
      m.opaque = !has_word(w, "translucent");
      d.material_names.push_back(w[1]);
      d.materials.push_back(m);
    } else if (key == "bone" && w.size() >= 2) {
      BoneDescription b;
      b.name = w[1];
      const std::string& parent = after(w, "parent", at);
      b.parent = parent == "-" ? -1 : bone_index(d, parent, at);
      b.position = triple(w, "at", at);
      d.bones.push_back(b);
    } else if (key == "box" || key == "cylinder" || key == "capsule") {
      // Kept as text because the number of sides depends on the detail. Its material and bone are
      // looked up when the mesh is built, so they may stand on later lines.
      d.shapes.push_back(line);
    } else {
      throw BuildError(at + ": unknown line: " + line);
    }
  }
  if (d.path.empty()) throw BuildError(where + ": no model line");
  // Materials without a texture name the entry count: "none" to the readers.
  for (MeshMaterial& m : d.materials)
    if (m.texture == 0xFFFFFFFF) m.texture = uint32_t(d.textures.size());
  return d;
}

MeshFile build_model_mesh(const ModelDescription& d, int detail) {
  MeshFile f;
  f.skinned = d.skinned;
  f.frames = d.skinned ? uint32_t(d.bones.size()) : 1;
  f.textures = d.textures;
  f.materials = d.materials;
  int line_number = 0;
  for (const std::string& line : d.shapes) {
    const std::string at = d.source + " shape " + std::to_string(++line_number);
    const std::vector<std::string> w = words(line);
    if (w.size() < 2) throw BuildError(at + ": no material");
    const auto m = std::find(d.material_names.begin(), d.material_names.end(), w[1]);
    if (m == d.material_names.end()) throw BuildError(at + ": unknown material " + w[1]);
    MeshGeometry& g = f.materials[size_t(m - d.material_names.begin())].geometry;
    // Marks where this shape's vertices begin, so that the bone set below does not reach earlier
    // shapes of the same material that hang on other bones.
    const size_t first = g.vertices.size();
    Shape s{g};
    // Each detail level halves the sides, but never below a triangle: 12 gives 12, 6, 3 and then 3
    // again. A box has no such word on its line.
    const int sides = w[0] == "box" ? 0 : std::max(3, int(number(after(w, "sides", at), at)) >> detail);
    if (w[0] == "box")
      s.box(triple(w, "centre", at), triple(w, "size", at));
    else if (w[0] == "cylinder")
      s.cylinder(triple(w, "base", at), number(after(w, "radius", at), at),
                 number(after(w, "height", at), at), sides);
    else
      s.capsule(triple(w, "from", at), triple(w, "to", at), number(after(w, "radius", at), at), sides,
                std::max(1, 2 - detail));
    if (d.skinned) {
      const int32_t bone = bone_index(d, after(w, "bone", at), at);
      const Vec origin = d.bones[size_t(bone)].position;
      // The shape follows one bone at full weight. A bone's bind pose is a position without
      // rotation, so the offset is a plain difference and the normal stays as it is: z = 5 on a
      // bone at z = 3 gives 2.
      for (size_t i = first; i < g.vertices.size(); ++i) {
        MeshVertex& v = g.vertices[i];
        v.influences = {MeshInfluence{uint32_t(bone), 1.0f, sub(v.position, origin), v.normal}};
      }
    }
  }
  // Must wait until all shapes are built: renumbering earlier would break the range that starts at
  // `first`.
  for (MeshMaterial& m : f.materials) canonical(m.geometry);
  Vec lo, hi;
  bounds(f.materials, lo, hi);
  f.centre = scale(add(lo, hi), 0.5f);
  const Vec half = scale(sub(hi, lo), 0.5f);
  // The diagonal of the bounding box, so the sphere holds all vertices, though a smaller one may
  // exist: a box of 2, 4, 4 has halves 1, 2, 2 and gives 6.
  f.diameter = 2.0f * std::sqrt(half[0] * half[0] + half[1] * half[1] + half[2] * half[2]);
  return f;
}

MeshFile build_shadow_volume(const ModelDescription& d) {
  // Built as static, so the shapes need no bones, and at full detail. The values follow the order
  // of the fields in ModelDescription; a field added among them must be added here too.
  const MeshFile full = build_model_mesh(ModelDescription{d.path,
                                                          false,
                                                          d.version,
                                                          0,
                                                          false,
                                                          false,
                                                          {},
                                                          d.material_names,
                                                          d.materials,
                                                          d.textures,
                                                          d.shapes,
                                                          d.source},
                                         0);
  Vec lo, hi;
  bounds(full.materials, lo, hi);
  MeshFile f;
  MeshMaterial m;
  // The result has no texture entries, so 0 equals their count and means none.
  m.texture = 0;
  Shape s{m.geometry};
  s.box(scale(add(lo, hi), 0.5f), sub(hi, lo));
  canonical(m.geometry);
  f.materials.push_back(m);
  return f;
}

Bytes write_model_bundle(bool skinned, const std::vector<const Bytes*>& files) {
  ByteWriter w;
  w.u8(skinned ? 1 : 0);
  // Always seven slots, so a slot's position tells which file it is. A main file of 100 bytes
  // alone gives 1 + 4 + 100 + 6 * 4 = 129 bytes.
  for (size_t i = 0; i < 7; ++i) {
    const Bytes* f = i < files.size() ? files[i] : nullptr;
    w.u32(f ? uint32_t(f->size()) : 0xFFFFFFFFu);
    if (f) w.bytes.insert(w.bytes.end(), f->begin(), f->end());
  }
  return w.bytes;
}

// The sample models: each description in sample/models/ gives its main file and companions.
void step_models(Builder& b) {
  for (const std::string& file : b.list_sources("models", ".txt")) {
    const std::string rel = "models/" + file;
    const ModelDescription d = parse_model_description(b.read_source(rel), rel);
    const std::string extension = d.skinned ? ".AM1" : ".SMO";
    MeshFile main = build_model_mesh(d, 0);
    if (!d.skinned && d.version == 500 && d.lods > 0) {
      // Version 500 static files also carry their first level of detail inside.
      std::vector<MeshGeometry> level;
      // Detail 1 is the same mesh as the companion "#2". The loop refers to a member of the
      // returned mesh, which keeps that temporary alive until it ends.
      for (const MeshMaterial& m : build_model_mesh(d, 1).materials) level.push_back(m.geometry);
      main.lods.push_back(level);
    }
    // The main file, levels "#2" to "#5", the shadow mesh and the shadow volume.
    std::vector<Bytes> files(7);
    // These point into `files`, which must keep its size of 7: growing it would move the entries.
    std::vector<const Bytes*> present(7, nullptr);
    const auto put = [&](const std::string& suffix, const Bytes& bytes) { b.write(d.path + suffix, bytes); };
    files[0] = write_mesh_file(main, d.version);
    present[0] = &files[0];
    put(extension, files[0]);
    // Slot i holds detail i and is named "#" and i + 1, so slot 1 is "#2". Slots 5 and 6 belong to
    // the shadow files, hence the stop at 4 even if more levels are asked for.
    for (uint32_t i = 1; i <= d.lods && i <= 4; ++i) {
      files[i] = write_mesh_file(build_model_mesh(d, int(i)), d.version);
      present[i] = &files[i];
      put("#" + std::to_string(i + 1) + extension, files[i]);
    }
    if (d.shadow) {
      files[5] = write_mesh_file(build_model_mesh(d, 2), d.version);
      present[5] = &files[5];
      put("#S" + extension, files[5]);
    }
    if (d.volume) {
      // Always a static file of version 50, even beside a skinned model, hence the fixed
      // extension.
      files[6] = write_mesh_file(build_shadow_volume(d), 50);
      present[6] = &files[6];
      put("#V.SMO", files[6]);
    }
    // Takes the part after the last separator. Without one, npos + 1 wraps to 0 and the whole path
    // is used.
    b.seed("model", d.path.substr(d.path.find_last_of("\\/") + 1) + extension,
           write_model_bundle(d.skinned, present));
    // A skinned model's skeleton lies beside it.
    if (d.skinned) {
      std::vector<std::string> names;
      std::vector<int> parents;
      // Names and parents stay in the order of the description, because the influences in the mesh
      // refer to bones by that index.
      for (const BoneDescription& bone : d.bones) {
        names.push_back(bone.name);
        parents.push_back(bone.parent);
      }
      put(".AM3", write_am3(names, parents));
    }
    // Fuzz seeds: the main mesh in every version.
    for (uint32_t version : {0u, 50u, 500u})
      b.seed("mesh_file",
             d.path.substr(d.path.find_last_of("\\/") + 1) + "_" + std::to_string(version) + extension,
             write_mesh_file(main, version));
  }
}

}  // namespace build_data
