// Which parts of a texture's level 0 are fully transparent (alpha 0) or fully opaque (alpha 255),
// kept per block of 4 x 4 texels as running sums, so that any texel rectangle is answered at once.
// The 2D renderer leaves out what such texels cannot change. Formats: DXT1 to DXT5, A8R8G8B8, A8,
// A1R5G5B5, A4R4G4B4, and the formats without alpha (opaque throughout); others have no coverage.
// A texel whose alpha is interpolated between two different DXT end values counts as neither.
#pragma once

#include <cstdint>
#include <vector>

class GpuTexture;
class Texture;

class TextureCoverage {
 public:
  static constexpr int BLOCK = 4;

  // Reads level 0; false for a format without known alpha or a level that cannot be read.
  bool build(GpuTexture* texture);
  // Whether every texel of the inclusive rectangle has alpha 0 (transparent) or 255 (opaque).
  // Coordinates outside the texture wrap around it, as a repeating texture samples.
  bool transparent(int x1, int y1, int x2, int y2) const;
  bool opaque(int x1, int y1, int x2, int y2) const;

  int width = 0, height = 0;

 private:
  enum Kind : uint8_t { PARTIAL = 0, TRANSPARENT = 1, OPAQUE = 2 };
  void set_blocks(const std::vector<uint8_t>& kinds);
  bool all(const std::vector<int32_t>& sums, int x1, int y1, int x2, int y2) const;
  int32_t blocks_in(const std::vector<int32_t>& sums, int bx1, int by1, int bx2, int by2) const;

  int blocks_x_ = 0, blocks_y_ = 0;
  std::vector<int32_t> transparent_sums_, opaque_sums_;  // (blocks_x_ + 1) x (blocks_y_ + 1)
};

// The coverage of a 2D texture's current contents, built when first asked after they changed; null
// when the texture has none.
const TextureCoverage* texture_coverage(Texture& texture);
