// tess_dump units, upgrades, gameplay and animscr on the sample data: the unit types and the
// animation event scripts as the game reads them, compared with the dumps kept beside this test
// (TESS_UPDATE_REFERENCES=1 writes them anew), the upgrade tables and a section's values as the unit
// constants convert them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/test_support.h"
#include "tests/tools/run_tool.h"

namespace {

// The arguments are appended unquoted, so the shell splits "gameplay R_ATT" into a command and its
// operand. The output also holds what the tool writes to standard error, which is how the refusals
// below can be compared.
std::string run_dump(const std::string& args, int& code) {
  return run("'" + (bin_dir() / "tess_dump").string() + "' -C '" + sample_data_dir().string() + "' " + args,
             code);
}

TEST(DumpUnitsTest, TheSampleUnitTypesMatchTheKeptDump) {
  int code = -1;
  const std::string units = run_dump("units", code);
  EXPECT_EQ(code, 0);
  const auto kept = source_dir() / "tests" / "tools" / "fixtures" / "units_dump.txt";
  // In update mode the dump is stored first and then read back by the comparison below, so the
  // test checks the new file against the output it came from.
  if (std::getenv("TESS_UPDATE_REFERENCES")) write_file(kept, units);
  EXPECT_EQ(units, read_file(kept));
}

// Besides the comparison with the kept dump, two passages are checked on their own, so their
// meaning stays pinned when the kept file is written anew.
TEST(DumpUnitsTest, TheSampleEventScriptsMatchTheKeptDump) {
  int code = -1;
  const std::string scripts = run_dump("animscr", code);
  EXPECT_EQ(code, 0);
  const auto kept = source_dir() / "tests" / "tools" / "fixtures" / "animscr_dump.txt";
  if (std::getenv("TESS_UPDATE_REFERENCES")) write_file(kept, scripts);
  EXPECT_EQ(scripts, read_file(kept));
  // The words a script leaves out keep their defaults; a ground effect loads its "_default" script.
  EXPECT_NE(
      scripts.find("script 8: DEFEND\n  hit 0..0 ms  range 0  force from 0 ms  vertical 0..0  horizontal "
                   "0..0\n  gravity 3  forces 3000 500  sound -  emitter 1  ground 0\n"),
      std::string::npos)
      << scripts;
  EXPECT_NE(scripts.find(
                "  slot 1: ground  delay 0  duration 200  interval 300  offset 0 -20 0  attach 0  spare 0  "
                "script ground_default.TXT\n"),
            std::string::npos)
      << scripts;
  // rfind() with position 0 can match only at the very start, so a result of 0 means "begins
  // with". A surplus argument gives the usage text and status 2, unlike the status 1 of an unknown
  // name.
  EXPECT_EQ(run_dump("animscr extra", code).rfind("usage:", 0), 0u);
  EXPECT_EQ(code, 2);
}

// Checks the opening count of each listing and then chosen entries in full, so other entries can
// change without breaking the test as long as the counts hold.
TEST(DumpUnitsTest, UpgradesRecruitsAndGameplaySections) {
  int code = -1;
  const std::string upgrades = run_dump("upgrades", code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(upgrades.rfind("16 upgrades\n", 0), 0u) << upgrades;
  EXPECT_NE(
      upgrades.find("upgrade 9: COMBO_AAB  type 9 (skill)  text \"Combo AAB\"  combos \"AAB\" \"AAA\" \"\"  "
                    "level 2  code \"C_AAB\"  cost 1  needs \"C_AA\"\n"),
      std::string::npos)
      << upgrades;
  EXPECT_NE(upgrades.find("list 3: ARCHER_UPGRADES  table UP_ARCH  3 entries\n  level 0: DEX_UP\n"),
            std::string::npos)
      << upgrades;
  const std::string recruits = run_dump("recruits", code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(recruits.rfind("2 recruit lists\n", 0), 0u) << recruits;
  // The expected text stops after "type ", so the unit's type number itself is left open.
  EXPECT_NE(
      recruits.find("list 2: \"workshop\", location \"Village workshop\", level -1, population -1, value 1\n"
                    "  BATTERING_RAM: type "),
      std::string::npos)
      << recruits;
  const std::string r_att = run_dump("gameplay R_ATT", code);
  EXPECT_EQ(code, 0);
  // The whole section is compared: each key shows its stored text in quotes and, after the arrow,
  // the converted value.
  EXPECT_EQ(r_att,
            "section R_ATT: 3 keys\n"
            "DIST_P   \"0.5\" -> 0.5\n"
            "FALL_E   \"3000\" -> 3000\n"
            "FALL_S   \"1000\" -> 1000\n");
  EXPECT_NE(run_dump("gameplay UNIT", code).find("PEFF_R   \"2\" -> 2 (i16)\n"), std::string::npos);
  // The message names the file searched as well as the section.
  EXPECT_EQ(run_dump("gameplay NOTHING", code), "tess_dump: RESOURCE\\GAMEPLAY.RES has no section NOTHING\n");
  EXPECT_EQ(code, 1);
}

TEST(DumpUnitsTest, AnimationGroupsAndTheirRecords) {
  int code = -1;
  const std::string groups = run_dump("groups", code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(groups.rfind("9 animation groups, 10 animation files\n", 0), 0u) << groups;
  EXPECT_NE(groups.find("group 3: RAM  table AN_RAM  8 records\n"), std::string::npos) << groups;
  EXPECT_NE(groups.find("file 2: ANIM\\FIG_ATK\n"), std::string::npos) << groups;
  // The lower-case name must still reach the group that the listing shows as RAM.
  const std::string ram = run_dump("groups ram", code);
  EXPECT_EQ(code, 0);
  // One record is checked across all three of its lines, from its stance and mood to the times of
  // its sounds.
  EXPECT_NE(
      ram.find("  4: BATTER_C 88  STAND  stance 1SWORD  mood BATTER  combo \"\"  mark 'Y'  chain ' '\n"
               "     energy 0  damage 60  blend 150  combo times 0 0  file RAM entry 5  id BATTER  script 0\n"
               "     sound 1 HIT_C (38) at 550  sound 2 - (0) at 0  final 1\n"),
      std::string::npos)
      << ram;
  EXPECT_EQ(run_dump("groups NOTHING", code), "tess_dump: no animation group named NOTHING\n");
  EXPECT_EQ(code, 1);
}

}  // namespace
