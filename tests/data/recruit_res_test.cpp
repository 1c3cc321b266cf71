// The recruit lists: their optional clauses, unit entries, the end of the text, lookups by name, and
// the sample's lists read as the game reads them.
#include "data/recruit_res.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/misc.h"
#include "platform/os/os_path.h"
#include "tests/support/test_support.h"

namespace {

// Unit types by name: SOLDIER 4, ARCHER 7.
int16_t unit_of(const char* name) {
  // Names are compared without regard to case; a name matching neither falls through to 0, which
  // is the type the DRAGON entry is expected to carry.
  if (Misc::equal_nocase(name, "SOLDIER")) return 4;
  if (Misc::equal_nocase(name, "ARCHER")) return 7;
  return 0;
}

// Hands the string's bytes and length to the reader together with unit_of, which turns unit names
// into types. The result is checked as the new record's number and then used to index the table.
int add(RecruitRes& res, const std::string& text) {
  return res.add_from_text(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()),
                           "RECRUIT.RES", "test", unit_of);
}

// Each text goes through add into a table of its own and the resulting record is compared field by
// field. In the first case the line "SOLDIER 9 9" comes after End, so the list must still hold two
// units.
TEST(RecruitResTest, ClausesEntriesAndTheEndOfTheText) {
  struct Case {
    const char* name;
    std::string text;
    const char* location;
    // An absent clause is expected as -1, and each of the two is judged apart: "Population 12"
    // alone gives level -1 and population 12.
    int32_t level, population;
    float value;
    std::vector<RecruitUnit> units;
  } const cases[] = {
      {"every clause",
       "Number: 1\r\nName: village\r\nLocation Village of Saint Aubin\r\nLevel 3\r\nPopulation 40\r\n"
       "Value: 1.5\r\nSOLDIER 2.5 6\r\nARCHER 1 2\r\nEnd\r\nSOLDIER 9 9\r\n",
       "Village of Saint Aubin",
       3,
       40,
       1.5f,
       {{4, 2.5f, 6}, {7, 1.0f, 2}}},
      {"no clause: the name is the location, level and population -1",
       "Number: 2\r\nName: yard\r\nValue: 2\r\nARCHER 40 0\r\nEnd\r\n",
       "yard",
       -1,
       -1,
       2.0f,
       {{7, 40.0f, 0}}},
      {"population without level, any word before the value",
       "Number: 3\r\nName: camp\r\nPopulation 12\r\nWhatever 0.25\r\nEnd\r\n",
       "camp",
       -1,
       12,
       0.25f,
       {}},
      {"an unknown unit kept as type 0, the text ending without End",
       "Number: 4\r\nName: road\r\nValue: 1\r\nDRAGON 5 1\r\nSOLDIER 3 2\r\n",
       "road",
       -1,
       -1,
       1.0f,
       {{0, 5.0f, 1}, {4, 3.0f, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new table per case makes the record number 1 whatever the text says: the fourth text
    // carries "Number: 4" and is still record 1.
    RecruitRes res;
    const int n = add(res, c.text);
    ASSERT_EQ(n, 1);
    const RecruitRecord& r = res[n];
    EXPECT_EQ(r.recno, 1);
    EXPECT_STREQ(r.location, c.location);
    EXPECT_EQ(r.level, c.level);
    EXPECT_EQ(r.population, c.population);
    EXPECT_FLOAT_EQ(r.value, c.value);
    // The sizes must agree before the loop indexes both lists, so a mismatch ends the test here.
    ASSERT_EQ(r.units.size(), c.units.size());
    for (size_t i = 0; i < c.units.size(); ++i) {
      EXPECT_EQ(r.units[i].unit_type, c.units[i].unit_type) << i;
      EXPECT_FLOAT_EQ(r.units[i].value, c.units[i].value) << i;
      EXPECT_EQ(r.units[i].number, c.units[i].number) << i;
    }
  }
}

// The limits are 32 characters for a name and 128 for a location, so 40 and 200 characters are
// cut.
TEST(RecruitResTest, LongNamesAndLocationsAreCutAndFindIgnoresCase) {
  RecruitRes res;
  const std::string long_name(40, 'N'), long_location(200, 'L');
  add(res, "Number: 1\r\nName: Village\r\nValue: 1\r\nEnd\r\n");
  add(res, "Number: 2\r\nName: " + long_name + "\r\nLocation " + long_location + "\r\nValue: 1\r\nEnd\r\n");
  add(res, "Number: 3\r\nName: VILLAGE\r\nValue: 1\r\nEnd\r\n");
  // Records 1 and 3 carry the same name in different case; the lookup gives the first. No match
  // and a null name both give 0.
  EXPECT_EQ(res.find("vIlLaGe"), 1);
  EXPECT_EQ(res.find("nowhere"), 0);
  EXPECT_EQ(res.find(nullptr), 0);
  EXPECT_EQ(std::string(res[2].name), long_name.substr(0, 32));
  EXPECT_EQ(std::string(res[2].location), long_location.substr(0, 128));
  EXPECT_EQ(res[3].recno, 3);
}

TEST(RecruitResTest, ATextEndingBeforeTheNameIsFatalNamingThePack) {
  RecruitRes res;
  try {
    add(res, "Number: 1\r\nName:");
    // Reached only if the truncated text was accepted; the test must not pass without an error.
    FAIL() << "no error";
  } catch (const FatalError& e) {
    EXPECT_NE(std::string(e.what()).find("RECRUIT.RES"), std::string::npos) << e.what();
  }
}

TEST(RecruitResSample, TheVillageAndWorkshopListsRead) {
  ScopedCwd cwd(sample_data_dir());
  os::Path::forget_listings();
  RecruitRes res;
  // The types 9, 8 and 1 are chosen here, so the checks below depend on the names in the lists and
  // on no unit table.
  res.init([](const char* name) -> int16_t {
    return Misc::equal_nocase(name, "BATTERING_RAM") ? 9 : Misc::equal_nocase(name, "FRENCH_ARCHER") ? 8 : 1;
  });
  const int village = res.find("village_recruits"), workshop = res.find("workshop");
  // Zero means not found, so both numbers are checked before they index the table.
  ASSERT_GT(village, 0);
  ASSERT_GT(workshop, 0);
  EXPECT_GT(res[village].level, 0);
  EXPECT_GT(res[village].population, 0);
  ASSERT_EQ(res[village].units.size(), 2u);
  EXPECT_EQ(res[village].units[1].unit_type, 8);
  ASSERT_EQ(res[workshop].units.size(), 1u);
  EXPECT_EQ(res[workshop].units[0].unit_type, 9);
  EXPECT_FLOAT_EQ(res[workshop].units[0].value, 40.0f);
  EXPECT_EQ(res[workshop].units[0].number, 0);
  res.deinit();
  EXPECT_EQ(res.count(), 0);
  EXPECT_EQ(res.loaded, 0);
  os::Path::forget_listings();
}

}  // namespace
