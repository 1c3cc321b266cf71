// The gameplay settings: lines and their ends, comments, merged sections, sorted lookups, bad lines
// that are skipped with one warning, bad names that are fatal, the pack reader, the GAME and MUSIC
// values and the difficulty factors.
#include "game/game_play_res.h"

#include <cstring>
#include <string>
#include <vector>

#include "foundation/mem.h"
#include "game/config.h"
#include "game/game_settings.h"
#include "platform/os/os_path.h"
#include "tests/support/test_support.h"
#include "tools/build_data/resx_writer.h"

namespace {

// One expected lookup. A null value is turned into "<no key>" by the loops, the same marker
// value_of gives for an absent key, so absence is compared like an ordinary value and stays
// distinct from an empty one.
struct Lookup {
  const char* section;
  const char* key;
  const char* value;  // null: the key is not there
};

// Gives one marker for a missing section and for a missing key, so a failed lookup does not tell
// which of the two was absent. The value is returned as its own string and outlives the table.
std::string value_of(const GamePlayRes& r, const char* section, const char* key) {
  const GamePlaySection* s = r.find_section(section);
  if (!s) return "<no key>";
  const GamePlayLine* line = s->find_key(key);
  return line ? line->value : "<no key>";
}

// The text with every "|" as a NUL.
std::string nul(std::string text) {
  // The NULs are put in after the std::string has its length, since building one from a literal
  // stops at the first NUL. "{A}|[K1]x" stays 9 characters long.
  for (char& c : text)
    if (c == '|') c = '\0';
  return text;
}

// Passes the length along, so NULs inside the text reach the parser instead of ending it. "TEST"
// is the source name that the warnings and fatal messages below are expected to repeat.
void parse(GamePlayRes& r, const std::string& text) {
  r.parse(text.data(), static_cast<uint32_t>(text.size()), "TEST");
}

class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    // The captured boxes are shared between tests, so an old warning would spoil the counts
    // checked here.
    captured_boxes().clear();
    mem_start_ = mem.count;
  }
  void TearDown() override {
    // The table is freed before the count is compared, or its own memory would look like a leak. A
    // test that fills the global table has to free that one itself.
    settings.free();
    EXPECT_EQ(mem.count, mem_start_);
  }
  GamePlayRes settings;
  int32_t mem_start_ = 0;
};

TEST_F(Settings, TextsAsTablesOfLines) {
  // 260 characters are more than a value holds but few enough for a line: "[K]" and the value make
  // 263, below the limit of 265. So this case meets the value limit alone.
  const std::string long_value(260, 'v');
  const std::string long_kept(255, 'v');
  const std::string value_255(255, 'w');
  struct Case {
    const char* what;
    std::string text;
    std::vector<Lookup> lookups;
  };
  // The lookups keep bare pointers into value_255 and long_kept, so those strings must be declared
  // earlier and live as long as the table.
  const std::vector<Case> cases = {
      {"CR LF, the value keeps its tab", "{GAME}\r\n[EASY_D]\t1.5\r\n", {{"GAME", "EASY_D", "\t1.5"}}},
      {"LF", "{A}\n[K1]x\n[K2]y\n", {{"A", "K1", "x"}, {"A", "K2", "y"}}},
      {"CR", "{A}\r[K1]x\r[K2]y", {{"A", "K1", "x"}, {"A", "K2", "y"}}},
      {"NUL ends lines", nul("{A}|[K1]x|[K2]y||"), {{"A", "K1", "x"}, {"A", "K2", "y"}}},
      {"comments and blank starts",
       "/ note\n{A}\n [K0]no\n\t[K1]no\n/[K2]no\n[K3]yes\n",
       {{"A", "K0", nullptr}, {"A", "K1", nullptr}, {"A", "K2", nullptr}, {"A", "K3", "yes"}}},
      {"~ ends the text", "{A}\n[K1]x\n~\n[K2]y\n", {{"A", "K1", "x"}, {"A", "K2", nullptr}}},
      {"a section opened twice is one",
       "{A}\n[K1]x\n{B}\n[K1]b\n{A}\n[K2]y\n",
       {{"A", "K1", "x"}, {"A", "K2", "y"}, {"B", "K1", "b"}}},
      {"names compare with case",
       "{A}\n[Key]x\n",
       {{"A", "Key", "x"}, {"A", "KEY", nullptr}, {"a", "Key", nullptr}}},
      {"header name up to the last brace", "{A}B}\n[K]x\n", {{"A}B", "K", "x"}}},
      {"key up to the first bracket", "{A}\n[K]x]y\n", {{"A", "K", "x]y"}}},
      {"a value of 255 characters is whole", "{A}\n[K]" + value_255 + "\n", {{"A", "K", value_255.c_str()}}},
      {"longer values keep 255", "{A}\n[K]" + long_value + "\n", {{"A", "K", long_kept.c_str()}}},
      {"empty text", "", {{"A", "K", nullptr}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new table for each case, because parsing adds to what a table already holds and sections
    // of an earlier text would be found too.
    GamePlayRes r;
    parse(r, c.text);
    for (const Lookup& l : c.lookups)
      EXPECT_EQ(value_of(r, l.section, l.key), l.value ? std::string(l.value) : "<no key>")
          << l.section << "/" << l.key;
  }
  // Shortening a value to 255 characters gives no warning, unlike cutting a line that is too long.
  EXPECT_TRUE(captured_boxes().empty());
}

TEST_F(Settings, LookupsByHalvingFindEveryNameWhateverTheOrder) {
  // Sections out of order, keys out of order, in two texts (as two pack entries).
  std::string first = "{UNIT}\n[ZZ]1\n[AA]2\n[MM]3\n{GAME}\n[EASY_D]4\n";
  // UNIT is opened again in the second text, so BB has to be sorted in among the three keys that
  // the first text left there.
  std::string second = "{CHARMOVE}\n[TURN_ANG]5\n{UNIT}\n[BB]6\n";
  parse(settings, first);
  parse(settings, second);
  // Four headers but three sections, as both UNIT headers lead to the same one.
  ASSERT_EQ(settings.section_count(), 3);
  // The index follows the sorted names, not the order of opening. The search by halves depends on
  // this order.
  EXPECT_STREQ(settings.section(0)->name, "CHARMOVE");
  EXPECT_STREQ(settings.section(1)->name, "GAME");
  EXPECT_STREQ(settings.section(2)->name, "UNIT");
  const Lookup lookups[] = {{"UNIT", "ZZ", "1"},    {"UNIT", "AA", "2"},     {"UNIT", "MM", "3"},
                            {"UNIT", "BB", "6"},    {"GAME", "EASY_D", "4"}, {"CHARMOVE", "TURN_ANG", "5"},
                            {"UNIT", "CC", nullptr}};
  // CC would stand between BB and MM, so the search has to fail in the middle of the keys and not
  // just at an end.
  for (const Lookup& l : lookups)
    EXPECT_EQ(value_of(settings, l.section, l.key), l.value ? l.value : "<no key>") << l.key;
  // WEATHER sorts after UNIT, which makes this a miss past the last section.
  EXPECT_EQ(settings.find_section("WEATHER"), nullptr);
}

TEST_F(Settings, BadLinesAreSkippedWithOneWarningAndTheRestIsSorted) {
  struct Case {
    const char* what;
    std::string text;
    // Counted from 1, with the headers included.
    int line;
  };
  // "[LONG]" and these 265 characters make 271, so the cut falls inside the run of x and the
  // "[ZZ]z" behind it lies in the part that is dropped.
  const std::string cut(265, 'x');
  const std::vector<Case> cases = {
      {"a hash", "{B}\n[K1]x\n#note\n{A}\n[K2]y\n", 3},
      {"a byte-order mark after the start", "{B}\n[K1]x\n\xEF\xBB\xBF/ settings\n{A}\n[K2]y\n", 3},
      {"a NUL inside a line", nul("{B}\r\n[K1]x|tail\r\n{A}\r\n[K2]y\r\n"), 2},
      {"a line past 265 characters", "{B}\n[K1]x\n[LONG]" + cut + "[ZZ]z\n{A}\n[K2]y\n", 3},
      {"a byte above 126", "{B}\n[K1]x\n\x90\n{A}\n[K2]y\n", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    captured_boxes().clear();
    GamePlayRes r;
    parse(r, c.text);
    // Read on past the line, and the sections are sorted, so both lookups succeed.
    EXPECT_EQ(value_of(r, "B", "K1"), "x");
    // A is opened after both B and the bad line, so finding it shows that reading went on and that
    // sorting still took place.
    EXPECT_EQ(value_of(r, "A", "K2"), "y");
    // Matters for the long line: its dropped tail must not be taken for a key line of its own.
    EXPECT_EQ(value_of(r, "B", "ZZ"), "<no key>");
    ASSERT_EQ(captured_boxes().size(), 1u);
    EXPECT_NE(captured_boxes()[0].text.find("TEST, line " + std::to_string(c.line) + ":"), std::string::npos)
        << captured_boxes()[0].text;
  }
  // Two bad lines in one text still give one warning, naming the first.
  captured_boxes().clear();
  parse(settings, "{A}\n#one\n#two\n[K]v\n");
  ASSERT_EQ(captured_boxes().size(), 1u);
  EXPECT_NE(captured_boxes()[0].text.find("TEST, line 2:"), std::string::npos);
  EXPECT_EQ(value_of(settings, "A", "K"), "v");
}

TEST_F(Settings, ALeadingByteOrderMarkIsSkipped) {
  const std::string bom = "\xEF\xBB\xBF";
  // What follows the mark must still count as the start of a line: a header, a comment or an empty
  // line. The same three bytes further down are a bad line, as the test above shows.
  const std::string texts[] = {bom + "{GAME}\n[K]v\n", bom + "{GAME}\r\n[K]v\r\n",
                               bom + "/ note\n{GAME}\n[K]v\n", bom + "\n{GAME}\n[K]v\n"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    captured_boxes().clear();
    GamePlayRes r;
    parse(r, text);
    EXPECT_EQ(value_of(r, "GAME", "K"), "v");
    EXPECT_TRUE(captured_boxes().empty());
  }
}

TEST_F(Settings, TheCutKeepsTheFirst265Characters) {
  // A key line of exactly 265 characters is whole; one character more is cut there.
  const std::string value(265 - 3, 'v');  // "[K]" + value is 265
  // The second line is 3 + 262 + 2 = 267 characters. The cut at 265 removes just the "vv", so both
  // keys end up with the same value.
  parse(settings, "{A}\n[K]" + value + "\n[L]" + value + "vv\n");
  // The value limit applies after the line limit: of the 262 characters left on the line, 255 are
  // kept.
  EXPECT_EQ(value_of(settings, "A", "K"), value.substr(0, 255));
  EXPECT_EQ(value_of(settings, "A", "L"), value.substr(0, 255));
  // The one warning comes from the line of 267 characters; a line of exactly 265 passes in
  // silence.
  EXPECT_EQ(captured_boxes().size(), 1u);
}

TEST_F(Settings, BadNamesAreFatalWithFileAndLine) {
  struct Case {
    const char* what;
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"key before any section", "/ first\n[K]v\n", "TEST, line 2: key line before any section"},
      {"header without brace", "{GAME\n", "TEST, line 1: section header without \"}\""},
      {"key without bracket", "{A}\n[K v\n", "TEST, line 2: key without \"]\""},
      {"long section name", "{A}\r\n{NINECHARS}\r\n", "TEST, line 2: section name longer than 8 characters"},
      {"long key", "{A}\n[NINECHARS]1\n", "TEST, line 2: key longer than 8 characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GamePlayRes r;
    EXPECT_FATAL(parse(r, c.text), c.message);
  }
}

TEST_F(Settings, MissingNamesAreFatalNamingSectionAndKey) {
  // Numbers may have blanks before them and text behind them: " 12 apples" gives 12. A value that
  // does not start with a number gives 0 and is not an error.
  parse(settings, "{GAME}\n[EASY_D]1.5\n[COUNT] 12 apples\n[WORD]abc\n");
  EXPECT_FLOAT_EQ(settings.real("GAME", "EASY_D"), 1.5f);
  EXPECT_EQ(settings.integer("GAME", "COUNT"), 12);
  EXPECT_EQ(settings.integer("GAME", "WORD"), 0);
  EXPECT_FLOAT_EQ(settings.real("GAME", "WORD"), 0.0f);
  // These messages name the settings file although the text was parsed as "TEST": a failed lookup
  // does not report where the lines came from.
  EXPECT_FATAL(settings.value("GAME", "NORM_D"), "RESOURCE\\GAMEPLAY.RES: section GAME has no key NORM_D");
  EXPECT_FATAL(settings.value("MUSIC", "BATTLE_R"),
               "RESOURCE\\GAMEPLAY.RES has no section MUSIC (looking for key BATTLE_R)");
}

TEST_F(Settings, ThePackIsReadFromTheLastEntryToTheFirst) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  os::Path::forget_listings();
  std::filesystem::create_directories(dir / "RESOURCE");
  auto bytes = [](const std::string& s) { return build_data::Bytes(s.begin(), s.end()); };
  // Section A is split over the two entries, so its keys K and L are both found only if the
  // entries are merged.
  const build_data::Bytes pack = build_data::write_resx(
      {{"ONE", bytes("{A}\r\n[K]first\r\n")}, {"TWO", bytes("{B}\r\n[K]b\r\n{A}\r\n[L]l\r\n")}});
  write_file(dir / "RESOURCE" / "SET.RES", std::string(pack.begin(), pack.end()));
  settings.init("RESOURCE\\SET.RES", 0);
  EXPECT_EQ(value_of(settings, "A", "K"), "first");
  EXPECT_EQ(value_of(settings, "A", "L"), "l");
  EXPECT_EQ(value_of(settings, "B", "K"), "b");
  // The second entry was read first, so its section was made first: the lines of A are sorted all
  // the same.
  EXPECT_EQ(settings.find_section("A")->line_count, 2);
  // After free the same object can be filled again, which the plain text below relies on.
  settings.free();
  EXPECT_EQ(settings.section_count(), 0);

  // A plain text file reads the same way.
  write_file(dir / "PLAIN.TXT", "{C}\r\n[K]c\r\n");
  settings.load_text_file("PLAIN.TXT");
  EXPECT_EQ(value_of(settings, "C", "K"), "c");
  os::Path::forget_listings();
}

TEST_F(Settings, GameAndMusicValuesAndTheDifficultyFactors) {
  // The reader reads the global table.
  parse(game_play_res,
        "{MUSIC}\n[BATTLE_R]1234.9\n{GAME}\n[EASY_D]0.5\n[NORM_D]1\n[DIFF_D]1.5\n[VDIFF_D]2\n"
        "[EASY_A]0.25\n[NORM_A]0.75\n[DIFF_A]1.25\n[VDIFF_A]1.75\n");
  read_game_settings();
  // Freed before the checks, so the values must have been copied out of the table by
  // read_game_settings. It also brings the memory count back for TearDown.
  game_play_res.free();
  // The fraction is dropped, not rounded: 1234.9 would otherwise give 1235.
  EXPECT_EQ(battle_music_radius, 1234);
  const float damage[] = {0.5f, 1.0f, 1.5f, 2.0f};
  const float accuracy[] = {0.25f, 0.75f, 1.25f, 1.75f};
  // The configuration is global, so the old difficulty is put back at the end. The loop uses
  // EXPECT and not ASSERT, so a failed check cannot return before that.
  const uint8_t saved_difficulty = config.difficulty;
  struct Case {
    uint8_t difficulty;
    int index;
  };
  // A difficulty beyond the four from a damaged "CONFIG.DAT" counts as the last.
  const Case cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 3}, {255, 3}};
  for (const Case& c : cases) {
    config.difficulty = c.difficulty;
    EXPECT_EQ(difficulty_index(), c.index) << int(c.difficulty);
    EXPECT_FLOAT_EQ(difficulty_damage_factor(), damage[c.index]);
    EXPECT_FLOAT_EQ(difficulty_accuracy_factor(), accuracy[c.index]);
    // Blocking has no keys of its own here; it takes the same four "_A" values as accuracy.
    EXPECT_FLOAT_EQ(difficulty_block_factor(), accuracy[c.index]);
  }
  config.difficulty = saved_difficulty;
}

TEST_F(Settings, AMissingGameKeyIsFatal) {
  // EASY_D is present, so the first difficulty is read and the message has to name NORM_D, the
  // next one.
  parse(game_play_res, "{MUSIC}\n[BATTLE_R]10\n{GAME}\n[EASY_D]1\n");
  EXPECT_FATAL(read_game_settings(), "RESOURCE\\GAMEPLAY.RES: section GAME has no key NORM_D");
  // The fatal error leaves the global table filled, and TearDown frees just the fixture's own.
  game_play_res.free();
}

TEST_F(Settings, TheSampleSettingsHoldEverySectionTheReadersAsk) {
  ScopedCwd cwd(sample_data_dir());
  os::Path::forget_listings();
  settings.init("RESOURCE\\GAMEPLAY.RES", 0);
  for (const char* section : {"GAME", "MUSIC", "CHARMOVE"})
    EXPECT_NE(settings.find_section(section), nullptr);
  // No box means that the sample file was read without a skipped or cut line.
  EXPECT_TRUE(captured_boxes().empty());
  os::Path::forget_listings();
}

}  // namespace
