// The saved-game sections of the nations and the news: their bytes laid out by hand, a save that
// loads back to the same bytes, and damaged sections refused with a reason.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/byte_io.h"
#include "game/save_stream.h"
#include "nations/nations_imports.h"
#include "nations/news_array.h"
#include "nations/talk_res.h"
#include "tests/nations/nations_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The hand-laid sections also seed the fuzz target of their readers (TESS_UPDATE_REFERENCES=1).
void seed_fuzz(const char* name, const Bytes& b) {
  // Any value of the variable, even an empty one, turns the writing on. Callers seed before they
  // compare, so the seed is written even when the checks after it fail.
  if (std::getenv("TESS_UPDATE_REFERENCES"))
    write_file(source_dir() / "fuzz/corpus/nations_section" / name, std::string(b.begin(), b.end()));
}

// Low byte first: 5445 (0x1545) goes out as 45 15 in hex.
void u16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void u32(Bytes& b, uint32_t v) {
  u16(b, v & 0xFFFF);
  u16(b, v >> 16);
}
// A record is preceded by its own length in 16 bits, so a 244-byte entry takes 246 bytes in the
// section.
void tagged(Bytes& b, const Bytes& record) {
  u16(b, static_cast<uint32_t>(record.size()));
  b.insert(b.end(), record.begin(), record.end());
}
// The at_ helpers overwrite bytes in place and never grow the record, so the caller must size it
// first and keep the offset inside it.
void at_u16(Bytes& r, size_t at, uint32_t v) {
  bytes::put_u16(&r[at], v);
}
void at_u32(Bytes& r, size_t at, uint32_t v) {
  bytes::put_u32(&r[at], v);
}
void at_f32(Bytes& r, size_t at, float v) {
  bytes::put_f32(&r[at], v);
}

class NationSaveTest : public NationsTest {
 protected:
  void SetUp() override {
    NationsTest::SetUp();
    talk_res.init();
    news_array.init();
    // Every unit reports nation 1 here; a test that spreads units over several nations has to
    // replace this after SetUp.
    nations_imports.unit_nation = [](int32_t) { return int32_t{1}; };
    nations_imports.unit_type_name = [](int32_t t) { return t == 1 ? "Archer" : ""; };
  }
  void TearDown() override {
    news_array.deinit();
    NationsTest::TearDown();
  }
  static Bytes write_nations() {
    SaveWriter w(true);
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
    // stand in a function that returns bytes.
    EXPECT_EQ(nation_array.write(w), 1);
    return w.bytes();
  }
  // Loads into the global nation_array, so the nations a test had before are not kept for it. The
  // error text is copied out because the reader ends with this call.
  static int read_nations(const Bytes& b, std::string* error = nullptr, size_t* left = nullptr) {
    SaveReader r(b.data(), b.size(), true);
    const int ok = nation_array.read(r);
    if (error) *error = r.error();
    if (left) *left = r.left();
    return ok;
  }
};

// Slot 1: a French nation as created, with two single units and a war with nation 3; slot 2 free;
// slot 3: a zeroed nation.
TEST_F(NationSaveTest, TheNationsSectionLaysOutEveryFieldWhereTheFormatSays) {
  // The fixture's nations are dropped first so that the slots are exactly those laid out below;
  // creating 1 and then 3 leaves slot 2 free.
  nation_array.deinit();
  ASSERT_EQ(nation_array.create(1), 1);
  ASSERT_NE(nation_array.create_empty(3), nullptr);
  Nation& f = nation(1);
  // Multiples of 0.125 are exact in binary floating point, so the bytes can be compared without a
  // tolerance.
  for (int k = 0; k < 6; ++k) f.personality[k] = 0.125f * static_cast<float>(k);
  // Added as 40 and then 12, but expected in the section and after the load as 12, 40: the list is
  // kept in ascending order.
  f.add_unit(40);
  f.add_unit(12);
  // Only nation 1's side of the war is set, directly in its entry, so nation 3's twenty entries
  // stay zero in the expected bytes.
  f.relation(3).status = RELATION_WAR;
  f.relation(3).hostile = 1;
  f.relation(3).value = -35;
  f.relation(3).talk_date[19] = 777;
  f.income[2] = 1.5f;
  f.expense[16] = 2.5f;
  f.king_recno = 9;
  nation_array.player_nation = 1;

  Bytes expect;
  u32(expect, 1);  // player nation
  u32(expect, 3);  // slots
  u16(expect, 1);
  Bytes rec(5445, 0);
  at_u16(rec, 0, 1);
  at_u16(rec, 2, 1);
  rec[5] = 3;
  at_u16(rec, 6, 9);
  at_u32(rec, 8, 1);
  std::memcpy(&rec[20], "French", 6);
  // Entry n describes nation n + 1, so the war with nation 3 is at index 2. Each entry appears
  // twice in the section: inside the nation's record from offset 85, and again as a tagged record
  // of its own after it. Both copies must agree.
  std::vector<Bytes> entries(20, Bytes(244, 0));
  for (int n = 0; n < 20; ++n) {
    Bytes& e = entries[static_cast<size_t>(n)];
    e[3] = 2;
    if (n == 2) {
      e[1] = 1;
      e[3] = 0;
      at_u32(e, 8, static_cast<uint32_t>(-35));
      // The talk dates start at offset 120 with four bytes each, so type 19 lies at 196.
      at_u32(e, 120 + 4 * 19, 777);
    }
    std::memcpy(&rec[85 + 244 * static_cast<size_t>(n)], e.data(), 244);
  }
  at_f32(rec, 4973, 10);
  at_f32(rec, 4977, 5000);
  at_u32(rec, 4997, 100);
  at_u32(rec, 5001, 50);
  // Amounts take four bytes each: income[2] is 8 bytes into its table, and expense[16] below is 64
  // bytes into the next one.
  at_f32(rec, 5029 + 8, 1.5f);
  at_f32(rec, 5101 + 64, 2.5f);
  at_f32(rec, 5285, 10000);
  at_f32(rec, 5289, 1.0f);
  at_f32(rec, 5293, 0.9f);
  at_f32(rec, 5297, 1.02f);
  at_f32(rec, 5301, 0.98f);
  at_f32(rec, 5321, 0.1f);
  at_f32(rec, 5325, 0.005f);
  at_f32(rec, 5329, 0.002f);
  at_f32(rec, 5333, 0.005f);
  for (int k = 0; k < 6; ++k) at_f32(rec, 5397 + 4 * static_cast<size_t>(k), 0.125f * static_cast<float>(k));
  // Leaders: none, never allocated. Singles: 2 in room for 8, present. Places: none.
  at_u16(rec, 5429, 2);
  at_u16(rec, 5431, 8);
  at_u32(rec, 5433, 1);
  tagged(expect, rec);
  for (const Bytes& e : entries) tagged(expect, e);
  // The unit numbers follow the relation entries because the record marks the list as present.
  // Only the 2 values in use are written, not the room for 8.
  u16(expect, 12);
  u16(expect, 40);
  u16(expect, 0);  // slot 2 free
  u16(expect, 1);
  // An empty nation holds nothing but its number. Its twenty relation entries are still written,
  // but no list values follow, since no list is marked present.
  Bytes zero(5445, 0);
  at_u16(zero, 0, 3);
  tagged(expect, zero);
  for (int n = 0; n < 20; ++n) tagged(expect, Bytes(244, 0));
  u32(expect, 1);  // the free list: slot 2
  Bytes free_entry(8, 0);
  at_u32(free_entry, 0, 2);
  tagged(expect, free_entry);

  seed_fuzz("nations.bin", expect);
  const Bytes written = write_nations();
  // The sizes must match before the loop, which indexes both buffers by the expected length.
  ASSERT_EQ(written.size(), expect.size());
  for (size_t i = 0; i < expect.size(); ++i) ASSERT_EQ(written[i], expect[i]) << "byte " << i;

  // Loaded back: the same nations, and the same bytes again.
  ASSERT_EQ(read_nations(written), 1);
  // The size counts slots, including the free one, so it is 3 with two nations.
  EXPECT_EQ(nation_array.size(), 3);
  EXPECT_EQ(nation_array[2], nullptr);
  EXPECT_EQ(nation_array.player_nation, 1);
  EXPECT_EQ(nation(1).singles(), (std::vector<int16_t>{12, 40}));
  EXPECT_EQ(nation_array.is_hostile(1, 3), 1);
  EXPECT_EQ(nation(1).relation(3).value, -35);
  EXPECT_STREQ(nation(1).name, "French");
  EXPECT_EQ(write_nations(), written);
}

TEST_F(NationSaveTest, AFullArrayWithListsAndTradeRoundTrips) {
  nations_imports.unit_nation = [](int32_t u) { return int32_t{u % 4 + 1}; };
  // Multiples of 3 lead troops, remainder 2 stands alone, and remainder 1 is a troop member that
  // neither count includes. Nation 1 gets the 15 multiples of 4 up to 60: leaders 12, 24, 36, 48,
  // 60 and singles 8, 20, 32, 44, 56, hence 5 and 5 below.
  nations_imports.unit_is_troop_leader = [](int32_t u) { return u % 3 == 0; };
  nations_imports.unit_is_in_troop = [](int32_t u) { return u % 3 != 2; };
  for (int u = 1; u <= 60; ++u) nation(u % 4 + 1).add_unit(u);
  nation(2).set_mutual_flag(3, true);
  for (int day = 0; day < 5; ++day) {
    nation_array.next_day();
    pass_days(1);
  }
  // Only the flag is set and the slot is not freed; the load must still report the nation as
  // deleted.
  nation(4).deleted = 1;
  const Bytes first = write_nations();
  ASSERT_EQ(read_nations(first), 1);
  EXPECT_EQ(write_nations(), first);
  EXPECT_TRUE(nation_array.is_nation_deleted(4));
  EXPECT_EQ(nation(1).leader_count(), 5);
  EXPECT_EQ(nation(1).single_count(), 5);
}

TEST_F(NationSaveTest, DamagedNationSectionsAreRefusedWithTheirReason) {
  const Bytes good = write_nations();
  // Each call damages one field in a fresh copy, so a case cannot inherit the damage of another.
  auto with = [&](size_t at, uint32_t v, int width) {
    Bytes b = good;
    if (width == 2)
      bytes::put_u16(&b[at], v);
    else
      bytes::put_u32(&b[at], v);
    return b;
  };
  // The first nation's record starts after the two words, its presence word and its tag.
  const size_t first = 4 + 4 + 2 + 2;
  Bytes long_list = good;
  // The count is raised to 9 while the room stays 8, and the list is marked present so that the
  // reader has to consider it.
  bytes::put_u16(&long_list[first + 5429], 9);
  bytes::put_u16(&long_list[first + 5431], 8);
  bytes::put_u32(&long_list[first + 5433], 1);
  struct Case {
    const char* what;
    Bytes section;
    const char* reason;
  } cases[] = {
      {"21 slots", with(4, 21, 4), "nation slots"},
      {"a nation under another number", with(first, 2, 2), "nation 1 calls itself nation 2"},
      {"a player nation that is not saved", with(0, 7, 4),
       "the player's nation 7 is not among the saved nations"},
      {"a list longer than its room", long_list, "a nation's unit list holds 9 values in room for 8"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(read_nations(c.section, &error), 0) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
  }
  // Every cut of the section fails cleanly.
  for (size_t n = 0; n + 1 < good.size(); n += 97) {
    std::string error;
    EXPECT_EQ(read_nations(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)), &error), 0)
        << n;
    EXPECT_FALSE(error.empty()) << n;
  }
}

TEST_F(NationSaveTest, TheNewsSectionIsACountAndEightyTwoBytesPerItem) {
  // The coordinates are saved as whole numbers cut toward zero: 12.7 becomes 12 and -3.9 becomes
  // -3, not -4.
  news_array.add_troop_attack(3, 5, 1, 2, 12.7f, -3.9f, 100.0f);
  News* town = news_array.add(NEWS_TOWN_ATTACKED, 0, 2, 0);
  std::strcpy(town->place_name, "Calais");
  town->param2 = 1;

  Bytes expect;
  u32(expect, 2);
  Bytes a(82, 0);
  a[0] = 49;
  a[2] = 1;
  a[3] = 1;
  at_u32(a, 12, 1);
  at_u32(a, 16, 2);
  at_u32(a, 20, static_cast<uint32_t>(game_info.current_day));
  at_u32(a, 24, 3);
  at_u32(a, 28, 5);
  // Offset 70 is not a multiple of four: the saved record is packed, with no padding before its
  // 32-bit fields.
  at_u32(a, 70, 12);
  at_u32(a, 74, static_cast<uint32_t>(-3));
  at_u32(a, 78, 100);
  tagged(expect, a);
  // The shared template keeps the previous item's second race: this item has no second nation.
  Bytes b(82, 0);
  b[0] = 13;
  b[2] = 1;
  b[3] = 1;
  at_u32(b, 12, 2);
  at_u32(b, 20, static_cast<uint32_t>(game_info.current_day));
  at_u32(b, 28, 1);
  // The bytes after the name stay zero in the expected record, so the unused rest of the name must
  // be saved as zeros too.
  std::memcpy(&b[44], "Calais", 6);
  tagged(expect, b);

  seed_fuzz("news.bin", expect);
  SaveWriter w(true);
  ASSERT_EQ(news_array.write(w), 1);
  ASSERT_EQ(w.bytes().size(), expect.size());
  for (size_t i = 0; i < expect.size(); ++i) ASSERT_EQ(w.bytes()[i], expect[i]) << "byte " << i;
  // Reads the hand-laid bytes rather than the writer's output, so the reader is held to the format
  // on its own.
  SaveReader r(expect.data(), expect.size(), true);
  ASSERT_EQ(news_array.read(r), 1) << r.error();
  EXPECT_EQ(r.left(), 0u);
  ASSERT_EQ(news_array.size(), 2);
  EXPECT_STREQ(news_array[2]->place_name, "Calais");
  SaveWriter again(true);
  news_array.write(again);
  EXPECT_EQ(again.bytes(), expect);
}

TEST_F(NationSaveTest, AReadNewsItemOfAMessageThatIsGoneIsDropped) {
  nation_array.player_nation = 2;
  TalkMsg m;
  m.type = TALK_PROPOSE_TRADE_TREATY;
  m.from = 1;
  m.to = 2;
  ASSERT_NE(talk_res.send(m, false), 0);
  news_array.add_troop_flee(1, 1, 0, 0, 0);
  SaveWriter w(true);
  news_array.write(w);
  // Cleared between the write and the read, so a saved item about the message has nothing left to
  // refer to and only the troop's item may remain.
  talk_res.init();  // messages are not saved
  SaveReader r(w.bytes().data(), w.bytes().size(), true);
  ASSERT_EQ(news_array.read(r), 1) << r.error();
  ASSERT_EQ(news_array.size(), 1);
  EXPECT_EQ(news_array[1]->type, NEWS_TROOP_FLEE);
  // Asking the news cannot end the program.
  EXPECT_STREQ(news_array[1]->text(), "Archer troop flees");
}

TEST_F(NationSaveTest, DamagedNewsSectionsAreRefused) {
  // The count is four bytes, low byte first: D1 07 is 0x07D1, or 2001. The second case promises 5
  // items, which need 5 x 84 = 420 bytes, but only a length tag follows. The third ends inside the
  // count itself.
  struct Case {
    const char* what;
    Bytes section;
  } cases[] = {{"2001 items", {0xD1, 0x07, 0, 0}},
               {"more items than bytes", {5, 0, 0, 0, 82, 0}},
               {"no count", {1, 0}}};
  for (const Case& c : cases) {
    SaveReader r(c.section.data(), c.section.size(), true);
    EXPECT_EQ(news_array.read(r), 0) << c.what;
    EXPECT_FALSE(r.error().empty()) << c.what;
  }
}

}  // namespace
