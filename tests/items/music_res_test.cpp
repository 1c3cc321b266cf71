// The music table: the tracks of the sample set, read by field name, and tables that lack a field.
#include "items/music_res.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/game_set.h"
#include "platform/os/os_path.h"
#include "tests/support/test_support.h"
#include "tools/build_data/game_set_writer.h"

namespace {

// Reads the music table through a whole game set opened from disk: the sample data in one test,
// small packs written to a temporary folder in the other. open_std makes the folder current and
// selects the set STD, and music_res.init has to come after it because the table is read from the
// selected set. The table, the set and the path listings are globals, so TearDown clears them for
// the next test.
class MusicResTest : public ::testing::Test {
 protected:
  void TearDown() override {
    music_res.deinit();
    game_set.free();
    os::Path::forget_listings();
  }
  // Opens the set "STD" of the data folder `dir`.
  void open_std(const std::filesystem::path& dir) {
    // The new ScopedCwd is built before the assignment destroys an old one, so a test that opens a
    // second set empties cwd_ first.
    cwd_ = std::make_unique<ScopedCwd>(dir);
    os::Path::forget_listings();
    game_set.init();
    game_set.select(game_set.find("STD"));
    // A failed ASSERT leaves just this helper; the calling test would still run on.
    ASSERT_EQ(game_set.set_open, 1);
  }
  std::unique_ptr<ScopedCwd> cwd_;
};

TEST_F(MusicResTest, TheSampleSetGivesEveryTrack) {
  open_std(sample_data_dir());
  music_res.init();
  ASSERT_EQ(music_res.count(), 4);
  struct Case {
    int record;
    const char* name;
    const char* file;
    int kind;
  } cases[] = {
      {1, "MENU", "MENU.WMA", MusicRes::KIND_MENU},
      {2, "BATTLE", "BATTLE.WMA", 2},
      {3, "WIND", "WIND.WMA", 4},
      {4, "BIRDS", "BIRDS.WMA", 5},
  };
  for (const Case& c : cases) {
    const MusicRecord* r = music_res[c.record];
    ASSERT_NE(r, nullptr) << c.record;
    EXPECT_EQ(r->record, c.record);
    EXPECT_STREQ(r->name, c.name);
    EXPECT_STREQ(r->file, c.file);
    EXPECT_EQ(r->kind, c.kind) << c.name;
  }
  // The menu music has its track.
  EXPECT_EQ(music_res.first_of_kind(MusicRes::KIND_MENU), 1);
}

TEST_F(MusicResTest, ATableWithoutAFieldIsAnErrorNamingTableAndField) {
  struct Case {
    std::vector<build_data::DbField> fields;
    const char* missing;
  } cases[] = {
      {{{"FILE", 'C', 64, 0}, {"KIND", 'C', 1, 0}}, "NAME"},
      {{{"NAME", 'C', 16, 0}, {"KIND", 'C', 1, 0}}, "FILE"},
      {{{"NAME", 'C', 16, 0}, {"FILE", 'C', 64, 0}}, "KIND"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing);
    TempDir dir;
    build_data::DbTable music;
    music.fields = c.fields;
    // The cells follow the order of c.fields, so they match the columns whichever field is left
    // out: without NAME the row is MENU.WMA, M.
    std::vector<std::string> row;
    for (const build_data::DbField& f : c.fields)
      row.push_back(f.name == "NAME" ? "MENU" : f.name == "FILE" ? "MENU.WMA" : "M");
    music.rows = {row};
    const build_data::Bytes pack = build_data::write_game_set(
        {{"HEADER", build_data::write_db(build_data::game_set_header("STD", "Standard"))},
         {"MUSIC", build_data::write_db(music)}});
    write_file(dir / "RESOURCE" / "STD.SET", std::string(pack.begin(), pack.end()));
    open_std(dir.path());
    EXPECT_FATAL(music_res.init(),
                 std::string("Invalid dBASE table RESOURCE\\STD.SET MUSIC: no field ") + c.missing + ".");
    EXPECT_EQ(music_res.count(), 0);
    game_set.free();
    // The folder is left before the TempDir declared in this pass is destroyed.
    cwd_.reset();
  }
}

}  // namespace
