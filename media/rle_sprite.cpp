/*
 * Draws run-length coded sprites by walking their code stream in step with the destination rows.
 * The blit functions pick a pixel size, a direction and a writer, and rle_part does the work: it
 * skips to the first wanted pixel, lets the writer handle each code below RLE_RUN, and skips on to
 * the next row. The cursor keeps its place between rows because a transparent run may cross row
 * ends. Rectangles must lie inside the sprite, since the walk relies on the stream holding every
 * pixel.
 */
#include "media/rle_sprite.h"

#include "media/pixel_format.h"

using namespace pixel_io;

namespace {

// Length of the run at p (p[0] >= 248) and the number of code bytes it takes.
inline uint32_t run_length(const uint8_t* p, int* bytes) {
  if (p[0] == RLE_RUN) {
    *bytes = 2;
    return p[1];
  }
  *bytes = 1;
  return 256u - p[0];
}

// table holds pixels already packed for the destination and needs entries for 0..238. Op codes
// bypass it and change the pixel that is already there.
template <int B, typename Table>
struct OpaqueWriter {
  const Table* table;
  void colour(uint8_t* d, uint8_t code) const {
    if constexpr (B == 2)
      store16(d, table[code]);
    else if constexpr (B == 3)
      store24(d, table[code]);
    else
      store32(d, table[code]);
  }
  void op(uint8_t* d, uint8_t code) const {
    if constexpr (B == 2)
      apply_pixel_op_16(code, d);
    else if constexpr (B == 3)
      apply_pixel_op_24(code, d);
    else
      apply_pixel_op_32(code, d);
  }
};

// Halves both pixels under shift_mask[1] before adding, so no channel carries into the next. The
// low bits are lost: 31 over 31 gives 15 + 15 = 30. The mask must belong to the destination's
// format.
struct HalfWriter {
  const uint16_t* table;
  void colour(uint8_t* d, uint8_t code) const {
    const uint32_t m = blit_state.shift_mask[1];
    store16(d, ((uint32_t(table[code]) >> 1) & m) + ((uint32_t(load16(d)) >> 1) & m));
  }
  void op(uint8_t*, uint8_t) const {}
};

// Op codes go through the table as well, so remap needs 248 entries.
struct RemapWriter {
  const uint8_t* remap;
  void colour(uint8_t* d, uint8_t code) const { *d = remap[code]; }
  void op(uint8_t* d, uint8_t code) const { *d = remap[code]; }
};

// Draws sprite columns sx1..sx2 of rows sy1..sy2 as they lie with the sprite at (x, y).
template <int B, bool Mirror, typename Writer>
void rle_part(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* sprite, int32_t sx1,
              int32_t sy1, int32_t sx2, int32_t sy2, const Writer& writer) {
  blit_state.dest = base;
  if (sy2 < sy1) return;
  const uint32_t width = image_width(sprite);
  const int32_t vw = sx2 - sx1 + 1;
  if (vw <= 0) return;
  RleCursor cur{sprite + 4, 0};
  // When mirrored, column sx2 shows stream column width - 1 - sx2, so drawing starts at the right
  // edge and goes left. With width 10, columns 2..4 and row 0, the skip is 10 - 4 - 1 = 5, and
  // stream columns 5, 6, 7 land on 4, 3, 2.
  rle_skip(cur,
           Mirror ? uint32_t(sy1 + 1) * width - uint32_t(sx2) - 1 : uint32_t(sy1) * width + uint32_t(sx1));
  const intptr_t step = Mirror ? -B : B;
  uint8_t* row_start = at(base, pitch, Mirror ? x + sx2 : x + sx1, y + sy1, B);
  for (int32_t row = sy1; row <= sy2; ++row, row_start += pitch) {
    const bool last = row == sy2;
    uint8_t* d = row_start;
    uint32_t left = uint32_t(vw);
    bool ended_in_run = false;
    while (left > 0) {
      const uint8_t code = *cur.pos;
      if (code < RLE_FIRST_OP) {
        writer.colour(d, code);
      } else if (code < RLE_RUN) {
        writer.op(d, code);
      } else {
        int bytes = 0;
        // An earlier row or skip may have used part of this run, so only the rest counts.
        const uint32_t remaining = run_length(cur.pos, &bytes) - cur.consumed;
        if (remaining < left) {
          cur.pos += bytes;
          cur.consumed = 0;
          left -= remaining;
          d += intptr_t(remaining) * step;
          continue;
        }
        // Nothing more is needed after the last row, and skipping on could read past the end of
        // the stream.
        if (last) return;
        // One skip covers the rest of this row and the columns outside the rectangle, wherever the
        // run ends. With width 10, 4 columns wanted and 2 of them left, it passes 2 + 6 = 8
        // pixels.
        rle_skip(cur, left + width - uint32_t(vw));
        ended_in_run = true;
        break;
      }
      ++cur.pos;
      --left;
      d += step;
    }
    // The row ended on a drawn code, so only the columns outside the rectangle remain to be
    // passed.
    if (!ended_in_run) {
      if (last) return;
      rle_skip(cur, width - uint32_t(vw));
    }
  }
}

// A sprite without rows or columns gets an upper bound of -1, and rle_part returns before reading
// its codes.
template <int B, bool Mirror, typename Writer>
void rle_whole(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* sprite,
               const Writer& writer) {
  rle_part<B, Mirror>(base, pitch, x, y, sprite, 0, 0, image_width(sprite) - 1, image_height(sprite) - 1,
                      writer);
}

}  // namespace

// Moves the cursor on by count pixels, regardless of row ends. It may stop inside a run: from the
// start of the run 248 10, a skip of 4 leaves pos there with consumed 4, and a further 6 moves pos
// 2 bytes on and resets consumed.
void rle_skip(RleCursor& cursor, uint32_t count) {
  while (count > 0) {
    const uint8_t code = *cursor.pos;
    if (code < RLE_RUN) {
      ++cursor.pos;
      --count;
      continue;
    }
    int bytes = 0;
    const uint32_t remaining = run_length(cursor.pos, &bytes) - cursor.consumed;
    // The equal case must finish the run, so that consumed stays below the run's length.
    if (remaining <= count) {
      cursor.pos += bytes;
      count -= remaining;
      cursor.consumed = 0;
    } else {
      cursor.consumed += count;
      count = 0;
    }
  }
}

void blit_rle_16(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* sprite,
                 const uint16_t* table) {
  rle_whole<2, false>(base, pitch, x, y, sprite, OpaqueWriter<2, uint16_t>{table});
}
void blit_rle_24(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* sprite,
                 const uint32_t* table) {
  rle_whole<3, false>(base, pitch, x, y, sprite, OpaqueWriter<3, uint32_t>{table});
}
void blit_rle_32(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* sprite,
                 const uint32_t* table) {
  rle_whole<4, false>(base, pitch, x, y, sprite, OpaqueWriter<4, uint32_t>{table});
}
void blit_rle_mirror_16(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* sprite,
                        const uint16_t* table) {
  rle_whole<2, true>(base, pitch, x, y, sprite, OpaqueWriter<2, uint16_t>{table});
}
void blit_rle_mirror_24(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* sprite,
                        const uint32_t* table) {
  rle_whole<3, true>(base, pitch, x, y, sprite, OpaqueWriter<3, uint32_t>{table});
}
void blit_rle_mirror_32(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* sprite,
                        const uint32_t* table) {
  rle_whole<4, true>(base, pitch, x, y, sprite, OpaqueWriter<4, uint32_t>{table});
}
// sx1..sy2 are sprite coordinates and (x, y) is where the whole sprite's top left corner would
// lie, so clipping a sprite does not shift it.
void blit_rle_part_16(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* sprite, int32_t sx1,
                      int32_t sy1, int32_t sx2, int32_t sy2, const uint16_t* table) {
  rle_part<2, false>(base, pitch, x, y, sprite, sx1, sy1, sx2, sy2, OpaqueWriter<2, uint16_t>{table});
}
void blit_rle_part_24(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* sprite, int32_t sx1,
                      int32_t sy1, int32_t sx2, int32_t sy2, const uint32_t* table) {
  rle_part<3, false>(base, pitch, x, y, sprite, sx1, sy1, sx2, sy2, OpaqueWriter<3, uint32_t>{table});
}
void blit_rle_part_32(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* sprite, int32_t sx1,
                      int32_t sy1, int32_t sx2, int32_t sy2, const uint32_t* table) {
  rle_part<4, false>(base, pitch, x, y, sprite, sx1, sy1, sx2, sy2, OpaqueWriter<4, uint32_t>{table});
}
// sx1..sx2 count columns of the mirrored picture, as seen on the destination.
void blit_rle_part_mirror_16(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* sprite,
                             int32_t sx1, int32_t sy1, int32_t sx2, int32_t sy2, const uint16_t* table) {
  rle_part<2, true>(base, pitch, x, y, sprite, sx1, sy1, sx2, sy2, OpaqueWriter<2, uint16_t>{table});
}
void blit_rle_part_mirror_24(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* sprite,
                             int32_t sx1, int32_t sy1, int32_t sx2, int32_t sy2, const uint32_t* table) {
  rle_part<3, true>(base, pitch, x, y, sprite, sx1, sy1, sx2, sy2, OpaqueWriter<3, uint32_t>{table});
}
void blit_rle_part_mirror_32(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* sprite,
                             int32_t sx1, int32_t sy1, int32_t sx2, int32_t sy2, const uint32_t* table) {
  rle_part<4, true>(base, pitch, x, y, sprite, sx1, sy1, sx2, sy2, OpaqueWriter<4, uint32_t>{table});
}

void blit_rle_half_16(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* sprite,
                      const uint16_t* table) {
  rle_whole<2, false>(base, pitch, x, y, sprite, HalfWriter{table});
}
void blit_rle_half_mirror_16(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* sprite,
                             const uint16_t* table) {
  rle_whole<2, true>(base, pitch, x, y, sprite, HalfWriter{table});
}
void blit_rle_half_part_16(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* sprite,
                           int32_t sx1, int32_t sy1, int32_t sx2, int32_t sy2, const uint16_t* table) {
  rle_part<2, false>(base, pitch, x, y, sprite, sx1, sy1, sx2, sy2, HalfWriter{table});
}
void blit_rle_half_part_mirror_16(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* sprite,
                                  int32_t sx1, int32_t sy1, int32_t sx2, int32_t sy2, const uint16_t* table) {
  rle_part<2, true>(base, pitch, x, y, sprite, sx1, sy1, sx2, sy2, HalfWriter{table});
}

void blit_rle_to8(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* sprite,
                  const uint8_t* remap) {
  rle_whole<1, false>(base, pitch, x, y, sprite, RemapWriter{remap});
}

// Walks the stream from its start, so the cost grows with y; (x, y) must lie inside the sprite.
int32_t sprite_code_at(const uint8_t* sprite, int32_t x, int32_t y) {
  RleCursor cur{sprite + 4, 0};
  rle_skip(cur, uint32_t(y) * image_width(sprite) + uint32_t(x));
  return *cur.pos < RLE_RUN ? *cur.pos : 255;
}
