/*
 * Builds a small RESOURCE folder in a temporary directory and checks wildcard scans, existence
 * tests and time comparisons against it. Each test first makes that directory current, because the
 * paths it passes are relative and use backslashes. Names are expected to match whatever their
 * case, and a scan to return the list's running total, not the number of names it added.
 */
#include "foundation/dir_list.h"

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/misc.h"
#include "tests/support/test_support.h"

namespace {

class DirListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir.path() / "RESOURCE" / "SUB.SET");
    write_file(dir / "RESOURCE/std.set", "1234");
    write_file(dir / "RESOURCE/INTRO.SET", "12");
    write_file(dir / "RESOURCE/a_first.SET", "");
    write_file(dir / "RESOURCE/OTHER.RES", "x");
  }
  TempDir dir;
};

std::vector<std::string> names(const DirList& list) {
  std::vector<std::string> out;
  for (int i = 1; i <= list.count(); ++i) out.push_back(list[i]->name);
  return out;
}

TEST_F(DirListTest, SortedWithoutRegardToCase) {
  ScopedCwd cwd(dir.path());
  DirList list;
  // Three files and the folder SUB.SET match, which makes 4; OTHER.RES does not. Folders are
  // therefore listed beside files.
  EXPECT_EQ(list.scan("RESOURCE\\*.SET", true), 4);
  EXPECT_EQ(names(list), (std::vector<std::string>{"a_first.SET", "INTRO.SET", "std.set", "SUB.SET"}));
  EXPECT_EQ(list[2]->size, 2u);
  EXPECT_EQ(list[3]->size, 4u);
  // The two halves are ORed, so a time passes when either half is nonzero.
  EXPECT_NE(list[3]->write_time[0] | list[3]->write_time[1], 0u);
  // Records are numbered from 1, so 0 and count + 1 are the nearest numbers outside the list.
  EXPECT_EQ(list[0], nullptr);
  EXPECT_EQ(list[5], nullptr);
}

TEST_F(DirListTest, ScansAppendAndMissesLeaveTheList) {
  ScopedCwd cwd(dir.path());
  DirList list;
  EXPECT_EQ(list.scan("resource\\*.res", false), 1);
  EXPECT_EQ(list.scan("RESOURCE\\*.NONE", true), 1);
  EXPECT_EQ(list.scan("NOFOLDER\\*.*", true), 1);
  EXPECT_EQ(list.scan("..\\*.*", true), 1);  // names never leave the data folder
  EXPECT_EQ(list.scan("RESOURCE\\INTRO.SET", false), 2);
  EXPECT_EQ(names(list), (std::vector<std::string>{"OTHER.RES", "INTRO.SET"}));
}

TEST_F(DirListTest, MiscFileTests) {
  ScopedCwd cwd(dir.path());
  EXPECT_TRUE(Misc::file_exists("RESOURCE\\INTRO.SET"));
  EXPECT_TRUE(Misc::file_exists("resource\\intro.set"));
  EXPECT_TRUE(Misc::file_exists("RESOURCE\\*.RES"));
  EXPECT_TRUE(Misc::file_exists("RESOURCE\\SUB.SET"));  // a folder counts
  EXPECT_FALSE(Misc::file_exists("RESOURCE\\MISSING.SET"));
  EXPECT_FALSE(Misc::file_exists(""));
  EXPECT_TRUE(Misc::dir_exists("RESOURCE"));
  EXPECT_TRUE(Misc::dir_exists("RESOURCE\\"));
  EXPECT_TRUE(Misc::dir_exists("resource\\sub.set"));
  EXPECT_FALSE(Misc::dir_exists("RESOURCE\\INTRO.SET"));
  EXPECT_FALSE(Misc::dir_exists(""));
  EXPECT_FALSE(Misc::dir_exists(nullptr));

  // Sets a file's time to the present plus the given seconds; a negative number puts it in the
  // past.
  const auto stamp = [&](const char* name, int seconds) {
    std::filesystem::last_write_time(dir / name,
                                     std::filesystem::file_time_type(std::chrono::seconds(seconds)) +
                                         std::filesystem::file_time_type::clock::now().time_since_epoch());
  };
  stamp("RESOURCE/INTRO.SET", -100);
  stamp("RESOURCE/std.set", 0);
  struct Case {
    const char *a, *b;
    // The sign names the older or missing side: -1 when a is older, -2 when a is missing, 2 when b
    // is missing. Two equal times and two missing files both give 0.
    int want;
  } cases[] = {
      {"RESOURCE\\INTRO.SET", "RESOURCE\\STD.SET", -1},
      {"RESOURCE\\STD.SET", "RESOURCE\\INTRO.SET", 1},
      {"RESOURCE\\STD.SET", "RESOURCE\\STD.SET", 0},
      {"RESOURCE\\STD.SET", "NONE", 2},
      {"NONE", "RESOURCE\\STD.SET", -2},
      {"NONE", "NOTHING", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Misc::compare_file_times(c.a, c.b), c.want) << c.a << " " << c.b;
}

}  // namespace
