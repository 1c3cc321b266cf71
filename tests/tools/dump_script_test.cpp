// tess_dump script: the compiled tree of a sample script as the golden dump holds it, and a script
// with a mistake refused with its message and status 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/test_support.h"
#include "tests/tools/run_tool.h"

namespace {

namespace fs = std::filesystem;

std::string script_dump_command(const fs::path& data, const std::string& file) {
  return "'" + (bin_dir() / "tess_dump").string() + "' -C '" + data.string() + "' script '" + file + "'";
}

TEST(DumpScriptTest, PrintsTheCompiledSampleScript) {
  int code = -1;
  const std::string out = run(script_dump_command(sample_data_dir(), "SCRIPT\\SCENARIO\\s01_p1.SCE"), code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_EQ(out, read_file(source_dir() / "tests/script/fixtures/s01_p1.dump"));
}

TEST(DumpScriptTest, RefusesAScriptWithAMistake) {
  TempDir dir;
  write_file(dir / "bad.SCE", "\"bad\" {\n  INT x = 5\n}\n");
  int code = -1;
  const std::string out = run(script_dump_command(dir.path(), "bad.SCE"), code);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(out, "bad.SCE line:2 Token type does not correspond to a statement!\n");
  EXPECT_EQ(run(script_dump_command(dir.path(), "missing.SCE"), code),
            "tess_dump: cannot open missing.SCE\n");
  EXPECT_EQ(code, 1);
}

}  // namespace
