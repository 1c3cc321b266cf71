// The fixed-function pipeline of the OpenGL stand-in as generated GLSL.
//
// A description holds only what changes the generated code (vertex format, light kinds, stage
// operations, texture kinds...); its key names it in the device's program cache. Values that do not
// change the code (colours, matrices, fog distances, the texture factor...) are uniforms the device
// sets after a state change.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gpu/gpu_types.h"

constexpr uint32_t gpu_ffp_texture_stages = 4;  // stages that sample a texture
constexpr uint32_t gpu_ffp_blend_stages = 8;    // stages of the combiner
constexpr uint32_t gpu_ffp_max_lights = 8;      // lights lit at once

// Texture kinds bound to a stage.
enum : uint8_t { GPU_FFP_TEX_NONE = 0, GPU_FFP_TEX_2D = 1, GPU_FFP_TEX_CUBE = 2 };
// Where a lit colour comes from (resolved against the vertex format).
enum : uint8_t { GPU_FFP_SRC_MATERIAL = 0, GPU_FFP_SRC_DIFFUSE = 1, GPU_FFP_SRC_SPECULAR = 2 };

// The device state the descriptions are made from.
struct GpuFfpState {
  const uint32_t* render_states = nullptr;                          // [gpu_render_state_count]
  const uint32_t (*stage_states)[gpu_stage_state_count] = nullptr;  // [gpu_stage_count]
  uint32_t fvf = 0;
  bool blend = false;   // one-weight vertex blend between world matrices 0 and 1
  bool points = false;  // points are drawn (a point list or point fill): they carry a size
  uint8_t texture_kind[gpu_ffp_texture_stages] = {};
  uint32_t light_count = 0;                     // enabled lights, in index order
  uint8_t light_type[gpu_ffp_max_lights] = {};  // D3DLIGHT_* of each
  uint8_t texcoords = 0;                        // bit n: the fragment side reads coordinate set n
};

struct GpuFfpVertexDesc {
  uint32_t fvf = 0;
  bool blend = false;
  bool lighting = false;
  bool specular = false;
  // With lighting, the enabled lights and their kinds (D3DLIGHT_*), in the order they are sent.
  uint8_t light_count = 0;
  uint8_t light_type[gpu_ffp_max_lights] = {};
  bool local_viewer = false;
  bool normalize = false;
  bool fog = false;
  uint8_t fog_mode = 0;  // with fog on, the vertex formula (D3DFOG_*): none when a table mode fogs per pixel
  bool range_fog = false;  // the vertex formula takes the distance from the eye, not the depth
  bool points = false;
  uint8_t clip_planes = 0;  // bit n: user clip plane n is on
  uint8_t texcoords = 0;    // bit n: coordinates of stage n are written
  uint8_t diffuse_src = 0, specular_src = 0, ambient_src = 0, emissive_src = 0;
  // Per texture stage written: coordinate generation (TEXCOORDINDEX high word >> 16), set, transform flags.
  uint8_t gen[gpu_ffp_texture_stages] = {};
  uint8_t set[gpu_ffp_texture_stages] = {};
  uint16_t transform[gpu_ffp_texture_stages] = {};

  std::string key() const;
};

struct GpuFfpStage {
  uint32_t colour_op = 0, colour_arg[3] = {}, alpha_op = 0, alpha_arg[3] = {}, result = 0;
  uint8_t texture = GPU_FFP_TEX_NONE;
  uint16_t transform = 0;  // TEXTURETRANSFORMFLAGS: COUNTn and PROJECTED
};

struct GpuFfpFragmentDesc {
  uint32_t stage_count = 0;  // stages before the first disabled one
  GpuFfpStage stages[gpu_ffp_blend_stages];
  bool specular = false;
  bool fog = false;
  uint8_t fog_table = 0;  // with fog on, the per-pixel formula (D3DFOG_*); none takes the vertex factor
  bool alpha_test = false;
  bool sprite = false;  // points sample their textures across the point

  std::string key() const;
  // Bit n: the program reads texture coordinate set n.
  uint8_t texcoords() const;
};

GpuFfpVertexDesc gpu_ffp_vertex_desc(const GpuFfpState& state);
// The per-pixel fog formula the render states ask for (D3DFOG_*; an unknown mode is none).
uint8_t gpu_fog_table_mode(const uint32_t* render_states);
GpuFfpFragmentDesc gpu_ffp_fragment_desc(const GpuFfpState& state);

// Uniforms of the fixed-function vertex program (besides those of every program):
//   mat4 u_world0, u_world1, u_view, u_proj; mat3 u_normal0, u_normal1 (inverse transposes of
//   world x view); mat4 u_texmat[4]; vec4 u_fog (start, end, density; the formula, by depth or
//   distance, is the description's);
//   vec4 u_light_pos[8], u_light_dir[8] (camera space), u_light_diffuse[8], u_light_specular[8],
//   u_light_ambient[8], u_light_atten[8] (attenuation 0, 1, 2, range), u_light_spot[8]
//   (cos(theta / 2), cos(phi / 2), falloff); vec4 u_mat_diffuse, u_mat_ambient, u_mat_specular,
//   u_mat_emissive; float u_mat_power; vec4 u_ambient.
std::string gpu_ffp_vertex_source(const GpuFfpVertexDesc& desc);
// Uniforms of the combiner: samplers u_tex0..3 (2D or cube by the description), vec4 u_tfactor,
// vec4 u_bump[8] (BUMPENVMAT00, 01, 10, 11), vec4 u_bump_l[8] (luminance scale, offset), plus
// those of gpu_glsl_fragment_head.
std::string gpu_ffp_fragment_source(const GpuFfpFragmentDesc& desc);

// Shared GLSL of every program. The vertex side writes v_diffuse, v_specular, the v_tex0..3 the
// fragment side reads and, with fog on, v_fog (the vertex fog factor) and v_depth (eye-space depth
// for table fog).
extern const char* const gpu_glsl_vertex_outputs;
// `out float gl_ClipDistance[n]` sized for the highest plane on, or nothing without planes.
std::string gpu_glsl_clip_distances(uint8_t planes);

// What a fragment program carries besides its colour.
struct GpuGlslFragmentOptions {
  bool samplers_2d = false;  // sampler2D u_tex0..3 with u_bound[4] for gpu_sample (pixel shaders)
  bool alpha_test = false;   // u_alpha_func, u_alpha_ref and the discard
  bool fog = false;          // u_fog_colour, u_fog_table (start, end, density)
  uint8_t fog_table = 0;     // the one per-pixel fog formula the program carries (D3DFOG_*), or none
  bool sprite = false;       // gpu_sample reads across the point
};
// Inputs and helpers of every fragment program (uniforms u_psc[8], u_tfactor and those of `options`).
std::string gpu_glsl_fragment_head(const GpuGlslFragmentOptions& options);
// Ends main(): alpha test on `colour`, fog, the output.
std::string gpu_glsl_fragment_tail(const GpuGlslFragmentOptions& options);
