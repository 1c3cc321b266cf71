// Writes frames the pixel tests check as PNG files (8-bit RGB, stored deflate blocks), so that a
// person can look at them. Files go to <build>/test_frames/.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace png_detail {

// Passing an earlier result as crc continues it over more bytes, because the inversion on entry
// undoes the one on exit.
inline uint32_t crc32(const uint8_t* p, size_t n, uint32_t crc = 0) {
  // Built once, on the first call: entry i is the effect of the byte i after eight shift steps
  // with the reflected CRC-32 polynomial.
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

inline void put_be32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

inline void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  put_be32(out, uint32_t(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  put_be32(out, crc32(body.data(), body.size()));
}

}  // namespace png_detail

// Writes `pixels` (0xAARRGGBB, top row first) of width x height as <build>/test_frames/<name>.png and
// answers the path.
inline std::filesystem::path write_png(const std::string& name, const std::vector<uint32_t>& pixels,
                                       int width, int height) {
  using namespace png_detail;
  std::vector<uint8_t> raw;
  // Each row takes one filter byte and three bytes per pixel.
  raw.reserve(size_t(height) * (size_t(width) * 3 + 1));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < width; ++x) {
      const uint32_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
      raw.push_back(uint8_t(p >> 16));
      raw.push_back(uint8_t(p >> 8));
      raw.push_back(uint8_t(p));
    }
  }
  // zlib stream of stored blocks.
  std::vector<uint8_t> z = {0x78, 0x01};
  // Adler-32 of the unpacked bytes: a is 1 plus their sum, b the sum of all values of a, both
  // modulo 65521. A single byte 5 gives a = 6 and b = 6.
  uint32_t a = 1, b = 0;
  for (uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  // The test for 0 lets empty input still produce one final block, which the stream needs.
  for (size_t at = 0; at < raw.size() || at == 0;) {
    // A stored block has a 16-bit length. A 1024 x 768 frame has 768 * 3073 = 2360064 bytes and so
    // takes 37 blocks.
    const size_t n = std::min<size_t>(65535, raw.size() - at);
    const bool last = at + n >= raw.size();
    // Bit 0 marks the final block; the zero bits above it mean stored, not compressed.
    z.push_back(last ? 1 : 0);
    // Length and its complement go low byte first, unlike the PNG fields around them.
    z.push_back(uint8_t(n));
    z.push_back(uint8_t(n >> 8));
    z.push_back(uint8_t(~n));
    z.push_back(uint8_t(~n >> 8));
    z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + n));
    at += n;
    if (last) break;
  }
  // The checksum closes the stream high byte first, with b in the upper half.
  put_be32(z, (b << 16) | a);
  std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  put_be32(header, uint32_t(width));
  put_be32(header, uint32_t(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});
  chunk(file, "IHDR", header);
  chunk(file, "IDAT", z);
  chunk(file, "IEND", {});
  const std::filesystem::path dir = bin_dir() / "test_frames";
  // An existing folder is fine; a failure to make it throws.
  std::filesystem::create_directories(dir);
  const std::filesystem::path path = dir / (name + ".png");
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), long(file.size()));
  return path;
}
