// Texture file decoding: DDS (DXT1/3/5, uncompressed formats, mipmaps, cube maps), TGA, BMP and JPEG
// into images in Direct3D formats. Every size, level count and data length is checked against the
// bytes given; a file that does not hold what it claims is refused (false), the reason kept for
// d3dx_last_error as platform/platform_errors.h describes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gpu/gpu_types.h"

// File kinds, numbered as D3DX numbers them.
enum : uint32_t { D3DXIFF_BMP = 0, D3DXIFF_JPG = 1, D3DXIFF_TGA = 2, D3DXIFF_PNG = 3, D3DXIFF_DDS = 4 };

// Cube faces in file order: +X, -X, +Y, -Y, +Z, -Z.
inline constexpr uint32_t kCubeFaces = 6;
// Largest width or height a texture file may give.
inline constexpr uint32_t kMaxTextureSize = 16384;

// The largest image a caller takes. The texture loaders pass the device's texture limits, so that
// a file claiming more is refused before anything is decoded or allocated.
struct D3dxSizeLimit {
  uint32_t width = kMaxTextureSize;
  uint32_t height = kMaxTextureSize;
};

// A decoded image: faces x levels of tightly packed rows, top row first.
struct D3dxImage {
  uint32_t format = D3DFMT_UNKNOWN;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t levels = 0;  // mip levels held (at least 1)
  uint32_t faces = 1;   // 6 for a cube map
  uint32_t file_format = D3DXIFF_BMP;
  std::vector<uint8_t> data;
  std::vector<size_t> offsets;  // start of face f, level l at [f * levels + l]

  uint32_t level_width(uint32_t level) const;
  uint32_t level_height(uint32_t level) const;
  uint8_t* level_data(uint32_t face, uint32_t level) { return data.data() + offsets[face * levels + level]; }
  const uint8_t* level_data(uint32_t face, uint32_t level) const {
    return data.data() + offsets[face * levels + level];
  }
  // Lays out faces x levels for the current format and size and sizes the data.
  void allocate();
};

// Sizes from the device's format table (platform/gpu/gpu_formats.h).
bool d3dx_is_compressed(uint32_t format);
// Bytes per pixel of an uncompressed format (0 for block-compressed and unknown formats).
uint32_t d3dx_format_bytes(uint32_t format);
// Bytes of one packed row (a row of 4 x 4 blocks for DXT formats) and of a whole level.
uint64_t d3dx_row_bytes(uint32_t format, uint32_t width);
uint64_t d3dx_level_bytes(uint32_t format, uint32_t width, uint32_t height);
// Levels of the full chain down to 1 x 1.
uint32_t d3dx_full_chain(uint32_t width, uint32_t height);
// The reason the last failing call of the texture stand-in gave ("TEXTURE\a.dds: mip count 9
// exceeds ..."; the decoders give the reason alone).
const std::string& d3dx_last_error();
// Keeps `reason` as the last error; answers false. For the stand-in's own files.
bool d3dx_fail(std::string reason);

// False, with the reason kept, when a width or height is 0, beyond kMaxTextureSize or beyond the
// limit.
bool d3dx_check_size(int64_t width, int64_t height, const D3dxSizeLimit& limit);

// Decodes by content (DDS magic, BMP "BM", JPEG SOI, otherwise TGA); a file too short for its
// magic but starting with a part of it is taken as a cut file of that kind. False, with the reason
// kept, on a file that is not a texture the loaders take, does not hold what it claims, or is
// larger than `limit`.
bool d3dx_decode_image(const uint8_t* data, size_t size, D3dxImage* out, const D3dxSizeLimit& limit = {});
bool d3dx_decode_dds(const uint8_t* data, size_t size, D3dxImage* out, const D3dxSizeLimit& limit = {});
bool d3dx_decode_tga(const uint8_t* data, size_t size, D3dxImage* out, const D3dxSizeLimit& limit = {});
bool d3dx_decode_bmp(const uint8_t* data, size_t size, D3dxImage* out, const D3dxSizeLimit& limit = {});
// Data that ends before the image does is refused, as in the other formats.
bool d3dx_decode_jpeg(const uint8_t* data, size_t size, D3dxImage* out, const D3dxSizeLimit& limit = {});
