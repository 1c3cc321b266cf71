// Storage sizes of the pixel, depth and index formats: the one table the device, the texture loaders
// and the engine read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/gpu/gpu_types.h"

struct GpuFormatSize {
  uint32_t format;
  uint8_t pixel_bits;   // bits of one pixel (or index); 0 for block-compressed formats
  uint8_t block_bytes;  // bytes of one 4 x 4 block of a block-compressed format, else 0
};

inline constexpr GpuFormatSize kGpuFormatSizes[] = {
    {D3DFMT_R8G8B8, 24, 0},
    {D3DFMT_A8R8G8B8, 32, 0},
    {D3DFMT_X8R8G8B8, 32, 0},
    {D3DFMT_R5G6B5, 16, 0},
    {D3DFMT_X1R5G5B5, 16, 0},
    {D3DFMT_A1R5G5B5, 16, 0},
    {D3DFMT_A4R4G4B4, 16, 0},
    {D3DFMT_R3G3B2, 8, 0},
    {D3DFMT_A8, 8, 0},
    {D3DFMT_A8R3G3B2, 16, 0},
    {D3DFMT_X4R4G4B4, 16, 0},
    {D3DFMT_A8P8, 16, 0},
    {D3DFMT_P8, 8, 0},
    {D3DFMT_L8, 8, 0},
    {D3DFMT_A8L8, 16, 0},
    {D3DFMT_A4L4, 8, 0},
    {D3DFMT_V8U8, 16, 0},
    {D3DFMT_L6V5U5, 16, 0},
    {D3DFMT_X8L8V8U8, 32, 0},
    {D3DFMT_Q8W8V8U8, 32, 0},
    {D3DFMT_V16U16, 32, 0},
    {D3DFMT_W11V11U10, 32, 0},
    {D3DFMT_D16_LOCKABLE, 16, 0},
    {D3DFMT_D32, 32, 0},
    {D3DFMT_D15S1, 16, 0},
    {D3DFMT_D24S8, 32, 0},
    {D3DFMT_D24X8, 32, 0},
    {D3DFMT_D24X4S4, 32, 0},
    {D3DFMT_D16, 16, 0},
    {D3DFMT_INDEX16, 16, 0},
    {D3DFMT_INDEX32, 32, 0},
    {D3DFMT_DXT1, 0, 8},
    {D3DFMT_DXT2, 0, 16},
    {D3DFMT_DXT3, 0, 16},
    {D3DFMT_DXT4, 0, 16},
    {D3DFMT_DXT5, 0, 16},
};

namespace gpu_formats_detail {

// Format numbers below this are looked up directly (the compressed formats are four-character codes).
inline constexpr uint32_t kDirect = 128;
static_assert(std::size(kGpuFormatSizes) < 255, "table positions are kept in a byte");
// 1 + the table position of each format number below kDirect; 0 where the table has none.
inline constexpr std::array<uint8_t, kDirect> kDirectIndex = [] {
  std::array<uint8_t, kDirect> index{};
  for (size_t i = 0; i < std::size(kGpuFormatSizes); ++i)
    if (kGpuFormatSizes[i].format < kDirect) index[kGpuFormatSizes[i].format] = static_cast<uint8_t>(i + 1);
  return index;
}();

}  // namespace gpu_formats_detail

// The table's entry of a format; sizes 0 for a format it does not hold.
constexpr GpuFormatSize gpu_format_size(uint32_t format) {
  using namespace gpu_formats_detail;
  if (format < kDirect) {
    const uint8_t i = kDirectIndex[format];
    return i ? kGpuFormatSizes[i - 1] : GpuFormatSize{format, 0, 0};
  }
  for (const GpuFormatSize& s : kGpuFormatSizes)
    if (s.format == format) return s;
  return {format, 0, 0};
}

// Bytes per pixel (per index); 0 for block-compressed and unknown formats.
constexpr uint32_t gpu_format_bytes(uint32_t format) {
  return gpu_format_size(format).pixel_bits / 8u;
}

// Bytes of one 4 x 4 block of a block-compressed format (DXT1..5), 0 for other formats.
constexpr uint32_t gpu_format_block_bytes(uint32_t format) {
  return gpu_format_size(format).block_bytes;
}

// Bytes of one row of `width` pixels (of a row of blocks for compressed formats); 0 for unknown
// formats.
constexpr uint32_t gpu_format_pitch(uint32_t format, uint32_t width) {
  const GpuFormatSize s = gpu_format_size(format);
  if (s.block_bytes) return (width + 3) / 4 * s.block_bytes;
  return width * (s.pixel_bits / 8u);
}

// Rows of storage for `height` pixels (block rows for compressed formats).
constexpr uint32_t gpu_format_rows(uint32_t format, uint32_t height) {
  return gpu_format_block_bytes(format) ? (height + 3) / 4 : height;
}
