// Fields of the saved world records: little-endian values at fixed offsets; a pointer of the
// record is a 4-byte slot holding 1 when it was set.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine3d/math3d.h"
#include "foundation/byte_io.h"

namespace world_record {

inline void put_i16(uint8_t* p, int16_t v) {
  bytes::put_u16(p, static_cast<uint16_t>(v));
}
inline void put_i32(uint8_t* p, int32_t v) {
  bytes::put_u32(p, static_cast<uint32_t>(v));
}
inline void put_flag(uint8_t* p, const void* pointer) {
  put_i32(p, pointer ? 1 : 0);
}
inline int16_t get_i16(const uint8_t* p) {
  return bytes::get_i16(p);
}
inline int32_t get_i32(const uint8_t* p) {
  return bytes::get_i32(p);
}

inline void put_box(uint8_t* p, const BBox& b) {
  const float v[6] = {b.min.x, b.min.y, b.min.z, b.max.x, b.max.y, b.max.z};
  for (int i = 0; i < 6; ++i) bytes::put_f32(p + 4 * i, v[i]);
}

inline BBox get_box(const uint8_t* p) {
  BBox b;
  b.min = D3DVECTOR{bytes::get_f32(p), bytes::get_f32(p + 4), bytes::get_f32(p + 8)};
  b.max = D3DVECTOR{bytes::get_f32(p + 12), bytes::get_f32(p + 16), bytes::get_f32(p + 20)};
  return b;
}

}  // namespace world_record
