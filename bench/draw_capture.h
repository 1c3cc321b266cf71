// A device that stands in front of the render device's own for a frame, passes every call on and
// keeps each draw with the state it was drawn with: the vertices and indices it read, its textures,
// matrices, lights, material and the render and stage states. A plain OpenGL baseline draws the same
// frame from these records. Nothing is kept outside a draw; recording costs nothing once the
// device is put back.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gpu/gpu.h"

// Vertices, indices, states and matrices are copies, so a record stays valid when the game refills
// its buffers for a later draw. The textures are the exception, being bare pointers.
struct CapturedDraw {
  uint32_t type = 0;    // D3DPT_*
  uint32_t shader = 0;  // the FVF code or the vertex shader's handle
  uint32_t stride = 0;
  uint32_t primitives = 0;
  // When false, indices stays empty and the vertices are drawn in the order they are kept.
  bool indexed = false;
  std::vector<uint8_t> vertices;  // the vertices the draw reads, from its lowest index on
  std::vector<uint16_t> indices;  // relative to the first vertex kept
  // No reference is held, so a pointer may be followed only while something else keeps the texture
  // alive. A null entry is a stage without a texture.
  GpuBaseTexture* textures[4] = {};
  // The position in the array is the state's own number, so a D3DRS_ value indexes it directly.
  uint32_t render_states[gpu_render_state_count] = {};
  uint32_t stage_states[4][gpu_stage_state_count] = {};
  GpuMatrix world, world1, view, projection, texture_matrices[4];  // world1: the second blend matrix
  std::vector<GpuLight> lights;                                    // the enabled lights, in index order
  GpuMaterial material;
  uint32_t target_format = 0;  // the colour target's (a target without alpha keeps its alpha)
  uint32_t pixel_shader = 0;
};

// The stream and index buffers are noted as they are set, since record needs them to read the
// geometry; the rest of the state is asked from the real device at each draw. The wrapper must
// therefore be in place before the frame sets its buffers: with no stream buffer noted, a draw
// counts as unreadable, though it is still passed on.
class CaptureDevice final : public GpuDevice {
 public:
  // The real device must not be null, as it is used at once. Its creation parameters are copied
  // into the base class's member so that the wrapper carries the same ones.
  explicit CaptureDevice(GpuDevice* real) : real_(real) { real_->get_creation_parameters(&creation_); }

  // Records are appended in draw order and never removed here, so whoever captures several frames
  // has to empty the list in between.
  std::vector<CapturedDraw> draws;
  // The colour of the last clear of the target.
  uint32_t clear_colour = 0;
  // Draws whose vertices or indices could not be read (another index format, a draw past a buffer).
  int unreadable = 0;

  GpuResult test_cooperative_level() override { return real_->test_cooperative_level(); }
  GpuResult reset(GpuPresentParams* p) override { return real_->reset(p); }
  GpuResult present() override { return real_->present(); }
  GpuResult get_device_caps(GpuCaps* c) override { return real_->get_device_caps(c); }
  GpuResult get_back_buffer(uint32_t i, uint32_t t, GpuSurface** s) override {
    return real_->get_back_buffer(i, t, s);
  }
  GpuResult get_depth_stencil_surface(GpuSurface** s) override { return real_->get_depth_stencil_surface(s); }
  GpuResult get_render_target(GpuSurface** s) override { return real_->get_render_target(s); }
  GpuResult set_render_target(GpuSurface* c, GpuSurface* d) override {
    return real_->set_render_target(c, d);
  }
  GpuResult get_front_buffer(GpuSurface* d) override { return real_->get_front_buffer(d); }
  void set_gamma_ramp(uint32_t f, const GpuGammaRamp* r) override { real_->set_gamma_ramp(f, r); }
  void get_gamma_ramp(GpuGammaRamp* r) override { real_->get_gamma_ramp(r); }
  // Buffers and textures come from the real device itself, not wrapped, so the pointers the game
  // later sets can be handed on unchanged and locked by read.
  GpuResult create_vertex_buffer(uint32_t l, uint32_t u, uint32_t f, uint32_t p,
                                 GpuVertexBuffer** b) override {
    return real_->create_vertex_buffer(l, u, f, p, b);
  }
  GpuResult create_index_buffer(uint32_t l, uint32_t u, uint32_t f, uint32_t p, GpuIndexBuffer** b) override {
    return real_->create_index_buffer(l, u, f, p, b);
  }
  GpuResult create_texture(uint32_t w, uint32_t h, uint32_t l, uint32_t u, uint32_t f, uint32_t p,
                           GpuTexture** t) override {
    return real_->create_texture(w, h, l, u, f, p, t);
  }
  GpuResult create_cube_texture(uint32_t e, uint32_t l, uint32_t u, uint32_t f, uint32_t p,
                                GpuCubeTexture** t) override {
    return real_->create_cube_texture(e, l, u, f, p, t);
  }
  GpuResult create_depth_stencil_surface(uint32_t w, uint32_t h, uint32_t f, uint32_t m,
                                         GpuSurface** s) override {
    return real_->create_depth_stencil_surface(w, h, f, m, s);
  }
  GpuResult create_image_surface(uint32_t w, uint32_t h, uint32_t f, GpuSurface** s) override {
    return real_->create_image_surface(w, h, f, s);
  }
  GpuResult begin_scene() override { return real_->begin_scene(); }
  GpuResult end_scene() override { return real_->end_scene(); }
  GpuResult clear(uint32_t n, const GpuRect* r, uint32_t f, uint32_t c, float z, uint32_t s) override {
    // A clear of depth or stencil alone leaves the remembered colour as it was.
    if (f & D3DCLEAR_TARGET) clear_colour = c;
    return real_->clear(n, r, f, c, z, s);
  }
  // Nothing is noted in the state setters. Since record queries the real device, it also sees
  // state that was set before the wrapper was put in place.
  GpuResult set_render_state(uint32_t s, uint32_t v) override { return real_->set_render_state(s, v); }
  GpuResult get_render_state(uint32_t s, uint32_t* v) override { return real_->get_render_state(s, v); }
  GpuResult set_texture_stage_state(uint32_t s, uint32_t t, uint32_t v) override {
    return real_->set_texture_stage_state(s, t, v);
  }
  GpuResult get_texture_stage_state(uint32_t s, uint32_t t, uint32_t* v) override {
    return real_->get_texture_stage_state(s, t, v);
  }
  GpuResult set_texture(uint32_t s, GpuBaseTexture* t) override { return real_->set_texture(s, t); }
  GpuResult get_texture(uint32_t s, GpuBaseTexture** t) override { return real_->get_texture(s, t); }
  GpuResult set_transform(uint32_t t, const GpuMatrix* m) override { return real_->set_transform(t, m); }
  GpuResult get_transform(uint32_t t, GpuMatrix* m) override { return real_->get_transform(t, m); }
  GpuResult set_viewport(const GpuViewport* v) override { return real_->set_viewport(v); }
  GpuResult get_viewport(GpuViewport* v) override { return real_->get_viewport(v); }
  GpuResult set_light(uint32_t i, const GpuLight* l) override { return real_->set_light(i, l); }
  GpuResult get_light(uint32_t i, GpuLight* l) override { return real_->get_light(i, l); }
  GpuResult light_enable(uint32_t i, int32_t e) override { return real_->light_enable(i, e); }
  GpuResult get_light_enable(uint32_t i, int32_t* e) override { return real_->get_light_enable(i, e); }
  GpuResult set_material(const GpuMaterial* m) override { return real_->set_material(m); }
  GpuResult get_material(GpuMaterial* m) override { return real_->get_material(m); }
  GpuResult set_clip_plane(uint32_t i, const float* p) override { return real_->set_clip_plane(i, p); }
  GpuResult get_clip_plane(uint32_t i, float* p) override { return real_->get_clip_plane(i, p); }
  uint64_t state_serial(uint32_t g) const override { return real_->state_serial(g); }
  GpuResult set_stream_source(uint32_t n, GpuVertexBuffer* b, uint32_t stride) override {
    // Only stream 0 is remembered, as records hold the vertices of a single stream; other streams
    // are just passed on.
    if (n == 0) {
      stream_ = b;
      stride_ = stride;
    }
    return real_->set_stream_source(n, b, stride);
  }
  GpuResult set_indices(GpuIndexBuffer* b, uint32_t base) override {
    indices_ = b;
    // The base is added to every index of an indexed draw, so it is needed to find the vertices in
    // the buffer.
    base_vertex_ = base;
    return real_->set_indices(b, base);
  }
  GpuResult set_vertex_shader(uint32_t s) override { return real_->set_vertex_shader(s); }
  GpuResult get_vertex_shader(uint32_t* s) override { return real_->get_vertex_shader(s); }
  GpuResult create_vertex_shader(const GpuVertexElement* d, uint32_t n, const char* body, uint32_t u,
                                 uint32_t* h) override {
    return real_->create_vertex_shader(d, n, body, u, h);
  }
  GpuResult delete_vertex_shader(uint32_t h) override { return real_->delete_vertex_shader(h); }
  GpuResult set_vertex_shader_constant(uint32_t reg, const float* data, uint32_t count) override {
    return real_->set_vertex_shader_constant(reg, data, count);
  }
  GpuResult create_pixel_shader(const uint32_t* t, uint32_t n, uint32_t* h) override {
    return real_->create_pixel_shader(t, n, h);
  }
  GpuResult delete_pixel_shader(uint32_t h) override { return real_->delete_pixel_shader(h); }
  GpuResult set_pixel_shader(uint32_t h) override { return real_->set_pixel_shader(h); }
  GpuResult get_pixel_shader(uint32_t* h) override { return real_->get_pixel_shader(h); }
  GpuResult set_pixel_shader_constant(uint32_t r, const float* d, uint32_t n) override {
    return real_->set_pixel_shader_constant(r, d, n);
  }
  GpuResult draw_primitive(uint32_t type, uint32_t start, uint32_t count) override {
    // A draw without indices names no vertex count, so it is worked out from the primitive type.
    // Recording comes before the real draw, and its failure does not stop that draw.
    record(type, start, vertices_of(type, count), 0, count, false);
    return real_->draw_primitive(type, start, count);
  }
  GpuResult draw_indexed_primitive(uint32_t type, uint32_t min_index, uint32_t vertex_count,
                                   uint32_t start_index, uint32_t count) override {
    // The caller's lowest index and vertex count bound the part of the vertex buffer that is
    // copied.
    record(type, min_index, vertex_count, start_index, count, true);
    return real_->draw_indexed_primitive(type, min_index, vertex_count, start_index, count);
  }
  void simulate_device_loss() override { real_->simulate_device_loss(); }

 private:
  // The count serves for vertices and, in indexed draws, for indices. Two triangles take 6 as a
  // list but 4 as a strip, where each triangle after the first adds one vertex.
  static uint32_t vertices_of(uint32_t type, uint32_t primitives) {
    switch (type) {
      case D3DPT_POINTLIST:
        return primitives;
      case D3DPT_LINELIST:
        return primitives * 2;
      case D3DPT_LINESTRIP:
        return primitives + 1;
      case D3DPT_TRIANGLELIST:
        return primitives * 3;
      default:
        return primitives + 2;  // strips and fans
    }
  }

  // Bytes [offset, offset + size) of a buffer, or false when they lie outside it.
  static bool read(GpuBuffer* buffer, uint32_t offset, uint32_t size, std::vector<uint8_t>& out) {
    GpuBufferDesc desc;
    // The sum is made in 64 bits so that it cannot wrap: offset 0xFFFFFFF0 plus size 0x20 would be
    // 0x10 in 32 bits and pass the check.
    if (!buffer || buffer->get_desc(&desc) != D3D_OK || uint64_t(offset) + size > desc.size) return false;
    uint8_t* data = nullptr;
    // Offset and size of zero lock the whole buffer, which is why the offset is added to the
    // pointer below.
    if (buffer->lock(0, 0, &data, D3DLOCK_READONLY) != D3D_OK || !data) return false;
    out.assign(data + offset, data + offset + size);
    buffer->unlock();
    return true;
  }

  // The geometry is read first, and a draw whose geometry cannot be read returns early: its
  // half-filled record is dropped and only the unreadable count shows it. The state follows, and
  // the record joins the list at the very end, so the list holds only records with their geometry.
  void record(uint32_t type, uint32_t first, uint32_t vertex_count, uint32_t start_index, uint32_t primitives,
              bool indexed) {
    CapturedDraw d;
    d.type = type;
    d.stride = stride_;
    d.primitives = primitives;
    d.indexed = indexed;
    real_->get_vertex_shader(&d.shader);
    real_->get_pixel_shader(&d.pixel_shader);
    // Indices are kept relative to the lowest vertex the draw reads.
    uint32_t lowest = indexed ? base_vertex_ + first : first;
    if (indexed) {
      GpuBufferDesc desc;
      std::vector<uint8_t> bytes;
      // An indexed list of 12 triangles reads 36 indices, which is 72 bytes at two bytes each.
      const uint32_t n = vertices_of(type, primitives);
      if (!indices_ || indices_->get_desc(&desc) != D3D_OK || desc.format != D3DFMT_INDEX16 ||
          !read(indices_, start_index * 2, n * 2, bytes)) {
        ++unreadable;
        return;
      }
      d.indices.resize(n);
      std::memcpy(d.indices.data(), bytes.data(), bytes.size());
      // The base is not subtracted because the stored indices never contained it. With base 100
      // and first 4, the kept vertices start at buffer vertex 104, and the indices 4, 5, 6 become
      // 0, 1, 2.
      for (uint16_t& i : d.indices) i = uint16_t(i - first);
    }
    // The range is in bytes: from vertex 104 with a stride of 36, the copy starts at byte 3744.
    if (!read(stream_, lowest * stride_, vertex_count * stride_, d.vertices)) {
      ++unreadable;
      return;
    }
    for (uint32_t s = 0; s < 4; ++s) {
      // Only the identity is kept: the baseline reads the levels before the frame's textures can go.
      real_->get_texture(s, &d.textures[s]);
      // get_texture adds a reference for its caller; without this release each recorded draw would
      // keep its textures alive for good.
      if (d.textures[s]) d.textures[s]->release();
      for (uint32_t k = 0; k < gpu_stage_state_count; ++k)
        real_->get_texture_stage_state(s, k, &d.stage_states[s][k]);
      // The texture matrices have consecutive numbers, so stage 2 is D3DTS_TEXTURE0 + 2.
      real_->get_transform(D3DTS_TEXTURE0 + s, &d.texture_matrices[s]);
    }
    for (uint32_t k = 0; k < gpu_render_state_count; ++k) real_->get_render_state(k, &d.render_states[k]);
    real_->get_transform(D3DTS_WORLD, &d.world);
    real_->get_transform(D3DTS_WORLD1, &d.world1);
    real_->get_transform(D3DTS_VIEW, &d.view);
    real_->get_transform(D3DTS_PROJECTION, &d.projection);
    // Light numbers 0 to 63 are asked. The enabled ones are packed together: if lights 0 and 5 are
    // on, they become entries 0 and 1, and their numbers are not kept.
    for (uint32_t i = 0; i < 64; ++i) {
      int32_t on = 0;
      GpuLight l;
      if (real_->get_light_enable(i, &on) == D3D_OK && on && real_->get_light(i, &l) == D3D_OK)
        d.lights.push_back(l);
    }
    real_->get_material(&d.material);
    GpuSurface* target = nullptr;
    GpuSurfaceDesc desc;
    if (real_->get_render_target(&target) == D3D_OK && target) {
      if (target->get_desc(&desc) == D3D_OK) d.target_format = desc.format;
      // The query handed out a reference to the target, which has to be given back. If there is no
      // target, the format stays 0.
      target->release();
    }
    // Moving hands over the vertex and index storage instead of copying it; d is not used
    // afterwards.
    draws.push_back(std::move(d));
  }

  // Borrowed: the wrapper never releases it, so the real device must outlive the wrapper's use.
  GpuDevice* real_;
  // The buffers are remembered without taking a reference, so they must still exist when a draw is
  // recorded.
  GpuVertexBuffer* stream_ = nullptr;
  uint32_t stride_ = 0;
  GpuIndexBuffer* indices_ = nullptr;
  uint32_t base_vertex_ = 0;
};
