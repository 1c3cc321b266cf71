/*
 * Stands in for a Direct3D 8 style driver: calls are written as text lines to the shared
 * gpu_recorder, and nothing is rendered. RecDirect3D answers adapter and format queries from the
 * recorder's lists and creates a RecDevice, which creates the buffers, textures and surfaces
 * backed by memory. A logged call adds its line before checking its arguments, so refused calls
 * show up in the log too. Many calls then look up their own name in the recorder's failures, which
 * lets a caller script an error, and the state setters pass on to GpuDeviceState, which holds the
 * state.
 */
#include "platform/gpu/gpu_recording.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/gpu/gpu_device_state.h"
#include "platform/gpu/gpu_formats.h"
#include "platform/gpu/gpu_memory_resources.h"
#include "platform/gpu/gpu_options.h"
#include "platform/gpu/gpu_pixel_shader.h"

// Shared by every class below and read afresh on each call, so a change to its caps, formats or
// failures takes effect at the next call, even on a device that already exists.
GpuRecorder gpu_recorder;

namespace {

// Formats one log line printf-style. Text beyond 255 characters is cut off, because vsnprintf
// keeps the last byte of the buffer for the terminator. The compiler does not check the arguments
// against the format here, so each call must match them by hand.
std::string line(const char* format, ...) {
  char buf[256];
  va_list args;
  va_start(args, format);
  vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  return buf;
}

bool contains(const std::vector<uint32_t>& v, uint32_t x) {
  return std::find(v.begin(), v.end(), x) != v.end();
}

// Capabilities put in place by GpuRecorder::reset. They describe a device with hardware transform
// and lighting, vertex shaders 1.1 and pixel shaders up to 1.4. Callers may overwrite
// gpu_recorder.caps afterwards.
GpuCaps recording_caps() {
  GpuCaps c;
  c.dev_caps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
  c.primitive_misc_caps = D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_TSSARGTEMP;
  c.texture_caps = D3DPTEXTURECAPS_CUBEMAP;
  c.texture_op_caps = 0x03FFFFFF;
  c.max_texture_width = c.max_texture_height = 2048;
  c.max_texture_blend_stages = 8;
  c.max_simultaneous_textures = 4;
  c.max_active_lights = 8;
  c.max_user_clip_planes = 6;
  c.max_vertex_blend_matrices = 4;
  c.max_point_size = 64.0f;
  c.max_primitive_count = 0xFFFFF;
  c.max_vertex_index = 0xFFFFF;
  c.max_streams = 1;
  c.vertex_shader_version = d3dvs_version(1, 1);
  c.max_vertex_shader_const = 96;
  c.pixel_shader_version = d3dps_version(1, 4);
  c.max_pixel_shader_value = 1.0f;
  return c;
}

// Works on a copy, so the adjust_caps hook runs on the recorder's caps afresh each time and its
// changes do not pile up. Both caps queries, the clip plane check and the pixel shader version
// check go through here, which keeps what is reported and what is enforced the same.
GpuCaps adjusted_caps() {
  GpuCaps c = gpu_recorder.caps;
  if (gpu_options.adjust_caps) gpu_options.adjust_caps(c);
  return c;
}

// A non-empty list in gpu_options replaces the recorder's list entirely; the two are not merged.
// Both depth checks in RecDirect3D use this, so they agree on what is offered.
const std::vector<uint32_t>& offered_depth_formats() {
  return gpu_options.depth_formats.empty() ? gpu_recorder.depth_formats : gpu_options.depth_formats;
}

// Vertex and index buffers whose locks are logged.
template <class Interface>
class RecBuffer final : public GpuMemBuffer<Interface> {
 public:
  RecBuffer(GpuDevice* d, uint32_t length, uint32_t usage, uint32_t format, uint32_t fvf, uint32_t pool,
            int id)
      : GpuMemBuffer<Interface>(d, length, usage, format, fvf, pool), id_(id) {}
  // A scripted failure is looked up under the same name that is logged, so vertex and index buffer
  // locks can be made to fail separately. In that case the base lock is not reached and *data is
  // not written here. The this-> is needed because the base class depends on the template
  // parameter.
  GpuResult lock(uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags) override {
    const char* name = this->get_type() == D3DRTYPE_VERTEXBUFFER ? "LockVertexBuffer" : "LockIndexBuffer";
    gpu_recorder.add(line("%s %d %u %u 0x%x", name, id_, offset, size, flags));
    if (GpuResult r = gpu_recorder.failure(name)) return r;
    return GpuMemBuffer<Interface>::lock(offset, size, data, flags);
  }
  // The number the device gave in the Create line. Lock, SetStreamSource and SetIndices lines
  // repeat it, so one buffer can be followed through the log.
  int id() const { return id_; }

 private:
  int id_;
};
using RecVertexBuffer = RecBuffer<GpuVertexBuffer>;
using RecIndexBuffer = RecBuffer<GpuIndexBuffer>;

// Adds the level construction to the memory texture; it runs in the constructor body, once the
// base has its size, level count and format.
class RecTexture : public GpuMemTexture {
 public:
  RecTexture(GpuDevice* d, uint32_t w, uint32_t h, uint32_t levels, uint32_t usage, uint32_t format,
             uint32_t pool)
      : GpuMemTexture(d, w, h, levels, usage, format, pool) {
    build_levels();
  }
};

class RecCubeTexture : public GpuMemCubeTexture {
 public:
  using GpuMemCubeTexture::GpuMemCubeTexture;
};

// The device itself. The flag lost_ affects just present and test_cooperative_level; creation,
// state and draw calls carry on as usual while it is set.
class RecDevice : public GpuDeviceState {
 public:
  RecDevice(const GpuPresentParams& params, const GpuCreationParameters& creation)
      : behaviour_(creation.behaviour_flags) {
    params_ = params;
    creation_ = creation;
    // The surfaces are described by params_, so params_ has to be filled in first. The default
    // states follow and depend on whether an automatic depth buffer was asked for.
    make_implicit_surfaces();
    set_default_states(params_.enable_auto_depth_stencil != 0);
  }
  // Bindings are dropped before the implicit surfaces are deleted, so that nothing bound outlives
  // its target. The recorder's pointer is cleared only if it still names this device, since a
  // later create_device may have replaced it.
  ~RecDevice() override {
    unbind_resources();
    free_implicit_surfaces();
    if (gpu_recorder.device == this) gpu_recorder.device = nullptr;
  }

  // While the device is lost this returns whatever lost_level holds, so a caller can choose
  // between "still lost" and "ready to be reset". GpuRecorder::reset sets it to
  // D3DERR_DEVICENOTRESET.
  GpuResult test_cooperative_level() override { return lost_ ? gpu_recorder.lost_level : D3D_OK; }

  // Follows the Direct3D 8 rule that a reset fails while the application still holds default pool
  // resources or references to the implicit surfaces. Every refusal happens before params_ or a
  // surface is touched, so a failed reset leaves the device as it was, including lost_.
  GpuResult reset(GpuPresentParams* params) override {
    gpu_recorder.add(
        line("Reset %u %u", params ? params->back_buffer_width : 0, params ? params->back_buffer_height : 0));
    if (!params) return D3DERR_INVALIDCALL;
    if (GpuResult r = gpu_recorder.failure("Reset")) return r;
    if (live_default_resources() != 0 || outside_refs(back_) != 0 || outside_refs(depth_) != 0) {
      // An extra line that tells this refusal from a scripted one. The count can be 0 when an
      // outside reference to the back or depth surface is the cause.
      gpu_recorder.add(line("ResetRefused %d", live_default_resources()));
      return D3DERR_INVALIDCALL;
    }
    // The new parameters must be stored before the surfaces are rebuilt from them, and the old
    // surfaces must be unbound and freed before their pointers are overwritten. serial_ and
    // pixel_shaders_ are kept, so buffer numbers and shader handles do not start again after a
    // reset.
    params_ = *params;
    unbind_resources();
    free_implicit_surfaces();
    make_implicit_surfaces();
    set_default_states(params_.enable_auto_depth_stencil != 0);
    lost_ = false;
    return D3D_OK;
  }

  GpuResult present() override {
    gpu_recorder.add("Present");
    // Loss takes priority over a scripted failure: a lost device reports D3DERR_DEVICELOST here
    // even if another result is set for Present.
    if (lost_) return D3DERR_DEVICELOST;
    return gpu_recorder.failure("Present");
  }

  GpuResult get_device_caps(GpuCaps* caps) override {
    gpu_recorder.add("GetDeviceCaps");
    if (!caps) return D3DERR_INVALIDCALL;
    if (GpuResult r = gpu_recorder.failure("GetDeviceCaps")) return r;
    *caps = adjusted_caps();
    return D3D_OK;
  }

  GpuResult get_back_buffer(uint32_t index, uint32_t type, GpuSurface** surface) override {
    gpu_recorder.add(line("GetBackBuffer %u", index));
    // A back buffer count of 0 is treated as 1, so index 0 is accepted for counts 0 and 1, and
    // index 1 needs a count of at least 2.
    if (!surface || index >= std::max(1u, params_.back_buffer_count)) return D3DERR_INVALIDCALL;
    if (GpuResult r = gpu_recorder.failure("GetBackBuffer")) return r;
    return GpuDeviceState::get_back_buffer(index, type, surface);
  }

  GpuResult get_depth_stencil_surface(GpuSurface** surface) override {
    gpu_recorder.add("GetDepthStencilSurface");
    if (!surface) return D3DERR_INVALIDCALL;
    if (GpuResult r = gpu_recorder.failure("GetDepthStencilSurface")) return r;
    return GpuDeviceState::get_depth_stencil_surface(surface);
  }

  // Logged without the surfaces and not passed to the base class, so this call does not change the
  // targets bound by make_implicit_surfaces.
  GpuResult set_render_target(GpuSurface*, GpuSurface*) override {
    gpu_recorder.add("SetRenderTarget");
    return D3D_OK;
  }

  GpuResult get_front_buffer(GpuSurface* destination) override {
    gpu_recorder.add("GetFrontBuffer");
    return destination ? D3D_OK : D3DERR_INVALIDCALL;
  }

  void set_gamma_ramp(uint32_t flags, const GpuGammaRamp* ramp) override {
    gpu_recorder.add(line("SetGammaRamp %u", flags));
    GpuDeviceState::set_gamma_ramp(flags, ramp);
  }

  GpuResult create_vertex_buffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                 GpuVertexBuffer** buffer) override {
    // The number is taken before the arguments are checked, so a refused call uses one up too: if
    // the first creation on a device fails as 1, the next buffer is 2. Index buffers and shader
    // handles draw on the same counter.
    int id = ++serial_;
    gpu_recorder.add(line("CreateVertexBuffer %d %u 0x%x 0x%x %u", id, length, usage, fvf, pool));
    if (!buffer || length == 0) return D3DERR_INVALIDCALL;
    if (GpuResult r = gpu_recorder.failure("CreateVertexBuffer")) return r;
    *buffer = new RecVertexBuffer(this, length, usage, D3DFMT_VERTEXDATA, fvf, pool, id);
    return D3D_OK;
  }

  GpuResult create_index_buffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                GpuIndexBuffer** buffer) override {
    int id = ++serial_;
    gpu_recorder.add(line("CreateIndexBuffer %d %u 0x%x %u %u", id, length, usage, format, pool));
    if (!buffer || length == 0) return D3DERR_INVALIDCALL;
    if (GpuResult r = gpu_recorder.failure("CreateIndexBuffer")) return r;
    *buffer = new RecIndexBuffer(this, length, usage, format, 0, pool, id);
    return D3D_OK;
  }

  GpuResult create_texture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                           uint32_t pool, GpuTexture** texture) override {
    gpu_recorder.add(line("CreateTexture %u %u %u 0x%x %u %u", width, height, levels, usage, format, pool));
    if (!texture || width == 0 || height == 0) return D3DERR_INVALIDCALL;
    if (GpuResult r = gpu_recorder.failure("CreateTexture")) return r;
    // An empty texture_formats list means no restriction by list. The pitch test below still
    // applies, so a format for which gpu_format_pitch gives 0 is refused either way.
    if (!gpu_recorder.texture_formats.empty() && !contains(gpu_recorder.texture_formats, format))
      return D3DERR_INVALIDCALL;
    if (gpu_format_pitch(format, 1) == 0) return D3DERR_INVALIDCALL;
    *texture = new RecTexture(this, width, height, levels, usage, format, pool);
    return D3D_OK;
  }

  GpuResult create_cube_texture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format,
                                uint32_t pool, GpuCubeTexture** texture) override {
    gpu_recorder.add(line("CreateCubeTexture %u %u 0x%x %u %u", edge, levels, usage, format, pool));
    if (!texture || edge == 0) return D3DERR_INVALIDCALL;
    if (GpuResult r = gpu_recorder.failure("CreateCubeTexture")) return r;
    if (!gpu_recorder.texture_formats.empty() && !contains(gpu_recorder.texture_formats, format))
      return D3DERR_INVALIDCALL;
    if (gpu_format_pitch(format, 1) == 0) return D3DERR_INVALIDCALL;
    *texture = new RecCubeTexture(this, edge, levels, usage, format, pool);
    return D3D_OK;
  }

  // Accepts depth formats by gpu_is_depth_format alone; the list that RecDirect3D offers is not
  // consulted. The unnamed parameter is neither used nor logged.
  GpuResult create_depth_stencil_surface(uint32_t width, uint32_t height, uint32_t format, uint32_t,
                                         GpuSurface** surface) override {
    gpu_recorder.add(line("CreateDepthStencilSurface %u %u %u", width, height, format));
    if (!surface || width == 0 || height == 0 || !gpu_is_depth_format(format)) return D3DERR_INVALIDCALL;
    if (GpuResult r = gpu_recorder.failure("CreateDepthStencilSurface")) return r;
    GpuSurfaceDesc d;
    d.format = format;
    d.usage = D3DUSAGE_DEPTHSTENCIL;
    d.width = width;
    d.height = height;
    *surface = new GpuMemSurface(this, d, false);
    return D3D_OK;
  }

  GpuResult create_image_surface(uint32_t width, uint32_t height, uint32_t format,
                                 GpuSurface** surface) override {
    gpu_recorder.add(line("CreateImageSurface %u %u %u", width, height, format));
    if (!surface || width == 0 || height == 0 || gpu_format_pitch(format, 1) == 0) return D3DERR_INVALIDCALL;
    GpuSurfaceDesc d;
    d.format = format;
    d.pool = D3DPOOL_SYSTEMMEM;
    d.width = width;
    d.height = height;
    *surface = new GpuMemSurface(this, d, false);
    return D3D_OK;
  }

  GpuResult begin_scene() override {
    gpu_recorder.add("BeginScene");
    return D3D_OK;
  }
  GpuResult end_scene() override {
    gpu_recorder.add("EndScene");
    return D3D_OK;
  }

  // The number of rectangles is logged, but not their coordinates. Nothing is cleared.
  GpuResult clear(uint32_t count, const GpuRect*, uint32_t flags, uint32_t colour, float z,
                  uint32_t stencil) override {
    gpu_recorder.add(line("Clear %u %u 0x%08x %g %u", count, flags, colour, z, stencil));
    return D3D_OK;
  }

  GpuResult set_render_state(uint32_t state, uint32_t value) override {
    gpu_recorder.add(line("SetRenderState %u %u", state, value));
    // The plane mask is checked against the adjusted caps, so lowering them through the hook also
    // narrows what is accepted here. A refused mask is logged but does not reach the stored state.
    if (state == D3DRS_CLIPPLANEENABLE && !clip_planes_offered(adjusted_caps(), value))
      return D3DERR_INVALIDCALL;
    return GpuDeviceState::set_render_state(state, value);
  }

  GpuResult set_texture_stage_state(uint32_t stage, uint32_t type, uint32_t value) override {
    gpu_recorder.add(line("SetTextureStageState %u %u %u", stage, type, value));
    return GpuDeviceState::set_texture_stage_state(stage, type, value);
  }

  GpuResult set_clip_plane(uint32_t index, const float* plane) override {
    gpu_recorder.add(line("SetClipPlane %u", index));
    return GpuDeviceState::set_clip_plane(index, plane);
  }

  // The cast to RecVertexBuffer relies on the buffer having come from create_vertex_buffer of a
  // recording device; another implementation of the interface must not be passed in. Null is
  // logged as 0, which cannot be mistaken for a buffer because numbers start at 1. set_indices
  // works the same way.
  GpuResult set_stream_source(uint32_t stream, GpuVertexBuffer* buffer, uint32_t stride) override {
    gpu_recorder.add(line("SetStreamSource %u %d %u", stream,
                          buffer ? static_cast<RecVertexBuffer*>(buffer)->id() : 0, stride));
    return GpuDeviceState::set_stream_source(stream, buffer, stride);
  }

  GpuResult set_indices(GpuIndexBuffer* buffer, uint32_t base_vertex) override {
    gpu_recorder.add(
        line("SetIndices %d %u", buffer ? static_cast<RecIndexBuffer*>(buffer)->id() : 0, base_vertex));
    return GpuDeviceState::set_indices(buffer, base_vertex);
  }

  GpuResult set_vertex_shader(uint32_t fvf_or_handle) override {
    gpu_recorder.add(line("SetVertexShader 0x%x", fvf_or_handle));
    return GpuDeviceState::set_vertex_shader(fvf_or_handle);
  }

  GpuResult create_vertex_shader(const GpuVertexElement*, uint32_t count, const char* body, uint32_t usage,
                                 uint32_t* handle) override {
    gpu_recorder.add(line("CreateVertexShader %u 0x%x", count, usage));
    if (!handle || !body) return D3DERR_INVALIDCALL;
    if (GpuResult r = gpu_recorder.failure("CreateVertexShader")) return r;
    // The source is kept for inspection and is not compiled. Each successful creation overwrites
    // the last, and a refused one leaves the earlier text in place.
    gpu_recorder.last_vertex_shader = body;
    *handle = next_shader_handle();
    return D3D_OK;
  }
  GpuResult delete_vertex_shader(uint32_t handle) override {
    gpu_recorder.add(line("DeleteVertexShader %u", handle));
    return D3D_OK;
  }

  // Writes one line per register, so the log reads the same whether constants are set singly or in
  // a block. With reg 10 and count 2 it logs register 10 from data[0..3] and register 11 from
  // data[4..7]. Null data logs nothing, but the call still goes on to the base class.
  GpuResult set_vertex_shader_constant(uint32_t reg, const float* data, uint32_t count) override {
    for (uint32_t i = 0; data && i < count; ++i)
      gpu_recorder.add(line("SetVertexShaderConstant %u %g %g %g %g", reg + i, data[4 * i], data[4 * i + 1],
                            data[4 * i + 2], data[4 * i + 3]));
    return GpuDeviceState::set_vertex_shader_constant(reg, data, count);
  }

  GpuResult create_pixel_shader(const uint32_t* tokens, uint32_t token_count, uint32_t* handle) override {
    gpu_recorder.add(line("CreatePixelShader %u", token_count));
    if (!handle || !tokens) return D3DERR_INVALIDCALL;
    if (GpuResult r = gpu_recorder.failure("CreatePixelShader")) return r;
    GpuPixelShaderProgram program;
    // The stream is really translated, so malformed streams and versions above the adjusted caps
    // are refused. The resulting GLSL and the error text are dropped with the local program; only
    // success counts.
    if (!gpu_translate_pixel_shader(tokens, token_count, adjusted_caps().pixel_shader_version, &program))
      return D3DERR_INVALIDCALL;
    *handle = next_shader_handle();
    pixel_shaders_.push_back(*handle);
    return D3D_OK;
  }
  GpuResult delete_pixel_shader(uint32_t handle) override {
    gpu_recorder.add(line("DeletePixelShader %u", handle));
    // A handle can be deleted once: it is removed from the list of live handles, so a second
    // delete, or a handle never given out for a pixel shader, returns D3DERR_INVALIDCALL. Vertex
    // shader handles are not tracked, and delete_vertex_shader accepts any value.
    auto it = std::find(pixel_shaders_.begin(), pixel_shaders_.end(), handle);
    if (it == pixel_shaders_.end()) return D3DERR_INVALIDCALL;
    pixel_shaders_.erase(it);
    return D3D_OK;
  }
  GpuResult set_pixel_shader(uint32_t handle) override {
    gpu_recorder.add(line("SetPixelShader %u", handle));
    return GpuDeviceState::set_pixel_shader(handle);
  }
  // Unlike the vertex shader version, this logs a single line per call, with the first register's
  // four values, or zeros when data is null.
  GpuResult set_pixel_shader_constant(uint32_t reg, const float* data, uint32_t count) override {
    gpu_recorder.add(line("SetPixelShaderConstant %u %g %g %g %g", reg, data ? data[0] : 0.0,
                          data ? data[1] : 0.0, data ? data[2] : 0.0, data ? data[3] : 0.0));
    return GpuDeviceState::set_pixel_shader_constant(reg, data, count);
  }

  GpuResult draw_primitive(uint32_t type, uint32_t start_vertex, uint32_t primitive_count) override {
    gpu_recorder.add(line("DrawPrimitive %u %u %u", type, start_vertex, primitive_count));
    // Nothing is drawn. Success depends on a stream being bound, and for indexed draws on an index
    // buffer as well; the ranges are logged but not checked.
    return stream_ ? D3D_OK : D3DERR_INVALIDCALL;
  }

  GpuResult draw_indexed_primitive(uint32_t type, uint32_t min_index, uint32_t vertex_count,
                                   uint32_t start_index, uint32_t primitive_count) override {
    gpu_recorder.add(line("DrawIndexedPrimitive %u %u %u %u %u", type, min_index, vertex_count, start_index,
                          primitive_count));
    return stream_ && indices_ ? D3D_OK : D3DERR_INVALIDCALL;
  }

  // The device stays lost until a reset succeeds.
  void simulate_device_loss() override {
    gpu_recorder.add("DeviceLost");
    lost_ = true;
  }

  uint32_t behaviour() const { return behaviour_; }

 private:
  // Handles are always odd, which keeps them apart from vertex format codes in set_vertex_shader,
  // because Direct3D 8 reserves bit 0 of those. With serial_ at 4, the counter goes to 5 and the
  // handle is 11. The shared counter also means a vertex and a pixel shader of one device get
  // different handles.
  uint32_t next_shader_handle() { return 2u * static_cast<uint32_t>(++serial_) + 1u; }

  // Builds the back buffer and, if asked for, the depth surface, then binds them. Any earlier
  // surfaces must already have been freed, since the pointers are simply overwritten.
  void make_implicit_surfaces() {
    GpuSurfaceDesc d;
    d.format = params_.back_buffer_format;
    d.usage = D3DUSAGE_RENDERTARGET;
    d.width = params_.back_buffer_width;
    d.height = params_.back_buffer_height;
    back_ = new GpuMemSurface(this, d, true);
    // Set to null before binding, so a device without automatic depth does not bind a stale
    // pointer.
    depth_ = nullptr;
    if (params_.enable_auto_depth_stencil) {
      // The same description is reused with a new format and usage, which gives the depth surface
      // the back buffer's width and height.
      d.format = params_.auto_depth_stencil_format;
      d.usage = D3DUSAGE_DEPTHSTENCIL;
      depth_ = new GpuMemSurface(this, d, true);
    }
    bind_implicit_targets();
  }

  void free_implicit_surfaces() {
    // The targets are let go before the surfaces they refer to are deleted. depth_ may be null
    // here, which delete allows.
    release_targets();
    delete back_;
    delete depth_;
    back_ = depth_ = nullptr;
  }

  uint32_t behaviour_;
  bool lost_ = false;
  // Last number given out, shared by buffers and shader handles.
  int serial_ = 0;
  // Pixel shader handles created and not yet deleted.
  std::vector<uint32_t> pixel_shaders_;
};

// The adapter side. Adapters are the outer index of gpu_recorder.adapters and modes the inner one,
// so the adapter is range-checked before its mode list is touched. An unknown adapter gives
// D3DERR_INVALIDCALL, or 0 from the mode count; a format that is not offered gives
// D3DERR_NOTAVAILABLE.
class RecDirect3D : public GpuDirect3D {
 public:
  uint32_t get_adapter_count() override { return static_cast<uint32_t>(gpu_recorder.adapters.size()); }
  uint32_t get_adapter_mode_count(uint32_t adapter) override {
    return adapter < gpu_recorder.adapters.size()
               ? static_cast<uint32_t>(gpu_recorder.adapters[adapter].size())
               : 0;
  }
  GpuResult enum_adapter_modes(uint32_t adapter, uint32_t mode, GpuDisplayMode* out) override {
    if (!out || adapter >= gpu_recorder.adapters.size() || mode >= gpu_recorder.adapters[adapter].size())
      return D3DERR_INVALIDCALL;
    if (GpuResult r = gpu_recorder.failure("EnumAdapterModes")) return r;
    *out = gpu_recorder.adapters[adapter][mode];
    return D3D_OK;
  }
  // The first mode in an adapter's list doubles as its current desktop mode, so the order of that
  // list matters.
  GpuResult get_adapter_display_mode(uint32_t adapter, GpuDisplayMode* out) override {
    if (!out || adapter >= gpu_recorder.adapters.size() || gpu_recorder.adapters[adapter].empty())
      return D3DERR_INVALIDCALL;
    *out = gpu_recorder.adapters[adapter].front();
    return D3D_OK;
  }
  GpuResult check_device_type(uint32_t adapter, uint32_t, uint32_t, uint32_t back_buffer_format,
                              int32_t) override {
    if (adapter >= gpu_recorder.adapters.size()) return D3DERR_INVALIDCALL;
    return contains(gpu_recorder.render_target_formats, back_buffer_format) ? D3D_OK : D3DERR_NOTAVAILABLE;
  }
  GpuResult check_device_format(uint32_t adapter, uint32_t, uint32_t, uint32_t usage, uint32_t,
                                uint32_t format) override {
    if (adapter >= gpu_recorder.adapters.size()) return D3DERR_INVALIDCALL;
    // Depth usage is tested first, then render target usage; with neither bit the format is judged
    // as a texture. For textures an empty list accepts everything, whereas an empty render target
    // list accepts nothing.
    if (usage & D3DUSAGE_DEPTHSTENCIL)
      return contains(offered_depth_formats(), format) ? D3D_OK : D3DERR_NOTAVAILABLE;
    if (usage & D3DUSAGE_RENDERTARGET)
      return contains(gpu_recorder.render_target_formats, format) ? D3D_OK : D3DERR_NOTAVAILABLE;
    if (gpu_recorder.texture_formats.empty() || contains(gpu_recorder.texture_formats, format)) return D3D_OK;
    return D3DERR_NOTAVAILABLE;
  }
  GpuResult check_depth_stencil_match(uint32_t adapter, uint32_t, uint32_t, uint32_t rt,
                                      uint32_t depth) override {
    if (adapter >= gpu_recorder.adapters.size()) return D3DERR_INVALIDCALL;
    // A listed pair of render target and depth format is refused even though both formats are
    // offered on their own. This lets a caller model hardware that supports a depth format with
    // some colour formats and not with others.
    for (auto& m : gpu_recorder.depth_mismatches)
      if (m.first == rt && m.second == depth) return D3DERR_NOTAVAILABLE;
    return contains(offered_depth_formats(), depth) ? D3D_OK : D3DERR_NOTAVAILABLE;
  }
  GpuResult get_device_caps(uint32_t adapter, uint32_t, GpuCaps* caps) override {
    // Logged and scripted as AdapterCaps, not GetDeviceCaps, so this query and the device's own
    // can be counted and made to fail separately.
    gpu_recorder.add(line("AdapterCaps %u", adapter));
    if (!caps || adapter >= gpu_recorder.adapters.size()) return D3DERR_INVALIDCALL;
    if (GpuResult r = gpu_recorder.failure("AdapterCaps")) return r;
    *caps = adjusted_caps();
    // Set after the adjustment hook has run, so the hook cannot change which adapter is reported.
    caps->adapter_ordinal = adapter;
    return D3D_OK;
  }
  GpuResult get_adapter_identifier(uint32_t adapter, uint32_t flags, GpuAdapterIdentifier* out) override {
    gpu_recorder.add(line("AdapterIdentifier %u %u", adapter, flags));
    if (!out || adapter >= gpu_recorder.adapters.size()) return D3DERR_INVALIDCALL;
    *out = GpuAdapterIdentifier{};
    snprintf(out->driver, sizeof out->driver, "recording");
    snprintf(out->description, sizeof out->description, "%s", gpu_recorder.adapter_description.c_str());
    return D3D_OK;
  }
  GpuResult create_device(uint32_t adapter, uint32_t device_type, void* focus_window, uint32_t behaviour,
                          GpuPresentParams* params, GpuDevice** device) override {
    // Null params are logged as zeros, so the line has the same number of fields for every call.
    gpu_recorder.add(line("CreateDevice %u %u 0x%x %u %u %u %u %u %d %u %u", adapter, device_type, behaviour,
                          params ? params->back_buffer_width : 0, params ? params->back_buffer_height : 0,
                          params ? params->back_buffer_format : 0, params ? params->back_buffer_count : 0,
                          params ? params->swap_effect : 0, params ? params->enable_auto_depth_stencil : 0,
                          params ? params->auto_depth_stencil_format : 0,
                          params ? params->fullscreen_refresh_rate : 0));
    if (!params || !device || adapter >= gpu_recorder.adapters.size()) return D3DERR_INVALIDCALL;
    if (GpuResult r = gpu_recorder.failure("CreateDevice")) return r;
    auto* d = new RecDevice(*params, GpuCreationParameters{adapter, device_type, focus_window, behaviour});
    // The recorder points to the newest device but does not own it; the device clears the pointer
    // in its destructor.
    gpu_recorder.device = d;
    *device = d;
    return D3D_OK;
  }
};

}  // namespace

// Restores the default setup: one adapter with two 1024x768 modes, no scripted failures and an
// empty log. The device pointer and gpu_options are not touched, so a device that is still alive
// stays reachable and option overrides stay in force.
void GpuRecorder::reset() {
  adapters = {{{1024, 768, 60, D3DFMT_X8R8G8B8}, {1024, 768, 60, D3DFMT_R5G6B5}}};
  render_target_formats = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5,
                           D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4};
  depth_formats = {D3DFMT_D24S8, D3DFMT_D16};
  depth_mismatches.clear();
  adapter_description = "Recording adapter";
  texture_formats.clear();
  caps = recording_caps();
  failures.clear();
  lost_level = D3DERR_DEVICENOTRESET;
  log.clear();
  last_vertex_shader.clear();
}

// Picks log lines by plain prefix, in the order they were logged; an empty prefix returns them
// all. "Reset" also matches "ResetRefused", so add the trailing space, as in "Reset ", to get the
// resets alone.
std::vector<std::string> GpuRecorder::lines(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const std::string& l : log)
    if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
  return out;
}

// Returns D3D_OK for a name that is not scripted. Callers test the result as a condition, which
// works because D3D_OK is zero. An entry is not used up by the lookup, so the call keeps failing
// until the entry is removed.
GpuResult GpuRecorder::failure(const char* name) const {
  auto it = failures.find(name);
  return it == failures.end() ? D3D_OK : it->second;
}

GpuDirect3D* gpu_create_recording_direct3d() {
  gpu_recorder.add("Direct3DCreate");
  return new RecDirect3D();
}
