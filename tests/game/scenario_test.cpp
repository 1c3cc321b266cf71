// The scenario file reader and its refusals, the part and scenario records at their offsets, the
// modes, the reset, the countdown and the generals, and the sample scenario as the builder writes it.
#include "game/scenario.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/byte_io.h"
#include "tests/support/temp_folder_test.h"
#include "tests/support/test_support.h"

namespace {

// Puts a carriage return before each newline, so the texts in the cases can be written with plain
// \n. Byte offsets into the stored file must count both characters.
std::vector<uint8_t> crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return {out.begin(), out.end()};
}

// Builds one part as six label and value pairs in the order the reader takes them: world, unit
// suffix, script, description script, objectives, map. The description name is derived from the
// script name, so a script that is too long makes both too long, and the script is met first.
std::string part_lines(const std::string& world, const std::string& script) {
  return "W: " + world + "\nU: P1\nS: " + script + "\nD: " + script + "_des\nO: obj\nM: map\n";
}

class ScenarioFileTest : public TempFolderTest {};

TEST_F(ScenarioFileTest, FileNamesHaveAtLeastTwoDigits) {
  EXPECT_EQ(Scenario::file_name(5), "SCENARIO\\scenario_05.SCR");
  EXPECT_EQ(Scenario::file_name(12), "SCENARIO\\scenario_12.SCR");
}

TEST_F(ScenarioFileTest, ReadsEveryPartWhateverTheLabelsSay) {
  // The heading is three words and the count is 2. The second part has twelve words, taken in
  // pairs as label and value: x y, a b, c d, E f, g h, i j. The labels are not compared with
  // anything, so the world name is y and the map name j.
  put("SCENARIO/scenario_07.SCR",
      crlf("A three word\n2\n" + part_lines("VALLEY\\VALLEY", "s07_p1") + "x y,a,b:c d\tE f g h i j\n"));
  Scenario s;
  s.select(7);
  EXPECT_TRUE(s.load_error.empty()) << s.load_error;
  ASSERT_EQ(s.parts.size(), 2u);
  const ScenarioPart& p1 = s.parts[0];
  EXPECT_STREQ(p1.world_name, "VALLEY\\VALLEY");
  EXPECT_STREQ(p1.unit_suffix, "P1");
  EXPECT_STREQ(p1.script_name, "s07_p1");
  EXPECT_STREQ(p1.description_script_name, "s07_p1_des");
  EXPECT_STREQ(p1.objectives_name, "obj");
  EXPECT_STREQ(p1.map_name, "map");
  // The file carries no time limit, so both the limit and the time left start as unlimited.
  EXPECT_EQ(p1.time_limit, ScenarioPart::NO_LIMIT);
  EXPECT_EQ(p1.time_left, ScenarioPart::NO_LIMIT);
  EXPECT_EQ(p1.mode, Scenario::NORMAL);
  // Blanks, commas, colons and tabs all separate; lines do not matter.
  const ScenarioPart& p2 = s.parts[1];
  EXPECT_STREQ(p2.world_name, "y");
  EXPECT_STREQ(p2.unit_suffix, "b");
  EXPECT_STREQ(p2.script_name, "d");
  EXPECT_STREQ(p2.map_name, "j");
}

TEST_F(ScenarioFileTest, BrokenFilesAreRefusedNamingTheFileAndTheFault) {
  // One character more than the field takes; the 64 of the next line are the longest value that is
  // accepted.
  const std::string long_word(65, 'w');
  const std::string longest(64, 'w');
  const struct {
    const char* what;
    std::string text;
    const char* error;  // null: accepted
  } cases[] = {
      {"a 64-character value fills its field", "a b c\n1\n" + part_lines(longest, "s"), nullptr},
      {"a 65-character value does not fit", "a b c\n1\n" + part_lines(long_word, "s"),
       "part 1, world name: 'wwww"},
      {"a 128-character value does not fit", "a b c\n1\n" + part_lines("v", std::string(128, 's')),
       "part 1, script name: 'ssss"},
      {"no heading", "", "the heading is missing"},
      {"no part count", "a b c\n", "the part count is missing"},
      {"a count that is no number", "a b c\nthree\n", "the part count 'three' is not a number"},
      {"a negative count", "a b c\n-1\n", "is not a number from 0 to 99"},
      {"a huge count", "a b c\n99999999999\n", "is not a number from 0 to 99"},
      {"a missing value",
       "a b c\n1\nW: v U: P1 S: s D: d O: o M:", "part 1, map file name: the value is missing"},
      {"a part the count announces but the file lacks", "a b c\n2\n" + part_lines("v", "s"),
       "part 2, world name: the label is missing"},
      {"no parts at all", "a b c\n0\n", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    put("SCENARIO/scenario_03.SCR", crlf(c.text));
    Scenario s;
    s.number = 3;
    // load is called directly, with the number set by hand, because its result is checked along
    // with the error text.
    const bool ok = s.load();
    if (!c.error) {
      EXPECT_TRUE(ok) << s.load_error;
      EXPECT_TRUE(s.load_error.empty());
      continue;
    }
    EXPECT_FALSE(ok);
    // A fault in a later part also drops the parts before it: with a count of 2 and one part in
    // the file, part 1 is complete and still must not remain.
    EXPECT_TRUE(s.parts.empty());
    EXPECT_NE(s.load_error.find("SCENARIO\\scenario_03.SCR: "), std::string::npos) << s.load_error;
    EXPECT_NE(s.load_error.find(c.error), std::string::npos) << s.load_error;
  }
  // The longest value is kept whole.
  put("SCENARIO/scenario_03.SCR", crlf("a b c\n1\n" + part_lines(longest, "s")));
  Scenario s;
  s.number = 3;
  ASSERT_TRUE(s.load());
  EXPECT_EQ(std::string(s.parts[0].world_name), longest);
}

TEST_F(ScenarioFileTest, AMissingFileLeavesNoParts) {
  Scenario s;
  // A file that does not exist is no fault, unlike a broken one: the number is taken over, the
  // parts stay empty and no error is set.
  s.select(4);
  EXPECT_EQ(s.number, 4);
  EXPECT_TRUE(s.parts.empty());
  EXPECT_TRUE(s.load_error.empty());
  EXPECT_EQ(s.current_part(), nullptr);
}

TEST_F(ScenarioFileTest, SelectingTheLoadedScenarioKeepsItsPartsAndANewOneReadsTheFileAgain) {
  put("SCENARIO/scenario_02.SCR", crlf("a b c\n1\n" + part_lines("first", "s")));
  Scenario s;
  s.select(2);
  // These two values are not in the file, so they show whether the next select keeps the records
  // or builds them anew.
  s.parts[0].stage = 9;
  s.own.stage = 4;
  patch("SCENARIO/scenario_02.SCR", 13, "x");
  s.select(2);
  EXPECT_EQ(s.parts[0].stage, 9);
  EXPECT_STREQ(s.parts[0].world_name, "first");
  // Going to number 0 lets go of scenario 2, so the select after it has to open the changed file.
  // Without this step the number would be unchanged and the old parts would stay.
  s.select(0);
  s.select(2);
  EXPECT_STREQ(s.parts[0].world_name, "xirst") << "read again";
  EXPECT_EQ(s.own.stage, 0);
}

TEST(Scenario, ModesByNameAndTheRecordTheyAct) {
  const struct {
    const char* name;
    int32_t mode;
  } names[] = {{"SCENARIO_NORMAL_MODE", 0}, {"scenario_interact_mode", 1}, {"Scenario_Training_Mode", 2},
               {"SCENARIO_BATTLE_MODE", 3}, {"SCENARIO_OTHER_MODE", 3},    {"", 3}};
  // Case does not matter in the names, and a name that is unknown or empty gives 3, the same as
  // battle mode.
  for (const auto& n : names) EXPECT_EQ(Scenario::mode_by_name(n.name), n.mode) << n.name;

  Scenario s;
  s.set_mode(Scenario::TRAINING);  // number 0: the own record
  EXPECT_EQ(s.own.mode, Scenario::TRAINING);
  EXPECT_EQ(s.mode(), Scenario::TRAINING);
  s.number = 1;
  s.parts.resize(2);
  // The current part counts from 1, so 2 means parts[1].
  s.current = 2;
  s.set_mode(Scenario::INTERACT);
  EXPECT_EQ(s.parts[1].mode, Scenario::INTERACT);
  EXPECT_EQ(s.parts[0].mode, Scenario::NORMAL);
  EXPECT_EQ(s.mode(), Scenario::INTERACT);
  // Outside the part list there is no record: nothing is set, the mode reads normal.
  s.current = 3;
  // The BATTLE set here must not end up in a neighbouring record, and reading the mode must not
  // fall back to the own record or the last part.
  s.set_mode(Scenario::BATTLE);
  EXPECT_EQ(s.current_part(), nullptr);
  EXPECT_EQ(s.mode(), Scenario::NORMAL);
}

TEST(Scenario, ResetClearsTheRunButKeepsTheCarriedCounters) {
  Scenario s;
  s.number = 2;
  s.parts.resize(2);
  Scenario::set_name(&s.parts[0], "Part one");
  Scenario::set_description(&s.own, "About");
  s.current = s.requested = 2;
  s.play_time = 5;
  // One counter that reset forgot would make the sum checked below 3 instead of 0.
  s.citizens_killed = s.houses_burnt = s.gold_crates = s.citizens_saved = 3;
  s.food_can_be_picked = 1;
  // From here to part_start_time the values differ from one another, so the checks after the reset
  // show that each one was kept in its own field.
  s.objective_count_time = 11;
  s.rescue_count = 12;
  s.rescue_limit = 13;
  s.reputation = 14;
  s.count_time[1] = 15;
  s.part_start_time = 16;
  s.add_general(4);
  s.add_unit_ref(7);
  s.own.flags[2] = 0xFF;
  s.reset();
  EXPECT_EQ(s.number, 0);
  EXPECT_EQ(s.current, 0);
  EXPECT_EQ(s.requested, 0);
  EXPECT_TRUE(s.parts.empty());
  EXPECT_EQ(s.own.description, nullptr);
  EXPECT_EQ(s.own.flags[2], 0u);
  EXPECT_EQ(s.play_time, 0);
  EXPECT_EQ(s.citizens_killed + s.houses_burnt + s.gold_crates + s.citizens_saved, 0);
  EXPECT_EQ(s.food_can_be_picked, 0);
  EXPECT_EQ(s.general_count, 0);
  EXPECT_TRUE(s.unit_refs.empty());
  EXPECT_EQ(s.objective_count_time, 11);
  EXPECT_EQ(s.rescue_count, 12);
  EXPECT_EQ(s.rescue_limit, 13);
  EXPECT_EQ(s.reputation, 14);
  EXPECT_EQ(s.count_time[1], 15) << "the scripts reset the count times";
  EXPECT_EQ(s.part_start_time, 16u) << "the next start sets it";
}

// Each call subtracts the frame's milliseconds from the limit and adds them to the count times,
// each under its own conditions. The limit needs a running battle and an end state of 0; the count
// times also need the game unpaused and no cut scene. When the time left reaches 0 the end state
// becomes 2, and that last frame is still counted: 60 frames of 1000 ms give 60000.
TEST(Scenario, CountdownEndsThePartOnlyWhileItRunsAndCountTimesStandStillWhenPaused) {
  const struct {
    const char* what;
    int32_t limit;
    bool running, game_running, cut_scene;
    int8_t end_state;
    int frames;  // of 1000 ms
    int8_t end_after;
    int32_t left_after;
    int32_t count_after;
  } cases[] = {
      {"no limit (-1) never times out", -1, true, true, false, 0, 120, 0, -1, 120000},
      {"60 s run out after 60 s", 60000, true, true, false, 0, 60, 2, 0, 60000},
      {"59 s leave a second", 60000, true, true, false, 0, 59, 0, 1000, 59000},
      {"no battle running: nothing moves", 60000, false, true, false, 0, 100, 0, 60000, 0},
      {"a game already ended: nothing moves", 60000, true, true, false, 1, 100, 1, 60000, 0},
      {"a paused game counts the limit, not the count times", 60000, true, false, false, 0, 10, 0, 50000, 0},
      {"a cut scene counts the limit, not the count times", 60000, true, true, true, 0, 10, 0, 50000, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario s;
    s.number = 1;
    s.parts.resize(1);
    s.current = 1;
    s.parts[0].time_limit = s.parts[0].time_left = c.limit;
    // The countdown writes the end state through this variable, so each case works on its own
    // copy.
    int8_t end_state = c.end_state;
    for (int i = 0; i < c.frames; ++i)
      s.update_countdown(1000, c.running, c.game_running, c.cut_scene, end_state);
    EXPECT_EQ(end_state, c.end_after);
    EXPECT_EQ(s.parts[0].time_left, c.left_after);
    // All the count times move together, whichever of them a script uses.
    for (int32_t t : s.count_time) EXPECT_EQ(t, c.count_after);
  }
}

TEST(Scenario, GeneralsHoldThirtyOneAndCloseTheGapWhenOneIsRemoved) {
  Scenario s;
  s.remove_general(3);  // empty list
  EXPECT_EQ(s.general_count, 0);
  // Only numbers above 0 are taken, since 0 marks an empty place in the list.
  s.add_general(0);
  s.add_general(-2);
  EXPECT_EQ(s.general_count, 0);
  // Units 1 to 31 are taken and 32 to 40 are dropped without a sign, so the place at index 31
  // stays 0.
  for (int16_t u = 1; u <= 40; ++u) s.add_general(u);
  EXPECT_EQ(s.general_count, 31);
  EXPECT_EQ(s.generals[30], 31);
  EXPECT_EQ(s.generals[31], 0);
  s.remove_general(99);
  EXPECT_EQ(s.general_count, 31);
  // Unit 2 stood at index 1, so 3 to 31 each move down one place. Unit 31 goes from index 30 to
  // 29, and the place it leaves is cleared.
  s.remove_general(2);
  EXPECT_EQ(s.general_count, 30);
  EXPECT_EQ(s.generals[0], 1);
  EXPECT_EQ(s.generals[1], 3);
  EXPECT_EQ(s.generals[29], 31);
  EXPECT_EQ(s.generals[30], 0);
}

// Saved games depend on these byte positions, so a field that is moved, widened or padded must
// fail here even if writing and reading still agree with each other.
TEST(Scenario, RecordsKeepTheirOffsets) {
  ScenarioPart p;
  std::strcpy(p.world_name, "W");
  std::strcpy(p.map_name, "M");
  p.flags[0] = 0x11223344;
  p.flags[3] = 7;
  p.stage = -5;
  p.time_limit = 60000;
  p.time_left = 1234;
  p.mode = 3;
  std::vector<uint8_t> bytes;
  bytes::Writer w(bytes);
  p.write_record(w);
  ASSERT_EQ(bytes.size(), ScenarioPart::RECORD_SIZE);
  bytes::Reader at(bytes.data(), bytes.size());
  EXPECT_EQ(bytes[0], 'W');
  // 325 is 5 x 65, room for five names of 64 characters with their terminators.
  EXPECT_EQ(bytes[325], 'M');
  at.seek(394);
  EXPECT_EQ(at.u32(), 0x11223344u);
  // The flags are 4 bytes each, so flags[3] lies at 394 + 3 x 4 = 406, and the reader then stands
  // at 410, on the stage.
  at.seek(406);
  EXPECT_EQ(at.u32(), 7u);
  EXPECT_EQ(at.i32(), -5);
  at.seek(422);
  EXPECT_EQ(at.i32(), 60000);
  EXPECT_EQ(at.i32(), 1234);
  EXPECT_EQ(at.i32(), 3);
  ScenarioPart back;
  bytes::Reader r(bytes.data(), bytes.size());
  back.read_record(r);
  EXPECT_STREQ(back.world_name, "W");
  EXPECT_EQ(back.flags[0], 0x11223344u);
  EXPECT_EQ(back.time_left, 1234);
  EXPECT_EQ(back.mode, 3);

  Scenario s;
  s.number = 1;
  s.current = 2;
  s.requested = 2;
  s.own.stage = 8;
  s.play_time = 77;
  s.citizens_killed = 5;
  s.houses_burnt = 6;
  s.bribe_refusal_shown = 1;
  s.gold_crates = 9;
  s.citizens_saved = 10;
  s.reputation = -3;
  s.add_general(21);
  s.add_general(22);
  std::vector<uint8_t> record;
  bytes::Writer sw(record);
  s.write_record(sw);
  ASSERT_EQ(record.size(), Scenario::RECORD_SIZE);
  bytes::Reader f(record.data(), record.size());
  f.seek(4);
  EXPECT_EQ(f.i32(), 2);
  // The own part record is embedded at byte 20, and its stage lies 410 bytes into it, as checked
  // above.
  f.seek(20 + 410);
  EXPECT_EQ(f.i32(), 8);
  f.seek(474);
  EXPECT_EQ(f.i32(), 77);
  f.seek(486);
  EXPECT_EQ(f.i32(), 5);
  f.seek(510);
  EXPECT_EQ(f.i32(), 6);
  // This value takes a single byte, so the next one starts at the odd offset 527; the record is
  // packed and cannot be laid over an aligned struct.
  EXPECT_EQ(record[526], 1);
  f.seek(527);
  EXPECT_EQ(f.i32(), 9);
  f.seek(545);
  EXPECT_EQ(f.i32(), 10);
  f.seek(561);
  EXPECT_EQ(f.i32(), -3);
  // The generals follow the reputation directly, from byte 565. Their 32 places of 2 bytes end at
  // 629, where the count stands.
  EXPECT_EQ(f.i16(), 21);
  f.seek(629);
  EXPECT_EQ(f.i16(), 2);
  Scenario back_s;
  bytes::Reader sr(record.data(), record.size());
  back_s.read_record(sr);
  EXPECT_TRUE(sr.ok());
  EXPECT_EQ(back_s.number, 1);
  // The current part is restored as stored, although the parts themselves are not there yet.
  EXPECT_EQ(back_s.current, 2);
  EXPECT_EQ(back_s.own.stage, 8);
  EXPECT_EQ(back_s.reputation, -3);
  EXPECT_EQ(back_s.general_count, 2);
  EXPECT_EQ(back_s.generals[1], 22);
}

TEST(SampleScenario, TheBuiltScenarioHasTwoPartsOnTheValleyWithTheirScripts) {
  // The scenario is opened by a relative name, so the working directory has to be the sample data
  // folder before select is called.
  ScopedCwd cwd(sample_data_dir());
  Scenario s;
  s.select(1);
  EXPECT_TRUE(s.load_error.empty()) << s.load_error;
  ASSERT_EQ(s.parts.size(), 2u);
  for (const ScenarioPart& p : s.parts) {
    EXPECT_STREQ(p.world_name, "VALLEY\\VALLEY");
    EXPECT_TRUE(std::filesystem::exists(sample_data_dir() / "MAP/VALLEY/VALLEY.WOR"));
    // The script names in the file are bare; folder and extension are added here to find them on
    // disk.
    for (const char* name : {p.script_name, p.description_script_name})
      EXPECT_TRUE(
          std::filesystem::exists(sample_data_dir() / "SCRIPT/SCENARIO" / (std::string(name) + ".SCE")))
          << name;
  }
  EXPECT_STREQ(s.parts[0].script_name, "s01_p1");
  EXPECT_STREQ(s.parts[1].unit_suffix, "P2");
}

}  // namespace
