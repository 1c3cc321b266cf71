/*
 * Checks a bounds-checked little-endian reader and the writer that is its counterpart. The reader
 * carries a position and a good/failed state: a read past the end answers zero and marks it
 * failed, and later reads then fail too, so a caller can read a whole structure and ask once at
 * the end. The writer appends to a vector, and the last test sends its output back through the
 * reader in the same order.
 */
#include "foundation/byte_io.h"

#include <functional>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Reads at the edges of the buffer: what a read answers, whether the reader is still good, and
// where it stands afterwards.
TEST(ByteIo, ReaderBounds) {
  // Results are widened to uint64_t so that one table holds reads of each width. A read, span or
  // skip that does not fit leaves the position at the end of the data, while a refused seek leaves
  // it where it was.
  struct Case {
    const char* name;
    Bytes data;
    std::function<uint64_t(bytes::Reader&)> read;
    uint64_t value;
    bool ok;
    size_t pos;
  };
  const Bytes four{0x78, 0x56, 0x34, 0x12};
  const Bytes eight{1, 2, 3, 4, 5, 6, 7, 8};
  const Case cases[] = {
      {"u8", four, [](bytes::Reader& r) { return r.u8(); }, 0x78, true, 1},
      {"u16 little-endian", four, [](bytes::Reader& r) { return r.u16(); }, 0x5678, true, 2},
      {"u32 up to the last byte", four, [](bytes::Reader& r) { return r.u32(); }, 0x12345678, true, 4},
      {"u64", eight, [](bytes::Reader& r) { return r.u64(); }, 0x0807060504030201, true, 8},
      {"i16 keeps its sign", Bytes{0xFE, 0xFF}, [](bytes::Reader& r) { return uint64_t(int64_t(r.i16())); },
       uint64_t(int64_t(-2)), true, 2},
      {"u32 one byte short", Bytes{1, 2, 3}, [](bytes::Reader& r) { return r.u32(); }, 0, false, 3},
      {"u16 of nothing", Bytes{}, [](bytes::Reader& r) { return r.u16(); }, 0, false, 0},
      {"u64 of seven bytes", Bytes(7, 0xFF), [](bytes::Reader& r) { return r.u64(); }, 0, false, 7},
      {"a failure sticks", four,
       [](bytes::Reader& r) {
         // Takes all four bytes, so the next read fails; the seek back to 0 is then refused and
         // the position stays 4.
         r.u32();
         r.u8();  // past the end
         r.seek(0);
         return uint64_t{r.u8()};
       },
       0, false, 4},
      {"skip to the end", four, [](bytes::Reader& r) { return uint64_t{r.skip(4)}; }, 1, true, 4},
      {"skip past the end", four, [](bytes::Reader& r) { return uint64_t{r.skip(5)}; }, 0, false, 4},
      {"seek to the end", four, [](bytes::Reader& r) { return uint64_t{r.seek(4)}; }, 1, true, 4},
      {"seek past the end", four, [](bytes::Reader& r) { return uint64_t{r.seek(5)}; }, 0, false, 0},
      {"has asks without failing", four, [](bytes::Reader& r) { return uint64_t{r.has(5)} * 10 + r.has(4); },
       1, true, 0},
      {"span too long", four, [](bytes::Reader& r) { return uint64_t{r.span(5) == nullptr}; }, 1, false, 4},
      {"huge length", four, [](bytes::Reader& r) { return uint64_t{r.skip(SIZE_MAX)}; }, 0, false, 4},
      {"left after a read", eight,
       [](bytes::Reader& r) {
         r.u16();
         return uint64_t{r.left()};
       },
       6, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bytes::Reader r(c.data.data(), c.data.size());
    EXPECT_EQ(c.read(r), c.value);
    EXPECT_EQ(r.ok(), c.ok);
    EXPECT_EQ(r.pos(), c.pos);
  }
}

TEST(ByteIo, ShortCopiesAreZeroFilled) {
  const Bytes data{'a', 'b', 0, 'c', 'd'};
  bytes::Reader r(data.data(), data.size());
  // All four bytes are consumed although the text ends at the NUL, which leaves only 'd' for the
  // next call.
  EXPECT_EQ(r.fixed_string(4), "ab") << "cut at the first NUL";
  EXPECT_EQ(r.fixed_string(2), "") << "one byte is left";
  EXPECT_FALSE(r.ok());

  bytes::Reader s(data.data(), data.size());
  uint8_t out[8];
  std::fill(std::begin(out), std::end(out), 0xEE);
  // Eight bytes are asked of five. The whole output is zeroed, with no partial copy, so the 0xEE
  // filling must be gone.
  EXPECT_FALSE(s.bytes(out, sizeof out));
  EXPECT_EQ(Bytes(out, out + 8), Bytes(8, 0));
  EXPECT_EQ(s.f32(), 0.0f);
}

TEST(ByteIo, WriterRoundTrip) {
  Bytes out;
  bytes::Writer w(out);
  w.u8(0x1FF);  // only the low byte
  w.i16(-300);
  w.u32(0xDEADBEEF);
  w.u64(0x0123456789ABCDEF);
  w.f32(1.5f);
  // A fixed field has no room set aside for a terminator: "toolong" is stored as "tool", while
  // "ab" is padded with zeros to four bytes.
  w.fixed_string("toolong", 4);
  w.fixed_string("ab", 4);
  // Remembers where the placeholder goes, so that the value can be filled in once later data is
  // written. Patching leaves the end of the output alone.
  const size_t size_at = w.pos();
  w.u32(0);
  w.zeros(2);
  w.patch_u32(size_at, 77);
  ASSERT_EQ(out.size(), 1u + 2 + 4 + 8 + 4 + 4 + 4 + 4 + 2);
  EXPECT_EQ(out[1], 0xD4);  // -300 = 0xFED4, low byte first

  bytes::Reader r(out.data(), out.size());
  EXPECT_EQ(r.u8(), 0xFF);
  EXPECT_EQ(r.i16(), -300);
  EXPECT_EQ(r.u32(), 0xDEADBEEF);
  EXPECT_EQ(r.u64(), 0x0123456789ABCDEFu);
  EXPECT_EQ(r.f32(), 1.5f);
  EXPECT_EQ(r.fixed_string(4), "tool");
  EXPECT_EQ(r.fixed_string(4), "ab");
  EXPECT_EQ(r.u32(), 77u);
  EXPECT_EQ(r.u16(), 0u);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.left(), 0u);
}

}  // namespace
