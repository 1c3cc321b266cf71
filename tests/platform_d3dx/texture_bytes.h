// Small texture files made in the tests: DDS, TGA and BMP headers around given pixel bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gpu/gpu_types.h"

namespace texture_bytes {

using Bytes = std::vector<uint8_t>;

inline void put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
// Appends `more` (through a resize and a copy: GCC's bounds check misreads an insert at the end of
// a vector made at a fixed size).
inline void append(Bytes& b, const Bytes& more) {
  const size_t at = b.size();
  b.resize(at + more.size());
  if (!more.empty()) std::memcpy(b.data() + at, more.data(), more.size());
}
inline void put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

struct DdsFormat {
  uint32_t flags, fourcc, bits, r, g, b, a;
};
inline constexpr DdsFormat dds_argb8{0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000};
inline constexpr DdsFormat dds_xrgb8{0x40, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0};
inline constexpr DdsFormat dds_abgr8{0x41, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000};
inline constexpr DdsFormat dds_rgb8{0x40, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0};
inline constexpr DdsFormat dds_r5g6b5{0x40, 0, 16, 0xF800, 0x7E0, 0x1F, 0};
inline constexpr DdsFormat dds_a1r5g5b5{0x41, 0, 16, 0x7C00, 0x3E0, 0x1F, 0x8000};
inline constexpr DdsFormat dds_a4r4g4b4{0x41, 0, 16, 0xF00, 0xF0, 0xF, 0xF000};
inline constexpr DdsFormat dds_l8{0x20000, 0, 8, 0xFF, 0, 0, 0};
inline constexpr DdsFormat dds_a8{0x2, 0, 8, 0, 0, 0, 0xFF};
inline constexpr DdsFormat dds_v8u8{0x80000, 0, 16, 0xFF, 0xFF00, 0, 0};
inline constexpr DdsFormat dds_dxt1{0x4, D3DFMT_DXT1, 0, 0, 0, 0, 0};
inline constexpr DdsFormat dds_dxt3{0x4, D3DFMT_DXT3, 0, 0, 0, 0, 0};
inline constexpr DdsFormat dds_dxt5{0x4, D3DFMT_DXT5, 0, 0, 0, 0, 0};

// A DDS header; `mips` 0 leaves the mip-count flag off. The pixel bytes follow as given.
inline Bytes dds(const DdsFormat& f, uint32_t w, uint32_t h, uint32_t mips, bool cube, const Bytes& pixels) {
  Bytes b(128, 0);
  std::memcpy(b.data(), "DDS ", 4);
  put32(b, 4, 124);
  put32(b, 8, 0x1007 | (mips ? 0x20000 : 0));
  put32(b, 12, h);
  put32(b, 16, w);
  put32(b, 28, mips);
  put32(b, 76, 32);
  put32(b, 80, f.flags);
  put32(b, 84, f.fourcc);
  put32(b, 88, f.bits);
  put32(b, 92, f.r);
  put32(b, 96, f.g);
  put32(b, 100, f.b);
  put32(b, 104, f.a);
  put32(b, 108, 0x1000 | (mips > 1 ? 0x400008 : 0) | (cube ? 0x8 : 0));
  put32(b, 112, cube ? 0xFE00 : 0);
  append(b, pixels);
  return b;
}

// A TGA header of the given type, size and bits, then the bytes as given.
inline Bytes tga(uint8_t type, uint16_t w, uint16_t h, uint8_t bits, uint8_t descriptor, const Bytes& body,
                 const Bytes& colour_map = {}, uint8_t map_bits = 0) {
  Bytes b(18, 0);
  b[1] = colour_map.empty() ? 0 : 1;
  b[2] = type;
  put16(b, 5, uint32_t(colour_map.size() / (map_bits ? map_bits / 8 : 1)));
  b[7] = map_bits;
  put16(b, 12, w);
  put16(b, 14, h);
  b[16] = bits;
  b[17] = descriptor;
  append(b, colour_map);
  append(b, body);
  return b;
}

// A BMP with a 40-byte info header; rows given bottom-up and padded by the caller.
inline Bytes bmp(int32_t w, int32_t h, uint16_t bits, const Bytes& rows, const Bytes& palette = {},
                 uint32_t compression = 0, const Bytes& masks = {}) {
  Bytes b(54, 0);
  b[0] = 'B';
  b[1] = 'M';
  const uint32_t offset = uint32_t(54 + masks.size() + palette.size());
  put32(b, 2, uint32_t(offset + rows.size()));
  put32(b, 10, offset);
  put32(b, 14, 40);
  put32(b, 18, uint32_t(w));
  put32(b, 22, uint32_t(h));
  put16(b, 26, 1);
  put16(b, 28, bits);
  put32(b, 30, compression);
  put32(b, 34, uint32_t(rows.size()));
  put32(b, 46, uint32_t(palette.size() / 4));
  append(b, masks);
  append(b, palette);
  append(b, rows);
  return b;
}

}  // namespace texture_bytes
