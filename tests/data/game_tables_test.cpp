// The game-set tables NATION, RACE, SDATE and LEVEL, and the music kinds as the reader sees them:
// fixed-width columns in their order, blanks and case, first matches, and the faults of a table.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/level_res.h"
#include "data/music_res.h"
#include "data/nation_res.h"
#include "data/race_res.h"
#include "data/s_date_res.h"
#include "foundation/game_set.h"
#include "platform/os/os_path.h"
#include "tests/data/std_set_fixture.h"
#include "tests/support/test_support.h"

namespace {

using build_data::DbTable;

// Each row gives its strings in column order: code, name, second name. The widths 8, 20 and 20
// matter, because the reader cuts a record by position and not by column name.
DbTable races(std::vector<std::vector<std::string>> rows) {
  return db_table({{"CODE", 'C', 8, 0}, {"NAME", 'C', 20, 0}, {"SECOND", 'C', 20, 0}}, std::move(rows));
}

// The widths add up to 8 + 64 + 8 = 80 characters, the record length that the fault for too narrow
// a table quotes below. RACE holds a race's code, which loading turns into a record number.
DbTable nations(std::vector<std::vector<std::string>> rows) {
  return db_table({{"CODE", 'C', 8, 0}, {"NAME", 'C', 64, 0}, {"RACE", 'C', 8, 0}}, std::move(rows));
}

// The tables are globals shared by all tests, so each test must leave them empty. Teardown unloads
// the tables first and closes the set last.
class GameTablesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    level_res.deinit();
    nation_res.deinit();
    race_res.deinit();
    s_date_res.deinit();
    music_res.deinit();
    set_.close();
  }
  // Writes the set "STD" with these tables into a fresh folder and opens it.
  void open_set(std::vector<std::pair<std::string, DbTable>> tables) { set_.open(std::move(tables)); }
  StdSetFolder set_;
};

TEST_F(GameTablesTest, NationsAndRacesByCodeCaseIgnoredFirstMatch) {
  // HUMAN and FRENCH appear twice and the cases are mixed, so a search that took the last match or
  // compared exactly would give another number.
  open_set({{"RACE", races({{"HUMAN", "Human", "Men"}, {"elf", "Elf", ""}, {"HUMAN", "Second", ""}})},
            {"NATION", nations({{"FRENCH", "French", "human"},
                                {"english", "English", "ELF"},
                                {"", "Nobody", "HUMAN"},
                                {"FRENCH", "Again", "HUMAN"}})}});
  // Races load before nations, since a nation's race code is looked up in the loaded races and an
  // unknown code is fatal.
  race_res.init();
  nation_res.init();
  ASSERT_EQ(race_res.count(), 3);
  ASSERT_EQ(nation_res.count(), 4);
  // Record numbers start at 1 and 0 means not found. An empty code is still a code: it matches the
  // blank third row.
  const struct {
    const char* code;
    int nation;
  } cases[] = {{"FRENCH", 1}, {"french", 1}, {"ENGLISH", 2}, {"", 3}, {"SPANISH", 0}};
  for (const auto& c : cases) EXPECT_EQ(nation_res.find(c.code), c.nation) << c.code;
  EXPECT_EQ(race_res.find("Human"), 1);
  EXPECT_EQ(race_res.find("ELF"), 2);
  EXPECT_EQ(race_res.find("ORC"), 0);
  const NationRecord& english = nation_res[2];
  EXPECT_EQ(english.recno, 2);
  EXPECT_STREQ(english.code, "english");  // kept as written, trailing blanks cut
  EXPECT_STREQ(english.name, "English");
  EXPECT_EQ(english.race, 2);
  EXPECT_EQ(nation_res[1].race, 1);  // "human" is the first HUMAN
  EXPECT_STREQ(race_res[1].second, "Men");
}

TEST_F(GameTablesTest, InitTwiceKeepsOneCopy) {
  open_set({{"RACE", races({{"HUMAN", "Human", ""}})}, {"NATION", nations({{"FRENCH", "French", "HUMAN"}})}});
  race_res.init();
  nation_res.init();
  // The second round runs without a deinit between. Rows added to the old ones would make the
  // counts 2.
  race_res.init();
  nation_res.init();
  EXPECT_EQ(race_res.count(), 1);
  EXPECT_EQ(nation_res.count(), 1);
}

TEST_F(GameTablesTest, FaultsOfTheNationTableNameIt) {
  std::vector<std::vector<std::string>> many;
  // One row more than the 20 a nation table may hold.
  for (int i = 1; i <= 21; ++i) many.push_back({"N" + std::to_string(i), "Nation", "HUMAN"});
  open_set({{"RACE", races({{"HUMAN", "Human", ""}})}, {"NATION", nations(many)}});
  race_res.init();
  EXPECT_FATAL(nation_res.init(), "Invalid table NATION: 21 nations, at most 20");
  EXPECT_EQ(nation_res.count(), 0);
  // Without N21 the table has exactly 20 rows, the largest size accepted.
  many.pop_back();
  open_set({{"RACE", races({{"HUMAN", "Human", ""}})}, {"NATION", nations(many)}});
  race_res.deinit();
  race_res.init();
  nation_res.init();
  EXPECT_EQ(nation_res.count(), 20);

  // The 20 nations are still loaded here, and init must read the new set over them. After the
  // fault the count is 0, so the old rows are gone too.
  open_set({{"RACE", races({{"HUMAN", "Human", ""}})}, {"NATION", nations({{"FRENCH", "French", "ORC"}})}});
  race_res.deinit();
  race_res.init();
  EXPECT_FATAL(nation_res.init(), "Unknown Race ORC in NationRes");
  EXPECT_EQ(nation_res.count(), 0);

  // Columns narrower than the table's own widths.
  open_set({{"NATION", db_table({{"CODE", 'C', 8, 0}, {"NAME", 'C', 10, 0}}, {{"FRENCH", "French"}})}});
  // The record is 8 + 10 = 18 characters long. This set has no RACE table, and the width fault
  // must come before any race lookup.
  EXPECT_FATAL(nation_res.init(),
               "Invalid table NATION: its records hold 18 characters, the columns need 80");
}

TEST_F(GameTablesTest, DatesAndLevelsReadTheirDigitColumns) {
  // The second row is all blanks, and a blank number column reads as 0. MARK is the column that
  // arrives in the record's extra field.
  open_set({{"SDATE", db_table({{"NAME", 'C', 32, 0},
                                {"YEAR", 'N', 4, 0},
                                {"MONTH", 'N', 2, 0},
                                {"DAY", 'N', 2, 0},
                                {"MARK", 'N', 1, 0}},
                               {{"START", "1350", "4", "12", "7"}, {"", "", "", "", ""}})},
            {"LEVEL",
             db_table({{"LEVEL", 'N', 2, 0}, {"EXP", 'N', 9, 0}, {"ATTR", 'N', 2, 0}, {"COMBO", 'N', 2, 0}},
                      {{"1", "100", "3", "1"}, {"2", "400", "3", "0"}, {"1", "999", "9", "9"}})}});
  s_date_res.init();
  ASSERT_EQ(s_date_res.count(), 2);
  const SDateRecord& start = s_date_res[1];
  EXPECT_STREQ(start.name, "START");
  EXPECT_EQ(start.year, 1350);
  EXPECT_EQ(start.month, 4);
  EXPECT_EQ(start.day, 12);
  EXPECT_EQ(start.extra, 7);
  EXPECT_EQ(start.recno, 1);
  EXPECT_EQ(s_date_res[2].year, 0);

  level_res.init();
  level_res.init();
  ASSERT_EQ(level_res.count(), 3);
  // The search goes by the LEVEL column, not by record number: level 3 finds nothing although the
  // table has three rows.
  const LevelRow* one = level_res.find(1);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->experience, 100);  // the first of the two level-1 rows
  EXPECT_EQ(one->attribute_points, 3);
  EXPECT_EQ(one->combo_points, 1);
  EXPECT_EQ(level_res.find(2)->experience, 400);
  EXPECT_EQ(level_res.find(3), nullptr);
}

TEST_F(GameTablesTest, MusicKindLettersIgnoreCaseAndABlankKindIsNeverPicked) {
  // The lower-case "e" and "n" must give the same numbers as capitals would, here 4 and 3, while a
  // blank letter gives 0.
  open_set({{"MUSIC", db_table({{"NAME", 'C', 16, 0},
                                {"FILE", 'C', 64, 0},
                                {"KIND", 'C', 1, 0},
                                {"START", 'N', 4, 0},
                                {"END", 'N', 4, 0},
                                {"LEVEL_MIN", 'N', 2, 0},
                                {"LEVEL_MAX", 'N', 2, 0},
                                {"SUB_KIND", 'C', 1, 0}},
                               {{"WIND", "WIND.WMA", "e", "600", "1800", "0", "0", "n"},
                                {"NONE", "NONE.WMA", "", "0", "0", "0", "0", ""}})}});
  music_res.init();
  ASSERT_EQ(music_res.count(), 2);
  EXPECT_EQ(music_res[1]->kind, 4);
  EXPECT_EQ(music_res[1]->sub_kind, 3);
  EXPECT_EQ(music_res[2]->kind, 0);
  // The pick is random, so each kind is drawn 20 times, 200 draws in all, and none may return
  // record 2, the blank kind.
  for (int kind = 1; kind <= 10; ++kind)
    for (int i = 0; i < 20; ++i) EXPECT_NE(music_res.pick_random(kind, 0, 0), 2) << kind;
}

// The sample's tables: the nations the maps name, twenty levels.
TEST(GameTablesSample, TheSampleSetHoldsTheNationsAndLevels) {
  // The set is found relative to the working folder, so folder listings kept from earlier tests
  // are dropped after the change, and again at the end.
  ScopedCwd cwd(sample_data_dir());
  os::Path::forget_listings();
  game_set.init();
  game_set.select(game_set.find("STD"));
  race_res.init();
  nation_res.init();
  level_res.init();
  s_date_res.init();
  // These are asserted because 0 would mean not found, and the result is used as an index just
  // below.
  ASSERT_GT(nation_res.find("FRENCH"), 0);
  ASSERT_GT(nation_res.find("ENGLISH"), 0);
  EXPECT_STREQ(nation_res[nation_res.find("ENGLISH")].name, "English");
  for (int l = 1; l <= 20; ++l) EXPECT_NE(level_res.find(l), nullptr) << l;
  EXPECT_GT(s_date_res.count(), 0);
  // This test has no fixture, so it unloads the global tables itself before freeing the set they
  // came from.
  level_res.deinit();
  nation_res.deinit();
  race_res.deinit();
  s_date_res.deinit();
  game_set.free();
  os::Path::forget_listings();
}

}  // namespace
