// The scenario writer: a source with bare line feeds comes out with CR LF line ends (the word reader
// ends lines at carriage returns) and reads back through the game's scenario reader; the scripts
// are copied as they are.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "game/scenario.h"
#include "platform/os/os_path.h"
#include "tests/support/test_support.h"
#include "tools/build_data/builder.h"
#include "tools/build_data/steps.h"

namespace {

TEST(ScenarioWriter, WritesCrLfLinesThatTheReaderReadsBack) {
  TempDir dir;
  write_file(dir / "src" / "scenario" / "scenario_04.SCR",
             "Heading of three\n1\nWorld: AREA\\AREA\nUnits: P1\nScript: s4\nDes: s4_des\nObj: o4\nMap: m4");
  std::filesystem::create_directories(dir / "src" / "scenario" / "scripts");
  write_file(dir / "src" / "scenario" / "scripts" / "s4.SCE", "");
  {
    build_data::Builder b(dir / "src", dir / "out", {});
    for (const auto& step : build_data::build_steps())
      if (!std::strcmp(step.name, "step_scenarios")) step.run(b);
    EXPECT_EQ(b.written(), (std::set<std::string>{"SCENARIO/scenario_04.SCR", "SCRIPT/SCENARIO/s4.SCE"}));
  }
  const std::string text = read_file(dir / "out" / "SCENARIO" / "scenario_04.SCR");
  EXPECT_EQ(text.substr(0, 18), "Heading of three\r\n");
  EXPECT_EQ(text.substr(text.size() - 9), "Map: m4\r\n") << "the last line ends too";
  ScopedCwd cwd(dir / "out");
  os::Path::forget_listings();
  Scenario s;
  s.select(4);
  ASSERT_TRUE(s.load_error.empty()) << s.load_error;
  ASSERT_EQ(s.parts.size(), 1u);
  EXPECT_STREQ(s.parts[0].world_name, "AREA\\AREA");
  EXPECT_STREQ(s.parts[0].map_name, "m4");
  os::Path::forget_listings();
}

}  // namespace
