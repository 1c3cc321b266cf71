// The gameplay settings writer: its text reads back through the game's parser, sorted, and its
// source checks name the file and line.
#include "tools/build_data/gameplay_writer.h"

#include <string>

#include "game/game_play_res.h"
#include "tests/support/test_support.h"
#include "tools/build_data/builder.h"

namespace {

using build_data::BuildError;

TEST(GameplayWriter, TheWrittenTextReadsBackSorted) {
  // The source is out of order on purpose, mixes LF and CRLF ends, and goes on after the "~" line
  // that ends the settings.
  const auto settings = build_data::parse_settings_text(
      "/ comment\n{UNIT}\n[ZZ]1\n[AA] two\n\n{GAME}\r\n[EASY_D]\t1.5\r\n~\n{LATER}\n[X]y\n", "src.txt");
  const build_data::Bytes text = build_data::write_settings_text(settings);
  // Sections and keys come out sorted, each line ends in CRLF, and nothing after "~" is kept. The
  // blank or tab after a key's bracket is part of its value, so it survives both here and in the
  // game's parser.
  EXPECT_EQ(std::string(text.begin(), text.end()),
            "{GAME}\r\n[EASY_D]\t1.5\r\n{UNIT}\r\n[AA] two\r\n[ZZ]1\r\n~\r\n");
  GamePlayRes r;
  // Boxes left by earlier tests are dropped, so the check after parse() sees only what this text
  // caused.
  captured_boxes().clear();
  r.parse(reinterpret_cast<const char*>(text.data()), static_cast<uint32_t>(text.size()), "GAMEPLAY");
  EXPECT_TRUE(captured_boxes().empty());
  EXPECT_STREQ(r.value("GAME", "EASY_D"), "\t1.5");
  EXPECT_STREQ(r.value("UNIT", "AA"), " two");
  EXPECT_STREQ(r.value("UNIT", "ZZ"), "1");
  EXPECT_EQ(r.find_section("LATER"), nullptr);
}

TEST(GameplayWriter, BadSourcesNameFileAndLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"[K]1\n", "src.txt:1: key before any section"},
      {"{A}\n{GAME\n", "src.txt:2: section header without \"}\""},
      {"{NINECHARS}\n", "src.txt:1: section names hold 1 to 8 characters"},
      {"{A}\n[NINECHARS]1\n", "src.txt:2: keys hold 1 to 8 characters"},
      {"{A}\n[K]1\n[K]2\n", "src.txt:3: key K given twice in section A"},
      {"{A}\n#x\n", "src.txt:2: a line starts with \"{\", \"[\", \"/\", a blank, a tab or \"~\""},
  };
  for (const Case& c : cases) {
    try {
      build_data::parse_settings_text(c.text, "src.txt");
      ADD_FAILURE() << c.text;
    } catch (const BuildError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

}  // namespace
