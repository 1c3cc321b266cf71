/*
 * Holds what the kinds of texture share: a counted device texture, a name filed with the owner,
 * load state and alpha answers. Attaching a device texture swaps the reference, clears both alpha
 * caches and draws a fresh content version. Load state is worked out from the device texture and
 * the background request together. The texel scan stands apart from the class and reads level 0 of
 * a 2D texture directly.
 */
#include "engine3d/texture.h"

#include <cstring>

#include "engine3d/texture_array.h"
#include "engine3d/texture_coverage.h"
#include "foundation/async_reader.h"

namespace {

// Shared by all textures and raised before use, so the first number given is 1 and 0 stays free as
// the starting value of coverage_version.
uint64_t last_content_version = 0;

}  // namespace

Texture::Texture(TextureArray* owner_array) : owner(owner_array) {
  contents_changed();
}

void Texture::contents_changed() {
  content_version = ++last_content_version;
}

Texture::~Texture() {
  delete read_request;  // cancels an outstanding read
  read_request = nullptr;
  if (base) base->release();
  base = nullptr;
}

void Texture::set_name(const char* new_name) {
  // The manager files the texture under the name it will carry, cut to 32 characters.
  char kept[NAME_SIZE + 1] = {};
  if (new_name) std::strncpy(kept, new_name, NAME_SIZE);
  // The owner finds the old entry through the name still in place, so the copy into name has to
  // come after this call.
  if (owner) owner->rename(this, kept);
  std::memcpy(name, kept, sizeof name);
}

void Texture::attach(GpuBaseTexture* base_texture, int32_t w, int32_t h, int32_t level_count,
                     int32_t texture_kind) {
  // The new reference is taken before the old one is dropped, so attaching the same device texture
  // again cannot free it in between.
  if (base_texture) base_texture->add_ref();
  if (base) base->release();
  base = base_texture;
  width = w;
  height = h;
  levels = level_count;
  kind = texture_kind;
  alpha_kind_cache = -1;
  alpha_bits_cache = -1;
  contents_changed();
}

int Texture::is_loaded() const {
  if (!base) return 0;
  // A texture with no request counts as loaded once it has a base; with one, the read must also
  // have succeeded.
  return !read_request || (read_request->is_done() && read_request->succeeded()) ? 1 : 0;
}

int Texture::is_loading() const {
  return read_request && !read_request->is_done() ? 1 : 0;
}

int32_t Texture::alpha_bits_of(uint32_t format) {
  switch (format) {
    case D3DFMT_R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_R3G3B2:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_P8:
      return alpha_bits_cache = 0;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_A8:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_A8P8:
      return alpha_bits_cache = 8;
    case D3DFMT_A1R5G5B5:
    case D3DFMT_DXT1:
      return alpha_bits_cache = 1;
    case D3DFMT_A4R4G4B4:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
      return alpha_bits_cache = 4;
    default:
      return -1;  // asked again next time
  }
}

int32_t texture_scan_alpha(GpuTexture* texture) {
  GpuSurfaceDesc d;
  if (!texture || gpu_failed(texture->get_level_desc(0, &d))) return -2;
  int bytes = 0;
  switch (d.format) {
    case D3DFMT_R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_R3G3B2:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_P8:
      return 0;
    case D3DFMT_A8R8G8B8:
      bytes = 4;
      break;
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_A8P8:
      bytes = 2;
      break;
    case D3DFMT_A8:
      bytes = 1;
      break;
    default:
      return -2;
  }
  GpuLockedRect r;
  if (gpu_failed(texture->lock_rect(0, &r, nullptr, D3DLOCK_READONLY))) return -2;
  int32_t answer = 0;
  for (uint32_t y = 0; y < d.height && !answer; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(r.bits) + size_t(y) * r.pitch;
    for (uint32_t x = 0; x < d.width; ++x) {
      const uint8_t* p = row + size_t(x) * bytes;
      bool translucent = false;
      switch (d.format) {
        case D3DFMT_A8R8G8B8:
          // Near-opaque alpha counts as opaque: 252 to 255 pass, 251 is translucent.
          translucent = p[3] < 0xFC;
          break;
        case D3DFMT_A1R5G5B5:
          // Texels are little-endian, so the single alpha bit is the top bit of the second byte.
          translucent = !(p[1] & 0x80);
          break;
        case D3DFMT_A4R4G4B4:
          translucent = (p[1] >> 4) < 0xF;
          break;
        case D3DFMT_A8:
          translucent = p[0] < 0xFC;
          break;
        default:
          translucent = p[1] < 0xFC;
          break;  // A8R3G3B2, A8P8: the high byte
      }
      if (translucent) {
        answer = 1;
        break;
      }
    }
  }
  texture->unlock_rect(0);
  return answer;
}
