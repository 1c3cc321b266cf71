// Game sets: scanning "RESOURCE\*.SET", selecting a set and reading its tables.
#include "foundation/game_set.h"

#include <string>
#include <vector>

#include "platform/os/os_path.h"
#include "tests/support/test_support.h"
#include "tools/build_data/game_set_writer.h"

namespace {

using build_data::Bytes;
using build_data::PackEntry;

std::string str(const Bytes& b) {
  return std::string(b.begin(), b.end());
}
// Table fields are padded with blanks and have no terminator, so the caller must give the width.
std::string field(const uint8_t* p, size_t n) {
  return std::string(reinterpret_cast<const char*>(p), n);
}

PackEntry table(const std::string& name, const build_data::DbTable& t) {
  return {name, build_data::write_db(t)};
}

// One character field of width 5. "sword" fills it and "bow" leaves two blanks, so both the full
// and the padded case are covered.
build_data::DbTable items() {
  build_data::DbTable t;
  t.fields = {{"ITEM", 'C', 5, 0}};
  t.rows = {{"sword"}, {"bow"}};
  return t;
}

class GameSetTest : public ::testing::Test {
 protected:
  GameSetTest() : cwd_(dir_.path()) {
    put("RESOURCE/STD.SET",
        build_data::write_game_set(
            {table("HEADER", build_data::game_set_header("STD", "Standard")), table("ITEMS", items())}));
    put("RESOURCE/INTERFAC.SET", build_data::write_game_set({table(
                                     "HEADER", build_data::game_set_header("INTERFAC", "Interface data"))}));
  }
  ~GameSetTest() override {
    set.free();
    // Directory listings are remembered between calls. Forgetting them here keeps the next test,
    // in another folder, from seeing the files of this one.
    os::Path::forget_listings();
  }
  void put(const std::string& name, const Bytes& b) {
    write_file(dir_ / name, str(b));
    // A listing taken before the write would not show the new file to the next scan.
    os::Path::forget_listings();
  }

  TempDir dir_;
  ScopedCwd cwd_;
  GameSet set;
};

TEST_F(GameSetTest, ScanListsTheSetsByFileNameAndFindsThemExactly) {
  set.init();
  ASSERT_EQ(set.set_count, 2);
  // find answers a number that starts at 1, with 0 for no match, while the sets array starts at 0:
  // set 2 is sets[1]. The order follows the file names, not the order in which the fixture wrote
  // them.
  EXPECT_EQ(set.find("INTERFAC"), 1);
  EXPECT_EQ(set.find("STD"), 2);
  EXPECT_EQ(set.find("std"), 0);
  EXPECT_EQ(set.find("STD "), 0);
  EXPECT_STREQ(set.sets[1].name, "STD");  // "STD" and five blanks in the record
  EXPECT_STREQ(set.sets[1].title, "Standard");
  EXPECT_STREQ(set.sets[0].title, "Interface data");
}

TEST_F(GameSetTest, SelectAndReadTables) {
  set.init();
  set.select(set.find("STD"));
  EXPECT_EQ(set.set_open, 1);
  EXPECT_EQ(set.current, 2);
  Db* t = set.table("ITEMS");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t, set.db());
  EXPECT_EQ(t->rec_count(), 2);
  EXPECT_EQ(field(t->record(2), 5), "bow  ");
  // With its field descriptors: readers look fields up by name.
  EXPECT_EQ(t->field_count(), 1);
  EXPECT_EQ(t->field_width("ITEM"), 5);
  EXPECT_EQ(t->field_offset("ITEM"), 0);
  // The next table replaces the previous one.
  Db* h = set.table("HEADER");
  // The same Db object is filled again for each table, so a pointer kept from an earlier call now
  // shows the new table. Copy what is needed before asking for the next one.
  EXPECT_EQ(h, t);
  EXPECT_EQ(h->rec_count(), 1);
  EXPECT_EQ(field(h->record(1), 8), "STD     ");
  EXPECT_FATAL(set.table("NOPE"), "Error Loading NOPE: RESOURCE\\STD.SET has no such entry");
  // RELEASE is absent as well but gives null instead of a fatal error, so a caller that asks for
  // it must check the result.
  EXPECT_EQ(set.table("RELEASE"), nullptr);
  set.select(set.find("INTERFAC"));
  EXPECT_FATAL(set.table("ITEMS"), "Error Loading ITEMS: RESOURCE\\INTERFAC.SET has no such entry");
  set.close_set();
  EXPECT_EQ(set.set_open, 0);
  EXPECT_FATAL(set.table("ITEMS"), "Error Loading ITEMS: no game set is open");
}

// A set whose "HEADER" gives no usable name cannot be selected: the first table asked for says why,
// naming the set file.
TEST_F(GameSetTest, ATableOfAnUnusableSetSaysWhy) {
  build_data::DbTable no_record = build_data::game_set_header("STD", "Standard");
  // Drops the only record but keeps the field descriptions, which leaves a valid table with
  // nothing in it.
  no_record.rows.clear();
  struct Case {
    const char* what;
    std::vector<PackEntry> entries;  // of RESOURCE\STD.SET; none: no such file
    std::string reason;
  } cases[] = {
      {"no header", {table("ITEMS", items())}, "RESOURCE\\STD.SET: it has no HEADER entry"},
      {"no record",
       {table("HEADER", no_record), table("ITEMS", items())},
       "RESOURCE\\STD.SET: its HEADER entry holds no record"},
      {"blank name",
       {table("HEADER", build_data::game_set_header("", "Standard")), table("ITEMS", items())},
       "RESOURCE\\STD.SET: its HEADER entry names no set"},
      {"other name",
       {table("HEADER", build_data::game_set_header("OTHER", "Standard")), table("ITEMS", items())},
       "RESOURCE\\STD.SET: its HEADER entry names the set OTHER"},
      {"no file", {}, "there is no RESOURCE\\STD.SET"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the file of the previous case, or of the fixture. The last case writes none, and
    // then this is what makes the set absent.
    std::filesystem::remove(dir_ / "RESOURCE/STD.SET");
    if (!c.entries.empty()) put("RESOURCE/STD.SET", build_data::write_resx(c.entries));
    // Needed although put does the same, because the case without entries never calls put.
    os::Path::forget_listings();
    set.init();
    set.select(set.find("STD"));
    // No case has a MUSIC table, yet the message must give the reason the set itself is unusable,
    // not complain about the entry.
    EXPECT_FATAL(set.table("MUSIC"), "Error Loading MUSIC: no game set is named STD (" + c.reason + ")");
    set.free();
  }
}

TEST_F(GameSetTest, ASetWithoutHeaderIsListedWithoutAName) {
  put("RESOURCE/ODD.SET", build_data::write_resx({table("ITEMS", items())}));
  captured_boxes().clear();
  set.init();
  // The set keeps its place in the list, between INTERFAC and STD, so the numbers of the sets
  // after it count it too.
  ASSERT_EQ(set.set_count, 3);
  EXPECT_STREQ(set.sets[1].name, "");
  // The empty name must not match the set that has no name, or an empty request would select it.
  EXPECT_EQ(set.find(""), 0);
  ASSERT_EQ(captured_boxes().size(), 1u);
  EXPECT_EQ(captured_boxes()[0].text, "Error Loading HEADER of RESOURCE\\ODD.SET");
}

TEST_F(GameSetTest, ADamagedTableNamesTheSetAndEntry) {
  Bytes bad = build_data::write_db(items());
  // This is the low byte of the count. With two records the higher bytes are 0, so the table now
  // claims 99.
  bad[4] = 99;  // record count past the image
  put("RESOURCE/STD.SET",
      build_data::write_game_set(
          {table("HEADER", build_data::game_set_header("STD", "Standard")), {"ITEMS", bad}}));
  set.init();
  set.select(set.find("STD"));
  EXPECT_FATAL(set.table("ITEMS"),
               "Invalid dBASE table RESOURCE\\STD.SET ITEMS: the records do not fit the file.");
}

TEST(GameSetSampleData, TheSampleSetsAreListed) {
  ScopedCwd cwd(sample_data_dir());
  // Listings remembered from a test that ran in another folder would hide the sample sets.
  os::Path::forget_listings();
  GameSet set;
  set.init();
  int std_set = set.find("STD");
  ASSERT_NE(std_set, 0);
  EXPECT_NE(set.find("INTERFAC"), 0);
  set.select(std_set);
  // The name field is padded with blanks, so only its first three characters are compared.
  EXPECT_EQ(field(set.table("HEADER")->record(1), 3), "STD");
  set.free();
  os::Path::forget_listings();
}

}  // namespace
