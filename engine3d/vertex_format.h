// The engine's nine vertex layouts, named by vertex format id 0 to 8.
#pragma once

#include <cstdint>

struct VertexFormat {
  uint8_t id;
  uint8_t tex_sets;        // texture coordinate sets
  uint8_t pretransformed;  // XYZRHW screen-space vertices (format 0 only)
  uint8_t unlit;           // no normal: lighting is not computed
  uint32_t stride;         // bytes per vertex
  uint32_t normal_offset;  // byte offset of the normal, 0 when none
  uint32_t fvf;            // FVF code; 0 for the layout used only through vertex shaders
};

constexpr uint32_t VERTEX_FORMAT_COUNT = 9;

// The entry of format `id` (0 to 8; not range checked).
const VertexFormat& get_vertex_format(uint32_t id);
// The format of every index buffer of the program (16-bit indices).
uint32_t index_buffer_format();
