// Plain OpenGL drawing the draws a frame of the render device made (bench/draw_capture.h): the same
// vertices, indices and textures in buffers and textures of its own, in a context and target of its
// own, with hand-written programs for the kinds of material the frame holds and the blend, depth,
// cull and sampler states of each draw. A draw of a kind it has no program for is counted, not drawn.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "bench/draw_capture.h"
#include "bench/plain_gl.h"
#include "platform/gpu/gpu.h"

// Replays captured draws of the render device with plain OpenGL, so that the same picture is made
// by fixed, direct calls. `add_view` reads the needed textures in the device's context, uploads
// them in the plain one and turns the draws into a view: shared vertex and index buffers plus one
// small record per draw. Each record points at a program chosen by the draw's kind, at a set of
// uniforms and at the states to apply. `draw_view` then walks the records and sends only what
// changed since the draw before. `open` must succeed before a view is added, and the plain context
// must be current before a view is drawn.
class PlainReplay {
 public:
  // What chooses a draw's program: the few kinds of material a frame of the world draws.
  struct Kind {
    // The whole vertex format. No define is made from it, so two draws that differ only here get
    // separate programs with the same source.
    uint32_t fvf = 0;
    bool lit = false;             // lit by a sun and point lights, the vertex colour as the diffuse colour
    int points = 0;               // point lights
    bool sun = false;             // a directional light
    bool fog = false;             // linear fog by distance from the eye
    bool textured = false;        // stage 0 modulates its texture with the colour
    bool cube = false;            // that texture is a cube map, looked up by the first three coordinates
    bool alpha_modulate = false;  // stage 0's alpha is the texture's times the colour's, else the texture's
    int second = 0;               // stage 1: 0 none, 1 the texture factor (tint), 2 its texture (lightmap)
    // Kept apart from `second`, because stage 1 may ask for a lightmap while no texture is bound
    // there. The shader then leaves the colour as stage 0 made it.
    bool lightmap_bound = false;
    bool alpha_test = false;  // at least the reference
    bool rhw = false;         // positions already on the screen, in pixels, with 1 / w
    bool tint_after = false;  // stage 2 multiplies by the texture factor (the tint after a lightmap)
    bool blend = false;       // one blend weight between the two world matrices
    int colour_op = 0;        // stage 0's colour: 0 the texture times the colour, 1 the texture, 2 the colour
    bool alpha_diffuse = false;  // stage 0's alpha is the colour's
    // The key of the program map. Each field that shapes the shader source must be listed here, or
    // two different kinds would compare equal and share the wrong program.
    auto tie() const {
      return std::tie(fvf, lit, points, sun, fog, textured, cube, alpha_modulate, second, lightmap_bound,
                      alpha_test, rhw, tint_after, blend, colour_op, alpha_diffuse);
    }
    bool operator<(const Kind& o) const { return tie() < o.tie(); }
  };

  bool ok = false;
  // Counts over all views added so far, not per view; the map beside it splits the same count by
  // the reason that `kind_of` or `build_view` gave.
  int unsupported = 0;  // draws of a kind without a program
  std::map<std::string, int> unsupported_kinds;

  // Opens the context and the width x height target (left as it was current).
  bool open(int width, int height) {
    // Kept for `program`, which hands the size to the shaders as `screen` so that positions in
    // pixels can be turned into clip space.
    width_ = width;
    height_ = height;
    // The device's context and window are remembered first, since opening the plain window makes
    // its own context current. They are put back below even when opening fails.
    SDL_GLContext device_context = SDL_GL_GetCurrentContext();
    SDL_Window* device_window = SDL_GL_GetCurrentWindow();
    ok = gl_.open();
    if (ok) {
      // The device's conventions: rows top down, depth 0..1.
      glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
      gl_.bind_target(width, height);
      ok = glGetError() == GL_NO_ERROR;
    }
    SDL_GL_MakeCurrent(device_window, device_context);
    return ok;
  }

  void make_current() const { gl_.make_current(); }

  // Keeps a frame's draws as a view of their own. Called in the device's context: textures are read
  // there and put into the plain context before it returns. False when a texture cannot be read.
  bool add_view(const std::vector<CapturedDraw>& draws, uint32_t clear_colour) {
    // Textures are collected here before any context switch: locking them belongs to the device's
    // context, creating the copies to the plain one.
    std::vector<std::pair<GpuBaseTexture*, Levels>> pending;
    for (const CapturedDraw& d : draws)
      for (GpuBaseTexture* t : sampled_textures(d)) {
        // A texture already uploaded for an earlier view is not read again, so its copy keeps the
        // contents it had at the first reading.
        if (!t || textures_.count(t)) continue;
        bool have = false;
        // The same texture often serves several draws of one frame. Without this search it would
        // be read and uploaded once for each, as `textures_` is filled only after the loop.
        for (const auto& p : pending) have = have || p.first == t;
        if (have) continue;
        pending.emplace_back(t, Levels{});
        // Returning here is possible without restoring anything, because the device's context is
        // still the current one. No part of the view has been stored yet.
        if (!read_texture(t, pending.back().second)) return false;
      }
    SDL_GLContext device_context = SDL_GL_GetCurrentContext();
    SDL_Window* device_window = SDL_GL_GetCurrentWindow();
    gl_.make_current();
    // The uploads must come before `build_view`, which looks each texture up with `at` and would
    // throw on a missing one.
    for (const auto& [t, levels] : pending) textures_[t] = upload(levels);
    views_.push_back(build_view(draws, clear_colour));
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) fprintf(stderr, "plain view: OpenGL error 0x%x\n", error);
    SDL_GL_MakeCurrent(device_window, device_context);
    return error == GL_NO_ERROR;
  }

  // Draws view `v` into the target, in the plain context; answers the primitives drawn.
  uint64_t draw_view(size_t v) {
    const View& view = views_[v];
    // Clears obey the write masks, and the last draw of an earlier view may have left some of them
    // off. Opening them all first makes the clear reach every channel, the depth and the stencil.
    glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    glClearColor(view.clear[0], view.clear[1], view.clear[2], view.clear[3]);
    glClearDepth(1.0);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    uint64_t primitives = 0;
    const Program* program = nullptr;
    GLuint array = 0;
    // No object name is expected to be all ones, so the first draw binds its textures and samplers
    // even when the name is 0.
    GLuint bound[2] = {~0u, ~0u}, sampled[2] = {~0u, ~0u};
    States states;
    // Marks the tracked states as unknown, so that the first draw sends all of them. The masks
    // opened for the clear are thereby overwritten with the draw's own.
    states.known = false;
    // The remembered number is an index into one view's uniforms. Index 3 of the last view means
    // other values than index 3 of this one, so each program has to forget it here.
    for (auto& [kind, p] : programs_) p->sent = SIZE_MAX;
    for (const Draw& d : view.draws) {
      if (d.program != program) {
        program = d.program;
        glUseProgram(program->name);
      }
      if (d.array != array) glBindVertexArray(array = d.array);
      // The lightmap sits on unit 1, so a kind with one handles both units, even when stage 0 has
      // no texture. A kind with neither leaves the units as they are, since its shader samples
      // nothing.
      const int units = program->kind.second == 2 ? 2 : program->kind.textured ? 1 : 0;
      for (int s = 0; s < units; ++s) {
        if (bound[s] != d.textures[s]) glBindTextureUnit(GLuint(s), bound[s] = d.textures[s]);
        if (sampled[s] != d.samplers[s]) glBindSampler(GLuint(s), sampled[s] = d.samplers[s]);
      }
      apply(d.states, states);
      // Uniform values stay in the program object when another program is used. That is why the
      // last set is remembered per program and not per draw: going A, B, A with the same set sends
      // nothing the second time A comes up.
      if (program->sent != d.uniforms) {
        set_uniforms(*program, view.uniforms[d.uniforms]);
        program->sent = d.uniforms;
      }
      // The indices are 16-bit, so the offset in bytes is twice `first`: a draw starting at index
      // 300 reads from byte 600. The range 0 to `last` is meant before the base vertex is added.
      glDrawRangeElementsBaseVertex(d.mode, 0, d.last, d.count, GL_UNSIGNED_SHORT,
                                    reinterpret_cast<const void*>(uintptr_t(d.first) * 2), d.base_vertex);
      primitives += d.primitives;
    }
    // Waits until the GPU has completed the view, so time measured around this call includes the
    // drawing and not just the queuing of commands.
    glFinish();
    return primitives;
  }

  size_t draw_count(size_t v) const { return views_[v].draws.size(); }

 private:
  struct Levels {
    bool cube = false;  // six faces, each with every level, face by face
    uint32_t format = 0;
    // Runs parallel to `bytes`: entry i of both describes the same level of the same face.
    // `upload` depends on that and on the face-by-face order.
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
    std::vector<std::vector<uint8_t>> bytes;  // BGRA, or DXT blocks as they are
  };
  struct Program {
    Kind kind;
    GLuint name = 0;
    GLint view = -1, view1 = -1, normal1 = -1, projection = -1, normal = -1, ambient = -1,
          material_ambient = -1, material_emissive = -1, light_direction = -1, light_diffuse = -1,
          light_ambient = -1, point_position = -1, point_diffuse = -1, point_ambient = -1, point_falloff = -1,
          fog = -1, fog_colour = -1, alpha_ref = -1, tfactor = -1;
    // Mutable because the draws hold their program as const, while `draw_view` still has to note
    // what it sent.
    mutable size_t sent = SIZE_MAX;  // the uniforms last set, within a view
  };
  // The values a draw's program takes that change from draw to draw.
  struct Uniforms {
    // This struct holds floats only, so it has no padding, and all are zeroed at first.
    // `build_view` compares whole sets byte by byte and needs both; a member of another size could
    // bring in padding and spoil that comparison.
    float model_view[16] = {}, projection[16] = {}, normal[9] = {};
    float model_view1[16] = {}, normal1[9] = {};  // the second blend matrix's
    float ambient[4] = {}, material_ambient[4] = {}, material_emissive[4] = {};
    float sun[3][3] = {};  // towards the light in eye space, diffuse, ambient
    // Room for four point lights, written as a plain number. It has to follow `MAX_POINTS`, which
    // bounds the writes into these arrays.
    float point_position[4][3] = {}, point_diffuse[4][3] = {}, point_ambient[4][3] = {};
    float point_falloff[4][4] = {};
    float fog[2] = {}, fog_colour[4] = {}, tfactor[4] = {};
    float alpha_ref = 0;
  };
  struct States {
    // False only for the tracking copy in `draw_view` before its first draw; `apply` then sends
    // everything without comparing.
    bool known = true;
    bool depth_test = true, depth_write = true, blend = false, cull = false;
    GLenum depth_func = GL_LEQUAL, blend_src = GL_ONE, blend_dst = GL_ZERO, front_face = GL_CW;
    uint32_t colour_mask = 0xF;
    bool stencil = false;
    GLenum stencil_func = GL_ALWAYS, stencil_fail = GL_KEEP, stencil_zfail = GL_KEEP, stencil_pass = GL_KEEP;
    GLint stencil_ref = 0;
    GLuint stencil_mask = ~0u, stencil_write = ~0u;
  };
  struct Draw {
    const Program* program = nullptr;
    GLuint array = 0;
    GLuint textures[2] = {}, samplers[2] = {};
    States states;
    size_t uniforms = 0;
    GLenum mode = GL_TRIANGLES;
    GLsizei count = 0;
    uint32_t first = 0;  // in indices
    GLuint last = 0;     // the highest index, so that the driver need not look for it
    GLint base_vertex = 0;
    uint32_t primitives = 0;
  };
  struct View {
    float clear[4] = {};
    std::vector<Draw> draws;
    std::vector<Uniforms> uniforms;
    // Shared by all draws of the view. The vertex arrays in `arrays` point at these two buffers,
    // which is why they belong to one view and are not reused by another.
    GLuint vertices = 0, indices = 0;
    std::vector<GLuint> arrays;
    // The vertex format and stride of each entry in `arrays`, at the same index.
    std::vector<std::pair<uint32_t, uint32_t>> layouts;
  };

  // The compressed format of DXT blocks, 0 for another format.
  static GLenum dxt(uint32_t format) {
    // DXT2 and DXT3 share a block layout, as do DXT4 and DXT5; the even ones only mean that the
    // colours are already multiplied by alpha. The blocks can therefore be uploaded unchanged as
    // the same OpenGL format.
    switch (format) {
      case D3DFMT_DXT1:
        return GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
      case D3DFMT_DXT2:
      case D3DFMT_DXT3:
        return GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
      case D3DFMT_DXT4:
      case D3DFMT_DXT5:
        return GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
      default:
        return 0;
    }
  }

  // A level's rows as the plain texture takes them: DXT blocks as they are, the rest as BGRA.
  static bool read_level(const GpuSurfaceDesc& desc, const GpuLockedRect& locked,
                         std::vector<uint8_t>& bytes) {
    const auto* bits = static_cast<const uint8_t*>(locked.bits);
    if (dxt(desc.format)) {
      const uint32_t block = desc.format == D3DFMT_DXT1 ? 8 : 16;
      // Blocks cover 4 x 4 pixels, so sizes round up: a 2 x 2 DXT1 level still takes one block of
      // 8 bytes, and a 64 x 64 DXT5 level takes 16 rows of 16 x 16 = 256 bytes. Rows are copied
      // one at a time because the locked pitch may differ from the packed row length.
      const uint32_t rows = std::max(1u, (desc.height + 3) / 4),
                     row_bytes = std::max(1u, (desc.width + 3) / 4) * block;
      bytes.resize(size_t(rows) * row_bytes);
      for (uint32_t r = 0; r < rows; ++r)
        std::memcpy(bytes.data() + size_t(r) * row_bytes, bits + size_t(r) * size_t(locked.pitch), row_bytes);
      return true;
    }
    // Sixteen bits a pixel, widened to B, G, R, A.
    if (desc.format == D3DFMT_A4R4G4B4 || desc.format == D3DFMT_X4R4G4B4 || desc.format == D3DFMT_A1R5G5B5 ||
        desc.format == D3DFMT_X1R5G5B5 || desc.format == D3DFMT_R5G6B5) {
      bytes.resize(size_t(desc.width) * desc.height * 4);
      uint8_t* out = bytes.data();
      // Scales so that the highest value becomes 255 and zero stays zero, with the fraction
      // dropped. Five bits: 31 gives 255 and 16 gives 16 * 255 / 31 = 131. Four bits: 8 gives 136.
      const auto widen = [](uint32_t v, int bits) { return uint8_t(v * 255 / ((1u << bits) - 1)); };
      for (uint32_t r = 0; r < desc.height; ++r)
        for (uint32_t x = 0; x < desc.width; ++x, out += 4) {
          uint16_t p = 0;
          // The pitch steps between rows in bytes, and copying two bytes avoids reading the raw
          // memory through a pointer of another type.
          std::memcpy(&p, bits + size_t(r) * size_t(locked.pitch) + x * 2, 2);
          switch (desc.format) {
            case D3DFMT_A4R4G4B4:
            case D3DFMT_X4R4G4B4:
              out[0] = widen(p & 15, 4), out[1] = widen(p >> 4 & 15, 4), out[2] = widen(p >> 8 & 15, 4);
              out[3] = desc.format == D3DFMT_A4R4G4B4 ? widen(p >> 12, 4) : 255;
              break;
            // Green has six bits here, so its mask and width differ from its neighbours'. There is
            // no alpha, hence the opaque 255.
            case D3DFMT_R5G6B5:
              out[0] = widen(p & 31, 5), out[1] = widen(p >> 5 & 63, 6), out[2] = widen(p >> 11, 5),
              out[3] = 255;
              break;
            // The two formats with five bits a colour end up here. The top bit is alpha in
            // A1R5G5B5, either 0 or 255, and is ignored in X1R5G5B5.
            default:
              out[0] = widen(p & 31, 5), out[1] = widen(p >> 5 & 31, 5), out[2] = widen(p >> 10 & 31, 5);
              out[3] = desc.format == D3DFMT_A1R5G5B5 ? (p >> 15 ? 255 : 0) : 255;
              break;
          }
        }
      return true;
    }
    // Four bytes a pixel, B, G, R, A in memory as A8R8G8B8 keeps them; other formats are not read.
    if (desc.format != D3DFMT_A8R8G8B8 && desc.format != D3DFMT_X8R8G8B8) {
      fprintf(stderr, "plain view: a texture of format %u\n", desc.format);
      return false;
    }
    const size_t row_bytes = size_t(desc.width) * 4;
    bytes.resize(row_bytes * desc.height);
    for (uint32_t r = 0; r < desc.height; ++r) {
      uint8_t* row = bytes.data() + r * row_bytes;
      std::memcpy(row, bits + size_t(r) * size_t(locked.pitch), row_bytes);
      // The fourth byte of this format carries no meaning, but the plain texture keeps it as alpha
      // and a shader may use it. It is set to opaque so that leftover bytes cannot change blending
      // or the alpha test.
      if (desc.format == D3DFMT_X8R8G8B8)
        for (size_t x = 3; x < row_bytes; x += 4) row[x] = 255;
    }
    return true;
  }

  static bool read_texture(GpuBaseTexture* base, Levels& out) {
    const bool cube = base->get_type() == D3DRTYPE_CUBETEXTURE;
    if (!cube && base->get_type() != D3DRTYPE_TEXTURE) return false;
    out.cube = cube;
    // Faces outside, levels inside: `upload` recovers both numbers from the position in the list,
    // so the order of these loops must not be swapped.
    for (uint32_t face = 0; face < (cube ? 6u : 1u); ++face)
      for (uint32_t level = 0; level < base->get_level_count(); ++level) {
        GpuSurfaceDesc desc;
        GpuLockedRect locked;
        auto* t = cube ? nullptr : static_cast<GpuTexture*>(base);
        auto* c = cube ? static_cast<GpuCubeTexture*>(base) : nullptr;
        if ((cube ? c->get_level_desc(level, &desc) : t->get_level_desc(level, &desc)) != D3D_OK)
          return false;
        out.format = desc.format;
        if ((cube ? c->lock_rect(face, level, &locked, nullptr, D3DLOCK_READONLY)
                  : t->lock_rect(level, &locked, nullptr, D3DLOCK_READONLY)) != D3D_OK)
          return false;
        std::vector<uint8_t> bytes;
        const bool fine = read_level(desc, locked, bytes);
        // Unlocked before the result is looked at, so a format that cannot be read does not leave
        // the surface locked.
        cube ? c->unlock_rect(face, level) : t->unlock_rect(level);
        if (!fine) return false;
        out.sizes.emplace_back(desc.width, desc.height);
        out.bytes.push_back(std::move(bytes));
      }
    // A texture without levels counts as unreadable, since `upload` takes the storage size from
    // the first entry.
    return !out.bytes.empty();
  }

  static GLuint upload(const Levels& l) {
    GLuint name = 0;
    glCreateTextures(l.cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, 1, &name);
    const GLenum compressed = dxt(l.format);
    // Levels per face; the storage call wants this and not the total. A cube map with 60 entries
    // has 10 levels.
    const size_t levels = l.cube ? l.bytes.size() / 6 : l.bytes.size();
    glTextureStorage2D(name, GLsizei(levels), compressed ? compressed : GL_RGBA8, GLsizei(l.sizes[0].first),
                       GLsizei(l.sizes[0].second));
    for (size_t i = 0; i < l.bytes.size(); ++i) {
      const auto [w, h] = l.sizes[i];
      // Undoes the order of `read_texture`. With 10 levels a face, entry 13 is level 3 of face 1.
      // The 3D upload calls below take the face as the layer.
      const GLint level = GLint(i % levels), face = GLint(i / levels);
      const std::vector<uint8_t>& b = l.bytes[i];
      if (l.cube && compressed)
        glCompressedTextureSubImage3D(name, level, 0, 0, face, GLsizei(w), GLsizei(h), 1, compressed,
                                      GLsizei(b.size()), b.data());
      else if (l.cube)
        glTextureSubImage3D(name, level, 0, 0, face, GLsizei(w), GLsizei(h), 1, GL_BGRA, GL_UNSIGNED_BYTE,
                            b.data());
      else if (compressed)
        glCompressedTextureSubImage2D(name, level, 0, 0, GLsizei(w), GLsizei(h), compressed,
                                      GLsizei(b.size()), b.data());
      else
        glTextureSubImage2D(name, level, 0, 0, GLsizei(w), GLsizei(h), GL_BGRA, GL_UNSIGNED_BYTE, b.data());
    }
    return name;
  }

  static GLenum compare(uint32_t f) {
    // Indexed by the Direct3D comparison number, which starts at 1 for never and ends at 8 for
    // always; 4 gives GL_LEQUAL. Entry 0 is a filler and, like numbers beyond 8, compares as
    // always.
    static const GLenum funcs[] = {GL_ALWAYS,  GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                   GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return f <= 8 ? funcs[f] : GL_ALWAYS;
  }
  static GLenum blend_factor(uint32_t b) {
    // Indexed by the Direct3D blend number, from 1 for zero to 11 for saturated source alpha. The
    // two combined modes above that are replaced by a pair of plain factors in `states_of` before
    // they get here.
    static const GLenum factors[] = {GL_ONE,
                                     GL_ZERO,
                                     GL_ONE,
                                     GL_SRC_COLOR,
                                     GL_ONE_MINUS_SRC_COLOR,
                                     GL_SRC_ALPHA,
                                     GL_ONE_MINUS_SRC_ALPHA,
                                     GL_DST_ALPHA,
                                     GL_ONE_MINUS_DST_ALPHA,
                                     GL_DST_COLOR,
                                     GL_ONE_MINUS_DST_COLOR,
                                     GL_SRC_ALPHA_SATURATE};
    return b <= 11 ? factors[b] : GL_ONE;
  }
  static void colour(uint32_t c, float* out) {
    // The packed value has alpha in the top byte, then red, green and blue; the output runs red,
    // green, blue, alpha. 0x80FF0000 becomes 1, 0, 0 and 128 / 255, about 0.5.
    out[0] = float(c >> 16 & 255) / 255.0f;
    out[1] = float(c >> 8 & 255) / 255.0f;
    out[2] = float(c & 255) / 255.0f;
    out[3] = float(c >> 24) / 255.0f;
  }
  static float as_float(uint32_t v) {
    // Render states are 32-bit integers, and some hold the bits of a float, such as the fog
    // distances. Copying the bits keeps the value, where a cast would convert the integer.
    float f;
    std::memcpy(&f, &v, 4);
    return f;
  }

  static States states_of(const CapturedDraw& d) {
    const uint32_t* rs = d.render_states;
    States s;
    s.depth_test = rs[D3DRS_ZENABLE] != 0;
    s.depth_func = compare(rs[D3DRS_ZFUNC]);
    s.depth_write = rs[D3DRS_ZWRITEENABLE] != 0;
    s.blend = rs[D3DRS_ALPHABLENDENABLE] != 0;
    uint32_t src = rs[D3DRS_SRCBLEND], dst = rs[D3DRS_DESTBLEND];
    // These two modes set both factors at once and ignore the destination state, so both are
    // written out here.
    if (src == D3DBLEND_BOTHSRCALPHA) src = D3DBLEND_SRCALPHA, dst = D3DBLEND_INVSRCALPHA;
    if (src == D3DBLEND_BOTHINVSRCALPHA) src = D3DBLEND_INVSRCALPHA, dst = D3DBLEND_SRCALPHA;
    s.blend_src = blend_factor(src);
    s.blend_dst = blend_factor(dst);
    s.cull = rs[D3DRS_CULLMODE] == D3DCULL_CW || rs[D3DRS_CULLMODE] == D3DCULL_CCW;
    // Direct3D names the winding to throw away, OpenGL the one that is the front. Culling
    // counter-clockwise triangles therefore means that clockwise ones are the front.
    s.front_face = rs[D3DRS_CULLMODE] == D3DCULL_CCW ? GL_CW : GL_CCW;
    // The plain target always has an alpha channel. When the device's target had none, bit 3 is
    // dropped, so a mask of 0xF becomes 0x7 and the alpha from the clear stays untouched.
    s.colour_mask = rs[D3DRS_COLORWRITEENABLE] & (d.target_format == D3DFMT_A8R8G8B8 ? 0xFu : 0x7u);
    s.stencil = rs[D3DRS_STENCILENABLE] != 0;
    // With stencil off the details keep their defaults. Draws whose unused stencil states differ
    // then compare equal in `apply`, and no needless calls are made between them.
    if (s.stencil) {
      // Indexed by the Direct3D operation number. Numbers 4 and 5 saturate, as GL_INCR and GL_DECR
      // do, while 7 and 8 wrap around.
      static const GLenum ops[] = {GL_KEEP, GL_KEEP,   GL_ZERO,      GL_REPLACE,  GL_INCR,
                                   GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
      auto op = [&](uint32_t o) { return o <= 8 ? ops[o] : GL_KEEP; };
      s.stencil_func = compare(rs[D3DRS_STENCILFUNC]);
      s.stencil_ref = GLint(rs[D3DRS_STENCILREF]);
      s.stencil_mask = rs[D3DRS_STENCILMASK];
      s.stencil_fail = op(rs[D3DRS_STENCILFAIL]);
      s.stencil_zfail = op(rs[D3DRS_STENCILZFAIL]);
      s.stencil_pass = op(rs[D3DRS_STENCILPASS]);
      s.stencil_write = rs[D3DRS_STENCILWRITEMASK];
    }
    return s;
  }

  // Sends the states that differ from `now`.
  static void apply(const States& want, States& now) {
    auto cap = [](GLenum c, bool on) { on ? glEnable(c) : glDisable(c); };
    if (!now.known || want.depth_test != now.depth_test) cap(GL_DEPTH_TEST, want.depth_test);
    if (!now.known || want.depth_func != now.depth_func) glDepthFunc(want.depth_func);
    if (!now.known || want.depth_write != now.depth_write) glDepthMask(want.depth_write);
    if (!now.known || want.blend != now.blend) cap(GL_BLEND, want.blend);
    // One call sets both factors, so a change in either sends the pair; the stencil calls below
    // group their values in the same way.
    if (!now.known || want.blend_src != now.blend_src || want.blend_dst != now.blend_dst)
      glBlendFunc(want.blend_src, want.blend_dst);
    if (!now.known || want.cull != now.cull) cap(GL_CULL_FACE, want.cull);
    if (!now.known || want.front_face != now.front_face) glFrontFace(want.front_face);
    if (!now.known || want.colour_mask != now.colour_mask)
      glColorMask(want.colour_mask & 1, want.colour_mask >> 1 & 1, want.colour_mask >> 2 & 1,
                  want.colour_mask >> 3 & 1);
    if (!now.known || want.stencil != now.stencil) cap(GL_STENCIL_TEST, want.stencil);
    {
      if (!now.known || want.stencil_func != now.stencil_func || want.stencil_ref != now.stencil_ref ||
          want.stencil_mask != now.stencil_mask)
        glStencilFunc(want.stencil_func, want.stencil_ref, want.stencil_mask);
      if (!now.known || want.stencil_fail != now.stencil_fail || want.stencil_zfail != now.stencil_zfail ||
          want.stencil_pass != now.stencil_pass)
        glStencilOp(want.stencil_fail, want.stencil_zfail, want.stencil_pass);
      if (!now.known || want.stencil_write != now.stencil_write) glStencilMask(want.stencil_write);
    }
    now = want;
    now.known = true;
  }

  GLuint sampler(const uint32_t* ts) {
    // Draws with the same six states share one sampler object. This makes the name comparison in
    // `draw_view` enough to skip repeated bindings. Creating one needs the plain context to be
    // current.
    const auto key = std::make_tuple(ts[D3DTSS_MINFILTER], ts[D3DTSS_MAGFILTER], ts[D3DTSS_MIPFILTER],
                                     ts[D3DTSS_ADDRESSU], ts[D3DTSS_ADDRESSV], ts[D3DTSS_ADDRESSW]);
    auto it = samplers_.find(key);
    if (it != samplers_.end()) return it->second;
    GLuint s = 0;
    glCreateSamplers(1, &s);
    const bool linear_min = ts[D3DTSS_MINFILTER] >= D3DTEXF_LINEAR;
    // Starts without mipmaps, which is what stays when the mip filter is none. The two cases below
    // add the mip part: linear with a point mip filter becomes GL_LINEAR_MIPMAP_NEAREST.
    GLenum min = linear_min ? GL_LINEAR : GL_NEAREST;
    if (ts[D3DTSS_MIPFILTER] == D3DTEXF_POINT)
      min = linear_min ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    if (ts[D3DTSS_MIPFILTER] >= D3DTEXF_LINEAR)
      min = linear_min ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, GLint(min));
    glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER,
                        ts[D3DTSS_MAGFILTER] >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
    auto wrap = [](uint32_t a) {
      return GLint(a == D3DTADDRESS_CLAMP    ? GL_CLAMP_TO_EDGE
                   : a == D3DTADDRESS_MIRROR ? GL_MIRRORED_REPEAT
                   : a == D3DTADDRESS_BORDER ? GL_CLAMP_TO_BORDER
                                             : GL_REPEAT);
    };
    glSamplerParameteri(s, GL_TEXTURE_WRAP_S, wrap(ts[D3DTSS_ADDRESSU]));
    glSamplerParameteri(s, GL_TEXTURE_WRAP_T, wrap(ts[D3DTSS_ADDRESSV]));
    glSamplerParameteri(s, GL_TEXTURE_WRAP_R, wrap(ts[D3DTSS_ADDRESSW]));
    samplers_[key] = s;
    return s;
  }

  std::map<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t>, GLuint> samplers_;
  // The most point lights a program handles. `kind_of` turns down a lit draw with more, and the
  // arrays in `Uniforms` are sized to match.
  static constexpr int MAX_POINTS = 4;

  // The textures a draw's program samples (null where it samples none).
  static std::array<GpuBaseTexture*, 2> sampled_textures(const CapturedDraw& d) {
    // Both `add_view` and `build_view` ask here, so the textures uploaded are exactly those looked
    // up later. A draw that no program handles yields two nulls, and its textures are never read.
    Kind k;
    std::string why;
    if (!kind_of(d, k, why)) return {};
    return {k.textured ? d.textures[0] : nullptr, k.lightmap_bound ? d.textures[1] : nullptr};
  }

  // A draw's kind, or false with `why` when none of the programs draws it.
  static bool kind_of(const CapturedDraw& d, Kind& k, std::string& why) {
    const uint32_t* rs = d.render_states;
    const uint32_t(*ts)[gpu_stage_state_count] = d.stage_states;
    // `shader` is either a vertex format or the handle of a vertex shader. Handles have the lowest
    // bit set, which formats leave clear, and that is what the test below relies on.
    k.fvf = d.shader;
    auto fail = [&](const char* text) {
      why = text;
      return false;
    };
    if (d.shader & 1) return fail("a vertex shader");
    // Positions in space (blend weights, unused without vertex blending, skipped) or on the screen.
    const uint32_t position = d.shader & D3DFVF_POSITION_MASK;
    k.rhw = position == D3DFVF_XYZRHW;
    // `array_for` lays out a colour in every vertex and has no place for a point size or a second
    // colour, so formats that break this are refused here.
    if ((position != D3DFVF_XYZ && !k.rhw && blend_weights(d.shader) < 0) || !(d.shader & D3DFVF_DIFFUSE) ||
        (d.shader & (D3DFVF_PSIZE | D3DFVF_SPECULAR)))
      return fail("a vertex format");
    if (d.type != D3DPT_TRIANGLELIST || !d.indexed) return fail("a primitive type");
    // Vertex blending passes only with exactly one weight in both the state and the format,
    // because the shader mixes just two matrices with `weight` and 1 - `weight`.
    if (d.pixel_shader || rs[D3DRS_CLIPPLANEENABLE] || rs[D3DRS_ZBIAS] || rs[D3DRS_SPECULARENABLE] ||
        rs[D3DRS_FILLMODE] != D3DFILL_SOLID ||
        (rs[D3DRS_VERTEXBLEND] && (rs[D3DRS_VERTEXBLEND] != D3DVBF_1WEIGHTS || blend_weights(d.shader) != 1)))
      return fail("a render state");
    k.blend = rs[D3DRS_VERTEXBLEND] == D3DVBF_1WEIGHTS;
    // Stage 0: the texture times the colour, the texture alone or the colour alone.
    const auto selects = [&](uint32_t op, uint32_t arg1, uint32_t arg2, uint32_t what) {
      // An operation may select either argument, so one effect can be written in two ways. Both
      // are accepted and lead to the same kind, and so to the same program.
      return (ts[0][op] == D3DTOP_SELECTARG1 && ts[0][arg1] == what) ||
             (ts[0][op] == D3DTOP_SELECTARG2 && ts[0][arg2] == what);
    };
    if (ts[0][D3DTSS_COLOROP] == D3DTOP_MODULATE && ts[0][D3DTSS_COLORARG1] == D3DTA_TEXTURE &&
        ts[0][D3DTSS_COLORARG2] == D3DTA_DIFFUSE)
      k.colour_op = 0;
    else if (selects(D3DTSS_COLOROP, D3DTSS_COLORARG1, D3DTSS_COLORARG2, D3DTA_TEXTURE))
      k.colour_op = 1;
    else if (selects(D3DTSS_COLOROP, D3DTSS_COLORARG1, D3DTSS_COLORARG2, D3DTA_DIFFUSE))
      k.colour_op = 2;
    else
      return fail("stage 0's colour");
    if (ts[0][D3DTSS_ALPHAOP] == D3DTOP_MODULATE && ts[0][D3DTSS_ALPHAARG1] == D3DTA_TEXTURE &&
        ts[0][D3DTSS_ALPHAARG2] == D3DTA_DIFFUSE)
      k.alpha_modulate = true;
    else if (selects(D3DTSS_ALPHAOP, D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE))
      k.alpha_diffuse = true;
    else if (!selects(D3DTSS_ALPHAOP, D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2, D3DTA_TEXTURE))
      return fail("stage 0's alpha");
    // The texture is left out when both colour and alpha come from the vertex, as nothing would
    // read it. When a draw wants a texture but none is bound, the shader uses white.
    k.textured = d.textures[0] != nullptr && (k.colour_op != 2 || !k.alpha_diffuse);
    k.cube = k.textured && d.textures[0]->get_type() == D3DRTYPE_CUBETEXTURE;
    if (k.textured && !k.cube && d.textures[0]->get_type() != D3DRTYPE_TEXTURE)
      return fail("a texture of another type");
    // The two format bits for the first coordinate set hold a code and not a count: 1 stands for
    // three floats, which a cube lookup needs. `array_for` decodes the same bits with its table.
    if (k.cube &&
        (((d.shader >> 16) & 3) != 1 || !((d.shader & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT)))
      return fail("a cube map without three coordinates");
    // Stage 1: none, the tint or the lightmap; stage 2 off.
    const uint32_t* s1 = ts[1];
    // Direct3D stops at the first disabled stage, so nothing after it matters here. The other two
    // cases must match in colour and alpha alike, down to the order of arguments, or the draw is
    // refused.
    if (s1[D3DTSS_COLOROP] == D3DTOP_DISABLE) {
      k.second = 0;
    } else if (s1[D3DTSS_COLOROP] == D3DTOP_MODULATE && s1[D3DTSS_COLORARG1] == D3DTA_TFACTOR &&
               s1[D3DTSS_COLORARG2] == D3DTA_CURRENT && s1[D3DTSS_ALPHAOP] == D3DTOP_MODULATE &&
               s1[D3DTSS_ALPHAARG1] == D3DTA_TFACTOR && s1[D3DTSS_ALPHAARG2] == D3DTA_CURRENT) {
      k.second = 1;
    } else if (s1[D3DTSS_COLOROP] == D3DTOP_MODULATE && s1[D3DTSS_COLORARG1] == D3DTA_CURRENT &&
               s1[D3DTSS_COLORARG2] == D3DTA_TEXTURE && s1[D3DTSS_ALPHAOP] == D3DTOP_SELECTARG1 &&
               s1[D3DTSS_ALPHAARG1] == D3DTA_CURRENT) {
      k.second = 2;
      k.lightmap_bound = d.textures[1] != nullptr;
      if (k.lightmap_bound && d.textures[1]->get_type() != D3DRTYPE_TEXTURE)
        return fail("a texture of another type");
    } else {
      return fail("stage 1");
    }
    const uint32_t* s2 = ts[2];
    // Looked at only when stage 1 is active. The single accepted use is one more multiplication by
    // the texture factor, and stage 3 must then be off, since the shader ends there.
    if (k.second && s2[D3DTSS_COLOROP] != D3DTOP_DISABLE) {
      if (s2[D3DTSS_COLOROP] != D3DTOP_MODULATE || s2[D3DTSS_COLORARG1] != D3DTA_TFACTOR ||
          s2[D3DTSS_COLORARG2] != D3DTA_CURRENT || s2[D3DTSS_ALPHAOP] != D3DTOP_MODULATE ||
          s2[D3DTSS_ALPHAARG1] != D3DTA_TFACTOR || s2[D3DTSS_ALPHAARG2] != D3DTA_CURRENT ||
          ts[3][D3DTSS_COLOROP] != D3DTOP_DISABLE)
        return fail("stage 2");
      k.tint_after = true;
    }
    // Each stage must read the coordinate set of its own number, untransformed, because the
    // shaders wire set 0 to the picture and set 1 to the lightmap.
    for (int st = 0; st < 2; ++st)
      if (ts[st][D3DTSS_TEXCOORDINDEX] != uint32_t(st) || ts[st][D3DTSS_TEXTURETRANSFORMFLAGS])
        return fail("texture coordinates");
    if (k.second == 2 && ((d.shader & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT) < 2)
      return fail("a lightmap without its coordinates");
    // Lighting: the vertex colour as the diffuse colour, the material's ambient and emissive. Screen
    // positions are neither lit nor fogged by distance.
    k.lit = rs[D3DRS_LIGHTING] != 0 && !k.rhw;
    if (k.lit) {
      // The shader always takes diffuse from the vertex and ambient and emissive from the
      // material. Any other source would give different colours, so it is refused.
      if (!(d.shader & D3DFVF_NORMAL) || !rs[D3DRS_COLORVERTEX] ||
          rs[D3DRS_DIFFUSEMATERIALSOURCE] != D3DMCS_COLOR1 ||
          rs[D3DRS_AMBIENTMATERIALSOURCE] != D3DMCS_MATERIAL ||
          rs[D3DRS_EMISSIVEMATERIALSOURCE] != D3DMCS_MATERIAL)
        return fail("a lighting source");
      // A directional light is accepted only in first place, followed by up to four point lights.
      // One sun and four points pass; a fifth point light or a second sun makes the draw
      // unsupported.
      for (size_t i = 0; i < d.lights.size(); ++i) {
        const GpuLight& l = d.lights[i];
        if (l.type == D3DLIGHT_DIRECTIONAL && i == 0)
          k.sun = true;
        else if (l.type == D3DLIGHT_POINT && k.points < MAX_POINTS)
          ++k.points;
        else
          return fail("a light");
      }
    }
    // Fog: linear by distance, per vertex.
    k.fog = rs[D3DRS_FOGENABLE] != 0 && !k.rhw;
    if (k.fog && (rs[D3DRS_FOGTABLEMODE] != D3DFOG_NONE || rs[D3DRS_FOGVERTEXMODE] != D3DFOG_LINEAR ||
                  !rs[D3DRS_RANGEFOGENABLE]))
      return fail("a fog mode");
    k.alpha_test = rs[D3DRS_ALPHATESTENABLE] != 0;
    // The shader can only discard what lies below the reference, so that one comparison is the
    // only one taken.
    if (k.alpha_test && rs[D3DRS_ALPHAFUNC] != D3DCMP_GREATEREQUAL) return fail("an alpha function");
    return true;
  }

  // The blend weights before the normal of a format with positions in space: -1 for another format.
  static int blend_weights(uint32_t fvf) {
    switch (fvf & D3DFVF_POSITION_MASK) {
      case D3DFVF_XYZ:
        return 0;
      case D3DFVF_XYZB1:
        return 1;
      case D3DFVF_XYZB2:
        return 2;
      case D3DFVF_XYZB3:
        return 3;
      case D3DFVF_XYZB4:
        return 4;
      case D3DFVF_XYZB5:
        return 5;
      default:
        return -1;
    }
  }

  // The program of a kind: one hand-written source, its parts chosen by the kind.
  const Program* program(const Kind& k) {
    // Programs are built once per kind and shared by all views. One that fails to link is not
    // stored, so the next draw of that kind tries again and the log is printed again.
    auto it = programs_.find(k);
    if (it != programs_.end()) return it->second.get();
    // The version line has to come first in a shader, so the defines are added after it and the
    // source text itself carries none.
    std::string defines = "#version 450 core\n";
    auto define = [&](const char* name, int value) {
      defines += "#define " + std::string(name) + " " + std::to_string(value) + "\n";
    };
    define("LIT", k.lit);
    define("SUN", k.sun);
    define("POINTS", k.points);
    define("FOG", k.fog);
    define("TEXTURED", k.textured);
    define("CUBE", k.cube);
    define("ALPHA_MODULATE", k.alpha_modulate);
    define("SECOND", k.second);
    define("LIGHTMAP_BOUND", k.lightmap_bound);
    define("ALPHA_TEST", k.alpha_test);
    define("RHW", k.rhw);
    define("BLEND", k.blend);
    define("TINT_AFTER", k.tint_after);
    define("COLOUR_OP", k.colour_op);
    define("ALPHA_DIFFUSE", k.alpha_diffuse);
    const std::string vertex = defines + vertex_source, fragment = defines + fragment_source;
    auto p = std::make_unique<Program>();
    p->kind = k;
    p->name = PlainGl::link(vertex.c_str(), fragment.c_str());
    if (!p->name) return nullptr;
    // Uniforms that the defines cut out have the location -1, and OpenGL ignores values sent
    // there. This is why all can be asked for without checking the kind.
    auto at = [&](const char* name) { return glGetUniformLocation(p->name, name); };
    p->view = at("model_view");
    p->view1 = at("model_view1");
    p->normal1 = at("normal_matrix1");
    p->projection = at("projection");
    p->normal = at("normal_matrix");
    p->ambient = at("scene_ambient");
    p->material_ambient = at("material_ambient");
    p->material_emissive = at("material_emissive");
    p->light_direction = at("sun_to_light");
    p->light_diffuse = at("sun_diffuse");
    p->light_ambient = at("sun_ambient");
    p->point_position = at("point_position");
    p->point_diffuse = at("point_diffuse");
    p->point_ambient = at("point_ambient");
    p->point_falloff = at("point_falloff");
    p->fog = at("fog_range");
    p->fog_colour = at("fog_colour");
    p->alpha_ref = at("alpha_ref");
    p->tfactor = at("tfactor");
    // These three never change, so they are set once here. The calls name the program directly and
    // need no `glUseProgram`.
    glProgramUniform2f(p->name, at("screen"), float(width_), float(height_));
    glProgramUniform1i(p->name, at("picture"), 0);
    glProgramUniform1i(p->name, at("lightmap"), 1);
    // The map owns the program through a pointer, so the address stays the same as the map grows.
    // The draws of finished views keep that address.
    return (programs_[k] = std::move(p)).get();
  }

  // Screen positions are scaled by the target's size: x = 400 on 800 pixels gives 0. Multiplying
  // by w lets the later division restore the position while texture coordinates are still
  // interpolated in perspective. Lighting is done per vertex in eye space, with each point light
  // fading by its attenuation and cut off past its range. The fog factor is the share of the
  // picture's own colour: with fog from 100 to 500, a vertex at distance 200 gets (500 - 200) /
  // 400 = 0.75.
  static constexpr const char* vertex_source = R"(
layout(location = 0) in vec4 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec4 colour;  // B, G, R, A bytes
layout(location = 3) in vec3 uv0;
layout(location = 4) in vec2 uv1;
layout(location = 5) in float weight;
uniform mat4 model_view, projection;
#if BLEND
uniform mat4 model_view1;
uniform mat3 normal_matrix1;
#endif
uniform vec2 screen;  // the target's size in pixels
#if LIT
uniform mat3 normal_matrix;
uniform vec3 scene_ambient;
uniform vec4 material_ambient, material_emissive;
#if SUN
uniform vec3 sun_to_light, sun_diffuse, sun_ambient;  // in eye space
#endif
#if POINTS
uniform vec3 point_position[POINTS], point_diffuse[POINTS], point_ambient[POINTS];
uniform vec4 point_falloff[POINTS];  // constant, linear and quadratic attenuation, range
#endif
#endif
#if FOG
uniform vec2 fog_range;
out float fog;
#endif
out vec4 diffuse;
out vec3 t0;
out vec2 t1;
void main() {
#if RHW
  vec4 eye = vec4(0.0);
  float w = position.w != 0.0 ? 1.0 / position.w : 1.0;
  gl_Position = vec4(position.x / screen.x * 2.0 - 1.0, position.y / screen.y * 2.0 - 1.0, position.z, 1.0) * w;
#elif BLEND
  vec4 eye = weight * (model_view * vec4(position.xyz, 1.0)) + (1.0 - weight) * (model_view1 * vec4(position.xyz, 1.0));
  gl_Position = projection * eye;
#else
  vec4 eye = model_view * vec4(position.xyz, 1.0);
  gl_Position = projection * eye;
#endif
  vec4 c = colour.zyxw;
#if LIT
#if BLEND
  vec3 n = normalize(weight * (normal_matrix * normal) + (1.0 - weight) * (normal_matrix1 * normal));
#else
  vec3 n = normal_matrix * normal;
#endif
  vec3 ambient = scene_ambient, lit = vec3(0.0);
#if SUN
  ambient += sun_ambient;
  lit += max(dot(n, sun_to_light), 0.0) * sun_diffuse;
#endif
#if POINTS
  for (int i = 0; i < POINTS; ++i) {
    vec3 to_light = point_position[i] - eye.xyz;
    float d = length(to_light);
    vec4 f = point_falloff[i];
    float denom = f.x + f.y * d + f.z * d * d;
    float k = d > f.w ? 0.0 : (denom > 0.0 ? 1.0 / denom : 1.0);
    ambient += k * point_ambient[i];
    lit += k * max(dot(n, d > 0.0 ? to_light / d : vec3(0.0)), 0.0) * point_diffuse[i];
  }
#endif
  diffuse = vec4(clamp(material_emissive.rgb + material_ambient.rgb * ambient + c.rgb * lit, 0.0, 1.0), c.a);
#else
  diffuse = c;
#endif
#if FOG
  fog = (fog_range.y - length(eye.xyz)) / max(fog_range.y - fog_range.x, 1e-6);
#endif
  t0 = uv0;
  t1 = uv1;
})";

  // The steps follow the stages, each clamped to 0..1 before the next. The alpha test works on
  // whole bytes: alpha 0.5 rounds to 128 and passes a reference of 128, but not one of 129. It
  // comes before the fog, which changes the colour and leaves alpha alone. The fog factor is
  // clamped here and not in the vertex shader, so that it is interpolated unclamped across a
  // triangle.
  static constexpr const char* fragment_source = R"(
in vec4 diffuse;
in vec3 t0;
in vec2 t1;
#if CUBE
uniform samplerCube picture;
#else
uniform sampler2D picture;
#endif
uniform sampler2D lightmap;
uniform vec4 tfactor;
#if FOG
in float fog;
uniform vec3 fog_colour;
#endif
uniform float alpha_ref;
layout(location = 0) out vec4 result;
void main() {
#if TEXTURED && CUBE
  vec4 t = texture(picture, t0);
#elif TEXTURED
  vec4 t = texture(picture, t0.xy);
#else
  vec4 t = vec4(1.0);
#endif
#if COLOUR_OP == 1
  vec3 rgb = t.rgb;
#elif COLOUR_OP == 2
  vec3 rgb = diffuse.rgb;
#else
  vec3 rgb = t.rgb * diffuse.rgb;
#endif
#if ALPHA_MODULATE
  float a = t.a * diffuse.a;
#elif ALPHA_DIFFUSE
  float a = diffuse.a;
#else
  float a = t.a;
#endif
  vec4 c = clamp(vec4(rgb, a), 0.0, 1.0);
#if SECOND == 1
  c = clamp(c * tfactor, 0.0, 1.0);
#elif SECOND == 2 && LIGHTMAP_BOUND
  c.rgb = clamp(c.rgb * texture(lightmap, t1).rgb, 0.0, 1.0);
#endif
#if TINT_AFTER
  c = clamp(c * tfactor, 0.0, 1.0);
#endif
#if ALPHA_TEST
  if (floor(c.a * 255.0 + 0.5) < alpha_ref) discard;
#endif
#if FOG
  c.rgb = mix(fog_colour, c.rgb, clamp(fog, 0.0, 1.0));
#endif
  result = c;
})";

  // The vertex array of a vertex format over the view's buffers.
  GLuint array_for(View& view, uint32_t fvf, uint32_t stride) {
    const auto key = std::make_pair(fvf, stride);
    // A frame uses few layouts, so a plain search is enough. Draws that share an array differ only
    // in their base vertex, which keeps `draw_view` from rebinding.
    for (size_t i = 0; i < view.layouts.size(); ++i)
      if (view.layouts[i] == key) return view.arrays[i];
    GLuint a = 0;
    glCreateVertexArrays(1, &a);
    glVertexArrayVertexBuffer(a, 0, view.vertices, 0, GLsizei(stride));
    glVertexArrayElementBuffer(a, view.indices);
    GLuint offset = 12;
    // Adds an attribute at the running offset and moves the offset on, so the calls below must
    // follow the order in the vertex: normal, colour, coordinates. A position, normal, colour and
    // one pair of coordinates lie at 0, 12, 24 and 28.
    auto attribute = [&](GLuint index, GLint size, GLenum type, GLboolean normalised, GLuint bytes) {
      glVertexArrayAttribFormat(a, index, size, type, normalised, offset);
      glVertexArrayAttribBinding(a, index, 0);
      glEnableVertexArrayAttrib(a, index);
      offset += bytes;
    };
    const bool rhw = (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
    glVertexArrayAttribFormat(a, 0, rhw ? 4 : 3, GL_FLOAT, GL_FALSE, 0);
    glVertexArrayAttribBinding(a, 0, 0);
    glEnableVertexArrayAttrib(a, 0);
    // Weights stand between the position and what follows, so they are stepped over even when the
    // draw does not blend. One weight puts the next attribute at 12 + 4 = 16, the same as a screen
    // position with its four floats.
    offset = rhw ? 16 : 12 + 4 * GLuint(std::max(0, blend_weights(fvf)));
    if (blend_weights(fvf) > 0) {
      glVertexArrayAttribFormat(a, 5, 1, GL_FLOAT, GL_FALSE, 12);
      glVertexArrayAttribBinding(a, 5, 0);
      glEnableVertexArrayAttrib(a, 5);
    }
    if (fvf & D3DFVF_NORMAL) attribute(1, 3, GL_FLOAT, GL_FALSE, 12);
    attribute(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, 4);
    const uint32_t sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    // Indexed by the two-bit code of a coordinate set, whose order is not the count: 0 means two
    // floats, 1 three, 2 four and 3 one.
    static const GLint floats[] = {2, 3, 4, 1};
    for (uint32_t set = 0; set < sets; ++set) {
      const GLint n = floats[(fvf >> (16 + 2 * set)) & 3];
      // The shader reads at most three floats of the first set and two of the second, but the
      // offset moves by the full size of the set. Otherwise the second set would be read from the
      // tail of a longer first one.
      if (set < 2)
        attribute(3 + set, std::min(n, set == 0 ? 3 : 2), GL_FLOAT, GL_FALSE, GLuint(n) * 4);
      else
        offset += GLuint(n) * 4;
    }
    view.layouts.push_back(key);
    view.arrays.push_back(a);
    return a;
  }

  static void multiply(const GpuMatrix& a, const GpuMatrix& b, GpuMatrix& out) {
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) {
        // Vectors are rows here, so `a` is the transform applied first. `out` must be neither of
        // the inputs, because it is written while they are still being read.
        float v = 0;
        for (int k = 0; k < 4; ++k) v += a.m[r][k] * b.m[k][c];
        out.m[r][c] = v;
      }
  }

  // The uniforms of a draw, as the device computes them: eye space lights, the normal matrix the
  // inverse transpose of world x view.
  // The normal matrix of a world x view matrix, column by column for the shader.
  static void normal_matrix(const GpuMatrix& world_view, float out[9]) {
    // Row vectors: n' = n inverse(M)^T; read column by column, the array holds that matrix transposed.
    const float(*m)[4] = world_view.m;
    const float det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                      m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                      m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    // A matrix that cannot be inverted, such as one that flattens an axis, gives a normal matrix
    // of zeros instead of a division by zero.
    const float inv = det != 0.0f ? 1.0f / det : 0.0f;
    // Cofactors over the determinant: inverse(M)^T, row by row.
    float it[3][3];
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        // Taking the next two rows and columns in a circle builds the cofactor's sign in, so no
        // alternating sign is needed. For a uniform scale of 2 the determinant is 8, a diagonal
        // cofactor 4 and the result 0.5.
        const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
        it[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) * inv;
      }
    // The shader reads normal_matrix * n with column vectors: store inverse(M) column-major, which
    // is inverse(M)^T row by row.
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) out[r * 3 + c] = it[r][c];
  }

  static Uniforms uniforms_of(const CapturedDraw& d) {
    Uniforms u;
    GpuMatrix world_view;
    multiply(d.world, d.view, world_view);
    // Copied as it lies in memory. Rows for row vectors are read by OpenGL as columns for column
    // vectors, so the matrix arrives in the form the shader multiplies with, and no transposing is
    // asked for.
    std::memcpy(u.model_view, world_view.m, 64);
    std::memcpy(u.projection, d.projection.m, 64);
    normal_matrix(world_view, u.normal);
    // Without blending the second matrices stay zero, so a leftover second world matrix cannot
    // make two otherwise equal sets differ.
    if (d.render_states[D3DRS_VERTEXBLEND]) {
      GpuMatrix world_view1;
      multiply(d.world1, d.view, world_view1);
      std::memcpy(u.model_view1, world_view1.m, 64);
      normal_matrix(world_view1, u.normal1);
    }
    colour(d.render_states[D3DRS_AMBIENT], u.ambient);
    std::memcpy(u.material_ambient, &d.material.ambient, 16);
    std::memcpy(u.material_emissive, &d.material.emissive, 16);
    const float(*v)[4] = d.view.m;
    int point = 0;
    for (const GpuLight& l : d.lights) {
      if (l.type == D3DLIGHT_DIRECTIONAL) {
        // A direction is only turned by the view's upper three rows. The fourth row, which moves
        // points, is added for the point lights below but must stay out here.
        const float x = l.direction.x * v[0][0] + l.direction.y * v[1][0] + l.direction.z * v[2][0];
        const float y = l.direction.x * v[0][1] + l.direction.y * v[1][1] + l.direction.z * v[2][1];
        const float z = l.direction.x * v[0][2] + l.direction.y * v[1][2] + l.direction.z * v[2][2];
        const float len = std::sqrt(x * x + y * y + z * z);
        // Normalises and turns around in one step, as the shader wants the direction towards the
        // light. A direction of 0, -2, 0 under an unturned view has length 2, so the factor is
        // -0.5 and the result 0, 1, 0. A zero direction gives zero and so no diffuse light.
        const float s = len > 0 ? -1.0f / len : 0.0f;
        u.sun[0][0] = x * s, u.sun[0][1] = y * s, u.sun[0][2] = z * s;
        std::memcpy(u.sun[1], &l.diffuse, 12);
        std::memcpy(u.sun[2], &l.ambient, 12);
      } else if (point < MAX_POINTS) {
        // Filled in the order of the list, which is the order the shader loops over. The bound
        // above matters for unlit draws too, as `kind_of` counts lights only when lighting is on.
        const GpuVector3& p = l.position;
        float* e = u.point_position[point];
        for (int c = 0; c < 3; ++c) e[c] = p.x * v[0][c] + p.y * v[1][c] + p.z * v[2][c] + v[3][c];
        std::memcpy(u.point_diffuse[point], &l.diffuse, 12);
        std::memcpy(u.point_ambient[point], &l.ambient, 12);
        u.point_falloff[point][0] = l.attenuation0;
        u.point_falloff[point][1] = l.attenuation1;
        u.point_falloff[point][2] = l.attenuation2;
        u.point_falloff[point][3] = l.range;
        ++point;
      }
    }
    u.fog[0] = as_float(d.render_states[D3DRS_FOGSTART]);
    u.fog[1] = as_float(d.render_states[D3DRS_FOGEND]);
    colour(d.render_states[D3DRS_FOGCOLOR], u.fog_colour);
    colour(d.render_states[D3DRS_TEXTUREFACTOR], u.tfactor);
    // The reference stays in the range 0 to 255, since the shader compares it with alpha scaled to
    // a byte.
    u.alpha_ref = float(d.render_states[D3DRS_ALPHAREF] & 255);
    return u;
  }

  static void set_uniforms(const Program& p, const Uniforms& u) {
    // These calls act on the program in use, so `draw_view` selects it before coming here. The
    // conditions below mirror the defines, so that a program gets just the values its kind reads.
    glUniformMatrix4fv(p.view, 1, GL_FALSE, u.model_view);
    glUniformMatrix4fv(p.projection, 1, GL_FALSE, u.projection);
    const Kind& k = p.kind;
    if (k.blend) {
      glUniformMatrix4fv(p.view1, 1, GL_FALSE, u.model_view1);
      if (k.lit) glUniformMatrix3fv(p.normal1, 1, GL_FALSE, u.normal1);
    }
    if (k.lit) {
      glUniformMatrix3fv(p.normal, 1, GL_FALSE, u.normal);
      glUniform3fv(p.ambient, 1, u.ambient);
      glUniform4fv(p.material_ambient, 1, u.material_ambient);
      glUniform4fv(p.material_emissive, 1, u.material_emissive);
      if (k.sun) {
        glUniform3fv(p.light_direction, 1, u.sun[0]);
        glUniform3fv(p.light_diffuse, 1, u.sun[1]);
        glUniform3fv(p.light_ambient, 1, u.sun[2]);
      }
      if (k.points) {
        float position[MAX_POINTS][3], diffuse[MAX_POINTS][3], ambient[MAX_POINTS][3];
        for (int i = 0; i < k.points; ++i)
          for (int c = 0; c < 3; ++c) {
            position[i][c] = u.point_position[i][c];
            diffuse[i][c] = u.point_diffuse[i][c];
            ambient[i][c] = u.point_ambient[i][c];
          }
        // The count is the size of the shader's arrays, which were declared with the same number
        // of points. The arrays are contiguous, so the first row's address covers them all.
        glUniform3fv(p.point_position, k.points, position[0]);
        glUniform3fv(p.point_diffuse, k.points, diffuse[0]);
        glUniform3fv(p.point_ambient, k.points, ambient[0]);
        glUniform4fv(p.point_falloff, k.points, u.point_falloff[0]);
      }
    }
    if (k.fog) {
      glUniform2fv(p.fog, 1, u.fog);
      glUniform3fv(p.fog_colour, 1, u.fog_colour);
    }
    if (k.second == 1 || k.tint_after) glUniform4fv(p.tfactor, 1, u.tfactor);
    if (k.alpha_test) glUniform1f(p.alpha_ref, u.alpha_ref);
  }

  View build_view(const std::vector<CapturedDraw>& draws, uint32_t clear_colour) {
    View view;
    colour(clear_colour, view.clear);
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    // Draws wait here with their source until the buffers exist, because a vertex array can only
    // be made over finished buffers. The pointers lead into `draws` and are used within this call
    // only.
    std::vector<std::pair<const CapturedDraw*, Draw>> kept;
    for (const CapturedDraw& d : draws) {
      Kind k;
      std::string why;
      if (!kind_of(d, k, why)) {
        // A refused draw adds nothing to the buffers and the view goes on without it, so a result
        // is comparable only as far as this count stays at zero.
        ++unsupported;
        ++unsupported_kinds[why];
        continue;
      }
      Draw out;
      out.program = program(k);
      if (!out.program) {
        ++unsupported;
        ++unsupported_kinds["a program that does not link"];
        continue;
      }
      // Vertices at a multiple of their stride, so that a base vertex reaches them.
      const size_t at = (vertices.size() + d.stride - 1) / d.stride * d.stride;
      // Draws of different strides share one buffer, and a base vertex counts in whole strides.
      // After 100 bytes, a draw with a stride of 24 starts at byte 120 and gets the base vertex 5;
      // the gap is never read.
      vertices.resize(at);
      vertices.insert(vertices.end(), d.vertices.begin(), d.vertices.end());
      out.base_vertex = GLint(at / d.stride);
      out.first = uint32_t(indices.size());
      indices.insert(indices.end(), d.indices.begin(), d.indices.end());
      out.count = GLsizei(d.indices.size());
      // Taken from the number of vertices and not from the indices themselves, so it is an upper
      // bound that needs no search. It is relative to the draw's own first vertex.
      out.last = GLuint(d.vertices.size() / d.stride - 1);
      out.primitives = d.primitives;
      out.states = states_of(d);
      const std::array<GpuBaseTexture*, 2> sampled = sampled_textures(d);
      for (int st = 0; st < 2; ++st) {
        // Name 0 stands for no texture. The lookup cannot miss, because `add_view` has uploaded
        // the result of the same `sampled_textures` call for each of these draws.
        out.textures[st] = sampled[size_t(st)] ? textures_.at(sampled[size_t(st)]) : 0;
        out.samplers[st] = sampler(d.stage_states[st]);
      }
      const Uniforms u = uniforms_of(d);
      out.uniforms = view.uniforms.size();
      // Draws with the same matrices, lights and colours share one entry, which lets `draw_view`
      // skip sending them again. Stored entries differ from one another, so no more than one can
      // match.
      for (size_t i = 0; i < view.uniforms.size(); ++i)
        if (std::memcmp(&view.uniforms[i], &u, sizeof u) == 0) out.uniforms = i;
      if (out.uniforms == view.uniforms.size()) view.uniforms.push_back(u);
      kept.emplace_back(&d, out);
    }
    glCreateBuffers(1, &view.vertices);
    glCreateBuffers(1, &view.indices);
    // The extra 16 bytes keep the size above zero, as OpenGL refuses storage of size zero and a
    // view may have no draws left. Only the real data is filled in afterwards.
    glNamedBufferStorage(view.vertices, GLsizeiptr(vertices.size() + 16), nullptr, GL_DYNAMIC_STORAGE_BIT);
    glNamedBufferSubData(view.vertices, 0, GLsizeiptr(vertices.size()), vertices.data());
    glNamedBufferStorage(view.indices, GLsizeiptr(indices.size() * 2 + 16), nullptr, GL_DYNAMIC_STORAGE_BIT);
    glNamedBufferSubData(view.indices, 0, GLsizeiptr(indices.size() * 2), indices.data());
    for (auto& [d, out] : kept) {
      out.array = array_for(view, d->shader, d->stride);
      view.draws.push_back(out);
    }
    return view;
  }

  std::map<Kind, std::unique_ptr<Program>> programs_;
  PlainGl gl_;
  // From the device's texture objects, used only as keys, to the names of their copies in the
  // plain context.
  std::map<GpuBaseTexture*, GLuint> textures_;
  std::vector<View> views_;
  int width_ = 0, height_ = 0;
};
