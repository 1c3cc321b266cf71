// Clip-plane pixel shaders: on devices with pixel shaders but no user clip planes, geometry of the
// shader-only skinned format (7) is clipped by a small shader that kills the pixels behind the
// plane. The clip-plane vertex fragment writes the plane distance into texture coordinate set 1.
// Shaders are loaded from "SHADER\clip_at.pso" and "SHADER\clip_am.pso" on first use and kept by
// stage mode.
#pragma once

#include <cstdint>

class PixelShaderCache {
 public:
  struct Entry {
    uint32_t key;     // the stage mode the shader was made for
    uint32_t handle;  // the device's pixel shader
  };

  PixelShaderCache();
  ~PixelShaderCache();
  PixelShaderCache(const PixelShaderCache&) = delete;
  PixelShaderCache& operator=(const PixelShaderCache&) = delete;

  // The clip shader for a vertex format and stage mode, or null when none applies.
  Entry* get_clip_shader(uint8_t format, uint32_t stage_mode);
  // Pixel shader constant 0: white, or the texture factor with `tinted`.
  void set_constants(const Entry* entry, int tinted);
  // Deletes the shaders (before a device reset); they load again on demand.
  void release();
  void destroy();

  // The shader file of a stage mode, or null.
  static const char* file_for(uint32_t stage_mode);

  Entry** entries;
  int32_t capacity;
  int32_t count;
};
