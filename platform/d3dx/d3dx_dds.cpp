// DDS files: "DDS " then a 124-byte surface description, then every face's level chain.
#include <cstring>

#include "foundation/byte_io.h"
#include "platform/d3dx/d3dx_image.h"

namespace {

constexpr size_t kHeaderSize = 128;
constexpr uint32_t DDSD_MIPMAPCOUNT = 0x20000;
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1, DDPF_ALPHA = 0x2, DDPF_FOURCC = 0x4, DDPF_PALETTEINDEXED8 = 0x20,
                   DDPF_RGB = 0x40, DDPF_LUMINANCE = 0x20000, DDPF_BUMPDUDV = 0x80000;
constexpr uint32_t DDSCAPS2_CUBEMAP = 0x200, DDSCAPS2_ALLFACES = 0xFC00, DDSCAPS2_VOLUME = 0x200000;

struct PixelFormat {
  uint32_t flags, fourcc, bits, r, g, b, a;
};

// The Direct3D format of a DDS pixel format; A8B8G8R8 files become A8R8G8B8 (swap set).
uint32_t format_of(const PixelFormat& pf, bool* swap_rb, std::string* error) {
  *swap_rb = false;
  // A four-character code decides the format alone; the bit count and masks are then ignored.
  if (pf.flags & DDPF_FOURCC) {
    switch (pf.fourcc) {
      case D3DFMT_DXT1:
      case D3DFMT_DXT2:
      case D3DFMT_DXT3:
      case D3DFMT_DXT4:
      case D3DFMT_DXT5:
        return pf.fourcc;
      default:
        break;
    }
    char cc[5] = {char(pf.fourcc), char(pf.fourcc >> 8), char(pf.fourcc >> 16), char(pf.fourcc >> 24), 0};
    // Unprintable bytes become question marks so that the code can be quoted in the message.
    for (int i = 0; i < 4; ++i)
      if (cc[i] < 32 || cc[i] > 126) cc[i] = '?';
    *error = std::string("unsupported compression \"") + cc + "\"";
    return D3DFMT_UNKNOWN;
  }
  // The alpha mask counts only when a flag announces alpha; otherwise a 32-bit file with a filled
  // mask still matches the X8R8G8B8 row.
  const uint32_t a = (pf.flags & (DDPF_ALPHAPIXELS | DDPF_ALPHA)) ? pf.a : 0;
  if (pf.flags & DDPF_RGB) {
    struct Rgb {
      uint32_t bits, r, g, b, a, format;
    } const table[] = {
        {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, D3DFMT_A8R8G8B8},
        {32, 0xFF0000, 0xFF00, 0xFF, 0, D3DFMT_X8R8G8B8},
        {24, 0xFF0000, 0xFF00, 0xFF, 0, D3DFMT_R8G8B8},
        {16, 0xF800, 0x7E0, 0x1F, 0, D3DFMT_R5G6B5},
        {16, 0x7C00, 0x3E0, 0x1F, 0x8000, D3DFMT_A1R5G5B5},
        {16, 0x7C00, 0x3E0, 0x1F, 0, D3DFMT_X1R5G5B5},
        {16, 0xF00, 0xF0, 0xF, 0xF000, D3DFMT_A4R4G4B4},
        {16, 0xF00, 0xF0, 0xF, 0, D3DFMT_X4R4G4B4},
        {16, 0xE0, 0x1C, 0x3, 0xFF00, D3DFMT_A8R3G3B2},
        {8, 0xE0, 0x1C, 0x3, 0, D3DFMT_R3G3B2},
    };
    // Bit count and all four masks must match exactly: 16 bits with 0xF800, 0x7E0, 0x1F and no
    // alpha gives R5G6B5, while the same masks with an alpha mask match no row.
    for (const auto& t : table)
      if (pf.bits == t.bits && pf.r == t.r && pf.g == t.g && pf.b == t.b && a == t.a) return t.format;
    // Red in the lowest byte has no row in the table; the caller exchanges red and blue after
    // copying. An alpha mask other than the top byte is dropped and the result is X8R8G8B8.
    if (pf.bits == 32 && pf.r == 0xFF && pf.g == 0xFF00 && pf.b == 0xFF0000) {
      *swap_rb = true;
      return a == 0xFF000000 ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    }
  } else if (pf.flags & DDPF_LUMINANCE) {
    // Luminance files give the grey bits in the red mask.
    if (pf.bits == 8 && pf.r == 0xFF && a == 0) return D3DFMT_L8;
    if (pf.bits == 16 && pf.r == 0xFF && a == 0xFF00) return D3DFMT_A8L8;
    if (pf.bits == 8 && pf.r == 0xF && a == 0xF0) return D3DFMT_A4L4;
  } else if (pf.flags & DDPF_BUMPDUDV) {
    if (pf.bits == 16 && pf.r == 0xFF && pf.g == 0xFF00) return D3DFMT_V8U8;
  } else if ((pf.flags & DDPF_ALPHA) && pf.bits == 8 && pf.a == 0xFF) {
    return D3DFMT_A8;
  } else if (pf.flags & DDPF_PALETTEINDEXED8) {
    *error = "palette DDS files are not supported";
    return D3DFMT_UNKNOWN;
  }
  *error = "unsupported pixel format (" + std::to_string(pf.bits) + " bits)";
  return D3DFMT_UNKNOWN;
}

}  // namespace

bool d3dx_decode_dds(const uint8_t* data, size_t size, D3dxImage* out, std::string* error,
                     const D3dxSizeLimit& limit) {
  if (size < kHeaderSize) {
    *error = "the file is too short for a DDS header (" + std::to_string(size) + " bytes)";
    return false;
  }
  bytes::Reader in(data, kHeaderSize);
  const bool magic = std::memcmp(in.span(4), "DDS ", 4) == 0;
  const uint32_t header_size = in.u32();
  const uint32_t flags = in.u32();
  const uint32_t height = in.u32(), width = in.u32();
  // Seek positions count from the start of the file, magic included: the mip count is at 28, the
  // pixel format at 76 and the second capability word at 112.
  in.seek(28);
  const uint32_t mip_count = in.u32();
  in.seek(76);
  const uint32_t pixel_format_size = in.u32();
  PixelFormat pf;
  pf.flags = in.u32();
  pf.fourcc = in.u32();
  pf.bits = in.u32();
  pf.r = in.u32();
  pf.g = in.u32();
  pf.b = in.u32();
  pf.a = in.u32();
  in.seek(112);
  const uint32_t caps2 = in.u32();
  // The size test above lets all fields be read before the signature is judged; none of them is
  // used until this passes.
  if (!magic || header_size != 124 || pixel_format_size != 32) {
    *error = "not a DDS file";
    return false;
  }
  if (!d3dx_check_size(width, height, limit, error)) return false;
  if (caps2 & DDSCAPS2_VOLUME) {
    *error = "volume textures are not supported";
    return false;
  }
  uint32_t faces = 1;
  if (caps2 & DDSCAPS2_CUBEMAP) {
    // The data does not say which face a chain belongs to, so all six must be there for the fixed
    // face order to hold.
    if ((caps2 & DDSCAPS2_ALLFACES) != DDSCAPS2_ALLFACES) {
      *error = "the cube map does not hold all six faces";
      return false;
    }
    if (width != height) {
      *error = "the cube map's faces are not square";
      return false;
    }
    faces = kCubeFaces;
  }
  const uint32_t full = d3dx_full_chain(width, height);
  // A missing flag and a count of 0 both mean the base level alone.
  const uint32_t levels = (flags & DDSD_MIPMAPCOUNT) && mip_count > 0 ? mip_count : 1;
  // A 256 x 64 image has 9 levels: the longer side takes 8 halvings to reach 1, while the shorter
  // one stays at 1 once it gets there.
  if (levels > full) {
    *error = "mip count " + std::to_string(levels) + " exceeds the " + std::to_string(full) +
             " levels of a " + std::to_string(width) + " x " + std::to_string(height) + " image";
    return false;
  }
  bool swap_rb = false;
  const uint32_t format = format_of(pf, &swap_rb, error);
  if (format == D3DFMT_UNKNOWN) return false;

  // Set before the sizes are summed, because level_width and level_height read them. A file
  // refused below therefore leaves the description filled in but the data not laid out.
  out->format = format;
  out->width = width;
  out->height = height;
  out->levels = levels;
  out->faces = faces;
  out->file_format = D3DXIFF_DDS;
  // The data must hold every face's chain; check the total before allocating anything.
  uint64_t need = 0;
  for (uint32_t l = 0; l < levels; ++l)
    need += d3dx_level_bytes(format, out->level_width(l), out->level_height(l));
  // DXT1 at 8 x 8 with 4 levels needs 32 + 8 + 8 + 8 = 56 bytes a face, since even a 1 x 1 level
  // takes a whole block; a cube map needs 336.
  need *= faces;
  const uint64_t have = size - kHeaderSize;
  // Only a shortage is refused; bytes beyond the last level are ignored.
  if (need > have) {
    *error = "the image data is cut short: " + std::to_string(faces) + " face(s) of " +
             std::to_string(levels) + " level(s) need " + std::to_string(need) + " bytes, the file holds " +
             std::to_string(have);
    return false;
  }
  out->allocate();
  // One copy is enough, because allocate lays out the levels in file order: face by face, largest
  // level first, with no gaps.
  std::memcpy(out->data.data(), data + kHeaderSize, out->data.size());
  // Only 32-bit formats set swap_rb, so each step of 4 bytes is one pixel: R, G, B, A becomes B,
  // G, R, A.
  if (swap_rb) {
    for (size_t i = 0; i + 3 < out->data.size(); i += 4) std::swap(out->data[i], out->data[i + 2]);
  }
  return true;
}
