/*
 * Draws palette images, native images, diamond tiles, 1-bit masks and images with a level per
 * pixel onto surfaces of 2, 3 or 4 bytes per pixel. The public functions only choose template
 * arguments; the loops live in the templates above them, where pixel size, transparency and
 * mirroring are settled at compile time. Every blit records the surface base in blit_state.dest
 * before it draws. None of them clips against the surface, so the caller must pass a position and
 * a part that fit. Source pictures start with a 4-byte header, followed by rows without padding.
 */
#include "media/image_blit.h"

#include <algorithm>

#include "media/pixel_format.h"

using namespace pixel_io;

namespace {

// Any B other than 2 or 3 is stored as 4 bytes, so B must match the pixel size of the surface.
template <int B>
inline void put_px(uint8_t* d, uint32_t v) {
  if constexpr (B == 2)
    store16(d, v);
  else if constexpr (B == 3)
    store24(d, v);
  else
    store32(d, v);
}

// The counterpart of put_px(); compose() uses it to carry background pixels over unconverted.
template <int B>
inline uint32_t get_px(const uint8_t* d) {
  if constexpr (B == 2)
    return load16(d);
  else if constexpr (B == 3)
    return load24(d);
  else
    return load32(d);
}

// Palette image part: the family every palette routine belongs to.
template <int B, bool Keyed, bool Mirror, typename Table>
void palette_part(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image, int32_t sx1,
                  int32_t sy1, int32_t sx2, int32_t sy2, const Table* table) {
  blit_state.dest = base;
  const int32_t w = image_width(image);
  const int32_t vw = sx2 - sx1 + 1;
  const int32_t rows = sy2 - sy1 + 1;
  // The corners are inclusive, so sx2 = sx1 - 1 is the empty part and draws nothing.
  if (vw <= 0 || rows <= 0) return;
  // The part is given in columns as they appear on the surface, also when mirrored. Surface column
  // c then shows source column w - 1 - c, so the source is read forwards while the surface is
  // written backwards. With w = 10 and columns 2 to 4, source columns 5, 6 and 7 land on x + 4, x
  // + 3 and x + 2.
  const uint8_t* src = image + 4 + intptr_t(sy1) * w + (Mirror ? w - 1 - sx2 : sx1);
  // x and y place the whole image, not the part, so parts drawn with the same x and y join up into
  // the full picture.
  uint8_t* dst = at(base, pitch, Mirror ? x + sx2 : x + sx1, y + sy1, B);
  const intptr_t step = Mirror ? -B : B;
  for (int32_t r = 0; r < rows; ++r) {
    uint8_t* d = dst;
    for (int32_t i = 0; i < vw; ++i, d += step) {
      uint8_t index = src[i];
      // Index 255 leaves the surface pixel as it is; `continue` still runs the loop's step, so d
      // keeps pace with i.
      if (Keyed && index == 255) continue;
      put_px<B>(d, table[index]);
    }
    src += w;
    dst += pitch;
  }
}

template <int B, bool Keyed, bool Mirror, typename Table>
void palette_whole(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image,
                   const Table* table) {
  palette_part<B, Keyed, Mirror>(base, pitch, x, y, image, 0, 0, image_width(image) - 1,
                                 image_height(image) - 1, table);
}

// Writes every pixel of the image's rectangle: index 255 takes the background pixel, other indexes
// go through the table. Unlike with the keyed blits, nothing the surface held there before shows
// through. The background must have the surface's pixel size but may have its own pitch.
template <int B, typename Table>
void compose(uint8_t* base, int32_t pitch, const uint8_t* background, int32_t background_pitch, int32_t x,
             int32_t y, const uint8_t* image, const Table* table) {
  blit_state.dest = base;
  const int32_t w = image_width(image), h = image_height(image);
  const uint8_t* src = image + 4;
  for (int32_t j = 0; j < h; ++j) {
    uint8_t* d = at(base, pitch, x, y + j, B);
    // The background is addressed with the surface's x and y, so it must cover the same place and
    // not just the size of the image.
    const uint8_t* bg = background + intptr_t(y + j) * background_pitch + intptr_t(x) * B;
    for (int32_t i = 0; i < w; ++i, d += B, bg += B) {
      uint8_t index = *src++;
      put_px<B>(d, index == 255 ? get_px<B>(bg) : table[index]);
    }
  }
}

// The two halves of a row number always add up to it: row 3 splits into 1 here and 2 from
// ceil_half().
inline int32_t floor_half(int32_t v) {
  return v >> 1;
}
inline int32_t ceil_half(int32_t v) {
  return (v + 1) >> 1;
}

// Shears a rectangular tile into a diamond. Along a source row each pixel moves one to the right,
// and one down after every second pixel. From one source row to the next the start moves by turns
// one down and two to the left. For a tile of 4 rows the rows start at (2, 0), (2, 1), (0, 1) and
// (0, 2) relative to x and y.
template <int B, typename Table>
void diamond_part(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* tile, int32_t cx1,
                  int32_t cy1, int32_t cx2, int32_t cy2, const Table* table, bool clip) {
  blit_state.dest = base;
  const int32_t w = image_width(tile), h = image_height(tile);
  // The first row starts this far right so that the last one starts exactly at x: 4 rows give 3 &
  // ~1 = 2, and 5 rows give 4.
  const int32_t off = (h - 1) & ~1;
  for (int32_t r = 0; r < h; ++r) {
    const int32_t fr = floor_half(r), cr = ceil_half(r);
    int32_t j0 = 0, j1 = w;
    if (clip) {
      // These bounds solve the position formula below for j, so that the loop needs no test per
      // pixel. The clip rectangle is inclusive and relative to x and y. With off = 2, r = 1, w =
      // 8, columns 3 to 6 and rows 2 to 3, j0 is max(1, 2, 0) = 2 and j1 is min(5, 6, 8) = 5.
      // Pixels 2 to 4 then land on columns 4 to 6 in rows 2, 2 and 3. When j0 reaches j1, the row
      // draws nothing.
      j0 = std::max({cx1 - off + 2 * fr, 2 * (cy1 - cr), 0});
      j1 = std::min({cx2 - off + 2 * fr + 1, 2 * (cy2 - cr + 1), w});
    }
    const uint8_t* src = tile + 4 + intptr_t(r) * w;
    for (int32_t j = j0; j < j1; ++j) {
      put_px<B>(at(base, pitch, x + off + j - 2 * fr, y + cr + floor_half(j), B), table[src[j]]);
    }
  }
}

// Copies pixels that are already in the surface's format, so no table is involved. As in
// palette_part(), the part is inclusive and x and y place the whole image.
template <int B, bool Keyed>
void native_part(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image, int32_t sx1,
                 int32_t sy1, int32_t sx2, int32_t sy2) {
  blit_state.dest = base;
  const int32_t w = image_width(image);
  const int32_t vw = sx2 - sx1 + 1;
  if (vw <= 0) return;
  for (int32_t r = sy1; r <= sy2; ++r) {
    const uint8_t* src = image + 4 + (intptr_t(r) * w + sx1) * B;
    uint8_t* d = at(base, pitch, x + sx1, y + r, B);
    if constexpr (Keyed) {
      for (int32_t i = 0; i < vw; ++i) {
        // The keyed branch reads and writes 2-byte pixels whatever B says, so Keyed may only be
        // combined with B = 2. The transparent value is the pixel 0 here, not index 255.
        uint32_t v = load16(src + 2 * i);
        if (v != 0) store16(d + 2 * i, v);
      }
    } else {
      std::copy(src, src + intptr_t(vw) * B, d);
    }
  }
}

template <int B, bool Keyed>
void native_whole(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image) {
  native_part<B, Keyed>(base, pitch, x, y, image, 0, 0, image_width(image) - 1, image_height(image) - 1);
}

// Paints one fixed pixel value wherever the mask has a set bit and leaves the surface alone
// elsewhere.
template <int B>
void mask_blit(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* mask, uint32_t value) {
  blit_state.dest = base;
  const int32_t w = image_width(mask), h = image_height(mask);
  const uint8_t* bits = mask + 4;
  // The bit counter runs on from row to row and must not be reset or rounded up: in a mask 10
  // pixels wide, the second row starts at bit 10, which is bit 2 of byte 1.
  uint32_t bit = 0;
  for (int32_t j = 0; j < h; ++j) {
    uint8_t* d = at(base, pitch, x, y + j, B);
    for (int32_t i = 0; i < w; ++i, d += B, ++bit) {
      if (bits[bit >> 3] >> (bit & 7) & 1) put_px<B>(d, value);
    }
  }
}

// Blends onto a 2-byte surface. An image pixel is two bytes, a palette index and then a level
// byte, which LevelShift scales down to a level n. The table holds nine rows of 256 colours, 2304
// entries, and row n supplies what is added to the surface pixel after that has been shifted right
// by n.
template <bool Mirror, int LevelShift>
void alpha_part(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image, int32_t sx1,
                int32_t sy1, int32_t sx2, int32_t sy2, const uint16_t* levels) {
  blit_state.dest = base;
  const int32_t w = image_width(image);
  const int32_t vw = sx2 - sx1 + 1;
  if (vw <= 0) return;
  const intptr_t step = Mirror ? -2 : 2;
  for (int32_t r = sy1; r <= sy2; ++r) {
    // Mirroring works as in palette_part(), with the source offset doubled because a pixel takes
    // two bytes.
    const uint8_t* src = image + 4 + (intptr_t(r) * w + (Mirror ? w - 1 - sx2 : sx1)) * 2;
    uint8_t* d = at(base, pitch, Mirror ? x + sx2 : x + sx1, y + r, 2);
    for (int32_t i = 0; i < vw; ++i, d += step, src += 2) {
      const uint32_t index = src[0];
      // Levels run 0..8; larger level bytes are treated as 8 so the table row stays in range.
      const uint32_t n = std::min<uint32_t>(uint32_t(src[1]) >> LevelShift, 8);
      const uint32_t dv = load16(d);
      // For index 7 at level 3 the entry is 3 * 256 + 7 = 775, and the surface pixel counts for an
      // eighth. The mask has to remove bits that the shift pushes from one channel into the next.
      // The sum is not checked for overflow, so the table's colours must leave room for the
      // surface's share.
      store16(d, levels[n * 256 + index] + ((dv >> n) & blit_state.shift_mask[n]));
    }
  }
}

template <bool Mirror, int LevelShift>
void alpha_whole(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image,
                 const uint16_t* levels) {
  alpha_part<Mirror, LevelShift>(base, pitch, x, y, image, 0, 0, image_width(image) - 1,
                                 image_height(image) - 1, levels);
}

}  // namespace

// Defines a public function that draws the whole image. The table type T must go with B: 16-bit
// entries for 2-byte pixels, 32-bit entries for 3 and 4 bytes.
#define PAL_WHOLE(name, B, keyed, mirror, T)                                                            \
  void name(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image, const T* table) { \
    palette_whole<B, keyed, mirror>(base, pitch, x, y, image, table);                                   \
  }
// The same for a part of the image, with inclusive corners in image coordinates.
#define PAL_PART(name, B, keyed, mirror, T)                                                        \
  void name(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image, int32_t sx1, \
            int32_t sy1, int32_t sx2, int32_t sy2, const T* table) {                               \
    palette_part<B, keyed, mirror>(base, pitch, x, y, image, sx1, sy1, sx2, sy2, table);           \
  }

PAL_WHOLE(blit_image8_16, 2, false, false, uint16_t)
PAL_WHOLE(blit_image8_24, 3, false, false, uint32_t)
PAL_WHOLE(blit_image8_32, 4, false, false, uint32_t)
PAL_WHOLE(blit_image8_mirror_16, 2, false, true, uint16_t)
PAL_WHOLE(blit_image8_mirror_24, 3, false, true, uint32_t)
PAL_WHOLE(blit_image8_mirror_32, 4, false, true, uint32_t)
PAL_PART(blit_image8_part_16, 2, false, false, uint16_t)
PAL_PART(blit_image8_part_24, 3, false, false, uint32_t)
PAL_PART(blit_image8_part_32, 4, false, false, uint32_t)
PAL_PART(blit_image8_part_mirror_16, 2, false, true, uint16_t)
PAL_PART(blit_image8_part_mirror_24, 3, false, true, uint32_t)
PAL_PART(blit_image8_part_mirror_32, 4, false, true, uint32_t)
PAL_WHOLE(blit_sprite_keyed_16, 2, true, false, uint16_t)
PAL_WHOLE(blit_sprite_keyed_24, 3, true, false, uint32_t)
PAL_WHOLE(blit_sprite_keyed_32, 4, true, false, uint32_t)
PAL_WHOLE(blit_sprite_keyed_mirror_16, 2, true, true, uint16_t)
PAL_WHOLE(blit_sprite_keyed_mirror_24, 3, true, true, uint32_t)
PAL_WHOLE(blit_sprite_keyed_mirror_32, 4, true, true, uint32_t)
PAL_PART(blit_sprite_keyed_part_16, 2, true, false, uint16_t)
PAL_PART(blit_sprite_keyed_part_24, 3, true, false, uint32_t)
PAL_PART(blit_sprite_keyed_part_32, 4, true, false, uint32_t)
PAL_PART(blit_sprite_keyed_part_mirror_16, 2, true, true, uint16_t)
PAL_PART(blit_sprite_keyed_part_mirror_24, 3, true, true, uint32_t)
PAL_PART(blit_sprite_keyed_part_mirror_32, 4, true, true, uint32_t)

#undef PAL_WHOLE
#undef PAL_PART

void compose_sprite_16(uint8_t* base, int32_t pitch, const uint8_t* background, int32_t background_pitch,
                       int32_t x, int32_t y, const uint8_t* image, const uint16_t* table) {
  compose<2>(base, pitch, background, background_pitch, x, y, image, table);
}
void compose_sprite_24(uint8_t* base, int32_t pitch, const uint8_t* background, int32_t background_pitch,
                       int32_t x, int32_t y, const uint8_t* image, const uint32_t* table) {
  compose<3>(base, pitch, background, background_pitch, x, y, image, table);
}
void compose_sprite_32(uint8_t* base, int32_t pitch, const uint8_t* background, int32_t background_pitch,
                       int32_t x, int32_t y, const uint8_t* image, const uint32_t* table) {
  compose<4>(base, pitch, background, background_pitch, x, y, image, table);
}

void blit_diamond_16(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* tile,
                     const uint16_t* table) {
  // The four zeros are ignored, because the clip flag is false.
  diamond_part<2>(base, pitch, x, y, tile, 0, 0, 0, 0, table, false);
}
void blit_diamond_24(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* tile,
                     const uint32_t* table) {
  diamond_part<3>(base, pitch, x, y, tile, 0, 0, 0, 0, table, false);
}
void blit_diamond_32(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* tile,
                     const uint32_t* table) {
  diamond_part<4>(base, pitch, x, y, tile, 0, 0, 0, 0, table, false);
}
// The clip rectangle moves with the tile, so a caller with limits in surface coordinates has to
// subtract x and y first.
void blit_diamond_part_16(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* tile,
                          int32_t cx1, int32_t cy1, int32_t cx2, int32_t cy2, const uint16_t* table) {
  diamond_part<2>(base, pitch, x, y, tile, cx1, cy1, cx2, cy2, table, true);
}
void blit_diamond_part_24(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* tile,
                          int32_t cx1, int32_t cy1, int32_t cx2, int32_t cy2, const uint32_t* table) {
  diamond_part<3>(base, pitch, x, y, tile, cx1, cy1, cx2, cy2, table, true);
}
void blit_diamond_part_32(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* tile,
                          int32_t cx1, int32_t cy1, int32_t cx2, int32_t cy2, const uint32_t* table) {
  diamond_part<4>(base, pitch, x, y, tile, cx1, cy1, cx2, cy2, table, true);
}

void put_image_16(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image) {
  native_whole<2, false>(base, pitch, x, y, image);
}
void put_image_24(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image) {
  native_whole<3, false>(base, pitch, x, y, image);
}
void put_image_32(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image) {
  native_whole<4, false>(base, pitch, x, y, image);
}
void put_image_part_16(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image, int32_t sx1,
                       int32_t sy1, int32_t sx2, int32_t sy2) {
  native_part<2, false>(base, pitch, x, y, image, sx1, sy1, sx2, sy2);
}
void put_image_part_24(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image, int32_t sx1,
                       int32_t sy1, int32_t sx2, int32_t sy2) {
  native_part<3, false>(base, pitch, x, y, image, sx1, sy1, sx2, sy2);
}
void put_image_part_32(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image, int32_t sx1,
                       int32_t sy1, int32_t sx2, int32_t sy2) {
  native_part<4, false>(base, pitch, x, y, image, sx1, sy1, sx2, sy2);
}
// Keyed native images exist for 2-byte pixels only, in line with the 16-bit loop of native_part().
void put_image_keyed_16(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image) {
  native_whole<2, true>(base, pitch, x, y, image);
}
void put_image_keyed_part_16(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image,
                             int32_t sx1, int32_t sy1, int32_t sx2, int32_t sy2) {
  native_part<2, true>(base, pitch, x, y, image, sx1, sy1, sx2, sy2);
}

// The value is stored as it is, so it must already be in the surface's pixel format.
void blit_mask_16(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* mask, uint32_t value) {
  mask_blit<2>(base, pitch, x, y, mask, value);
}
void blit_mask_24(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* mask, uint32_t value) {
  mask_blit<3>(base, pitch, x, y, mask, value);
}
void blit_mask_32(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* mask, uint32_t value) {
  mask_blit<4>(base, pitch, x, y, mask, value);
}

// Here the level byte is the level itself, 0 to 8.
void blit_alpha_16(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image,
                   const uint16_t* levels) {
  alpha_whole<false, 0>(base, pitch, x, y, image, levels);
}
void blit_alpha_mirror_16(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image,
                          const uint16_t* levels) {
  alpha_whole<true, 0>(base, pitch, x, y, image, levels);
}
void blit_alpha_part_16(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image, int32_t sx1,
                        int32_t sy1, int32_t sx2, int32_t sy2, const uint16_t* levels) {
  alpha_part<false, 0>(base, pitch, x, y, image, sx1, sy1, sx2, sy2, levels);
}
void blit_alpha_part_mirror_16(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image,
                               int32_t sx1, int32_t sy1, int32_t sx2, int32_t sy2, const uint16_t* levels) {
  alpha_part<true, 0>(base, pitch, x, y, image, sx1, sy1, sx2, sy2, levels);
}
// The alpha2 functions halve the level byte first, so two neighbouring values share a level: 6 and
// 7 both give 3, and 16 is the first to reach 8.
void blit_alpha2_16(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image,
                    const uint16_t* levels) {
  alpha_whole<false, 1>(base, pitch, x, y, image, levels);
}
void blit_alpha2_mirror_16(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image,
                           const uint16_t* levels) {
  alpha_whole<true, 1>(base, pitch, x, y, image, levels);
}
void blit_alpha2_part_16(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image,
                         int32_t sx1, int32_t sy1, int32_t sx2, int32_t sy2, const uint16_t* levels) {
  alpha_part<false, 1>(base, pitch, x, y, image, sx1, sy1, sx2, sy2, levels);
}
void blit_alpha2_part_mirror_16(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* image,
                                int32_t sx1, int32_t sy1, int32_t sx2, int32_t sy2, const uint16_t* levels) {
  alpha_part<true, 1>(base, pitch, x, y, image, sx1, sy1, sx2, sy2, levels);
}

// Packs a palette of 256 three-byte entries, 768 bytes in all, into 32-bit values with full alpha.
// The first byte of an entry goes to bits 16 to 23 and the last to the lowest bits, without
// scaling: 16, 32, 48 becomes 0xFF102030.
void build_argb_table(const uint8_t* palette, uint32_t* table, int transparent) {
  for (int i = 0; i < 256; ++i)
    table[i] = 0xFF000000u + (uint32_t(palette[3 * i]) << 16) + (uint32_t(palette[3 * i + 1]) << 8) +
               palette[3 * i + 2];
  // Only the alpha of entry 255 is cleared; its colour bits stay.
  if (transparent) table[255] &= 0x00FFFFFF;
}
