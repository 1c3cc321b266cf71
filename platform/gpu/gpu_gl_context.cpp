// The OpenGL backend's Direct3D object, its context, targets and presenting.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/gpu/gpu_gl_device.h"
#include "platform/gpu/gpu_options.h"
#include "platform/window/os_window.h"

// ---- life --------------------------------------------------------------------------------------

GlDevice::GlDevice(SDL_Window* window, bool own_window, SDL_GLContext context, const GpuPresentParams& params,
                   GpuCaps caps, const GpuCreationParameters& creation)
    : window_(window), own_window_(own_window), context_(context), caps_(caps) {
  // Both members belong to the base class, so they are set in the body. make_targets and
  // choose_pacing read params_, so it has to be in place before either runs.
  creation_ = creation;
  params_ = params;
  // Direct3D's conventions: depth runs from 0 to 1 and row 0 of a target is the top of the
  // picture. Presenting to the window has to turn the image over because of this.
  glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
  if (getenv("GPU_DEBUG")) {
    // Synchronous output runs the callback inside the GL call that caused the message, so a
    // breakpoint in it shows the caller.
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glEnable(GL_DEBUG_OUTPUT);
    glDebugMessageCallback([](GLenum, GLenum, GLuint, GLenum, GLsizei, const GLchar* m,
                              const void*) { fprintf(stderr, "GL: %s\n", m); },
                           nullptr);
  }
  glCreateVertexArrays(1, &vao_);
  glBindVertexArray(vao_);
  glCreateSamplers(GlContextState::units, samplers_);
  glCreateTextures(GL_TEXTURE_2D, 1, &gamma_lut_);
  // The storage is made once at a fixed size; upload_gamma only replaces its 256 texels when the
  // ramp changes.
  glTextureStorage2D(gamma_lut_, 1, GL_RGBA8, 256, 1);
  glEnable(GL_PROGRAM_POINT_SIZE);
  glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
  // Rows are packed without padding. With GL's default alignment of 4, a row of three 16-bit
  // pixels (6 bytes) would be taken as 8 bytes long and the image would shear.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // GL uses these constant values while an attribute has no array enabled: vertices without a
  // diffuse colour read white, those without a specular colour read zero.
  glVertexAttrib4f(D3DVSDE_DIFFUSE, 1, 1, 1, 1);
  glVertexAttrib4f(D3DVSDE_SPECULAR, 0, 0, 0, 0);
  upload_gamma();
  make_targets();
  set_default_states(params_.enable_auto_depth_stencil != 0);
  // A device with its own hidden window never swaps, so it needs no swap interval and its period
  // stays zero.
  if (!own_window_) choose_pacing();
}

// Teardown runs from the inside out: GL objects go while their context is current, then the
// context, then the window if this device made it. Names still 0, such as gamma programs that were
// never linked, are ignored by the GL delete calls.
GlDevice::~GlDevice() {
  make_current();
  unbind_resources();
  free_targets();
  free_warm_targets();
  // GlProgram has no destructor of its own, so dropping the map would free the records but leave
  // the GL programs behind.
  for (auto& p : programs_) glDeleteProgram(p.second->name);
  glDeleteProgram(gamma_program_);
  glDeleteProgram(gamma_line_program_);
  glDeleteTextures(1, &gamma_lut_);
  glDeleteSamplers(1, &gamma_sampler_);
  glDeleteSamplers(GlContextState::units, samplers_);
  glDeleteVertexArrays(1, &vao_);
  SDL_GL_DeleteContext(context_);
  if (own_window_) SDL_DestroyWindow(window_);
}

// Entry points that issue GL calls go through here, because another device's context may be
// current on this thread. The comparison spares a context switch when nothing has changed.
void GlDevice::make_current() {
  if (SDL_GL_GetCurrentContext() != context_) SDL_GL_MakeCurrent(window_, context_);
}

// The call count lives in the state cache and is copied over when asked for, so a reference
// obtained earlier shows a newer count only after another call.
const GpuGlStats& GlDevice::stats() {
  stats_.state_calls = gl_.calls;
  return stats_;
}

GpuResult GlDevice::get_device_caps(GpuCaps* caps) {
  if (!caps) return D3DERR_INVALIDCALL;
  *caps = caps_;
  return D3D_OK;
}

// Rebuilds the targets for new parameters. All refusals come before the first change, so a
// rejected reset leaves the device with its old targets and parameters.
GpuResult GlDevice::reset(GpuPresentParams* params) {
  if (!params || params->back_buffer_width == 0 || params->back_buffer_height == 0) return D3DERR_INVALIDCALL;
  // free_targets deletes the back buffer and the depth surface outright, so a reference still held
  // by the caller would be left dangling. Direct3D likewise demands that default-pool resources be
  // released first.
  if (live_default_resources() != 0 || outside_refs(back_) != 0 || outside_refs(depth_) != 0)
    return D3DERR_INVALIDCALL;
  params_ = *params;
  make_current();
  unbind_resources();
  free_targets();
  make_targets();
  set_default_states(params_.enable_auto_depth_stencil != 0);
  // The presentation interval may have changed: vertical sync on or off.
  if (!own_window_) choose_pacing();
  // Until this point test_cooperative_level answers D3DERR_DEVICENOTRESET and present refuses to
  // run.
  lost_ = false;
  return D3D_OK;
}

// ---- targets -----------------------------------------------------------------------------------

void GlDevice::make_targets() {
  make_current();
  GpuSurfaceDesc d;
  d.format = params_.back_buffer_format ? params_.back_buffer_format : D3DFMT_X8R8G8B8;
  d.usage = D3DUSAGE_RENDERTARGET;
  d.width = params_.back_buffer_width;
  d.height = params_.back_buffer_height;
  auto* back = new GlSurface(this, d, true);
  glCreateTextures(GL_TEXTURE_2D, 1, &back->texture);
  back->own_texture = true;
  // The same size and format as the front texture below: swap_front exchanges the two names, and
  // keep_front blits between them without scaling or converting.
  glTextureStorage2D(back->texture, 1, GL_RGBA8, d.width, d.height);
  back_ = back;
  depth_ = params_.enable_auto_depth_stencil
               ? make_depth(d.width, d.height, params_.auto_depth_stencil_format, true)
               : nullptr;
  glCreateTextures(GL_TEXTURE_2D, 1, &front_tex_);
  glTextureStorage2D(front_tex_, 1, GL_RGBA8, d.width, d.height);
  glCreateFramebuffers(1, &front_fbo_);
  glNamedFramebufferTexture(front_fbo_, GL_COLOR_ATTACHMENT0, front_tex_, 0);
  // A framebuffer with just the back buffer's colour, used as the source of blits whatever render
  // target is bound at the time.
  glCreateFramebuffers(1, &back_read_fbo_);
  glNamedFramebufferTexture(back_read_fbo_, GL_COLOR_ATTACHMENT0, back->texture, 0);
  front_is_back_ = false;
  front_before_ramp_ = false;
  // bind_target below reads colour_target_, so the implicit targets must be set before it.
  bind_implicit_targets();
  target_changed_ = true;
  // New targets start black, as after a reset.
  const float black[4] = {0, 0, 0, 1};
  const float far = 1.0f;
  // Clears obey the scissor box and the write masks, so leftovers from earlier draws would leave
  // parts of the new targets uncleared. Going through gl_ keeps its record of the context true.
  gl_.enable(GlContextState::SCISSOR_TEST, false);
  gl_.colour_mask(0xF);
  gl_.depth_mask(true);
  bind_target();
  glClearNamedFramebufferfv(target_fbo_, GL_COLOR, 0, black);
  if (depth_) glClearNamedFramebufferfv(target_fbo_, GL_DEPTH, 0, &far);
  glClearNamedFramebufferfv(front_fbo_, GL_COLOR, 0, black);
  // The masks and the scissor test no longer match the device's render states, so the next draw
  // sends every group again.
  context_stale_ = gpu_all_groups;
}

// The bound targets are released before the surfaces are deleted. The cached framebuffers must go
// too: GL may hand out a freed texture name again, and an old entry in fbos_ would then match a
// new texture while attached to the dead one.
void GlDevice::free_targets() {
  make_current();
  release_targets();
  delete back_;
  delete depth_;
  back_ = nullptr;
  depth_ = nullptr;
  for (auto& f : fbos_) {
    // Deleting a bound framebuffer resets the binding to 0, and the state cache has to learn of it
    // or it would skip a later bind of a reused name.
    gl_.framebuffer_deleted(f.second);
    glDeleteFramebuffers(1, &f.second);
  }
  fbos_.clear();
  for (GLuint* fbo : {&front_fbo_, &back_read_fbo_}) {
    gl_.framebuffer_deleted(*fbo);
    glDeleteFramebuffers(1, fbo);
    *fbo = 0;
  }
  // After swap_front this may be the texture first made for the back buffer. The names are
  // exchanged, not copied, so each texture still has one holder.
  glDeleteTextures(1, &front_tex_);
  front_tex_ = 0;
  front_is_back_ = false;
  target_changed_ = true;
}

// Finds or builds the framebuffer for the current pair of targets. Framebuffers are kept per pair,
// so switching back to an earlier pair costs a map lookup instead of a new object.
void GlDevice::bind_target() {
  if (target_changed_) {
    auto* colour = static_cast<GlSurface*>(colour_target_);
    auto* depth = static_cast<GlSurface*>(depth_target_);
    // Texture name and mip level share one number: texture 5 at level 2 gives 5 * 64 + 2 = 322.
    // Levels must stay below 64 for keys to be distinct. A second part of 0 means no depth
    // surface.
    auto key = std::make_pair(colour->texture * 64u + uint32_t(colour->texture_level),
                              depth ? depth->renderbuffer : 0u);
    // A missing key is inserted with 0, which GL does not use for a created framebuffer, so 0
    // means not built yet. The reference lets the new name go straight into the map.
    GLuint& fbo = fbos_[key];
    if (!fbo) {
      glCreateFramebuffers(1, &fbo);
      glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, colour->texture, colour->texture_level);
      if (depth)
        glNamedFramebufferRenderbuffer(fbo,
                                       depth->has_stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                       GL_RENDERBUFFER, depth->renderbuffer);
    }
    target_fbo_ = fbo;
    target_changed_ = false;
  }
  gl_.bind_framebuffer(target_fbo_);
}

// A null colour surface keeps the current one, while a null depth surface means drawing without
// depth. Surfaces without GL storage behind them are refused, and so is a depth surface narrower
// or lower than the colour target.
GpuResult GlDevice::set_render_target(GpuSurface* colour, GpuSurface* depth) {
  auto* c = static_cast<GlSurface*>(colour ? colour : colour_target_);
  auto* d = static_cast<GlSurface*>(depth);
  if (!c->texture || (d && !d->renderbuffer)) return D3DERR_INVALIDCALL;
  if (d && (d->desc().width < c->desc().width || d->desc().height < c->desc().height))
    return D3DERR_INVALIDCALL;
  // New references are taken before the old ones are dropped: with a null colour argument c is the
  // current target itself, and releasing first could destroy it.
  c->add_ref();
  if (d) d->add_ref();
  release_targets();
  colour_target_ = c;
  depth_target_ = d;
  // As in Direct3D, a new target resets the viewport to its full size and the depth range to 0 to
  // 1. The field is written directly, so the group has to be marked by hand.
  viewport_ = {0, 0, c->desc().width, c->desc().height, 0.0f, 1.0f};
  target_changed_ = true;
  mark(gpu_group_bit(GPU_GROUP_VIEWPORT) | gpu_group_bit(GPU_GROUP_BLEND_DEPTH));
  return D3D_OK;
}

// ---- presenting --------------------------------------------------------------------------------

void GlDevice::keep_front() {
  // With the flag clear the front image already has a texture of its own and a write to the back
  // buffer cannot harm it.
  if (!front_is_back_) return;
  const auto w = static_cast<GLsizei>(params_.back_buffer_width),
             h = static_cast<GLsizei>(params_.back_buffer_height);
  // A blit of the same size and format: on the software rasteriser a plain copy of the rows, where
  // an image copy costs several times more.
  gl_.enable(GlContextState::SCISSOR_TEST, false);
  gl_.colour_mask(0xF);
  // Unlike swap_front, the copy leaves the back buffer's pixels in place, so a frame may go on
  // drawing over the presented picture.
  glBlitNamedFramebuffer(back_read_fbo_, front_fbo_, 0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  // The next draw puts back its masks and scissor box.
  context_stale_ |= gpu_group_bit(GPU_GROUP_VIEWPORT) | gpu_group_bit(GPU_GROUP_BLEND_DEPTH);
  // front_before_ramp_ keeps its value: if the ramp was still due, the copy is the picture before
  // it, and apply_pending_ramp will work on front_tex_ instead.
  front_is_back_ = false;
  ++stats_.front_copies;
}

// Afterwards the back buffer holds an older image, which is why this suits only a clear of the
// whole of it.
void GlDevice::swap_front() {
  if (!front_is_back_) return;
  auto* back = static_cast<GlSurface*>(back_);
  std::swap(back->texture, front_tex_);
  // Each framebuffer stays attached to the texture it was made with, so the framebuffer names must
  // be exchanged together with the texture names.
  std::swap(back_read_fbo_, front_fbo_);
  front_is_back_ = false;
  // The back buffer now has another texture name and so another key in fbos_. Without this
  // bind_target would go on drawing into the front image.
  target_changed_ = true;
}

// Eight bits a channel, as the front image holds: the software rasteriser reads such a table far
// faster than one of sixteen bits.
void GlDevice::upload_gamma() {
  const uint16_t* channels[3] = {gamma_.red, gamma_.green, gamma_.blue};
  // Rounds to the nearest level instead of cutting off: 32767 gives 127, 32768 gives 128 and 65535
  // gives 255. The largest product still fits 32 bits.
  const auto to8 = [](uint16_t v) { return static_cast<uint8_t>((uint32_t{v} * 255 + 32767) / 65535); };
  std::vector<uint8_t> rgba(256 * 4);
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) rgba[i * 4 + c] = to8(channels[c][i]);
    rgba[i * 4 + 3] = 255;
  }
  glTextureSubImage2D(gamma_lut_, 0, 0, 0, 256, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  // The copy in memory lets apply_pending_ramp map pixels without a draw.
  std::copy(rgba.begin(), rgba.end(), gamma_table_);

  // Brightness and contrast without a gamma curve make a clamped line: fit it through the first and
  // last unclamped entries. The shader leaves the clamping and rounding to the eight-bit target, so
  // the line is kept only if it gives every entry and no level lands near a rounding boundary, where
  // the rasteriser's float error could tip it.
  constexpr double margin = 1.0 / 1024.0;
  gamma_is_line_ = true;
  for (int c = 0; c < 3 && gamma_is_line_; ++c) {
    int first = -1, last = -1;
    for (int i = 0; i < 256; ++i) {
      const uint8_t v = rgba[i * 4 + c];
      // Entries at 0 or 255 may have been clamped, so they say nothing certain about the slope.
      if (v > 0 && v < 255) {
        if (first < 0) first = i;
        last = i;
      }
    }
    // A slope needs two different entries. This also keeps the division below from having a zero
    // divisor, and a channel that is flat at 0 or 255 falls back to the table.
    if (first < 0 || last <= first) {
      gamma_is_line_ = false;
      break;
    }
    // The fit uses the sixteen-bit values, scaled to levels of 0 to 255. For the ramp 257 * i,
    // first is 1 and last is 254, the difference per entry is 257, and 257 * 255 / 65535 gives a
    // slope of 1 and an offset of 0.
    const double slope = (double(channels[c][last]) - channels[c][first]) / (last - first) * 255.0 / 65535.0;
    const double offset = channels[c][first] * 255.0 / 65535.0 - slope * first;
    // In normalised levels, as the shader takes them.
    gamma_slope_[c] = static_cast<float>(slope);
    // The slope is levels per level and needs no scaling, but the offset is in levels and must be
    // divided by 255.
    gamma_offset_[c] = static_cast<float>(offset / 255.0);
    for (int i = 0; i < 256; ++i) {
      // The check uses the stored floats, not the doubles they came from, so the loss from
      // narrowing them is tested too.
      const double x = (i / 255.0 * gamma_slope_[c] + gamma_offset_[c]) * 255.0;
      const double rounded = std::floor(x + 0.5);
      // The margin is about 0.001 of a level: 100.4995 lies 0.4995 from 100, over the limit of
      // about 0.4990, and rejects the line. A result of 270 is clamped to 255 and passes if the
      // table has 255 there.
      if (std::fabs(x - rounded) > 0.5 - margin || std::clamp(rounded, 0.0, 255.0) != rgba[i * 4 + c]) {
        gamma_is_line_ = false;
        break;
      }
    }
  }
}

void GlDevice::set_gamma_ramp(uint32_t flags, const GpuGammaRamp* ramp) {
  make_current();
  // A picture presented before keeps the ramp it was presented with.
  apply_pending_ramp();
  // upload_gamma reads the ramp from the device state, so the base class has to take the new one
  // first. The waiting picture was dealt with before that because upload_gamma overwrites both
  // copies of the old table.
  GpuDeviceState::set_gamma_ramp(flags, ramp);
  upload_gamma();
}

// The gamma ramp turns the back buffer into the front image. On the software rasteriser the pass costs
// about as much as a few full-screen copies: each pixel is one filtered fetch at an interpolated
// coordinate (cheaper there than a texel fetch at the fragment's position) and, for a line, one
// multiply-add.
bool GlDevice::draw_gamma_pass() {
  // One triangle over the target; the image's rows run opposite to clip space's y.
  static constexpr const char* vertex_shader = R"(#version 450 core
out vec2 uv;
void main() {
  vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
  uv = vec2(p.x, 1.0 - p.y);
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
})";
  // The table program is linked at the first pass, so a device whose presents never need the ramp
  // does not pay for it.
  if (!gamma_program_) {
    std::string log;
    gamma_program_ = gl_link(vertex_shader,
                             R"(#version 450 core
in vec2 uv;
uniform sampler2D u_image;
uniform sampler2D u_lut;
layout(location = 0) out vec4 colour;
void main() {
  // Level i reads the table's texel i, at (i + 0.5) / 256.
  vec3 at = textureLod(u_image, uv, 0.0).rgb * (255.0 / 256.0) + 0.5 / 256.0;
  colour = vec4(textureLod(u_lut, vec2(at.r, 0.5), 0.0).r, textureLod(u_lut, vec2(at.g, 0.5), 0.0).g,
                textureLod(u_lut, vec2(at.b, 0.5), 0.0).b, 1.0);
})",
                             &log);
    if (!gamma_program_) {
      gpu_set_last_error("gamma program: " + log);
      return false;
    }
    // These units match the texture bindings made before the draw. Setting uniforms by program
    // name leaves the program in use alone, so the state cache stays right.
    glProgramUniform1i(gamma_program_, glGetUniformLocation(gamma_program_, "u_image"), 0);
    glProgramUniform1i(gamma_program_, glGetUniformLocation(gamma_program_, "u_lut"), 1);
    gamma_line_program_ = gl_link(vertex_shader,
                                  R"(#version 450 core
in vec2 uv;
uniform sampler2D u_image;
uniform vec3 u_slope;
uniform vec3 u_offset;
layout(location = 0) out vec4 colour;
void main() {
  colour = vec4(textureLod(u_image, uv, 0.0).rgb * u_slope + u_offset, 1.0);
})",
                                  &log);
    if (!gamma_line_program_) {
      gpu_set_last_error("gamma program: " + log);
      return false;
    }
    glProgramUniform1i(gamma_line_program_, glGetUniformLocation(gamma_line_program_, "u_image"), 0);
    gamma_slope_location_ = glGetUniformLocation(gamma_line_program_, "u_slope");
    gamma_offset_location_ = glGetUniformLocation(gamma_line_program_, "u_offset");
    glCreateSamplers(1, &gamma_sampler_);
    // Neighbouring table entries must not be blended, and image and target have the same size, so
    // one texel is read per pixel.
    glSamplerParameteri(gamma_sampler_, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(gamma_sampler_, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glSamplerParameteri(gamma_sampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(gamma_sampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  const GLuint program = gamma_is_line_ ? gamma_line_program_ : gamma_program_;
  if (gamma_is_line_) {
    // Sent at each pass, since the ramp may have changed since the last one.
    glProgramUniform3fv(program, gamma_slope_location_, 1, gamma_slope_);
    glProgramUniform3fv(program, gamma_offset_location_, 1, gamma_offset_);
  }
  const auto w = static_cast<GLsizei>(params_.back_buffer_width),
             h = static_cast<GLsizei>(params_.back_buffer_height);
  // Every state that could drop, mask or blend pixels is set here through the cache. The device's
  // own values are not put back: the callers mark context_stale_ so that the next draw sends them.
  gl_.bind_framebuffer(front_fbo_);
  gl_.viewport(0, 0, w, h);
  gl_.enable(GlContextState::SCISSOR_TEST, false);
  gl_.enable(GlContextState::DEPTH_TEST, false);
  gl_.enable(GlContextState::STENCIL_TEST, false);
  gl_.enable(GlContextState::BLEND, false);
  gl_.enable(GlContextState::CULL_FACE, false);
  gl_.colour_mask(0xF);
  gl_.polygon_mode(GL_FILL);
  // The vertex shader writes no clip distance, so an enabled one would clip against an undefined
  // value.
  gl_.clip_distances(0);
  gl_.use_program(program);
  gl_.bind_texture(0, static_cast<GlSurface*>(back_)->texture);
  gl_.bind_sampler(0, gamma_sampler_);
  gl_.bind_texture(1, gamma_lut_);
  gl_.bind_sampler(1, gamma_sampler_);
  // No vertex data is read: ids 0, 1 and 2 give the clip positions (-1, -1), (3, -1) and (-1, 3),
  // one triangle that covers the whole target without a diagonal seam.
  glDrawArrays(GL_TRIANGLES, 0, 3);
  ++stats_.ramp_passes;
  return true;
}

// Does the work that present put off. There are two cases, by where the picture lives: still in
// the back buffer, or already copied or swapped into the front texture. A failed pass leaves both
// flags set, so a later call can try again.
bool GlDevice::apply_pending_ramp() {
  if (!front_before_ramp_) return true;
  if (front_is_back_) {
    // Still the back buffer: the pass writes it through the ramp into the front image.
    if (!draw_gamma_pass()) return false;
    front_is_back_ = false;
    front_before_ramp_ = false;
    context_stale_ = gpu_all_groups;
    return true;
  }
  // The front image's texture holds the picture itself: through the table in place, as the pass
  // would give it.
  const auto w = static_cast<GLsizei>(params_.back_buffer_width),
             h = static_cast<GLsizei>(params_.back_buffer_height);
  // The sizes are widened before multiplying, so a large image does not overflow 32 bits.
  std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
  glGetTextureImage(front_tex_, 0, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(pixels.size()),
                    pixels.data());
  // The table holds four bytes per level, so green at level 100 reads entry 100 * 4 + 1 = 401.
  // Alpha is left as it is.
  for (size_t i = 0; i < pixels.size(); i += 4)
    for (size_t c = 0; c < 3; ++c) pixels[i + c] = gamma_table_[pixels[i + c] * 4u + c];
  glTextureSubImage2D(front_tex_, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  front_before_ramp_ = false;
  return true;
}

// Shows the front image in the window: one to one when the window has its size, else scaled with the
// aspect kept. The image's top row comes first.
void GlDevice::show_in_window() {
  const auto w = static_cast<GLint>(params_.back_buffer_width),
             h = static_cast<GLint>(params_.back_buffer_height);
  const GLuint source = front_is_back_ ? back_read_fbo_ : front_fbo_;
  int ww = 0, wh = 0;
  // This is the size in pixels, which can differ from the window's size in screen units on a
  // high-density display.
  SDL_GL_GetDrawableSize(window_, &ww, &wh);
  // Blits and clears keep to the scissor box and the colour mask.
  gl_.enable(GlContextState::SCISSOR_TEST, false);
  gl_.colour_mask(0xF);
  // Mesa takes the window's new size for its buffers when a viewport is set on the window's own
  // framebuffer; without it a window that shrank keeps its larger buffers, whose lower part it shows.
  gl_.bind_framebuffer(0);
  // With an unchanged size the state cache would otherwise drop the viewport call.
  gl_.forget_viewport();
  gl_.viewport(0, 0, ww, wh);
  if (ww == w && wh == h) {
    // The target's y runs from h down to 0: row 0 of the image is its top, while row 0 of the
    // window's framebuffer is its bottom.
    glBlitNamedFramebuffer(source, 0, 0, 0, w, h, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  } else {
    const float black[4] = {0, 0, 0, 1};
    // Blackens the bars beside or above and below the scaled picture, which the blit does not
    // touch.
    glClearNamedFramebufferfv(0, GL_COLOR, 0, black);
    if (ww > 0 && wh > 0) {
      // The smaller ratio fits both ways: 640 x 480 in 1920 x 1080 gives min(3, 2.25) = 2.25, so a
      // picture of 1440 x 1080 at x 240 and y 0.
      const double scale = std::min(double(ww) / w, double(wh) / h);
      const int dw = int(w * scale), dh = int(h * scale), dx = (ww - dw) / 2, dy = (wh - dh) / 2;
      glBlitNamedFramebuffer(source, 0, 0, 0, w, h, dx, dy + dh, dx + dw, dy, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    }
  }
  // The wait comes after the blit and just before the swap, so the time spent on the blit calls
  // counts towards the period.
  pace();
  SDL_GL_SwapWindow(window_);
}

// Sets the swap interval, the period for pace, and whether the display is a virtual one. It runs
// again on reset, so it starts from a zero period, which the early return leaves in place.
void GlDevice::choose_pacing() {
  present_period_ = {};
  const char* driver = SDL_GetCurrentVideoDriver();
  virtual_display_ = !driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
  const char* off = getenv("TESS_NO_PACING");
  if ((off && std::strcmp(off, "1") == 0) || params_.presentation_interval == D3DPRESENT_INTERVAL_IMMEDIATE) {
    SDL_GL_SetSwapInterval(0);
    return;
  }
  // SDL returns 0 when the interval was accepted.
  const bool vsync = SDL_GL_SetSwapInterval(1) == 0;
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const bool software = !renderer || std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe") ||
                        std::strstr(renderer, "Software") || std::strstr(renderer, "swrast");
  int rate = 60;
  SDL_DisplayMode mode;
  // The display's own rate counts only with working vertical sync, a real display and a hardware
  // renderer. Otherwise, or when SDL reports no rate, 60 stands.
  if (vsync && !virtual_display_ && !software && SDL_GetWindowDisplayMode(window_, &mode) == 0 &&
      mode.refresh_rate > 0)
    rate = mode.refresh_rate;
  // Whole nanoseconds: 60 Hz gives 16666666 and 144 Hz gives 6944444. The rate is positive on
  // every path here.
  present_period_ = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::nanoseconds(1000000000 / rate));
}

// Waits until one period has passed since the last present (a late present does not make the next
// come sooner).
void GlDevice::pace() {
  if (present_period_ == std::chrono::steady_clock::duration::zero()) return;
  const auto now = std::chrono::steady_clock::now();
  const auto due = last_present_ + present_period_;
  if (now < due) {
    std::this_thread::sleep_until(due);
    // Records the time that was due, not the time of waking, so oversleeping does not add up. With
    // a period of 16 ms and a last present at 100, a call at 110 records 116 and the next is due
    // at 132; a late call at 130 records 130.
    last_present_ = due;
  } else {
    last_present_ = now;
  }
}

// Makes the back buffer the front image, preferably by setting a flag instead of copying. Later
// writes to the back buffer must then save the picture through keep_front or swap_front.
GpuResult GlDevice::present() {
  if (lost_) return D3DERR_DEVICELOST;
  make_current();
  if (gamma_identity_ || own_window_ || virtual_display_) {
    // Nothing shows the picture without a window or on a virtual display: the ramp waits until the
    // front image is read back.
    front_is_back_ = true;
    // An identity ramp changes nothing, so no pass is left owing.
    front_before_ramp_ = !gamma_identity_;
  } else {
    if (!draw_gamma_pass()) return D3DERR_DRIVERINTERNALERROR;
    front_is_back_ = false;
    front_before_ramp_ = false;
  }
  // A picture that reaches a real window here has been through the ramp or has an identity ramp,
  // so show_in_window need not look at front_before_ramp_.
  if (!own_window_) {
    // Nothing shows on a virtual display: only the pace is kept.
    if (virtual_display_)
      pace();
    else
      show_in_window();
  }
  // The pass and the blit changed bindings, masks and viewport, so the next draw sends the whole
  // context state again.
  context_stale_ = gpu_all_groups;
  return D3D_OK;
}

// The destination must be A8R8G8B8, of exactly the back buffer's size and not locked, because the
// pixels are written straight into its memory.
GpuResult GlDevice::get_front_buffer(GpuSurface* destination) {
  auto* d = static_cast<GpuMemSurface*>(destination);
  if (!d || d->desc().format != D3DFMT_A8R8G8B8 || d->desc().width != params_.back_buffer_width ||
      d->desc().height != params_.back_buffer_height || d->is_locked())
    return D3DERR_INVALIDCALL;
  make_current();
  if (!apply_pending_ramp()) return D3DERR_DRIVERINTERNALERROR;
  // Chosen after the ramp is applied, since that step can move the picture from the back buffer to
  // the front texture.
  const GLuint image = front_is_back_ ? static_cast<GlSurface*>(back_)->texture : front_tex_;
  // This format and type pack blue into the lowest byte, which on a little-endian machine is the
  // memory order of A8R8G8B8, so no conversion follows.
  glGetTextureImage(image, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, static_cast<GLsizei>(d->desc().size),
                    d->pixels());
  // The screen has no alpha: it reads opaque.
  uint8_t* p = d->pixels();
  for (uint32_t i = 0, n = d->desc().width * d->desc().height; i < n; ++i) p[i * 4 + 3] = 255;
  return D3D_OK;
}

// ---- the Direct3D object -----------------------------------------------------------------------

namespace {

// Used when the options name no depth formats of their own.
constexpr uint32_t gl_depth_formats_default[] = {D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D16, D3DFMT_D32};

// Answers what the one adapter can do and creates devices. The queries need no GL context; the
// window and context are made in create_device.
class GlDirect3D : public GpuDirect3D {
 public:
  GlDirect3D() {
    // The order matters: get_adapter_display_mode reports the last entry as the current mode.
    static const uint32_t sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}};
    for (auto& s : sizes) modes_.push_back({s[0], s[1], 60, D3DFMT_X8R8G8B8});
  }
  uint32_t get_adapter_count() override { return 1; }
  uint32_t get_adapter_mode_count(uint32_t adapter) override {
    return adapter == 0 ? uint32_t(modes_.size()) : 0;
  }
  GpuResult enum_adapter_modes(uint32_t adapter, uint32_t mode, GpuDisplayMode* out) override {
    if (adapter != 0 || mode >= modes_.size() || !out) return D3DERR_INVALIDCALL;
    *out = modes_[mode];
    return D3D_OK;
  }
  GpuResult get_adapter_display_mode(uint32_t adapter, GpuDisplayMode* out) override {
    if (adapter != 0 || !out) return D3DERR_INVALIDCALL;
    *out = modes_.back();
    return D3D_OK;
  }
  // The adapter format and the windowed flag are ignored. A wrong adapter or type is an invalid
  // call, while a format that cannot be had is merely not available.
  GpuResult check_device_type(uint32_t adapter, uint32_t type, uint32_t, uint32_t back_buffer_format,
                              int32_t) override {
    if (adapter != 0 || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
    return back_buffer_format == D3DFMT_X8R8G8B8 || back_buffer_format == D3DFMT_A8R8G8B8
               ? D3D_OK
               : D3DERR_NOTAVAILABLE;
  }
  GpuResult check_device_format(uint32_t adapter, uint32_t type, uint32_t, uint32_t usage, uint32_t,
                                uint32_t format) override {
    if (adapter != 0 || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
    // Usage is tested first, so a format good enough for a texture is not thereby accepted as a
    // depth surface or render target.
    if (usage & D3DUSAGE_DEPTHSTENCIL) return depth_offered(format) ? D3D_OK : D3DERR_NOTAVAILABLE;
    if (usage & D3DUSAGE_RENDERTARGET)
      return format == D3DFMT_X8R8G8B8 || format == D3DFMT_A8R8G8B8 ? D3D_OK : D3DERR_NOTAVAILABLE;
    if (gl_native_format(format)) return D3D_OK;
    // A format without a GL counterpart still works if it can be converted: one zeroed pixel is
    // run through the converter to learn whether it knows the format, and the result is thrown
    // away.
    std::vector<uint8_t> probe;
    uint8_t pixel[4] = {};
    return gl_to_bgra(format, pixel, 4, 1, 1, probe) ? D3D_OK : D3DERR_NOTAVAILABLE;
  }
  // The colour format plays no part: each depth format on offer goes with any of them.
  GpuResult check_depth_stencil_match(uint32_t adapter, uint32_t type, uint32_t, uint32_t,
                                      uint32_t depth) override {
    if (adapter != 0 || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
    return depth_offered(depth) ? D3D_OK : D3DERR_NOTAVAILABLE;
  }
  GpuResult get_device_caps(uint32_t adapter, uint32_t type, GpuCaps* caps) override {
    if (adapter != 0 || type != D3DDEVTYPE_HAL || !caps) return D3DERR_INVALIDCALL;
    *caps = gl_caps();
    return D3D_OK;
  }
  GpuResult get_adapter_identifier(uint32_t adapter, uint32_t, GpuAdapterIdentifier* out) override {
    if (adapter != 0 || !out) return D3DERR_INVALIDCALL;
    *out = GpuAdapterIdentifier{};
    snprintf(out->driver, sizeof out->driver, "opengl");
    // The renderer is known once a device has made a context.
    snprintf(out->description, sizeof out->description, "%s",
             renderer_name().empty() ? "OpenGL" : renderer_name().c_str());
    return D3D_OK;
  }
  // Checks the request first, then brings up SDL and the GL library, finds or makes a window,
  // makes a context and hands both to the new device. Each failure after a step undoes what that
  // step made.
  GpuResult create_device(uint32_t adapter, uint32_t type, void* focus_window, uint32_t behaviour,
                          GpuPresentParams* params, GpuDevice** device) override {
    if (adapter != 0 || type != D3DDEVTYPE_HAL || !params || !device || params->back_buffer_width == 0 ||
        params->back_buffer_height == 0)
      return D3DERR_INVALIDCALL;
    if (params->back_buffer_format != D3DFMT_X8R8G8B8 && params->back_buffer_format != D3DFMT_A8R8G8B8 &&
        params->back_buffer_format != D3DFMT_UNKNOWN)
      return D3DERR_INVALIDCALL;
    if (params->enable_auto_depth_stencil && !depth_offered(params->auto_depth_stencil_format))
      return D3DERR_INVALIDCALL;
    // gl_caps sets the transform capability itself, so this refuses a device only when the
    // adjust_caps option has taken it away.
    if ((behaviour & (D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING)) &&
        !(gl_caps().dev_caps & D3DDEVCAPS_HWTRANSFORMANDLIGHT))
      return D3DERR_INVALIDCALL;
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return D3DERR_NOTAVAILABLE;
    // The GL library stays loaded for the whole run, so windows coming and going never unload the
    // driver under live objects. The video subsystem stays up with it: its end would free SDL's
    // record of the loaded library and leak it.
    static bool library_loaded = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 && SDL_GL_LoadLibrary(nullptr) == 0;
    // The static is initialised once, so a failed load is remembered and not tried again in this
    // run.
    if (!library_loaded) return D3DERR_NOTAVAILABLE;
    // The window of the window layer; without one the device draws off screen only.
    win::Handle handle = params->device_window ? params->device_window : focus_window;
    SDL_Window* window = handle ? win::sdl_window(handle) : nullptr;
    // A handle that does not lead to a window is an error and does not fall back to off-screen
    // drawing.
    if (handle && !window) return D3DERR_INVALIDCALL;
    bool own = window == nullptr;
    // SDL reads these when a window or context is created, so they come before both. OpenGL 4.5 is
    // the version that brought glClipControl and the glCreate and glNamed calls into the core, and
    // the device relies on them.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    if (own) {
      // The size is of no account: the device draws into its own textures, and this window just
      // gives the context something to be current on.
      window = SDL_CreateWindow("gpu", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
      if (!window) {
        gpu_set_last_error(std::string("no window for OpenGL: ") + SDL_GetError());
        return D3DERR_NOTAVAILABLE;
      }
    }
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
      gpu_set_last_error(std::string("no OpenGL 4.5 context: ") + SDL_GetError());
      // A window passed in by the caller is left alone.
      if (own) SDL_DestroyWindow(window);
      return D3DERR_NOTAVAILABLE;
    }
    // The device's constructor makes GL calls at once, so the context must be current before it
    // runs.
    SDL_GL_MakeCurrent(window, context);
    // The default format goes into a copy, so the caller's parameters stay as they were.
    GpuPresentParams p = *params;
    if (p.back_buffer_format == D3DFMT_UNKNOWN) p.back_buffer_format = D3DFMT_X8R8G8B8;
    if (const GLubyte* renderer = glGetString(GL_RENDERER))
      renderer_name() = reinterpret_cast<const char*>(renderer);
    // From here the device owns the context, and the window too when own is true; its destructor
    // releases them.
    auto* d = new GlDevice(window, own, context, p, gl_caps(),
                           GpuCreationParameters{adapter, type, focus_window, behaviour});
    *device = d;
    return D3D_OK;
  }

 private:
  static std::string& renderer_name() {
    static std::string name;
    return name;
  }
  // A list in the options replaces the default formats entirely and is not added to them.
  static bool depth_offered(uint32_t format) {
    if (!gpu_options.depth_formats.empty())
      return std::find(gpu_options.depth_formats.begin(), gpu_options.depth_formats.end(), format) !=
             gpu_options.depth_formats.end();
    return std::find(std::begin(gl_depth_formats_default), std::end(gl_depth_formats_default), format) !=
           std::end(gl_depth_formats_default);
  }

  // Built afresh at each call, so a change to the options shows in the next query, while a device
  // keeps the set it was created with.
  static GpuCaps gl_caps() {
    GpuCaps c;
    c.dev_caps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    c.primitive_misc_caps = D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_TSSARGTEMP | D3DPMISCCAPS_MASKZ |
                            D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW |
                            D3DPMISCCAPS_BLENDOP;
    c.raster_caps = D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_FOGTABLE | D3DPRASTERCAPS_ZBIAS |
                    D3DPRASTERCAPS_FOGRANGE | D3DPRASTERCAPS_WFOG;
    c.texture_caps = D3DPTEXTURECAPS_CUBEMAP | D3DPTEXTURECAPS_PROJECTED | D3DPTEXTURECAPS_MIPMAP |
                     D3DPTEXTURECAPS_MIPCUBEMAP;
    c.texture_filter_caps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                            D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR |
                            D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
    c.texture_address_caps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP |
                             D3DPTADDRESSCAPS_BORDER | D3DPTADDRESSCAPS_INDEPENDENTUV;
    c.stencil_caps = D3DSTENCILCAPS_ALL;
    // Every operation from DISABLE to LERP, bump mapping included.
    c.texture_op_caps = 0x03FFFFFF;
    c.max_texture_width = c.max_texture_height = 4096;
    c.max_texture_blend_stages = gpu_ffp_blend_stages;
    c.max_simultaneous_textures = gpu_ffp_texture_stages;
    c.max_active_lights = gpu_ffp_max_lights;
    c.max_user_clip_planes = 6;
    c.max_vertex_blend_matrices = 2;
    c.max_point_size = 64.0f;
    c.max_primitive_count = 0xFFFFF;
    c.max_vertex_index = 0xFFFFFF;
    c.max_streams = 1;
    // Shader model 1.1 promises at least 96 vertex constants, so this version and the count below
    // belong together.
    c.vertex_shader_version = d3dvs_version(1, 1);
    c.max_vertex_shader_const = 96;
    c.pixel_shader_version = d3dps_version(1, 3);
    c.max_pixel_shader_value = 1.0f;
    // Runs last, so the option can override any value set above.
    if (gpu_options.adjust_caps) gpu_options.adjust_caps(c);
    return c;
  }

  std::vector<GpuDisplayMode> modes_;
};

}  // namespace

GpuDirect3D* gpu_create_gl_direct3d() {
  return new GlDirect3D();
}

// A null pointer or a device of another backend fails the cast and gets default statistics, so
// callers need not check which backend they have.
GpuGlStats gpu_gl_stats(GpuDevice* device) {
  auto* d = dynamic_cast<GlDevice*>(device);
  return d ? d->stats() : GpuGlStats();
}

uint64_t gpu_gl_programs_built(GpuDevice* device) {
  return gpu_gl_stats(device).programs_built;
}
