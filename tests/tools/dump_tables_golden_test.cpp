// Every game-data table of the sample data as tess_dump prints it, against the text kept beside this
// test. With TESS_UPDATE_REFERENCES set the text is written anew instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/test_support.h"
#include "tests/tools/run_tool.h"

namespace {

std::string dump(const std::string& args) {
  int code = -1;
  std::string out = run(
      "'" + (bin_dir() / "tess_dump").string() + "' -C '" + sample_data_dir().string() + "' " + args, code);
  EXPECT_EQ(code, 0) << args << "\n" << out;
  return out;
}

// The names of the item types, from the list's lines "  ID  class C  type T  NAME  Display".
std::vector<std::string> item_names(const std::string& list) {
  std::vector<std::string> names;
  std::istringstream in(list);
  std::string line;
  std::getline(in, line);  // "N item types"
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string id, c, cn, t, tn, name;
    if (words >> id >> c >> cn >> t >> tn >> name) names.push_back(name);
  }
  return names;
}

TEST(DumpTablesGolden, EveryTableOfTheSampleDataMatchesItsText) {
  std::string all;
  for (const char* table :
       {"levels", "nations", "races", "dates", "music", "drops", "sells", "grass", "items"})
    all += std::string("$ tess_dump ") + table + "\n" + dump(table);
  const std::vector<std::string> names = item_names(dump("items"));
  ASSERT_FALSE(names.empty());
  std::string args = "item";
  for (const std::string& name : names) args += " '" + name + "'";
  all += "$ tess_dump item (every type)\n" + dump(args);

  const auto golden = source_dir() / "tests/tools/fixtures/game_tables.txt";
  if (std::getenv("TESS_UPDATE_REFERENCES")) {
    std::ofstream(golden, std::ios::binary) << all;
    GTEST_SKIP() << "wrote " << golden;
  }
  std::ifstream in(golden, std::ios::binary);
  ASSERT_TRUE(in) << golden;
  std::stringstream kept;
  kept << in.rdbuf();
  EXPECT_EQ(all, kept.str()) << "the tables differ from " << golden
                             << " (TESS_UPDATE_REFERENCES=1 writes them anew)";
}

}  // namespace
