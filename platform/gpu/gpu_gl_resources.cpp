// Buffers, surfaces and textures of the OpenGL device: their memory copies go to GL objects when a
// lock ends.
#include <algorithm>
#include <cstring>

#include "platform/gpu/gpu_formats.h"
#include "platform/gpu/gpu_gl_device.h"
#include "platform/gpu/gpu_options.h"

// Pixels of a D3D format converted to B, G, R, A bytes (the memory order of A8R8G8B8).
bool gl_to_bgra(uint32_t format, const uint8_t* src, uint32_t pitch, uint32_t w, uint32_t h,
                std::vector<uint8_t>& out) {
  // The output is packed, with w * 4 bytes to a row and no padding, whatever the source pitch is.
  // Callers can therefore pass it to GL with a row length of 0.
  out.resize(size_t(w) * h * 4);
  const bool two_bytes = gpu_format_bytes(format) == 2;
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* s = src + size_t(y) * pitch;
    uint8_t* d = out.data() + size_t(y) * w * 4;
    for (uint32_t x = 0; x < w; ++x, d += 4) {
      uint32_t v16 = 0;
      // 16-bit pixels are put together low byte first, and the shifts below take their fields from
      // this value. For other sizes v16 stays 0 and the cases read the bytes directly.
      if (two_bytes) v16 = uint32_t(s[x * 2]) | uint32_t(s[x * 2 + 1]) << 8;
      // Widening repeats the top bits in the low ones, so full intensity stays full: 31 gives 248
      // | 7 = 255 and 16 gives 128 | 4 = 132. A plain shift would stop at 248.
      auto ex5 = [](uint32_t v) { return uint8_t(v << 3 | v >> 2); };
      auto ex6 = [](uint32_t v) { return uint8_t(v << 2 | v >> 4); };
      auto ex4 = [](uint32_t v) { return uint8_t(v << 4 | v); };
      switch (format) {
        case D3DFMT_A8R8G8B8:
          std::memcpy(d, s + x * 4, 4);
          break;
        case D3DFMT_X8R8G8B8:
          // Three bytes are copied and the fourth is set, because the X byte of the source may
          // hold anything and would otherwise be read as alpha.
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
          // The one alpha bit becomes 0 or 255. The X variant shares the layout but ignores that
          // bit and is opaque.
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
          // A format without a case stops at the first pixel. `out` already has its new size by
          // then, so callers must test the result before they use the bytes.
          return false;
      }
    }
  }
  return true;
}

// Formats kept in their own layout on the GPU: DXT blocks stay compressed, V8U8 stays signed.
// Others are uploaded as 8-bit BGRA through to_bgra.
GLenum gl_native_format(uint32_t format) {
  // The result also tells gl_upload_level which path to take: 0 means conversion to BGRA. A format
  // added here therefore needs storage and an upload path that agree with it.
  switch (format) {
    case D3DFMT_DXT1:
      return GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
    // DXT2 and DXT4 have the same block layout as DXT3 and DXT5; they differ in the colour being
    // premultiplied by alpha, which the GL format doesn't record.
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

// The internal format for a texture's immutable storage. Formats that gl_native_format answers
// with 0 get RGBA8, the target of the BGRA uploads.
static GLenum gl_storage_format(uint32_t format) {
  GLenum native = gl_native_format(format);
  return native ? native : GL_RGBA8;
}

// One conversion buffer for every upload of the thread: a fresh one would take new pages each time.
static std::vector<uint8_t>& conversion_buffer() {
  // The vector keeps its capacity when a smaller level follows a larger one. The next conversion
  // on the thread overwrites the contents, so use them before calling gl_to_bgra with this buffer
  // again.
  thread_local std::vector<uint8_t> buffer;
  return buffer;
}

// Uploads one level (of a 2D texture, or one cube face with face >= 0) from its memory copy.
static void gl_upload_level(GLuint name, uint32_t format, GLint level, GLint face, const uint8_t* pixels,
                            uint32_t pitch, uint32_t w, uint32_t h) {
  // Four paths follow: float conversion for bump maps with luminance, compressed blocks as they
  // are, signed byte pairs as they are, and BGRA conversion for the rest. The texture's storage
  // must already exist, since these calls replace texels and allocate nothing.
  const GLenum native = gl_native_format(format);
  if (native == GL_RGBA16F) {
    // Bump maps with luminance: (du, dv) signed, luminance 0..1, alpha 1.
    std::vector<float> rgba(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y) {
      const uint8_t* row = pixels + size_t(y) * pitch;
      for (uint32_t x = 0; x < w; ++x) {
        float* d = &rgba[(size_t(y) * w + x) * 4];
        if (format == D3DFMT_X8L8V8U8) {
          // A signed byte reaches -128, and -128 / 127 lies just below -1, so the quotient is
          // clamped.
          d[0] = std::max(-1.0f, int8_t(row[x * 4]) / 127.0f);
          d[1] = std::max(-1.0f, int8_t(row[x * 4 + 1]) / 127.0f);
          d[2] = row[x * 4 + 2] / 255.0f;
        } else {
          const uint32_t v = uint32_t(row[x * 2]) | uint32_t(row[x * 2 + 1]) << 8;
          // Shifting left by 27 puts the sign of the 5-bit field in bit 31, and the arithmetic
          // shift back extends it: 31 becomes -1, or about -0.067, and 16 becomes -16, which is
          // clamped to -1.
          auto signed5 = [](uint32_t b) { return std::max(-1.0f, float(int32_t(b << 27) >> 27) / 15.0f); };
          d[0] = signed5(v & 31);
          d[1] = signed5(v >> 5 & 31);
          d[2] = float(v >> 10 & 63) / 63.0f;
        }
        d[3] = 1.0f;
      }
    }
    // With direct state access a cube map is addressed as a layered image, so the face goes in as
    // the z offset with a depth of 1.
    if (face < 0)
      glTextureSubImage2D(name, level, 0, 0, w, h, GL_RGBA, GL_FLOAT, rgba.data());
    else
      glTextureSubImage3D(name, level, 0, 0, face, w, h, 1, GL_RGBA, GL_FLOAT, rgba.data());
    return;
  }
  if (native && native != GL_RG8_SNORM) {
    // The byte count comes from the format and the level's size; `pitch` isn't used here, so the
    // rows of blocks must lie packed in memory.
    const GLsizei bytes = static_cast<GLsizei>(gpu_format_pitch(format, w) * gpu_format_rows(format, h));
    if (face < 0)
      glCompressedTextureSubImage2D(name, level, 0, 0, w, h, native, bytes, pixels);
    else
      glCompressedTextureSubImage3D(name, level, 0, 0, face, w, h, 1, native, bytes, pixels);
    return;
  }
  if (native == GL_RG8_SNORM) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // GL counts the row length in pixels, and a pixel here has two bytes: a pitch of 64 bytes is a
    // row length of 32. The alignment of 1 keeps GL from rounding rows up.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(pitch / 2));
    if (face < 0)
      glTextureSubImage2D(name, level, 0, 0, w, h, GL_RG, GL_BYTE, pixels);
    else
      glTextureSubImage3D(name, level, 0, 0, face, w, h, 1, GL_RG, GL_BYTE, pixels);
    // Unpack state belongs to the context and applies to later uploads too. The other paths send
    // packed rows and rely on these defaults being back.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return;
  }
  std::vector<uint8_t>& bgra = conversion_buffer();
  // An unsupported format leaves the level as it was, without an error to the caller.
  if (!gl_to_bgra(format, pixels, pitch, w, h, bgra)) return;
  if (face < 0)
    glTextureSubImage2D(name, level, 0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, bgra.data());
  else
    glTextureSubImage3D(name, level, 0, 0, face, w, h, 1, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, bgra.data());
}

// ---- buffers -----------------------------------------------------------------------------------

template <class Interface>
GlBuffer<Interface>::GlBuffer(GlDevice* device, uint32_t length, uint32_t usage, uint32_t format,
                              uint32_t fvf, uint32_t pool)
    : GpuMemBuffer<Interface>(device, length, usage, format, fvf, pool) {
  // The constructor doesn't make the context current itself; the device's create calls do that
  // before `new`. The data store gets its size here, and on_unlock fills it later.
  glCreateBuffers(1, &name);
  glNamedBufferData(name, length, nullptr, (usage & D3DUSAGE_DYNAMIC) ? GL_STREAM_DRAW : GL_STATIC_DRAW);
}

// The context is made current first, as the deletion acts on the current one. The device then
// forgets the name, because GL may give it to a later buffer, which would look already bound.
template <class Interface>
GlBuffer<Interface>::~GlBuffer() {
  auto* device = static_cast<GlDevice*>(this->get_device());
  device->make_current();
  device->buffer_deleted(name);
  glDeleteBuffers(1, &name);
}

template <class Interface>
void GlBuffer<Interface>::on_unlock(uint32_t offset, uint32_t size, uint32_t flags) {
  // A read-only lock changed nothing in the memory copy, so there is nothing to send.
  if (flags & D3DLOCK_READONLY) return;
  static_cast<GlDevice*>(this->get_device())->make_current();
  // Invalidating lets the driver give the buffer fresh memory instead of waiting for draws that
  // still read the old contents. It must come before the new bytes are written, or it would drop
  // them.
  if (flags & D3DLOCK_DISCARD) glInvalidateBufferData(name);
  glNamedBufferSubData(name, offset, size, this->contents() + offset);
}

// The member bodies are in this source file, so the two kinds of buffer are instantiated here for
// other files to link against.
template class GlBuffer<GpuVertexBuffer>;
template class GlBuffer<GpuIndexBuffer>;

// ---- surfaces and textures ----------------------------------------------------------------------

GlSurface::~GlSurface() {
  auto* device = static_cast<GlDevice*>(get_device());
  // A surface without GL objects to delete leaves the current context alone. A level of a render
  // target texture carries the texture's name too, but own_texture decides whether the surface
  // deletes it.
  if ((own_texture && texture) || renderbuffer) device->make_current();
  if (own_texture && texture) {
    // The device drops its framebuffers with this texture before the name goes, so that no cached
    // one refers to a deleted attachment.
    device->texture_deleted(texture);
    glDeleteTextures(1, &texture);
  }
  if (renderbuffer) {
    device->renderbuffer_deleted(renderbuffer);
    glDeleteRenderbuffers(1, &renderbuffer);
  }
}

// Brings the memory copy up to date with what was drawn into the texture. Without a texture, or
// with pixels of another size than 4 bytes, the lock shows the memory copy as it is.
void GlSurface::on_lock(uint32_t) {
  if (!texture) return;
  if (gpu_format_bytes(desc_.format) != 4) return;
  static_cast<GlDevice*>(get_device())->make_current();
  // The whole level is read in the B, G, R, A order of the memory copy, and GL checks the size
  // passed against what it would write. The lock waits until the GPU has finished the draws to it.
  glGetTextureImage(texture, texture_level, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                    static_cast<GLsizei>(data_.size()), data_.data());
}

void GlSurface::on_unlock(uint32_t flags) {
  // A surface with a container is skipped here; GlTexture and GlCubeTexture upload their levels
  // through level_unlocked and face_unlocked.
  if (!texture || container() || (flags & D3DLOCK_READONLY)) return;
  std::vector<uint8_t>& bgra = conversion_buffer();
  if (!gl_to_bgra(desc_.format, data_.data(), pitch_, desc_.width, desc_.height, bgra)) return;
  auto* device = static_cast<GlDevice*>(get_device());
  device->make_current();
  // The device is told before the upload, while the texture still holds its old pixels; for the
  // back buffer this runs keep_front.
  device->surface_written(this);
  glTextureSubImage2D(texture, texture_level, 0, 0, desc_.width, desc_.height, GL_BGRA,
                      GL_UNSIGNED_INT_8_8_8_8_REV, bgra.data());
}

GlTexture::GlTexture(GlDevice* d, uint32_t w, uint32_t h, uint32_t levels, uint32_t usage, uint32_t format,
                     uint32_t pool)
    : GpuMemTexture(d, w, h, levels, usage, format, pool) {
  glCreateTextures(GL_TEXTURE_2D, 1, &name);
  // The levels must exist before the storage is allocated, since their number is the level count
  // of the immutable storage and of the loop below.
  build_levels();
  glTextureStorage2D(name, static_cast<GLsizei>(levels_.size()), gl_storage_format(format), w, h);
  // A bump map without luminance reads luminance 1 in its third channel.
  if (format == D3DFMT_V8U8) glTextureParameteri(name, GL_TEXTURE_SWIZZLE_B, GL_ONE);
  glTextureParameteri(name, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels_.size()) - 1);
  // The levels start as their zeroed memory copies read: a format converted through B, G, R, A is
  // cleared to that pixel, without converting and sending a whole level of zeros.
  const uint8_t zero[4] = {};
  std::vector<uint8_t> pixel;
  // One zero pixel is converted to get the clear value: A8R8G8B8 gives 0, 0, 0, 0, while X8R8G8B8
  // gives alpha 255. Four zero bytes are enough for the largest pixel gl_to_bgra reads.
  const bool clear = !gl_native_format(format) && gl_to_bgra(format, zero, 4, 1, 1, pixel);
  for (size_t i = 0; i < levels_.size(); ++i) {
    auto* s = static_cast<GlSurface*>(levels_[i]);
    if (usage & D3DUSAGE_RENDERTARGET) {
      // Drawing goes to the texture itself, so each level's surface learns its name and level;
      // GlSurface::on_lock needs both to read the pixels back.
      s->texture = name;
      s->texture_level = static_cast<GLint>(i);
    }
    if (clear)
      glClearTexImage(name, static_cast<GLint>(i), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixel.data());
    else
      level_unlocked(static_cast<uint32_t>(i));
  }
}

GlTexture::~GlTexture() {
  auto* device = static_cast<GlDevice*>(get_device());
  device->make_current();
  device->texture_deleted(name);
  glDeleteTextures(1, &name);
}

// Sends the whole level from its memory copy, however small the locked part was. The constructor
// uses it as well, for formats that can't be cleared to a converted pixel.
void GlTexture::level_unlocked(uint32_t level) {
  GpuMemSurface* s = levels_[level];
  static_cast<GlDevice*>(get_device())->make_current();
  gl_upload_level(name, format_, static_cast<GLint>(level), -1, s->pixels(), s->pitch(), s->desc().width,
                  s->desc().height);
}

GpuMemSurface* GlTexture::make_level(const GpuSurfaceDesc& desc) {
  return new GlSurface(get_device(), desc, true);
}

GlCubeTexture::GlCubeTexture(GlDevice* d, uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format,
                             uint32_t pool)
    : GpuMemCubeTexture(d, edge, levels, usage, format, pool) {
  glCreateTextures(GL_TEXTURE_CUBE_MAP, 1, &name);
  glTextureStorage2D(name, static_cast<GLsizei>(level_count_), gl_storage_format(format), edge, edge);
  if (format == D3DFMT_V8U8) glTextureParameteri(name, GL_TEXTURE_SWIZZLE_B, GL_ONE);
  glTextureParameteri(name, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(level_count_) - 1);
  // Every face and level is uploaded once, so the storage starts with the contents of the memory
  // copies instead of undefined texels.
  for (uint32_t face = 0; face < 6; ++face)
    for (uint32_t level = 0; level < level_count_; ++level) face_unlocked(face, level);
}

GlCubeTexture::~GlCubeTexture() {
  auto* device = static_cast<GlDevice*>(get_device());
  device->make_current();
  device->texture_deleted(name);
  glDeleteTextures(1, &name);
}

void GlCubeTexture::face_unlocked(uint32_t face, uint32_t level) {
  GpuMemSurface* s = face_surface(face, level);
  static_cast<GlDevice*>(get_device())->make_current();
  gl_upload_level(name, format_, static_cast<GLint>(level), static_cast<GLint>(face), s->pixels(), s->pitch(),
                  s->desc().width, s->desc().height);
}

// Gives 0 for null and for a texture of another class; binding 0 leaves the unit without a
// texture. The type is asked first so that the cast goes to the matching class.
GLuint gl_texture_name(GpuBaseTexture* texture) {
  if (!texture) return 0;
  if (texture->get_type() == D3DRTYPE_CUBETEXTURE) {
    auto* c = dynamic_cast<GlCubeTexture*>(texture);
    return c ? c->name : 0;
  }
  auto* t = dynamic_cast<GlTexture*>(texture);
  return t ? t->name : 0;
}

// ---- the device's resource calls ---------------------------------------------------------------

GpuResult GlDevice::create_vertex_buffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                         GpuVertexBuffer** buffer) {
  if (!buffer || length == 0) return D3DERR_INVALIDCALL;
  // The buffer's constructor makes GL objects at once, so the context has to be current before it
  // runs.
  make_current();
  *buffer = new GlVertexBuffer(this, length, usage, D3DFMT_VERTEXDATA, fvf, pool);
  return D3D_OK;
}

GpuResult GlDevice::create_index_buffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                        GpuIndexBuffer** buffer) {
  if (!buffer || length == 0 || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
    return D3DERR_INVALIDCALL;
  make_current();
  *buffer = new GlIndexBuffer(this, length, usage, format, 0, pool);
  return D3D_OK;
}

GpuResult GlDevice::create_texture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                   uint32_t format, uint32_t pool, GpuTexture** texture) {
  if (!texture || width == 0 || height == 0 || width > caps_.max_texture_width ||
      height > caps_.max_texture_height)
    return D3DERR_INVALIDCALL;
  // A pitch of 0 for one pixel marks a format the format table can't lay out. Depth formats are
  // refused too; they go through create_depth_stencil_surface.
  if (gpu_format_pitch(format, 1) == 0 || gpu_is_depth_format(format)) return D3DERR_INVALIDCALL;
  // Render targets need 4-byte pixels, which is also the size GlSurface::on_lock reads back.
  if ((usage & D3DUSAGE_RENDERTARGET) && (pool != D3DPOOL_DEFAULT || gpu_format_bytes(format) != 4))
    return D3DERR_INVALIDCALL;
  make_current();
  *texture = new GlTexture(this, width, height, levels, usage, format, pool);
  return D3D_OK;
}

GpuResult GlDevice::create_cube_texture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format,
                                        uint32_t pool, GpuCubeTexture** texture) {
  if (!texture || edge == 0 || edge > caps_.max_texture_width || (usage & D3DUSAGE_RENDERTARGET))
    return D3DERR_INVALIDCALL;
  if (gpu_format_pitch(format, 1) == 0 || gpu_is_depth_format(format)) return D3DERR_INVALIDCALL;
  make_current();
  *texture = new GlCubeTexture(this, edge, levels, usage, format, pool);
  return D3D_OK;
}

GpuResult GlDevice::create_depth_stencil_surface(uint32_t width, uint32_t height, uint32_t format, uint32_t,
                                                 GpuSurface** surface) {
  if (!surface || width == 0 || height == 0 || !gpu_is_depth_format(format)) return D3DERR_INVALIDCALL;
  make_current();
  *surface = make_depth(width, height, format, false);
  return D3D_OK;
}

GpuResult GlDevice::create_image_surface(uint32_t width, uint32_t height, uint32_t format,
                                         GpuSurface** surface) {
  if (!surface || width == 0 || height == 0 || gpu_format_pitch(format, 1) == 0) return D3DERR_INVALIDCALL;
  GpuSurfaceDesc d;
  d.format = format;
  d.pool = D3DPOOL_SYSTEMMEM;
  d.width = width;
  d.height = height;
  *surface = new GlSurface(this, d, false);
  return D3D_OK;
}

GlSurface* GlDevice::make_depth(uint32_t w, uint32_t h, uint32_t format, bool implicit) {
  GpuSurfaceDesc d;
  d.format = format;
  d.usage = D3DUSAGE_DEPTHSTENCIL;
  d.width = w;
  d.height = h;
  auto* s = new GlSurface(this, d, implicit);
  glCreateRenderbuffers(1, &s->renderbuffer);
  // Depth formats not named below get 24 bits of depth with 8 of stencil. has_stencil follows from
  // this choice, and send_blend_depth keeps the stencil test off where it is false.
  GLenum internal = GL_DEPTH24_STENCIL8;
  if (format == D3DFMT_D16 || format == D3DFMT_D16_LOCKABLE)
    internal = GL_DEPTH_COMPONENT16;
  else if (format == D3DFMT_D32)
    internal = GL_DEPTH_COMPONENT32F;
  else if (format == D3DFMT_D24X8)
    internal = GL_DEPTH_COMPONENT24;
  s->has_stencil = internal == GL_DEPTH24_STENCIL8;
  glNamedRenderbufferStorage(s->renderbuffer, internal, static_cast<GLsizei>(w), static_cast<GLsizei>(h));
  return s;
}

// Clears a texture name from the cached bindings and deletes the framebuffers built on it. It has
// to run before glDeleteTextures, with the context current.
void GlDevice::texture_deleted(GLuint texture) {
  gl_.texture_deleted(texture);
  for (auto it = fbos_.begin(); it != fbos_.end();) {
    // The first part of the key is the texture name times 64 plus a smaller number: 322 / 64 is 5,
    // so that entry belongs to texture 5.
    if (it->first.first / 64u == texture) {
      // If the framebuffer in use goes, the target is marked as changed, so that target_fbo_ isn't
      // taken as still valid.
      if (target_fbo_ == it->second) target_changed_ = true;
      gl_.framebuffer_deleted(it->second);
      glDeleteFramebuffers(1, &it->second);
      it = fbos_.erase(it);
    } else {
      ++it;
    }
  }
}

void GlDevice::renderbuffer_deleted(GLuint renderbuffer) {
  for (auto it = fbos_.begin(); it != fbos_.end();) {
    // The same clean-up by the second part of the key, which is the renderbuffer's name itself,
    // without a factor.
    if (it->first.second == renderbuffer) {
      if (target_fbo_ == it->second) target_changed_ = true;
      gl_.framebuffer_deleted(it->second);
      glDeleteFramebuffers(1, &it->second);
      it = fbos_.erase(it);
    } else {
      ++it;
    }
  }
}

void GlDevice::buffer_deleted(GLuint buffer) {
  gl_.buffer_deleted(buffer);
}

void GlDevice::surface_written(const GlSurface* surface) {
  if (surface == back_) keep_front();
}
