/*
 * Checks the file layer from the bytes it writes to the errors it reports, mostly by writing a
 * small file, reopening it and comparing contents, cursor and message boxes. In a tagged file a
 * block carries its stored length, and an array its record count and record size, so a reader
 * whose structures have grown or shrunk still gets its part and ends up behind the stored data.
 * The record and array checks are templates run on both File and FileMem, which must agree. The
 * captured boxes and the box answer are shared by the whole test program, so the fixture resets
 * them around each test.
 */
#include "foundation/file.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/error_reporter.h"
#include "foundation/file_mem.h"
#include "platform/os/os_dialog.h"
#include "tests/support/test_support.h"

namespace {

// Every test runs in a fresh data folder.
class FileTest : public ::testing::Test {
 protected:
  FileTest() : cwd_(dir_.path()) { captured_boxes().clear(); }
  // A test may change the answer given to message boxes; without this reset the next test would
  // inherit it.
  ~FileTest() override { set_box_answer(os::IDOK); }
  std::string bytes_of(const char* name) { return read_file(dir_ / name); }

  TempDir dir_;
  ScopedCwd cwd_;
};

// Written right after a record or array. Reading it back proves that the reader passed exactly the
// stored bytes, whatever size it asked for.
constexpr uint32_t MARKER = 0xDEADBEEF;

// Writes one tagged record of the given bytes followed by an untagged marker.
void write_tagged_record(const char* name, const std::string& record) {
  File f;
  // A failed ASSERT here leaves only this helper, not the test that called it.
  ASSERT_EQ(f.create(name, 1, 1), 1);
  ASSERT_EQ(f.write(record.data(), record.size()), 1);
  ASSERT_EQ(f.write_u32(MARKER), 1);
}

// Reads the record back asking for `asked` bytes, through a File and through a FileMem.
template <class Reader>
void check_record_read(Reader& reader, size_t asked, const std::string& expected) {
  // The 0xCC bytes behind the asked size are a guard: a read that copied the stored length instead
  // of the asked one would overwrite them.
  std::vector<uint8_t> buffer(asked + 2, 0xCC);
  ASSERT_EQ(reader.read(buffer.data(), asked), 1);
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + asked), expected);
  EXPECT_EQ(buffer[asked], 0xCC) << "wrote past the asked size";
  EXPECT_EQ(reader.read_u32(), MARKER) << "the reader lost its place after the record";
}

TEST_F(FileTest, TaggedRecordsFitGrownAndShrunkReaders) {
  struct Case {
    std::string stored;
    size_t asked;
    std::string expected;
  };
  // With 10 bytes stored and 6 asked, the last 4 are skipped; with 14 asked, the last 4 are filled
  // with zeros. In both cases the marker is the next thing read.
  const Case cases[] = {
      {"ABCDEFGHIJ", 6, "ABCDEF"},                                // the reader's record shrank
      {"ABCDEFGHIJ", 10, "ABCDEFGHIJ"},                           // same size
      {"ABCDEFGHIJ", 14, std::string("ABCDEFGHIJ\0\0\0\0", 14)},  // the reader's record grew
      {"", 4, std::string(4, '\0')},                              // an empty record stays in step
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("stored " + std::to_string(c.stored.size()) + " asked " + std::to_string(c.asked));
    write_tagged_record("REC.DAT", c.stored);
    // The tag is the stored length in two bytes, low byte first. The lengths here are below 256,
    // so the second byte is 0.
    EXPECT_EQ(bytes_of("REC.DAT").substr(0, 2), std::string({static_cast<char>(c.stored.size()), 0}));
    {
      File f;
      ASSERT_EQ(f.open("REC.DAT", 1, 1), 1);
      check_record_read(f, c.asked, c.expected);
    }
    {
      FileMem m;
      ASSERT_EQ(m.load("REC.DAT", 1, 1), 1);
      check_record_read(m, c.asked, c.expected);
    }
  }
}

TEST_F(FileTest, TaggedRecordTooLongForItsTagIsRefused) {
  // A two-byte tag can hold at most 65535, so 70000 does not fit.
  std::vector<uint8_t> big(70000, 7);
  File f;
  ASSERT_EQ(f.create("BIG.DAT", 0, 1), 1);
  EXPECT_FATAL(f.write(big.data(), big.size()), "Record of 70000 bytes too long for tagged file BIG.DAT");
  f.close();
  EXPECT_EQ(bytes_of("BIG.DAT").size(), 0u) << "nothing of the refused record reaches the file";
  // Untagged, the same record is plain bytes.
  ASSERT_EQ(f.create("BIG.DAT", 1, 0), 1);
  EXPECT_EQ(f.write(big.data(), big.size()), 1);
  f.close();
  EXPECT_EQ(bytes_of("BIG.DAT").size(), 70000u);
}

TEST_F(FileTest, ShortReadAtEndOfFileFailsAndLeavesNoStaleBytes) {
  write_file(dir_ / "SHORT.DAT", "abc");
  uint8_t buffer[8];
  std::memset(buffer, 0xCC, sizeof(buffer));
  File f;
  ASSERT_EQ(f.open("SHORT.DAT", 0, 0), 1);
  EXPECT_EQ(f.read(buffer, 8), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 8), std::string("abc\0\0\0\0\0", 8));
  EXPECT_TRUE(captured_boxes().empty());

  // The second argument decides what a short read does: with 0 it returns 0 quietly, as above, and
  // with 1 it is a fatal error.
  ASSERT_EQ(f.open("SHORT.DAT", 1, 0), 1);
  EXPECT_FATAL(f.read(buffer, 8), "Unexpected end of file SHORT.DAT");
  // The failed read has used up the file, so the cursor goes back to the start before the next
  // check.
  f.seek(0, -1);
  EXPECT_FATAL(f.read_u32(), "Error reading file SHORT.DAT");
  f.seek(0, -1);
  // The first call takes two of the three bytes, and the second finds only one left. Value reads
  // report a reading error where block reads report the end of the file.
  EXPECT_FATAL(f.read_u16(); f.read_u16(), "Error reading file SHORT.DAT");
}

TEST_F(FileTest, TruncatedTaggedRecordsFail) {
  struct Case {
    const char* what;
    std::string bytes;
    size_t asked;
  };
  // In the last case the two asked bytes are present, but the tag promises 10 and only 4 follow,
  // so the read still fails: the reader could not get behind the record. The literals are split
  // because a hex escape would otherwise swallow the letters a to d as further digits.
  const Case cases[] = {
      {"tag cut short", std::string("\x05", 1), 4},
      {"record shorter than its tag",
       std::string("\x0A\x00"
                   "abcd",
                   6),
       10},
      {"rest of a longer record missing",
       std::string("\x0A\x00"
                   "abcd",
                   6),
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(dir_ / "CUT.DAT", c.bytes);
    std::vector<uint8_t> buffer(c.asked, 0xCC);
    File f;
    ASSERT_EQ(f.open("CUT.DAT", 0, 1), 1);
    EXPECT_EQ(f.read(buffer.data(), c.asked), 0);
    FileMem m;
    ASSERT_EQ(m.load("CUT.DAT", 0, 1), 1);
    EXPECT_EQ(m.read(buffer.data(), c.asked), 0);
    ASSERT_EQ(f.open("CUT.DAT", 1, 1), 1);
    EXPECT_FATAL(f.read(buffer.data(), c.asked), "Unexpected end of file CUT.DAT");
  }
}

// Five stored records of 8 bytes: record k holds 8 bytes of value k + 1.
void write_five_records(const char* name) {
  // Each record has its own value, so a read that loses step between records shows up as a wrong
  // byte.
  uint8_t records[5][8];
  for (int k = 0; k < 5; ++k) std::memset(records[k], k + 1, 8);
  File f;
  ASSERT_EQ(f.create(name, 1, 1), 1);
  ASSERT_EQ(f.write_array(records, 5, 8), 1);
  ASSERT_EQ(f.write_u32(MARKER), 1);
}

// Compares every byte with what was stored or, beyond the five records or their 8 bytes, with 0.
// The extra byte at the end of the buffer is a guard, and it also keeps the buffer from being
// empty when count or size is 0.
template <class Reader>
void check_array_read(Reader& reader, uint32_t count, uint32_t size) {
  std::vector<uint8_t> buffer(count * size + 1, 0xCC);
  ASSERT_EQ(reader.read_array(buffer.data(), count, size), 1);
  for (uint32_t k = 0; k < count; ++k) {
    for (uint32_t b = 0; b < size; ++b) {
      uint8_t expected = (k < 5 && b < 8) ? static_cast<uint8_t>(k + 1) : 0;
      ASSERT_EQ(buffer[k * size + b], expected) << "record " << k << " byte " << b;
    }
  }
  EXPECT_EQ(buffer[count * size], 0xCC);
  EXPECT_EQ(reader.read_u32(), MARKER) << "the reader did not pass all stored records";
}

TEST_F(FileTest, TaggedArraysFitGrownAndShrunkRecords) {
  struct Case {
    uint32_t count, size;
  };
  // For {3, 12} each of three records gets its 8 bytes and 4 zeros, and two stored records are
  // skipped. For {7, 4} five records are cut to 4 bytes and two are all zeros. {5, 0} and {0, 8}
  // deliver nothing, yet must still pass all 40 stored bytes to reach the marker.
  const Case cases[] = {{5, 8}, {3, 12}, {7, 4}, {2, 8}, {6, 16}, {5, 0}, {0, 8}};
  write_five_records("ARR.DAT");
  // The short header is the record count and then the record size, two bytes each with the low
  // byte first.
  EXPECT_EQ(bytes_of("ARR.DAT").substr(0, 4), std::string("\x05\x00\x08\x00", 4));
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " records of " + std::to_string(c.size));
    File f;
    ASSERT_EQ(f.open("ARR.DAT", 1, 1), 1);
    check_array_read(f, c.count, c.size);
    FileMem m;
    ASSERT_EQ(m.load("ARR.DAT", 1, 1), 1);
    check_array_read(m, c.count, c.size);
  }
}

TEST_F(FileTest, TaggedArrayLongHeader) {
  File f;
  ASSERT_EQ(f.create("LONG.DAT", 1, 1), 1);
  // An empty array of empty records takes the long header too: in the short form its count and
  // size would be the same four zero bytes that introduce a long one.
  ASSERT_EQ(f.write_array(nullptr, 0, 0), 1);
  std::vector<uint8_t> many(70000);
  for (size_t i = 0; i < many.size(); ++i) many[i] = static_cast<uint8_t>(i * 7);
  ASSERT_EQ(f.write_array(many.data(), 70000, 1), 1);
  f.close();
  const std::string bytes = bytes_of("LONG.DAT");
  EXPECT_EQ(bytes.substr(0, 12), std::string(12, '\0'));
  // Four zero bytes announce the long header, followed by count and size in four bytes each:
  // 0x00011170 is 70000, and the size is 1.
  EXPECT_EQ(bytes.substr(12, 12), std::string("\0\0\0\0\x70\x11\x01\x00\x01\x00\x00\x00", 12));

  ASSERT_EQ(f.open("LONG.DAT", 1, 1), 1);
  uint8_t none[1] = {0xCC};
  EXPECT_EQ(f.read_array(none, 0, 0), 1);
  std::vector<uint8_t> back(70000);
  EXPECT_EQ(f.read_array(back.data(), 70000, 1), 1);
  EXPECT_EQ(back, many);
  EXPECT_EQ(f.tell(), f.size());
}

TEST_F(FileTest, TruncatedTaggedArrayFailsWithZeroedBuffer) {
  write_five_records("ARR.DAT");
  std::string bytes = bytes_of("ARR.DAT");
  // Keeps the 4-byte header, three whole records and 2 bytes of the fourth, 30 bytes in all.
  write_file(dir_ / "ARR.DAT", bytes.substr(0, 4 + 3 * 8 + 2));
  // Even the reader that wants only two records, which are both complete in the file, fails and
  // gets zeros, because the stored array as a whole is cut short.
  for (uint32_t count : {5u, 2u}) {
    SCOPED_TRACE(count);
    std::vector<uint8_t> buffer(count * 8, 0xCC);
    File f;
    ASSERT_EQ(f.open("ARR.DAT", 0, 1), 1);
    EXPECT_EQ(f.read_array(buffer.data(), count, 8), 0);
    EXPECT_EQ(buffer, std::vector<uint8_t>(count * 8, 0));
  }
  // A long header claiming more than the file holds.
  write_file(dir_ / "ARR.DAT", std::string("\0\0\0\0\xFF\xFF\xFF\xFF\x10\x00\x00\x00", 12));
  File f;
  ASSERT_EQ(f.open("ARR.DAT", 1, 1), 1);
  uint8_t buffer[32];
  // The claimed 0xFFFFFFFF records of 16 bytes come to more than 32 bits can hold, so a size
  // worked out in 32 bits would wrap. The read has to end in the error all the same.
  EXPECT_FATAL(f.read_array(buffer, 2, 16), "Unexpected end of file ARR.DAT");
}

TEST_F(FileTest, ValuesAreLittleEndianAndNeverTagged) {
  File f;
  ASSERT_EQ(f.create("VAL.DAT", 1, 1), 1);
  ASSERT_EQ(f.write_u16(0x1234), 1);
  ASSERT_EQ(f.write_tag(0xABCD), 1);
  ASSERT_EQ(f.write_u32(0x89ABCDEF), 1);
  f.close();
  // Two, two and four bytes make 8: although the file was created as tagged, no length stands
  // before any of the values.
  EXPECT_EQ(bytes_of("VAL.DAT"), std::string("\x34\x12\xCD\xAB\xEF\xCD\xAB\x89", 8));
  ASSERT_EQ(f.open("VAL.DAT", 0, 1), 1);
  EXPECT_EQ(f.read_u16(), 0x1234);
  EXPECT_EQ(f.read_tag(), 0xABCD);
  EXPECT_EQ(f.read_u32(), 0x89ABCDEFu);
  EXPECT_EQ(f.read_u32(), 0u) << "a failed value read answers 0";
}

TEST_F(FileTest, SeekTellAndSize) {
  write_file(dir_ / "S.DAT", "0123456789");
  File f;
  ASSERT_EQ(f.open("S.DAT"), 1);
  EXPECT_EQ(f.size(), 10);
  EXPECT_EQ(f.seek(4, -1), 4);
  EXPECT_EQ(f.seek(2, 1), 6);
  EXPECT_EQ(f.tell(), 6);
  // Three back from the end of ten bytes is offset 7, which holds the character '7'.
  EXPECT_EQ(f.seek(-3, 2), 7);
  char c;
  ASSERT_EQ(f.read(&c, 1), 1);
  EXPECT_EQ(c, '7');
  EXPECT_EQ(f.seek(0, 0), 0);
}

TEST_F(FileTest, OpeningErrorsAreFatalWithTheName) {
  File f;
  // The second argument is 0 here, yet the error is fatal: that flag quietens short reads, not a
  // failed open or create.
  EXPECT_FATAL(f.open("NOPE.DAT", 0, 0), "Error opening file NOPE.DAT.");
  EXPECT_FATAL(f.open_rw("NOPE.DAT", 0, 0), "Error opening file NOPE.DAT.");
  EXPECT_FATAL(f.create("NODIR\\X.DAT", 0, 0), "Error creating file NODIR\\X.DAT");
  EXPECT_FATAL(f.open(std::string(261, 'a').c_str()), "File : file name is too long.");
  EXPECT_FATAL_CONTAINS(f.open("..\\OUT.DAT"), "leaves the data folder");
  EXPECT_FATAL_CONTAINS(f.create("/tmp/OUT.DAT"), "leaves the data folder");
  EXPECT_FALSE(f.is_open());
}

// Started outside the data folder, a missing file's folder is not there either: the box adds the
// folder searched and where the program runs; the reported error keeps its own text. A missing file
// in a folder that is there gets the plain text.
TEST_F(FileTest, AMissingFolderNamesTheDataFolderSearched) {
  // The fixture has already changed into the temporary folder, so this is the path the box is
  // expected to show.
  const std::string folder = std::filesystem::current_path().string();
  struct Case {
    const char* name;
    std::string box;
  } cases[] = {
      {"RESOURCE\\PAL_STD.RES",
       "Error opening file RESOURCE\\PAL_STD.RES.\nSearched in the data folder " + folder +
           ", which has no RESOURCE folder: the program runs inside its data folder."},
      {"HERE\\GONE.RES", "Error opening file HERE\\GONE.RES."},
      {"GONE.RES", "Error opening file GONE.RES."},
  };
  // Created in lower case but asked for as HERE: the folder must be found without regard to case,
  // or the second case would wrongly get the long text.
  std::filesystem::create_directories(dir_ / "here");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    captured_boxes().clear();
    File f;
    // The error itself carries only the short text in all three cases; the sentence about the
    // searched folder appears in the box alone.
    EXPECT_FATAL(f.open(c.name, 1, 0), std::string("Error opening file ") + c.name + ".");
    ASSERT_EQ(captured_boxes().size(), 1u);
    EXPECT_EQ(captured_boxes()[0].text, c.box);
  }
  // A later report has no note left over.
  captured_boxes().clear();
  error_reporter.warn("plain");
  ASSERT_EQ(captured_boxes().size(), 1u);
  EXPECT_EQ(captured_boxes()[0].text, "plain");
}

TEST_F(FileTest, DataNamesMatchWithoutCaseAndWithBackslashes) {
  write_file(dir_ / "Resource" / "GamePlay.res", "xyz");
  File f;
  ASSERT_EQ(f.open("RESOURCE\\GAMEPLAY.RES"), 1);
  // The name stays as the caller spelled it, not as it is spelled on disk.
  EXPECT_STREQ(f.name, "RESOURCE\\GAMEPLAY.RES");
  char text[3];
  ASSERT_EQ(f.read(text, 3), 1);
  EXPECT_EQ(std::string(text, 3), "xyz");
  // Writing through another spelling replaces the same file.
  ASSERT_EQ(f.create("resource/gameplay.RES"), 1);
  ASSERT_EQ(f.write("new", 3), 1);
  f.close();
  EXPECT_EQ(read_file(dir_ / "Resource" / "GamePlay.res"), "new");
  EXPECT_EQ(File::remove("RESOURCE\\GAMEPLAY.RES"), 1);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "Resource" / "GamePlay.res"));
  EXPECT_EQ(File::remove("RESOURCE\\GAMEPLAY.RES"), 0);
}

TEST_F(FileTest, FailedReadAsksToRetry) {
  // A file opened for writing cannot be read: an input/output error, not the end of the file.
  File f;
  ASSERT_EQ(f.create("W.DAT", 1, 0), 1);
  // With No as the answer, the read gives up after one question and returns 0.
  set_box_answer(os::IDNO);
  uint8_t buffer[4];
  EXPECT_EQ(f.read(buffer, 4), 0);
  ASSERT_EQ(captured_boxes().size(), 1u);
  EXPECT_EQ(captured_boxes()[0].text, "Error reading file W.DAT, Retry ?");
  EXPECT_EQ(captured_boxes()[0].caption, "Tessarine");
  EXPECT_EQ(f.read_array(buffer, 2, 2), 0);
  // The boxes were not cleared in between, so the array read has added exactly one question of its
  // own.
  EXPECT_EQ(captured_boxes().size(), 2u);
}

TEST(FileRetryText, LongNamesAreCutToFitTheQuestion) {
  struct Case {
    std::string name;
    std::string expected;
  };
  const std::string tail = "\\SAVE\\GAME01.SAV";
  // The question must fit 100 characters with its terminator: 19 for the opening words, 3 for the
  // dots, 68 for the end of the name, 9 for the closing words and 1 for the terminator. The tail
  // takes 16 of the 68, which leaves 52 of the x characters. The end of the name is kept because
  // it tells files apart.
  const Case cases[] = {
      {"A.DAT", "Error reading file A.DAT, Retry ?"},
      {std::string(250, 'x') + tail,
       "Error reading file ..." + std::string(68 - tail.size(), 'x') + tail + ", Retry ?"},
  };
  for (const auto& c : cases) {
    char text[100];
    format_read_retry(text, sizeof(text), c.name.c_str());
    EXPECT_EQ(std::string(text), c.expected);
    EXPECT_LT(std::strlen(text), sizeof(text));
  }
}

}  // namespace
