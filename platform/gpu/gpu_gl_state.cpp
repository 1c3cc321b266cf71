// State application of the OpenGL device: the context's state as last sent, and the groups of
// device state sent at a draw, each value only when it differs from what the context holds.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/gpu/gpu_gl_device.h"
#include "platform/matrix_product.h"

namespace {

// Render and stage states are 32-bit words, and some hold the bits of a float: 0x3F800000 is 1.0.
// Copying the bytes keeps the bits, where a cast would convert the number.
float as_float(uint32_t v) {
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

// 0xAARRGGBB as red, green, blue, alpha.
void colour(uint32_t c, float* out) {
  // 0x80FF0000 gives 1, 0, 0 and an alpha of 128 / 255, about 0.502.
  out[0] = ((c >> 16) & 255) / 255.0f;
  out[1] = ((c >> 8) & 255) / 255.0f;
  out[2] = (c & 255) / 255.0f;
  out[3] = (c >> 24) / 255.0f;
}

GLenum gl_compare(uint32_t f) {
  // The D3D comparison values run from 1 to 8 and index the table directly. 0 and values above 8
  // give GL_ALWAYS, so an unset state rejects nothing.
  static const GLenum t[] = {GL_ALWAYS,  GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                             GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  return f <= 8 ? t[f] : GL_ALWAYS;
}

GLenum gl_blend(uint32_t b) {
  switch (b) {
    case D3DBLEND_ZERO:
      return GL_ZERO;
    case D3DBLEND_ONE:
      return GL_ONE;
    case D3DBLEND_SRCCOLOR:
      return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
      return GL_ONE_MINUS_SRC_COLOR;
    // The two BOTH values stand for a pair of factors. Only the source half is given here;
    // send_blend_depth replaces the destination before it asks for that factor.
    case D3DBLEND_SRCALPHA:
    case D3DBLEND_BOTHSRCALPHA:
      return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
    case D3DBLEND_BOTHINVSRCALPHA:
      return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA:
      return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA:
      return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR:
      return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR:
      return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT:
      return GL_SRC_ALPHA_SATURATE;
    default:
      return GL_ONE;
  }
}

GLenum gl_stencil_op(uint32_t op) {
  // Indexed by the D3D operation, 1 to 8, with 0 treated as keep. D3D's saturating increment and
  // decrement are GL_INCR and GL_DECR, and its plain ones are the WRAP forms.
  static const GLenum t[] = {GL_KEEP, GL_KEEP,   GL_ZERO,      GL_REPLACE,  GL_INCR,
                             GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
  return op <= 8 ? t[op] : GL_KEEP;
}

GLenum gl_address(uint32_t a) {
  switch (a) {
    case D3DTADDRESS_MIRROR:
      return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP:
      return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER:
      return GL_CLAMP_TO_BORDER;
    default:
      return GL_REPEAT;
  }
}

// The inverse transpose of the upper 3 x 3 of `m` (what normals are multiplied by), row-major.
void normal_matrix(const GpuMatrix& m, float out[9]) {
  const auto& a = m.m;
  // These are the cofactors of the 3 x 3 part. Divided by the determinant and left untransposed,
  // they are the inverse transpose: a scale of 2 along x has cofactors 1, 2, 2 on the diagonal and
  // determinant 2, giving 0.5, 1, 1.
  float c[9] = {a[1][1] * a[2][2] - a[1][2] * a[2][1], a[1][2] * a[2][0] - a[1][0] * a[2][2],
                a[1][0] * a[2][1] - a[1][1] * a[2][0], a[0][2] * a[2][1] - a[0][1] * a[2][2],
                a[0][0] * a[2][2] - a[0][2] * a[2][0], a[0][1] * a[2][0] - a[0][0] * a[2][1],
                a[0][1] * a[1][2] - a[0][2] * a[1][1], a[0][2] * a[1][0] - a[0][0] * a[1][2],
                a[0][0] * a[1][1] - a[0][1] * a[1][0]};
  const float det = a[0][0] * c[0] + a[0][1] * c[1] + a[0][2] * c[2];
  // A singular matrix has no inverse; its cofactors are then passed on unscaled instead of being
  // divided by zero.
  const float k = det != 0.0f ? 1.0f / det : 1.0f;
  for (int i = 0; i < 9; ++i) out[i] = c[i] * k;
}

// Groups with a part in the GL context, and groups with uniforms.
constexpr uint32_t context_groups =
    gpu_group_bit(GPU_GROUP_VIEWPORT) | gpu_group_bit(GPU_GROUP_STAGE0) |
    gpu_group_bit(GPU_GROUP_STAGE0 + 1) | gpu_group_bit(GPU_GROUP_STAGE0 + 2) |
    gpu_group_bit(GPU_GROUP_STAGE0 + 3) | gpu_group_bit(GPU_GROUP_SAMPLER0) |
    gpu_group_bit(GPU_GROUP_SAMPLER0 + 1) | gpu_group_bit(GPU_GROUP_SAMPLER0 + 2) |
    gpu_group_bit(GPU_GROUP_SAMPLER0 + 3) | gpu_group_bit(GPU_GROUP_BLEND_DEPTH) |
    gpu_group_bit(GPU_GROUP_CLIP);
// Samplers and blend and depth state live in the context alone, so a change of program doesn't
// call for them. Viewport, stages and clip planes are in both masks, as they have a part on each
// side.
constexpr uint32_t program_groups =
    gpu_all_groups & ~(gpu_group_bit(GPU_GROUP_SAMPLER0) | gpu_group_bit(GPU_GROUP_SAMPLER0 + 1) |
                       gpu_group_bit(GPU_GROUP_SAMPLER0 + 2) | gpu_group_bit(GPU_GROUP_SAMPLER0 + 3) |
                       gpu_group_bit(GPU_GROUP_BLEND_DEPTH));

}  // namespace

// GlDevice::uniform indexes this table by GlUniform, so the entries must stand in the order of
// that enumeration. Type and count also decide how many bytes are compared, stored and sent, so
// they must match the shaders' declarations.
const GlUniformInfo gl_uniforms[glu_count] = {
    {"u_world0", GL_FLOAT_MAT4, 1},
    {"u_world1", GL_FLOAT_MAT4, 1},
    {"u_view", GL_FLOAT_MAT4, 1},
    {"u_proj", GL_FLOAT_MAT4, 1},
    {"u_normal0", GL_FLOAT_MAT3, 1},
    {"u_normal1", GL_FLOAT_MAT3, 1},
    {"u_texmat", GL_FLOAT_MAT4, 4},
    {"u_viewport", GL_FLOAT_VEC4, 1},
    {"c", GL_FLOAT_VEC4, GpuDeviceState::vertex_constant_count},
    {"u_point", GL_FLOAT_VEC4, 1},
    {"u_point_scale", GL_FLOAT_VEC4, 1},
    {"u_clip_planes", GL_FLOAT_VEC4, GpuDeviceState::max_clip_planes},
    {"u_fog", GL_FLOAT_VEC4, 1},
    {"u_fog_table", GL_FLOAT_VEC4, 1},
    {"u_fog_colour", GL_FLOAT_VEC4, 1},
    {"u_light_pos", GL_FLOAT_VEC4, gpu_ffp_max_lights},
    {"u_light_dir", GL_FLOAT_VEC4, gpu_ffp_max_lights},
    {"u_light_diffuse", GL_FLOAT_VEC4, gpu_ffp_max_lights},
    {"u_light_specular", GL_FLOAT_VEC4, gpu_ffp_max_lights},
    {"u_light_ambient", GL_FLOAT_VEC4, gpu_ffp_max_lights},
    {"u_light_atten", GL_FLOAT_VEC4, gpu_ffp_max_lights},
    {"u_light_spot", GL_FLOAT_VEC4, gpu_ffp_max_lights},
    {"u_mat_diffuse", GL_FLOAT_VEC4, 1},
    {"u_mat_ambient", GL_FLOAT_VEC4, 1},
    {"u_mat_specular", GL_FLOAT_VEC4, 1},
    {"u_mat_emissive", GL_FLOAT_VEC4, 1},
    {"u_mat_power", GL_FLOAT, 1},
    {"u_ambient", GL_FLOAT_VEC4, 1},
    {"u_bound", GL_INT, gpu_ffp_texture_stages},
    {"u_psc", GL_FLOAT_VEC4, GpuDeviceState::pixel_constant_count},
    {"u_tfactor", GL_FLOAT_VEC4, 1},
    {"u_alpha_func", GL_INT, 1},
    {"u_alpha_ref", GL_FLOAT, 1},
    {"u_bump", GL_FLOAT_VEC4, gpu_ffp_blend_stages},
    {"u_bump_l", GL_FLOAT_VEC4, gpu_ffp_blend_stages},
};

// The size of the whole array as the CPU holds it, without padding: a mat3 is 9 floats, 36 bytes,
// and the four matrices of u_texmat are 256 bytes. Callers of GlDevice::uniform must pass at least
// this much.
uint32_t GlUniformInfo::bytes() const {
  switch (type) {
    case GL_FLOAT_MAT4:
      return 64 * count;
    case GL_FLOAT_MAT3:
      return 36 * count;
    case GL_FLOAT_VEC4:
      return 16 * count;
    default:
      return 4 * count;
  }
}

// ---- the context's state -----------------------------------------------------------------------

void GlContextState::forget() {
  // Each field gets a value that no real request equals, or a flag that says it isn't known, so
  // the next setter call reaches GL. Nothing is sent here.
  const GLenum unknown = GL_INVALID_ENUM;
  // NaN compares unequal to every number, itself included, which makes it a safe mark for fields
  // where any float could be a real value.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int8_t& c : cap_) c = -1;
  clip_known_ = false;
  depth_func_ = stencil_func_ = blend_src_ = blend_dst_ = blend_equation_ = unknown;
  front_face_ = polygon_mode_ = unknown;
  for (GLenum& op : stencil_ops_) op = unknown;
  depth_mask_ = -1;
  offset_ = nan;
  stencil_mask_known_ = false;
  // Real masks use the low four bits, so all ones can't match one.
  colour_mask_ = ~0u;
  // A width of -1 is enough to make the comparison of the whole rectangle fail; the other three
  // values may stay.
  viewport_[2] = scissor_[2] = -1;
  depth_range_[0] = depth_range_[1] = nan;
  program_ = fbo_ = ~0u;
  for (uint32_t u = 0; u < units; ++u) {
    // The sampler's own values are marked unknown as well as its binding, since they are tracked
    // apart from each other.
    textures_[u] = samplers_[u] = ~0u;
    sampler_known_[u] = false;
  }
  buffers_known_ = false;
}

void GlContextState::enable(Cap cap, bool on) {
  // cap_ holds -1 for unknown, 0 for off and 1 for on, so an unknown state differs from both
  // requests.
  if (cap_[cap] == (on ? 1 : 0)) return;
  // The names must stand in the order of the Cap enumeration, which indexes both this table and
  // cap_.
  static const GLenum names[CAP_COUNT] = {GL_DEPTH_TEST, GL_STENCIL_TEST,        GL_BLEND,
                                          GL_CULL_FACE,  GL_POLYGON_OFFSET_FILL, GL_SCISSOR_TEST};
  cap_[cap] = on ? 1 : 0;
  if (on)
    glEnable(names[cap]);
  else
    glDisable(names[cap]);
  // `calls` counts what really went to GL; a request that returned early above isn't counted. The
  // setters below do the same.
  ++calls;
}

void GlContextState::clip_distances(uint32_t mask) {
  for (uint32_t i = 0; i < 6; ++i) {
    const bool on = mask >> i & 1;
    // Planes are compared one by one: going from mask 1 to mask 3 sends a single enable, for plane
    // 1. While the mask is unknown, all six are sent.
    if (clip_known_ && ((clip_mask_ >> i & 1) != 0) == on) continue;
    if (on)
      glEnable(GL_CLIP_DISTANCE0 + i);
    else
      glDisable(GL_CLIP_DISTANCE0 + i);
    ++calls;
  }
  clip_mask_ = mask;
  clip_known_ = true;
}

void GlContextState::depth_func(GLenum f) {
  if (depth_func_ == f) return;
  depth_func_ = f;
  glDepthFunc(f);
  ++calls;
}

void GlContextState::depth_mask(bool on) {
  if (depth_mask_ == (on ? 1 : 0)) return;
  depth_mask_ = on ? 1 : 0;
  glDepthMask(on ? GL_TRUE : GL_FALSE);
  ++calls;
}

void GlContextState::polygon_offset(float units_value) {
  if (offset_ == units_value) return;
  offset_ = units_value;
  // The slope factor is 0, so the offset is constant over a polygon and counts in the smallest
  // depth steps of the buffer.
  glPolygonOffset(0.0f, units_value);
  ++calls;
}

void GlContextState::stencil_func(GLenum f, GLint ref, GLuint mask) {
  // Reference and mask aren't reset by forget; an unknown function alone makes this test fail.
  if (stencil_func_ == f && stencil_ref_ == ref && stencil_read_mask_ == mask) return;
  stencil_func_ = f;
  stencil_ref_ = ref;
  stencil_read_mask_ = mask;
  glStencilFunc(f, ref, mask);
  ++calls;
}

void GlContextState::stencil_op(GLenum fail, GLenum zfail, GLenum pass) {
  if (stencil_ops_[0] == fail && stencil_ops_[1] == zfail && stencil_ops_[2] == pass) return;
  stencil_ops_[0] = fail;
  stencil_ops_[1] = zfail;
  stencil_ops_[2] = pass;
  glStencilOp(fail, zfail, pass);
  ++calls;
}

void GlContextState::stencil_mask(GLuint mask) {
  // Any 32-bit value can be a real write mask, so a separate flag marks it as unknown instead of a
  // reserved value.
  if (stencil_mask_known_ && stencil_mask_ == mask) return;
  stencil_mask_known_ = true;
  stencil_mask_ = mask;
  glStencilMask(mask);
  ++calls;
}

void GlContextState::blend_func(GLenum src, GLenum dst) {
  if (blend_src_ == src && blend_dst_ == dst) return;
  blend_src_ = src;
  blend_dst_ = dst;
  glBlendFunc(src, dst);
  ++calls;
}

void GlContextState::blend_equation(GLenum e) {
  if (blend_equation_ == e) return;
  blend_equation_ = e;
  glBlendEquation(e);
  ++calls;
}

void GlContextState::colour_mask(uint32_t rgba) {
  if (colour_mask_ == rgba) return;
  colour_mask_ = rgba;
  // Bit 0 is red, 1 green, 2 blue and 3 alpha, the order of D3D's colour write flags, so the
  // render state can be passed without reordering.
  glColorMask(rgba & 1, (rgba >> 1) & 1, (rgba >> 2) & 1, (rgba >> 3) & 1);
  ++calls;
}

void GlContextState::front_face(GLenum f) {
  if (front_face_ == f) return;
  front_face_ = f;
  glFrontFace(f);
  ++calls;
}

void GlContextState::polygon_mode(GLenum m) {
  if (polygon_mode_ == m) return;
  polygon_mode_ = m;
  glPolygonMode(GL_FRONT_AND_BACK, m);
  ++calls;
}

void GlContextState::viewport(GLint x, GLint y, GLsizei w, GLsizei h) {
  if (viewport_[0] == x && viewport_[1] == y && viewport_[2] == w && viewport_[3] == h) return;
  viewport_[0] = x;
  viewport_[1] = y;
  viewport_[2] = w;
  viewport_[3] = h;
  glViewport(x, y, w, h);
  ++calls;
}

void GlContextState::depth_range(float n, float f) {
  if (depth_range_[0] == n && depth_range_[1] == f) return;
  depth_range_[0] = n;
  depth_range_[1] = f;
  glDepthRange(n, f);
  ++calls;
}

void GlContextState::scissor(GLint x, GLint y, GLsizei w, GLsizei h) {
  if (scissor_[0] == x && scissor_[1] == y && scissor_[2] == w && scissor_[3] == h) return;
  scissor_[0] = x;
  scissor_[1] = y;
  scissor_[2] = w;
  scissor_[3] = h;
  glScissor(x, y, w, h);
  ++calls;
}

void GlContextState::use_program(GLuint program) {
  if (program_ == program) return;
  program_ = program;
  glUseProgram(program);
  ++calls;
}

void GlContextState::bind_framebuffer(GLuint fbo) {
  if (fbo_ == fbo) return;
  fbo_ = fbo;
  // GL_FRAMEBUFFER binds for both drawing and reading, so one cached name covers the two.
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  ++calls;
}

void GlContextState::bind_texture(uint32_t unit, GLuint texture) {
  // `unit` isn't checked here and must be below `units`; send_stage tests it before the call.
  if (textures_[unit] == texture) return;
  textures_[unit] = texture;
  glBindTextureUnit(unit, texture);
  ++calls;
}

void GlContextState::bind_sampler(uint32_t unit, GLuint sampler) {
  if (samplers_[unit] == sampler) return;
  samplers_[unit] = sampler;
  glBindSampler(unit, sampler);
  ++calls;
}

// The values are held by unit, not by sampler name. That works as long as a unit keeps the same
// sampler object, as samplers_[stage] gives it.
void GlContextState::sampler_parameter(uint32_t unit, GLuint sampler, GLenum name, GLint value) {
  SamplerValues& v = sampler_values_[unit];
  GLint* held = nullptr;
  switch (name) {
    case GL_TEXTURE_MAG_FILTER:
      held = &v.mag;
      break;
    case GL_TEXTURE_MIN_FILTER:
      held = &v.min;
      break;
    case GL_TEXTURE_WRAP_S:
      held = &v.wrap_s;
      break;
    case GL_TEXTURE_WRAP_T:
      held = &v.wrap_t;
      break;
    default:
      // Any other name is taken as the wrap mode of the third coordinate, so a new parameter needs
      // its own case and field, or it would overwrite that value.
      held = &v.wrap_r;
      break;
  }
  // The unit becomes known after send_sampler has sent the full set. Until then each value goes to
  // GL even if the stored one happens to match.
  if (sampler_known_[unit] && *held == value) return;
  *held = value;
  glSamplerParameteri(sampler, name, value);
  ++calls;
}

void GlContextState::sampler_border(uint32_t unit, GLuint sampler, const float rgba[4]) {
  SamplerValues& v = sampler_values_[unit];
  // Compared by bytes. A differing representation of the same number costs one extra call and
  // nothing else.
  if (sampler_known_[unit] && std::memcmp(v.border, rgba, sizeof v.border) == 0) return;
  std::memcpy(v.border, rgba, sizeof v.border);
  glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, rgba);
  ++calls;
}

void GlContextState::vertex_buffer(GLuint vao, GLuint buffer, GLsizei stride) {
  if (buffers_known_ && vertex_buffer_ == buffer && stride_ == stride) return;
  // One flag vouches for both bindings. When this call sets it, the element buffer hasn't been
  // sent yet, so its field gets an impossible name and the next element_buffer call goes through.
  if (!buffers_known_) element_buffer_ = ~0u;
  buffers_known_ = true;
  vertex_buffer_ = buffer;
  stride_ = stride;
  glVertexArrayVertexBuffer(vao, 0, buffer, 0, stride);
  ++calls;
}

void GlContextState::element_buffer(GLuint vao, GLuint buffer) {
  if (buffers_known_ && element_buffer_ == buffer) return;
  // The mirror of vertex_buffer: the vertex binding is still unknown when the flag is set here, so
  // it is made to mismatch. The stride needs no reset, as the name already differs.
  if (!buffers_known_) vertex_buffer_ = ~0u;
  buffers_known_ = true;
  element_buffer_ = buffer;
  glVertexArrayElementBuffer(vao, buffer);
  ++calls;
}

// GL unbinds a deleted texture from the units of the current context, and the cache follows with
// 0. Without this, a new texture given the same name would be taken as bound already.
void GlContextState::texture_deleted(GLuint texture) {
  for (GLuint& t : textures_)
    if (t == texture) t = 0;
}

void GlContextState::buffer_deleted(GLuint buffer) {
  if (vertex_buffer_ == buffer) vertex_buffer_ = 0;
  if (element_buffer_ == buffer) element_buffer_ = 0;
}

void GlContextState::framebuffer_deleted(GLuint fbo) {
  // Deleting the bound framebuffer makes GL fall back to framebuffer 0, and the cached name must
  // say the same.
  if (fbo_ == fbo) fbo_ = 0;
}

// ---- the groups --------------------------------------------------------------------------------

void GlDevice::uniform(GlProgram& p, GlUniform u, const void* data) {
  const GLint location = p.location[u];
  // A negative location means the linked program doesn't use this uniform. Callers can thus offer
  // values without asking, and test locations themselves where the values take work to compute.
  if (location < 0) return;
  const GlUniformInfo& info = gl_uniforms[u];
  const uint32_t bytes = info.bytes();
  uint8_t* held = p.values.data() + p.offset[u];
  if (std::memcmp(held, data, bytes) == 0) return;
  std::memcpy(held, data, bytes);
  const auto count = static_cast<GLsizei>(info.count);
  const auto* f = static_cast<const float*>(data);
  switch (info.type) {
    case GL_FLOAT_MAT4:
      // The matrices are sent without a transpose. D3D stores them by rows for row vectors and GL
      // reads the same memory by columns, so matrix times column vector in a shader gives D3D's
      // row vector times matrix.
      glUniformMatrix4fv(location, count, GL_FALSE, f);
      break;
    case GL_FLOAT_MAT3:
      glUniformMatrix3fv(location, count, GL_FALSE, f);
      break;
    case GL_FLOAT_VEC4:
      glUniform4fv(location, count, f);
      break;
    case GL_FLOAT:
      glUniform1fv(location, count, f);
      break;
    default:
      glUniform1iv(location, count, static_cast<const GLint*>(data));
      break;
  }
  ++gl_.calls;
}

// Sends the groups set in either mask: `context` for values the GL context holds, `program` for
// uniforms. Bits without such a part are masked off first. program_ must be set, since send_group
// dereferences it.
void GlDevice::send_groups(uint32_t context, uint32_t program) {
  context &= context_groups;
  program &= program_groups;
  // The loop shifts the union down and ends with the last set bit: for 0b101 it visits 0, 1 and 2
  // and sends 0 and 2. A group in both masks is sent once, with its context part.
  for (uint32_t groups = context | program, g = 0; groups; ++g, groups >>= 1) {
    if (!(groups & 1)) continue;
    send_group(g, context >> g & 1);
    ++stats_.groups_sent[g];
  }
}

void GlDevice::send_group(uint32_t group, bool context) {
  GlProgram& p = *program_;
  // Stages and samplers are runs of consecutive group numbers, so the offset in the run is the
  // stage index. The remaining groups are single numbers, and one without a case sends nothing.
  if (group >= GPU_GROUP_STAGE0 && group < GPU_GROUP_STAGE0 + gpu_stage_count) {
    send_stage(group - GPU_GROUP_STAGE0, context, p);
    return;
  }
  if (group >= GPU_GROUP_SAMPLER0 && group < GPU_GROUP_SAMPLER0 + 4) {
    send_sampler(group - GPU_GROUP_SAMPLER0);
    return;
  }
  switch (group) {
    case GPU_GROUP_TRANSFORM:
      send_transforms(p);
      break;
    case GPU_GROUP_VIEWPORT:
      send_viewport(context, p);
      break;
    case GPU_GROUP_LIGHTS:
      send_lights(p);
      break;
    case GPU_GROUP_MATERIAL:
      send_material(p);
      break;
    case GPU_GROUP_BLEND_DEPTH:
      send_blend_depth();
      break;
    case GPU_GROUP_FOG:
      send_fog(p);
      break;
    case GPU_GROUP_CLIP:
      send_clip(context, p);
      break;
    case GPU_GROUP_PIXEL:
      send_pixel(p);
      break;
    case GPU_GROUP_POINT:
      send_point(p);
      break;
    case GPU_GROUP_VS_CONSTANTS:
      uniform(p, GLU_VS_CONSTS, vs_constants_);
      break;
    case GPU_GROUP_PS_CONSTANTS:
      uniform(p, GLU_PSC, ps_constants_);
      break;
    default:
      break;
  }
}

void GlDevice::send_transforms(GlProgram& p) {
  uniform(p, GLU_WORLD0, &world_matrices_[0]);
  uniform(p, GLU_WORLD1, &world_matrices_[1]);
  uniform(p, GLU_VIEW, &view_);
  uniform(p, GLU_PROJ, &projection_);
  float n9[9];
  // The product and the inverse are worked out just for programs that use the normal matrix. It is
  // built from world and view together, so normals end up in camera space, where send_lights puts
  // the lights.
  if (p.location[GLU_NORMAL0] >= 0) {
    normal_matrix(matrix_product(world_matrices_[0], view_), n9);
    uniform(p, GLU_NORMAL0, n9);
  }
  if (p.location[GLU_NORMAL1] >= 0) {
    normal_matrix(matrix_product(world_matrices_[1], view_), n9);
    uniform(p, GLU_NORMAL1, n9);
  }
  uniform(p, GLU_TEXMAT, texture_matrices_);
}

void GlDevice::send_viewport(bool context, GlProgram& p) {
  const GpuViewport& v = viewport_;
  // This part is skipped when the group is sent for its uniforms alone, for example for another
  // program under an unchanged viewport.
  if (context) {
    // Drawing stays inside the viewport.
    gl_.viewport(GLint(v.x), GLint(v.y), GLsizei(v.width), GLsizei(v.height));
    gl_.depth_range(v.min_z, v.max_z);
    // GL's viewport doesn't cut off wide lines and points or clears, so the scissor rectangle is
    // kept equal to it.
    gl_.scissor(GLint(v.x), GLint(v.y), GLsizei(v.width), GLsizei(v.height));
    gl_.enable(GlContextState::SCISSOR_TEST, true);
  }
  const float rect[4] = {float(v.x), float(v.y), float(v.width), float(v.height)};
  uniform(p, GLU_VIEWPORT, rect);
}

// Camera-space light values of the enabled lights, in the order the program was made for.
void GlDevice::send_lights(GlProgram& p) {
  // A program with none of these four uniforms is taken as unlit, which saves the transforms and
  // cosines below.
  if (p.location[GLU_LIGHT_POS] < 0 && p.location[GLU_LIGHT_DIR] < 0 && p.location[GLU_LIGHT_DIFFUSE] < 0 &&
      p.location[GLU_LIGHT_AMBIENT] < 0)
    return;
  uint32_t indices[gpu_ffp_max_lights];
  const uint32_t n = enabled_lights(indices);
  // The zero fill matters beyond the first n entries: their type in spot[i][3] stays 0, the end
  // mark, and leftover lights from an earlier, longer list are overwritten.
  float pos[gpu_ffp_max_lights][4] = {}, dir[gpu_ffp_max_lights][4] = {}, diffuse[gpu_ffp_max_lights][4] = {};
  float specular[gpu_ffp_max_lights][4] = {}, ambient[gpu_ffp_max_lights][4] = {};
  float atten[gpu_ffp_max_lights][4] = {}, spot[gpu_ffp_max_lights][4] = {};
  const GpuMatrix& v = view_;
  for (uint32_t i = 0; i < n; ++i) {
    const GpuLight& l = lights_[indices[i]].light;
    const float lp[3] = {l.position.x, l.position.y, l.position.z},
                ld[3] = {l.direction.x, l.direction.y, l.direction.z};
    for (int c = 0; c < 3; ++c) {
      // A row vector times the view matrix. Positions take the translation in row 3, directions
      // don't. Since view_ is part of the result, a new view makes these values stale just as a
      // changed light does.
      pos[i][c] = lp[0] * v.m[0][c] + lp[1] * v.m[1][c] + lp[2] * v.m[2][c] + v.m[3][c];
      dir[i][c] = ld[0] * v.m[0][c] + ld[1] * v.m[1][c] + ld[2] * v.m[2][c];
    }
    pos[i][3] = 1.0f;
    std::memcpy(diffuse[i], &l.diffuse, 16);
    std::memcpy(specular[i], &l.specular, 16);
    std::memcpy(ambient[i], &l.ambient, 16);
    atten[i][0] = l.attenuation0;
    atten[i][1] = l.attenuation1;
    atten[i][2] = l.attenuation2;
    atten[i][3] = l.range;
    // theta and phi are full cone angles, and a shader compares against the cosine of the half
    // angle: a cone of 60 degrees gives cos 30, about 0.866.
    spot[i][0] = std::cos(l.theta / 2.0f);
    spot[i][1] = std::cos(l.phi / 2.0f);
    spot[i][2] = l.falloff;
    spot[i][3] = float(l.type);  // the kind the program lights by; 0 ends the list
  }
  uniform(p, GLU_LIGHT_POS, pos);
  uniform(p, GLU_LIGHT_DIR, dir);
  uniform(p, GLU_LIGHT_DIFFUSE, diffuse);
  uniform(p, GLU_LIGHT_SPECULAR, specular);
  uniform(p, GLU_LIGHT_AMBIENT, ambient);
  uniform(p, GLU_LIGHT_ATTEN, atten);
  uniform(p, GLU_LIGHT_SPOT, spot);
}

void GlDevice::send_material(GlProgram& p) {
  uniform(p, GLU_MAT_DIFFUSE, &material_.diffuse);
  uniform(p, GLU_MAT_AMBIENT, &material_.ambient);
  uniform(p, GLU_MAT_SPECULAR, &material_.specular);
  uniform(p, GLU_MAT_EMISSIVE, &material_.emissive);
  uniform(p, GLU_MAT_POWER, &material_.power);
  float c4[4];
  // The global ambient colour is a render state but travels with the material, so a change to it
  // has to mark this group.
  colour(render_states_[D3DRS_AMBIENT], c4);
  uniform(p, GLU_AMBIENT, c4);
}

void GlDevice::send_stage(uint32_t stage, bool context, GlProgram& p) {
  if (context && stage < GlContextState::units) {
    // A stage without a texture binds name 0, which also takes away the one from an earlier draw.
    gl_.bind_texture(stage, gl_texture_name(textures_[stage]));
    gl_.bind_sampler(stage, samplers_[stage]);
  }
  // The bump uniforms are arrays over the stages, so they are sent whole whichever stage changed.
  // When several stages are sent in a row, the byte comparison in `uniform` stops the repeats.
  if (p.location[GLU_BUMP] >= 0 || p.location[GLU_BUMP_L] >= 0) {
    // Bump mapping matrices and luminance of every stage.
    float bump[gpu_ffp_blend_stages][4], bump_l[gpu_ffp_blend_stages][4] = {};
    for (uint32_t s = 0; s < gpu_ffp_blend_stages; ++s) {
      const uint32_t* ts = stage_states_[s];
      bump[s][0] = as_float(ts[D3DTSS_BUMPENVMAT00]);
      bump[s][1] = as_float(ts[D3DTSS_BUMPENVMAT01]);
      bump[s][2] = as_float(ts[D3DTSS_BUMPENVMAT10]);
      bump[s][3] = as_float(ts[D3DTSS_BUMPENVMAT11]);
      // The last two components stay at the zeros of the initialiser. They must have fixed values,
      // because `uniform` compares all 16 bytes of a vector.
      bump_l[s][0] = as_float(ts[D3DTSS_BUMPENVLSCALE]);
      bump_l[s][1] = as_float(ts[D3DTSS_BUMPENVLOFFSET]);
    }
    uniform(p, GLU_BUMP, bump);
    uniform(p, GLU_BUMP_L, bump_l);
  }
  if (p.location[GLU_BOUND] >= 0) {
    // Pixel shaders sample 2D textures; a stage without one reads white.
    GLint bound[gpu_ffp_texture_stages] = {};
    for (uint32_t s = 0; s < gpu_ffp_texture_stages; ++s)
      bound[s] = textures_[s] && textures_[s]->get_type() == D3DRTYPE_TEXTURE ? 1 : 0;
    uniform(p, GLU_BOUND, bound);
  }
}

void GlDevice::send_sampler(uint32_t stage) {
  const uint32_t* ts = stage_states_[stage];
  const GLuint sm = samplers_[stage];
  // Filters above linear, such as anisotropic, are treated as linear.
  const bool linear_mag = ts[D3DTSS_MAGFILTER] >= D3DTEXF_LINEAR,
             linear_min = ts[D3DTSS_MINFILTER] >= D3DTEXF_LINEAR;
  // GL joins D3D's minification and mip filters in one value. Without a mip filter the base level
  // alone is read; linear minification with a point mip filter gives GL_LINEAR_MIPMAP_NEAREST.
  GLenum min = linear_min ? GL_LINEAR : GL_NEAREST;
  if (ts[D3DTSS_MIPFILTER] == D3DTEXF_POINT)
    min = linear_min ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
  if (ts[D3DTSS_MIPFILTER] >= D3DTEXF_LINEAR)
    min = linear_min ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
  gl_.sampler_parameter(stage, sm, GL_TEXTURE_MAG_FILTER, linear_mag ? GL_LINEAR : GL_NEAREST);
  gl_.sampler_parameter(stage, sm, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(min));
  gl_.sampler_parameter(stage, sm, GL_TEXTURE_WRAP_S, static_cast<GLint>(gl_address(ts[D3DTSS_ADDRESSU])));
  gl_.sampler_parameter(stage, sm, GL_TEXTURE_WRAP_T, static_cast<GLint>(gl_address(ts[D3DTSS_ADDRESSV])));
  gl_.sampler_parameter(stage, sm, GL_TEXTURE_WRAP_R, static_cast<GLint>(gl_address(ts[D3DTSS_ADDRESSW])));
  float c4[4];
  colour(ts[D3DTSS_BORDERCOLOR], c4);
  gl_.sampler_border(stage, sm, c4);
  // This comes last: from here on the stored values are trusted, and that holds once the five
  // parameters and the border colour have been sent.
  gl_.sampler_known(stage);
}

// Takes in the targets as well as the render states: the depth surface, its stencil and the colour
// format all decide values here. A change of target therefore needs this group sent again.
void GlDevice::send_blend_depth() {
  const uint32_t* rs = render_states_;
  auto* depth = static_cast<GlSurface*>(depth_target_);
  // Depth and stencil.
  if (rs[D3DRS_ZENABLE] && depth) {
    gl_.enable(GlContextState::DEPTH_TEST, true);
    gl_.depth_func(gl_compare(rs[D3DRS_ZFUNC]));
  } else {
    // With the depth test off GL doesn't write depth either, whatever the mask says. The
    // comparison is left alone, and its cached value still matches the context.
    gl_.enable(GlContextState::DEPTH_TEST, false);
  }
  gl_.depth_mask(rs[D3DRS_ZWRITEENABLE] && depth);
  if (rs[D3DRS_ZBIAS]) {
    gl_.enable(GlContextState::POLYGON_OFFSET_FILL, true);
    // A larger D3D bias brings a polygon nearer, while GL's offset adds to the depth, so the sign
    // is turned: a bias of 3 becomes -3 units.
    gl_.polygon_offset(-float(rs[D3DRS_ZBIAS]));
  } else {
    gl_.enable(GlContextState::POLYGON_OFFSET_FILL, false);
  }
  // The state may ask for stencil on a surface that has none, such as D24X8; the test is then
  // turned off.
  if (rs[D3DRS_STENCILENABLE] && depth && depth->has_stencil) {
    gl_.enable(GlContextState::STENCIL_TEST, true);
    gl_.stencil_func(gl_compare(rs[D3DRS_STENCILFUNC]), GLint(rs[D3DRS_STENCILREF]), rs[D3DRS_STENCILMASK]);
    gl_.stencil_op(gl_stencil_op(rs[D3DRS_STENCILFAIL]), gl_stencil_op(rs[D3DRS_STENCILZFAIL]),
                   gl_stencil_op(rs[D3DRS_STENCILPASS]));
    gl_.stencil_mask(rs[D3DRS_STENCILWRITEMASK]);
  } else {
    gl_.enable(GlContextState::STENCIL_TEST, false);
  }
  // Blending and colour writes.
  if (rs[D3DRS_ALPHABLENDENABLE]) {
    gl_.enable(GlContextState::BLEND, true);
    uint32_t src = rs[D3DRS_SRCBLEND], dst = rs[D3DRS_DESTBLEND];
    // The BOTH values override the destination state: BOTHINVSRCALPHA blends with 1 - alpha for
    // the source and alpha for the destination, whatever D3DRS_DESTBLEND holds.
    if (src == D3DBLEND_BOTHSRCALPHA) dst = D3DBLEND_INVSRCALPHA;
    if (src == D3DBLEND_BOTHINVSRCALPHA) dst = D3DBLEND_SRCALPHA;
    gl_.blend_func(gl_blend(src), gl_blend(dst));
    // Indexed by the D3D operation, 1 to 5. Entry 0 and values above 5 fall back to addition.
    static const GLenum ops[] = {GL_FUNC_ADD, GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT,
                                 GL_MIN,      GL_MAX};
    gl_.blend_equation(rs[D3DRS_BLENDOP] <= 5 ? ops[rs[D3DRS_BLENDOP]] : GL_FUNC_ADD);
  } else {
    gl_.enable(GlContextState::BLEND, false);
  }
  // A target without alpha keeps alpha 1, as its destination alpha reads.
  const bool target_alpha = colour_target_->desc().format == D3DFMT_A8R8G8B8;
  // 0x7 removes the alpha bit, so a request for 0xF on such a target writes red, green and blue.
  gl_.colour_mask(rs[D3DRS_COLORWRITEENABLE] & (target_alpha ? 0xFu : 0x7u));
  // Culling: D3D names the winding on screen (y down) that is culled.
  if (rs[D3DRS_CULLMODE] == D3DCULL_CW || rs[D3DRS_CULLMODE] == D3DCULL_CCW) {
    gl_.enable(GlContextState::CULL_FACE, true);
    // GL is told which winding is the front, the one D3D keeps, and culling removes the other as
    // the back. The cull face is not set here, so this relies on GL's default of GL_BACK.
    gl_.front_face(rs[D3DRS_CULLMODE] == D3DCULL_CCW ? GL_CW : GL_CCW);
  } else {
    gl_.enable(GlContextState::CULL_FACE, false);
  }
  gl_.polygon_mode(rs[D3DRS_FILLMODE] == D3DFILL_POINT       ? GL_POINT
                   : rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                                             : GL_FILL);
}

// Fog: a table mode fogs per pixel and takes over from the vertex mode.
void GlDevice::send_fog(GlProgram& p) {
  const uint32_t* rs = render_states_;
  const float start = as_float(rs[D3DRS_FOGSTART]), end = as_float(rs[D3DRS_FOGEND]);
  const float density = as_float(rs[D3DRS_FOGDENSITY]);
  // The modes choose the programs' code.
  const float fog[4] = {start, end, density, 0.0f};
  float c4[4];
  colour(rs[D3DRS_FOGCOLOR], c4);
  // Both uniforms get the same four numbers; which one is read depends on the program, so no mode
  // is passed.
  uniform(p, GLU_FOG, fog);
  uniform(p, GLU_FOG_TABLE, fog);
  uniform(p, GLU_FOG_COLOUR, c4);
}

void GlDevice::send_clip(bool context, GlProgram& p) {
  // The mask comes from the program, not from a render state, because an enabled distance that the
  // shader doesn't write is undefined. A program with another mask therefore needs the context
  // part sent too.
  if (context) gl_.clip_distances(p.clip_planes);
  uniform(p, GLU_CLIP_PLANES, clip_planes_);
}

void GlDevice::send_pixel(GlProgram& p) {
  const uint32_t* rs = render_states_;
  float c4[4];
  colour(rs[D3DRS_TEXTUREFACTOR], c4);
  uniform(p, GLU_TFACTOR, c4);
  // GL's core profile has no alpha test, so the shader does it. 8 is D3D's "always", which lets
  // every pixel pass when the test is off.
  const GLint func = rs[D3DRS_ALPHATESTENABLE] ? GLint(rs[D3DRS_ALPHAFUNC]) : 8;
  // The reference keeps the range 0 to 255 and isn't scaled to 1, so the shader must compare on
  // that scale. Bits above the low eight are dropped: 0x180 gives 128.
  const float ref = float(rs[D3DRS_ALPHAREF] & 255);
  uniform(p, GLU_ALPHA_FUNC, &func);
  uniform(p, GLU_ALPHA_REF, &ref);
}

void GlDevice::send_point(GlProgram& p) {
  const uint32_t* rs = render_states_;
  const float point[4] = {as_float(rs[D3DRS_POINTSIZE]), as_float(rs[D3DRS_POINTSIZE_MIN]),
                          std::max(as_float(rs[D3DRS_POINTSIZE_MAX]), 1.0f), 0.0f};
  const float scale[4] = {as_float(rs[D3DRS_POINTSCALE_A]), as_float(rs[D3DRS_POINTSCALE_B]),
                          as_float(rs[D3DRS_POINTSCALE_C]), rs[D3DRS_POINTSCALEENABLE] ? 1.0f : 0.0f};
  uniform(p, GLU_POINT, point);
  uniform(p, GLU_POINT_SCALE, scale);
}
