// The unit AI table: names to AI types, lookups in the pack's sorted order, the first of two equal
// names, an over-long name kept within its field, record numbers outside the table, and the sample
// pack as the builder writes it.
#include "ai/unit_script_res.h"

#include <string>
#include <vector>

#include "tests/support/temp_folder_test.h"
#include "tests/support/test_support.h"
#include "tools/build_data/resx_writer.h"
#include "tools/build_data/unit_ai_writer.h"

namespace {

using build_data::Bytes;
using build_data::PackEntry;

class UnitScriptResTest : public TempFolderTest {
 protected:
  void SetUp() override { captured_boxes().clear(); }
  void TearDown() override { unit_script_res.deinit(); }
  void load(const Bytes& pack) {
    put("SCRIPT/UNIT/unitAI.res", pack);
    unit_script_res.init();
  }
  static Bytes pack_of(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::vector<PackEntry> e;
    for (const auto& [name, text] : entries) e.push_back({name, Bytes(text.begin(), text.end())});
    return build_data::write_reslx(e);
  }
};

TEST(UnitScriptTypes, NamesSelectTheirTypeWithoutRegardToCaseAndOnlyWhole) {
  struct Case {
    const char* name;
    int16_t type;
  } cases[] = {
      {"Human_Archer_EX", 6},
      {"human_archer", 6},
      {"archer", 0},
      {"human_light_infantry", 1},
      {"HUMAN_LIGHT_GENERAL", 2},
      {"special_general", 3},
      {"human_heavy_infantry", 4},
      {"human_heavy_general", 5},
      {"archer_gen", 7},
      {"Archer_Ex_Gen", 7},
      {"human_cannon", 8},
      {"autobow", 9},
      {"batterram", 10},
      {"camp_horse", 11},
      {"cart", 12},
      {"citizen", 13},
      {"human_trebuchet", 14},
      {"pig", 15},
      {"pig ", 0},
      {"", 0},
      {"human_light_infantry.scr", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(UnitScriptRes::parse_type(c.name), c.type) << c.name;
  EXPECT_EQ(UnitScriptRes::parse_type(nullptr), 0);
}

// The sample pack: every one of the 17 names read back with its type; lookups ignore case.
TEST_F(UnitScriptResTest, TheBuildersSamplePackReadsEveryName) {
  const std::vector<std::string> names = {"human_light_infantry",
                                          "human_light_general",
                                          "special_general",
                                          "human_heavy_infantry",
                                          "human_heavy_general",
                                          "human_archer",
                                          "human_archer_ex",
                                          "archer_gen",
                                          "archer_ex_gen",
                                          "human_cannon",
                                          "autobow",
                                          "batterram",
                                          "camp_horse",
                                          "cart",
                                          "citizen",
                                          "human_trebuchet",
                                          "pig"};
  load(build_data::write_unit_ai_pack(names));
  ASSERT_EQ(unit_script_res.initialised, 1);
  ASSERT_EQ(unit_script_res.size(), 17);
  for (const std::string& n : names) {
    const int32_t r = unit_script_res.find(n.c_str());
    ASSERT_GT(r, 0) << n;
    EXPECT_EQ(unit_script_res[r]->recno, r);
    EXPECT_EQ(std::string(unit_script_res[r]->name), n);
    EXPECT_EQ(unit_script_res[r]->ai_type, UnitScriptRes::parse_type(n.c_str())) << n;
    EXPECT_NE(unit_script_res[r]->ai_type, 0) << n;
  }
  // Records follow the sorted index: "archer_ex_gen" sorts first.
  EXPECT_EQ(unit_script_res.find("ARCHER_EX_GEN"), 1);
  EXPECT_EQ(unit_script_res.find("Human_Archer_EX"), unit_script_res.find("human_archer_ex"));
  EXPECT_EQ(unit_script_res.find("archer"), 0);
  EXPECT_EQ(unit_script_res.find(""), 0);
  EXPECT_EQ(unit_script_res.find(nullptr), 0);
  EXPECT_TRUE(captured_boxes().empty());
  unit_script_res.deinit();
  EXPECT_EQ(unit_script_res.size(), 0);
  EXPECT_EQ(unit_script_res.initialised, 0);
  EXPECT_EQ(unit_script_res.find("pig"), 0);
}

// Two entries whose names differ only in case: the first in the sorted index answers.
TEST_F(UnitScriptResTest, OfTwoEqualNamesTheFirstInIndexOrderAnswers) {
  load(pack_of({{"pig", "lower"}, {"PIG", "upper"}, {"cart", ""}}));
  ASSERT_EQ(unit_script_res.size(), 3);
  // Sorted as stored: "PIG" < "cart" < "pig".
  EXPECT_EQ(unit_script_res.find("pig"), 1);
  EXPECT_EQ(std::string(unit_script_res[1]->name), "PIG");
  EXPECT_EQ(unit_script_res[1]->ai_type, 15);
  EXPECT_EQ(unit_script_res[3]->ai_type, 15);
}

// A name of 33 characters fills the 32-character field without a terminator: it is compared within
// the field, gets no AI type, and the load warns once naming the pack and the entry.
TEST_F(UnitScriptResTest, AnOverLongNameStaysWithinItsFieldAndWarnsOnce) {
  const std::string long_a(33, 'a'), long_b = std::string(32, 'b') + "c";
  load(pack_of({{long_a, ""}, {long_b, ""}, {"citizen", ""}}));
  ASSERT_EQ(unit_script_res.size(), 3);
  EXPECT_EQ(unit_script_res[1]->ai_type, 0);
  EXPECT_EQ(unit_script_res.find(std::string(32, 'a').c_str()), 1);
  EXPECT_EQ(unit_script_res.find(long_a.c_str()), 0) << "the 33rd character is not in the record";
  EXPECT_EQ(unit_script_res.find(std::string(32, 'b').c_str()), 2);
  EXPECT_EQ(unit_script_res.find("citizen"), 3);
  ASSERT_EQ(captured_boxes().size(), 1u);
  EXPECT_NE(captured_boxes()[0].text.find("SCRIPT\\UNIT\\unitAI.res"), std::string::npos);
  EXPECT_NE(captured_boxes()[0].text.find(long_a), std::string::npos);
}

// Record numbers come from unit types and saved units: outside 1..count there is no script.
TEST_F(UnitScriptResTest, RecordNumbersOutsideTheTableAnswerNoScript) {
  load(pack_of({{"pig", ""}, {"cart", ""}}));
  for (int32_t r : {0, -1, 3, 32767, -32768}) EXPECT_EQ(unit_script_res[r], nullptr) << r;
  ASSERT_NE(unit_script_res[2], nullptr);
  EXPECT_EQ(unit_script_res[2]->ai_type, 15);
}

// A missing pack is the pack reader's fatal error naming the file.
TEST_F(UnitScriptResTest, AMissingPackIsFatalNamingIt) {
  try {
    unit_script_res.init();
    FAIL() << "no error";
  } catch (const FatalError& e) {
    EXPECT_NE(std::string(e.what()).find("unitAI.res"), std::string::npos) << e.what();
  }
}

}  // namespace
