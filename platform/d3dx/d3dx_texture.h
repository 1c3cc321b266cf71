// Texture creation and loading in the manner of D3DX 8: empty textures adapted to the device, and
// textures and cube maps loaded from DDS, TGA, BMP and JPEG files or their images in memory.
//
// What the loaders take: width and height D3DX_DEFAULT (the file's size; other sizes are not
// rescaled), any mip count (0 or D3DX_DEFAULT: the whole chain; levels the file lacks are made
// by a box filter, except for block-compressed files, which keep the levels they hold), format
// D3DFMT_UNKNOWN (the file's own; R8G8B8 becomes X8R8G8B8) or an uncompressed format to convert
// to. Compressed files stay compressed on the device. Filters, colour keys and palettes are not
// used. A file that does not hold what it claims is refused with D3DXERR_INVALIDDATA; the reason,
// naming the file, is kept for d3dx_last_error (platform/d3dx/d3dx_image.h).
#pragma once

#include <cstdint>
#include <string>

#include "platform/d3dx/d3dx_image.h"
#include "platform/gpu/gpu.h"

inline constexpr uint32_t D3DX_DEFAULT = 0xFFFFFFFF;
inline constexpr GpuResult D3DXERR_INVALIDDATA = gpu_result(0x88760B59);

struct D3dxImageInfo {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t depth = 1;
  uint32_t mip_levels = 0;
  uint32_t format = 0;
  uint32_t resource_type = 0;
  uint32_t image_file_format = 0;
};

// An empty texture; sizes, levels and format are adapted to what the device takes.
GpuResult d3dx_create_texture(GpuDevice* device, uint32_t width, uint32_t height, uint32_t levels,
                              uint32_t usage, uint32_t format, uint32_t pool, GpuTexture** texture);

GpuResult d3dx_create_texture_from_file(GpuDevice* device, const char* path, GpuTexture** texture);
GpuResult d3dx_create_texture_from_file_ex(GpuDevice* device, const char* path, uint32_t width,
                                           uint32_t height, uint32_t mip_levels, uint32_t usage,
                                           uint32_t format, uint32_t pool, uint32_t filter,
                                           uint32_t mip_filter, uint32_t colour_key, D3dxImageInfo* info,
                                           void* palette, GpuTexture** texture);
// `name` is used in error texts only.
GpuResult d3dx_create_texture_from_file_in_memory(GpuDevice* device, const void* data, uint32_t size,
                                                  GpuTexture** texture, const char* name = nullptr);
GpuResult d3dx_create_texture_from_file_in_memory_ex(GpuDevice* device, const void* data, uint32_t size,
                                                     uint32_t width, uint32_t height, uint32_t mip_levels,
                                                     uint32_t usage, uint32_t format, uint32_t pool,
                                                     uint32_t filter, uint32_t mip_filter,
                                                     uint32_t colour_key, D3dxImageInfo* info, void* palette,
                                                     GpuTexture** texture, const char* name = nullptr);

GpuResult d3dx_create_cube_texture_from_file(GpuDevice* device, const char* path, GpuCubeTexture** texture);
GpuResult d3dx_create_cube_texture_from_file_ex(GpuDevice* device, const char* path, uint32_t size,
                                                uint32_t mip_levels, uint32_t usage, uint32_t format,
                                                uint32_t pool, uint32_t filter, uint32_t mip_filter,
                                                uint32_t colour_key, D3dxImageInfo* info, void* palette,
                                                GpuCubeTexture** texture);
GpuResult d3dx_create_cube_texture_from_file_in_memory(GpuDevice* device, const void* data, uint32_t size,
                                                       GpuCubeTexture** texture, const char* name = nullptr);
GpuResult d3dx_create_cube_texture_from_file_in_memory_ex(
    GpuDevice* device, const void* data, uint32_t size, uint32_t edge, uint32_t mip_levels, uint32_t usage,
    uint32_t format, uint32_t pool, uint32_t filter, uint32_t mip_filter, uint32_t colour_key,
    D3dxImageInfo* info, void* palette, GpuCubeTexture** texture, const char* name = nullptr);
