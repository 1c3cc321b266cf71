// Every pixel, depth and index format with its size worked out from its bit layout, which the name
// spells: each number is the bits of one channel (A8R8G8B8: 8 + 8 + 8 + 8, D24X4S4: 24 + 4 + 4),
// INDEX16 is a 16-bit index. The DXT formats store 4 x 4 pixel blocks: DXT1 two 16-bit end colours
// and sixteen 2-bit colour indices; DXT2..5 add an alpha block of sixteen 4-bit alphas (DXT2, DXT3)
// or two 8-bit end alphas and sixteen 3-bit alpha indices (DXT4, DXT5).
#pragma once

#include <cctype>
#include <cstdint>
#include <string_view>

#include "platform/gpu/gpu_types.h"

struct FormatLayout {
  uint32_t format;
  const char* name;
};

#define TESS_FORMAT_LAYOUT(name) \
  FormatLayout {                 \
    D3DFMT_##name, #name         \
  }
inline constexpr FormatLayout kFormatLayouts[] = {
    TESS_FORMAT_LAYOUT(R8G8B8),       TESS_FORMAT_LAYOUT(A8R8G8B8), TESS_FORMAT_LAYOUT(X8R8G8B8),
    TESS_FORMAT_LAYOUT(R5G6B5),       TESS_FORMAT_LAYOUT(X1R5G5B5), TESS_FORMAT_LAYOUT(A1R5G5B5),
    TESS_FORMAT_LAYOUT(A4R4G4B4),     TESS_FORMAT_LAYOUT(R3G3B2),   TESS_FORMAT_LAYOUT(A8),
    TESS_FORMAT_LAYOUT(A8R3G3B2),     TESS_FORMAT_LAYOUT(X4R4G4B4), TESS_FORMAT_LAYOUT(A8P8),
    TESS_FORMAT_LAYOUT(P8),           TESS_FORMAT_LAYOUT(L8),       TESS_FORMAT_LAYOUT(A8L8),
    TESS_FORMAT_LAYOUT(A4L4),         TESS_FORMAT_LAYOUT(V8U8),     TESS_FORMAT_LAYOUT(L6V5U5),
    TESS_FORMAT_LAYOUT(X8L8V8U8),     TESS_FORMAT_LAYOUT(Q8W8V8U8), TESS_FORMAT_LAYOUT(V16U16),
    TESS_FORMAT_LAYOUT(W11V11U10),    TESS_FORMAT_LAYOUT(D32),      TESS_FORMAT_LAYOUT(D15S1),
    TESS_FORMAT_LAYOUT(D16_LOCKABLE), TESS_FORMAT_LAYOUT(D24S8),    TESS_FORMAT_LAYOUT(D24X8),
    TESS_FORMAT_LAYOUT(D24X4S4),      TESS_FORMAT_LAYOUT(D16),      TESS_FORMAT_LAYOUT(INDEX16),
    TESS_FORMAT_LAYOUT(INDEX32),      TESS_FORMAT_LAYOUT(DXT1),     TESS_FORMAT_LAYOUT(DXT2),
    TESS_FORMAT_LAYOUT(DXT3),         TESS_FORMAT_LAYOUT(DXT4),     TESS_FORMAT_LAYOUT(DXT5),
};
#undef TESS_FORMAT_LAYOUT

inline bool layout_is_block(const FormatLayout& f) {
  return std::string_view(f.name).starts_with("DXT");
}

// Bytes of one 4 x 4 block of a DXT format, 0 for the others.
inline uint32_t layout_block_bytes(const FormatLayout& f) {
  if (!layout_is_block(f)) return 0;
  const uint32_t colour_bits = 2 * 16 + 16 * 2;
  const char n = f.name[3];
  const uint32_t alpha_bits = n == '1' ? 0 : n <= '3' ? 16 * 4 : 2 * 8 + 16 * 3;
  return (colour_bits + alpha_bits) / 8;
}

// Bits of one pixel: the sum of the numbers in the name; 0 for block formats.
inline uint32_t layout_pixel_bits(const FormatLayout& f) {
  if (layout_is_block(f)) return 0;
  uint32_t sum = 0, number = 0;
  for (const char* c = f.name;; ++c) {
    if (std::isdigit(static_cast<unsigned char>(*c))) {
      number = number * 10 + uint32_t(*c - '0');
    } else {
      sum += number;
      number = 0;
    }
    if (!*c) break;
  }
  return sum;
}

// Bytes of a row of `width` pixels, or of a row of blocks.
inline uint64_t layout_row_bytes(const FormatLayout& f, uint32_t width) {
  if (layout_is_block(f)) return uint64_t(width + 3) / 4 * layout_block_bytes(f);
  return uint64_t(width) * layout_pixel_bits(f) / 8;
}
