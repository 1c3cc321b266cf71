// The unit tuning values and the hero controls' settings read from the sample's gameplay sections:
// the conversion of a value, and every missing key and every divisor that would divide by 0 refused
// with a message naming the file, the section and the key.
#include "units/unit_constants.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/char_move_settings.h"
#include "game/game_play_res.h"
#include "tests/support/test_support.h"

namespace {

using namespace unit_constants;

// Joins the nine section files into one text as parse takes it. Each file is cut at its last
// "~\n", and a single one is put back at the end.
std::string sample_sections() {
  std::string text;
  for (const char* s :
       {"UNIT", "CRITICAL", "DANGER", "MINIMAP", "EXP", "R_ATT", "C_BOUNS", "KILL", "CHARMOVE"}) {
    // Each file ends its text with "~": one text of them all ends once.
    const std::string file = read_file(source_dir() / "sample" / "gameplay" / (std::string(s) + ".txt"));
    // With no "~\n" in a file rfind gives npos, and substr then keeps the whole file.
    text += file.substr(0, file.rfind("~\n"));
  }
  return text + "~\n";
}

// Changes the first match only. A text that is not found fails the test, so a sample value edited
// later cannot leave a case running on unchanged data; the text then comes back as it was.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The tests share the global game_play_res, so it is freed after each test and again before each
// read; one test can thus read several texts in turn.
class UnitConstantsTest : public ::testing::Test {
 protected:
  void TearDown() override { game_play_res.free(); }
  static void read(const std::string& text) {
    game_play_res.free();
    game_play_res.path[0] = 0;
    game_play_res.parse(text.data(), static_cast<uint32_t>(text.size()), "GAMEPLAY.RES test");
  }
};

TEST_F(UnitConstantsTest, TheSampleSectionsGiveEveryValue) {
  read(sample_sections());
  load_unit_constants();
  CharMoveSettings::load();
  EXPECT_EQ(body_r, 40);
  EXPECT_EQ(reach_dt, 60);
  EXPECT_FLOAT_EQ(ai_move, 0.9f);
  EXPECT_EQ(peff_r, 2);
  EXPECT_EQ(ccap_di, 50);
  EXPECT_EQ(bri_capt, 4);
  EXPECT_EQ(fade_out, 300);
  EXPECT_FLOAT_EQ(indanger, 0.25f);
  EXPECT_EQ(vision_r, 2000);
  EXPECT_FLOAT_EQ(mem_exp, 0.1f);
  EXPECT_FLOAT_EQ(dist_p, 0.5f);
  EXPECT_EQ(e_bonusl, 10);
  EXPECT_EQ(ep_gen, 10);
  EXPECT_EQ(CharMoveSettings::jump_max_ms, 400);
  int count = 0;
  // The table hands its length back through the argument. A constant added to the table or taken
  // from it changes this number.
  unit_constant_table(count);
  EXPECT_EQ(count, 98);
}

// Four edits of one text: digits followed by a word, a real followed by a letter, an empty value,
// which gives 0, and a number too large for 16 bits.
TEST_F(UnitConstantsTest, AValueConvertsUpToItsFirstCharacterThatIsNoNumber) {
  read(replaced(replaced(replaced(replaced(sample_sections(), "[BODY_R]40", "[BODY_R]45 units"),
                                  "[AI_MOVE]0.9", "[AI_MOVE]0.75x"),
                         "[PEFF_R]2", "[PEFF_R]"),
                "[STR_HP]3", "[STR_HP]99999"));
  load_unit_constants();
  EXPECT_EQ(body_r, 45);
  EXPECT_FLOAT_EQ(ai_move, 0.75f);
  EXPECT_EQ(peff_r, 0);
  EXPECT_EQ(str_hp, 32767);  // held to its 16 bits
  EXPECT_EQ(unit_constant_integer("-12abc", UnitConstant::I32), -12);
  EXPECT_EQ(unit_constant_integer("abc", UnitConstant::I32), 0);
  // The exponent belongs to the number: 2.5e1 is 25, and reading stops at the m.
  EXPECT_FLOAT_EQ(unit_constant_real("2.5e1m"), 25.0f);
}

TEST_F(UnitConstantsTest, MissingKeysAndZeroDivisorsAreRefused) {
  struct Case {
    const char* from;
    const char* to;
    const char* message;
  };
  // Each row spoils one thing in a fresh copy of the sample. "none" converts to 0 and so meets the
  // same refusal as a written 0. MAXDEXS equal to MINDEXS is refused too, since their difference
  // would be 0.
  const Case cases[] = {
      {"[REACH_DT]60\n", "", "RESOURCE\\GAMEPLAY.RES: section UNIT has no key REACH_DT"},
      {"{KILL}", "{KILLS}", "RESOURCE\\GAMEPLAY.RES has no section KILL (looking for key EP_NOR)"},
      {"[F_FALLR]10", "[F_FALLR]0",
       "RESOURCE\\GAMEPLAY.RES, section UNIT, key F_FALLR: the value must not be 0"},
      {"[F_FALLR]10", "[F_FALLR]none",
       "RESOURCE\\GAMEPLAY.RES, section UNIT, key F_FALLR: the value must not be 0"},
      {"[C_BONUSL]5", "[C_BONUSL]0",
       "RESOURCE\\GAMEPLAY.RES, section C_BOUNS, key C_BONUSL: the value must not be 0"},
      {"[MAXDEXS]60", "[MAXDEXS]10",
       "RESOURCE\\GAMEPLAY.RES, section UNIT, key MAXDEXS: the value 10 must be above MINDEXS (10)"},
      {"[FALL_E]3000", "[FALL_E]900",
       "RESOURCE\\GAMEPLAY.RES, section R_ATT, key FALL_E: the value 900 must be above FALL_S (1000)"},
  };
  for (const Case& c : cases) {
    read(replaced(sample_sections(), c.from, c.to));
    EXPECT_FATAL(load_unit_constants(), c.message);
  }
  // A negative distance is refused like 0; the check leaves the end of the message open.
  for (const char* jump : {"[JUMPMAXD]0", "[JUMPMAXD]-5"}) {
    read(replaced(sample_sections(), "[JUMPMAXD]400", jump));
    EXPECT_FATAL_CONTAINS(CharMoveSettings::load(),
                          "RESOURCE\\GAMEPLAY.RES, section CHARMOVE, key JUMPMAXD: the value");
  }
  read(replaced(sample_sections(), "[CRI_TIME]1500\n", ""));
  EXPECT_FATAL(CharMoveSettings::load(), "RESOURCE\\GAMEPLAY.RES: section CHARMOVE has no key CRI_TIME");
}

}  // namespace
