// The OpenGL device and its resources, shared by the files of the backend:
//   gpu_gl_context.cpp   the Direct3D object, the context, targets and presenting;
//   gpu_gl_resources.cpp buffers, surfaces and textures;
//   gpu_gl_state.cpp     the context's state as last sent, and sending the groups that changed;
//   gpu_gl_draw.cpp      programs, vertex input, clears and draws.
#pragma once

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/gpu/gpu_device_state.h"
#include "platform/gpu/gpu_ffp.h"
#include "platform/gpu/gpu_gl.h"
#include "platform/gpu/gpu_memory_resources.h"
#include "platform/gpu/gpu_pixel_shader.h"

class GlDevice;

// ---- resources ---------------------------------------------------------------------------------

// Pixels of a D3D format converted to B, G, R, A bytes (the memory order of A8R8G8B8).
bool gl_to_bgra(uint32_t format, const uint8_t* src, uint32_t pitch, uint32_t w, uint32_t h,
                std::vector<uint8_t>& out);
// The GL format a D3D format is kept in when it is not converted to BGRA (0 for those that are).
GLenum gl_native_format(uint32_t format);
GLuint gl_link(const std::string& vs, const std::string& fs, std::string* log);

// A vertex or index buffer with its copy in a GL buffer.
template <class Interface>
class GlBuffer final : public GpuMemBuffer<Interface> {
 public:
  GlBuffer(GlDevice* device, uint32_t length, uint32_t usage, uint32_t format, uint32_t fvf, uint32_t pool);
  ~GlBuffer() override;
  GLuint name = 0;

 protected:
  void on_unlock(uint32_t offset, uint32_t size, uint32_t flags) override;
};
using GlVertexBuffer = GlBuffer<GpuVertexBuffer>;
using GlIndexBuffer = GlBuffer<GpuIndexBuffer>;

// A surface: a colour target (GL texture level), a depth-stencil renderbuffer, or memory only.
class GlSurface : public GpuMemSurface {
 public:
  GlSurface(GpuDevice* d, const GpuSurfaceDesc& desc, bool implicit) : GpuMemSurface(d, desc, implicit) {}
  ~GlSurface() override;
  GLuint texture = 0;  // colour target: the texture holding the pixels
  GLint texture_level = 0;
  bool own_texture = false;
  GLuint renderbuffer = 0;  // depth-stencil
  bool has_stencil = false;

 protected:
  void on_lock(uint32_t flags) override;
  void on_unlock(uint32_t flags) override;
};

class GlTexture : public GpuMemTexture {
 public:
  GlTexture(GlDevice* d, uint32_t w, uint32_t h, uint32_t levels, uint32_t usage, uint32_t format,
            uint32_t pool);
  ~GlTexture() override;
  void level_unlocked(uint32_t level) override;
  GLuint name = 0;

 protected:
  GpuMemSurface* make_level(const GpuSurfaceDesc& desc) override;
};

class GlCubeTexture : public GpuMemCubeTexture {
 public:
  GlCubeTexture(GlDevice* d, uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool);
  ~GlCubeTexture() override;
  GLuint name = 0;

 protected:
  void face_unlocked(uint32_t face, uint32_t level) override;
};

// The GL name of a texture of this backend, or 0.
GLuint gl_texture_name(GpuBaseTexture* texture);

// ---- the context's state -----------------------------------------------------------------------

// What the GL context holds, as this device last set it: each setter sends a call only when the
// value differs. `forget` makes every value unknown (after another party changed the context).
class GlContextState {
 public:
  enum Cap : uint32_t {
    DEPTH_TEST,
    STENCIL_TEST,
    BLEND,
    CULL_FACE,
    POLYGON_OFFSET_FILL,
    SCISSOR_TEST,
    CAP_COUNT
  };
  static constexpr uint32_t units = 4;

  GlContextState() { forget(); }
  void forget();
  void enable(Cap cap, bool on);
  void clip_distances(uint32_t mask);
  void depth_func(GLenum f);
  void depth_mask(bool on);
  void polygon_offset(float units_value);
  void stencil_func(GLenum f, GLint ref, GLuint mask);
  void stencil_op(GLenum fail, GLenum zfail, GLenum pass);
  void stencil_mask(GLuint mask);
  void blend_func(GLenum src, GLenum dst);
  void blend_equation(GLenum e);
  void colour_mask(uint32_t rgba);
  void front_face(GLenum f);
  void polygon_mode(GLenum m);
  void viewport(GLint x, GLint y, GLsizei w, GLsizei h);
  // The next viewport call is sent whatever its value.
  void forget_viewport() { viewport_[2] = viewport_[3] = -1; }
  void depth_range(float n, float f);
  void scissor(GLint x, GLint y, GLsizei w, GLsizei h);
  void use_program(GLuint program);
  void bind_framebuffer(GLuint fbo);
  void bind_texture(uint32_t unit, GLuint texture);
  void bind_sampler(uint32_t unit, GLuint sampler);
  void sampler_parameter(uint32_t unit, GLuint sampler, GLenum name, GLint value);
  void sampler_border(uint32_t unit, GLuint sampler, const float rgba[4]);
  // Every value of a unit's sampler has been set once.
  void sampler_known(uint32_t unit) { sampler_known_[unit] = true; }
  void vertex_buffer(GLuint vao, GLuint buffer, GLsizei stride);
  void element_buffer(GLuint vao, GLuint buffer);
  // A GL object was deleted: bindings of its name went back to 0.
  void texture_deleted(GLuint texture);
  void buffer_deleted(GLuint buffer);
  void framebuffer_deleted(GLuint fbo);

  GLuint program() const { return program_; }
  // GL calls sent so far.
  uint64_t calls = 0;

 private:
  int8_t cap_[CAP_COUNT] = {};  // -1 unknown
  bool clip_known_ = false;
  uint32_t clip_mask_ = 0;
  GLenum depth_func_ = 0;
  int8_t depth_mask_ = -1;
  float offset_ = 0;
  GLenum stencil_func_ = 0;
  GLint stencil_ref_ = 0;
  GLuint stencil_read_mask_ = 0;
  GLenum stencil_ops_[3] = {};
  bool stencil_mask_known_ = false;
  GLuint stencil_mask_ = 0;
  GLenum blend_src_ = 0, blend_dst_ = 0, blend_equation_ = 0;
  uint32_t colour_mask_ = 0;
  GLenum front_face_ = 0, polygon_mode_ = 0;
  GLint viewport_[4] = {}, scissor_[4] = {};
  float depth_range_[2] = {};
  GLuint program_ = 0, fbo_ = 0;
  GLuint textures_[units] = {}, samplers_[units] = {};
  struct SamplerValues {
    GLint mag = 0, min = 0, wrap_s = 0, wrap_t = 0, wrap_r = 0;
    float border[4] = {};
  } sampler_values_[units];
  bool sampler_known_[units] = {};
  GLuint vertex_buffer_ = 0, element_buffer_ = 0;
  GLsizei stride_ = 0;
  bool buffers_known_ = false;
};

// ---- programs ----------------------------------------------------------------------------------

// The uniforms a draw program may have, in the groups that send them.
enum GlUniform : uint32_t {
  GLU_WORLD0,
  GLU_WORLD1,
  GLU_VIEW,
  GLU_PROJ,
  GLU_NORMAL0,
  GLU_NORMAL1,
  GLU_TEXMAT,
  GLU_VIEWPORT,
  GLU_VS_CONSTS,
  GLU_POINT,
  GLU_POINT_SCALE,
  GLU_CLIP_PLANES,
  GLU_FOG,
  GLU_FOG_TABLE,
  GLU_FOG_COLOUR,
  GLU_LIGHT_POS,
  GLU_LIGHT_DIR,
  GLU_LIGHT_DIFFUSE,
  GLU_LIGHT_SPECULAR,
  GLU_LIGHT_AMBIENT,
  GLU_LIGHT_ATTEN,
  GLU_LIGHT_SPOT,
  GLU_MAT_DIFFUSE,
  GLU_MAT_AMBIENT,
  GLU_MAT_SPECULAR,
  GLU_MAT_EMISSIVE,
  GLU_MAT_POWER,
  GLU_AMBIENT,
  GLU_BOUND,
  GLU_PSC,
  GLU_TFACTOR,
  GLU_ALPHA_FUNC,
  GLU_ALPHA_REF,
  GLU_BUMP,
  GLU_BUMP_L,
  glu_count
};

struct GlUniformInfo {
  const char* name;
  GLenum type;  // GL_FLOAT_MAT4, GL_FLOAT_MAT3, GL_FLOAT_VEC4, GL_FLOAT or GL_INT
  uint32_t count;
  uint32_t bytes() const;
};
extern const GlUniformInfo gl_uniforms[glu_count];

// A linked program with the values its uniforms hold (GL starts them at zero).
struct GlProgram {
  GLuint name = 0;
  GLint location[glu_count] = {};
  uint32_t offset[glu_count] = {};
  std::vector<uint8_t> values;
  uint8_t clip_planes = 0;  // the clip distances it writes
  // The serial number of each group as last sent to this program.
  uint64_t sent[gpu_state_group_count] = {};
};

struct VertexShaderObject {
  std::vector<GpuVertexElement> declaration;
  std::string body;
};

// ---- the device --------------------------------------------------------------------------------

class GlDevice final : public GpuDeviceState {
 public:
  GlDevice(SDL_Window* window, bool own_window, SDL_GLContext context, const GpuPresentParams& params,
           GpuCaps caps, const GpuCreationParameters& creation);
  ~GlDevice() override;

  // -- context and present (gpu_gl_context.cpp) --
  GpuResult test_cooperative_level() override { return lost_ ? D3DERR_DEVICENOTRESET : D3D_OK; }
  void simulate_device_loss() override { lost_ = true; }
  bool set_warm_up(bool on) override {
    warm_up_ = on;
    if (on) warm_built_ = warm_put_off_ = false;
    return true;
  }
  bool warm_up_put_off() const override { return warm_put_off_; }
  GpuResult reset(GpuPresentParams* params) override;
  GpuResult present() override;
  GpuResult get_device_caps(GpuCaps* caps) override;
  GpuResult set_render_target(GpuSurface* colour, GpuSurface* depth) override;
  GpuResult get_front_buffer(GpuSurface* destination) override;
  void set_gamma_ramp(uint32_t flags, const GpuGammaRamp* ramp) override;

  // -- resources (gpu_gl_resources.cpp) --
  GpuResult create_vertex_buffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                 GpuVertexBuffer** buffer) override;
  GpuResult create_index_buffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                GpuIndexBuffer** buffer) override;
  GpuResult create_texture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                           uint32_t pool, GpuTexture** texture) override;
  GpuResult create_cube_texture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format,
                                uint32_t pool, GpuCubeTexture** texture) override;
  GpuResult create_depth_stencil_surface(uint32_t width, uint32_t height, uint32_t format,
                                         uint32_t multisample, GpuSurface** surface) override;
  GpuResult create_image_surface(uint32_t width, uint32_t height, uint32_t format,
                                 GpuSurface** surface) override;
  // Resources tell the device before their GL objects go, so no binding keeps a dead name.
  void texture_deleted(GLuint texture);
  void buffer_deleted(GLuint buffer);
  void renderbuffer_deleted(GLuint renderbuffer);
  // A surface's texture is about to be written outside a draw.
  void surface_written(const GlSurface* surface);
  void make_current();

  // -- shaders and draws (gpu_gl_draw.cpp) --
  GpuResult create_vertex_shader(const GpuVertexElement* declaration, uint32_t count, const char* body,
                                 uint32_t usage, uint32_t* handle) override;
  GpuResult delete_vertex_shader(uint32_t handle) override;
  GpuResult create_pixel_shader(const uint32_t* tokens, uint32_t token_count, uint32_t* handle) override;
  GpuResult delete_pixel_shader(uint32_t handle) override;
  GpuResult begin_scene() override { return D3D_OK; }
  GpuResult end_scene() override { return D3D_OK; }
  GpuResult clear(uint32_t count, const GpuRect* rects, uint32_t flags, uint32_t colour, float z,
                  uint32_t stencil) override;
  GpuResult draw_primitive(uint32_t type, uint32_t start_vertex, uint32_t primitive_count) override;
  GpuResult draw_indexed_primitive(uint32_t type, uint32_t min_index, uint32_t vertex_count,
                                   uint32_t start_index, uint32_t primitive_count) override;
  GpuResult set_render_state(uint32_t state, uint32_t value) override;

  const GpuGlStats& stats();

 private:
  // -- context and present --
  void upload_gamma();
  GlSurface* make_depth(uint32_t w, uint32_t h, uint32_t format, bool implicit);
  void make_targets();
  void free_targets();
  void bind_target();
  // The front image is the back buffer as presented; keeps a copy before the back buffer changes.
  void keep_front();
  // Before a clear of the whole back buffer: the presented picture becomes the front image and the
  // front image's texture the back buffer, with nothing copied.
  void swap_front();
  bool draw_gamma_pass();
  // The front image through the ramp it was presented with, where it waits for it.
  bool apply_pending_ramp();
  void show_in_window();
  void choose_pacing();
  void pace();

  // -- programs and draws --
  bool prepare(bool points);
  bool choose_program(bool points);
  GlProgram* link_program(const std::string& key, const std::string& vs, const std::string& fs);
  void drop_programs(const std::string& part);
  std::string user_vertex_source(const VertexShaderObject& vs, uint8_t texcoords, bool fog,
                                 bool points) const;
  std::string pixel_shader_source(const GpuPixelShaderProgram& p,
                                  const GpuGlslFragmentOptions& options) const;
  uint32_t enabled_lights(uint32_t* indices) const;
  GpuFfpState ffp_state(uint32_t fvf, bool blend, bool points) const;
  void bind_vertex_input();
  // Counts the draw's combination of the states that shape the rasteriser's code when it is new,
  // and answers whether it is.
  bool note_variant(bool program_changed, uint32_t groups);
  // Binds the hidden 1 x 1 target with the formats of the current targets.
  void bind_warm_target();
  void free_warm_targets();

  // -- state application (gpu_gl_state.cpp) --
  // Sends the groups in `context` (GL context state) and `program` (the current program's uniforms).
  void send_groups(uint32_t context, uint32_t program);
  void send_group(uint32_t group, bool context);
  void send_transforms(GlProgram& p);
  void send_viewport(bool context, GlProgram& p);
  void send_lights(GlProgram& p);
  void send_material(GlProgram& p);
  void send_stage(uint32_t stage, bool context, GlProgram& p);
  void send_sampler(uint32_t stage);
  void send_blend_depth();
  void send_fog(GlProgram& p);
  void send_clip(bool context, GlProgram& p);
  void send_pixel(GlProgram& p);
  void send_point(GlProgram& p);
  // Sets a uniform of the current program when its value differs from what the program holds.
  void uniform(GlProgram& p, GlUniform u, const void* data);

  SDL_Window* window_;
  bool own_window_;
  SDL_GLContext context_;
  GpuCaps caps_;
  bool lost_ = false;
  GLuint vao_ = 0;
  GLuint samplers_[GlContextState::units] = {};
  GLuint gamma_lut_ = 0;
  GLuint gamma_program_ = 0;
  // A ramp that is a clamped line per channel is drawn by arithmetic, without the table.
  GLuint gamma_line_program_ = 0;
  bool gamma_is_line_ = false;
  // The line in the shader's terms: normalised level in, normalised level out (before rounding).
  float gamma_slope_[3] = {}, gamma_offset_[3] = {};
  GLint gamma_slope_location_ = -1, gamma_offset_location_ = -1;
  // Nearest texels, clamped: the gamma pass reads the image and the table through it.
  GLuint gamma_sampler_ = 0;
  GLuint front_tex_ = 0, front_fbo_ = 0, back_read_fbo_ = 0;
  // The front image is the back buffer itself until the back buffer is written again.
  bool front_is_back_ = false;
  // Where nothing shows the picture, the front image is kept as drawn and put through the ramp only
  // when it is read back (or the ramp changes).
  bool front_before_ramp_ = false;
  // The ramp at eight bits a channel, red, green, blue and an unused byte per level.
  uint8_t gamma_table_[256 * 4] = {};
  // The window is on a display nobody sees (SDL's offscreen or dummy driver).
  bool virtual_display_ = false;
  // Pacing of presents to a window: the shortest time between two, zero for none.
  std::chrono::steady_clock::duration present_period_{};
  std::chrono::steady_clock::time_point last_present_{};
  GLuint target_fbo_ = 0;
  bool target_changed_ = true;
  std::map<std::pair<uint32_t, uint32_t>, GLuint> fbos_;
  GlContextState gl_;
  // Context parts of groups to send again at the next draw (after a clear or a present).
  uint32_t context_stale_ = gpu_all_groups;
  std::unordered_map<std::string, std::unique_ptr<GlProgram>> programs_;
  GlProgram* program_ = nullptr;
  bool program_points_ = false;
  uint32_t decl_shader_ = 0;
  const std::vector<GpuVertexElement>* decl_ = nullptr;
  bool decl_known_ = false;
  std::map<uint32_t, std::vector<GpuVertexElement>> fvf_decls_;
  std::map<uint32_t, VertexShaderObject> vertex_shaders_;
  std::map<uint32_t, GpuPixelShaderProgram> pixel_shaders_;
  uint32_t next_handle_ = 1;
  GpuGlStats stats_;
  bool warm_up_ = false;
  // Since the warm-up went on: a program or combination was built, a draw was put off for it; and
  // in the draw under way: put off, its program linked.
  bool warm_built_ = false, warm_put_off_ = false, put_off_ = false, linked_ = false;
  // Hidden warm-up targets by the GL formats of colour and depth: framebuffer, texture, renderbuffer.
  struct WarmTarget {
    GLuint fbo = 0, texture = 0, renderbuffer = 0;
  };
  std::map<std::pair<GLint, GLint>, WarmTarget> warm_targets_;
  // The combinations drawn, and the current one's parts that change only with the program or target.
  std::unordered_set<uint64_t> variants_;
  uint64_t variant_ = 0;
  bool variant_known_ = false;
};
