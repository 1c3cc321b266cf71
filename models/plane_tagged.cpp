// Plane: the tagged block that stores one whole plane (frames, materials, vertices in their own
// format, triangles and strips) between the tags "PMAT" and "PEND".
#include <cstring>
#include <vector>

#include "engine3d/texture.h"
#include "foundation/error_reporter.h"
#include "foundation/file.h"
#include "foundation/file_mem.h"
#include "models/plane.h"
#include "models/plane_alloc.h"

namespace {

constexpr uint32_t tag(const char (&text)[5]) {
  return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 |
         uint32_t(uint8_t(text[3])) << 24;
}
constexpr uint32_t PMAT = tag("PMAT"), PVTX = tag("PVTX"), PTRI = tag("PTRI"), PSTP = tag("PSTP"),
                   PEX1 = tag("PEX1"), PEX2 = tag("PEX2"), PEND = tag("PEND");
static_assert(PMAT == 0x54414D50);

// The smallest stored material: the record and four empty texture kinds.
constexpr uint32_t MIN_MATERIAL_SIZE = Material::RECORD_SIZE + 4 * Material::STAGES;

// Byte offset of the two 16-bit register offsets inside a skinned (format 7) vertex.
constexpr uint32_t SKINNED_REGISTER_OFFSET = 48;

// One vertex as little-endian words: 32-bit values, except the skinned format's two 16-bit
// register offsets.
void put_vertex(bytes::Writer& out, const uint8_t* v, int32_t format, int32_t stride) {
  for (int32_t at = 0; at < stride; at += 4) {
    if (format == 7 && uint32_t(at) == SKINNED_REGISTER_OFFSET) {
      uint16_t a, b;
      std::memcpy(&a, v + at, 2);
      std::memcpy(&b, v + at + 2, 2);
      out.u16(a);
      out.u16(b);
    } else {
      uint32_t w;
      std::memcpy(&w, v + at, 4);
      out.u32(w);
    }
  }
}

void get_vertex(bytes::Reader& in, uint8_t* v, int32_t format, int32_t stride) {
  for (int32_t at = 0; at < stride; at += 4) {
    if (format == 7 && uint32_t(at) == SKINNED_REGISTER_OFFSET) {
      const uint16_t a = in.u16(), b = in.u16();
      std::memcpy(v + at, &a, 2);
      std::memcpy(v + at + 2, &b, 2);
    } else {
      const uint32_t w = in.u32();
      std::memcpy(v + at, &w, 4);
    }
  }
}

}  // namespace

void Plane::write_tagged(bytes::Writer& out) const {
  const Plane& g = is_instance && source ? *source : *this;
  out.u32(uint32_t(uint8_t(g.vertex_format)));
  out.u32(frame_count);
  for (int32_t i = 0; i < frame_count; ++i)
    for (const auto& row : frames[i].local.m)
      for (float f : row) out.f32(f);
  out.u32(PMAT);
  out.u32(uint32_t(material_count));
  for (int32_t i = 0; i < material_count; ++i) materials[i].write(out);
  out.u32(PVTX);
  out.u32(uint32_t(in_world_space));
  int32_t stride = 0;
  const uint8_t* vertices = g.get_vertices(&stride);
  const int32_t n = vertices ? g.vertex_count : 0;
  out.u32(uint32_t(n));
  for (int32_t i = 0; i < n; ++i)
    put_vertex(out, vertices + size_t(i) * size_t(stride), g.vertex_format, stride);
  out.u32(PTRI);
  out.u32(g.mixed_primitives);
  out.u32(uint32_t(g.triangle_count));
  for (int32_t i = 0; i < g.triangle_count * 3; ++i) out.u16(g.triangles[i]);
  for (int32_t i = 0; i < g.triangle_count; ++i) out.u16(g.triangle_materials[i]);
  out.u32(PSTP);
  out.u32(g.has_strips);
  if (g.has_strips) {
    out.u32(g.strip_primitive_total);
    for (int32_t j = 0; j < material_count; ++j)
      out.u16(g.strip_lengths && j < g.material_capacity ? g.strip_lengths[j] : 0);
    out.u32(uint32_t(g.strip_index_count));
    for (int32_t i = 0; i < g.strip_index_count; ++i) out.u16(g.strip_indices[i]);
    out.u32(g.use_strips);
  }
  out.u32(PEX1);
  out.u32(0);
  out.u32(PEX2);
  out.u32(0);
  out.u32(PEND);
}

int Plane::write_tagged(File& file) const {
  std::vector<uint8_t> block;
  bytes::Writer out(block);
  write_tagged(out);
  return file.write(block.data(), block.size()) ? 1 : 0;
}

// True when the next word is the tag; a block that ends early is refused on the way.
bool Plane::expect_tag(bytes::Reader& in, uint32_t wanted, const char* file_name) {
  const uint32_t got = in.u32();
  if (!in.ok()) {
    refuse_block(file_name, "the block is cut short");
    return false;
  }
  return got == wanted;
}

void Plane::refuse_block(const char* file_name, const char* fault) {
  free();
  error_reporter.warn("Invalid mesh block in %s: %s", file_name && file_name[0] ? file_name : "(memory)",
                      fault);
}

int Plane::read_tagged(bytes::Reader& in, const char* file_name, int asynchronous) {
  const uint32_t format = in.u32();
  const uint32_t frame_number = in.u32();
  if (!in.ok()) {
    refuse_block(file_name, "the block is cut short");
    return 0;
  }
  if (format < 1 || format > uint32_t(FORMATS)) {
    refuse_block(file_name, "unknown vertex format");
    return 0;
  }
  if (frame_number > 255 || !in.has(size_t(frame_number) * 64)) {
    refuse_block(file_name, "the frame count does not fit the block");
    return 0;
  }
  init(0, 0, 0, int32_t(frame_number));
  for (uint32_t i = 0; i < frame_number; ++i) {
    for (auto& row : frames[i].local.m)
      for (float& f : row) f = in.f32();
    frames[i].invalidate();
  }

  if (!expect_tag(in, PMAT, file_name)) return 0;
  const uint32_t m = in.u32();
  if (!in.ok() || m > 0xFFFF || !in.has(size_t(m) * MIN_MATERIAL_SIZE)) {
    refuse_block(file_name, "the material count does not fit the block");
    return 0;
  }
  add_materials(int32_t(m));
  for (uint32_t i = 0; i < m; ++i) {
    const char* fault = nullptr;
    if (!materials[i].read(in, asynchronous, &fault)) {
      refuse_block(file_name, fault);
      return 0;
    }
  }

  if (!expect_tag(in, PVTX, file_name)) return 0;
  // The stored format holds, whatever this plane had before (no conversion: nothing to convert).
  for (auto& a : vertex_arrays) plane_alloc::release(a);
  vertex_count = vertex_capacity = 0;
  vertex_format = int8_t(format);
  in_world_space = int32_t(in.u32());
  const uint32_t n = in.u32();
  const int32_t stride = stride_of(vertex_format);
  if (!in.ok() || n > 0xFFFF || !in.has(size_t(n) * size_t(stride))) {
    refuse_block(file_name, "the vertex count does not fit the block");
    return 0;
  }
  add_vertices(int32_t(n));
  for (uint32_t i = 0; i < n; ++i)
    get_vertex(in, current_array() + size_t(i) * size_t(stride), format, stride);

  if (!expect_tag(in, PTRI, file_name)) return 0;
  mixed_primitives = uint8_t(in.u32() ? 1 : 0);
  const uint32_t k = in.u32();
  if (!in.ok() || k > 0x7FFFFFF || !in.has(size_t(k) * 8)) {
    refuse_block(file_name, "the triangle count does not fit the block");
    return 0;
  }
  add_triangles(int32_t(k));
  for (uint32_t i = 0; i < k * 3; ++i) triangles[i] = in.u16();
  for (uint32_t i = 0; i < k; ++i) triangle_materials[i] = in.u16();
  for (uint32_t i = 0; i < k; ++i) {
    const uint16_t* t = triangles + size_t(i) * 3;
    const bool point = t[1] == NONE && t[2] == NONE;
    const bool line = !point && t[2] == NONE;
    if (t[0] >= n || (!point && t[1] >= n) || (!point && !line && t[2] >= n)) {
      refuse_block(file_name, "a triangle names a vertex beyond the vertex count");
      return 0;
    }
    if ((point || line) && !mixed_primitives) {
      refuse_block(file_name, "a line or point without the mixed-primitives flag");
      return 0;
    }
    if (triangle_materials[i] != NONE && triangle_materials[i] >= m) {
      refuse_block(file_name, "a triangle names a material beyond the material count");
      return 0;
    }
  }

  if (!expect_tag(in, PSTP, file_name)) return 0;
  if (in.u32()) {
    in.u32();  // the stored total is rebuilt from the lengths
    std::vector<uint16_t> lengths(m);
    uint64_t indices = 0;
    for (uint32_t j = 0; j < m; ++j) {
      lengths[j] = in.u16();
      if (lengths[j] > 0) indices += uint64_t(lengths[j]) + 2;
    }
    if (!in.ok() || !in.has(size_t(indices) * 2 + 4)) {
      refuse_block(file_name, "the strip lengths do not fit the block");
      return 0;
    }
    for (uint32_t j = 0; j < m; ++j) add_strip_indices(int32_t(j), lengths[j]);
    if (m == 0) has_strips = 1;
    const uint32_t count = in.u32();
    if (count != indices || !in.has(size_t(count) * 2)) {
      refuse_block(file_name, "the strip index count does not match the strip lengths");
      return 0;
    }
    for (uint32_t i = 0; i < count; ++i) {
      strip_indices[i] = in.u16();
      if (strip_indices[i] >= n) {
        refuse_block(file_name, "a strip names a vertex beyond the vertex count");
        return 0;
      }
    }
    set_use_strips(in.u32() ? 1 : 0);
  }
  if (!expect_tag(in, PEX1, file_name)) return 0;
  in.u32();
  if (!expect_tag(in, PEX2, file_name)) return 0;
  in.u32();
  if (!expect_tag(in, PEND, file_name)) return 0;
  if (!in.ok()) {
    refuse_block(file_name, "the block is cut short");
    return 0;
  }
  mark_changed(CHANGE_ALL);
  return 1;
}

int Plane::read_tagged(FileMem& image, int asynchronous) {
  if (image.has_cursor && image.data) {
    const int64_t at = image.cursor;
    if (at < 0 || at > int64_t(image.data_size)) {
      refuse_block(image.name, "the block is cut short");
      return 0;
    }
    bytes::Reader in(image.data + at, size_t(image.data_size - uint32_t(at)));
    const int ok = read_tagged(in, image.name, asynchronous);
    image.seek(int64_t(in.pos()), 1);
    return ok;
  }
  // An image over an open file: the rest of the file is read and parsed.
  const int64_t at = image.tell(), size = image.size();
  std::vector<uint8_t> rest(size_t(size > at ? size - at : 0));
  if (!rest.empty()) image.read(rest.data(), rest.size());
  bytes::Reader in(rest.data(), rest.size());
  const int ok = read_tagged(in, image.name, asynchronous);
  image.seek(at + int64_t(in.pos()), 0);
  return ok;
}
