/*
 * Checks a run-length coder in both directions: the exact coded bytes, round trips in memory, the
 * refusal of damaged input, and decoding from a file and from a file held in memory. The cases fix
 * the coded form: escape, count and value for a run, escape and 0 as the end code, and other bytes
 * as themselves. Most inputs go through the encode helper, which also compares the size computed
 * beforehand with the number of bytes written.
 */
#include "foundation/rle.h"

#include <string>
#include <vector>

#include "foundation/file.h"
#include "foundation/file_mem.h"
#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint8_t E = 0xFF;

// The buffer is sized by encoded_size first because Rle::encode is given no output capacity; if
// the two ever disagreed, encoding could write past the vector.
Bytes encode(const Bytes& in, uint8_t escape = E) {
  Bytes out(Rle::encoded_size(in.data(), static_cast<int>(in.size()), escape));
  EXPECT_EQ(Rle::encode(in.data(), static_cast<int>(in.size()), out.data(), escape),
            static_cast<int>(out.size()));
  return out;
}

Bytes run(int n, uint8_t v) {
  return Bytes(n, v);
}

// A count is one byte and 0 is taken by the end code, so long runs are split into pieces of at
// most 255: 600 = 255 + 255 + 90. With 256 the piece of 1 left over is still coded as a run. A
// lone escape byte is coded as a run of 1, because as a literal it would read as the start of a
// code.
TEST(Rle, EncodingRule) {
  struct Case {
    const char* what;
    Bytes in, want;
  } cases[] = {
      {"run of three", {0x41, 0x41, 0x41, 0x42}, {E, 3, 0x41, 0x42, E, 0}},
      {"two stay literal", {0x41, 0x41, 0x42}, {0x41, 0x41, 0x42, E, 0}},
      {"single escape byte", {E}, {E, 1, E, E, 0}},
      {"empty", {}, {E, 0}},
      {"run of 600", run(600, 7), {E, 255, 7, E, 255, 7, E, 90, 7, E, 0}},
      {"run of 256", run(256, 7), {E, 255, 7, E, 1, 7, E, 0}},
      {"run of 255", run(255, 7), {E, 255, 7, E, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(encode(c.in), c.want) << c.what;
  EXPECT_EQ(Rle::encoded_size(nullptr, 0, E), 2);
  // Another escape value.
  EXPECT_EQ(encode({0, 0, 0, 0xFF}, 0), (Bytes{0, 3, 0, 0xFF, 0, 0}));
}

TEST(Rle, RoundTrips) {
  std::vector<Bytes> inputs = {{}, {1}, {E}, {E, E}, run(1000, E), run(70000, 3), {1, 2, 2, 3, 3, 3, E, 4}};
  Bytes mixed;
  uint32_t seed = 1;
  for (int i = 0; i < 5000; ++i) {
    seed = seed * 22695477u + 1u;
    // Bits 16 and 17 both being 0 give the escape byte, otherwise the value is 0 to 3, so short
    // runs, literals and escapes follow each other closely. The fixed seed repeats the same input
    // each time.
    const uint8_t v = static_cast<uint8_t>((seed >> 16) % 4 == 0 ? E : (seed >> 20) & 3);
    mixed.push_back(v);
  }
  inputs.push_back(mixed);
  for (const Bytes& in : inputs) {
    const Bytes coded = encode(in);
    // One byte more than decode is told about, so the 0xAA at the end reveals a write beyond the
    // stated size.
    Bytes out(in.size() + 1, 0xAA);
    EXPECT_EQ(
        Rle::decode(coded.data(), static_cast<int>(coded.size()), out.data(), static_cast<int>(in.size()), E),
        static_cast<int>(in.size()));
    EXPECT_TRUE(std::equal(in.begin(), in.end(), out.begin()));
    EXPECT_EQ(out.back(), 0xAA);
  }
}

// Decoding used to trust the data: a run could write past the output and a missing end code read
// past the input.
TEST(Rle, CorruptInputIsRefusedWithoutOverrun) {
  struct Case {
    const char* what;
    Bytes in;
    int out_size;
    // The decoded length, or -1 when the data is refused.
    int want;
  } cases[] = {
      {"run beyond the output", {E, 200, 1, E, 0}, 100, -1},
      {"literals beyond the output", {1, 2, 3, 4, E, 0}, 3, -1},
      {"exactly fills the output", {E, 100, 1, E, 0}, 100, 100},
      {"no end code", {1, 2, 3}, 10, -1},
      {"cut after the escape", {1, E}, 10, -1},
      {"cut after the count", {1, E, 5}, 10, -1},
      {"empty input", {}, 10, -1},
      {"end code only", {E, 0}, 0, 0},
      {"stops at the end code", {7, E, 0, 9, 9, 9}, 10, 1},
  };
  for (const Case& c : cases) {
    // The 16 guard bytes lie inside the vector but outside the size passed to decode.
    std::vector<uint8_t> out(c.out_size + 16, 0xAA);
    EXPECT_EQ(Rle::decode(c.in.data(), static_cast<int>(c.in.size()), out.data(), c.out_size, E), c.want)
        << c.what;
    for (int i = c.out_size; i < static_cast<int>(out.size()); ++i) ASSERT_EQ(out[i], 0xAA) << c.what;
  }
}

TEST(Rle, FileAndImageSources) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  // Codes to 11 bytes: E 4 5 for the fives, 6, E 1 E for the escape, 7 7 as literals and E 0.
  const Bytes data = {5, 5, 5, 5, 6, E, 7, 7};
  {
    File f;
    f.create("CODED.BIN");
    EXPECT_EQ(Rle::encode_to_file(data.data(), static_cast<int>(data.size()), &f, E),
              Rle::encoded_size(data.data(), static_cast<int>(data.size()), E));
    const uint8_t trailer[3] = {0x11, 0x22, 0x33};
    f.write(trailer, 3);
  }
  const Bytes coded = encode(data);
  {
    File f;
    f.open("CODED.BIN");
    Bytes out(data.size());
    EXPECT_EQ(Rle::decode_from_file(&f, out.data(), static_cast<int>(out.size()), E),
              static_cast<int>(data.size()));
    EXPECT_EQ(out, data);
    EXPECT_EQ(f.tell(), static_cast<int64_t>(coded.size()));  // just after the end code
    // The trailer bytes 0x11 0x22 read low byte first. A decoder that left the file position
    // beyond the end code would break whatever is stored next.
    EXPECT_EQ(f.read_u16(), 0x2211);
  }
  {
    FileMem m;
    m.load("CODED.BIN");
    Bytes out(data.size());
    EXPECT_EQ(Rle::decode_from_mem(&m, out.data(), static_cast<int>(out.size()), E),
              static_cast<int>(data.size()));
    EXPECT_EQ(out, data);
    EXPECT_EQ(m.tell(), static_cast<int64_t>(coded.size()));
    // Too small an output.
    m.seek(0, 0);
    // The four fives just fit; the 6 after them does not.
    EXPECT_EQ(Rle::decode_from_mem(&m, out.data(), 4, E), -1);
  }
  {
    // A source that ends before the end code.
    write_file(dir / "CUT.BIN", std::string("\x01\x02\xff\x03", 4));
    File f;
    f.open("CUT.BIN");
    Bytes out(16);
    // The four bytes stop after the count 3, so the value of the run is absent.
    EXPECT_EQ(Rle::decode_from_file(&f, out.data(), 16, E), -1);
    FileMem m;
    m.load("CUT.BIN");
    EXPECT_EQ(Rle::decode_from_mem(&m, out.data(), 16, E), -1);
  }
}

}  // namespace
