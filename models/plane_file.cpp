// Plane: the mesh files ".SMO" (static) and ".AM1" (skinned) in versions 0, 50 and 500, and the
// version 50 writer. Every count, vertex number, bone and texture index is checked against the
// file before it is used; a file that does not hold together is refused with a warning naming it.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "engine3d/render_device.h"
#include "engine3d/texture.h"
#include "engine3d/texture_2d.h"
#include "engine3d/texture_array.h"
#include "engine3d/vertex_format.h"
#include "engine3d/vertex_records.h"
#include "foundation/error_reporter.h"
#include "foundation/file.h"
#include "foundation/file_mem.h"
#include "models/plane.h"
#include "models/skin.h"
#include "platform/d3dx/d3dx_texture.h"

namespace {

// Turns mesh bytes into a Plane's vertices, triangles, strips, materials and textures, and a Plane
// back into bytes. Plane::read and Plane::read_skinned empty the plane and set its vertex format,
// then let a MeshReader walk the data front to back with one cursor, so the order of the reads is
// the file layout. Texture entries come after the materials, so each material's texture index
// waits in an array until its entry is read. A failed check goes through refuse, which empties the
// targets and returns 0 for the callers to pass up. Plane::write builds the version 50 bytes in
// memory before it touches the file.
constexpr D3DCOLOR DEFAULT_COLOUR = MaterialColours::DEFAULT_COLOUR;
// Stands for "none" in the per-material words of the version-500 extension blocks.
constexpr uint32_t NO_INDEX = 0xFFFFFFFF;
// Top bit of a version-50 static texture index. It has to be masked off before the rest is
// compared with the texture entries.
constexpr uint32_t OPAQUE_BIT = 0x80000000u;
// Vertex numbers are 16 bits and 0xFFFF marks lines and points.
constexpr uint32_t MAX_VERTICES = 0xFFFF;
// Triangles store their material in 16 bits, so with at most 65535 materials the highest number is
// 65534 and the casts to uint16_t lose nothing.
constexpr uint32_t MAX_MATERIALS = 0xFFFF;
constexpr uint32_t MAX_FRAMES = 255;
// A texture entry is this name field plus a 4-byte size, 24 bytes before any embedded image.
constexpr uint32_t TEXTURE_NAME_SIZE = 20;

// The hardware-skinned vertex (format 7): two bone slots.
struct SkinnedVertex {
  D3DVECTOR offset[2];
  D3DVECTOR normal[2];
  uint16_t register_offset[2];
  float weight[2];
  uint32_t diffuse;
  TexCoord tex;
};
// The vertex is copied as raw bytes, so its size and field offsets are part of the format: two
// offsets and two normals take 48 bytes, the register offsets 4, the weights 8, the colour 4 and
// the uv 8.
static_assert(sizeof(SkinnedVertex) == 72);
static_assert(offsetof(SkinnedVertex, register_offset) == 48);

// A stored colour channel in 0..1 to a byte: value x 255 truncated, low byte kept.
uint32_t channel(float f) {
  const float v = f * 255.0f;
  // Converting a float outside the int32 range to an integer is undefined, so such values give 0.
  // The test is written as a negated "inside" so that NaN, which fails both comparisons, gives 0
  // too. Values that pass may still wrap: 0.5 gives 127, but 1.5 gives 382, whose low byte is 126.
  if (!(v > -2147483648.0f && v < 2147483648.0f)) return 0;
  return uint32_t(int32_t(v)) & 0xFF;
}

// For the versions that store three channels per colour; alpha is set to 255.
D3DCOLOR rgb(float r, float g, float b) {
  return 0xFF000000u | channel(r) << 16 | channel(g) << 8 | channel(b);
}

D3DCOLOR argb(float a, float r, float g, float b) {
  return channel(a) << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
}

// Compares exactly, without a tolerance. A nearly identical matrix counts as a transform, which
// costs the writer some work but loses no placement.
bool is_identity(const D3DMATRIX& m) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (m.m[r][c] != (r == c ? 1.0f : 0.0f)) return false;
  return true;
}

// A texture embedded in the file, created from its image; null when the image is not readable or
// there is no device.
Texture* create_embedded(const uint8_t* data, uint32_t size, const char* name) {
  if (!render_device.device || !data || !size) return nullptr;
  GpuTexture* made = nullptr;
  if (gpu_failed(d3dx_create_texture_from_file_in_memory(render_device.device, data, size, &made, name)) ||
      !made)
    return nullptr;
  auto* t = static_cast<Texture2D*>(texture_array.new_texture_2d());
  t->attach_loaded(made, Texture::TWO_D);
  t->set_name(name);
  // Gives up the reference that the creation call returned. This has to stay after attach_loaded,
  // which still needs the texture alive.
  made->release();
  return t;
}

// Reads one file into one plane and, for skinned files, one skin; `skin` is null for static meshes
// and the shared steps test it. It borrows the plane, the skin and the image, so all three must
// outlive it. One instance serves one read, as the cursor only moves forward.
class MeshReader {
 public:
  MeshReader(Plane& plane, Skin* skin, FileMem& image, int asynchronous)
      : p(plane), skin(skin), async(asynchronous) {
    file = image.name[0] ? image.name : "(memory)";
    if (image.has_cursor && image.data) {
      // A cursor before the start or past the end is clamped, so the reader gets a valid and
      // possibly empty range. An empty range then shows up as a header that is cut short.
      const int64_t at = std::clamp<int64_t>(image.cursor, 0, image.data_size);
      in = bytes::Reader(image.data + at, size_t(image.data_size - uint32_t(at)));
    } else {
      // Without direct access to the memory, the part after the current position is copied into
      // `rest`, and the reader looks at that copy. A position at or past the end leaves it empty.
      const int64_t at = image.tell(), size = image.size();
      rest.resize(size_t(size > at ? size - at : 0));
      if (!rest.empty()) image.read(rest.data(), rest.size());
      in = bytes::Reader(rest.data(), rest.size());
    }
  }
  // Gives back texture references that are still in the table, on whatever path the read ended.
  // After an explicit release the table is empty and this does nothing.
  ~MeshReader() { release_table(); }

  int read_static(uint32_t version);
  int read_skinned(uint32_t version, uint32_t frames, int allow_hw_skin);

  // Public because Plane::read and Plane::read_skinned take the version and frame count from it
  // before choosing a reading method.
  bytes::Reader in;

 private:
  // A version-0 corner names its position and its texture coordinate separately. They are joined
  // only once both lists have been read.
  struct Corner {
    uint32_t vertex, coordinate;
  };
  struct V0Triangle {
    uint16_t material;
    Corner c[3];
  };

  // Refuses the file: a warning names it and the fault, and the plane and skin are left empty.
  int refuse(const char* fault);
  // Tested once after a group of reads. Values read before the test must not be used as sizes or
  // indices until it has passed.
  bool cut_short() { return !in.ok(); }
  // Takes 64 bits so that callers can multiply file counts without wrapping. In 32 bits,
  // 0x08000000 vertices of 32 bytes would come to 0 and pass the check.
  bool need(uint64_t n) { return n <= in.left(); }

  void read_material_rgb(int32_t m);
  void read_material_argb(int32_t m, bool emissive);
  int read_textures(uint32_t count, const std::vector<uint32_t>& index, int alpha_check,
                    const std::vector<uint8_t>* opaque, bool keep_table);
  int read_strip(int32_t material, uint32_t strip_length, uint32_t vertex_count, int32_t first_vertex,
                 Plane& target, std::vector<uint16_t>& indices);
  void add_strip(int32_t material, Plane& target, int32_t first_vertex, const std::vector<uint16_t>& indices,
                 uint32_t strip_length);
  int read_static_vertices(Plane& target, uint32_t count);
  int read_skinned_vertex(int32_t v, uint32_t frames, bool weight_first, bool with_normal, bool uv_first);
  void fill_skinned(int32_t v, TexCoord uv);
  void set_uv(int32_t v, TexCoord uv);
  int read_extensions(uint32_t materials, bool is_static);
  void finish_v0_v50();
  void set_default_ambient();
  void release_table();

  int read_v0();
  int read_v0_materials(uint32_t m, std::vector<uint32_t>& index, std::vector<V0Triangle>& triangles);
  int read_v0_body(uint32_t m, uint32_t t, uint32_t u, uint32_t n, uint32_t vertex_bytes,
                   std::vector<V0Triangle>& triangles, std::vector<TexCoord>& coordinates);
  int add_v0_triangles(const std::vector<V0Triangle>& triangles, uint32_t n,
                       const std::vector<TexCoord>& coordinates);
  int read_v50();
  int read_v500();
  int read_v500_material(uint32_t j, bool emissive, uint32_t& texture_index, std::vector<uint16_t>& strip,
                         uint32_t& strip_length, uint32_t& vertices, int32_t& first);
  int read_skinned_v0(uint32_t frames);
  int read_skinned_v50(uint32_t frames);
  int read_skinned_v500(uint32_t frames);

  Plane& p;
  Skin* skin;
  int async;
  // Points into the image's own name, or at a literal when that name is empty; it is not a copy.
  const char* file = "";
  // Backs `in` when the image had to be copied, so it must not be resized once the reader has been
  // set on it.
  std::vector<uint8_t> rest;
  // The textures in file order, one reference each, filled only when read_textures is told to keep
  // them. Entries that gave no texture stay as null so that positions still match the file's
  // texture indices.
  std::vector<Texture*> table;
};

// Returns 0 so that a failing step can report and leave in one statement. It may run at any stage,
// with materials, triangles or levels half filled, and therefore clears them all instead of
// tracking progress. The vertex format is left as it was.
int MeshReader::refuse(const char* fault) {
  error_reporter.warn("Invalid mesh file %s: %s", file, fault);
  release_table();
  // Deletes every possible level, not just those up to lod_count, because levels are created
  // before set_lod_levels is called.
  for (int32_t i = Plane::LODS; i >= 1; --i) p.delete_lod_plane(i);
  p.lod_count = 0;
  p.clear();
  p.clear_strips(1);
  if (skin) skin->free();
  return 0;
}

void MeshReader::release_table() {
  for (Texture* t : table) texture_array.release(t);
  table.clear();
}

// Nine floats: ambient, diffuse and specular, each as red, green, blue. The ambient is replaced by
// the default colour at the end of a successful read.
void MeshReader::read_material_rgb(int32_t m) {
  float c[9];
  for (float& f : c) f = in.f32();
  Material& mat = p.material(m);
  mat.set_ambient(rgb(c[0], c[1], c[2]));
  mat.set_diffuse(rgb(c[3], c[4], c[5]));
  mat.set_specular(rgb(c[6], c[7], c[8]), 0.0f);
}

// Each colour is stored with alpha first. Static files carry a fourth colour, the emissive one, so
// the flag decides whether 64 or 48 bytes are consumed; a wrong flag would shift everything after
// it.
void MeshReader::read_material_argb(int32_t m, bool emissive) {
  float c[16];
  const int n = emissive ? 16 : 12;
  for (int i = 0; i < n; ++i) c[i] = in.f32();
  Material& mat = p.material(m);
  mat.set_ambient(argb(c[0], c[1], c[2], c[3]));
  mat.set_diffuse(argb(c[4], c[5], c[6], c[7]));
  mat.set_specular(argb(c[8], c[9], c[10], c[11]), 0.0f);
  if (emissive) mat.set_emissive(argb(c[12], c[13], c[14], c[15]));
}

// The texture entries. index[m] is material m's entry (anything at or beyond the count: none);
// alpha_check 1 makes materials with translucent textures translucent unless opaque[m].
int MeshReader::read_textures(uint32_t count, const std::vector<uint32_t>& index, int alpha_check,
                              const std::vector<uint8_t>* opaque, bool keep_table) {
  // Checks the smallest size the entries can have, 24 bytes each, before the loop starts. Embedded
  // images are checked one by one as their sizes become known.
  if (!need(uint64_t(count) * (TEXTURE_NAME_SIZE + 4)))
    return refuse("the texture count does not fit the file");
  for (uint32_t j = 0; j < count; ++j) {
    std::string name = in.fixed_string(TEXTURE_NAME_SIZE);
    const uint32_t size = in.u32();
    if (cut_short()) return refuse("a texture entry is cut short");
    if (!need(size)) return refuse("an embedded texture runs past the end of the file");
    // Textures are looked up without their extension. Only the part after the last dot goes:
    // "wall.tga" becomes "wall" and "a.b.dds" becomes "a.b".
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    // Three sources, in order: a texture already loaded under this name, the embedded image, then
    // loading by name. An entry with neither a name nor data leaves t null.
    Texture* t = name.empty() ? nullptr : texture_array.find(name.c_str());
    if (t) {
      // Takes a reference so that this case ends like the other two, with one for this method to
      // keep or release. The embedded copy is stepped over unread.
      texture_array.add_ref(t);
      in.skip(size);
    } else if (size > 0) {
      // The span is taken from the reader even if no texture can be made from it, so the next
      // entry still starts at the right byte.
      t = create_embedded(in.span(size), size, name.c_str());
    } else if (!name.empty()) {
      t = texture_array.get_texture(name.c_str(), Texture::TWO_D, async);
    }
    // Several materials may name the same entry, so all of them are searched. An index that
    // matches no entry needs no error: that material simply gets no texture here.
    for (size_t m = 0; m < index.size(); ++m) {
      if (index[m] != j) continue;
      Material& mat = p.material(int32_t(m));
      mat.set_texture(0, t);
      if (alpha_check && t && !(opaque && (*opaque)[m]) && t->alpha_kind() == 1) {
        mat.pass = 2;
        mat.render_mode = 1;
        mat.stage_mode = 0x20000;
      }
    }
    if (keep_table)
      table.push_back(t);
    else
      texture_array.release(t);
  }
  return 1;
}

// The layout is chosen by the plane's format, because the uv sits at a different offset in each.
// vertex_format must therefore be final before any vertex is read.
void MeshReader::set_uv(int32_t v, TexCoord uv) {
  int32_t stride = 0;
  uint8_t* a = p.get_vertices(&stride) + size_t(v) * size_t(stride);
  if (p.vertex_format == 7)
    reinterpret_cast<SkinnedVertex*>(a)->tex = uv;
  else
    reinterpret_cast<Vertex36*>(a)->tex = uv;
}

// A skinned vertex after its influences: format 1 only its colour and uv (the deformation writes
// the rest), format 7 its two bone slots.
void MeshReader::fill_skinned(int32_t v, TexCoord uv) {
  int32_t stride = 0;
  uint8_t* a = p.get_vertices(&stride) + size_t(v) * size_t(stride);
  if (p.vertex_format != 7) {
    *reinterpret_cast<Vertex36*>(a) = Vertex36{{0, 0, 0}, {0, 0, 0}, DEFAULT_COLOUR, uv};
    return;
  }
  // Zeroed so that a vertex with fewer than two influences has weight 0 in its unused slots.
  SkinnedVertex out{};
  const SkinVertex& s = skin->vertices[v];
  // Only the first two influences go into the vertex buffer; the skin itself keeps what add_bone
  // gave it.
  for (int k = 0; k < 2; ++k) {
    if (k < s.influence_count) {
      out.offset[k] = s.influences[k].position;
      out.normal[k] = s.influences[k].normal;
      // Bones lie three registers apart: bone 4 starts at 12. With at most 24 frames in this
      // format the highest value is 23 x 3 = 69.
      out.register_offset[k] = uint16_t(s.influences[k].bone * 3);
      out.weight[k] = s.influences[k].weight;
    }
  }
  out.diffuse = DEFAULT_COLOUR;
  out.tex = uv;
  std::memcpy(a, &out, sizeof out);
}

// One skinned vertex of versions 50 and 500 (uv first, then the extra words and the influences) or
// version 0 (counts first, no uv).
int MeshReader::read_skinned_vertex(int32_t v, uint32_t frames, bool weight_first, bool with_normal,
                                    bool uv_first) {
  TexCoord uv{0.0f, 0.0f};
  uint32_t extra = 0, influences = 0;
  if (uv_first) {
    uv.u = in.f32();
    uv.v = in.f32();
    extra = in.u32();
    influences = in.u32();
  } else {
    influences = in.u32();
    extra = in.u32();
  }
  if (cut_short()) return refuse("a skinned vertex is cut short");
  // Bone, weight and offset take 4 + 4 + 12 = 20 bytes; a stored normal adds 12.
  const uint64_t influence_size = with_normal ? 32 : 20;
  // Both counts are checked together before either is used, so the loop and the skips below stay
  // inside the file. Two extra words and three influences without normals need 8 + 60 = 68 bytes.
  if (!need(uint64_t(extra) * 4 + uint64_t(influences) * influence_size))
    return refuse("an influence or extra-word count does not fit the file");
  // The extra words are not used, but they must be stepped over on the correct side of the
  // influences: before them here, after them in version 0.
  if (uv_first) in.skip(size_t(extra) * 4);
  for (uint32_t k = 0; k < influences; ++k) {
    const uint32_t bone = in.u32();
    float weight = 0.0f;
    D3DVECTOR offset{}, normal{};
    // The weight stands before the offset in versions 50 and 500 and after it in version 0. Both
    // orders take the same number of bytes, so a mix-up would pass the size check and give wrong
    // numbers.
    if (weight_first) weight = in.f32();
    offset.x = in.f32();
    offset.y = in.f32();
    offset.z = in.f32();
    if (!weight_first) weight = in.f32();
    if (with_normal) {
      normal.x = in.f32();
      normal.y = in.f32();
      normal.z = in.f32();
    } else {
      // These versions store no normals: the direction from the bone stands for one. Made a unit
      // vector, as lighting takes the normal's length as a factor of the light.
      const float length = std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z);
      // An offset of (3, 0, 4) has length 5 and gives (0.6, 0, 0.8). A vertex exactly on its bone
      // has no direction and keeps a zero normal instead of dividing by zero.
      if (length > 0.0f) normal = D3DVECTOR{offset.x / length, offset.y / length, offset.z / length};
    }
    if (bone >= frames) return refuse("an influence names a bone beyond the frame count");
    skin->add_bone(v, int32_t(bone), offset, normal, weight);
  }
  if (!uv_first) in.skip(size_t(extra) * 4);
  skin->normalize(v);
  fill_skinned(v, uv);
  return 1;
}

// Count vertices of 32 bytes (normal, position, u, v) in format 1.
int MeshReader::read_static_vertices(Plane& target, uint32_t count) {
  if (!need(uint64_t(count) * 32)) return refuse("a vertex count does not fit the file");
  const int32_t first = target.add_vertices(int32_t(count));
  // Fetched after add_vertices so that the pointer belongs to the array that already holds the new
  // vertices.
  auto* v = reinterpret_cast<Vertex36*>(target.get_vertices(nullptr)) + first;
  for (uint32_t i = 0; i < count; ++i) {
    Vertex36& o = v[i];
    o.normal.x = in.f32();
    o.normal.y = in.f32();
    o.normal.z = in.f32();
    o.position.x = in.f32();
    o.position.y = in.f32();
    o.position.z = in.f32();
    o.diffuse = DEFAULT_COLOUR;
    o.tex.u = in.f32();
    o.tex.v = in.f32();
  }
  return 1;
}

// The S + 2 strip indices of a material, each checked against its V vertices.
int MeshReader::read_strip(int32_t, uint32_t strip_length, uint32_t vertex_count, int32_t, Plane&,
                           std::vector<uint16_t>& indices) {
  // The callers reuse one vector for all materials, so the previous strip has to go even when this
  // one is empty.
  indices.clear();
  // An empty strip has no indices in the file at all, not even the extra two.
  if (strip_length == 0) return 1;
  if (strip_length > MAX_VERTICES * 4 || !need((uint64_t(strip_length) + 2) * 2))
    return refuse("a strip length does not fit the file");
  indices.resize(size_t(strip_length) + 2);
  for (uint16_t& i : indices) {
    i = in.u16();
    if (i >= vertex_count) return refuse("a strip names a vertex beyond its material's vertex count");
  }
  return 1;
}

// Stores the strip and adds its triangles, skipping the degenerate ones and turning the odd ones.
void MeshReader::add_strip(int32_t material, Plane& target, int32_t first_vertex,
                           const std::vector<uint16_t>& indices, uint32_t strip_length) {
  if (strip_length == 0) return;
  const int32_t at = target.add_strip_indices(material, int32_t(strip_length));
  for (size_t i = 0; i < indices.size(); ++i)
    target.strip_indices[at + int32_t(i)] = uint16_t(indices[i] + first_vertex);
  for (uint32_t k = 0; k < strip_length; ++k) {
    const uint16_t a = uint16_t(indices[k] + first_vertex), b = uint16_t(indices[k + 1] + first_vertex),
                   c = uint16_t(indices[k + 2] + first_vertex);
    // Repeated indices join separate runs within a strip and enclose no area. Skipping them does
    // not disturb the turning below, which depends on the position k in the strip and not on the
    // triangles added so far.
    if (a == b || b == c || a == c) continue;
    const int32_t t = target.add_triangles(1);
    // Winding alternates along a strip. For indices 0, 1, 2, 3 the first triangle is (0, 1, 2),
    // and the second is stored as (2, 1, 3), not (1, 2, 3), so that both face the same way.
    if (k % 2 == 0)
      target.set_triangle(t, uint16_t(material), a, b, c);
    else
      target.set_triangle(t, uint16_t(material), b, a, c);
  }
}

// Overrides whatever ambient colour the file gave. Each reading method calls it near its end,
// after the materials have been filled.
void MeshReader::set_default_ambient() {
  for (int32_t i = 0; i < p.material_count; ++i) p.material(i).set_ambient(DEFAULT_COLOUR);
}

void MeshReader::finish_v0_v50() {
  // Versions 0 and 50 use no bounds from the file, so a skin's are computed here, once all its
  // influences are in. Skinned version 500 takes them from the header instead.
  if (skin) skin->compute_bounds();
  p.mark_changed(Plane::CHANGE_ALL);
  p.group_by_material(0);
  set_default_ambient();
}

// ---- version 0 --------------------------------------------------------------------------------

// The materials of a version-0 file, each with its texture index and its triangles.
int MeshReader::read_v0_materials(uint32_t m, std::vector<uint32_t>& index,
                                  std::vector<V0Triangle>& triangles) {
  p.add_materials(int32_t(m));
  index.assign(m, 0);
  for (uint32_t j = 0; j < m; ++j) {
    const uint32_t k = in.u32();
    read_material_rgb(int32_t(j));
    index[j] = in.u32();
    // A triangle is three corners of two 16-bit numbers, 12 bytes. The check comes before the loop
    // so that a damaged count cannot make the list grow beyond the file.
    if (cut_short() || !need(uint64_t(k) * 12)) return refuse("a triangle count does not fit the file");
    for (uint32_t i = 0; i < k; ++i) {
      V0Triangle tri{uint16_t(j), {}};
      for (Corner& c : tri.c) {
        c.vertex = in.u16();
        c.coordinate = in.u16();
      }
      triangles.push_back(tri);
    }
  }
  return 1;
}

// What both version-0 layouts share after their header words: the counts checked, the materials
// with their triangles, the textures and the texture coordinates. A vertex takes `vertex_bytes` in
// the file.
int MeshReader::read_v0_body(uint32_t m, uint32_t t, uint32_t u, uint32_t n, uint32_t vertex_bytes,
                             std::vector<V0Triangle>& triangles, std::vector<TexCoord>& coordinates) {
  if (cut_short()) return refuse("the header is cut short");
  // 44 bytes is the least a material takes: triangle count 4, colours 36, texture index 4.
  if (m > MAX_MATERIALS || !need(uint64_t(m) * 44)) return refuse("the material count does not fit the file");
  if (n > MAX_VERTICES) return refuse("the vertex count is beyond 65535");
  std::vector<uint32_t> index;
  if (!read_v0_materials(m, index, triangles)) return 0;
  if (!read_textures(t, index, 1, nullptr, false)) return 0;
  // Keeps `coordinates` from being sized by a damaged count. For skinned files vertex_bytes is
  // only the two counts that begin a vertex; the rest is checked vertex by vertex.
  if (!need(uint64_t(u) * 8 + uint64_t(n) * vertex_bytes))
    return refuse("the coordinate or vertex count does not fit the file");
  coordinates.resize(u);
  for (TexCoord& c : coordinates) {
    c.u = in.f32();
    c.v = in.f32();
  }
  return 1;
}

// The version-0 triangles over the `n` vertices read; each corner gives its vertex the texture
// coordinate it names.
int MeshReader::add_v0_triangles(const std::vector<V0Triangle>& triangles, uint32_t n,
                                 const std::vector<TexCoord>& coordinates) {
  const int32_t first = p.add_triangles(int32_t(triangles.size()));
  for (size_t i = 0; i < triangles.size(); ++i) {
    const V0Triangle& tri = triangles[i];
    for (const Corner& c : tri.c) {
      if (c.vertex >= n) return refuse("a triangle names a vertex beyond the vertex count");
      if (c.coordinate >= coordinates.size())
        return refuse("a triangle names a texture coordinate beyond their count");
      // A vertex holds a single uv, so where corners disagree the last one read wins: vertex 5
      // used with coordinate 2 and later with 9 ends up with coordinate 9. The vertices must be
      // complete by now, as reading them sets the uv to zero.
      set_uv(int32_t(c.vertex), coordinates[c.coordinate]);
    }
    p.set_triangle(first + int32_t(i), tri.material, uint16_t(tri.c[0].vertex), uint16_t(tri.c[1].vertex),
                   uint16_t(tri.c[2].vertex));
  }
  return 1;
}

int MeshReader::read_v0() {
  // Declarators in one statement are evaluated left to right, so these reads follow the file.
  // Written as arguments of a single call, their order would not be fixed.
  const uint32_t m = in.u32(), t = in.u32(), u = in.u32(), n = in.u32(), b = in.u32();
  std::vector<V0Triangle> triangles;
  std::vector<TexCoord> coordinates;
  if (!read_v0_body(m, t, u, n, 24, triangles, coordinates)) return 0;
  p.add_vertices(int32_t(n));
  auto* v = reinterpret_cast<Vertex36*>(p.get_vertices(nullptr));
  for (uint32_t i = 0; i < n; ++i) {
    // Position comes before normal here, the reverse of the 32-byte vertices that
    // read_static_vertices handles.
    v[i].position.x = in.f32();
    v[i].position.y = in.f32();
    v[i].position.z = in.f32();
    v[i].normal.x = in.f32();
    v[i].normal.y = in.f32();
    v[i].normal.z = in.f32();
    v[i].diffuse = DEFAULT_COLOUR;
    v[i].tex = {0.0f, 0.0f};
  }
  if (!add_v0_triangles(triangles, n, coordinates)) return 0;
  // Trailing blocks are stepped over; each holds two counts and one more per material.
  if (!need(uint64_t(b) * (8 + uint64_t(m) * 4)))
    return refuse("the trailing block count does not fit the file");
  for (uint32_t i = 0; i < b; ++i) {
    const uint32_t a = in.u32(), c = in.u32();
    if (cut_short() || !need(uint64_t(a) * 8 + uint64_t(c) * 24))
      return refuse("a trailing block does not fit the file");
    in.skip(size_t(a) * 8 + size_t(c) * 24);
    for (uint32_t j = 0; j < m; ++j) {
      const uint32_t k = in.u32();
      if (cut_short() || !need(uint64_t(k) * 12)) return refuse("a trailing block does not fit the file");
      in.skip(size_t(k) * 12);
    }
  }
  finish_v0_v50();
  return 1;
}

int MeshReader::read_skinned_v0(uint32_t frames) {
  // The vertex count comes before the coordinate count here, the other way round from the static
  // version-0 header. The word after them is read and dropped.
  const uint32_t m = in.u32(), t = in.u32(), n = in.u32(), u = in.u32();
  in.u32();
  std::vector<V0Triangle> triangles;
  std::vector<TexCoord> coordinates;
  if (!read_v0_body(m, t, u, n, 8, triangles, coordinates)) return 0;
  p.add_vertices(int32_t(n));
  // Gives the skin as many vertices as the plane before any influence is added, since both are
  // addressed by the same number.
  skin->init(int32_t(n));
  for (uint32_t i = 0; i < n; ++i)
    if (!read_skinned_vertex(int32_t(i), frames, false, false, false)) return 0;
  if (!add_v0_triangles(triangles, n, coordinates)) return 0;
  finish_v0_v50();
  return 1;
}

// ---- version 50 -------------------------------------------------------------------------------

int MeshReader::read_v50() {
  const uint32_t m = in.u32(), t = in.u32(), b = in.u32();
  if (cut_short()) return refuse("the header is cut short");
  // A material takes at least 48 bytes: two counts 8, colours 36, texture index 4.
  if (m > MAX_MATERIALS || !need(uint64_t(m) * 48)) return refuse("the material count does not fit the file");
  p.add_materials(int32_t(m));
  std::vector<uint32_t> index(m);
  std::vector<uint8_t> opaque(m);
  for (uint32_t j = 0; j < m; ++j) {
    const uint32_t k = in.u32(), v = in.u32();
    read_material_rgb(int32_t(j));
    const uint32_t raw = in.u32();
    if (cut_short()) return refuse("a material is cut short");
    // A stored 0x80000003 means texture 3 with the opaque mark, which keeps read_textures from
    // making the material translucent because of its texture's alpha.
    opaque[j] = (raw & OPAQUE_BIT) ? 1 : 0;
    index[j] = raw & ~OPAQUE_BIT;
    // Taken before this material's vertices are added, so it is the number the first of them will
    // get. With 100 vertices already present, a stored 5 becomes 105. The triangles stand before
    // the vertices in the file, so the offset is needed this early.
    const int32_t first = p.vertex_count;
    // The sum is made in 64 bits, where a huge count cannot wrap. The highest vertex number that
    // can result is 65534, which stays clear of the marker 0xFFFF.
    if (uint64_t(first) + v > MAX_VERTICES) return refuse("the vertex count is beyond 65535");
    if (!need(uint64_t(k) * 6 + uint64_t(v) * 32))
      return refuse("a triangle or vertex count does not fit the file");
    const int32_t tri = p.add_triangles(int32_t(k));
    for (uint32_t i = 0; i < k; ++i) {
      const uint16_t a = in.u16(), c = in.u16(), d = in.u16();
      // Checked against this material's own count: the stored numbers are local, and a larger one
      // would reach into another material's vertices.
      if (a >= v || c >= v || d >= v)
        return refuse("a triangle names a vertex beyond its material's vertex count");
      p.set_triangle(tri + int32_t(i), uint16_t(j), uint16_t(a + first), uint16_t(c + first),
                     uint16_t(d + first));
    }
    if (!read_static_vertices(p, v)) return 0;
  }
  if (!read_textures(t, index, 1, &opaque, false)) return 0;
  // A trailing block holds two counts per material. Without materials the blocks hold nothing, but
  // more of them than bytes left is damage all the same.
  if (!need(m == 0 ? uint64_t(b) : uint64_t(b) * m * 8))
    return refuse("the trailing block count does not fit the file");
  for (uint32_t i = 0; i < b; ++i) {
    for (uint32_t j = 0; j < m; ++j) {
      const uint32_t k = in.u32(), v = in.u32();
      if (cut_short() || !need(uint64_t(k) * 6 + uint64_t(v) * 32))
        return refuse("a trailing block does not fit the file");
      in.skip(size_t(k) * 6 + size_t(v) * 32);
    }
  }
  finish_v0_v50();
  return 1;
}

int MeshReader::read_skinned_v50(uint32_t frames) {
  const uint32_t m = in.u32(), t = in.u32();
  in.u32();
  if (cut_short()) return refuse("the header is cut short");
  if (m > MAX_MATERIALS || !need(uint64_t(m) * 48)) return refuse("the material count does not fit the file");
  p.add_materials(int32_t(m));
  std::vector<uint32_t> index(m);
  for (uint32_t j = 0; j < m; ++j) {
    const uint32_t k = in.u32(), v = in.u32();
    read_material_rgb(int32_t(j));
    index[j] = in.u32();
    if (cut_short()) return refuse("a material is cut short");
    const int32_t first = p.vertex_count;
    if (uint64_t(first) + v > MAX_VERTICES) return refuse("the vertex count is beyond 65535");
    // 16 bytes is the least a skinned vertex takes here: uv 8 and two counts. Its influences are
    // checked in read_skinned_vertex.
    if (!need(uint64_t(k) * 6 + uint64_t(v) * 16))
      return refuse("a triangle or vertex count does not fit the file");
    const int32_t tri = p.add_triangles(int32_t(k));
    for (uint32_t i = 0; i < k; ++i) {
      const uint16_t a = in.u16(), c = in.u16(), d = in.u16();
      if (a >= v || c >= v || d >= v)
        return refuse("a triangle names a vertex beyond its material's vertex count");
      p.set_triangle(tri + int32_t(i), uint16_t(j), uint16_t(a + first), uint16_t(c + first),
                     uint16_t(d + first));
    }
    p.add_vertices(int32_t(v));
    // Called once per material, next to add_vertices with the same count, so that skin and plane
    // numbers stay in step and first + i means the same vertex in both.
    skin->init(int32_t(v));
    for (uint32_t i = 0; i < v; ++i)
      if (!read_skinned_vertex(first + int32_t(i), frames, true, false, true)) return 0;
  }
  if (!read_textures(t, index, 1, nullptr, false)) return 0;
  finish_v0_v50();
  return 1;
}

// ---- version 500 ------------------------------------------------------------------------------

int MeshReader::read_extensions(uint32_t materials, bool is_static) {
  while (in.left() >= 4) {
    const uint32_t kind = in.u32();
    if (kind == 1) {
      if (!need(uint64_t(materials) * 8)) return refuse("an extension block does not fit the file");
      for (uint32_t j = 0; j < materials; ++j) {
        const uint32_t a = in.u32(), b = in.u32();
        Material& mat = p.material(int32_t(j));
        // A value other than NO_INDEX makes the material blended. Static meshes whose base texture
        // has one alpha bit go to pass 1, the others to pass 2.
        if (a != NO_INDEX) {
          mat.render_mode = 1;
          mat.stage_mode = 0x20000;
          mat.pass = is_static && mat.textures[0] && mat.textures[0]->alpha_bits() == 1 ? 1 : 2;
        }
        if (b == NO_INDEX) continue;
        // Checked even if the device supports neither bump path, so a damaged file is refused on
        // all hardware alike.
        if (b >= table.size()) return refuse("a bump texture index is beyond the texture count");
        if (render_device.stage_combiner_ok) {
          // The base is picked up from stage 0 and placed in stages 2 and 1 before stage 0 is
          // overwritten with the bump texture. Changing this order would lose the base.
          Texture* base = mat.textures[0];
          mat.set_texture(2, base);
          mat.set_texture(1, base);
          mat.set_texture(0, table[b]);
          mat.render_mode = a == NO_INDEX ? 8 : 9;
          mat.stage_mode = 9;
          // Changes stride and offsets of the whole vertex array, so code that runs later must ask
          // the plane for them again, as the kind 3 block does.
          p.convert_vertex_format(5);
          p.set_dot3_bump(1);
        } else if (render_device.add_signed_ok) {
          mat.set_texture(1, mat.textures[0]);
          mat.render_mode = 10;
          mat.stage_mode = 11;
        }
      }
    } else if (kind == 2) {
      // Two words and one byte, 9 bytes per material with no padding.
      if (!need(uint64_t(materials) * 9)) return refuse("an extension block does not fit the file");
      for (uint32_t j = 0; j < materials; ++j) {
        const uint32_t a = in.u32();
        in.u32();
        const uint8_t flag = in.u8();
        Material& mat = p.material(int32_t(j));
        if (a == NO_INDEX) {
          mat.set_specular(0xFF000000, 0.0f);
        } else {
          mat.power = 50.0f;
          // A mode set by an earlier kind 1 block is kept, so the result depends on the order of
          // the blocks.
          if (mat.render_mode == 0) mat.render_mode = 20;
        }
        // Replaces the low four bits with 2 and keeps the rest: 0x35 becomes 0x32.
        if (flag) mat.state_d = (mat.state_d & ~0xF) | 2;
      }
    } else if (kind == 3 && is_static) {
      const uint32_t flat = in.u32();
      if (cut_short()) return refuse("an extension block does not fit the file");
      if (flat) {
        int32_t stride = 0;
        uint8_t* v = p.get_vertices(&stride);
        // Looked up at run time because a kind 1 block may already have converted the format. An
        // offset of 0 is taken as a format without normals, and the loop then does nothing.
        const uint32_t normal_offset = get_vertex_format(uint32_t(p.vertex_format)).normal_offset;
        for (int32_t i = 0; v && normal_offset && i < p.vertex_count; ++i)
          *reinterpret_cast<D3DVECTOR*>(v + size_t(i) * size_t(stride) + normal_offset) = {0.0f, 0.0f, 1.0f};
        p.mark_changed(Plane::CHANGE_VERTICES);
      }
    } else {
      break;  // any other kind ends the file
    }
  }
  return 1;
}

// A version-500 material: its strip and vertex counts, colours and texture index, then its strip of
// indices; its vertices follow.
int MeshReader::read_v500_material(uint32_t j, bool emissive, uint32_t& texture_index,
                                   std::vector<uint16_t>& strip, uint32_t& strip_length, uint32_t& vertices,
                                   int32_t& first) {
  strip_length = in.u32();
  vertices = in.u32();
  read_material_argb(int32_t(j), emissive);
  // Steps over 16 bytes that are not used. They count towards the minimum material sizes, 92 bytes
  // static and 76 skinned, that the callers check.
  in.skip(16);
  texture_index = in.u32();
  if (cut_short()) return refuse("a material is cut short");
  // The caller adds the vertices after this returns and needs the count from before that.
  first = p.vertex_count;
  if (uint64_t(first) + vertices > MAX_VERTICES) return refuse("the vertex count is beyond 65535");
  return read_strip(int32_t(j), strip_length, vertices, first, p, strip);
}

int MeshReader::read_v500() {
  const uint32_t m = in.u32(), t = in.u32(), l = in.u32();
  in.f32();
  in.f32();
  in.f32();
  const float diameter = in.f32();
  if (cut_short()) return refuse("the header is cut short");
  if (m > MAX_MATERIALS || !need(uint64_t(m) * 92)) return refuse("the material count does not fit the file");
  // Must come before the level loop, which uses the number directly as a level to create.
  if (l > uint32_t(Plane::LODS)) return refuse("more than four embedded levels of detail");
  p.add_materials(int32_t(m));
  std::vector<uint32_t> index(m);
  std::vector<uint16_t> strip;
  for (uint32_t j = 0; j < m; ++j) {
    uint32_t s = 0, v = 0;
    int32_t first = 0;
    if (!read_v500_material(j, true, index[j], strip, s, v, first)) return 0;
    if (!read_static_vertices(p, v)) return 0;
    add_strip(int32_t(j), p, first, strip, s);
  }
  p.set_use_strips(1);
  // Alpha is not examined here, as the extension blocks decide on blending in this version. The
  // table is kept for their bump indices.
  if (!read_textures(t, index, 0, nullptr, true)) return 0;
  p.mark_changed(Plane::CHANGE_ALL);
  p.group_by_material(0);
  for (uint32_t n = 1; n <= l; ++n) {
    if (!need(uint64_t(m) * 8)) return refuse("a level of detail is cut short");
    // The level belongs to the plane from here on, so a failure further down is cleaned up by
    // refuse, which deletes it.
    Plane* lod = p.set_lod_plane(int32_t(n), nullptr);
    lod->init(0, 0, 0, 0);
    // The level is created without frames of its own and uses those of the mesh, so it moves with
    // it.
    lod->share_frames(&p);
    // The file gives a level only strips and vertices per material. The slots are added now so
    // that triangles can name them, and are filled at the end by copy_materials.
    lod->add_materials(int32_t(m));
    for (uint32_t j = 0; j < m; ++j) {
      const uint32_t s = in.u32(), v = in.u32();
      if (cut_short()) return refuse("a level of detail is cut short");
      const int32_t first = lod->vertex_count;
      if (uint64_t(first) + v > MAX_VERTICES) return refuse("the vertex count is beyond 65535");
      if (!read_strip(int32_t(j), s, v, first, *lod, strip)) return 0;
      if (!read_static_vertices(*lod, v)) return 0;
      add_strip(int32_t(j), *lod, first, strip, s);
    }
    lod->set_use_strips(1);
    lod->mark_changed(Plane::CHANGE_ALL);
    lod->group_by_material(0);
  }
  if (l > 0) p.set_lod_levels(int32_t(l), 2.0f * diameter);
  if (!read_extensions(m, true)) return 0;
  set_default_ambient();
  // Embedded levels draw with the mesh's own materials.
  for (uint32_t n = 1; n <= l; ++n)
    if (Plane* lod = p.get_lod_plane(int32_t(n), 0)) lod->copy_materials(p);
  release_table();
  return 1;
}

int MeshReader::read_skinned_v500(uint32_t frames) {
  const uint32_t m = in.u32(), t = in.u32();
  in.u32();
  D3DVECTOR centre;
  centre.x = in.f32();
  centre.y = in.f32();
  centre.z = in.f32();
  const float diameter = in.f32();
  if (cut_short()) return refuse("the header is cut short");
  if (m > MAX_MATERIALS || !need(uint64_t(m) * 76)) return refuse("the material count does not fit the file");
  // Stored only after the header has been checked. The file gives a diameter, so 10 becomes a
  // radius of 5, and the flag records where the bounds came from.
  skin->centre = centre;
  skin->radius = diameter / 2.0f;
  skin->bounds_from_file = 1;
  p.add_materials(int32_t(m));
  std::vector<uint32_t> index(m);
  std::vector<uint16_t> strip;
  for (uint32_t j = 0; j < m; ++j) {
    uint32_t s = 0, v = 0;
    int32_t first = 0;
    if (!read_v500_material(j, false, index[j], strip, s, v, first)) return 0;
    if (!need(uint64_t(v) * 16)) return refuse("a vertex count does not fit the file");
    p.add_vertices(int32_t(v));
    skin->init(int32_t(v));
    for (uint32_t i = 0; i < v; ++i)
      if (!read_skinned_vertex(first + int32_t(i), frames, true, true, true)) return 0;
    add_strip(int32_t(j), p, first, strip, s);
  }
  p.set_use_strips(1);
  if (!read_textures(t, index, 0, nullptr, true)) return 0;
  // Unlike in read_v500, this comes before mark_changed and the grouping, which therefore cover
  // what the blocks changed.
  if (!read_extensions(m, false)) return 0;
  p.mark_changed(Plane::CHANGE_ALL);
  p.group_by_material(0);
  set_default_ambient();
  release_table();
  return 1;
}

int MeshReader::read_static(uint32_t version) {
  switch (version) {
    case 0:
      return read_v0();
    case 50:
      return read_v50();
    case 500:
      return read_v500();
    default:
      return 0;  // 100 and unknown versions are refused without a message
  }
}

int MeshReader::read_skinned(uint32_t version, uint32_t frames, int) {
  switch (version) {
    case 0:
      return read_skinned_v0(frames);
    case 50:
      return read_skinned_v50(frames);
    case 500:
      return read_skinned_v500(frames);
    default:
      return 0;
  }
}

}  // namespace

int Plane::read(FileMem& image, int asynchronous) {
  // Clears the plane before the version is known, so a file refused at the first word leaves an
  // empty mesh with one frame, not the previous one.
  init(0, 0, 0, 1);
  // The static readers write their vertices as Vertex36, so a format left over from a bump-mapped
  // mesh would make them use the wrong stride.
  vertex_format = 1;  // whatever an earlier read converted it to
  MeshReader reader(*this, nullptr, image, asynchronous);
  const uint32_t version = reader.in.u32();
  queue_class = 4;
  if (!reader.in.ok()) {
    error_reporter.warn("Invalid mesh file %s: %s", image.name[0] ? image.name : "(memory)",
                        "the header is cut short");
    return 0;
  }
  return reader.read_static(version);
}

// Both leading words are read before init because it needs the frame count. The failing paths call
// init too, so the plane does not keep its earlier contents in any outcome.
int Plane::read_skinned(FileMem& image, Skin& skin, int allow_hw_skin, int asynchronous) {
  MeshReader reader(*this, &skin, image, asynchronous);
  const uint32_t version = reader.in.u32();
  const uint32_t frame_number = reader.in.u32();
  skin.reset();
  const char* name = image.name[0] ? image.name : "(memory)";
  if (!reader.in.ok()) {
    init(0, 0, 0, 1);
    queue_class = 4;
    error_reporter.warn("Invalid mesh file %s: %s", name, "the header is cut short");
    return 0;
  }
  if (version != 0 && version != 50 && version != 500) {
    // An unknown version leaves an empty plane that still has frames. The count is held to 1..255:
    // a stored 0 gives 1 and a stored 1000 gives 255.
    init(0, 0, 0, int32_t(std::min<uint32_t>(std::max<uint32_t>(frame_number, 1), MAX_FRAMES)));
    queue_class = 4;
    return 0;
  }
  if (frame_number == 0 || frame_number > MAX_FRAMES) {
    init(0, 0, 0, 1);
    queue_class = 4;
    error_reporter.warn("Invalid mesh file %s: %s", name, "the frame count is 0 or beyond 255");
    return 0;
  }
  init(0, 0, 0, int32_t(frame_number));
  // Format 7 is used only for 5 to 24 bones; a skeleton of 4 or of 25 stays in format 1, whose
  // vertices are written by the deformation.
  const bool hardware =
      allow_hw_skin && render_device.hardware_skinning && frame_number >= 5 && frame_number <= 24;
  // Must be set after init and before reading starts, since set_uv and fill_skinned pick the
  // vertex layout by it.
  vertex_format = hardware ? 7 : 1;
  queue_class = 4;
  return reader.read_skinned(version, frame_number, allow_hw_skin);
}

// ---- the version 50 writer ----------------------------------------------------------------------

int Plane::write_v50(bytes::Writer& out) {
  if (!vertex_arrays[0]) return 0;
  update_buffers();
  // Taken after update_buffers. The vertices are read with the Vertex36 layout, so the plane has
  // to be in a format that matches it.
  const auto* v = reinterpret_cast<const Vertex36*>(vertex_arrays[0]);
  std::vector<uint16_t> material_list;
  std::vector<Texture*> texture_list;
  // Position of each material in the file, or -1 until a triangle uses it. Materials are written
  // in order of first use and unused ones are left out: triangles with materials 2, 0, 2 give the
  // list 2, 0, and material 2 becomes number 0.
  std::vector<int32_t> listed(size_t(std::max(material_count, 0)), -1);
  for (int32_t i = 0; i < triangle_count; ++i) {
    const uint16_t id = triangle_materials[i];
    if (id >= material_count || listed[id] >= 0) continue;
    listed[id] = int32_t(material_list.size());
    material_list.push_back(id);
    Texture* t = materials[id].textures[0];
    if (t && std::find(texture_list.begin(), texture_list.end(), t) == texture_list.end())
      texture_list.push_back(t);
  }
  // Each material numbers its own vertices: a vertex shared by several is stored with each, and
  // the file could not be read back when they add up beyond 16-bit vertex numbers.
  {
    // Holds the last material that counted each vertex. That is enough because the materials are
    // gone through one after another: 40000 vertices used in full by two materials count as 80000,
    // and the mesh is refused.
    std::vector<int32_t> seen(size_t(std::max(vertex_count, 0)), -1);
    uint64_t stored = 0;
    for (uint16_t id : material_list)
      for (int32_t i = 0; i < triangle_count; ++i) {
        const uint16_t* t = triangles + size_t(i) * 3;
        if (triangle_materials[i] != id || t[1] == NONE || t[2] == NONE) continue;
        for (int c = 0; c < 3; ++c)
          if (t[c] < vertex_count && seen[t[c]] != id) {
            seen[t[c]] = id;
            ++stored;
          }
      }
    if (stored > MAX_VERTICES) return 0;
  }
  out.u32(50);
  out.u32(uint32_t(material_list.size()));
  out.u32(uint32_t(texture_list.size()));
  // No trailing blocks; read_v50 expects this count even when it is 0.
  out.u32(0);
  D3DMATRIX w;
  bool transform = false;
  if (!in_world_space && frames) {
    // The file has no place for a frame matrix, so the placement is worked into the vertices. An
    // identity is noticed here and skipped for each vertex.
    w = *frames[0].get_world_matrix();
    transform = !is_identity(w);
  }
  auto colour = [&out](D3DCOLOR c) {
    out.f32(float((c >> 16) & 0xFF) / 255.0f);
    out.f32(float((c >> 8) & 0xFF) / 255.0f);
    out.f32(float(c & 0xFF) / 255.0f);
  };
  // Local number of each vertex within the current material, -1 when not yet used. A first
  // triangle (7, 3, 9) numbers them 0, 1, 2 in that order.
  std::vector<int32_t> number(size_t(std::max(vertex_count, 0)), -1);
  for (uint16_t id : material_list) {
    std::vector<int32_t> own_triangles, own_vertices;
    for (int32_t i = 0; i < triangle_count; ++i) {
      if (triangle_materials[i] != id) continue;
      const uint16_t* t = triangles + size_t(i) * 3;
      if (t[1] == NONE || t[2] == NONE) continue;  // lines and points have no place in the file
      own_triangles.push_back(i);
      for (int c = 0; c < 3; ++c) {
        if (t[c] >= vertex_count) continue;
        if (number[t[c]] < 0) {
          number[t[c]] = int32_t(own_vertices.size());
          own_vertices.push_back(t[c]);
        }
      }
    }
    const Material& mat = materials[id];
    out.u32(uint32_t(own_triangles.size()));
    out.u32(uint32_t(own_vertices.size()));
    colour(mat.ambient);
    colour(mat.diffuse);
    colour(mat.specular);
    const auto found = std::find(texture_list.begin(), texture_list.end(), mat.textures[0]);
    // A material without a texture gets the number of textures, one past the last entry, which
    // matches nothing when read back. With two textures, "none" is 2, and texture 1 with pass 1 is
    // 0x80000001.
    uint32_t index = mat.textures[0] ? uint32_t(found - texture_list.begin()) : uint32_t(texture_list.size());
    if (mat.pass == 1) index |= OPAQUE_BIT;
    out.u32(index);
    // Triangles go before vertices, the order in which read_v50 takes them, using the local
    // numbers given above.
    for (int32_t i : own_triangles)
      for (int c = 0; c < 3; ++c) {
        const uint16_t k = triangles[size_t(i) * 3 + size_t(c)];
        out.u16(k < vertex_count ? uint32_t(number[k]) : 0u);
      }
    for (int32_t k : own_vertices) {
      // Copies, so the transform changes only what is written and not the plane's own vertices.
      D3DVECTOR n = v[k].normal, pos = v[k].position;
      if (transform) {
        vector_transform(n, w);
        point_transform(pos, w);
      }
      out.f32(n.x);
      out.f32(n.y);
      out.f32(n.z);
      out.f32(pos.x);
      out.f32(pos.y);
      out.f32(pos.z);
      out.f32(v[k].tex.u);
      out.f32(v[k].tex.v);
    }
    // Resets only the entries this material used, so the next one starts numbering from 0 without
    // a pass over the whole array.
    for (int32_t k : own_vertices) number[size_t(k)] = -1;
  }
  for (Texture* t : texture_list) {
    char name[TEXTURE_NAME_SIZE] = {};
    // Shorter names are padded with zeros; one of 20 characters or more fills the field and has no
    // terminator, so it must be read by length.
    std::memcpy(name, t->name, std::min<size_t>(TEXTURE_NAME_SIZE, std::strlen(t->name)));
    out.bytes(name, TEXTURE_NAME_SIZE);
    // Size 0: no image is embedded, and a reader has to find or load the texture by its name.
    out.u32(0);
  }
  return 1;
}

int Plane::write(File& file) {
  std::vector<uint8_t> data;
  bytes::Writer out(data);
  // The file is touched only after the whole mesh has been built, so a refused mesh writes nothing
  // to it.
  if (!write_v50(out)) return 0;
  return file.write(data.data(), data.size()) ? 1 : 0;
}
