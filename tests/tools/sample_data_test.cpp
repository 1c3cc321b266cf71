// The builder program and the dump tool, run as programs on the sample sources and data.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "tests/support/test_support.h"
#include "tests/tools/run_tool.h"
#include "tools/build_data/game_set_writer.h"

namespace {

namespace fs = std::filesystem;

std::string q(const fs::path& p) {
  std::string quoted(1, '\'');
  quoted += p.string();
  quoted += '\'';
  return quoted;
}

std::string builder(const fs::path& source, const fs::path& out, const fs::path& manifest) {
  return q(bin_dir() / "tess_build_data") + " --source " + q(source) + " --out " + q(out) + " --manifest " +
         q(manifest);
}

// Every file under a folder with its bytes, for comparing two builds.
std::map<std::string, std::string> tree(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) files[fs::relative(e.path(), root).generic_string()] = read_file(e.path());
  return files;
}

// One more build beside the one the build made: the two agree byte for byte.
TEST(SampleData, TheBuilderIsDeterministic) {
  TempDir a;
  int code = -1;
  std::string out = run(builder(source_dir() / "sample", a / "data", a / "manifest"), code);
  ASSERT_EQ(code, 0) << out;
  auto first = tree(a / "data");
  for (const auto& [name, bytes] : first) EXPECT_EQ(read_file(sample_data_dir() / name), bytes) << name;
  EXPECT_TRUE(first.count("RESOURCE/STD.SET"));
  EXPECT_TRUE(first.count("RESOURCE/INTERFAC.SET"));
  ASSERT_TRUE(first.count("RESOURCE/PAL_STD.RES"));
  const std::string& pal = first["RESOURCE/PAL_STD.RES"];
  ASSERT_EQ(pal.size(), 8u + 768u);
  EXPECT_EQ(pal.substr(0, 8), std::string(8, '\0'));
  EXPECT_EQ(pal.substr(8 + 255 * 3), std::string("\xFF\x00\xFF", 3));  // the transparent key
}

// The build's data folder and manifest stand for an earlier build that also wrote EXTRA.SET; the
// rebuild removes that file and keeps one it never wrote.
TEST(SampleData, ARebuildRemovesOnlyFilesItWroteBefore) {
  TempDir out;
  fs::copy(sample_data_dir(), out / "data", fs::copy_options::recursive);
  std::string manifest = read_file(sample_data_dir().parent_path() / "tools" / "sample_data.manifest");
  ASSERT_FALSE(manifest.empty());
  write_file(out / "manifest", manifest + "RESOURCE/EXTRA.SET\n");
  write_file(out / "data" / "RESOURCE" / "EXTRA.SET", "old");
  write_file(out / "data" / "CONFIG.DAT", "options");
  int code = -1;
  ASSERT_EQ((run(builder(source_dir() / "sample", out / "data", out / "manifest"), code), code), 0);
  EXPECT_FALSE(fs::exists(out / "data" / "RESOURCE" / "EXTRA.SET"));
  EXPECT_TRUE(fs::exists(out / "data" / "RESOURCE" / "STD.SET"));
  EXPECT_EQ(read_file(out / "data" / "CONFIG.DAT"), "options");
}

TEST(SampleData, BadSourcesStopTheBuildWithTheirName) {
  TempDir src, out;
  fs::copy(source_dir() / "sample", src / "sample", fs::copy_options::recursive);
  write_file(src / "sample" / "sets" / "STD" / "HEADER.tbl", "NAME C 8 | TITLE C 60\nOTHER | Wrong name\n");
  int code = -1;
  std::string text = run(builder(src / "sample", out / "data", out / "manifest"), code);
  EXPECT_EQ(code, 1);
  EXPECT_NE(text.find("step_game_sets: sets/STD/HEADER.tbl: record 1 must hold the set name \"STD\""),
            std::string::npos)
      << text;
}

TEST(DumpTool, ListsAPackAndPrintsASetTable) {
  int code = -1;
  std::string dump = q(bin_dir() / "tess_dump") + " -C " + q(sample_data_dir());
  std::string out = run(dump + " pack 'RESOURCE\\STD.SET'", code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find("HEADER"), std::string::npos) << out;
  out = run(dump + " table STD HEADER", code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find("NAME        C     8  STD     "), std::string::npos) << out;
  EXPECT_NE(out.find("Standard game data"), std::string::npos) << out;
  // A loose table: code page 850 texts are shown as the game shows them (here as UTF-8).
  TempDir dir;
  write_file(dir / "T.DBF", std::string("\x03\x64\x01\x01\x01\x00\x00\x00\x41\x00\x05\x00", 12) +
                                std::string(20, '\0') +
                                std::string("TEXT\0\0\0\0\0\0\0C\x01\0\0\0\x04\0", 18) +
                                std::string(14, '\0') + "\x0D" + " Pr\x82s\x1A");
  out = run(q(bin_dir() / "tess_dump") + " -C " + q(dir.path()) + " table T.DBF", code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find("TEXT        C     4  Pr\xC3\xA9s"), std::string::npos) << out;
  out = run(dump + " table NOSET HEADER", code);
  EXPECT_EQ(code, 1);
  out = run(dump + " nothing", code);
  EXPECT_EQ(code, 2);
}

TEST(DumpTool, HelpIsUsageOnStandardOutput) {
  int code = -1;
  const std::string out = run(q(bin_dir() / "tess_dump") + " --help 2>/dev/null", code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out.rfind("usage: tess_dump", 0), 0u) << out;
  EXPECT_NE(out.find("tess_dump text FILE SECTION INDEX"), std::string::npos) << out;
}

// Messages about a table of a set name the set file and the table; a pack with long names is read
// as one without --long.
TEST(DumpTool, MessagesNameTheSetFileAndTheTable) {
  using namespace build_data;
  TempDir dir;
  DbTable items;
  items.fields = {{"ITEM", 'C', 5, 0}};
  items.rows = {{"sword"}};
  Bytes bad = write_db(items);
  bad[4] = 99;  // record count past the image
  const Bytes set = write_game_set(
      {{"HEADER", write_db(game_set_header("STD", "Standard"))}, {"ITEMS", write_db(items)}, {"BAD", bad}});
  write_file(dir / "RESOURCE" / "STD.SET", std::string(set.begin(), set.end()));
  const Bytes long_pack = write_reslx({{"an_entry_with_a_long_name.txt", Bytes{'x'}}, {"short", Bytes{'y'}}});
  write_file(dir / "LONG.RES", std::string(long_pack.begin(), long_pack.end()));
  struct Case {
    const char* command;
    int code;
    std::string text;  // a part of the output
  } cases[] = {
      {" table STD ITEMS", 0, "  ITEM        C     5  sword\n"},
      {" table STD NOPE", 1, "tess_dump: RESOURCE\\STD.SET (set STD) has no table NOPE\n"},
      {" table NOSET HEADER", 1, "tess_dump: no game set named NOSET (RESOURCE\\NOSET.SET)\n"},
      {" table STD BAD", 254,
       "Invalid dBASE table RESOURCE\\STD.SET BAD: the records do not fit the file.\n"},
      {" pack LONG.RES", 0, "2 entries (long names)\n    1  an_entry_with_a_long_name.txt  "},
      {" pack --long LONG.RES", 0, "2 entries (long names)\n"},
      {" pack 'RESOURCE\\STD.SET'", 0, "3 entries\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    int code = -1;
    const std::string out = run(
        "SDL_VIDEODRIVER=offscreen " + q(bin_dir() / "tess_dump") + " -C " + q(dir.path()) + c.command, code);
    EXPECT_EQ(code, c.code) << out;
    EXPECT_NE(out.find(c.text), std::string::npos) << out;
  }
}

// A fatal error of a reader is printed once, on standard error only, with the damaged bytes escaped;
// no box is tried on the display.
TEST(DumpTool, FatalErrorsArePrintedOnce) {
  TempDir dir;
  write_file(dir / "BAD.TXR", std::string("TEST\r\n\x1b[2J\x07\r\n#\r\n"));
  struct Case {
    const char* command;
    std::string text;
  } cases[] = {
      {" pack NONE.RES", "Error opening file NONE.RES."},
      {" text BAD.TXR A 1", "Text count wrong!\nText Resource File name : BAD.TXR\nCount : \\x1B[2J\\x07"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    int code = -1;
    // A display that cannot be reached: a box would be tried there first.
    const std::string out = run("(DISPLAY=:77 SDL_VIDEODRIVER=x11 " + q(bin_dir() / "tess_dump") + " -C " +
                                    q(dir.path()) + c.command + " 2>&1 >/dev/null)",
                                code);
    EXPECT_EQ(code, 254);
    EXPECT_EQ(out, c.text + "\n");
  }
}

}  // namespace
