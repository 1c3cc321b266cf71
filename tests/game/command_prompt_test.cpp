// The command prompt's parser, its command words over a stand-in hero, and its history keys.
#include "game/command_prompt.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using S = CheatTargets::Stat;

// Unit numbers are 1 for the hero, 2 for "Brul" and 0 for nobody. The maps are read with
// operator[], which inserts a missing entry, so a check that a map is empty also shows that no
// command even read from it.
class Party final : public CheatTargets {
 public:
  int32_t gold_ = 0;
  bool has_hero = true;
  std::map<int, std::map<S, int32_t>> stats;
  std::map<int, int32_t> invulnerable;
  std::map<int, int> levels;
  std::string nation_invulnerable;
  // Starts at -1, a value the tests never expect, so a call that did not happen shows.
  int32_t nation_ms = -1;
  bool fog = true;

  // Handed out by reference, so a command changes the field directly and there is no setter to
  // record.
  int32_t& gold() override { return gold_; }
  int hero() override { return has_hero ? 1 : 0; }
  int unit_by_name(const char* name) override { return std::string(name) == "Brul" ? 2 : 0; }
  // The refill commands must arrive at this 500 and the 80 below; both are fixed and do not follow
  // the stats map.
  int32_t max_hit_points(int) override { return 500; }
  int32_t max_energy(int) override { return 80; }
  int32_t stat(int unit, S s) override { return stats[unit][s]; }
  void set_stat(int unit, S s, int32_t v) override { stats[unit][s] = v; }
  // Three per point here and two for defence: different factors show which one a command used.
  int32_t hit_points_per_strength() override { return 3; }
  int32_t hit_points_per_defense() override { return 2; }
  void set_invulnerable(int unit, int32_t ms) override { invulnerable[unit] = ms; }
  bool set_nation_invulnerable(const char* nation, int32_t ms) override {
    nation_invulnerable = nation;
    nation_ms = ms;
    return true;
  }
  void set_level(int unit, int level) override { levels[unit] = level; }
  void set_fog_of_war(bool on) override { fog = on; }
  bool fog_of_war() override { return fog; }
};

TEST(CheatParser, ArgumentFormsByCommandWord) {
  // The word is trimmed and lower-cased, and its form decides the arguments. Words without
  // arguments ignore extra text, kill_all and the item name need closed quotes, and the unit name
  // after an amount may be left out. An unknown word such as teleport is refused but still
  // returned.
  const struct {
    const char* line;
    bool valid;
    const char* word;
    const char* first;
    const char* second;
  } cases[] = {
      {"hp", true, "hp", "", ""},
      {"  HP  ", true, "hp", "", ""},
      {"Toggle_Fog_Of_War extra", true, "toggle_fog_of_war", "", ""},
      {"kill_team 3", true, "kill_team", "3", ""},
      {"kill_team", false, "kill_team", "", ""},
      {"kill_all \"the english\"", true, "kill_all", "the english", ""},
      {"kill_all english", false, "kill_all", "", ""},
      {"kill_all \"open", false, "kill_all", "", ""},
      {"unit_add_gold 500", true, "unit_add_gold", "500", ""},
      {"unit_add_hp   20   \"Brul\"", true, "unit_add_hp", "20", "Brul"},
      {"unit_level_up", false, "unit_level_up", "", ""},
      {"unit_add_item \"Long Sword\" 2", true, "unit_add_item", "Long Sword", "2"},
      {"unit_add_item sword", false, "unit_add_item", "", ""},
      {"teleport 1 2", false, "teleport", "", ""},
      {"", false, "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const CheatLine l = CheatCommands::parse(c.line);
    EXPECT_EQ(l.valid, c.valid);
    EXPECT_EQ(l.word, c.word);
    // For a refused line only the word is checked; its arguments are left open.
    if (!c.valid) continue;
    EXPECT_EQ(l.first, c.first);
    EXPECT_EQ(l.second, c.second);
  }
}

TEST(CheatCommands, HitPointsAndStatsAreCappedAndAboveTheCapNothingChanges) {
  // Maximum hit points stop at 9999 and the other stats at 999: 9000 + 50000 gives 9999, and 900 +
  // 5000 gives 999. A value already above the cap, such as 10000, is left alone rather than
  // lowered, and amounts of 0 or below do nothing.
  const struct {
    const char* line;
    int unit;
    S stat;
    int32_t before;
    int32_t after;
    int32_t hit_points_after;  // -1: not checked
  } cases[] = {
      {"unit_add_hp 50000", 1, S::MAX_HIT_POINTS_BASE, 9000, 9999, 9999},
      {"unit_add_hp 50", 1, S::MAX_HIT_POINTS_BASE, 10000, 10000, -1},
      {"unit_add_hp 0", 1, S::MAX_HIT_POINTS_BASE, 100, 100, -1},
      {"unit_add_hp -5", 1, S::MAX_HIT_POINTS_BASE, 100, 100, -1},
      {"unit_add_hp 5 \"Brul\"", 2, S::MAX_HIT_POINTS_BASE, 100, 105, 105},
      {"unit_add_ep 5000", 1, S::MAX_ENERGY_BASE, 900, 999, -1},
      {"unit_add_dex 5000", 1, S::DEXTERITY, 10, 999, -1},
      {"unit_add_lea 7", 1, S::LEADERSHIP, 999, 999, -1},
      {"unit_add_lea 7", 1, S::LEADERSHIP, 1000, 1000, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Party party;
    // Only the tested stat is given a value, so current hit points of 105 for "Brul" must have
    // been set by the command to the new maximum, 100 + 5.
    party.stats[c.unit][c.stat] = c.before;
    cheat_commands.run_command(c.line, party);
    EXPECT_EQ(party.stats[c.unit][c.stat], c.after);
    if (c.hit_points_after >= 0) {
      EXPECT_EQ(party.stats[c.unit][S::HIT_POINTS], c.hit_points_after);
    }
  }
  // Strength also raises the hit points by its setting per point.
  Party party;
  party.stats[1][S::STRENGTH] = 990;
  party.stats[1][S::MAX_HIT_POINTS_BASE] = 100;
  cheat_commands.run_command("unit_add_str 20", party);
  EXPECT_EQ(party.stats[1][S::STRENGTH], 999);
  // Strength gains only 9 before its cap, but the hit points rise by the full amount typed: 100 +
  // 20 * 3 = 160. Defence then adds 10 * 2.
  EXPECT_EQ(party.stats[1][S::MAX_HIT_POINTS_BASE], 160);
  cheat_commands.run_command("unit_add_def 10", party);
  EXPECT_EQ(party.stats[1][S::MAX_HIT_POINTS_BASE], 180);
  // An unknown name reaches nobody.
  cheat_commands.run_command("unit_add_str 5 \"Nobody\"", party);
  // Indexing creates an empty inner map for unit 0; a stat read or written for it would have left
  // an entry inside.
  EXPECT_EQ(party.stats[0].size(), 0u);
}

TEST(CheatCommands, GoldInvulnerabilityLevelsRefillsAndFog) {
  Party party;
  party.gold_ = 99999999;
  cheat_commands.run_command("unit_add_gold 5", party);
  EXPECT_EQ(party.gold_, 99999999);
  party.gold_ = 10;
  // The sum, 500000010, still fits in 32 bits and is then cut to the cap of 99999999. The capitals
  // and the name after the amount do not matter to this command.
  cheat_commands.run_command("UNIT_ADD_GOLD 500000000 \"anyone\"", party);
  EXPECT_EQ(party.gold_, 99999999);

  // With a quoted name the command goes to the nation; without one it goes to the hero.
  cheat_commands.run_command("invincible 1 \"english\"", party);
  EXPECT_EQ(party.nation_invulnerable, "english");
  EXPECT_EQ(party.nation_ms, CheatCommands::INVULNERABLE_MS);
  cheat_commands.run_command("invincible x", party);
  // Empty for two reasons: an argument that is not a number does nothing, and the nation form
  // above touched no single unit.
  EXPECT_TRUE(party.invulnerable.empty());
  cheat_commands.run_command("invincible 1", party);
  EXPECT_EQ(party.invulnerable[1], CheatCommands::INVULNERABLE_MS);
  // Zero ends the effect by setting a time of 0; the entry stays.
  cheat_commands.run_command("invincible 0", party);
  EXPECT_EQ(party.invulnerable[1], 0);

  // Levels are cut at 30.
  cheat_commands.run_command("unit_level_up 99", party);
  EXPECT_EQ(party.levels[1], 30);
  cheat_commands.run_command("unit_level_up", party);
  cheat_commands.run_command("unit_level_up 0", party);
  EXPECT_EQ(party.levels.size(), 1u);

  cheat_commands.run_command("hp", party);
  cheat_commands.run_command("ep", party);
  EXPECT_EQ(party.stats[1][S::HIT_POINTS], 500);
  EXPECT_EQ(party.stats[1][S::ENERGY], 80);
  // hero() now answers 0, and the refill must stop before reading or writing a stat of that unit.
  party.has_hero = false;
  party.stats.clear();
  cheat_commands.run_command("hp", party);
  EXPECT_TRUE(party.stats.empty());

  cheat_commands.run_command("toggle_fog_of_war", party);
  EXPECT_FALSE(party.fog);
  cheat_commands.run_command("toggle_fog_of_war", party);
  EXPECT_TRUE(party.fog);
  // Unlike the toggle, this form sets the state given, whatever it was before.
  cheat_commands.run_command("enable_fog_of_war 0", party);
  EXPECT_FALSE(party.fog);
  cheat_commands.run_command("enable_fog_of_war 1", party);
  EXPECT_TRUE(party.fog);
  // Accepted by the parser, no effect.
  cheat_commands.run_command("kill_all \"english\"", party);
}

TEST(CommandPromptKeys, HistoryKeepsTheLastTenAndUpDownWalkIt) {
  CommandPrompt p;
  Party party;
  p.init(0, 0, 1024, 2, nullptr, -1, 1, 0, 0, 17, 0);
  EXPECT_EQ(p.bottom, 75);
  // The result tells the caller whether the prompt took the key. Once open it takes Up even when
  // there is no history to show.
  EXPECT_EQ(p.input(CommandPrompt::KEY_UP, party), 0) << "closed: nothing consumed";
  p.open();
  EXPECT_EQ(p.input(CommandPrompt::KEY_UP, party), 1);
  EXPECT_STREQ(p.input_text, "") << "empty history";
  for (int i = 1; i <= 11; ++i) {
    // The joined string is a temporary, but the range loop keeps it alive until the last character
    // has been typed.
    for (char c : "unit_add_gold " + std::to_string(i)) p.input(c, party);
    p.input(CommandPrompt::KEY_ENTER, party);
    EXPECT_STREQ(p.input_text, "");
  }
  // 1 + 2 + ... + 11 = 66, so each line ran exactly once.
  EXPECT_EQ(party.gold_, 66);
  EXPECT_EQ(p.history_count, 10);
  // Eleven lines went into ten places: the first was dropped, index 0 holds the oldest one left
  // and index 9 the newest.
  EXPECT_STREQ(p.history[0], "unit_add_gold 2");
  EXPECT_STREQ(p.history[9], "unit_add_gold 11");
  // With nothing selected, Up starts at the newest line and each further press goes one older.
  p.input(CommandPrompt::KEY_UP, party);
  EXPECT_STREQ(p.input_text, "unit_add_gold 11");
  p.input(CommandPrompt::KEY_UP, party);
  EXPECT_STREQ(p.input_text, "unit_add_gold 10");
  p.input(CommandPrompt::KEY_DOWN, party);
  EXPECT_STREQ(p.input_text, "unit_add_gold 11");
  p.input(CommandPrompt::KEY_DOWN, party);
  EXPECT_STREQ(p.input_text, "") << "down past the newest empties the input";
  EXPECT_EQ(p.history_cursor, -1);
  // Typing drops the selection; backspace edits; a long line stops at 63 characters.
  p.input(CommandPrompt::KEY_UP, party);
  // The recalled line is edited as a copy in the input, and the cursor goes back to -1, meaning no
  // line is selected.
  p.input('x', party);
  EXPECT_EQ(p.history_cursor, -1);
  EXPECT_STREQ(p.input_text, "unit_add_gold 11x");
  p.input(CommandPrompt::KEY_BACKSPACE, party);
  EXPECT_STREQ(p.input_text, "unit_add_gold 11");
  for (int i = 0; i < 100; ++i) p.input('a', party);
  // The input already holds 16 characters, so 47 of the 100 typed are taken and the rest are
  // dropped.
  EXPECT_EQ(std::string(p.input_text).size(), 63u);
  p.input(CommandPrompt::KEY_ESCAPE, party);
  EXPECT_FALSE(p.is_active());
}

}  // namespace
