// Writer of the tagged mesh block (frames, "PMAT" materials, "PVTX" vertices, "PTRI" triangles,
// "PSTP" strips, "PEX1", "PEX2", "PEND") in which scene files store whole meshes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/build_data/bytes.h"

namespace build_data {

struct MeshBlockMaterial {
  uint32_t diffuse = 0xFFF0F0F0, ambient = 0xFFF0F0F0, specular = 0, emissive = 0;
  float power = 0.0f;
  uint32_t reflection_colour = 0;
  float reflection = 0.0f;
  uint32_t colour = 0xFFFFFFFF;
  int32_t state_d = 0;
  uint32_t stage_mode = 1, render_mode = 0, state_c = 0;
  int32_t pass = 1;
  // Per stage: texture kind (0 none, 1 2D, 2 cube, 3 bump map) and name.
  std::array<uint32_t, 4> texture_kinds{};
  std::array<std::string, 4> texture_names;
};

struct MeshBlock {
  uint32_t vertex_format = 1;
  std::vector<std::array<float, 16>> frames;  // local matrices, row-major
  std::vector<MeshBlockMaterial> materials;
  uint32_t in_world_space = 0;
  // Vertices as 32-bit words, `stride / 4` per vertex (format 1: 9 words, 2: 15, 3: 7, 4: 6, 5: 18,
  // 6: 5, 7: 18, 8: 10).
  std::vector<uint32_t> vertex_words;
  uint32_t mixed_primitives = 0;
  std::vector<std::array<uint16_t, 3>> triangles;
  std::vector<uint16_t> triangle_materials;
  // Strips: one length per material, the indices of all strips back to back.
  bool has_strips = false;
  std::vector<uint16_t> strip_lengths;
  std::vector<uint16_t> strip_indices;
  uint32_t use_strips = 0;
};

// The stride of a vertex format in bytes (0 for an unknown one).
uint32_t mesh_block_stride(uint32_t format);
Bytes write_mesh_block(const MeshBlock& block);
// A unit quad of two triangles in the given format (positions and normals where it has them).
MeshBlock sample_quad_block(uint32_t format);

}  // namespace build_data
