/*
 * Picks a decoder from a texture file's first bytes and supplies what the decoders share: size
 * checks, level arithmetic, image layout and the text of the last failure. A decoder checks the
 * size, fills in format, dimensions, levels and faces, and only then calls allocate, which
 * computes offsets from those fields. The failure text is one string for the whole program,
 * replaced by each d3dx_fail and not cleared by success.
 */
#include "platform/d3dx/d3dx_image.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "platform/gpu/gpu_formats.h"

namespace {

std::string last_error_text;

}  // namespace

const std::string& d3dx_last_error() {
  return last_error_text;
}

bool d3dx_fail(std::string reason) {
  last_error_text = std::move(reason);
  return false;
}

uint32_t D3dxImage::level_width(uint32_t level) const {
  // Halves once per level but stops at 1: a width of 5 gives 5, 2, 1, 1.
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
      // With 3 levels, face 2 level 1 has its start at index 7.
      offsets[f * levels + l] = total;
      total += size_t(d3dx_level_bytes(format, level_width(l), level_height(l)));
    }
  }
  data.assign(total, 0);
}

bool d3dx_is_compressed(uint32_t format) {
  return gpu_format_block_bytes(format) != 0;
}

uint32_t d3dx_format_bytes(uint32_t format) {
  return gpu_format_bytes(format);
}

uint64_t d3dx_row_bytes(uint32_t format, uint32_t width) {
  // Partial blocks count as whole ones: a DXT1 row 10 pixels wide takes 3 blocks of 8 bytes, 24 in
  // all.
  if (const uint32_t block = gpu_format_block_bytes(format)) return (uint64_t(width) + 3) / 4 * block;
  return uint64_t(width) * gpu_format_bytes(format);
}

uint64_t d3dx_level_bytes(uint32_t format, uint32_t width, uint32_t height) {
  const uint64_t rows = d3dx_is_compressed(format) ? (uint64_t(height) + 3) / 4 : height;
  return d3dx_row_bytes(format, width) * rows;
}

uint32_t d3dx_full_chain(uint32_t width, uint32_t height) {
  uint32_t levels = 1;
  // Runs until both sides are 1: 5 x 3, 2 x 1, 1 x 1 makes 3 levels.
  while (width > 1 || height > 1) {
    width = std::max(width / 2, 1u);
    height = std::max(height / 2, 1u);
    ++levels;
  }
  return levels;
}

bool d3dx_check_size(int64_t width, int64_t height, const D3dxSizeLimit& limit) {
  const std::string size = std::to_string(width) + " x " + std::to_string(height);
  if (width <= 0 || height <= 0 || width > kMaxTextureSize || height > kMaxTextureSize) {
    return d3dx_fail("bad image size " + size);
  }
  if (width > limit.width || height > limit.height) {
    return d3dx_fail("the image size " + size + " exceeds the device's texture limit of " +
                     std::to_string(limit.width) + " x " + std::to_string(limit.height));
  }
  return true;
}

namespace {

// Whether the file starts with `magic`, or with as much of it as the file holds.
bool starts_like(const uint8_t* data, size_t size, std::initializer_list<uint8_t> magic) {
  size_t i = 0;
  for (uint8_t m : magic) {
    // Running out of data counts as a match, so an empty file would match any magic;
    // d3dx_decode_image refuses it beforehand.
    if (i == size) return true;
    if (data[i++] != m) return false;
  }
  return true;
}

}  // namespace

bool d3dx_decode_image(const uint8_t* data, size_t size, D3dxImage* out, const D3dxSizeLimit& limit) {
  if (!data || size == 0) {
    return d3dx_fail("the file is empty");
  }
  if (starts_like(data, size, {'D', 'D', 'S', ' '})) return d3dx_decode_dds(data, size, out, limit);
  if (starts_like(data, size, {'B', 'M'})) return d3dx_decode_bmp(data, size, out, limit);
  if (starts_like(data, size, {0xFF, 0xD8, 0xFF})) return d3dx_decode_jpeg(data, size, out, limit);
  // TGA has no magic at its start to test for, so it must come last.
  return d3dx_decode_tga(data, size, out, limit);
}
