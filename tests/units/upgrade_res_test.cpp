// The upgrade tables as the reader sees them (type words, the columns of UPITEM, UPGRADE and each
// list's table, unknown names), the checked numbers, and a unit's learned-upgrade list.
#include "units/upgrade_res.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/game_set.h"
#include "platform/os/os_path.h"
#include "tests/data/std_set_fixture.h"
#include "tests/support/test_support.h"

namespace {

using build_data::DbTable;

// Builds the UPITEM table from rows of text cells, one for each of the eight columns in this
// order. Numeric columns are given as text too, so a LEVEL of 2 is passed as "2".
DbTable upitem(std::vector<std::vector<std::string>> rows) {
  return db_table({{"TYPE", 'C', 16, 0},
                   {"NAME", 'C', 32, 0},
                   {"TEXT", 'C', 32, 0},
                   {"COMBO1", 'C', 6, 0},
                   {"COMBO2", 'C', 6, 0},
                   {"COMBO3", 'C', 6, 0},
                   {"LEVEL", 'N', 2, 0},
                   {"CODE", 'C', 6, 0}},
                  std::move(rows));
}

// Each row pairs a list's name with the name of another table in the set. That table needs its own
// entry in open_set, or init() ends in a fatal error.
DbTable lists(std::vector<std::vector<std::string>> rows) {
  return db_table({{"NAME", 'C', 32, 0}, {"TABLE", 'C', 8, 0}}, std::move(rows));
}

// UPGRADE holds an upgrade's name, not its number; loading turns the name into a number by looking
// it up in UPITEM.
DbTable entries(std::vector<std::vector<std::string>> rows) {
  return db_table({{"LEVEL", 'N', 2, 0}, {"UPGRADE", 'C', 32, 0}}, std::move(rows));
}

class UpgradeResTest : public ::testing::Test {
 protected:
  // upgrade_res is shared by the tests, so each one must leave it unloaded. This also runs after a
  // test that has already called deinit() and closed the set itself.
  void TearDown() override {
    upgrade_res.deinit();
    set_.close();
  }
  void open_set(std::vector<std::pair<std::string, DbTable>> tables) { set_.open(std::move(tables)); }
  StdSetFolder set_;
};

TEST(UpgradeTypeTest, TypeWordsIgnoreCase) {
  struct Case {
    const char* word;
    int16_t type;
  };
  // Case is ignored but the underscore counts: "new_combo" gives 9 while "NewCombo" gives 0.
  // "STRENGTHS" shows that the whole word must match, not just its start.
  const Case cases[] = {{"STRENGTH", 1}, {"hit_point", 6}, {"ENERGY_POINT", 7},    {"new_combo", 9},
                        {"NewCombo", 0}, {"NEWCOMBO", 0},  {"HORSE_ATTACK_B", 16}, {"Range_Attack", 14},
                        {"", 0},         {"STRENGTHS", 0}};
  for (const Case& c : cases) EXPECT_EQ(UpgradeRes::parse_type(c.word), c.type) << c.word;
}

TEST_F(UpgradeResTest, TablesReadByColumnAndListsFindTheirUpgrades) {
  // Upgrades are numbered from 1 in row order, so these become 1, 2 and 3. FLYING is not a known
  // type word.
  open_set({{"UPITEM", upitem({{"new_combo", "COMBO_AAB", "Combo \x82", "AAB", "AA", "", "2", "C_AAB"},
                               {"STRENGTH", "STR_UP", "Strength", "", "", "", "1", "STR"},
                               {"FLYING", "WINGS", "Wings", "", "", "", "9", "W"}})},
            {"UPGRADE", lists({{"HERO_UPGRADES", "UP_HERO"}, {"EMPTY", "UP_NONE"}})},
            {"UP_HERO", entries({{"0", "combo_aab"}, {"3", "NO_SUCH_UPGRADE"}, {"12", "STR_UP"}})},
            {"UP_NONE", entries({})}});
  // The set must be open by now, since init() reads its tables from it.
  upgrade_res.init();
  ASSERT_EQ(upgrade_res.count(), 3);
  const Upgrade* combo = upgrade_res.get(1);
  EXPECT_EQ(combo->type, UPGRADE_NEW_COMBO);
  EXPECT_EQ(combo->recno, 1);
  EXPECT_STREQ(combo->name, "COMBO_AAB");
  EXPECT_STREQ(combo->text, "Combo \xE9");  // code page 850 remapped for display
  EXPECT_STREQ(combo->combo_codes[0], "AAB");
  EXPECT_STREQ(combo->combo_codes[1], "AA");
  EXPECT_STREQ(combo->combo_codes[2], "");
  EXPECT_EQ(combo->level, 2);
  EXPECT_STREQ(combo->code, "C_AAB");
  // A row with an unknown type is kept with type 0, so it still takes up its number.
  EXPECT_EQ(upgrade_res.get(3)->type, 0);
  EXPECT_TRUE(upgrade_res.is_skill(1));
  EXPECT_FALSE(upgrade_res.is_skill(2));
  EXPECT_FALSE(upgrade_res.is_skill(3));
  // Names are found whatever their case. 0 can mean "not found" because numbering starts at 1.
  EXPECT_EQ(upgrade_res.find("str_up"), 2);
  EXPECT_EQ(upgrade_res.find("NOTHING"), 0);
  ASSERT_EQ(upgrade_res.list_count(), 2);
  EXPECT_EQ(upgrade_res.find_unit_list("hero_upgrades"), 1);
  EXPECT_EQ(upgrade_res.find_unit_list("NOBODY"), 0);
  const UnitUpgradeListRes* hero = upgrade_res.get_unit_upgrade_list_res(1);
  EXPECT_STREQ(hero->table, "UP_HERO");
  ASSERT_EQ(hero->entry_count(), 3);
  // The entries array counts from 0, but the upgrade numbers stored in it count from 1:
  // "combo_aab" is the first UPITEM row.
  EXPECT_EQ(hero->entries[0].upgrade, 1);
  EXPECT_EQ(hero->entries[1].level, 3);
  EXPECT_EQ(hero->entries[1].upgrade, 0);  // unknown: never learned
  EXPECT_EQ(hero->entries[2].level, 12);
  EXPECT_EQ(hero->entries[2].upgrade, 2);
  EXPECT_EQ(upgrade_res.get_unit_upgrade_list_res(2)->entry_count(), 0);

  // Numbers from saves and scripts are checked.
  EXPECT_FATAL(upgrade_res.get(0), "UpgradeRes::get: upgrade 0 is not in 1..3");
  // With three upgrades loaded, 0 and 4 are the nearest numbers outside the range on either side.
  EXPECT_FATAL(upgrade_res.get(4), "UpgradeRes::get: upgrade 4 is not in 1..3");
  // is_skill() reports a bad number through operator[], so the message names the operator.
  EXPECT_FATAL(upgrade_res.is_skill(0), "UpgradeRes::operator[]");
  EXPECT_FATAL(upgrade_res.get_unit_upgrade_list_res(3), "UpgradeRes::get_unit_upgrade_list_res");
  EXPECT_FATAL(upgrade_res.get_unit_upgrade_list_res(0), "UpgradeRes::get_unit_upgrade_list_res");
}

TEST_F(UpgradeResTest, AMissingTableIsFatal) {
  // UP_GONE is named by the list but not put in the set, and the error must say which table
  // failed.
  open_set({{"UPITEM", upitem({{"STRENGTH", "STR_UP", "Strength", "", "", "", "1", "STR"}})},
            {"UPGRADE", lists({{"HERO_UPGRADES", "UP_GONE"}})}});
  EXPECT_FATAL(upgrade_res.init(), "Error Loading UP_GONE: RESOURCE\\STD.SET has no such entry");
}

TEST(UnitUpgradeListTest, LearningApplyingAndCopying) {
  UnitUpgradeList list;
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(list[1], nullptr);
  // add() returns the entry's position in the list, counted from 1. Learning 5 again returns its
  // old position 1 and raises its level to 2 instead of adding a third entry.
  EXPECT_EQ(list.add(5), 1);
  EXPECT_EQ(list.add(9), 2);
  EXPECT_EQ(list.add(5), 1);
  ASSERT_EQ(list.count(), 2);
  EXPECT_EQ(list[1]->level, 2);
  EXPECT_EQ(list[1]->applied, 0);
  EXPECT_EQ(list[1]->value, 1);
  // Each call applies one level: applied goes 0, 1, 2 and then equals the level of 2, so a third
  // call returns false. Upgrade 7 was never learned, so it returns false too.
  EXPECT_TRUE(list.apply_pending(5));
  EXPECT_FALSE(list[1]->fully_applied());
  EXPECT_TRUE(list.apply_pending(5));
  EXPECT_TRUE(list[1]->fully_applied());
  EXPECT_FALSE(list.apply_pending(5));
  EXPECT_FALSE(list.apply_pending(7));
  // An unknown upgrade of a list (0) is never learned nor applied.
  EXPECT_EQ(list.add(0), 0);
  EXPECT_EQ(list.count(), 2);
  EXPECT_FALSE(list.apply_pending(0));

  UnitUpgradeList copy;
  // Gives the copy an entry of its own first, to show that copy_from() replaces the contents: the
  // count ends at 2, not 3.
  copy.add(3);
  copy.copy_from(list);
  ASSERT_EQ(copy.count(), 2);
  EXPECT_EQ(copy[1]->upgrade, 5);
  EXPECT_EQ(copy[1]->applied, 2);
  EXPECT_EQ(copy[2]->upgrade, 9);
  copy[2]->level = 4;
  EXPECT_EQ(list[2]->level, 1);  // its own entries
  UnitUpgradeList empty;
  // Copying from an empty list clears the target.
  copy.copy_from(empty);
  EXPECT_EQ(copy.count(), 0);
  list.free();
  EXPECT_EQ(list.count(), 0);
}

TEST_F(UpgradeResTest, TheCostColumnsAreReadWhenTheTableHasThem) {
  const std::vector<std::vector<std::string>> rows = {
      {"new_combo", "COMBO_AAB", "Combo", "AAB", "", "", "2", "C_AAB"}};
  // A separate copy, so that rows keeps eight cells to match upitem() while this one grows to ten
  // for the longer table.
  std::vector<std::vector<std::string>> with_costs = rows;
  with_costs[0].push_back("3");
  with_costs[0].push_back("C_AA");
  DbTable longer = db_table({{"TYPE", 'C', 16, 0},
                             {"NAME", 'C', 32, 0},
                             {"TEXT", 'C', 32, 0},
                             {"COMBO1", 'C', 6, 0},
                             {"COMBO2", 'C', 6, 0},
                             {"COMBO3", 'C', 6, 0},
                             {"LEVEL", 'N', 2, 0},
                             {"CODE", 'C', 6, 0},
                             {"COST", 'N', 2, 0},
                             {"NEEDS", 'C', 6, 0}},
                            with_costs);
  struct Case {
    const char* what;
    DbTable table;
    int16_t cost;
    const char* needs;
  };
  const Case cases[] = {{"without the columns: free, needing nothing", upitem(rows), 0, ""},
                        {"with them", longer, 3, "C_AA"}};
  // Each pass loads and unloads completely, so no cost or prerequisite can carry over from the
  // previous table.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open_set({{"UPITEM", c.table}, {"UPGRADE", lists({})}});
    upgrade_res.init();
    // Stops the test here if nothing was loaded, because get(1) would then be a fatal error.
    ASSERT_EQ(upgrade_res.count(), 1);
    EXPECT_EQ(upgrade_res.get(1)->cost, c.cost);
    EXPECT_STREQ(upgrade_res.get(1)->prerequisite, c.needs);
    // The older columns must read the same with or without the two extra ones.
    EXPECT_STREQ(upgrade_res.get(1)->code, "C_AAB");
    upgrade_res.deinit();
    set_.close();
  }
}

}  // namespace
