// The one little-endian byte reader and writer. Every binary reader and writer of the program
// goes through these: reads are bounds-checked, and a read past the end sets a sticky failure
// flag and yields zeros, so a reader checks `ok()` once after a group of fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace bytes {

// Plain loads and stores at a pointer the caller has already bounds-checked.
inline uint16_t get_u16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline uint32_t get_u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline uint64_t get_u64(const uint8_t* p) {
  return static_cast<uint64_t>(get_u32(p)) | static_cast<uint64_t>(get_u32(p + 4)) << 32;
}
inline int16_t get_i16(const uint8_t* p) {
  return static_cast<int16_t>(get_u16(p));
}
inline int32_t get_i32(const uint8_t* p) {
  return static_cast<int32_t>(get_u32(p));
}
inline float get_f32(const uint8_t* p) {
  uint32_t u = get_u32(p);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}
inline void put_u16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put_u32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline void put_f32(uint8_t* p, float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  put_u32(p, u);
}

// Reads fields in order from a byte range it does not own.
class Reader {
 public:
  Reader() = default;
  Reader(const void* data, size_t size) : p_(static_cast<const uint8_t*>(data)), size_(size) {}

  size_t size() const { return size_; }
  size_t pos() const { return pos_; }
  size_t left() const { return pos_ <= size_ ? size_ - pos_ : 0; }
  // False once any read or skip went past the end; stays false.
  bool ok() const { return ok_; }
  const uint8_t* data() const { return p_; }
  const uint8_t* here() const { return p_ + pos_; }

  // Whether n more bytes are there; a false answer does not set the failure flag.
  bool has(size_t n) const { return n <= left(); }
  // Moves to an absolute position; past the end fails.
  bool seek(size_t pos) {
    if (pos > size_) return fail();
    pos_ = pos;
    return true;
  }
  bool skip(size_t n) {
    if (!take(n)) return false;
    return true;
  }

  uint8_t u8() {
    const uint8_t* q = take(1);
    return q ? q[0] : 0;
  }
  int8_t i8() { return static_cast<int8_t>(u8()); }
  uint16_t u16() {
    const uint8_t* q = take(2);
    return q ? get_u16(q) : 0;
  }
  int16_t i16() { return static_cast<int16_t>(u16()); }
  uint32_t u32() {
    const uint8_t* q = take(4);
    return q ? get_u32(q) : 0;
  }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  uint64_t u64() {
    const uint8_t* q = take(8);
    return q ? get_u64(q) : 0;
  }
  float f32() {
    const uint8_t* q = take(4);
    return q ? get_f32(q) : 0.0f;
  }
  // Copies n bytes; on a short buffer the destination is zero-filled and the reader fails.
  bool bytes(void* out, size_t n) {
    const uint8_t* q = take(n);
    if (!q) {
      if (n) std::memset(out, 0, n);
      return false;
    }
    if (n) std::memcpy(out, q, n);
    return true;
  }
  // A pointer to the next n bytes, or nullptr (and failure) when fewer are left.
  const uint8_t* span(size_t n) { return take(n); }
  // A fixed-width text field, cut at its first NUL.
  std::string fixed_string(size_t width) {
    const uint8_t* q = take(width);
    if (!q) return {};
    size_t n = 0;
    while (n < width && q[n]) ++n;
    return std::string(reinterpret_cast<const char*>(q), n);
  }

 private:
  bool fail() {
    ok_ = false;
    return false;
  }
  const uint8_t* take(size_t n) {
    if (!ok_ || n > left()) {
      ok_ = false;
      pos_ = size_;
      return nullptr;
    }
    const uint8_t* q = p_ + pos_;
    pos_ += n;
    return q;
  }

  const uint8_t* p_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;
  bool ok_ = true;
};

// Appends fields in order to a growing byte vector.
class Writer {
 public:
  explicit Writer(std::vector<uint8_t>& out) : out_(out) {}

  size_t pos() const { return out_.size(); }
  void u8(uint32_t v) { out_.push_back(static_cast<uint8_t>(v)); }
  void i8(int32_t v) { u8(static_cast<uint32_t>(v)); }
  void u16(uint32_t v) {
    uint8_t b[2];
    put_u16(b, v);
    out_.insert(out_.end(), b, b + 2);
  }
  void i16(int32_t v) { u16(static_cast<uint32_t>(v)); }
  void u32(uint32_t v) {
    uint8_t b[4];
    put_u32(b, v);
    out_.insert(out_.end(), b, b + 4);
  }
  void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  void u64(uint64_t v) {
    u32(static_cast<uint32_t>(v));
    u32(static_cast<uint32_t>(v >> 32));
  }
  void f32(float f) {
    uint8_t b[4];
    put_f32(b, f);
    out_.insert(out_.end(), b, b + 4);
  }
  void bytes(const void* data, size_t n) {
    const uint8_t* q = static_cast<const uint8_t*>(data);
    out_.insert(out_.end(), q, q + n);
  }
  void zeros(size_t n) { out_.insert(out_.end(), n, 0); }
  // A fixed-width text field: cut to width, padded with NULs.
  void fixed_string(const std::string& s, size_t width) {
    size_t n = s.size() < width ? s.size() : width;
    bytes(s.data(), n);
    zeros(width - n);
  }
  // Overwrites a 32-bit field written earlier (sizes and offsets known only later).
  void patch_u32(size_t at, uint32_t v) { put_u32(out_.data() + at, v); }

 private:
  std::vector<uint8_t>& out_;
};

}  // namespace bytes
