// Runs a Direct3D-style device on an OpenGL 4.5 compatibility context made through SDL. Buffers
// and textures keep a memory copy that callers lock, and unlocking uploads it to the GL object
// behind it. Recorded states reach GL at draw time: prepare() binds the target, finds or links the
// program for the current states, sends states and uniforms, and sets up the vertex inputs. Serial
// numbers and cached names decide what can be skipped, so code that changes GL state directly has
// to reset them afterwards, as clear() and present() do. Drawing lands in a back texture, which
// present() passes through the gamma table into a front texture and then, if there is a visible
// window, onto the screen.
#define GL_GLEXT_PROTOTYPES 1
#include "platform/gpu/gpu_gl.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gpu/gpu_device_state.h"
#include "platform/gpu/gpu_ffp.h"
#include "platform/gpu/gpu_memory_resources.h"
#include "platform/gpu/gpu_options.h"
#include "platform/gpu/gpu_pixel_shader.h"
#include "platform/window/os_window.h"

namespace {

class GlDevice;

// Float render states are stored as the bit pattern of the float in a uint32_t; copying the bytes
// reads them without breaking aliasing rules. For example 0x3F800000 comes back as 1.0.
float as_float(uint32_t v) {
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

// Pixels of a D3D format converted to B, G, R, A bytes (the memory order of A8R8G8B8).
bool to_bgra(uint32_t format, const uint8_t* src, uint32_t pitch, uint32_t w, uint32_t h,
             std::vector<uint8_t>& out) {
  // The output is packed tightly, w * 4 bytes a row, whatever the source pitch is. The size is
  // worked out in size_t so that large images do not overflow 32 bits.
  out.resize(size_t(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* s = src + size_t(y) * pitch;
    uint8_t* d = out.data() + size_t(y) * w * 4;
    for (uint32_t x = 0; x < w; ++x, d += 4) {
      uint32_t v16 = 0;
      // Two-byte pixels are put together low byte first, the order D3D keeps in memory. For pixel
      // sizes other than two bytes v16 stays 0 and the cases below read the bytes directly.
      if (gpu_format_bytes(format) == 2) v16 = uint32_t(s[x * 2]) | uint32_t(s[x * 2 + 1]) << 8;
      // Widening copies the top bits into the freed low bits, so full intensity stays full: 31
      // gives 248 | 7 = 255, and 16 gives 128 | 4 = 132. A plain shift would stop at 248. The
      // 6-bit and 4-bit versions work the same way.
      auto ex5 = [](uint32_t v) { return uint8_t(v << 3 | v >> 2); };
      auto ex6 = [](uint32_t v) { return uint8_t(v << 2 | v >> 4); };
      auto ex4 = [](uint32_t v) { return uint8_t(v << 4 | v); };
      switch (format) {
        case D3DFMT_A8R8G8B8:
          std::memcpy(d, s + x * 4, 4);
          break;
        case D3DFMT_X8R8G8B8:
          // The fourth source byte of an X8 format carries no meaning, so three bytes are copied
          // and alpha is set opaque.
          std::memcpy(d, s + x * 4, 3);
          d[3] = 255;
          break;
        case D3DFMT_R8G8B8:
          std::memcpy(d, s + x * 3, 3);
          d[3] = 255;
          break;
        case D3DFMT_R5G6B5:
          d[0] = ex5(v16 & 31);
          d[1] = ex6(v16 >> 5 & 63);
          d[2] = ex5(v16 >> 11 & 31);
          d[3] = 255;
          break;
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
          d[0] = ex5(v16 & 31);
          d[1] = ex5(v16 >> 5 & 31);
          d[2] = ex5(v16 >> 10 & 31);
          // The condition groups as (X1 format or top bit set) ? 255 : 0. An A1R5G5B5 pixel of
          // 0x8000 is opaque black and 0x0000 is transparent black, while the same two values in
          // X1R5G5B5 are both opaque.
          d[3] = format == D3DFMT_X1R5G5B5 || (v16 & 0x8000) ? 255 : 0;
          break;
        case D3DFMT_A4R4G4B4:
        case D3DFMT_X4R4G4B4:
          d[0] = ex4(v16 & 15);
          d[1] = ex4(v16 >> 4 & 15);
          d[2] = ex4(v16 >> 8 & 15);
          d[3] = format == D3DFMT_X4R4G4B4 ? 255 : ex4(v16 >> 12 & 15);
          break;
        case D3DFMT_A8:
          // An alpha-only texture reads as black colour with the stored alpha.
          d[0] = d[1] = d[2] = 0;
          d[3] = s[x];
          break;
        case D3DFMT_L8:
          d[0] = d[1] = d[2] = s[x];
          d[3] = 255;
          break;
        case D3DFMT_A8L8:
          d[0] = d[1] = d[2] = s[x * 2];
          d[3] = s[x * 2 + 1];
          break;
        default:
          // The refusal happens at the first pixel, so it takes an image of at least 1 x 1 to find
          // out that a format is unknown. check_device_format relies on this with its one-pixel
          // probe.
          return false;
      }
    }
  }
  return true;
}

// Formats kept in their own layout on the GPU: DXT blocks stay compressed, V8U8 stays signed.
// Others are uploaded as 8-bit BGRA through to_bgra.
GLenum gl_native_format(uint32_t format) {
  // DXT2 and DXT4 share the block layout of DXT3 and DXT5 and differ just in whether the colours
  // were premultiplied by alpha, so each pair maps to one GL format. X8L8V8U8 and L6V5U5 mix
  // signed and unsigned channels, which no 8-bit GL format holds, hence the float storage. A
  // result of 0 sends the caller through to_bgra.
  switch (format) {
    case D3DFMT_DXT1:
      return GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
      return GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
      return GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
    case D3DFMT_V8U8:
      return GL_RG8_SNORM;
    case D3DFMT_X8L8V8U8:
    case D3DFMT_L6V5U5:
      return GL_RGBA16F;
    default:
      return 0;
  }
}

// Picks the internal format for glTextureStorage2D. It has to agree with the path gl_upload_level
// takes for the same format, because storage allocated this way cannot change its format later.
GLenum gl_storage_format(uint32_t format) {
  GLenum native = gl_native_format(format);
  return native ? native : GL_RGBA8;
}

// Uploads one level (of a 2D texture, or one cube face with face >= 0) from its memory copy.
void gl_upload_level(GLuint name, uint32_t format, GLint level, GLint face, const uint8_t* pixels,
                     uint32_t pitch, uint32_t w, uint32_t h) {
  // The native format selects one of four uploads: floats unpacked here, compressed blocks, signed
  // byte pairs, or pixels converted to BGRA. In each of them face < 0 means a 2D texture, and a
  // face of 0 or more is passed as the layer of a cube map.
  const GLenum native = gl_native_format(format);
  if (native == GL_RGBA16F) {
    // Bump maps with luminance: (du, dv) signed, luminance 0..1, alpha 1.
    std::vector<float> rgba(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y) {
      const uint8_t* row = pixels + size_t(y) * pitch;
      for (uint32_t x = 0; x < w; ++x) {
        float* d = &rgba[(size_t(y) * w + x) * 4];
        if (format == D3DFMT_X8L8V8U8) {
          // A signed byte runs from -128 to 127, so -128 / 127 would give about -1.008; the clamp
          // brings it back to -1.
          d[0] = std::max(-1.0f, int8_t(row[x * 4]) / 127.0f);
          d[1] = std::max(-1.0f, int8_t(row[x * 4 + 1]) / 127.0f);
          d[2] = row[x * 4 + 2] / 255.0f;
        } else {
          const uint32_t v = uint32_t(row[x * 2]) | uint32_t(row[x * 2 + 1]) << 8;
          // Moving the 5 bits to the top of the word and shifting back as a signed value copies
          // the sign bit down. 15 gives 1.0, 31 gives -1 and so -0.067, and 16 gives -16, which is
          // clamped from -1.067 to -1.
          auto signed5 = [](uint32_t b) { return std::max(-1.0f, float(int32_t(b << 27) >> 27) / 15.0f); };
          d[0] = signed5(v & 31);
          d[1] = signed5(v >> 5 & 31);
          d[2] = float(v >> 10 & 63) / 63.0f;
        }
        d[3] = 1.0f;
      }
    }
    if (face < 0)
      glTextureSubImage2D(name, level, 0, 0, w, h, GL_RGBA, GL_FLOAT, rgba.data());
    else
      glTextureSubImage3D(name, level, 0, 0, face, w, h, 1, GL_RGBA, GL_FLOAT, rgba.data());
    return;
  }
  if (native && native != GL_RG8_SNORM) {
    // Sizes count blocks, not pixels: a 5 x 5 DXT1 level has (5 + 3) / 4 = 2 blocks a row at 8
    // bytes and 2 block rows, 32 bytes in all. The pitch argument is not used on this path, so the
    // block rows have to follow each other without padding.
    const GLsizei bytes = static_cast<GLsizei>(gpu_format_pitch(format, w) * gpu_format_rows(format, h));
    if (face < 0)
      glCompressedTextureSubImage2D(name, level, 0, 0, w, h, native, bytes, pixels);
    else
      glCompressedTextureSubImage3D(name, level, 0, 0, face, w, h, 1, native, bytes, pixels);
    return;
  }
  if (native == GL_RG8_SNORM) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // GL measures the row length in pixels, and a V8U8 pixel is two bytes, so a pitch of 128 bytes
    // becomes 64.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(pitch / 2));
    if (face < 0)
      glTextureSubImage2D(name, level, 0, 0, w, h, GL_RG, GL_BYTE, pixels);
    else
      glTextureSubImage3D(name, level, 0, 0, face, w, h, 1, GL_RG, GL_BYTE, pixels);
    // The row length is context state shared with the other uploads. Left at this texture's value
    // it would skew the tightly packed images that follow.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // The other uploads here use pixels of 4, 8 or 16 bytes, so their rows start at the same place
    // with an alignment of 1 or 4. Two-byte pixels are the case that needs 1, which is why this
    // path sets it itself.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return;
  }
  // Everything else becomes 8-bit B, G, R, A. The GL_BGRA and 8_8_8_8_REV pair describes exactly
  // that byte order on a little-endian machine. If to_bgra refuses the format, nothing is
  // uploaded.
  std::vector<uint8_t> bgra;
  if (!to_bgra(format, pixels, pitch, w, h, bgra)) return;
  if (face < 0)
    glTextureSubImage2D(name, level, 0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, bgra.data());
  else
    glTextureSubImage3D(name, level, 0, 0, face, w, h, 1, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, bgra.data());
}

// The table is indexed by the D3DCMP value itself, 1 (never) to 8 (always), so 4 gives GL_LEQUAL.
// The unused 0 and values above 8 let everything pass.
GLenum gl_compare(uint32_t f) {
  static const GLenum t[] = {GL_ALWAYS,  GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                             GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  return f <= 8 ? t[f] : GL_ALWAYS;
}

// The two BOTH factors name source and destination together in D3D. This function returns the
// source half of them, and apply_states replaces the destination factor to match. Unknown values
// act as ONE.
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

// Indexed by the D3D stencil operation, 1 to 8. D3D lists the saturating increment and decrement
// before the wrapping ones, and GL_INCR and GL_DECR are the saturating pair, so 4 and 5 map to
// them and 7 and 8 to the _WRAP versions. Values outside the range keep the stencil.
GLenum gl_stencil_op(uint32_t op) {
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

// Returns a shader the caller has to delete, or 0 with the compiler's message in *log when a log
// is given. A failed shader object is deleted here. Messages longer than the buffer are cut off by
// GL and still end in a terminator.
GLuint compile(GLenum kind, const std::string& src, std::string* log) {
  GLuint s = glCreateShader(kind);
  const char* p = src.c_str();
  glShaderSource(s, 1, &p, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char buf[2048];
    glGetShaderInfoLog(s, sizeof buf, nullptr, buf);
    if (log) *log = buf;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// Builds a program from two source texts and returns its name, which the caller owns, or 0. On
// failure *log holds the message of the first step that failed: vertex, fragment or link.
GLuint link(const std::string& vs, const std::string& fs, std::string* log) {
  GLuint v = compile(GL_VERTEX_SHADER, vs, log);
  if (!v) return 0;
  GLuint f = compile(GL_FRAGMENT_SHADER, fs, log);
  if (!f) {
    glDeleteShader(v);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  // Deleting a shader that is still attached just marks it; GL frees it together with the program.
  // Doing it before the status check means neither outcome leaves shaders behind.
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char buf[2048];
    glGetProgramInfoLog(p, sizeof buf, nullptr, buf);
    if (log) *log = buf;
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

// ---- resources -------------------------------------------------------------------------------

class GlVertexBuffer : public GpuMemVertexBuffer {
 public:
  // Needs a current context, so the device calls make_current() before constructing one. The GL
  // buffer is allocated without data; its contents come from on_unlock. The dynamic usage turns
  // into a hint to the driver about frequent rewriting.
  GlVertexBuffer(GpuDevice* d, uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool)
      : GpuMemVertexBuffer(d, length, usage, fvf, pool) {
    glCreateBuffers(1, &name);
    glNamedBufferData(name, length, nullptr, (usage & D3DUSAGE_DYNAMIC) ? GL_STREAM_DRAW : GL_STATIC_DRAW);
  }
  ~GlVertexBuffer() override { glDeleteBuffers(1, &name); }
  GLuint name = 0;

 protected:
  // Sends the locked byte range from the memory copy to the GL buffer. A read-only lock changed
  // nothing and is skipped.
  void on_unlock(uint32_t offset, uint32_t size, uint32_t flags) override {
    if (flags & D3DLOCK_READONLY) return;
    // Discarding lets the driver hand out fresh storage instead of waiting for draws that still
    // read the old one. Bytes outside the uploaded range are undefined in the GL buffer
    // afterwards.
    if (flags & D3DLOCK_DISCARD) glInvalidateBufferData(name);
    glNamedBufferSubData(name, offset, size, contents() + offset);
  }
};

// Works as GlVertexBuffer does, for indices. The index format stays in the base's description,
// where draw_indexed_primitive reads it to choose 16 or 32 bits.
class GlIndexBuffer : public GpuMemIndexBuffer {
 public:
  GlIndexBuffer(GpuDevice* d, uint32_t length, uint32_t usage, uint32_t format, uint32_t pool)
      : GpuMemIndexBuffer(d, length, usage, format, pool) {
    glCreateBuffers(1, &name);
    glNamedBufferData(name, length, nullptr, (usage & D3DUSAGE_DYNAMIC) ? GL_STREAM_DRAW : GL_STATIC_DRAW);
  }
  ~GlIndexBuffer() override { glDeleteBuffers(1, &name); }
  GLuint name = 0;

 protected:
  void on_unlock(uint32_t offset, uint32_t size, uint32_t flags) override {
    if (flags & D3DLOCK_READONLY) return;
    if (flags & D3DLOCK_DISCARD) glInvalidateBufferData(name);
    glNamedBufferSubData(name, offset, size, contents() + offset);
  }
};

// A surface: a colour target (GL texture level), a depth-stencil renderbuffer, or memory only.
class GlSurface : public GpuMemSurface {
 public:
  GlSurface(GpuDevice* d, const GpuSurfaceDesc& desc, bool implicit) : GpuMemSurface(d, desc, implicit) {}
  // A texture level borrows the GL name of its GlTexture, which deletes it; own_texture marks a
  // surface that holds the name itself, as the back buffer does. Without the distinction a texture
  // would be deleted once more by each of its levels.
  ~GlSurface() override {
    if (own_texture && texture) glDeleteTextures(1, &texture);
    if (renderbuffer) glDeleteRenderbuffers(1, &renderbuffer);
  }
  GLuint texture = 0;  // colour target: the texture holding the pixels
  GLint texture_level = 0;
  bool own_texture = false;
  GLuint renderbuffer = 0;  // depth-stencil
  // Set by make_depth from the GL storage chosen. It decides the framebuffer attachment point and
  // whether stencil clears and the stencil test are allowed.
  bool has_stencil = false;

 protected:
  // Drawing changes the GL texture and not the memory copy, so a lock first reads the pixels back.
  // The read delivers 32-bit BGRA, hence the check for 4-byte formats. Surfaces without a texture
  // live in memory alone and need nothing.
  void on_lock(uint32_t) override {
    if (!texture) return;
    if (gpu_format_bytes(desc_.format) != 4) return;
    glGetTextureImage(texture, texture_level, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                      static_cast<GLsizei>(data_.size()), data_.data());
  }
  // Writes a stand-alone target, such as the back buffer, back to GL after a lock for writing.
  // Surfaces inside a container are left out, because GlTexture uploads its own levels in
  // level_unlocked.
  void on_unlock(uint32_t flags) override {
    if (!texture || container_ || (flags & D3DLOCK_READONLY)) return;
    std::vector<uint8_t> bgra;
    if (!to_bgra(desc_.format, data_.data(), pitch_, desc_.width, desc_.height, bgra)) return;
    glTextureSubImage2D(texture, texture_level, 0, 0, desc_.width, desc_.height, GL_BGRA,
                        GL_UNSIGNED_INT_8_8_8_8_REV, bgra.data());
  }
};

class GlTexture : public GpuMemTexture {
 public:
  GlTexture(GpuDevice* d, uint32_t w, uint32_t h, uint32_t levels, uint32_t usage, uint32_t format,
            uint32_t pool)
      : GpuMemTexture(d, w, h, levels, usage, format, pool) {
    // The GL name has to exist before the levels are set up, since render-target levels copy it
    // and the first uploads use it.
    glCreateTextures(GL_TEXTURE_2D, 1, &name);
    // Called from here and not from the base constructor, because it creates the levels through
    // the virtual make_level: during base construction the call would not reach the override
    // below. That override is also what makes the cast to GlSurface in the loop valid.
    build_levels();
    // The level count is taken from levels_ once the levels have been built. Storage is immutable
    // from here on: later uploads replace pixels but not sizes or format.
    glTextureStorage2D(name, static_cast<GLsizei>(levels_.size()), gl_storage_format(format), w, h);
    // A bump map without luminance reads luminance 1 in its third channel.
    if (format == D3DFMT_V8U8) glTextureParameteri(name, GL_TEXTURE_SWIZZLE_B, GL_ONE);
    glTextureParameteri(name, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels_.size()) - 1);
    for (size_t i = 0; i < levels_.size(); ++i) {
      auto* s = static_cast<GlSurface*>(levels_[i]);
      // Giving the level surfaces the texture name is what turns them into drawable targets:
      // set_render_target refuses a surface without one, and a lock reads the pixels back from it.
      if (usage & D3DUSAGE_RENDERTARGET) {
        s->texture = name;
        s->texture_level = static_cast<GLint>(i);
      }
      // Fresh GL storage has undefined contents, so the memory copy is uploaded once to give every
      // level defined pixels.
      level_unlocked(static_cast<uint32_t>(i));
    }
  }
  ~GlTexture() override { glDeleteTextures(1, &name); }
  // Uploads the whole level from its memory copy, even if a smaller rectangle was locked.
  void level_unlocked(uint32_t level) override {
    GpuMemSurface* s = levels_[level];
    gl_upload_level(name, format_, static_cast<GLint>(level), -1, s->pixels(), s->pitch(), s->desc().width,
                    s->desc().height);
  }
  GLuint name = 0;

 protected:
  GpuMemSurface* make_level(const GpuSurfaceDesc& desc) override {
    return new GlSurface(get_device(), desc, true);
  }
};

class GlCubeTexture : public GpuMemCubeTexture {
 public:
  GlCubeTexture(GpuDevice* d, uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool)
      : GpuMemCubeTexture(d, edge, levels, usage, format, pool) {
    // Follows the same order as GlTexture: name, storage, then a first upload of each face and
    // level. The face surfaces are not tied to the GL texture, in line with create_cube_texture
    // refusing render-target usage.
    glCreateTextures(GL_TEXTURE_CUBE_MAP, 1, &name);
    glTextureStorage2D(name, static_cast<GLsizei>(level_count_), gl_storage_format(format), edge, edge);
    if (format == D3DFMT_V8U8) glTextureParameteri(name, GL_TEXTURE_SWIZZLE_B, GL_ONE);
    glTextureParameteri(name, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(level_count_) - 1);
    for (uint32_t face = 0; face < 6; ++face)
      for (uint32_t level = 0; level < level_count_; ++level) face_unlocked(face, level);
  }
  ~GlCubeTexture() override { glDeleteTextures(1, &name); }
  GLuint name = 0;

 protected:
  // The face number serves directly as the layer of the cube map, because D3D and GL order the
  // faces alike: +X, -X, +Y, -Y, +Z, -Z.
  void face_unlocked(uint32_t face, uint32_t level) override {
    GpuMemSurface* s = face_surface(face, level);
    gl_upload_level(name, format_, static_cast<GLint>(level), static_cast<GLint>(face), s->pixels(),
                    s->pitch(), s->desc().width, s->desc().height);
  }
};

// ---- shaders ---------------------------------------------------------------------------------

struct DrawProgram {
  // Owned through the entry in programs_. The device's current_ is a plain copy, so the program is
  // deleted through the map and not through the copy.
  GLuint program = 0;
  // Uniform locations, looked up once when the program is linked. -1 means that the program does
  // not use the uniform, and apply_states then skips both the work and the upload.
  GLint world0 = -1, world1 = -1, view = -1, proj = -1, viewport = -1, vs_consts = -1;
  GLint point = -1, point_scale = -1, clip_planes = -1, fog = -1, range_fog = -1, fog_table = -1;
  GLint normal0 = -1, normal1 = -1, texmat = -1;
  GLint light_pos = -1, light_dir = -1, light_diffuse = -1, light_specular = -1, light_ambient = -1;
  GLint light_atten = -1, light_spot = -1;
  GLint mat_diffuse = -1, mat_ambient = -1, mat_specular = -1, mat_emissive = -1, mat_power = -1,
        ambient = -1;
  GLint tex[4] = {-1, -1, -1, -1}, bound = -1, psc = -1, tfactor = -1, alpha_func = -1, alpha_ref = -1;
  GLint fog_colour = -1, point_sprite = -1, bump = -1, bump_l = -1;
};

// The GLSL body is kept as text and not as a compiled program, since it has to be linked anew with
// every pixel shader or fixed-function fragment stage it is drawn with.
struct VertexShaderObject {
  std::vector<GpuVertexElement> declaration;
  std::string body;
};

// ---- device ----------------------------------------------------------------------------------

class GlDevice : public GpuDeviceState {
 public:
  // Takes over the context, and the window too if own_window is set. The context has to be current
  // already, because the body calls GL at once; create_device sees to that.
  GlDevice(SDL_Window* window, bool own_window, SDL_GLContext context, const GpuPresentParams& params,
           GpuCaps caps, const GpuCreationParameters& creation)
      : window_(window), own_window_(own_window), context_(context), params_(params), caps_(caps) {
    creation_ = creation;
    // Clip space follows D3D from here on: depth runs 0 to 1 and the top of the image is row 0 of
    // the target. Target textures therefore match the row order of the memory copies, and no
    // read-back or upload has to flip them.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    if (getenv("GPU_DEBUG")) {
      // Synchronous output reports a message inside the GL call that caused it, so a breakpoint in
      // the callback shows the culprit on the stack.
      glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
      glEnable(GL_DEBUG_OUTPUT);
      glDebugMessageCallback([](GLenum, GLenum, GLuint, GLenum, GLsizei, const GLchar* m,
                                const void*) { fprintf(stderr, "GL: %s\n", m); },
                             nullptr);
    }
    glCreateVertexArrays(1, &vao_);
    // One vertex array object stays bound for the life of the device. prepare() rewrites its
    // attribute formats and buffer bindings instead of switching between several objects.
    glBindVertexArray(vao_);
    glCreateSamplers(8, samplers_);
    glCreateTextures(GL_TEXTURE_2D, 1, &gamma_lut_);
    // One texel for each 8-bit level, 256 wide, with 16 bits a channel to hold the ramp's entries
    // unrounded.
    glTextureStorage2D(gamma_lut_, 1, GL_RGBA16, 256, 1);
    // Without this GL ignores the gl_PointSize the vertex shaders write and draws points at a
    // fixed size.
    glEnable(GL_PROGRAM_POINT_SIZE);
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    // The scissor test stays on during normal work: it keeps drawing and clearing inside the
    // viewport. present() and make_targets() switch it off for a full-size pass and have to switch
    // it on again.
    glEnable(GL_SCISSOR_TEST);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // These constants stand in when a vertex format has no colour: the diffuse input reads white
    // and the specular black. GL uses them for attributes whose array is disabled, which prepare()
    // arranges.
    glVertexAttrib4f(D3DVSDE_DIFFUSE, 1, 1, 1, 1);
    glVertexAttrib4f(D3DVSDE_SPECULAR, 0, 0, 0, 0);
    upload_gamma();
    make_targets();
    set_default_states(params_.enable_auto_depth_stencil != 0);
  }

  // GL objects can be deleted only while their context is current and alive, so the context is
  // made current first and deleted after them. The window goes last, and just if the device
  // created it.
  ~GlDevice() override {
    make_current();
    unbind_resources();
    free_targets();
    for (auto& p : programs_) glDeleteProgram(p.second.program);
    glDeleteProgram(gamma_program_);
    glDeleteTextures(1, &gamma_lut_);
    glDeleteSamplers(8, samplers_);
    glDeleteVertexArrays(1, &vao_);
    SDL_GL_DeleteContext(context_);
    if (own_window_) SDL_DestroyWindow(window_);
  }

  // -- life --
  GpuResult test_cooperative_level() override { return lost_ ? D3DERR_DEVICENOTRESET : D3D_OK; }

  // Sets a flag and leaves GL alone. Until reset() clears it, draws and clears report success
  // without doing anything, present() returns D3DERR_DEVICELOST, and test_cooperative_level() asks
  // for a reset.
  void simulate_device_loss() override { lost_ = true; }

  // Programs linked so far (a state seen before reuses its program).
  uint64_t programs_built() const { return programs_built_; }

  GpuResult reset(GpuPresentParams* params) override {
    if (!params || params->back_buffer_width == 0 || params->back_buffer_height == 0)
      return D3DERR_INVALIDCALL;
    // The targets are about to be destroyed, so reset is refused while default-pool resources are
    // alive or somebody still holds a reference to the back buffer or the depth surface. All
    // checks come before the first change, so a refused reset leaves the device as it was.
    if (live_default_resources() != 0 || outside_refs(back_) != 0 || outside_refs(depth_) != 0)
      return D3DERR_INVALIDCALL;
    params_ = *params;
    // Bound resources are let go first, then the old targets, and just then are new ones made with
    // the new sizes. The states go back to defaults last.
    unbind_resources();
    free_targets();
    make_targets();
    set_default_states(params_.enable_auto_depth_stencil != 0);
    viewport_ = {0, 0, params_.back_buffer_width, params_.back_buffer_height, 0.0f, 1.0f};
    lost_ = false;
    return D3D_OK;
  }

  GpuResult present() override {
    if (lost_) return D3DERR_DEVICELOST;
    make_current();
    // The gamma ramp turns the back buffer into the front image.
    if (!gamma_program_) {
      std::string log;
      // Made at the first present. The vertex shader needs no buffer: vertex numbers 0, 1 and 2
      // give the corners (-1,-1), (3,-1) and (-1,3), a single triangle that covers the whole
      // screen. The fragment shader turns each channel into a table index, so 0.5 becomes
      // floor(128.0) = 128, and looks red, green and blue up separately. It fetches by pixel
      // position, which works because make_targets() gives the back and front images the same
      // size.
      gamma_program_ = link(R"(#version 450 core
void main() {
  vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
})",
                            R"(#version 450 core
uniform sampler2D u_image;
uniform sampler2D u_lut;
layout(location = 0) out vec4 colour;
void main() {
  vec4 c = texelFetch(u_image, ivec2(gl_FragCoord.xy), 0);
  ivec3 i = ivec3(floor(c.rgb * 255.0 + 0.5));
  colour = vec4(texelFetch(u_lut, ivec2(i.r, 0), 0).r, texelFetch(u_lut, ivec2(i.g, 0), 0).g,
                texelFetch(u_lut, ivec2(i.b, 0), 0).b, 1.0);
})",
                            &log);
      // A failure is not remembered, so the next present tries to link again.
      if (!gamma_program_) {
        fprintf(stderr, "gpu: gamma program: %s\n", log.c_str());
        return D3DERR_DRIVERINTERNALERROR;
      }
    }
    GLint w = static_cast<GLint>(params_.back_buffer_width),
          h = static_cast<GLint>(params_.back_buffer_height);
    glBindFramebuffer(GL_FRAMEBUFFER, front_fbo_);
    glViewport(0, 0, w, h);
    // The pass has to write every pixel unchanged, but GL still holds the states of the last draw.
    // Anything that could drop, blend or outline the triangle is switched off here: scissor,
    // depth, stencil, blending, culling, colour mask, wireframe and clip planes.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    for (int i = 0; i < 6; ++i) glDisable(GL_CLIP_DISTANCE0 + i);
    glUseProgram(gamma_program_);
    glBindTextureUnit(0, back_->texture);
    // Sampler objects left on these units by earlier draws are unbound, so that the stage states
    // of the application do not apply to the pass.
    glBindSampler(0, 0);
    glBindTextureUnit(1, gamma_lut_);
    glBindSampler(1, 0);
    glUniform1i(glGetUniformLocation(gamma_program_, "u_image"), 0);
    glUniform1i(glGetUniformLocation(gamma_program_, "u_lut"), 1);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    // The pass replaced the program, the states and the framebuffer. Clearing these three records
    // makes the next draw bind and send everything again instead of trusting what it set before.
    current_program_.clear();
    applied_serial_ = 0;
    bound_fbo_ = 0;
    // A device with its own hidden window has nothing to show; its finished image stays in the
    // front texture, where get_front_buffer reads it.
    if (!own_window_) {
      // Scaled to the window with the aspect kept; the front image's top row comes first.
      int ww = 0, wh = 0;
      // The drawable size is in pixels and can differ from the window size on high-density
      // displays. Both values are preset to 0, and an empty window skips the blit.
      SDL_GL_GetDrawableSize(window_, &ww, &wh);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
      glClearColor(0, 0, 0, 1);
      // Paints the whole window black, which leaves the bars beside or above the image. The
      // scissor test is still off at this point, otherwise the clear would stop at the last
      // viewport.
      glClear(GL_COLOR_BUFFER_BIT);
      if (ww > 0 && wh > 0) {
        // The smaller ratio makes the image fit both ways. A 640 x 480 image in a 1920 x 1080
        // window gives min(3, 2.25) = 2.25, so it is drawn 1440 x 1080 with dx = 240 and dy = 0.
        double scale = std::min(double(ww) / w, double(wh) / h);
        int dw = int(w * scale), dh = int(h * scale), dx = (ww - dw) / 2, dy = (wh - dh) / 2;
        // The destination's y range is given from dy + dh down to dy, which flips the image: the
        // front texture starts with its top row, while the window's framebuffer starts at the
        // bottom.
        glBlitNamedFramebuffer(front_fbo_, 0, 0, 0, w, h, dx, dy + dh, dx + dw, dy, GL_COLOR_BUFFER_BIT,
                               GL_LINEAR);
      }
      SDL_GL_SwapWindow(window_);
    }
    glEnable(GL_SCISSOR_TEST);
    ++presents_;
    return D3D_OK;
  }

  GpuResult get_device_caps(GpuCaps* caps) override {
    if (!caps) return D3DERR_INVALIDCALL;
    *caps = caps_;
    return D3D_OK;
  }

  // There is one back surface, and each valid index returns it. A count of 0 is treated as 1, so
  // index 0 is valid in any case. The caller receives a reference and has to release it; until
  // then reset() is refused.
  GpuResult get_back_buffer(uint32_t index, uint32_t, GpuSurface** surface) override {
    if (!surface || index >= std::max(1u, params_.back_buffer_count)) return D3DERR_INVALIDCALL;
    back_->add_ref();
    *surface = back_;
    return D3D_OK;
  }

  GpuResult get_depth_stencil_surface(GpuSurface** surface) override {
    if (!surface) return D3DERR_INVALIDCALL;
    // No depth surface bound is reported as not found, which callers can tell apart from a wrong
    // argument.
    if (!depth_target_) return D3DERR_NOTFOUND;
    depth_target_->add_ref();
    *surface = depth_target_;
    return D3D_OK;
  }

  GpuResult get_render_target(GpuSurface** surface) override {
    if (!surface) return D3DERR_INVALIDCALL;
    colour_target_->add_ref();
    *surface = colour_target_;
    return D3D_OK;
  }

  // A null colour keeps the current colour target, whereas a null depth unbinds the depth surface.
  GpuResult set_render_target(GpuSurface* colour, GpuSurface* depth) override {
    auto* c = static_cast<GlSurface*>(colour ? colour : colour_target_);
    auto* d = static_cast<GlSurface*>(depth);
    // Drawing needs GL storage behind the surface, so an image surface made by
    // create_image_surface is refused here, as is a depth argument without a renderbuffer.
    if (!c->texture || (d && !d->renderbuffer)) return D3DERR_INVALIDCALL;
    // The depth surface may be larger than the colour target but not smaller in either direction.
    if (d && (d->desc().width < c->desc().width || d->desc().height < c->desc().height))
      return D3DERR_INVALIDCALL;
    // The new references are taken before the old ones are dropped. When the same surface is set
    // again, its count thus does not fall to zero in between.
    c->add_ref();
    if (d) d->add_ref();
    if (colour_target_) colour_target_->release();
    if (depth_target_) depth_target_->release();
    colour_target_ = c;
    depth_target_ = d;
    // A new target brings a viewport that covers it, with the full depth range. The state serial
    // goes up because viewport, depth test, stencil test and alpha write mask depend on the
    // target.
    viewport_ = {0, 0, c->desc().width, c->desc().height, 0.0f, 1.0f};
    bound_fbo_ = 0;
    ++state_serial_;
    return D3D_OK;
  }

  GpuResult get_front_buffer(GpuSurface* destination) override {
    auto* d = static_cast<GpuMemSurface*>(destination);
    // The pixels go straight into the destination's memory, so its format and size have to match
    // the front image exactly and it must not be locked. Alpha arrives as opaque, since the gamma
    // pass writes 1.
    if (!d || d->desc().format != D3DFMT_A8R8G8B8 || d->desc().width != params_.back_buffer_width ||
        d->desc().height != params_.back_buffer_height || d->is_locked())
      return D3DERR_INVALIDCALL;
    make_current();
    glGetTextureImage(front_tex_, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                      static_cast<GLsizei>(d->desc().size), d->pixels());
    return D3D_OK;
  }

  void set_gamma_ramp(uint32_t flags, const GpuGammaRamp* ramp) override {
    // The base stores the ramp and upload_gamma then reads it from gamma_, so the order matters.
    // The back buffer is untouched; the new ramp shows at the next present.
    GpuDeviceState::set_gamma_ramp(flags, ramp);
    upload_gamma();
  }

  // -- resources --
  GpuResult create_vertex_buffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                 GpuVertexBuffer** buffer) override {
    if (!buffer || length == 0) return D3DERR_INVALIDCALL;
    make_current();
    *buffer = new GlVertexBuffer(this, length, usage, fvf, pool);
    return D3D_OK;
  }

  GpuResult create_index_buffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                GpuIndexBuffer** buffer) override {
    if (!buffer || length == 0 || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
      return D3DERR_INVALIDCALL;
    make_current();
    *buffer = new GlIndexBuffer(this, length, usage, format, pool);
    return D3D_OK;
  }

  GpuResult create_texture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                           uint32_t pool, GpuTexture** texture) override {
    if (!texture || width == 0 || height == 0 || width > caps_.max_texture_width ||
        height > caps_.max_texture_height)
      return D3DERR_INVALIDCALL;
    // The pitch of one pixel is 0 just for formats missing from the size table. Compressed formats
    // pass, because a single pixel still takes a block: DXT1 gives 8. Depth formats have their own
    // create call.
    if (gpu_format_pitch(format, 1) == 0 || gpu_is_depth_format(format)) return D3DERR_INVALIDCALL;
    // Targets need the default pool and 4 bytes a pixel, which fits the 32-bit read-back in
    // GlSurface::on_lock.
    if ((usage & D3DUSAGE_RENDERTARGET) && (pool != D3DPOOL_DEFAULT || gpu_format_bytes(format) != 4))
      return D3DERR_INVALIDCALL;
    make_current();
    *texture = new GlTexture(this, width, height, levels, usage, format, pool);
    return D3D_OK;
  }

  GpuResult create_cube_texture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format,
                                uint32_t pool, GpuCubeTexture** texture) override {
    // Cube faces are square, so the width limit covers both directions.
    if (!texture || edge == 0 || edge > caps_.max_texture_width || (usage & D3DUSAGE_RENDERTARGET))
      return D3DERR_INVALIDCALL;
    if (gpu_format_pitch(format, 1) == 0 || gpu_is_depth_format(format)) return D3DERR_INVALIDCALL;
    make_current();
    *texture = new GlCubeTexture(this, edge, levels, usage, format, pool);
    return D3D_OK;
  }

  GpuResult create_depth_stencil_surface(uint32_t width, uint32_t height, uint32_t format, uint32_t,
                                         GpuSurface** surface) override {
    if (!surface || width == 0 || height == 0 || !gpu_is_depth_format(format)) return D3DERR_INVALIDCALL;
    make_current();
    *surface = make_depth(width, height, format, false);
    return D3D_OK;
  }

  GpuResult create_image_surface(uint32_t width, uint32_t height, uint32_t format,
                                 GpuSurface** surface) override {
    if (!surface || width == 0 || height == 0 || gpu_format_pitch(format, 1) == 0) return D3DERR_INVALIDCALL;
    // The surface has no GL object behind it, so no context is needed. It serves for loading
    // pixels and for receiving copies such as the front image, not as a render target.
    GpuSurfaceDesc d;
    d.format = format;
    d.pool = D3DPOOL_SYSTEMMEM;
    d.width = width;
    d.height = height;
    *surface = new GlSurface(this, d, false);
    return D3D_OK;
  }

  // -- shaders --
  GpuResult create_vertex_shader(const GpuVertexElement* declaration, uint32_t count, const char* body,
                                 uint32_t, uint32_t* handle) override {
    if (!handle || !body || (count && !declaration)) return D3DERR_INVALIDCALL;
    VertexShaderObject vs;
    for (uint32_t i = 0; i < count; ++i) {
      // prepare() uses the type as an index into tables of eight entries that end at SHORT4, and
      // the register as a GL attribute number. The range is checked here once so that draws do not
      // have to.
      if (declaration[i].reg >= gpu_vertex_register_count || declaration[i].type > D3DVSDT_SHORT4)
        return D3DERR_INVALIDCALL;
      vs.declaration.push_back(declaration[i]);
    }
    vs.body = body;
    make_current();
    std::string log;
    // A trial link with a fixed-function fragment stage brings errors to light at creation instead
    // of at the first draw. The result is thrown away; prepare() links the programs it needs under
    // their full keys.
    GLuint p = link(user_vertex_source(vs),
                    gpu_ffp_fragment_source(gpu_ffp_fragment_desc(ffp_state(0, false))), &log);
    if (!p) {
      fprintf(stderr, "gpu: vertex shader refused: %s\n", log.c_str());
      return D3DERR_INVALIDCALL;
    }
    glDeleteProgram(p);
    *handle = 2u * next_handle_++ + 1u;
    // The handle is odd by construction: a counter of 1 gives 3, a counter of 2 gives 5. prepare()
    // tells a shader handle from a vertex format code by that lowest bit.
    vertex_shaders_[*handle] = vs;
    return D3D_OK;
  }

  GpuResult delete_vertex_shader(uint32_t handle) override {
    if (!vertex_shaders_.erase(handle)) return D3DERR_INVALIDCALL;
    std::string prefix = "v";  // built in steps: GCC 12 warns falsely on "v" + std::string at -O2
    prefix += std::to_string(handle);
    // The closing bar belongs to the search text. Without it, deleting shader 3 with "v3" would
    // also drop the programs of shader 31.
    prefix += '|';
    drop_programs(prefix);
    return D3D_OK;
  }

  GpuResult create_pixel_shader(const uint32_t* tokens, uint32_t token_count, uint32_t* handle) override {
    if (!handle || !tokens) return D3DERR_INVALIDCALL;
    GpuPixelShaderProgram program;
    // The translation happens once, at creation, and its result is stored for reuse. The version
    // from the caps is handed to the translator, so an adjustment of the caps reaches it too.
    if (!gpu_translate_pixel_shader(tokens, token_count, caps_.pixel_shader_version, &program))
      return D3DERR_INVALIDCALL;
    *handle = next_handle_++;
    // Pixel shader handles are the plain counter, which starts at 1; 0 is left to mean that no
    // pixel shader is set.
    pixel_shaders_[*handle] = program;
    return D3D_OK;
  }

  GpuResult delete_pixel_shader(uint32_t handle) override {
    if (!pixel_shaders_.erase(handle)) return D3DERR_INVALIDCALL;
    // In a program key the pixel part follows the bar that ends the vertex part, so "|p5|" matches
    // shader 5 and neither 15 nor 50.
    drop_programs("|p" + std::to_string(handle) + "|");
    return D3D_OK;
  }

  // -- drawing --
  GpuResult begin_scene() override { return D3D_OK; }
  GpuResult end_scene() override { return D3D_OK; }

  GpuResult clear(uint32_t count, const GpuRect* rects, uint32_t flags, uint32_t colour, float z,
                  uint32_t stencil) override {
    // A lost device accepts clears and draws without doing them, so a render loop learns of the
    // loss from present() and not from here.
    if (lost_) return D3D_OK;
    // Clearing something the target does not have is an error and is not quietly left out.
    if ((flags & D3DCLEAR_STENCIL) && (!depth_target_ || !depth_target_->has_stencil))
      return D3DERR_INVALIDCALL;
    if ((flags & D3DCLEAR_ZBUFFER) && !depth_target_) return D3DERR_INVALIDCALL;
    make_current();
    bind_target();
    // glClear obeys the write masks the last draw left behind, so they are opened first. With
    // depth writes off, for instance, the depth clear would do nothing.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    const bool target_alpha = colour_target_->desc().format == D3DFMT_A8R8G8B8;
    // The colour is packed as A, R, G, B from the top byte down: 0x80FF0000 clears to red 1.0 and
    // alpha 128 / 255 = 0.502. A target without an alpha channel gets alpha 1, which is what its
    // destination alpha has to read as.
    glClearColor(((colour >> 16) & 255) / 255.0f, ((colour >> 8) & 255) / 255.0f, (colour & 255) / 255.0f,
                 target_alpha ? (colour >> 24) / 255.0f : 1.0f);
    glClearDepth(z);
    glClearStencil(static_cast<GLint>(stencil));
    GLbitfield mask = ((flags & D3DCLEAR_TARGET) ? GL_COLOR_BUFFER_BIT : 0) |
                      ((flags & D3DCLEAR_ZBUFFER) ? GL_DEPTH_BUFFER_BIT : 0) |
                      ((flags & D3DCLEAR_STENCIL) ? GL_STENCIL_BUFFER_BIT : 0);
    int vx0 = int(viewport_.x), vy0 = int(viewport_.y), vx1 = vx0 + int(viewport_.width),
        vy1 = vy0 + int(viewport_.height);
    // Each rectangle is cut to the viewport and then applied as a scissor box, the means by which
    // glClear can be limited to a region. With a viewport of 0..640, a rectangle from 600 to 700
    // clears 600 to 640, and one entirely outside is skipped.
    auto clear_rect = [&](int x0, int y0, int x1, int y1) {
      x0 = std::max(x0, vx0);
      y0 = std::max(y0, vy0);
      x1 = std::min(x1, vx1);
      y1 = std::min(y1, vy1);
      if (x1 <= x0 || y1 <= y0) return;
      glScissor(x0, y0, x1 - x0, y1 - y0);
      glClear(mask);
    };
    if (count && rects) {
      for (uint32_t i = 0; i < count; ++i)
        clear_rect(rects[i].left, rects[i].top, rects[i].right, rects[i].bottom);
    } else {
      // Without a rectangle list, or with a count of 0, the whole viewport is cleared.
      clear_rect(vx0, vy0, vx1, vy1);
    }
    // The masks and the scissor box no longer fit the recorded states, so the next draw has to
    // send them again.
    applied_serial_ = 0;
    return D3D_OK;
  }

  GpuResult draw_primitive(uint32_t type, uint32_t start_vertex, uint32_t primitive_count) override {
    // A missing vertex buffer is reported even on a lost device; an empty draw with a valid buffer
    // counts as success.
    if (!stream_) return D3DERR_INVALIDCALL;
    if (lost_ || primitive_count == 0) return D3D_OK;
    GLenum mode;
    uint32_t n = vertex_count(type, primitive_count, &mode);
    if (static_cast<uint64_t>(start_vertex + n) * stream_stride_ >
        static_cast<GlVertexBuffer*>(stream_)->length())
      return D3DERR_INVALIDCALL;
    if (!prepare(0)) return D3DERR_INVALIDCALL;
    glDrawArrays(mode, static_cast<GLint>(start_vertex), static_cast<GLsizei>(n));
    return D3D_OK;
  }

  GpuResult draw_indexed_primitive(uint32_t type, uint32_t min_index, uint32_t num_vertices,
                                   uint32_t start_index, uint32_t primitive_count) override {
    if (!stream_ || !indices_) return D3DERR_INVALIDCALL;
    if (lost_ || primitive_count == 0) return D3D_OK;
    GLenum mode;
    uint32_t n = vertex_count(type, primitive_count, &mode);
    auto* ib = static_cast<GlIndexBuffer*>(indices_);
    GpuBufferDesc desc;
    ib->get_desc(&desc);
    uint32_t isize = desc.format == D3DFMT_INDEX32 ? 4 : 2;
    if (static_cast<uint64_t>(start_index + n) * isize > ib->length()) return D3DERR_INVALIDCALL;
    if (!prepare(0)) return D3DERR_INVALIDCALL;
    // The element buffer is a property of the vertex array object, so it is attached to vao_ and
    // not bound globally. It has to be there before the draw call below.
    glVertexArrayElementBuffer(vao_, ib->name);
    // The index range is given to the driver before the base vertex is added. With min_index 10
    // and 4 vertices it covers 10 to 13; a count of 0 gives the single index 10.
    uint32_t last = num_vertices ? min_index + num_vertices - 1 : min_index;
    // With an element buffer attached, the pointer argument is a byte offset into it: start_index
    // 6 with 16-bit indices becomes 12. base_vertex_ is added by GL to each index that is read.
    glDrawRangeElementsBaseVertex(
        mode, min_index, last, static_cast<GLsizei>(n), isize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
        reinterpret_cast<const void*>(uintptr_t(start_index) * isize), static_cast<GLint>(base_vertex_));
    return D3D_OK;
  }

  GpuResult set_render_state(uint32_t state, uint32_t value) override {
    if (state == D3DRS_CLIPPLANEENABLE) {
      // The value has one bit per clip plane, and a bit at or above the limit is refused. With 6
      // planes 0x3F passes, while 0x40 >> 6 leaves 1 and fails. When the caps report no planes,
      // the limit comes from gpu_options. Testing for limit < 32 first keeps the shift within its
      // defined range.
      uint32_t limit =
          caps_.max_user_clip_planes ? caps_.max_user_clip_planes : gpu_options.clip_plane_probe_limit;
      if (limit < 32 && (value >> limit) != 0) return D3DERR_INVALIDCALL;
    }
    return GpuDeviceState::set_render_state(state, value);
  }

 private:
  void make_current() {
    // Several devices can exist with a context each. Asking first avoids a costly switch when the
    // right context is already current.
    if (SDL_GL_GetCurrentContext() != context_) SDL_GL_MakeCurrent(window_, context_);
  }

  // References on an implicit surface beyond the device's own and its binding as a target.
  uint32_t outside_refs(GlSurface* s) const {
    // Example: the back buffer bound as target counts 2, the device's own reference and the
    // binding, so the result is 0. After get_back_buffer the count is 3 and the result 1, which
    // makes reset() refuse.
    if (!s) return 0;
    return s->ref_count() - 1 - (colour_target_ == s ? 1 : 0) - (depth_target_ == s ? 1 : 0);
  }

  void upload_gamma() {
    // The three separate ramps are interleaved into the texels of one row. The fourth channel is
    // filler, as the gamma shader reads red, green and blue.
    std::vector<uint16_t> rgba(256 * 4);
    for (int i = 0; i < 256; ++i) {
      rgba[i * 4] = gamma_.red[i];
      rgba[i * 4 + 1] = gamma_.green[i];
      rgba[i * 4 + 2] = gamma_.blue[i];
      rgba[i * 4 + 3] = 65535;
    }
    glTextureSubImage2D(gamma_lut_, 0, 0, 0, 256, 1, GL_RGBA, GL_UNSIGNED_SHORT, rgba.data());
  }

  GlSurface* make_depth(uint32_t w, uint32_t h, uint32_t format, bool implicit) {
    GpuSurfaceDesc d;
    d.format = format;
    d.usage = D3DUSAGE_DEPTHSTENCIL;
    d.width = w;
    d.height = h;
    // The implicit flag sets apart the surface that belongs to the device from one made for the
    // application by create_depth_stencil_surface.
    auto* s = new GlSurface(this, d, implicit);
    glCreateRenderbuffers(1, &s->renderbuffer);
    // Packed 24-bit depth with 8-bit stencil is the fallback for depth formats not named below,
    // D24S8 among them.
    GLenum internal = GL_DEPTH24_STENCIL8;
    if (format == D3DFMT_D16 || format == D3DFMT_D16_LOCKABLE)
      internal = GL_DEPTH_COMPONENT16;
    else if (format == D3DFMT_D32)
      internal = GL_DEPTH_COMPONENT32F;
    else if (format == D3DFMT_D24X8)
      internal = GL_DEPTH_COMPONENT24;
    // Follows the GL storage and not the D3D name, since it is the storage that determines which
    // attachment point is valid.
    s->has_stencil = internal == GL_DEPTH24_STENCIL8;
    glNamedRenderbufferStorage(s->renderbuffer, internal, static_cast<GLsizei>(w), static_cast<GLsizei>(h));
    return s;
  }

  void make_targets() {
    make_current();
    GpuSurfaceDesc d;
    // A format of 0 selects X8R8G8B8, so reset() accepts it as well as create_device.
    d.format = params_.back_buffer_format ? params_.back_buffer_format : D3DFMT_X8R8G8B8;
    d.usage = D3DUSAGE_RENDERTARGET;
    d.width = params_.back_buffer_width;
    d.height = params_.back_buffer_height;
    back_ = new GlSurface(this, d, true);
    glCreateTextures(GL_TEXTURE_2D, 1, &back_->texture);
    back_->own_texture = true;
    // The storage has alpha even for an X8 format. The missing channel is imitated by clearing
    // alpha to 1 and masking alpha writes.
    glTextureStorage2D(back_->texture, 1, GL_RGBA8, d.width, d.height);
    depth_ = params_.enable_auto_depth_stencil
                 ? make_depth(d.width, d.height, params_.auto_depth_stencil_format, true)
                 : nullptr;
    glCreateTextures(GL_TEXTURE_2D, 1, &front_tex_);
    glTextureStorage2D(front_tex_, 1, GL_RGBA8, d.width, d.height);
    glCreateFramebuffers(1, &front_fbo_);
    glNamedFramebufferTexture(front_fbo_, GL_COLOR_ATTACHMENT0, front_tex_, 0);
    // Each surface now has two references, the device's own in back_ or depth_ and one for being
    // bound as target. outside_refs() subtracts exactly these two.
    colour_target_ = back_;
    back_->add_ref();
    depth_target_ = depth_;
    if (depth_) depth_->add_ref();
    viewport_ = {0, 0, d.width, d.height, 0.0f, 1.0f};
    // New targets start black, as after a reset.
    bind_target();
    // bind_target has just bound the new back buffer. The scissor box may still be that of an
    // older viewport, so the test is turned off for the two clears and on again afterwards.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | (depth_ ? GL_DEPTH_BUFFER_BIT : 0));
    glBindFramebuffer(GL_FRAMEBUFFER, front_fbo_);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    // The front framebuffer is the one bound now, so the record is cleared. Otherwise bind_target
    // could take its own framebuffer for bound and draw into the front image.
    bound_fbo_ = 0;
    applied_serial_ = 0;
  }

  void free_targets() {
    make_current();
    // The bindings go first, as a bound target can be a surface of the application and then needs
    // its reference returned. The device's own surfaces are deleted outright further down,
    // whatever their count, which is why reset() looks for outside references beforehand.
    if (colour_target_) colour_target_->release();
    if (depth_target_) depth_target_->release();
    colour_target_ = nullptr;
    depth_target_ = nullptr;
    // The cached framebuffers are found by GL names, and GL may hand the same names to the next
    // targets. Keeping the entries would pair new targets with framebuffers made for the old ones.
    for (auto& f : fbos_) glDeleteFramebuffers(1, &f.second);
    fbos_.clear();
    delete back_;
    delete depth_;
    back_ = nullptr;
    depth_ = nullptr;
    glDeleteFramebuffers(1, &front_fbo_);
    glDeleteTextures(1, &front_tex_);
    front_fbo_ = front_tex_ = 0;
    bound_fbo_ = 0;
  }

  void bind_target() {
    // Texture name and level are packed into one number: texture 5, level 2 gives 322. Levels stay
    // below 64, so two different pairs do not collide. The second part is the renderbuffer, or 0
    // without depth.
    auto key = std::make_pair(colour_target_->texture * 64u + uint32_t(colour_target_->texture_level),
                              depth_target_ ? depth_target_->renderbuffer : 0u);
    // The map creates a missing entry as 0, which is no valid framebuffer object here and so means
    // that it has to be made. Writing through the reference fills the cache.
    GLuint& fbo = fbos_[key];
    if (!fbo) {
      glCreateFramebuffers(1, &fbo);
      glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, colour_target_->texture,
                                colour_target_->texture_level);
      if (depth_target_)
        glNamedFramebufferRenderbuffer(
            fbo, depth_target_->has_stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
            GL_RENDERBUFFER, depth_target_->renderbuffer);
    }
    if (bound_fbo_ != fbo) {
      glBindFramebuffer(GL_FRAMEBUFFER, fbo);
      bound_fbo_ = fbo;
    }
  }

  // Turns a primitive count into a vertex or index count and sets the GL mode. Four triangles take
  // 12 vertices as a list but 6 as a strip or fan; three lines take 6 as a list and 4 as a strip.
  // Unknown types are treated as a triangle list.
  static uint32_t vertex_count(uint32_t type, uint32_t prims, GLenum* mode) {
    switch (type) {
      case D3DPT_POINTLIST:
        *mode = GL_POINTS;
        return prims;
      case D3DPT_LINELIST:
        *mode = GL_LINES;
        return prims * 2;
      case D3DPT_LINESTRIP:
        *mode = GL_LINE_STRIP;
        return prims + 1;
      case D3DPT_TRIANGLESTRIP:
        *mode = GL_TRIANGLE_STRIP;
        return prims + 2;
      case D3DPT_TRIANGLEFAN:
        *mode = GL_TRIANGLE_FAN;
        return prims + 2;
      default:
        *mode = GL_TRIANGLES;
        return prims * 3;
    }
  }

  // Deletes the programs whose key contains the given part. Callers pass the delimiting bars too,
  // so that part of a longer handle does not match.
  void drop_programs(const std::string& part) {
    for (auto it = programs_.begin(); it != programs_.end();) {
      if (it->first.find(part) != std::string::npos) {
        glDeleteProgram(it->second.program);
        // erase returns the following entry, which keeps the loop valid while entries disappear.
        it = programs_.erase(it);
      } else {
        ++it;
      }
    }
    // current_ is a copy and may name a program that was just deleted. An empty key makes the next
    // draw look its program up again.
    current_program_.clear();
  }

  // -- program sources --
  std::string user_vertex_source(const VertexShaderObject& vs) const {
    // Wraps the shader body in a complete GLSL shader. The text before the body declares the names
    // it may use, so its order matters: inputs v0 and up, constants c, then the output variables
    // with their defaults. The text after it copies those outputs to the GL ones.
    std::string s = "#version 450 compatibility\n";
    s += gpu_glsl_vertex_outputs;
    for (uint32_t r = 0; r < gpu_vertex_register_count; ++r) {
      // Registers the declaration leaves out become constants (0, 0, 0, 1), so a body that reads
      // them still compiles and gets a defined value.
      bool declared = false;
      for (const GpuVertexElement& e : vs.declaration) declared = declared || e.reg == r;
      if (declared)
        s += "layout(location = " + std::to_string(r) + ") in vec4 v" + std::to_string(r) + ";\n";
      else
        s += "const vec4 v" + std::to_string(r) + " = vec4(0.0, 0.0, 0.0, 1.0);\n";
    }
    s += "uniform vec4 c[96];\nuniform vec4 u_viewport;\nvoid main() {\n";
    s += "  vec4 oPos = vec4(0.0, 0.0, 0.0, 1.0), oD0 = vec4(1.0), oD1 = vec4(0.0);\n";
    s += "  vec4 oT[4] = vec4[4](vec4(0.0), vec4(0.0), vec4(0.0), vec4(0.0));\n  float oFog = 1.0, oPts = "
         "1.0;\n";
    s += vs.body;
    // The w before any shift is handed on as the depth value of the fragment stage.
    s += "\n  gl_Position = oPos;\n  v_depth = oPos.w;\n";
    // Shifts the image by PIXEL_SHIFT pixels. Clip space is 2 units wide, so one pixel of a
    // 640-wide viewport is 2 / 640, and y is negative because clip space points up while screen
    // rows go down. Multiplying by w cancels the later perspective division, so the shift is the
    // same at any distance.
    s += "  gl_Position.xy += vec2(2.0 * PIXEL_SHIFT / u_viewport.z, -2.0 * PIXEL_SHIFT / u_viewport.w) * "
         "oPos.w;\n";
    s += "  v_diffuse = clamp(oD0, 0.0, 1.0);\n  v_specular = clamp(oD1, 0.0, 1.0);\n";
    s += "  for (int i = 0; i < 4; ++i) v_tex[i] = oT[i];\n  v_fog = oFog;\n  gl_PointSize = oPts;\n";
    // A clip distance that is enabled but not written is undefined. Writing 1 means the fixed clip
    // planes cut nothing away when a vertex shader is in use.
    s += "  for (int i = 0; i < 6; ++i) gl_ClipDistance[i] = 1.0;\n}\n";
    return s;
  }

  std::string pixel_shader_source(const GpuPixelShaderProgram& p) const {
    // The translated body leaves its result in r0. Whether fog applies is written into the source
    // as a constant, so the two cases are two programs, and the key in prepare() carries an "F" to
    // tell them apart.
    std::string s = gpu_glsl_fragment_head(true);
    s += "void main() {\n" + p.body +
         "  vec4 colour = clamp(r0, 0.0, 1.0);\n  const int FOG = " + std::string(fog_on() ? "1" : "0") +
         ";\n";
    s += gpu_glsl_fragment_tail;
    return s;
  }

  bool fog_on() const { return render_states_[D3DRS_FOGENABLE] != 0; }

  // Enabled lights in index order, as many as the device lights at once.
  uint32_t enabled_lights(uint32_t* indices) const {
    // The caller's array needs room for gpu_ffp_max_lights entries. ffp_state and apply_lights
    // both take their order from here; were they to differ, a light's values would reach code
    // generated for another light's type.
    uint32_t n = 0;
    for (uint32_t i = 0; i < max_lights && n < gpu_ffp_max_lights; ++i) {
      const LightSlot& l = lights_[i];
      // A slot whose type lies outside point to directional is passed over and does not use up one
      // of the lights.
      if (l.enabled && l.light.type >= D3DLIGHT_POINT && l.light.type <= D3DLIGHT_DIRECTIONAL)
        indices[n++] = i;
    }
    return n;
  }

  static uint8_t texture_kind(GpuBaseTexture* t) {
    // A null texture fails both casts and ends as NONE.
    if (dynamic_cast<GlTexture*>(t)) return GPU_FFP_TEX_2D;
    if (dynamic_cast<GlCubeTexture*>(t)) return GPU_FFP_TEX_CUBE;
    return GPU_FFP_TEX_NONE;
  }

  GpuFfpState ffp_state(uint32_t fvf, bool blend) const {
    // Collects what the source generator needs to know. Light types are part of it, but positions
    // and colours are not: those travel as uniforms and can change without a new program.
    GpuFfpState st;
    st.render_states = render_states_;
    st.stage_states = stage_states_;
    st.fvf = fvf;
    st.blend = blend;
    for (uint32_t s = 0; s < gpu_ffp_texture_stages; ++s) st.texture_kind[s] = texture_kind(textures_[s]);
    uint32_t indices[gpu_ffp_max_lights];
    st.light_count = enabled_lights(indices);
    for (uint32_t i = 0; i < st.light_count; ++i)
      st.light_type[i] = static_cast<uint8_t>(lights_[indices[i]].light.type);
    return st;
  }

  // -- state application --
  bool prepare(int) {
    // Readies GL for one draw and returns false if that is not possible, which the draw calls
    // report as an invalid call. The order counts: the target first, then the program, then the
    // states, since uniforms are sent to the program in use, and the vertex inputs last.
    make_current();
    bind_target();
    uint32_t vs = vertex_shader_;
    // vertex_shader_ holds either a shader handle, which is odd, or a vertex format code for the
    // fixed-function path.
    bool user_vs = (vs & 1u) != 0;
    const VertexShaderObject* vso = nullptr;
    if (user_vs) {
      auto it = vertex_shaders_.find(vs);
      if (it == vertex_shaders_.end()) return false;
      vso = &it->second;
    }
    const GpuPixelShaderProgram* pso = nullptr;
    if (pixel_shader_) {
      auto it = pixel_shaders_.find(pixel_shader_);
      if (it == pixel_shaders_.end()) return false;
      pso = &it->second;
    }
    // Two-matrix blending applies when the state asks for one weight and the vertex format carries
    // at least one. The position codes are ordered, so the comparison leaves out both plain and
    // pre-transformed positions.
    bool blend = !user_vs && render_states_[D3DRS_VERTEXBLEND] == D3DVBF_1WEIGHTS &&
                 (vs & D3DFVF_POSITION_MASK) >= D3DFVF_XYZB1;
    // The program key changes only with the states; it is made again only after a state change.
    if (key_serial_ != state_serial_) {
      const GpuFfpState st = ffp_state(user_vs ? 0 : vs, blend);
      // Just the halves that need generated source are described. They are kept as members,
      // because a later draw with the same serial skips this block but may still have to link from
      // them.
      if (!user_vs) vertex_desc_ = gpu_ffp_vertex_desc(st);
      if (!pso) fragment_desc_ = gpu_ffp_fragment_desc(st);
      // The key has a vertex part and a pixel part, each closed by a bar. Vertex shader 3 with
      // pixel shader 5 and fog on gives "v3|p5|F"; a fixed-function half is named by the key of
      // its description.
      program_key_ = user_vs ? "v" + std::to_string(vs) + "|" : "f" + vertex_desc_.key() + "|";
      program_key_ += pso ? "p" + std::to_string(pixel_shader_) + "|" + (fog_on() ? "F" : "")
                          : fragment_desc_.key() + "|";
      key_serial_ = state_serial_;
    }
    const std::string& key = program_key_;
    if (key != current_program_) {
      auto it = programs_.find(key);
      if (it == programs_.end()) {
        std::string log;
        std::string vsrc = user_vs ? user_vertex_source(*vso) : gpu_ffp_vertex_source(vertex_desc_);
        std::string fsrc = pso ? pixel_shader_source(*pso) : gpu_ffp_fragment_source(fragment_desc_);
        DrawProgram dp;
        dp.program = link(vsrc, fsrc, &log);
        // A program that fails to link is not cached, so a draw with the same states tries again
        // and prints the message again.
        if (!dp.program) {
          fprintf(stderr, "gpu: program refused: %s\n", log.c_str());
          return false;
        }
        ++programs_built_;
        // Names that the GLSL compiler dropped as unused give -1, the same value as the defaults
        // in DrawProgram.
        auto loc = [&](const char* n) { return glGetUniformLocation(dp.program, n); };
        dp.world0 = loc("u_world0");
        dp.world1 = loc("u_world1");
        dp.view = loc("u_view");
        dp.proj = loc("u_proj");
        dp.viewport = loc("u_viewport");
        dp.vs_consts = loc("c");
        dp.point = loc("u_point");
        dp.point_scale = loc("u_point_scale");
        dp.clip_planes = loc("u_clip_planes");
        dp.fog = loc("u_fog");
        dp.range_fog = loc("u_range_fog");
        dp.fog_table = loc("u_fog_table");
        dp.normal0 = loc("u_normal0");
        dp.normal1 = loc("u_normal1");
        dp.texmat = loc("u_texmat");
        dp.light_pos = loc("u_light_pos");
        dp.light_dir = loc("u_light_dir");
        dp.light_diffuse = loc("u_light_diffuse");
        dp.light_specular = loc("u_light_specular");
        dp.light_ambient = loc("u_light_ambient");
        dp.light_atten = loc("u_light_atten");
        dp.light_spot = loc("u_light_spot");
        dp.mat_diffuse = loc("u_mat_diffuse");
        dp.mat_ambient = loc("u_mat_ambient");
        dp.mat_specular = loc("u_mat_specular");
        dp.mat_emissive = loc("u_mat_emissive");
        dp.mat_power = loc("u_mat_power");
        dp.ambient = loc("u_ambient");
        dp.tex[0] = loc("u_tex0");
        dp.tex[1] = loc("u_tex1");
        dp.tex[2] = loc("u_tex2");
        dp.tex[3] = loc("u_tex3");
        dp.bound = loc("u_bound");
        dp.psc = loc("u_psc");
        dp.tfactor = loc("u_tfactor");
        dp.alpha_func = loc("u_alpha_func");
        dp.alpha_ref = loc("u_alpha_ref");
        dp.fog_colour = loc("u_fog_colour");
        dp.point_sprite = loc("u_point_sprite");
        dp.bump = loc("u_bump");
        dp.bump_l = loc("u_bump_l");
        it = programs_.emplace(key, dp).first;
      }
      current_program_ = key;
      current_ = it->second;
      glUseProgram(current_.program);
      // Uniform values belong to the program and not to the context. The one just selected may
      // hold values from long ago, or none yet, so everything is sent again even though no state
      // has changed.
      applied_serial_ = 0;
    }
    if (applied_serial_ != state_serial_) {
      apply_states();
      applied_serial_ = state_serial_;
    }
    // Vertex inputs of stream 0.
    auto* vb = static_cast<GlVertexBuffer*>(stream_);
    const std::vector<GpuVertexElement>* decl;
    if (user_vs) {
      decl = &vso->declaration;
    } else {
      auto it = fvf_decls_.find(vs);
      // The declaration of a vertex format is worked out once. Entries of this map are not
      // removed, and std::map keeps its nodes in place, so the address taken below stays valid.
      if (it == fvf_decls_.end()) it = fvf_decls_.emplace(vs, gpu_fvf_declaration(vs)).first;
      decl = &it->second;
    }
    if (decl != current_decl_) {
      // All arrays are turned off first, so none of the last declaration keeps reading the buffer.
      // Those that stay off take the constant values set in the constructor.
      for (GLuint r = 0; r < gpu_vertex_register_count; ++r) glDisableVertexArrayAttrib(vao_, r);
      for (const GpuVertexElement& e : *decl) {
        // Both tables are indexed by the D3DVSDT type: 0 to 3 are one to four floats, 4 a packed
        // colour, 5 four bytes, 6 and 7 two and four shorts. Components a type does not supply are
        // filled by GL with 0, 0, 1, so a three-float position gets w = 1.
        static const GLint sizes[] = {1, 2, 3, 4, GL_BGRA, 4, 2, 4};
        static const GLenum types[] = {GL_FLOAT,         GL_FLOAT,         GL_FLOAT, GL_FLOAT,
                                       GL_UNSIGNED_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, GL_SHORT};
        glEnableVertexArrayAttrib(vao_, e.reg);
        // Colours are scaled to 0..1, and GL_BGRA as a size demands that. Bytes and shorts of
        // other types arrive as their plain numbers, so a stored 3 reads as 3.0.
        glVertexArrayAttribFormat(vao_, e.reg, sizes[e.type], types[e.type], e.type == D3DVSDT_D3DCOLOR,
                                  e.offset);
        glVertexArrayAttribBinding(vao_, e.reg, 0);
      }
      current_decl_ = decl;
    }
    // Buffer and stride can change while the format stays the same, so they are set for every
    // draw, outside the check above.
    glVertexArrayVertexBuffer(vao_, 0, vb->name, 0, static_cast<GLsizei>(stream_stride_));
    return true;
  }

  void apply_states() {
    // Sends the full set of recorded states to GL and to the uniforms of current_. It makes no
    // comparison of its own; prepare() calls it when the serial or the program has changed.
    const uint32_t* rs = render_states_;
    const DrawProgram& p = current_;
    // Viewport and scissor (drawing stays inside the viewport).
    glViewport(GLint(viewport_.x), GLint(viewport_.y), GLsizei(viewport_.width), GLsizei(viewport_.height));
    glDepthRange(viewport_.min_z, viewport_.max_z);
    glScissor(GLint(viewport_.x), GLint(viewport_.y), GLsizei(viewport_.width), GLsizei(viewport_.height));
    // Depth and stencil.
    if (rs[D3DRS_ZENABLE] && depth_target_) {
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(gl_compare(rs[D3DRS_ZFUNC]));
    } else {
      glDisable(GL_DEPTH_TEST);
    }
    // Without a depth target both the test and the writes are off, whatever the states say.
    glDepthMask(rs[D3DRS_ZWRITEENABLE] && depth_target_ ? GL_TRUE : GL_FALSE);
    if (rs[D3DRS_ZBIAS]) {
      glEnable(GL_POLYGON_OFFSET_FILL);
      // A higher bias means nearer to the viewer in D3D, hence the minus sign: a bias of 8 moves
      // filled polygons 8 depth units closer. The slope factor stays 0.
      glPolygonOffset(0.0f, -float(rs[D3DRS_ZBIAS]));
    } else {
      glDisable(GL_POLYGON_OFFSET_FILL);
    }
    // The state alone is not enough. With a depth surface that has no stencil the test stays off.
    if (rs[D3DRS_STENCILENABLE] && depth_target_ && depth_target_->has_stencil) {
      glEnable(GL_STENCIL_TEST);
      glStencilFunc(gl_compare(rs[D3DRS_STENCILFUNC]), GLint(rs[D3DRS_STENCILREF]), rs[D3DRS_STENCILMASK]);
      glStencilOp(gl_stencil_op(rs[D3DRS_STENCILFAIL]), gl_stencil_op(rs[D3DRS_STENCILZFAIL]),
                  gl_stencil_op(rs[D3DRS_STENCILPASS]));
      glStencilMask(rs[D3DRS_STENCILWRITEMASK]);
    } else {
      glDisable(GL_STENCIL_TEST);
    }
    // Blending and colour writes.
    if (rs[D3DRS_ALPHABLENDENABLE]) {
      glEnable(GL_BLEND);
      uint32_t src = rs[D3DRS_SRCBLEND], dst = rs[D3DRS_DESTBLEND];
      // These two source factors fix the destination factor as well, so whatever D3DRS_DESTBLEND
      // holds is replaced.
      if (src == D3DBLEND_BOTHSRCALPHA) dst = D3DBLEND_INVSRCALPHA;
      if (src == D3DBLEND_BOTHINVSRCALPHA) dst = D3DBLEND_SRCALPHA;
      glBlendFunc(gl_blend(src), gl_blend(dst));
      // Indexed by the D3D operation, 1 to 5, with the unused 0 and larger values falling back to
      // addition.
      static const GLenum ops[] = {GL_FUNC_ADD, GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT,
                                   GL_MIN,      GL_MAX};
      glBlendEquation(rs[D3DRS_BLENDOP] <= 5 ? ops[rs[D3DRS_BLENDOP]] : GL_FUNC_ADD);
    } else {
      glDisable(GL_BLEND);
    }
    uint32_t cw = rs[D3DRS_COLORWRITEENABLE];
    // A target without alpha keeps alpha 1, as its destination alpha reads.
    const bool target_alpha = colour_target_->desc().format == D3DFMT_A8R8G8B8;
    // The mask holds red, green, blue and alpha from bit 0 upwards: 0x7 writes colour and leaves
    // alpha, 0xF writes all four.
    glColorMask(cw & 1, (cw >> 1) & 1, (cw >> 2) & 1, target_alpha && ((cw >> 3) & 1));
    // Culling: D3D names the winding on screen (y down) that is culled.
    if (rs[D3DRS_CULLMODE] == D3DCULL_CW || rs[D3DRS_CULLMODE] == D3DCULL_CCW) {
      glEnable(GL_CULL_FACE);
      // GL is told to cull back faces, so the front has to be the winding that D3D keeps: CULL_CCW
      // makes clockwise the front.
      glFrontFace(rs[D3DRS_CULLMODE] == D3DCULL_CCW ? GL_CW : GL_CCW);
      glCullFace(GL_BACK);
    } else {
      glDisable(GL_CULL_FACE);
    }
    glPolygonMode(GL_FRONT_AND_BACK, rs[D3DRS_FILLMODE] == D3DFILL_POINT       ? GL_POINT
                                     : rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                                                               : GL_FILL);
    // Clip planes.
    float planes[6][4] = {};
    for (uint32_t i = 0; i < 6; ++i) {
      // Bit i of the state switches plane i. The equations of disabled planes stay 0 in the array,
      // so a shader that evaluates them gets a distance of 0, which does not clip.
      bool on = (rs[D3DRS_CLIPPLANEENABLE] >> i) & 1;
      if (on) {
        glEnable(GL_CLIP_DISTANCE0 + i);
        std::memcpy(planes[i], clip_planes_[i], 16);
      } else {
        glDisable(GL_CLIP_DISTANCE0 + i);
      }
    }
    // Uniforms.
    auto mat = [](GLint loc, const GpuMatrix& m) {
      // The matrices are made for row vectors and stored row by row. GL reads the same 16 floats
      // as columns, which transposes them, so matrix * vector in GLSL equals vector * matrix in
      // D3D and no explicit transpose is needed.
      if (loc >= 0) glUniformMatrix4fv(loc, 1, GL_FALSE, &m.m[0][0]);
    };
    mat(p.world0, world_matrices_[0]);
    mat(p.world1, world_matrices_[1]);
    mat(p.view, view_);
    mat(p.proj, projection_);
    float n9[9];
    // The normal matrix costs a multiplication and an inversion, so it is worked out just for
    // programs that have the uniform. world * view takes normals to camera space, where the light
    // values are too.
    if (p.normal0 >= 0) {
      normal_matrix(multiply(world_matrices_[0], view_), n9);
      glUniformMatrix3fv(p.normal0, 1, GL_FALSE, n9);
    }
    if (p.normal1 >= 0) {
      normal_matrix(multiply(world_matrices_[1], view_), n9);
      glUniformMatrix3fv(p.normal1, 1, GL_FALSE, n9);
    }
    // Sends four matrices from the address of the first, which relies on them lying next to each
    // other without padding.
    if (p.texmat >= 0) glUniformMatrix4fv(p.texmat, 4, GL_FALSE, &texture_matrices_[0].m[0][0]);
    if (p.viewport >= 0)
      glUniform4f(p.viewport, float(viewport_.x), float(viewport_.y), float(viewport_.width),
                  float(viewport_.height));
    if (p.vs_consts >= 0) glUniform4fv(p.vs_consts, vertex_constant_count, &vs_constants_[0][0]);
    // The sizes are float bit patterns. A maximum below 1 is raised to 1, so the upper limit does
    // not push points under one pixel.
    if (p.point >= 0)
      glUniform4f(p.point, as_float(rs[D3DRS_POINTSIZE]), as_float(rs[D3DRS_POINTSIZE_MIN]),
                  std::max(as_float(rs[D3DRS_POINTSIZE_MAX]), 1.0f), 0.0f);
    if (p.point_scale >= 0)
      glUniform4f(p.point_scale, as_float(rs[D3DRS_POINTSCALE_A]), as_float(rs[D3DRS_POINTSCALE_B]),
                  as_float(rs[D3DRS_POINTSCALE_C]), rs[D3DRS_POINTSCALEENABLE] ? 1.0f : 0.0f);
    if (p.clip_planes >= 0) glUniform4fv(p.clip_planes, 6, &planes[0][0]);
    // Fog: a table mode fogs per pixel and takes over from the vertex mode.
    const float fog_start = as_float(rs[D3DRS_FOGSTART]), fog_end = as_float(rs[D3DRS_FOGEND]);
    const float fog_density = as_float(rs[D3DRS_FOGDENSITY]);
    // Modes above LINEAR count as no fog. If both modes are set the table wins: a table mode of
    // EXP with a vertex mode of LINEAR sends vertex mode 0, so fog is not applied twice.
    const uint32_t table_mode = rs[D3DRS_FOGTABLEMODE] <= D3DFOG_LINEAR ? rs[D3DRS_FOGTABLEMODE] : 0;
    const uint32_t vertex_mode =
        table_mode || rs[D3DRS_FOGVERTEXMODE] > D3DFOG_LINEAR ? 0 : rs[D3DRS_FOGVERTEXMODE];
    if (p.fog >= 0) glUniform4f(p.fog, fog_start, fog_end, fog_density, float(vertex_mode));
    if (p.range_fog >= 0) glUniform1i(p.range_fog, rs[D3DRS_RANGEFOGENABLE] ? 1 : 0);
    if (p.fog_table >= 0) glUniform4f(p.fog_table, fog_start, fog_end, fog_density, float(table_mode));
    // Unpacks A, R, G, B bytes to floats in R, G, B, A order, the order GL expects: 0x80FF0000
    // becomes (1, 0, 0, 0.502).
    auto colour = [](uint32_t c, float* out) {
      out[0] = ((c >> 16) & 255) / 255.0f;
      out[1] = ((c >> 8) & 255) / 255.0f;
      out[2] = (c & 255) / 255.0f;
      out[3] = (c >> 24) / 255.0f;
    };
    float c4[4];
    colour(rs[D3DRS_TEXTUREFACTOR], c4);
    if (p.tfactor >= 0) glUniform4fv(p.tfactor, 1, c4);
    colour(rs[D3DRS_FOGCOLOR], c4);
    if (p.fog_colour >= 0) glUniform4fv(p.fog_colour, 1, c4);
    if (p.alpha_func >= 0)
      glUniform1i(p.alpha_func, rs[D3DRS_ALPHATESTENABLE] ? GLint(rs[D3DRS_ALPHAFUNC]) : 8);
    // The reference stays on the 0..255 scale. When the test is off, the function sent above is 8,
    // the comparison that passes everything, so the shader needs no extra switch.
    if (p.alpha_ref >= 0) glUniform1f(p.alpha_ref, float(rs[D3DRS_ALPHAREF] & 255));
    if (p.psc >= 0) glUniform4fv(p.psc, pixel_constant_count, &ps_constants_[0][0]);
    if (p.point_sprite >= 0) glUniform1i(p.point_sprite, rs[D3DRS_POINTSPRITEENABLE] ? 1 : 0);
    // Lights (camera space) and material.
    if (p.light_pos >= 0 || p.light_dir >= 0 || p.light_diffuse >= 0) apply_lights(p);
    auto value = [](GLint loc, const GpuColourValue& v) {
      if (loc >= 0) glUniform4f(loc, v.r, v.g, v.b, v.a);
    };
    value(p.mat_diffuse, material_.diffuse);
    value(p.mat_ambient, material_.ambient);
    value(p.mat_specular, material_.specular);
    value(p.mat_emissive, material_.emissive);
    if (p.mat_power >= 0) glUniform1f(p.mat_power, material_.power);
    colour(rs[D3DRS_AMBIENT], c4);
    if (p.ambient >= 0) glUniform4fv(p.ambient, 1, c4);
    // Bump mapping matrices and luminance of every stage.
    float bump[gpu_ffp_blend_stages][4], bump_l[gpu_ffp_blend_stages][4] = {};
    for (uint32_t s = 0; s < gpu_ffp_blend_stages; ++s) {
      const uint32_t* ts = stage_states_[s];
      // The matrix elements are stored as float bit patterns in the stage states and go out as one
      // vector per stage, in the order 00, 01, 10, 11. Scale and offset of the luminance fill the
      // first two elements of the second array; the others stay 0.
      bump[s][0] = as_float(ts[D3DTSS_BUMPENVMAT00]);
      bump[s][1] = as_float(ts[D3DTSS_BUMPENVMAT01]);
      bump[s][2] = as_float(ts[D3DTSS_BUMPENVMAT10]);
      bump[s][3] = as_float(ts[D3DTSS_BUMPENVMAT11]);
      bump_l[s][0] = as_float(ts[D3DTSS_BUMPENVLSCALE]);
      bump_l[s][1] = as_float(ts[D3DTSS_BUMPENVLOFFSET]);
    }
    if (p.bump >= 0) glUniform4fv(p.bump, gpu_ffp_blend_stages, &bump[0][0]);
    if (p.bump_l >= 0) glUniform4fv(p.bump_l, gpu_ffp_blend_stages, &bump_l[0][0]);
    // Textures and their samplers.
    GLint bound[4] = {};
    for (uint32_t s = 0; s < 4; ++s) {
      GLuint name = 0;
      if (auto* t = dynamic_cast<GlTexture*>(textures_[s])) {
        name = t->name;
        // Marks stages that hold a 2D texture. A cube texture is bound as well but leaves its flag
        // at 0, like an empty stage.
        bound[s] = 1;
      } else if (auto* c = dynamic_cast<GlCubeTexture*>(textures_[s])) {
        name = c->name;
      }
      // A name of 0 unbinds the unit, so a stage without a texture does not go on sampling the
      // previous one.
      glBindTextureUnit(s, name);
      const uint32_t* ts = stage_states_[s];
      GLuint sm = samplers_[s];
      // Filters above LINEAR, such as anisotropic, are treated as linear.
      bool linear_mag = ts[D3DTSS_MAGFILTER] >= D3DTEXF_LINEAR,
           linear_min = ts[D3DTSS_MINFILTER] >= D3DTEXF_LINEAR;
      // GL folds the filter within a level and the one between levels into a single value. Linear
      // minification with a POINT mip filter gives GL_LINEAR_MIPMAP_NEAREST; without a mip filter
      // the plain value stays and just the top level is read.
      GLenum min = linear_min ? GL_LINEAR : GL_NEAREST;
      if (ts[D3DTSS_MIPFILTER] == D3DTEXF_POINT)
        min = linear_min ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
      if (ts[D3DTSS_MIPFILTER] >= D3DTEXF_LINEAR)
        min = linear_min ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
      glSamplerParameteri(sm, GL_TEXTURE_MAG_FILTER, linear_mag ? GL_LINEAR : GL_NEAREST);
      glSamplerParameteri(sm, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(min));
      glSamplerParameteri(sm, GL_TEXTURE_WRAP_S, static_cast<GLint>(gl_address(ts[D3DTSS_ADDRESSU])));
      glSamplerParameteri(sm, GL_TEXTURE_WRAP_T, static_cast<GLint>(gl_address(ts[D3DTSS_ADDRESSV])));
      glSamplerParameteri(sm, GL_TEXTURE_WRAP_R, static_cast<GLint>(gl_address(ts[D3DTSS_ADDRESSW])));
      colour(ts[D3DTSS_BORDERCOLOR], c4);
      glSamplerParameterfv(sm, GL_TEXTURE_BORDER_COLOR, c4);
      // A bound sampler object overrides the texture's own parameters, so one texture can sit in
      // two stages with different filters and address modes.
      glBindSampler(s, sm);
      if (p.tex[s] >= 0) glUniform1i(p.tex[s], GLint(s));
    }
    if (p.bound >= 0) glUniform1iv(p.bound, 4, bound);
  }

  // Camera-space light values of the enabled lights, in the order the program was made for.
  void apply_lights(const DrawProgram& p) {
    uint32_t indices[gpu_ffp_max_lights];
    // Slot i here is the light whose type was written to light_type[i] when the program was
    // described. Slots from n upwards stay zero.
    const uint32_t n = enabled_lights(indices);
    float pos[gpu_ffp_max_lights][4] = {}, dir[gpu_ffp_max_lights][4] = {},
          diffuse[gpu_ffp_max_lights][4] = {};
    float specular[gpu_ffp_max_lights][4] = {}, ambient[gpu_ffp_max_lights][4] = {};
    float atten[gpu_ffp_max_lights][4] = {}, spot[gpu_ffp_max_lights][4] = {};
    const GpuMatrix& v = view_;
    for (uint32_t i = 0; i < n; ++i) {
      const GpuLight& l = lights_[indices[i]].light;
      const float lp[3] = {l.position.x, l.position.y, l.position.z},
                  ld[3] = {l.direction.x, l.direction.y, l.direction.z};
      for (int c = 0; c < 3; ++c) {
        // Row vector times view matrix. The position includes the translation in row 3 and the
        // direction leaves it out: with a view that just moves by (0, 0, 5), a light at the origin
        // lands at (0, 0, 5) and its direction is unchanged.
        pos[i][c] = lp[0] * v.m[0][c] + lp[1] * v.m[1][c] + lp[2] * v.m[2][c] + v.m[3][c];
        dir[i][c] = ld[0] * v.m[0][c] + ld[1] * v.m[1][c] + ld[2] * v.m[2][c];
      }
      pos[i][3] = 1.0f;
      auto put = [](float* out, const GpuColourValue& c) {
        out[0] = c.r;
        out[1] = c.g;
        out[2] = c.b;
        out[3] = c.a;
      };
      put(diffuse[i], l.diffuse);
      put(specular[i], l.specular);
      put(ambient[i], l.ambient);
      atten[i][0] = l.attenuation0;
      atten[i][1] = l.attenuation1;
      atten[i][2] = l.attenuation2;
      // The fourth element carries the light's range, next to the three attenuation factors.
      atten[i][3] = l.range;
      // theta and phi span the whole cone, so half of each is the angle from the axis. The cosine
      // can be compared with a dot product of directions: a phi of 90 degrees gives cos 45 =
      // 0.707.
      spot[i][0] = std::cos(l.theta / 2.0f);
      spot[i][1] = std::cos(l.phi / 2.0f);
      spot[i][2] = l.falloff;
    }
    auto put4 = [](GLint loc, const float(*data)[4]) {
      // The arrays go out at full length, unused slots included, so nothing remains of lights that
      // were on before.
      if (loc >= 0) glUniform4fv(loc, gpu_ffp_max_lights, &data[0][0]);
    };
    put4(p.light_pos, pos);
    put4(p.light_dir, dir);
    put4(p.light_diffuse, diffuse);
    put4(p.light_specular, specular);
    put4(p.light_ambient, ambient);
    put4(p.light_atten, atten);
    put4(p.light_spot, spot);
  }

  // a x b of row-vector matrices.
  static GpuMatrix multiply(const GpuMatrix& a, const GpuMatrix& b) {
    GpuMatrix r;
    // The products are added onto r, so this counts on a new GpuMatrix starting out as zeros.
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j)
        for (int k = 0; k < 4; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
  }

  // The inverse transpose of the upper 3 x 3 of `m` (what normals are multiplied by), row-major.
  static void normal_matrix(const GpuMatrix& m, float out[9]) {
    const auto& a = m.m;
    // These nine values are the cofactors of the upper 3 x 3. Divided by the determinant they are
    // the inverse transpose directly, with no separate transpose step. A scale of (2, 1, 1) has
    // cofactors 1, 2, 2 and determinant 2, giving 0.5, 1, 1, which keeps normals perpendicular to
    // stretched surfaces.
    float c[9] = {a[1][1] * a[2][2] - a[1][2] * a[2][1], a[1][2] * a[2][0] - a[1][0] * a[2][2],
                  a[1][0] * a[2][1] - a[1][1] * a[2][0], a[0][2] * a[2][1] - a[0][1] * a[2][2],
                  a[0][0] * a[2][2] - a[0][2] * a[2][0], a[0][1] * a[2][0] - a[0][0] * a[2][1],
                  a[0][1] * a[1][2] - a[0][2] * a[1][1], a[0][2] * a[1][0] - a[0][0] * a[1][2],
                  a[0][0] * a[1][1] - a[0][1] * a[1][0]};
    const float det = a[0][0] * c[0] + a[0][1] * c[1] + a[0][2] * c[2];
    // A flattened matrix has determinant 0 and no inverse. The cofactors are then used as they
    // are, which avoids a division by zero.
    const float k = det != 0.0f ? 1.0f / det : 1.0f;
    for (int i = 0; i < 9; ++i) out[i] = c[i] * k;
  }

  SDL_Window* window_;
  // True for the hidden window made when the caller gave none. Such a window is not presented to,
  // and it is destroyed with the device.
  bool own_window_;
  SDL_GLContext context_;
  GpuPresentParams params_;
  GpuCaps caps_;
  bool lost_ = false;
  uint32_t presents_ = 0;
  GLuint vao_ = 0;
  GLuint samplers_[8] = {};
  GLuint gamma_lut_ = 0;
  GLuint gamma_program_ = 0;
  // back_ and depth_ are the device's own surfaces, replaced at reset. colour_target_ and
  // depth_target_ hold one counted reference each to whatever is being drawn to, which can be the
  // same surfaces or ones of the application. depth_ is null without an automatic depth surface.
  GlSurface* back_ = nullptr;
  GlSurface* depth_ = nullptr;
  GlSurface* colour_target_ = nullptr;
  GlSurface* depth_target_ = nullptr;
  GLuint front_tex_ = 0, front_fbo_ = 0;
  // The framebuffer bind_target last bound. 0 means unknown and forces a new bind, so any code
  // that binds another framebuffer has to set it to 0.
  GLuint bound_fbo_ = 0;
  std::map<std::pair<uint32_t, uint32_t>, GLuint> fbos_;
  std::map<std::string, DrawProgram> programs_;
  std::string current_program_;
  DrawProgram current_;
  // The state serial that was last sent to GL, and below it the one the program key was built
  // from. They are separate because a clear or a program change requires sending states again
  // without making the key stale.
  uint64_t applied_serial_ = 0;
  uint64_t key_serial_ = 0;
  std::string program_key_;
  std::map<uint32_t, std::vector<GpuVertexElement>> fvf_decls_;
  const std::vector<GpuVertexElement>* current_decl_ = nullptr;
  std::map<uint32_t, VertexShaderObject> vertex_shaders_;
  std::map<uint32_t, GpuPixelShaderProgram> pixel_shaders_;
  // Shared by vertex and pixel shaders; vertex handles are derived from it as 2n + 1.
  uint32_t next_handle_ = 1;
  GpuFfpVertexDesc vertex_desc_;
  GpuFfpFragmentDesc fragment_desc_;
  uint64_t programs_built_ = 0;
};

// ---- the Direct3D object ---------------------------------------------------------------------

constexpr uint32_t gl_depth_formats_default[] = {D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D16, D3DFMT_D32};

class GlDirect3D : public GpuDirect3D {
 public:
  // The list of modes is fixed and is not read from the display. get_adapter_display_mode reports
  // its last entry, 1024 x 768, as the current mode.
  GlDirect3D() {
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
    if (usage & D3DUSAGE_DEPTHSTENCIL) return depth_offered(format) ? D3D_OK : D3DERR_NOTAVAILABLE;
    if (usage & D3DUSAGE_RENDERTARGET)
      return format == D3DFMT_X8R8G8B8 || format == D3DFMT_A8R8G8B8 ? D3D_OK : D3DERR_NOTAVAILABLE;
    if (gl_native_format(format)) return D3D_OK;
    // For formats without a native GL layout the converter itself is asked, with one blank pixel.
    // The answer therefore follows the cases in to_bgra without a second list to maintain. Four
    // bytes are enough, since no case there reads a wider pixel.
    std::vector<uint8_t> probe;
    uint8_t pixel[4] = {};
    return to_bgra(format, pixel, 4, 1, 1, probe) ? D3D_OK : D3DERR_NOTAVAILABLE;
  }
  GpuResult check_depth_stencil_match(uint32_t adapter, uint32_t type, uint32_t, uint32_t,
                                      uint32_t depth) override {
    if (adapter != 0 || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
    // The colour format is not looked at: a depth format that is offered matches all of them.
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
    // The capability is present by default, but gpu_options.adjust_caps may take it away; hardware
    // vertex processing is then refused as it would be on a card without it.
    if ((behaviour & (D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING)) &&
        !(gl_caps().dev_caps & D3DDEVCAPS_HWTRANSFORMANDLIGHT))
      return D3DERR_INVALIDCALL;
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return D3DERR_NOTAVAILABLE;
    // The GL library stays loaded for the whole run, so windows coming and going never unload the
    // driver under live objects.
    static bool library_loaded = SDL_GL_LoadLibrary(nullptr) == 0;
    if (!library_loaded) return D3DERR_NOTAVAILABLE;
    // The window of the window layer; without one the device draws off screen only.
    win::Handle handle = params->device_window ? params->device_window : focus_window;
    SDL_Window* window = handle ? win::sdl_window(handle) : nullptr;
    // A handle that was given but does not lead to an SDL window is an error. Falling back to a
    // hidden window would leave the caller with a device that shows nothing.
    if (handle && !window) return D3DERR_INVALIDCALL;
    bool own = window == nullptr;
    // SDL reads these attributes when a window or context is created, so they have to come first.
    // The code depends on 4.5 for clip control and for the calls that take object names directly,
    // and the generated vertex shader asks for the compatibility profile.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    if (own) {
      // This window just provides a context. Its 64 x 64 size does not limit rendering, because
      // drawing goes to textures of the back buffer's size.
      window = SDL_CreateWindow("gpu", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
      if (!window) return D3DERR_NOTAVAILABLE;
    }
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
      fprintf(stderr, "gpu: no OpenGL 4.5 context: %s\n", SDL_GetError());
      if (own) SDL_DestroyWindow(window);
      return D3DERR_NOTAVAILABLE;
    }
    SDL_GL_MakeCurrent(window, context);
    // The swap interval applies to the current context, so it is set after SDL_GL_MakeCurrent. 0
    // presents at once and 1 waits for the display.
    SDL_GL_SetSwapInterval(params->presentation_interval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
    // Works on a copy, so the caller's parameters stay as they were given when an unknown format
    // is replaced by X8R8G8B8.
    GpuPresentParams p = *params;
    if (p.back_buffer_format == D3DFMT_UNKNOWN) p.back_buffer_format = D3DFMT_X8R8G8B8;
    if (const GLubyte* renderer = glGetString(GL_RENDERER))
      renderer_name() = reinterpret_cast<const char*>(renderer);
    // From here the device owns the context, and the window if it was made above. Its constructor
    // calls GL, which is why the context was made current first.
    auto* d = new GlDevice(window, own, context, p, gl_caps(),
                           GpuCreationParameters{adapter, type, focus_window, behaviour});
    *device = d;
    return D3D_OK;
  }

 private:
  static std::string& renderer_name() {
    // One string for the whole process, filled by create_device. Until then it is empty and
    // get_adapter_identifier shows a general name.
    static std::string name;
    return name;
  }
  static bool depth_offered(uint32_t format) {
    // A list in the options replaces the default formats and does not add to them.
    if (!gpu_options.depth_formats.empty())
      return std::find(gpu_options.depth_formats.begin(), gpu_options.depth_formats.end(), format) !=
             gpu_options.depth_formats.end();
    return std::find(std::begin(gl_depth_formats_default), std::end(gl_depth_formats_default), format) !=
           std::end(gl_depth_formats_default);
  }

  static GpuCaps gl_caps() {
    // The values are fixed and are not asked from the driver, so they are known before any context
    // exists. Several have to agree with the code above: 96 vertex constants match the c[96] array
    // in user_vertex_source, 6 clip planes match the gl_ClipDistance loops, and one stream is what
    // prepare() sets up.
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
    c.vertex_shader_version = d3dvs_version(1, 1);
    c.max_vertex_shader_const = 96;
    c.pixel_shader_version = d3dps_version(1, 3);
    c.max_pixel_shader_value = 1.0f;
    // Runs last so that it can override every value above. A device keeps the copy it received at
    // creation, so a later change to the hook does not affect it.
    if (gpu_options.adjust_caps) gpu_options.adjust_caps(c);
    return c;
  }

  std::vector<GpuDisplayMode> modes_;
};

}  // namespace

// The object is allocated with new and passes to the caller.
GpuDirect3D* gpu_create_gl_direct3d() {
  return new GlDirect3D();
}

uint64_t gpu_gl_programs_built(GpuDevice* device) {
  // A null device, or one of another kind, fails the cast and counts as 0 programs.
  auto* d = dynamic_cast<GlDevice*>(device);
  return d ? d->programs_built() : 0;
}
