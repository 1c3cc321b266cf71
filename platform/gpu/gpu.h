// The graphics stand-in: a Direct3D 8 shaped interface of our own over a backend chosen at start-up.
// Backends: OpenGL (4.5 compatibility profile through SDL2) and a recording one for unit tests.
//
// Conventions kept from the engine: left-handed coordinates with row vectors, depth 0..1, colours
// as 0xAARRGGBB, pre-transformed (XYZRHW) vertices in render-target pixels with pixel centres on
// integer coordinates, surface rows stored top row first.
//
// Objects are reference counted: create and get calls hand out one reference, `release` drops one
// and deletes the object at zero.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gpu/gpu_types.h"

class GpuDevice;

class GpuResource {
 public:
  virtual ~GpuResource();
  virtual uint32_t add_ref() { return ++refs_; }
  virtual uint32_t release();
  virtual uint32_t get_type() const = 0;
  uint32_t get_pool() const { return pool_; }
  GpuDevice* get_device() const { return device_; }
  uint32_t ref_count() const { return refs_; }

 protected:
  // An implicit resource (back buffer, automatic depth-stencil, texture level) belongs to its owner:
  // it holds no reference on the device and does not count as a default-pool resource.
  GpuResource(GpuDevice* device, uint32_t pool, bool implicit = false);

 private:
  GpuDevice* device_;
  uint32_t pool_;
  bool implicit_;
  uint32_t refs_ = 1;
};

// A vertex or an index buffer: locked for writing, then drawn from.
class GpuBuffer : public GpuResource {
 public:
  virtual GpuResult lock(uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags) = 0;
  virtual GpuResult unlock() = 0;
  virtual GpuResult get_desc(GpuBufferDesc* desc) = 0;

 protected:
  using GpuResource::GpuResource;
};

class GpuVertexBuffer : public GpuBuffer {
 public:
  uint32_t get_type() const override { return D3DRTYPE_VERTEXBUFFER; }

 protected:
  using GpuBuffer::GpuBuffer;
};

class GpuIndexBuffer : public GpuBuffer {
 public:
  uint32_t get_type() const override { return D3DRTYPE_INDEXBUFFER; }

 protected:
  using GpuBuffer::GpuBuffer;
};

// A two-dimensional image: a back buffer, a depth-stencil surface, an image surface in system
// memory or one level of a texture.
class GpuSurface : public GpuResource {
 public:
  uint32_t get_type() const override { return D3DRTYPE_SURFACE; }
  virtual GpuResult get_desc(GpuSurfaceDesc* desc) = 0;
  // Locks the whole surface, or `rect` of it when given; rows are `pitch` bytes apart, top row first.
  virtual GpuResult lock_rect(GpuLockedRect* locked, const GpuRect* rect, uint32_t flags) = 0;
  virtual GpuResult unlock_rect() = 0;

 protected:
  using GpuResource::GpuResource;
};

class GpuBaseTexture : public GpuResource {
 public:
  virtual uint32_t get_level_count() = 0;

 protected:
  using GpuResource::GpuResource;
};

class GpuTexture : public GpuBaseTexture {
 public:
  uint32_t get_type() const override { return D3DRTYPE_TEXTURE; }
  virtual GpuResult get_level_desc(uint32_t level, GpuSurfaceDesc* desc) = 0;
  // The surface of a level; it holds a reference on the texture until released.
  virtual GpuResult get_surface_level(uint32_t level, GpuSurface** surface) = 0;
  virtual GpuResult lock_rect(uint32_t level, GpuLockedRect* locked, const GpuRect* rect, uint32_t flags) = 0;
  virtual GpuResult unlock_rect(uint32_t level) = 0;

 protected:
  using GpuBaseTexture::GpuBaseTexture;
};

// A cube map: six faces (D3DCUBEMAP_FACE_POSITIVE_X 0 .. D3DCUBEMAP_FACE_NEGATIVE_Z 5) of one level
// chain, filled through face-and-level locks.
class GpuCubeTexture : public GpuBaseTexture {
 public:
  uint32_t get_type() const override { return D3DRTYPE_CUBETEXTURE; }
  virtual GpuResult get_level_desc(uint32_t level, GpuSurfaceDesc* desc) = 0;
  virtual GpuResult lock_rect(uint32_t face, uint32_t level, GpuLockedRect* locked, const GpuRect* rect,
                              uint32_t flags) = 0;
  virtual GpuResult unlock_rect(uint32_t face, uint32_t level) = 0;

 protected:
  using GpuBaseTexture::GpuBaseTexture;
};

// The device: states, resources, drawing and presentation.
class GpuDevice {
 public:
  virtual ~GpuDevice() = default;
  uint32_t add_ref() { return ++refs_; }
  uint32_t release();

  // Cooperative level: D3D_OK, D3DERR_DEVICELOST while lost, D3DERR_DEVICENOTRESET when a reset may run.
  virtual GpuResult test_cooperative_level() = 0;
  // Reset needs every default-pool resource and every extra reference on the back buffer and the
  // automatic depth-stencil surface released first.
  virtual GpuResult reset(GpuPresentParams* params) = 0;
  virtual GpuResult present() = 0;
  virtual GpuResult get_device_caps(GpuCaps* caps) = 0;
  GpuResult get_creation_parameters(GpuCreationParameters* out) const {
    if (!out) return D3DERR_INVALIDCALL;
    *out = creation_;
    return D3D_OK;
  }
  virtual GpuResult get_back_buffer(uint32_t index, uint32_t type, GpuSurface** surface) = 0;
  virtual GpuResult get_depth_stencil_surface(GpuSurface** surface) = 0;
  virtual GpuResult get_render_target(GpuSurface** surface) = 0;
  // Draws into `colour` (a back buffer or a render-target texture level) with `depth` (may be null).
  virtual GpuResult set_render_target(GpuSurface* colour, GpuSurface* depth) = 0;
  // Copies the image last presented (after the gamma ramp) into an A8R8G8B8 image surface.
  virtual GpuResult get_front_buffer(GpuSurface* destination) = 0;
  virtual void set_gamma_ramp(uint32_t flags, const GpuGammaRamp* ramp) = 0;
  virtual void get_gamma_ramp(GpuGammaRamp* ramp) = 0;

  virtual GpuResult create_vertex_buffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                         GpuVertexBuffer** buffer) = 0;
  virtual GpuResult create_index_buffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                        GpuIndexBuffer** buffer) = 0;
  virtual GpuResult create_texture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                   uint32_t format, uint32_t pool, GpuTexture** texture) = 0;
  virtual GpuResult create_cube_texture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format,
                                        uint32_t pool, GpuCubeTexture** texture) = 0;
  virtual GpuResult create_depth_stencil_surface(uint32_t width, uint32_t height, uint32_t format,
                                                 uint32_t multisample, GpuSurface** surface) = 0;
  virtual GpuResult create_image_surface(uint32_t width, uint32_t height, uint32_t format,
                                         GpuSurface** surface) = 0;

  virtual GpuResult begin_scene() = 0;
  virtual GpuResult end_scene() = 0;
  // Clears the viewport (or the given rectangles of it) of the current targets.
  virtual GpuResult clear(uint32_t count, const GpuRect* rects, uint32_t flags, uint32_t colour, float z,
                          uint32_t stencil) = 0;

  virtual GpuResult set_render_state(uint32_t state, uint32_t value) = 0;
  virtual GpuResult get_render_state(uint32_t state, uint32_t* value) = 0;
  virtual GpuResult set_texture_stage_state(uint32_t stage, uint32_t type, uint32_t value) = 0;
  virtual GpuResult get_texture_stage_state(uint32_t stage, uint32_t type, uint32_t* value) = 0;
  virtual GpuResult set_texture(uint32_t stage, GpuBaseTexture* texture) = 0;
  virtual GpuResult get_texture(uint32_t stage, GpuBaseTexture** texture) = 0;
  virtual GpuResult set_transform(uint32_t type, const GpuMatrix* matrix) = 0;
  virtual GpuResult get_transform(uint32_t type, GpuMatrix* matrix) = 0;
  virtual GpuResult set_viewport(const GpuViewport* viewport) = 0;
  virtual GpuResult get_viewport(GpuViewport* viewport) = 0;
  virtual GpuResult set_light(uint32_t index, const GpuLight* light) = 0;
  virtual GpuResult get_light(uint32_t index, GpuLight* light) = 0;
  virtual GpuResult light_enable(uint32_t index, int32_t enable) = 0;
  virtual GpuResult get_light_enable(uint32_t index, int32_t* enable) = 0;
  virtual GpuResult set_material(const GpuMaterial* material) = 0;
  virtual GpuResult get_material(GpuMaterial* material) = 0;
  virtual GpuResult set_clip_plane(uint32_t index, const float* plane) = 0;
  virtual GpuResult get_clip_plane(uint32_t index, float* plane) = 0;
  // The serial number of the latest change to any of the state groups (bits of GpuStateGroup, see
  // gpu_device_state.h); it grows with every change, so equal numbers mean nothing of them changed.
  virtual uint64_t state_serial(uint32_t groups) const = 0;

  virtual GpuResult set_stream_source(uint32_t stream, GpuVertexBuffer* buffer, uint32_t stride) = 0;
  // Indices drawn next are relative to `base_vertex`.
  virtual GpuResult set_indices(GpuIndexBuffer* buffer, uint32_t base_vertex) = 0;
  // An FVF code (bit 0 clear) selects the fixed-function pipeline; a handle from create_vertex_shader
  // (bit 0 set) selects that shader.
  virtual GpuResult set_vertex_shader(uint32_t fvf_or_handle) = 0;
  virtual GpuResult get_vertex_shader(uint32_t* fvf_or_handle) = 0;
  // A vertex shader: the declaration of stream 0 and the GLSL body (see gpu_shader_glsl.h).
  virtual GpuResult create_vertex_shader(const GpuVertexElement* declaration, uint32_t element_count,
                                         const char* glsl_body, uint32_t usage, uint32_t* handle) = 0;
  virtual GpuResult delete_vertex_shader(uint32_t handle) = 0;
  virtual GpuResult set_vertex_shader_constant(uint32_t reg, const float* data, uint32_t count) = 0;
  // A pixel shader from a ps.1.x token stream of `token_count` 32-bit tokens.
  virtual GpuResult create_pixel_shader(const uint32_t* tokens, uint32_t token_count, uint32_t* handle) = 0;
  virtual GpuResult delete_pixel_shader(uint32_t handle) = 0;
  virtual GpuResult set_pixel_shader(uint32_t handle) = 0;
  virtual GpuResult get_pixel_shader(uint32_t* handle) = 0;
  virtual GpuResult set_pixel_shader_constant(uint32_t reg, const float* data, uint32_t count) = 0;

  virtual GpuResult draw_primitive(uint32_t type, uint32_t start_vertex, uint32_t primitive_count) = 0;
  virtual GpuResult draw_indexed_primitive(uint32_t type, uint32_t min_index, uint32_t vertex_count,
                                           uint32_t start_index, uint32_t primitive_count) = 0;

  // Stand-in only: the device becomes lost as when another program takes the screen.
  virtual void simulate_device_loss() = 0;
  // Stand-in only: while on, draws build what they need to be drawn quickly later without showing
  // anything (the OpenGL device, gpu_gl.h). Answers whether the device does so; others draw as ever.
  virtual bool set_warm_up(bool) { return false; }
  // Stand-in only: each time warming up goes on, the draws build one new program or combination
  // at most; this answers whether a draw was put off since, to be drawn again in the next round.
  virtual bool warm_up_put_off() const { return false; }

  // Default-pool resources alive (a reset needs none).
  int32_t live_default_resources() const { return live_default_; }

 protected:
  // Filled by the backend's create_device.
  GpuCreationParameters creation_;

 private:
  friend class GpuResource;
  uint32_t refs_ = 1;
  int32_t live_default_ = 0;
};

// The Direct3D object: adapters, their modes, format checks, caps and device creation.
class GpuDirect3D {
 public:
  virtual ~GpuDirect3D() = default;
  void release() { delete this; }
  virtual uint32_t get_adapter_count() = 0;
  virtual uint32_t get_adapter_mode_count(uint32_t adapter) = 0;
  virtual GpuResult enum_adapter_modes(uint32_t adapter, uint32_t mode, GpuDisplayMode* out) = 0;
  virtual GpuResult get_adapter_display_mode(uint32_t adapter, GpuDisplayMode* out) = 0;
  virtual GpuResult check_device_type(uint32_t adapter, uint32_t device_type, uint32_t display_format,
                                      uint32_t back_buffer_format, int32_t windowed) = 0;
  virtual GpuResult check_device_format(uint32_t adapter, uint32_t device_type, uint32_t adapter_format,
                                        uint32_t usage, uint32_t resource_type, uint32_t format) = 0;
  virtual GpuResult check_depth_stencil_match(uint32_t adapter, uint32_t device_type, uint32_t adapter_format,
                                              uint32_t render_target_format, uint32_t depth_format) = 0;
  virtual GpuResult get_device_caps(uint32_t adapter, uint32_t device_type, GpuCaps* caps) = 0;
  virtual GpuResult get_adapter_identifier(uint32_t adapter, uint32_t flags, GpuAdapterIdentifier* out) = 0;
  virtual GpuResult create_device(uint32_t adapter, uint32_t device_type, void* focus_window,
                                  uint32_t behaviour_flags, GpuPresentParams* params, GpuDevice** device) = 0;
};

enum class GpuBackend { opengl, recording };

// Chooses the backend used by the next gpu_create_direct3d (the default is OpenGL).
void gpu_select_backend(GpuBackend backend);
GpuBackend gpu_selected_backend();
// Opens the stand-in's Direct3D object; null when the backend cannot start.
GpuDirect3D* gpu_create_direct3d();

// The name of a result code ("D3DERR_DEVICELOST"), or null for an unknown code.
const char* gpu_error_name(GpuResult result);

// Why the last failed call failed, when it had more to say than its result code (a missing
// OpenGL context, a program the driver refused with its log); empty otherwise.
const std::string& gpu_last_error();
// Kept by the backends for gpu_last_error.
void gpu_set_last_error(std::string text);
