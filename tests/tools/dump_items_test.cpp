// tess_dump items and item NAME on the sample data: every type listed, one type's fields after the
// second pass, and an unknown name refused.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"
#include "tests/tools/run_tool.h"

namespace {

std::string dump(const std::string& args, int& code) {
  return run("'" + (bin_dir() / "tess_dump").string() + "' -C '" + sample_data_dir().string() + "' " + args,
             code);
}

TEST(DumpItemsTest, ListsAndPrintsTheSampleTypes) {
  int code = -1;
  const std::string list = dump("items", code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(list.rfind("41 item types\n", 0), 0u) << list;
  for (const char* n : {"SWORD_LV1", "K4_LGOLDBAG", "CAPTAIN_RING", "LADDER", "ZERA_ARMOR_LV1", "GATE",
                        "PATHBLOCK", "Object\\Models_Items\\Flags\\FrenchFlag\\french_flag"})
    EXPECT_NE(list.find(n), std::string::npos) << n;
  const std::string arrow = dump("item arrow", code);
  EXPECT_EQ(code, 0);
  EXPECT_NE(arrow.find("name ARROW\n"), std::string::npos) << arrow;
  EXPECT_NE(arrow.find("combine 17  result 4"), std::string::npos) << arrow;  // KEG and ARROW_EXPLOSIVE
  const std::string crossbow = dump("item CROSSBOW", code);
  EXPECT_NE(crossbow.find("adds RANGE_DISTANCE base 110 step 4"), std::string::npos) << crossbow;
  EXPECT_EQ(dump("item NOTHING", code), "tess_dump: no item type NOTHING\n");
  EXPECT_EQ(code, 1);
}

}  // namespace
