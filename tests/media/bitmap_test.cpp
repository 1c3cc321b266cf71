// Bitmap records: block sizes, header fields, pixel addresses, the run-length code of a pixel,
// and blocks read from data that are shorter than their header says.
#include "media/bitmap.h"

#include <cstring>
#include <vector>

#include "foundation/mem.h"
#include "tests/support/test_support.h"

namespace {

// A block is a 4-byte header followed by its pixels, at 1, 2, 3 or 4 bytes a pixel. BitmapM stores
// one bit a pixel and rounds up once for the whole picture, not row by row: 3 x 5 is 15 bits, so 2
// bytes and a block of 6.
TEST(Bitmap, BlockSizesFollowThePixelSize) {
  struct Case {
    int16_t w, h;
    uint32_t b, bw, bt, bd, bm;
  } cases[] = {
      {3, 5, 19, 34, 49, 64, 6},
      {8, 1, 12, 20, 28, 36, 5},
      {9, 1, 13, 22, 31, 40, 6},
      {1, 1, 5, 6, 7, 8, 5},
      // The largest block does not overflow: 32767 x 32767 x 4 + 4 still fits 32 bits.
      {32767, 32767, 1073676293u, 2147352582u, 3221028871u, 4294705160u, 134209541u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    EXPECT_EQ(Bitmap::size_for(c.w, c.h), c.b);
    EXPECT_EQ(BitmapW::size_for(c.w, c.h), c.bw);
    EXPECT_EQ(BitmapT::size_for(c.w, c.h), c.bt);
    EXPECT_EQ(BitmapD::size_for(c.w, c.h), c.bd);
    EXPECT_EQ(BitmapM::size_for(c.w, c.h), c.bm);
  }
}

// Checks one bitmap type through its block size, header and pixel addresses. A failed ASSERT here
// leaves only this helper, so the caller goes on with its next type.
template <class B>
void expect_created(int16_t w, int16_t h) {
  B* b = B::create(w, h);
  ASSERT_NE(b, nullptr);
  // The allocator's own record of the block must agree with size_for, which shows that header and
  // pixels share a single allocation.
  EXPECT_EQ(mem.get_mem_size(b), B::size_for(w, h));
  EXPECT_EQ(b->size(), B::size_for(w, h));
  EXPECT_EQ(b->width(), w);
  EXPECT_EQ(b->height(), h);
  EXPECT_EQ(b->row_bytes(), w * B::pixel_bytes);
  // The header is two little-endian 16-bit fields.
  const uint8_t* block = reinterpret_cast<const uint8_t*>(b);
  EXPECT_EQ(block[0] | block[1] << 8, w);
  EXPECT_EQ(block[2] | block[3] << 8, h);
  EXPECT_EQ(b->pixel(0, 0), block + 4);
  EXPECT_EQ(b->pixel(int16_t(w - 1), int16_t(h - 1)) + B::pixel_bytes, block + b->size())
      << "the last pixel ends the block";
  mem.del(b, __FILE__, __LINE__);
}

TEST(Bitmap, CreateMakesOneBlockOfThatSize) {
  expect_created<Bitmap>(7, 3);
  expect_created<BitmapW>(7, 3);
  expect_created<BitmapT>(7, 3);
  expect_created<BitmapD>(7, 3);
  // At one bit a pixel, 9 x 2 is 18 bits, which round up to 3 bytes; with the header that makes 7.
  BitmapM* m = BitmapM::create(9, 2);
  EXPECT_EQ(mem.get_mem_size(m), 7u);
  EXPECT_EQ(m->size(), 7u);
  EXPECT_EQ(m->data(), reinterpret_cast<uint8_t*>(m) + 4);
  mem.del(m, __FILE__, __LINE__);
}

TEST(Bitmap, PixelAddresses) {
  BitmapT* t = BitmapT::create(10, 4);
  // Row 1, column 2 of a picture 10 wide is pixel 12, and 12 x 3 bytes is 36.
  EXPECT_EQ(t->pixel(2, 1), reinterpret_cast<uint8_t*>(t) + 4 + 36);
  mem.del(t, __FILE__, __LINE__);
  BitmapD* d = BitmapD::create(10, 4);
  EXPECT_EQ(d->pixel(3, 2), reinterpret_cast<uint8_t*>(d) + 4 + (2 * 10 + 3) * 4);
  mem.del(d, __FILE__, __LINE__);
}

TEST(Bitmap, SizesOutsideTheRangeAreRefused) {
  // Zero and negative sides are tried in both places, down to the smallest int16_t. The text must
  // show the numbers as they were passed.
  for (auto [w, h] : {std::pair<int16_t, int16_t>{0, 5}, {5, 0}, {-1, 5}, {4, -32768}}) {
    const std::string text =
        "Cannot create a bitmap of " + std::to_string(w) + " x " + std::to_string(h) + " pixels";
    EXPECT_FATAL(Bitmap::create(w, h), text);
    EXPECT_FATAL(BitmapD::create(w, h), text);
    EXPECT_FATAL(BitmapM::create(w, h), text);
  }
}

TEST(Bitmap, PixelCodeReadsTheBitmapAsARunLengthSprite) {
  // 4 x 2: row 0 codes 1 2 3 4; row 1 a transparent run of 2 (253), then 9, then a pixel op.
  Bitmap* b = Bitmap::create(4, 2);
  const uint8_t codes[] = {1, 2, 3, 4, 254, 9, 240, 0};
  std::memcpy(b->data(), codes, sizeof codes);
  EXPECT_EQ(b->pixel_code(0, 0), 1);
  EXPECT_EQ(b->pixel_code(3, 0), 4);
  // Byte 254 covers columns 0 and 1, and both read back as 255. Column 2 therefore takes the
  // following byte, 9, and column 3 takes 240.
  EXPECT_EQ(b->pixel_code(0, 1), 255);
  EXPECT_EQ(b->pixel_code(1, 1), 255);
  EXPECT_EQ(b->pixel_code(2, 1), 9);
  EXPECT_EQ(b->pixel_code(3, 1), 240);
  mem.del(b, __FILE__, __LINE__);
}

TEST(Bitmap, BlocksFromDataMustHoldWhatTheirHeaderSays) {
  std::vector<uint8_t> data{3, 0, 2, 0, 1, 2, 3, 4, 5, 6};
  // Exactly enough data is accepted: 4 + 3 x 2 = 10 bytes. One byte fewer is refused below.
  EXPECT_EQ(Bitmap::from_data(data.data(), data.size(), "PICT.RES")->width(), 3);
  EXPECT_FATAL(Bitmap::from_data(data.data(), 9, "PICT.RES"),
               "Error Loading PICT.RES: a bitmap of 3 x 2 pixels needs 10 bytes, the data holds 9");
  EXPECT_FATAL(BitmapW::from_data(data.data(), data.size(), "PICT.RES"),
               "Error Loading PICT.RES: a bitmap of 3 x 2 pixels needs 16 bytes, the data holds 10");
  // The same header read as a mask needs just 6 bits, so 5 bytes are enough.
  EXPECT_EQ(BitmapM::from_data(data.data(), 5, "MASK.RES")->size(), 5u);
  // With 3 bytes there is no complete header to take a size from, so the text names none.
  EXPECT_FATAL(BitmapD::from_data(data.data(), 3, "PICT.RES"),
               "Error Loading PICT.RES: a bitmap needs its 4-byte header, the data holds 3 bytes");
  data[1] = 0x80;  // width -32765
  EXPECT_FATAL(BitmapT::from_data(data.data(), data.size(), "PICT.RES"),
               "Error Loading PICT.RES: a bitmap of -32765 x 2 pixels");
}

}  // namespace
