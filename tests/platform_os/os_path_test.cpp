/*
 * Checks how file names given by the program become paths on disk. Data names may use either slash
 * and any letter case; they resolve against the folders under the current directory, and names
 * that would leave it are refused with a reason. Lookups go through remembered folder listings,
 * which have to follow the program's own file operations but do not notice changes made behind its
 * back. The later tests cover wildcard matching, host paths taken unchanged, the clocks, and
 * routines queued for an alertable wait.
 */
#include "platform/os/os_path.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/os_completion.h"
#include "platform/os/os_file.h"
#include "platform/os/os_time.h"
#include "tests/support/test_support.h"

namespace {

// The order of the members matters: cwd_ is built from dir_, and on destruction the working
// directory is restored before the temporary folder goes.
class DataFolder : public ::testing::Test {
 protected:
  DataFolder() : cwd_(dir_.path()) {
    write_file(dir_ / "Resource" / "GamePlay.res", "g");
    write_file(dir_ / "Resource" / "I_SET.SET", "i");
    write_file(dir_ / "Resource" / "std.set", "s");
    write_file(dir_ / "Resource" / "Sub" / "x.SET", "x");
    // These two names differ only in case, so the fixture needs a case-sensitive file system;
    // elsewhere the second write would replace the first.
    write_file(dir_ / "Maps" / "map01.dat", "m");
    write_file(dir_ / "Maps" / "MAP01.DAT", "M");
  }
  TempDir dir_;
  ScopedCwd cwd_;
};

// Each part of a name is resolved by itself. In RESOURCE\NEW\File.Txt the first part is found as
// Resource, while NEW is not on disk, so it and the rest keep their spelling. Single dots, doubled
// separators and a trailing separator drop out. For Map01.Dat neither file matches exactly, and
// MAP01.DAT wins because capitals sort before small letters in byte order.
TEST_F(DataFolder, DataNamesResolveWithoutCase) {
  struct Case {
    const char* name;
    const char* native;
  };
  const Case cases[] = {
      {"RESOURCE\\GAMEPLAY.RES", "Resource/GamePlay.res"},
      {"resource/gameplay.res", "Resource/GamePlay.res"},
      {".\\Resource\\\\GamePlay.res", "Resource/GamePlay.res"},
      {"RESOURCE\\SUB\\X.set", "Resource/Sub/x.SET"},
      {"maps\\map01.dat", "Maps/map01.dat"},  // an exact spelling wins
      {"maps\\MAP01.DAT", "Maps/MAP01.DAT"},
      {"maps\\Map01.Dat", "Maps/MAP01.DAT"},                 // otherwise the first name in byte order
      {"RESOURCE\\NEW\\File.Txt", "Resource/NEW/File.Txt"},  // names not on disk keep their spelling
      {"SAVE\\", "SAVE"},
  };
  for (const auto& c : cases) {
    os::Path path = os::Path::data(c.name);
    ASSERT_TRUE(path.ok()) << c.name << ": " << path.last_error();
    EXPECT_EQ(path.native(), c.native) << c.name;
    EXPECT_TRUE(path.is_data());
  }
}

// Any ".." part is refused, even in a/../b, which would end up inside the folder. A leading
// separator of either kind and a drive letter both count as absolute. The name .\. is empty once
// its dots are dropped.
TEST_F(DataFolder, NamesLeavingTheDataFolderAreRefused) {
  struct Case {
    const char* name;
    const char* reason;
  };
  const Case cases[] = {
      {"..\\secret", "\"..\" leaves the data folder"},
      {"RESOURCE\\..\\..\\x", "\"..\" leaves the data folder"},
      {"a/../b", "\"..\" leaves the data folder"},
      {"/etc/passwd", "an absolute path leaves the data folder"},
      {"\\WINDOWS\\x", "an absolute path leaves the data folder"},
      {"C:\\GAME\\x", "an absolute path leaves the data folder"},
      {"", "the file name is empty"},
      {".\\.", "the file name is empty"},
  };
  for (const auto& c : cases) {
    os::Path path = os::Path::data(c.name);
    EXPECT_FALSE(path.ok()) << c.name;
    EXPECT_EQ(path.last_error(), c.reason) << c.name;
    // A refused path can still be passed to the file functions; this one answers that there is no
    // such file.
    EXPECT_FALSE(os::file_exists(path));
  }
}

TEST_F(DataFolder, AListingIsReadOnceAndFollowsTheProgramsOwnWrites) {
  // Many lookups in one folder, misses among them, read it once: a file made behind the program's
  // back stays unseen until the listings are forgotten.
  EXPECT_EQ(os::Path::data("RESOURCE\\LATE.DAT").native(), "Resource/LATE.DAT");
  // write_file does not go through the os functions, so the listing of Resource read by the lookup
  // above is not told of the new file.
  write_file(dir_ / "Resource" / "late.dat", "l");
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(os::Path::data("RESOURCE\\GAMEPLAY.RES").native(), "Resource/GamePlay.res");
    ASSERT_EQ(os::Path::data("RESOURCE\\LATE.DAT").native(), "Resource/LATE.DAT") << i;
  }
  os::Path::forget_listings();
  EXPECT_EQ(os::Path::data("RESOURCE\\LATE.DAT").native(), "Resource/late.dat");
  // A file the program itself makes is found afterwards.
  for (os::OpenMode mode : {os::OpenMode::create, os::OpenMode::append}) {
    const std::string name = mode == os::OpenMode::create ? "Made.Dat" : "Added.Dat";
    // This lookup gets the folder listed while the file is still absent, so the match at the end
    // of the loop proves that file_open made the new name visible.
    EXPECT_EQ(os::Path::data("maps\\" + name).native(), "Maps/" + name);
    const os::FileHandle file = os::file_open(os::Path::data("Maps\\" + name), mode);
    ASSERT_NE(file, os::INVALID_FILE);
    os::file_close(file);
    std::string upper = name;
    // An unseen file would come back in the spelling asked for, as Maps/MADE.DAT, so only a real
    // match gives Maps/Made.Dat.
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    EXPECT_EQ(os::Path::data("MAPS\\" + upper).native(), "Maps/" + name);
  }
}

TEST_F(DataFolder, ListingsFollowFilesMadeAndRemoved) {
  write_file(dir_ / "Resource" / "late.dat", "l");
  EXPECT_EQ(os::Path::data("RESOURCE\\LATE.DAT").native(), "Resource/late.dat");
  EXPECT_TRUE(os::remove_file(os::Path::data("Resource\\Late.dat")));
  // The new spelling is written behind the program's back. It is found because remove_file has
  // made the folder be read again; taking just the old entry out of the listing would not be
  // enough.
  write_file(dir_ / "Resource" / "LATE.DAT", "L");
  EXPECT_EQ(os::Path::data("resource\\late.dat").native(), "Resource/LATE.DAT");
  EXPECT_TRUE(os::make_folder(os::Path::data("SAVE")));
  EXPECT_TRUE(os::is_folder(os::Path::data("save")));
  // A move changes two folders, and the check that follows looks in the target, whose listing has
  // to show the new name.
  EXPECT_TRUE(os::rename_file(os::Path::data("RESOURCE\\LATE.DAT"), os::Path::data("SAVE\\Moved.dat")));
  EXPECT_TRUE(os::file_exists(os::Path::data("save\\moved.DAT")));
}

TEST_F(DataFolder, FindFilesMatchesWildcardsWithoutCase) {
  auto names = [](const std::vector<os::DirEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.name);
    // Sorting makes the comparison independent of the order of the listing. It goes by bytes, so
    // I_SET.SET comes before std.set.
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(names(os::find_files("RESOURCE\\*.SET")), (std::vector<std::string>{"I_SET.SET", "std.set"}));
  // Folders are matched as well as files, but not entered: Sub is listed here, and its x.SET is
  // missing from the *.SET result above.
  EXPECT_EQ(names(os::find_files("resource/s*")), (std::vector<std::string>{"Sub", "std.set"}));
  EXPECT_EQ(names(os::find_files("Maps\\MAP0?.DAT")), (std::vector<std::string>{"MAP01.DAT", "map01.dat"}));
  EXPECT_EQ(names(os::find_files("*")), (std::vector<std::string>{"Maps", "Resource"}));
  // A refused pattern and a missing folder both give an empty list, so a caller cannot tell them
  // from a folder without matches.
  EXPECT_TRUE(os::find_files("..\\*").empty());
  EXPECT_TRUE(os::find_files("\\etc\\*").empty());
  EXPECT_TRUE(os::find_files("NOFOLDER\\*.*").empty());
  auto entries = os::find_files("RESOURCE\\GAMEPLAY.RES");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].size, 1u);
  EXPECT_FALSE(entries[0].is_folder);
  EXPECT_GT(entries[0].write_time, 116444736000000000ULL) << "file times count from 1601";
}

// A star may match nothing, while a question mark needs exactly one character. The pattern *.*
// asks for a real dot, so noext does not match, unlike in a Windows file search.
TEST(Wildcard, Matches) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"*.SET", "std.set", true}, {"*.SET", "std.sets", false},       {"*", "", true},
      {"?", "", false},           {"a*b*c", "aXXbYYc", true},         {"a*b*c", "aXXbYY", false},
      {"*.*", "noext", false},    {"SAVE??.SAV", "save01.sav", true}, {"**x", "abx", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(os::match_wildcard(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

// Host paths are not tidied or checked against the data folder: the leading slash and the ".."
// stay. Only an empty name is refused.
TEST(HostPath, IsTakenAsGiven) {
  os::Path path = os::Path::host("/tmp/../tmp/X");
  EXPECT_TRUE(path.ok());
  EXPECT_FALSE(path.is_data());
  EXPECT_EQ(path.native(), "/tmp/../tmp/X");
  EXPECT_FALSE(os::Path::host("").ok());
}

TEST(Clocks, CountForward) {
  EXPECT_GT(os::perf_frequency(), 0u);
  uint64_t c1 = os::perf_counter();
  uint32_t t1 = os::now_ms();
  os::sleep_ms(2);
  EXPECT_GT(os::perf_counter(), c1);
  // The unsigned 32-bit difference stays right when the millisecond count wraps: from 0xFFFFFFFF
  // to 1 it gives 2.
  EXPECT_GE(static_cast<uint32_t>(os::now_ms() - t1), 2u);
}

TEST(Completions, QueuedRoutinesRunInTheAlertableWait) {
  std::vector<int> ran;
  std::thread worker([&] { os::queue_completion([&] { ran.push_back(1); }); });
  // Joining first makes sure the routine is queued before the checks. That ran is still empty then
  // shows the worker did not run it; it runs on this thread inside sleep_alertable, so the vector
  // needs no lock.
  worker.join();
  EXPECT_TRUE(os::has_completions());
  EXPECT_TRUE(ran.empty()) << "nothing runs outside an alertable wait";
  EXPECT_TRUE(os::sleep_alertable(1000));
  EXPECT_EQ(ran, std::vector<int>{1});
  EXPECT_FALSE(os::has_completions());
  // With the queue empty again, a zero wait returns at once with false: the result tells whether a
  // routine ran.
  EXPECT_FALSE(os::sleep_alertable(0));
}

}  // namespace
