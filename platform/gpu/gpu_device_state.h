// The part of a device both backends share: every state is stored here and answered by the getters,
// with the bookkeeping a backend needs to send only what changed.
//
// States fall into groups, each with its own serial number, raised only when a value of the group
// really changes; setting a value to what it already is changes nothing. A change to a state that
// shapes generated code (stage operations, texture kinds, lights on and their kinds, fog on...) raises
// `code_changed_` as well.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gpu/gpu.h"

class GpuMemSurface;

enum GpuStateGroup : uint32_t {
  GPU_GROUP_TRANSFORM = 0,  // world, view, projection and texture matrices
  GPU_GROUP_VIEWPORT = 1,
  GPU_GROUP_LIGHTS = 2,
  GPU_GROUP_MATERIAL = 3,                                   // the material and the ambient colour
  GPU_GROUP_STAGE0 = 4,                                     // + stage: a stage's texture and bump values
  GPU_GROUP_SAMPLER0 = GPU_GROUP_STAGE0 + gpu_stage_count,  // + stage: filters, addressing, border
  GPU_GROUP_BLEND_DEPTH = GPU_GROUP_SAMPLER0 + 4,           // depth, stencil, blend, writes, culling, fill
  GPU_GROUP_FOG,
  GPU_GROUP_CLIP,
  GPU_GROUP_PIXEL,  // alpha test and texture factor
  GPU_GROUP_POINT,
  GPU_GROUP_VS_CONSTANTS,
  GPU_GROUP_PS_CONSTANTS,
  gpu_state_group_count
};
static_assert(gpu_state_group_count <= 32, "groups are bits of one word");

constexpr uint32_t gpu_group_bit(uint32_t group) {
  return 1u << group;
}
constexpr uint32_t gpu_all_groups = (1u << gpu_state_group_count) - 1u;

class GpuDeviceState : public GpuDevice {
 public:
  GpuDeviceState();
  ~GpuDeviceState() override;

  GpuResult get_back_buffer(uint32_t index, uint32_t type, GpuSurface** surface) override;
  GpuResult get_depth_stencil_surface(GpuSurface** surface) override;
  GpuResult get_render_target(GpuSurface** surface) override;

  GpuResult set_render_state(uint32_t state, uint32_t value) override;
  GpuResult get_render_state(uint32_t state, uint32_t* value) override;
  GpuResult set_texture_stage_state(uint32_t stage, uint32_t type, uint32_t value) override;
  GpuResult get_texture_stage_state(uint32_t stage, uint32_t type, uint32_t* value) override;
  GpuResult set_texture(uint32_t stage, GpuBaseTexture* texture) override;
  GpuResult get_texture(uint32_t stage, GpuBaseTexture** texture) override;
  GpuResult set_transform(uint32_t type, const GpuMatrix* matrix) override;
  GpuResult get_transform(uint32_t type, GpuMatrix* matrix) override;
  GpuResult set_viewport(const GpuViewport* viewport) override;
  GpuResult get_viewport(GpuViewport* viewport) override;
  GpuResult set_light(uint32_t index, const GpuLight* light) override;
  GpuResult get_light(uint32_t index, GpuLight* light) override;
  GpuResult light_enable(uint32_t index, int32_t enable) override;
  GpuResult get_light_enable(uint32_t index, int32_t* enable) override;
  GpuResult set_material(const GpuMaterial* material) override;
  GpuResult get_material(GpuMaterial* material) override;
  GpuResult set_clip_plane(uint32_t index, const float* plane) override;
  GpuResult get_clip_plane(uint32_t index, float* plane) override;
  uint64_t state_serial(uint32_t groups) const override;
  GpuResult set_stream_source(uint32_t stream, GpuVertexBuffer* buffer, uint32_t stride) override;
  GpuResult set_indices(GpuIndexBuffer* buffer, uint32_t base_vertex) override;
  GpuResult set_vertex_shader(uint32_t fvf_or_handle) override;
  GpuResult get_vertex_shader(uint32_t* fvf_or_handle) override;
  GpuResult set_vertex_shader_constant(uint32_t reg, const float* data, uint32_t count) override;
  GpuResult set_pixel_shader(uint32_t handle) override;
  GpuResult get_pixel_shader(uint32_t* handle) override;
  GpuResult set_pixel_shader_constant(uint32_t reg, const float* data, uint32_t count) override;
  void set_gamma_ramp(uint32_t flags, const GpuGammaRamp* ramp) override;
  void get_gamma_ramp(GpuGammaRamp* ramp) override;

  static constexpr uint32_t max_lights = 64;
  static constexpr uint32_t max_clip_planes = 6;
  static constexpr uint32_t vertex_constant_count = 96;
  static constexpr uint32_t pixel_constant_count = 8;
  static constexpr uint32_t world_matrix_count = 256;

 protected:
  struct LightSlot {
    GpuLight light;
    bool set = false;
    bool enabled = false;
  };

  // Device defaults of every state; `depth_on` is the ZENABLE default (automatic depth-stencil).
  void set_default_states(bool depth_on);
  // Drops the references on textures, stream and index buffers (before a reset and at destruction).
  void unbind_resources();
  // The implicit surfaces become the targets, each holding a reference; the viewport covers them.
  void bind_implicit_targets();
  // Drops the targets' references.
  void release_targets();
  // References on an implicit surface beyond the device's own and its binding as a target.
  uint32_t outside_refs(const GpuMemSurface* surface) const;
  // Checks a CLIPPLANEENABLE value against the planes the caps offer.
  static bool clip_planes_offered(const GpuCaps& caps, uint32_t value);

  // Marks groups changed: each gets a new serial number.
  void mark(uint32_t groups);

  uint32_t render_states_[gpu_render_state_count] = {};
  uint32_t stage_states_[gpu_stage_count][gpu_stage_state_count] = {};
  GpuBaseTexture* textures_[gpu_stage_count] = {};
  GpuMatrix view_, projection_;
  GpuMatrix texture_matrices_[gpu_stage_count];
  std::vector<GpuMatrix> world_matrices_;
  GpuViewport viewport_;
  LightSlot lights_[max_lights];
  GpuMaterial material_;
  float clip_planes_[max_clip_planes][4] = {};
  GpuVertexBuffer* stream_ = nullptr;
  uint32_t stream_stride_ = 0;
  GpuIndexBuffer* indices_ = nullptr;
  uint32_t base_vertex_ = 0;
  uint32_t vertex_shader_ = 0;
  uint32_t pixel_shader_ = 0;
  float vs_constants_[vertex_constant_count][4] = {};
  float ps_constants_[pixel_constant_count][4] = {};
  GpuGammaRamp gamma_;
  bool gamma_identity_ = true;

  GpuPresentParams params_;
  GpuMemSurface* back_ = nullptr;           // implicit back buffer
  GpuMemSurface* depth_ = nullptr;          // implicit depth-stencil surface, or null
  GpuMemSurface* colour_target_ = nullptr;  // holds a reference
  GpuMemSurface* depth_target_ = nullptr;   // holds a reference, or null

  // Groups changed since the backend last took them (it clears the bits it has sent).
  uint32_t changed_groups_ = gpu_all_groups;
  // The serial number of each group's last change.
  uint64_t group_serial_[gpu_state_group_count] = {};
  // A state that shapes generated code changed.
  bool code_changed_ = true;

 private:
  uint64_t serial_counter_ = 0;
};
