// Little-endian byte output for the data writers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace build_data {

using Bytes = std::vector<uint8_t>;

class ByteWriter {
 public:
  Bytes bytes;

  size_t size() const { return bytes.size(); }
  void u8(uint32_t v) { bytes.push_back(static_cast<uint8_t>(v)); }
  void u16(uint32_t v) {
    u8(v);
    u8(v >> 8);
  }
  void u32(uint32_t v) {
    u16(v);
    u16(v >> 16);
  }
  void i16(int32_t v) { u16(static_cast<uint32_t>(v)); }
  void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  void f32(float v);
  void raw(const Bytes& b) { bytes.insert(bytes.end(), b.begin(), b.end()); }
  void raw(std::string_view s) { bytes.insert(bytes.end(), s.begin(), s.end()); }
  void fill(size_t n, uint8_t v) { bytes.insert(bytes.end(), n, v); }
  // Writes `s` into a field of `width` bytes padded with `pad`; the text must leave room for
  // the terminator when `terminated` (fails otherwise).
  void fixed(std::string_view s, size_t width, uint8_t pad = 0, bool terminated = true);
  // Overwrites 32 bits at `pos`.
  void put_u32_at(size_t pos, uint32_t v);
};

inline Bytes to_bytes(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

}  // namespace build_data
