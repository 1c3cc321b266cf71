/*
 * Checks reads from a memory image, whether it was loaded from a file, laid over a caller's array,
 * cut out of another source or passed straight through to an open file. The data file holds value
 * i at offset i, so a value read also shows where it came from. A slice leaves its source in place
 * while open and moves it on by the bytes consumed once it closes, whereas an attached file moves
 * with the reads themselves.
 */
#include "foundation/file_mem.h"

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

class FileMemTest : public ::testing::Test {
 protected:
  FileMemTest() : cwd_(dir_.path()) {
    std::string bytes;
    for (int i = 0; i < 100; ++i) bytes.push_back(static_cast<char>(i));
    write_file(dir_ / "HUNDRED.DAT", bytes);
  }
  // Must stay before cwd_: members are built in this order and destroyed in reverse, so the folder
  // exists before cwd_ uses it and outlives it.
  TempDir dir_;
  ScopedCwd cwd_;
};

TEST_F(FileMemTest, LoadReadsTheWholeFile) {
  FileMem m;
  ASSERT_EQ(m.load("hundred.dat"), 1);
  EXPECT_STREQ(m.name, "hundred.dat");
  EXPECT_EQ(m.size(), 100);
  EXPECT_EQ(m.read_u16(), 0x0100);
  EXPECT_EQ(m.read_u32(), 0x05040302u);
  uint8_t b[4];
  ASSERT_EQ(m.read(b, 4), 1);
  EXPECT_EQ(b[0], 6);
  EXPECT_EQ(m.tell(), 10);
  // Origin 2 counts from the end (100 - 5 = 95) and origin 1 from the cursor (95 + 3 = 98); -1 and
  // 0 both count from the start.
  EXPECT_EQ(m.seek(-5, 2), 95);
  EXPECT_EQ(m.seek(3, 1), 98);
  EXPECT_EQ(m.seek(7, -1), 7);
  EXPECT_EQ(m.seek(1, 0), 1);
}

TEST_F(FileMemTest, SeekFromTheEndOfATwentyByteImage) {
  uint8_t bytes[20] = {};
  FileMem m;
  ASSERT_EQ(m.open_memory(bytes, sizeof(bytes)), 1);
  EXPECT_EQ(m.seek(-5, 2), 15);
  EXPECT_EQ(m.owns_buffer, 0);
}

TEST_F(FileMemTest, ReadsPastTheImageFailWithoutStaleBytes) {
  const uint8_t bytes[3] = {1, 2, 3};
  FileMem m;
  ASSERT_EQ(m.open_memory(bytes, sizeof(bytes), 0, 0), 1);
  uint8_t out[6];
  std::memset(out, 0xCC, sizeof(out));
  EXPECT_EQ(m.read(out, 6), 0);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t>{1, 2, 3, 0, 0, 0}));
  // Value reads at the end read the missing bytes as 0.
  m.seek(1, 0);
  EXPECT_EQ(m.read_u32(), 0x0302u);
  // A cursor moved before the start or past the end reads nothing.
  m.seek(-10, 0);
  EXPECT_EQ(m.read(out, 1), 0);
  EXPECT_EQ(m.read_u16(), 0);
  m.seek(1000, 0);
  EXPECT_EQ(m.read(out, 1), 0);
  size_t got = 99;
  // A raw read at the end still returns 1; only the count, overwritten from 99 to 0, tells that
  // nothing was read.
  EXPECT_EQ(m.read_raw(out, 4, &got), 1);
  EXPECT_EQ(got, 0u);

  ASSERT_EQ(m.open_memory(bytes, sizeof(bytes), 1, 0), 1);
  EXPECT_FATAL(m.read(out, 6), "Unexpected end of file (memory)");
}

TEST_F(FileMemTest, SliceOfAFileAdvancesItByWhatWasConsumed) {
  File f;
  ASSERT_EQ(f.open("HUNDRED.DAT"), 1);
  f.seek(10, 0);
  {
    // The inner block matters: the destructor of m closes the slice, and only then does f move
    // from 10 to 10 + 40 = 50.
    FileMem m;
    ASSERT_EQ(m.load_from_file(&f, 100), 1);  // too long: the rest of the file
    EXPECT_EQ(m.size(), 90);
    EXPECT_EQ(f.tell(), 10) << "the source stands where it was until the image closes";
    uint8_t b[40];
    ASSERT_EQ(m.read(b, 40), 1);
    EXPECT_EQ(b[0], 10);
    EXPECT_EQ(b[39], 49);
  }
  EXPECT_EQ(f.tell(), 50);
}

TEST_F(FileMemTest, SliceOfAnImage) {
  FileMem whole;
  ASSERT_EQ(whole.load("HUNDRED.DAT", 1, 1), 1);
  whole.seek(20, 0);
  FileMem part;
  ASSERT_EQ(part.load_from_mem(&whole, 10), 1);
  EXPECT_EQ(part.tagged, 1) << "flags come from the source";
  EXPECT_EQ(part.size(), 10);
  EXPECT_EQ(part.read_u16(), 0x1514);
  part.close();
  // Two of the ten bytes were read, so the source goes from 20 to 22, not to the end of the slice
  // at 30.
  EXPECT_EQ(whole.tell(), 22);
  EXPECT_EQ(part.load_from_mem(nullptr), 0);
  EXPECT_EQ(part.size(), 0);
  EXPECT_EQ(part.load_from_file(nullptr), 0);
  EXPECT_EQ(part.attach_file(nullptr), 0);
}

TEST_F(FileMemTest, AttachedFilePassesEveryCallThrough) {
  File f;
  ASSERT_EQ(f.open("HUNDRED.DAT"), 1);
  FileMem m;
  ASSERT_EQ(m.attach_file(&f), 1);
  EXPECT_EQ(m.size(), 100);
  EXPECT_EQ(m.seek(50, 0), 50);
  EXPECT_EQ(m.read_u16(), 0x3332);
  EXPECT_EQ(f.tell(), 52);
  uint8_t b[2];
  ASSERT_EQ(m.read(b, 2), 1);
  EXPECT_EQ(b[1], 53);
  size_t got = 0;
  m.read_raw(b, 2, &got);
  EXPECT_EQ(got, 2u);
  EXPECT_EQ(b[0], 54);
  m.close();
  EXPECT_EQ(f.tell(), 56) << "closing a pass-through moves nothing";
}

TEST_F(FileMemTest, EmptyImageReadsNothing) {
  FileMem m;
  uint8_t b[2] = {9, 9};
  EXPECT_EQ(m.size(), 0);
  EXPECT_EQ(m.tell(), 0);
  EXPECT_EQ(m.read(b, 2), 0);
  EXPECT_EQ(b[0], 0);
  EXPECT_EQ(m.read_u32(), 0u);
}

}  // namespace
