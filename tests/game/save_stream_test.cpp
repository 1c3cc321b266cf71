// The item forms of saved games: tagged records that grow and shrink, raw values, texts, arrays,
// and counts checked before they size anything.
#include "game/save_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// In tagged mode a record is stored behind its length, so the reader can hand out the size asked
// for and still step over exactly what was stored.
TEST(SaveStream, TaggedRecordsAreFittedToTheSizeAsked) {
  struct Case {
    const char* what;
    std::vector<uint8_t> stored;  // the record's bytes in the file
    size_t asked;
    std::vector<uint8_t> expect;
  };
  const Case cases[] = {
      {"same size", {1, 2, 3, 4}, 4, {1, 2, 3, 4}},
      {"longer record is cut", {1, 2, 3, 4, 5, 6}, 4, {1, 2, 3, 4}},
      {"shorter record is zero-filled", {1, 2}, 4, {1, 2, 0, 0}},
      {"empty record is all zeros", {}, 0, {}},
  };
  for (const Case& c : cases) {
    SaveWriter w(true);
    w.record(c.stored);
    w.raw_u32(0xA1B2C3D4);  // what follows is still found
    SaveReader r(w.bytes().data(), w.bytes().size(), true);
    // The 0xEE filling tells zeros written by the reader from bytes it left alone: {1, 2} read as
    // 4 bytes must end in 0, 0.
    std::vector<uint8_t> got(c.asked, 0xEE);
    EXPECT_TRUE(r.record(got.data(), got.size())) << c.what;
    EXPECT_EQ(got, c.expect) << c.what;
    uint32_t next = 0;
    EXPECT_TRUE(r.raw_u32(&next)) << c.what;
    EXPECT_EQ(next, 0xA1B2C3D4u) << c.what;
    // When a 6-byte record is read as 4, the last 2 bytes must be skipped too, or the marker would
    // be read from them.
    EXPECT_EQ(r.left(), 0u) << c.what;
  }
}

TEST(SaveStream, StoredLengthZeroMeansTheSizeAskedAndBigRecordsAreWrittenSo) {
  // The first two bytes are the stored length. It is 0, so the 3 asked for decides and 7, 8, 9 are
  // taken.
  const uint8_t file[] = {0, 0, 7, 8, 9};
  SaveReader r(file, sizeof file, true);
  uint8_t got[3] = {};
  ASSERT_TRUE(r.record(got, 3));
  EXPECT_EQ(got[2], 9);

  // A two-byte length ends at 65535, so 70000 does not fit and 0 is stored instead; the reader
  // then has to ask for the exact size.
  std::vector<uint8_t> big(70000, 5);
  SaveWriter w(true);
  w.record(big);
  EXPECT_EQ(w.bytes()[0], 0);
  EXPECT_EQ(w.bytes()[1], 0);
  SaveReader back(w.bytes().data(), w.bytes().size(), true);
  std::vector<uint8_t> read(big.size());
  ASSERT_TRUE(back.record(read.data(), read.size()));
  EXPECT_EQ(read, big);
}

TEST(SaveStream, PlainModeHasNoLengthsAndRawValuesNeverHaveOne) {
  SaveWriter w(false);
  const uint8_t rec[3] = {1, 2, 3};
  w.record(rec, 3);
  w.raw_u16(0x0102);
  // The 3 record bytes stand alone, and 0x0102 follows low byte first, as 2, 1.
  EXPECT_EQ(w.bytes(), (std::vector<uint8_t>{1, 2, 3, 2, 1}));
  SaveWriter t(true);
  t.raw_u16(0x0102);
  t.raw_u32(7);
  EXPECT_EQ(t.bytes(), (std::vector<uint8_t>{2, 1, 7, 0, 0, 0}));
}

TEST(SaveStream, TextsAndArraysRoundTripAndArraysFitTheirRecords) {
  SaveWriter w(true);
  w.text("Objective");
  const int16_t ids[3] = {4, -2, 9};
  w.array(ids, 3, 2);
  w.array(nullptr, 0, 2);
  SaveReader r(w.bytes().data(), w.bytes().size(), true);
  std::string text;
  ASSERT_TRUE(r.text(&text));
  EXPECT_EQ(text, "Objective");
  int32_t wide[3] = {};  // asked wider than stored: each element zero-extended
  ASSERT_TRUE(r.array(wide, 3, 4));
  EXPECT_EQ(wide[0], 4);
  // -2 is stored as the 16 bits FFFE and widened without its sign, so it reads as 65534.
  EXPECT_EQ(wide[1], 0xFFFE);
  int16_t none[1] = {7};
  // The empty array still has its place in the stream; asking it for one element succeeds and
  // replaces the 7 with 0.
  ASSERT_TRUE(r.array(none, 1, 2));
  EXPECT_EQ(none[0], 0);
  EXPECT_EQ(r.left(), 0u);
}

TEST(SaveStream, CountsAreCheckedAgainstTheFileAndTheirLimit) {
  SaveWriter w(true);
  w.raw_u32(3);
  w.record(std::vector<uint8_t>(8, 0));
  SaveReader r(w.bytes().data(), w.bytes().size(), true);
  uint32_t n = 0;
  ASSERT_TRUE(r.raw_u32(&n));
  EXPECT_FALSE(r.check_count(n, 2, 1, "widget"));
  EXPECT_NE(r.error().find("widget count 3 is above its limit of 2"), std::string::npos) << r.error();

  SaveReader r2(w.bytes().data(), w.bytes().size(), true);
  ASSERT_TRUE(r2.raw_u32(&n));
  // The limit of 100 lets 3 pass, but behind the count only 10 bytes remain: the record's length
  // and its 8 bytes.
  EXPECT_FALSE(r2.check_count(n, 100, 10, "widget"));  // 3 x 10 bytes are not there
  EXPECT_NE(r2.error().find("more than the file holds"), std::string::npos) << r2.error();

  // A free list naming a slot outside its array is refused.
  SaveWriter f(true);
  // Slot 5 cannot exist in an array of 4, the size given to the reader below.
  f.free_list({5});
  SaveReader r3(f.bytes().data(), f.bytes().size(), true);
  std::vector<int32_t> free_slots;
  EXPECT_FALSE(r3.free_list(&free_slots, 4));
}

TEST(SaveStream, ReadsPastTheEndFailOnceAndZeroFill) {
  const uint8_t file[] = {4, 0, 1, 2};  // a 4-byte record with 2 bytes left
  SaveReader r(file, sizeof file, true);
  uint8_t got[4] = {9, 9, 9, 9};
  EXPECT_FALSE(r.record(got, 4));
  // A record that is cut short delivers nothing: even the 1 and 2 that are present come out as 0.
  EXPECT_EQ(std::memcmp(got, "\0\0\0\0", 4), 0);
  EXPECT_NE(r.error().find("ends early"), std::string::npos);
  uint16_t v = 1;
  // The failure sticks, so later reads fail as well and still set their output to 0.
  EXPECT_FALSE(r.raw_u16(&v));
  EXPECT_EQ(v, 0);
}

}  // namespace
