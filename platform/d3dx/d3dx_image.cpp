#include "platform/d3dx/d3dx_image.h"

#include <algorithm>
#include <initializer_list>

uint32_t D3dxImage::level_width(uint32_t level) const {
  return std::max(width >> level, 1u);
}
uint32_t D3dxImage::level_height(uint32_t level) const {
  return std::max(height >> level, 1u);
}

void D3dxImage::allocate() {
  offsets.assign(size_t(faces) * levels, 0);
  size_t total = 0;
  for (uint32_t f = 0; f < faces; ++f) {
    for (uint32_t l = 0; l < levels; ++l) {
      offsets[f * levels + l] = total;
      total += size_t(d3dx_level_bytes(format, level_width(l), level_height(l)));
    }
  }
  data.assign(total, 0);
}

bool d3dx_is_compressed(uint32_t format) {
  return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 || format == D3DFMT_DXT4 ||
         format == D3DFMT_DXT5;
}

uint32_t d3dx_format_bytes(uint32_t format) {
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
      return 4;
    case D3DFMT_R8G8B8:
      return 3;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_A8L8:
    case D3DFMT_V8U8:
      return 2;
    case D3DFMT_R3G3B2:
    case D3DFMT_A8:
    case D3DFMT_L8:
    case D3DFMT_A4L4:
      return 1;
    default:
      return 0;
  }
}

uint64_t d3dx_row_bytes(uint32_t format, uint32_t width) {
  if (d3dx_is_compressed(format)) return uint64_t((width + 3) / 4) * (format == D3DFMT_DXT1 ? 8 : 16);
  return uint64_t(width) * d3dx_format_bytes(format);
}

uint64_t d3dx_level_bytes(uint32_t format, uint32_t width, uint32_t height) {
  const uint64_t rows = d3dx_is_compressed(format) ? (uint64_t(height) + 3) / 4 : height;
  return d3dx_row_bytes(format, width) * rows;
}

uint32_t d3dx_full_chain(uint32_t width, uint32_t height) {
  uint32_t levels = 1;
  while (width > 1 || height > 1) {
    width = std::max(width / 2, 1u);
    height = std::max(height / 2, 1u);
    ++levels;
  }
  return levels;
}

bool d3dx_check_size(int64_t width, int64_t height, const D3dxSizeLimit& limit, std::string* error) {
  const std::string size = std::to_string(width) + " x " + std::to_string(height);
  if (width <= 0 || height <= 0 || width > kMaxTextureSize || height > kMaxTextureSize) {
    *error = "bad image size " + size;
    return false;
  }
  if (width > limit.width || height > limit.height) {
    *error = "the image size " + size + " exceeds the device's texture limit of " +
             std::to_string(limit.width) + " x " + std::to_string(limit.height);
    return false;
  }
  return true;
}

namespace {

// Whether the file starts with `magic`, or with as much of it as the file holds.
bool starts_like(const uint8_t* data, size_t size, std::initializer_list<uint8_t> magic) {
  size_t i = 0;
  for (uint8_t m : magic) {
    if (i == size) return true;
    if (data[i++] != m) return false;
  }
  return true;
}

}  // namespace

bool d3dx_decode_image(const uint8_t* data, size_t size, D3dxImage* out, std::string* error,
                       const D3dxSizeLimit& limit) {
  if (!data || size == 0) {
    *error = "the file is empty";
    return false;
  }
  if (starts_like(data, size, {'D', 'D', 'S', ' '})) return d3dx_decode_dds(data, size, out, error, limit);
  if (starts_like(data, size, {'B', 'M'})) return d3dx_decode_bmp(data, size, out, error, limit);
  if (starts_like(data, size, {0xFF, 0xD8, 0xFF})) return d3dx_decode_jpeg(data, size, out, error, limit);
  return d3dx_decode_tga(data, size, out, error, limit);
}
