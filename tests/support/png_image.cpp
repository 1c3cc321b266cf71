/*
 * Encodes and decodes 8-bit PNG files with zlib and offers helpers for tests that look at rendered
 * frames. Writing turns pixels into filtered rows, packs them as one zlib stream and wraps that in
 * chunks; reading goes the same way backwards. Saved test frames and reference comparisons pass
 * through these two functions, while the contact sheet and the halved image are made from pixels
 * in memory. Alpha does not survive a round trip: files are written as RGB, and pixels read back
 * are opaque.
 */
#include "tests/support/png_image.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "tests/support/test_support.h"

namespace {

constexpr uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// PNG stores numbers high byte first: 1024 becomes 00 00 04 00.
void put_u32(std::string& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>((v >> s) & 0xFF));
}

uint32_t get_u32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The length counts the data alone, but the CRC covers the type as well, hence the joined body.
void put_chunk(std::string& out, const char* type, const std::string& data) {
  put_u32(out, static_cast<uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  out += body;
  put_u32(out, static_cast<uint32_t>(
                   crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// Picks whichever of left (a), above (b) and upper left (c) is nearest to a + b - c. Ties go to a,
// then b, an order the format fixes. For 10, 20, 12 the estimate is 18, the distances are 8, 2 and
// 6, and the answer is 20.
uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  return static_cast<uint8_t>(pb <= pc ? b : c);
}

}  // namespace

bool write_png(const std::filesystem::path& path, const PngImage& image, int level) {
  // The pixel count must match the size, because at() indexes without a check.
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height))
    return false;
  // Each row filtered by "up" (type 2), which suits smooth pictures.
  const size_t row = static_cast<size_t>(image.width) * 3;
  std::vector<uint8_t> raw((row + 1) * static_cast<size_t>(image.height));
  // The row above the first one counts as all zeros, so the first row is stored unchanged.
  std::vector<uint8_t> previous(row, 0), current(row);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const uint32_t p = image.at(x, y);
      current[static_cast<size_t>(x) * 3] = static_cast<uint8_t>(p >> 16);
      current[static_cast<size_t>(x) * 3 + 1] = static_cast<uint8_t>(p >> 8);
      current[static_cast<size_t>(x) * 3 + 2] = static_cast<uint8_t>(p);
    }
    uint8_t* out = &raw[static_cast<size_t>(y) * (row + 1)];
    out[0] = 2;
    // The difference wraps at 256: 5 under 250 is stored as 11, and the reader gets 250 + 11 =
    // 261, which is 5 again.
    for (size_t i = 0; i < row; ++i) out[i + 1] = static_cast<uint8_t>(current[i] - previous[i]);
    previous.swap(current);
  }
  // Goes in as the room available and comes back as the bytes used, so the string is cut to it
  // afterwards.
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packed_size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, raw.data(),
                static_cast<uLong>(raw.size()), level) != Z_OK)
    return false;
  packed.resize(packed_size);
  std::string file(reinterpret_cast<const char*>(SIGNATURE), 8);
  std::string header;
  put_u32(header, static_cast<uint32_t>(image.width));
  put_u32(header, static_cast<uint32_t>(image.height));
  // The length is given because the zero bytes would otherwise end the string early.
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter method, no interlace
  put_chunk(file, "IHDR", header);
  put_chunk(file, "IDAT", packed);
  put_chunk(file, "IEND", "");
  std::ofstream f(path, std::ios::binary);
  f.write(file.data(), static_cast<std::streamsize>(file.size()));
  return static_cast<bool>(f);
}

// Use the image only when the answer is true: an unknown filter type is noticed while the rows are
// being filled in.
bool read_png(const std::filesystem::path& path, PngImage& image) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  if (bytes.size() < 8 || std::memcmp(p, SIGNATURE, 8) != 0) return false;
  size_t at = 8;
  int width = 0, height = 0, channels = 0;
  std::string packed;
  // A chunk has 12 bytes besides its data: length, type and CRC, 4 each.
  while (at + 12 <= bytes.size()) {
    const uint32_t length = get_u32(p + at);
    // The loop condition keeps this subtraction from going below zero.
    if (length > bytes.size() - at - 12) return false;
    const std::string type(bytes.data() + at + 4, 4);
    const uint8_t* data = p + at + 8;
    if (type == "IHDR") {
      if (length != 13) return false;
      width = static_cast<int>(get_u32(data));
      height = static_cast<int>(get_u32(data + 4));
      // Byte 8 is the bit depth, byte 9 the colour type (2 RGB, 6 RGBA) and byte 12 the interlace
      // method.
      if (data[8] != 8 || data[12] != 0 || (data[9] != 2 && data[9] != 6)) return false;
      channels = data[9] == 2 ? 3 : 4;
    } else if (type == "IDAT") {
      // The stream may be split over several IDAT chunks, which unpack only when joined in order.
      packed.append(reinterpret_cast<const char*>(data), length);
    } else if (type == "IEND") {
      break;
    }
    at += 12 + length;
  }
  // No channels means that no IHDR was found. The size limit also bounds the buffer allocated
  // below.
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || !channels) return false;
  const size_t row = static_cast<size_t>(width) * static_cast<size_t>(channels);
  std::vector<uint8_t> raw((row + 1) * static_cast<size_t>(height));
  uLongf raw_size = static_cast<uLongf>(raw.size());
  // The unpacked size must be exact, or the last rows would be decoded from bytes that were never
  // filled.
  if (uncompress(raw.data(), &raw_size, reinterpret_cast<const Bytef*>(packed.data()),
                 static_cast<uLong>(packed.size())) != Z_OK ||
      raw_size != raw.size())
    return false;
  image.width = width;
  image.height = height;
  image.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  std::vector<uint8_t> previous(row, 0), current(row);
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = &raw[static_cast<size_t>(y) * (row + 1)];
    const uint8_t filter = in[0];
    for (size_t i = 0; i < row; ++i) {
      // Neighbours are the same channel one pixel away, so the step is 3 or 4 bytes. Left of the
      // first pixel they count as 0.
      const int a = i >= static_cast<size_t>(channels) ? current[i - static_cast<size_t>(channels)] : 0;
      const int b = previous[i];
      const int c = i >= static_cast<size_t>(channels) ? previous[i - static_cast<size_t>(channels)] : 0;
      int v = in[i + 1];
      switch (filter) {
        case 0:
          break;
        case 1:
          v += a;
          break;
        case 2:
          v += b;
          break;
        case 3:
          v += (a + b) / 2;
          break;
        case 4:
          v += paeth(a, b, c);
          break;
        default:
          return false;
      }
      // Keeping the low 8 bits undoes the wrap made by the filter.
      current[i] = static_cast<uint8_t>(v);
    }
    for (int x = 0; x < width; ++x) {
      const uint8_t* px = &current[static_cast<size_t>(x) * static_cast<size_t>(channels)];
      image.pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
          0xFF000000u | uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2];
    }
    previous.swap(current);
  }
  return true;
}

std::filesystem::path test_frame_dir() {
  const std::filesystem::path dir = bin_dir() / "test-frames";
  std::error_code ec;
  // With the error code this overload does not throw; a folder that could not be made shows up
  // when a file is written.
  std::filesystem::create_directories(dir, ec);
  return dir;
}

std::filesystem::path save_test_frame(const std::string& name, const PngImage& image) {
  const std::filesystem::path path = test_frame_dir() / (name + ".png");
  // EXPECT, since ASSERT cannot be used in a function that returns a value. The path is answered
  // even after a failure.
  EXPECT_TRUE(write_png(path, image, Z_BEST_SPEED)) << path;
  return path;
}

PngImage contact_sheet(const std::vector<const uint32_t*>& frames, int width, int height, int shrink,
                       int columns) {
  // Whole division: pixels left over at the right and bottom edges are dropped.
  const int cw = width / shrink, ch = height / shrink;
  const int count = static_cast<int>(frames.size());
  // A short list narrows the sheet, and an empty one still leaves one column to divide by.
  columns = std::max(1, std::min(columns, count));
  // Rounds up: 7 frames in 3 columns take (7 + 2) / 3 = 3 rows.
  const int rows = (count + columns - 1) / columns;
  PngImage sheet{cw * columns, ch * rows, {}};
  sheet.pixels.assign(static_cast<size_t>(sheet.width) * static_cast<size_t>(sheet.height), 0);
  for (int f = 0; f < count; ++f)
    for (int y = 0; y < ch; ++y)
      for (int x = 0; x < cw; ++x)
        sheet.pixels[static_cast<size_t>((f / columns) * ch + y) * static_cast<size_t>(sheet.width) +
                     static_cast<size_t>((f % columns) * cw + x)] =
            frames[static_cast<size_t>(f)][static_cast<size_t>(y * shrink) * static_cast<size_t>(width) +
                                           static_cast<size_t>(x * shrink)];
  return sheet;
}

PngImage half_size(const PngImage& image) {
  PngImage half;
  half.width = image.width / 2;
  half.height = image.height / 2;
  half.pixels.resize(static_cast<size_t>(half.width) * static_cast<size_t>(half.height));
  for (int y = 0; y < half.height; ++y)
    for (int x = 0; x < half.width; ++x) {
      uint32_t out = 0xFF000000u;
      for (int shift : {0, 8, 16}) {
        uint32_t sum = 0;
        // Bit 0 of k picks the column and bit 1 the row of the block; an odd last column or row is
        // left out.
        for (int k = 0; k < 4; ++k) sum += (image.at(2 * x + (k & 1), 2 * y + (k >> 1)) >> shift) & 255;
        // Adding 2 rounds to nearest: a sum of 7 gives 2, not 1.
        out |= ((sum + 2) / 4) << shift;
      }
      half.pixels[static_cast<size_t>(y) * static_cast<size_t>(half.width) + static_cast<size_t>(x)] = out;
    }
  return half;
}

void expect_matches_reference(const PngImage& image, const std::filesystem::path& reference,
                              size_t off_divisor, double max_mean) {
  // The skip and the ASSERTs leave only this function, so the caller's next statements still run.
  if (std::getenv("TESS_UPDATE_REFERENCES")) {
    ASSERT_TRUE(write_png(reference, image));
    GTEST_SKIP() << "reference written: " << reference;
  }
  PngImage want;
  ASSERT_TRUE(read_png(reference, want)) << reference;
  ASSERT_EQ(want.width, image.width);
  ASSERT_EQ(want.height, image.height);
  int off = 0;
  double total = 0;
  for (size_t i = 0; i < want.pixels.size(); ++i) {
    int worst = 0;
    for (int shift : {0, 8, 16}) {
      // Both channels become int first, as an unsigned difference would wrap below zero.
      const int d = std::abs(int((want.pixels[i] >> shift) & 255) - int((image.pixels[i] >> shift) & 255));
      worst = std::max(worst, d);
      total += d;
    }
    if (worst > 24) ++off;
  }
  const double mean = total / (3.0 * static_cast<double>(want.pixels.size()));
  // Whole division sets the limit: 786432 pixels with a divisor of 1000 allow at most 785. A
  // divisor above the pixel count makes the limit 0, which no image meets.
  EXPECT_LT(off, static_cast<int>(want.pixels.size() / off_divisor)) << "pixels far off the reference";
  EXPECT_LT(mean, max_mean) << "mean difference per channel";
}
