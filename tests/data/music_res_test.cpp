// The music table: the tracks of the sample set, read by field name, and tables that lack a field.
#include "data/music_res.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "foundation/game_set.h"
#include "foundation/misc.h"
#include "platform/os/os_path.h"
#include "tests/support/test_support.h"
#include "tools/build_data/game_set_writer.h"

namespace {

// Runs the music table on two kinds of input: sets opened from disk and records assigned by hand.
// For the first kind, open_std enters a data folder and selects its "STD" set, which has to happen
// before music_res.init() reads the "MUSIC" table. The selection test skips both calls and fills
// music_res.records itself. The fault test writes a small set for each case, opens it and expects
// init() to stop.
class MusicResTest : public ::testing::Test {
 protected:
  // Also runs when no set was opened or when the test has already freed it, so these calls must
  // stand being repeated.
  void TearDown() override {
    music_res.deinit();
    game_set.free();
    os::Path::forget_listings();
  }
  // Opens the set "STD" of the data folder `dir`.
  void open_std(const std::filesystem::path& dir) {
    // The new ScopedCwd is built before the old one is destroyed, so a test that opens a second
    // folder resets cwd_ first.
    cwd_ = std::make_unique<ScopedCwd>(dir);
    os::Path::forget_listings();
    game_set.init();
    game_set.select(game_set.find("STD"));
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_EQ(game_set.set_open, 1);
  }
  std::unique_ptr<ScopedCwd> cwd_;
};

// The numbers and values follow the sample set's rows, so adding or moving a row there means
// changing them here.
TEST_F(MusicResTest, TheSampleSetGivesEveryTrack) {
  open_std(sample_data_dir());
  music_res.init();
  ASSERT_EQ(music_res.count(), 16);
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
      {12, "DEFEAT", "DEFEAT.WMA", 6},
      {13, "VICTORY", "VICTORY.WMA", 7},
      {14, "CAPITAL", "CAPITAL.WMA", 8},
      {15, "ENDING1", "ENDING1.WMA", 9},
      {16, "ENDING0", "ENDING0.WMA", 10},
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
  // Every kind the music choice asks for has a track; environments cover the whole day.
  for (int kind = 1; kind <= 10; ++kind) EXPECT_GT(music_res.first_of_kind(kind), 0) << kind;
  // Both sides of the changes at 600 and 1800 are tried, along with the two ends of the day.
  for (float t : {0.0f, 599.0f, 600.0f, 1200.0f, 1799.0f, 1800.0f, 2399.0f})
    EXPECT_GT(music_res.find_for_time(4, t), 0) << t;
  for (int sub : {6, 7, 8, 9}) EXPECT_GT(music_res.pick_random(5, sub, 0), 0) << sub;
  EXPECT_EQ(music_res.pick_random(4, 4, 0), 7);
  const MusicRecord& valley = *music_res[5];
  EXPECT_EQ(valley.level_min, 1);
  EXPECT_EQ(valley.level_max, 5);
  // A start above the end means the span runs past midnight: 1800 to 2399, then 0 up to 600.
  EXPECT_EQ(music_res[6]->start, 1800.0f);
  EXPECT_EQ(music_res[6]->end, 600.0f);
}

TEST_F(MusicResTest, PicksAndTimesFollowKindSubKindLevelAndRange) {
  auto track = [](int16_t n, int kind, int sub, int16_t lo, int16_t hi, float start, float end) {
    MusicRecord r;
    r.record = n;
    r.kind = kind;
    r.sub_kind = sub;
    r.level_min = lo;
    r.level_max = hi;
    r.start = start;
    r.end = end;
    return r;
  };
  // Each record number is its position plus one, as in a table that was read.
  music_res.records = {track(1, 1, 0, 1, 5, 0, 0),      track(2, 1, 0, 6, 9, 0, 0),
                       track(3, 5, 7, 1, 1, 0, 0),      track(4, 5, 8, 0, 0, 0, 0),
                       track(5, 4, 3, 0, 0, 1800, 600), track(6, 4, 3, 0, 0, 600, 1800),
                       track(7, 1, 2, 1, 9, 0, 0),      track(8, 0, 0, 0, 0, 0, 0)};
  struct Pick {
    int kind, sub, level;
    std::vector<int> possible;
  } picks[] = {
      {1, 0, 0, {1, 2, 7}},  // level 0 ignores the ranges
      {1, 0, 7, {2, 7}},     // level 7 skips the 1..5 track
      {1, 2, 3, {7}},        // the sub-kind narrows
      {5, 7, 9, {3}},        // side sounds ignore the level
      {5, 0, 1, {}},         // and need a sub-kind
      {3, 0, 0, {}},         // no such kind
      {0, 0, 0, {8}},        // a blank kind is kind 0, asked for by nobody else
  };
  for (const Pick& p : picks) {
    std::set<int> seen;
    // With three even matches, 200 draws miss one with negligible chance, so the set seen should
    // equal the set possible.
    for (int i = 0; i < 200; ++i) seen.insert(music_res.pick_random(p.kind, p.sub, p.level));
    std::set<int> want(p.possible.begin(), p.possible.end());
    // 0 is the answer when nothing matches.
    if (want.empty()) want.insert(0);
    EXPECT_EQ(seen, want) << p.kind << " " << p.sub << " " << p.level;
  }
  // With two matches a draw of 0 gives the lower record number.
  for (uint32_t seed = 0; seed < 64; ++seed) {
    // The copy gets the same seed and so foretells the draw. This holds only while pick_random
    // takes its first number from misc_2 as random(2): kind 1 at level 7 leaves records 2 and 7.
    misc_2.set_seed(seed);
    Misc copy;
    copy.set_seed(seed);
    const int draw = copy.random(2);
    const int pick = music_res.pick_random(1, 0, 7);
    EXPECT_EQ(pick, draw == 0 ? 2 : 7) << seed;
  }
  const struct {
    float time;
    int record;
  } times[] = {{1900, 5}, {300, 5}, {1800, 5}, {1200, 6}, {600, 6}, {599, 5}, {1799, 6}};
  // The start belongs to the span and the end does not: 600 gives record 6, 599 still gives 5.
  for (const auto& t : times) EXPECT_EQ(music_res.find_for_time(4, t.time), t.record) << t.time;
  EXPECT_EQ(music_res.find_for_time(2, 1200), 0);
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
  // Each table lacks exactly one field, so the message can name no other.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing);
    TempDir dir;
    build_data::DbTable music;
    music.fields = c.fields;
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
    // A failed init leaves no records behind.
    EXPECT_EQ(music_res.count(), 0);
    game_set.free();
    // The working folder is left before dir is destroyed at the end of the pass, since Windows
    // does not remove a folder in use as one.
    cwd_.reset();
  }
}

}  // namespace
