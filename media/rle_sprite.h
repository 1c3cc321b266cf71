// Run-length coded sprites: u16 width, u16 height, then codes for width x height pixels:
//   0..238 colour index through the table, 239..247 pixel op on the destination,
//   248 n a transparent run of n pixels, 249..255 a transparent run of 256 - code pixels.
// Conventions of media/pixel_format.h. The stream is trusted: it must code width x height pixels.
#pragma once

#include <cstdint>

enum RleCode : uint8_t {
  RLE_FIRST_OP = 239,
  RLE_RUN = 248,        // followed by a length byte
  RLE_SHORT_RUN = 249,  // 249..255: runs of 7 down to 1
};

// A position in a sprite's code stream; consumed counts the pixels already used of the run
// the position lies on (0 unless a skip stopped inside a run).
struct RleCursor {
  const uint8_t* pos = nullptr;
  uint32_t consumed = 0;
};

void rle_skip(RleCursor& cursor, uint32_t count);

void blit_rle_16(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* sprite,
                 const uint16_t* table);
void blit_rle_24(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* sprite,
                 const uint32_t* table);
void blit_rle_32(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* sprite,
                 const uint32_t* table);
void blit_rle_mirror_16(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* sprite,
                        const uint16_t* table);
void blit_rle_mirror_24(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* sprite,
                        const uint32_t* table);
void blit_rle_mirror_32(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* sprite,
                        const uint32_t* table);
void blit_rle_part_16(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* sprite, int32_t sx1,
                      int32_t sy1, int32_t sx2, int32_t sy2, const uint16_t* table);
void blit_rle_part_24(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* sprite, int32_t sx1,
                      int32_t sy1, int32_t sx2, int32_t sy2, const uint32_t* table);
void blit_rle_part_32(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* sprite, int32_t sx1,
                      int32_t sy1, int32_t sx2, int32_t sy2, const uint32_t* table);
void blit_rle_part_mirror_16(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* sprite,
                             int32_t sx1, int32_t sy1, int32_t sx2, int32_t sy2, const uint16_t* table);
void blit_rle_part_mirror_24(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* sprite,
                             int32_t sx1, int32_t sy1, int32_t sx2, int32_t sy2, const uint32_t* table);
void blit_rle_part_mirror_32(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* sprite,
                             int32_t sx1, int32_t sy1, int32_t sx2, int32_t sy2, const uint32_t* table);

// Half-transparent (2-byte only): colours blend 50 % with the destination, ops change nothing.
void blit_rle_half_16(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* sprite,
                      const uint16_t* table);
void blit_rle_half_mirror_16(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* sprite,
                             const uint16_t* table);
void blit_rle_half_part_16(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* sprite,
                           int32_t sx1, int32_t sy1, int32_t sx2, int32_t sy2, const uint16_t* table);
void blit_rle_half_part_mirror_16(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* sprite,
                                  int32_t sx1, int32_t sy1, int32_t sx2, int32_t sy2, const uint16_t* table);

// Onto 1-byte pixels: every code 0..247 is written as remap[code].
void blit_rle_to8(uint8_t* base, int32_t pitch, int32_t x, int32_t y, const uint8_t* sprite,
                  const uint8_t* remap);

// The code of pixel (x, y) when it is 0..247, else 255 (inside a transparent run).
int32_t sprite_code_at(const uint8_t* sprite, int32_t x, int32_t y);
