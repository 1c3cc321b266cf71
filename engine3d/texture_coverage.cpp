/*
 * Sorts each 4 x 4 block of a texture's level 0 by its alpha and builds two summed-area tables,
 * one counting transparent blocks and one counting opaque blocks. build() decodes the texels,
 * folds them into block kinds and hands these to set_blocks(). A query then wraps its rectangle
 * into at most four pieces and compares each piece's block count with its area. texture_coverage()
 * keeps the result on the texture, keyed by its content version. Answers lean towards false: a
 * rectangle that touches a mixed block fails even when its own texels would qualify.
 */
#include "engine3d/texture_coverage.h"

#include <algorithm>
#include <memory>

#include "engine3d/texture.h"
#include "engine3d/texture_2d.h"
#include "platform/gpu/gpu.h"

namespace {

using Kinds = std::vector<uint8_t>;

// Alpha of one texel: 0, 255, or something between (any other value).
enum Alpha : uint8_t { ZERO, FULL, BETWEEN };

Alpha of_byte(uint8_t a) {
  return a == 0 ? ZERO : a == 255 ? FULL : BETWEEN;
}

// Folds one texel into its block's kind (blocks start as "unset" = 3).
void fold(uint8_t& kind, Alpha a) {
  // The numbers match TextureCoverage::Kind. A block keeps its kind only while its texels agree,
  // and 0 is final: FULL, FULL, ZERO take it from 3 to 2, 2 and then 0.
  const uint8_t k = a == ZERO ? 1 : a == FULL ? 2 : 0;
  kind = kind == 3 ? k : kind == k ? k : 0;
}

// The alpha of texel i (0..15) of a DXT block.
Alpha dxt_alpha(uint32_t format, const uint8_t* b, int i) {
  switch (format) {
    case D3DFMT_DXT1: {
      const uint32_t c0 = uint32_t(b[0] | b[1] << 8), c1 = uint32_t(b[2] | b[3] << 8);
      const uint32_t bits = uint32_t(b[4] | b[5] << 8 | b[6] << 16) | uint32_t(b[7]) << 24;
      // DXT1 has a transparent code only when the first colour value is not greater than the
      // second; index 3 then means alpha 0. Otherwise index 3 is an ordinary opaque colour.
      return c0 <= c1 && (bits >> (2 * i) & 3) == 3 ? ZERO : FULL;
    }
    case D3DFMT_DXT2:
    case D3DFMT_DXT3: {
      // Two texels share a byte, the even one in the low half: texel 5 reads the high half of
      // b[2].
      const uint8_t v = uint8_t(b[i / 2] >> (4 * (i & 1)) & 15);
      return v == 0 ? ZERO : v == 15 ? FULL : BETWEEN;
    }
    default: {  // DXT4, DXT5
      const uint8_t a0 = b[0], a1 = b[1];
      uint64_t bits = 0;
      // The sixteen 3-bit indices are packed lowest bits first and may straddle bytes, so the six
      // bytes are joined first: texel 2 takes bits 6 to 8.
      for (int k = 0; k < 6; ++k) bits |= uint64_t(b[2 + k]) << (8 * k);
      const uint32_t index = uint32_t(bits >> (3 * i) & 7);
      if (index == 0) return of_byte(a0);
      if (index == 1) return of_byte(a1);
      // With a0 <= a1 the block interpolates only four values, and indices 6 and 7 stand for
      // exactly 0 and 255.
      if (a0 <= a1 && index == 6) return ZERO;
      if (a0 <= a1 && index == 7) return FULL;
      // Between two end values: exact only when they are the same.
      return a0 == a1 ? of_byte(a0) : BETWEEN;
    }
  }
}

bool is_dxt(uint32_t format) {
  return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 || format == D3DFMT_DXT4 ||
         format == D3DFMT_DXT5;
}

// Bytes of an uncompressed texel, 0 for a format without alpha read here, -1 unknown.
int texel_bytes(uint32_t format) {
  switch (format) {
    case D3DFMT_A8R8G8B8:
      return 4;
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
      return 2;
    case D3DFMT_A8:
      return 1;
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_X4R4G4B4:
      return 0;
    default:
      return -1;
  }
}

// Texels are little-endian, so the alpha bits sit at the top of the last byte: p[3] of four bytes,
// p[1] of two.
Alpha texel_alpha(uint32_t format, const uint8_t* p) {
  switch (format) {
    case D3DFMT_A8R8G8B8:
      return of_byte(p[3]);
    case D3DFMT_A1R5G5B5:
      return p[1] & 0x80 ? FULL : ZERO;
    case D3DFMT_A4R4G4B4: {
      const uint8_t v = uint8_t(p[1] >> 4);
      return v == 0 ? ZERO : v == 15 ? FULL : BETWEEN;
    }
    default:  // A8
      return of_byte(p[0]);
  }
}

// Up to two ranges inside [0, size) that [lo, hi] covers when it wraps around.
int wrap(int lo, int hi, int size, int out[2][2]) {
  // A range at least as long as the texture touches every position, wherever it starts.
  if (hi - lo + 1 >= size) {
    out[0][0] = 0;
    out[0][1] = size - 1;
    return 1;
  }
  // The remainder of a negative number is negative in C++, so size is added before the second
  // modulo. With size 64, the range -3 to 2 becomes 61 to 2, which is split into 61 to 63 and 0 to
  // 2.
  lo = ((lo % size) + size) % size;
  hi = ((hi % size) + size) % size;
  if (lo <= hi) {
    out[0][0] = lo;
    out[0][1] = hi;
    return 1;
  }
  out[0][0] = lo;
  out[0][1] = size - 1;
  out[1][0] = 0;
  out[1][1] = hi;
  return 2;
}

}  // namespace

bool TextureCoverage::build(GpuTexture* texture) {
  GpuSurfaceDesc d;
  if (!texture || gpu_failed(texture->get_level_desc(0, &d)) || d.width == 0 || d.height == 0) return false;
  const bool dxt = is_dxt(d.format);
  const int bytes = dxt ? 0 : texel_bytes(d.format);
  if (!dxt && bytes < 0) return false;
  width = int(d.width);
  height = int(d.height);
  // Rounded up, so a width of 10 gives 3 blocks, the last only partly inside the level.
  blocks_x_ = (width + BLOCK - 1) / BLOCK;
  blocks_y_ = (height + BLOCK - 1) / BLOCK;
  // 3 marks a block that has met no texel yet. Each block has at least one texel inside the level,
  // so none is still 3 after the loops. Formats without alpha start as OPAQUE and need no lock.
  Kinds kinds(size_t(blocks_x_) * size_t(blocks_y_), bytes == 0 && !dxt ? OPAQUE : 3);
  if (dxt || bytes > 0) {
    GpuLockedRect r;
    if (gpu_failed(texture->lock_rect(0, &r, nullptr, D3DLOCK_READONLY))) return false;
    const auto* bits = static_cast<const uint8_t*>(r.bits);
    if (dxt) {
      const size_t block_bytes = d.format == D3DFMT_DXT1 ? 8 : 16;
      for (int by = 0; by < blocks_y_; ++by)
        for (int bx = 0; bx < blocks_x_; ++bx) {
          // For DXT formats the pitch is the size of a row of blocks, not of a row of texels, so
          // it is multiplied by by.
          const uint8_t* b = bits + size_t(by) * size_t(r.pitch) + size_t(bx) * block_bytes;
          uint8_t& kind = kinds[size_t(by) * size_t(blocks_x_) + size_t(bx)];
          for (int i = 0; i < 16; ++i) {
            // Texels past the edge of a small level are not sampled.
            if (bx * BLOCK + i % 4 >= width || by * BLOCK + i / 4 >= height) continue;
            fold(kind, dxt_alpha(d.format, b, i));
          }
        }
    } else {
      for (int y = 0; y < height; ++y) {
        const uint8_t* row = bits + size_t(y) * size_t(r.pitch);
        for (int x = 0; x < width; ++x)
          fold(kinds[size_t(y / BLOCK) * size_t(blocks_x_) + size_t(x / BLOCK)],
               texel_alpha(d.format, row + size_t(x) * size_t(bytes)));
      }
    }
    texture->unlock_rect(0);
  }
  set_blocks(kinds);
  return true;
}

void TextureCoverage::set_blocks(const Kinds& kinds) {
  // One extra row and column of zeros stand before the blocks, so the sums at the top and left
  // edges need no special case.
  const size_t stride = size_t(blocks_x_) + 1;
  transparent_sums_.assign(stride * (size_t(blocks_y_) + 1), 0);
  opaque_sums_.assign(transparent_sums_.size(), 0);
  for (int y = 0; y < blocks_y_; ++y)
    for (int x = 0; x < blocks_x_; ++x) {
      const uint8_t k = kinds[size_t(y) * size_t(blocks_x_) + size_t(x)];
      const size_t at = (size_t(y) + 1) * stride + size_t(x) + 1;
      // Entry at counts the blocks from the origin through (x, y). The sums up and left both
      // contain corner, so it is subtracted once.
      const size_t up = size_t(y) * stride + size_t(x) + 1, left = at - 1, corner = up - 1;
      transparent_sums_[at] =
          (k == TRANSPARENT) + transparent_sums_[up] + transparent_sums_[left] - transparent_sums_[corner];
      opaque_sums_[at] = (k == OPAQUE) + opaque_sums_[up] + opaque_sums_[left] - opaque_sums_[corner];
    }
}

int32_t TextureCoverage::blocks_in(const std::vector<int32_t>& sums, int bx1, int by1, int bx2,
                                   int by2) const {
  const size_t stride = size_t(blocks_x_) + 1;
  auto at = [&](int x, int y) { return sums[size_t(y) * stride + size_t(x)]; };
  // The inclusive end needs + 1 because of the zero border. Blocks 1 to 2 across and 0 to 1 down
  // give at(3, 2) - at(1, 2) - at(3, 0) + at(1, 0).
  return at(bx2 + 1, by2 + 1) - at(bx1, by2 + 1) - at(bx2 + 1, by1) + at(bx1, by1);
}

bool TextureCoverage::all(const std::vector<int32_t>& sums, int x1, int y1, int x2, int y2) const {
  // Empty sums mean that nothing has been built. An inverted rectangle is also refused, rather
  // than being true for want of texels.
  if (sums.empty() || x2 < x1 || y2 < y1) return false;
  int xs[2][2], ys[2][2];
  const int nx = wrap(x1, x2, width, xs), ny = wrap(y1, y2, height, ys);
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j) {
      // wrap() leaves no negative values, so the division rounds down to the right block: texels 3
      // to 9 cover blocks 0 to 2, and all three must count.
      const int bx1 = xs[i][0] / BLOCK, bx2 = xs[i][1] / BLOCK, by1 = ys[j][0] / BLOCK,
                by2 = ys[j][1] / BLOCK;
      if (blocks_in(sums, bx1, by1, bx2, by2) != (bx2 - bx1 + 1) * (by2 - by1 + 1)) return false;
    }
  return true;
}

bool TextureCoverage::transparent(int x1, int y1, int x2, int y2) const {
  return all(transparent_sums_, x1, y1, x2, y2);
}

bool TextureCoverage::opaque(int x1, int y1, int x2, int y2) const {
  return all(opaque_sums_, x1, y1, x2, y2);
}

const TextureCoverage* texture_coverage(Texture& t) {
  if (t.coverage_version == t.content_version) return t.coverage.get();
  // Recorded before the attempt, so a null result is remembered too and is not tried again until
  // the content version changes.
  t.coverage_version = t.content_version;
  // The texture owns the coverage, so a pointer returned for earlier contents is dead from here
  // on.
  t.coverage.reset();
  auto* t2 = t.kind == Texture::TWO_D ? dynamic_cast<Texture2D*>(&t) : nullptr;
  if (!t2 || !t2->texture || !t.is_loaded()) return nullptr;
  auto c = std::make_unique<TextureCoverage>();
  if (c->build(t2->texture)) t.coverage = std::move(c);
  return t.coverage.get();
}
