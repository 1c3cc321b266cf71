// Vertex shaders linked from named fragments. The cache decides when a draw needs a shader, which
// fragments make it up, keeps every linked shader under a key of vertex format, flags, fog stage and
// light counts, and uploads its constants before use: fixed registers for matrices and material,
// named constants (registers asked of the shader's linker) for lights, fog and scattering. It also
// holds the sky's scattering values.
//
// Fixed registers: c0 (0, 0.5, 1, 1/ln 2); c1-c4 world x view x projection transposed; c5-c7 rows
// of the transposed world; c9 ambient; c10 camera position; c11 material ambient; c12 material
// diffuse; c13-c16 world x view transposed; c17-c19 rows of the transposed inverse world x view;
// c20 material specular; c21 material emissive; c22 material power. Skinned shaders (format 7) take
// their bone matrices from c17 on, three registers each.
#pragma once

#include <cstdint>

#include "engine3d/scatter_params.h"

class GpuDevice;
class ShaderLinker;
struct GpuLight;
struct GpuMatrix;
struct VertexFormat;

class ShaderCache {
 public:
  static constexpr int NAMED_CONSTANT_COUNT = 32;
  static constexpr int MAX_FRAGMENTS = 64;  // fragments of one shader, the end mark included
  static constexpr uint32_t NEEDS_SHADER_FLAGS = 0x4D;

  // Named constants, by index.
  enum : int {
    C_FOG_CONSTANT = 0,
    C_AMBIENT_COLOR,
    C_POINT_LIGHT_POSITION,
    C_POINT_LIGHT_ATTENUATION,
    C_POINT_LIGHT_AMBIENT,
    C_POINT_LIGHT_DIFFUSE,
    C_POINT_LIGHT_SPECULAR,
    C_DIRECTIONAL_LIGHT_DIRECTION,
    C_DIRECTIONAL_LIGHT_AMBIENT,
    C_DIRECTIONAL_LIGHT_DIFFUSE,
    C_DIRECTIONAL_LIGHT_SPECULAR,
    C_SPOT_LIGHT_POSITION,
    C_SPOT_LIGHT_DIRECTION,
    C_SPOT_LIGHT_ATTENUATION,
    C_SPOT_LIGHT_AMBIENT,
    C_SPOT_LIGHT_DIFFUSE,
    C_SPOT_LIGHT_SPECULAR,
    C_SPOT_LIGHT_FALLOFF,
    C_DOT3_LIGHT_DIRECTION,
    C_DOT3_LIGHT_DIFFUSE,
    C_SUN_DIRECTION,
    C_SUN_COLOR,
    C_F_HG,
    C_BETA1_PLUS_BETA2,
    C_ONE_OVER_BETA1_PLUS_BETA2,
    C_BETA_DASH_1,
    C_BETA_DASH_2,
    C_TERRAIN_REFLECTANCE,
    C_TERM_MULTPLIERS,
    C_TEXTURE_COORDINATE_TRANSFORMATION1_1,
    C_TEXTURE_COORDINATE_TRANSFORMATION1_2,
    C_CLIP_PLANE,
  };

  struct Entry {
    const VertexFormat* format;  // the vertex format it was linked for
    uint32_t flags;              // the applied flags word
    int32_t fog_stage;           // fog stage at link time
    ShaderLinker* linker;        // the linker that built it
    uint32_t handle;             // the device's vertex shader
    int32_t point_lights, directional_lights, spot_lights;
    uint32_t states;  // the render states that choose fragments (STATE_ bits)
  };

  // Render states that change the fragment list, kept in the key.
  enum : uint32_t {
    STATE_LIGHTING = 1,
    STATE_COLORVERTEX = 2,
    STATE_DIFFUSE_FROM_MATERIAL = 4,
    STATE_SPECULAR_FROM_MATERIAL = 8,
  };

  struct NamedConstant {
    int32_t index;
    const char* name;
    uint32_t reserved[2];
    float value[4];
  };

  ShaderCache();
  ~ShaderCache();
  ShaderCache(const ShaderCache&) = delete;
  ShaderCache& operator=(const ShaderCache&) = delete;

  // The shader for a draw, or null when none is needed or none could be linked (the FVF path).
  Entry* find_or_link(uint8_t format, uint32_t render_mode, uint32_t stage_mode, uint32_t flags);
  // Writes the entry's constants; call right after selecting its handle. Writes again to the same
  // entry on the same device send only the constants whose device state changed since.
  void upload_constants(Entry* entry);
  // Whether `entry` is the shader last written on the current device and the device state it
  // copies changed only in `groups` since (GpuStateGroup bits).
  bool uploaded_with_changes_in(const Entry* entry, uint32_t groups) const;
  // Keeps a named constant and writes it to the entry's shader (or the last one found or linked).
  void set_constant(Entry* entry, int index, const float value[4]);
  void set_sun_light(uint32_t light_index);
  void set_scatter_params(const ScatterParams& params);
  ScatterParams& scatter_params();
  // Deletes every shader (before a device reset); they link again on demand.
  void release_shaders();
  // As release_shaders, and frees the entry array (with the device).
  void destroy();

  // Links a new entry for the key; null on failure.
  Entry* link_entry(const VertexFormat* format, uint32_t flags, int32_t fog_stage, uint32_t states);
  // The fragment names of a new entry for the current device state, ending with null; counts the
  // lights it adds into the entry. Answers the number of names.
  int build_fragment_list(Entry* entry, const char** names, int capacity);
  // The name of a named constant.
  static const char* constant_name(int index);

  void upload_lights(Entry* entry);
  void upload_skinned_lights(Entry* entry, const GpuMatrix& view);
  void upload_scattering(Entry* entry);

  Entry** entries;
  int32_t capacity;
  int32_t count;
  Entry* last_entry;
  // The shader whose constants were last written, on which device, and the serial of each
  // constant group (CONSTANT_GROUPS, in bit order) at that write.
  static constexpr int CONSTANT_GROUP_COUNT = 5;
  const Entry* uploaded_entry = nullptr;
  const GpuDevice* uploaded_device = nullptr;
  uint64_t uploaded_serials[CONSTANT_GROUP_COUNT] = {};
  // The view and projection a skinned shader's matrices were last made from (it takes no world).
  float uploaded_view_projection[2][16] = {};
  int32_t sun_light;
  int32_t linker_state;  // 0 not tried, 1 the fragment files load, -1 they do not
  ScatterParams scatter;
  NamedConstant constants[NAMED_CONSTANT_COUNT];
};
