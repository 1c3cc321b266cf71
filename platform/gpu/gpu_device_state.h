// The part of a device both backends share: every state is stored here and answered by the getters.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gpu/gpu.h"

class GpuDeviceState : public GpuDevice {
 public:
  GpuDeviceState();
  ~GpuDeviceState() override;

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
  // Raised by every state change, so a backend can tell when to apply states again.
  uint64_t state_serial_ = 1;
};
