/*
 * Serialises a MeshBlock as a vertex format and frame list followed by tagged sections, and seeds
 * the mesh_block fuzz target with small samples. The section order is fixed and later parts lean
 * on earlier counts: the strip lengths, for one, are as many as the materials. The seeding step
 * starts from a sample quad, alters its strips or triangles, and hands the serialised bytes to the
 * Builder.
 */
#include "tools/build_data/mesh_block_writer.h"

#include <cstring>

#include "tools/build_data/builder.h"

namespace build_data {

namespace {

// The first character takes the lowest byte, so "PMAT" gives 0x54414D50. The uint8_t casts keep a
// signed char from spreading its sign bit over the higher bytes.
uint32_t tag(const char* t) {
  return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
         uint32_t(uint8_t(t[3])) << 24;
}

uint32_t bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

}  // namespace

uint32_t mesh_block_stride(uint32_t format) {
  static const uint32_t strides[9] = {0, 36, 60, 28, 24, 72, 20, 72, 40};
  return format <= 8 ? strides[format] : 0;
}

Bytes write_mesh_block(const MeshBlock& b) {
  ByteWriter out;
  out.u32(b.vertex_format);
  out.u32(uint32_t(b.frames.size()));
  for (const auto& m : b.frames)
    for (float f : m) out.f32(f);
  out.u32(tag("PMAT"));
  out.u32(uint32_t(b.materials.size()));
  for (const MeshBlockMaterial& m : b.materials) {
    out.u32(m.diffuse);
    out.u32(m.ambient);
    out.u32(m.specular);
    out.u32(m.emissive);
    out.f32(m.power);
    out.u32(m.reflection_colour);
    out.f32(m.reflection);
    out.u32(m.colour);
    out.i32(m.state_d);
    out.fill(16, 0);  // texture slots
    out.u32(m.stage_mode);
    out.u32(m.render_mode);
    out.u32(m.state_c);
    out.i32(m.pass);
    out.fill(16, 0);  // frame times
    for (int s = 0; s < 4; ++s) {
      // The name field follows only a non-zero kind, so the size of a material record varies with
      // its textures.
      out.u32(m.texture_kinds[size_t(s)]);
      if (m.texture_kinds[size_t(s)]) out.fixed(m.texture_names[size_t(s)], 33);
    }
  }
  const uint32_t words = mesh_block_stride(b.vertex_format) / 4;
  // A partial vertex at the end is dropped: format 1 has 9 words, so 20 words give 2 vertices and
  // 18 written words. An unknown format gives 0 words, which must not become the divisor, and
  // writes no vertices.
  const uint32_t vertices = words ? uint32_t(b.vertex_words.size()) / words : 0;
  out.u32(tag("PVTX"));
  out.u32(b.in_world_space);
  out.u32(vertices);
  for (uint32_t i = 0; i < vertices * words; ++i) out.u32(b.vertex_words[i]);
  out.u32(tag("PTRI"));
  out.u32(b.mixed_primitives);
  out.u32(uint32_t(b.triangles.size()));
  for (const auto& t : b.triangles)
    for (uint16_t v : t) out.u16(v);
  for (size_t i = 0; i < b.triangles.size(); ++i)
    out.u16(i < b.triangle_materials.size() ? b.triangle_materials[i] : 0);
  out.u32(tag("PSTP"));
  out.u32(b.has_strips ? 1 : 0);
  if (b.has_strips) {
    // The sum of the lengths is not the number of indices, which follows separately: "strips.blk"
    // has 2 and 4.
    uint32_t total = 0;
    for (uint16_t l : b.strip_lengths) total += l;
    out.u32(total);
    for (size_t j = 0; j < b.materials.size(); ++j)
      out.u16(j < b.strip_lengths.size() ? b.strip_lengths[j] : 0);
    out.u32(uint32_t(b.strip_indices.size()));
    for (uint16_t i : b.strip_indices) out.u16(i);
    out.u32(b.use_strips);
  }
  out.u32(tag("PEX1"));
  out.u32(0);
  out.u32(tag("PEX2"));
  out.u32(0);
  out.u32(tag("PEND"));
  // bytes is a member, so a plain return would copy it.
  return std::move(out.bytes);
}

MeshBlock sample_quad_block(uint32_t format) {
  MeshBlock b;
  b.vertex_format = format;
  b.frames.push_back({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  b.materials.resize(1);
  const uint32_t words = mesh_block_stride(format) / 4;
  const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (const auto& c : corners) {
    // Needs a format from 1 to 8: with any other the vertex has no words to take x and y.
    std::vector<uint32_t> v(words, 0);
    v[0] = bits(c[0]);
    v[1] = bits(c[1]);
    // Formats with a normal after the position (1, 2, 5) face +z.
    if (format == 1 || format == 2 || format == 5) v[5] = bits(1.0f);
    b.vertex_words.insert(b.vertex_words.end(), v.begin(), v.end());
  }
  b.triangles = {{0, 2, 1}, {1, 2, 3}};
  b.triangle_materials = {0, 0};
  return b;
}

void step_mesh_blocks(Builder& b) {
  // Only fuzz seeds: the scene files that hold mesh blocks come with the world.
  for (uint32_t format = 1; format <= 8; ++format)
    b.seed("mesh_block", "quad" + std::to_string(format) + ".blk",
           write_mesh_block(sample_quad_block(format)));
  MeshBlock strips = sample_quad_block(1);
  strips.materials.resize(2);
  strips.materials[1].texture_kinds = {1, 0, 2, 0};
  strips.materials[1].texture_names = {"TEST", "", "SKY1", ""};
  strips.triangle_materials = {0, 1};
  strips.has_strips = true;
  strips.strip_lengths = {0, 2};
  // Read as a strip, 0 2 1 3 gives (0, 2, 1) and, with the odd triangle turned, (1, 2, 3): the two
  // triangles of the quad.
  strips.strip_indices = {0, 2, 1, 3};
  strips.use_strips = 1;
  b.seed("mesh_block", "strips.blk", write_mesh_block(strips));
  MeshBlock mixed = sample_quad_block(4);
  mixed.mixed_primitives = 1;
  // The entries name three, two and one vertices; 0xFFFF fills the places left over.
  mixed.triangles = {{0, 1, 2}, {1, 3, 0xFFFF}, {3, 0xFFFF, 0xFFFF}};
  mixed.triangle_materials = {0, 0, 0xFFFF};
  b.seed("mesh_block", "mixed.blk", write_mesh_block(mixed));
}

}  // namespace build_data
