#include "engine3d/vertex_format.h"

#include "platform/gpu/gpu_types.h"

static constexpr VertexFormat vertex_formats[VERTEX_FORMAT_COUNT] = {
    {0, 1, 1, 1, 28, 0, 0x144},      // XYZRHW, diffuse, one 2D set: screen-space 2D
    {1, 1, 0, 0, 36, 12, 0x152},     // XYZ, normal, diffuse, one 2D set: lit mesh
    {2, 4, 0, 0, 60, 12, 0x452},     // XYZ, normal, diffuse, four 2D sets
    {3, 1, 0, 1, 28, 0, 0x10142},    // XYZ, diffuse, one 3D set
    {4, 1, 0, 1, 24, 0, 0x142},      // XYZ, diffuse, one 2D set: unlit mesh
    {5, 1, 0, 0, 72, 12, 0x540452},  // XYZ, normal, diffuse, one 2D and three 3D sets: dot3 bump mesh
    {6, 0, 0, 1, 20, 0, 0x62},       // XYZ, point size, diffuse: point sprites
    {7, 1, 0, 0, 72, 24, 0},         // shader-only skinned layout
    {8, 1, 0, 0, 40, 16, 0x156},     // XYZ with one blend weight, normal, diffuse, one 2D set
};

const VertexFormat& get_vertex_format(uint32_t id) {
  return vertex_formats[id];
}

uint32_t index_buffer_format() {
  return D3DFMT_INDEX16;
}
