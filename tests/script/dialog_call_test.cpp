/*
 * Compiles small scripts from text, runs them against dialog texts and voice packs in a temporary
 * folder, and checks what their DIALOG calls leave in dialog_box_manager, dialog_voice_list and
 * the scripts' own values. A test sets up speakers and cut-scene state, then part() compiles a
 * body and loads its texts, and run() executes it. Where a script waits, the test plays frames
 * with mouse presses and runs the same script again. The box manager and the voice list are
 * globals, so boxes and packs carry over from one script to the next within a test. The last two
 * tests call the voice list directly.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "script/dialog_box_manager.h"
#include "script/dialog_voice_list.h"
#include "script/script.h"
#include "script/script_calls.h"
#include "script/script_execution.h"
#include "tests/script/dialog_fixture.h"
#include "tests/script/script_recording.h"
#include "tests/support/test_support.h"
#include "tools/build_data/resx_writer.h"

namespace {

using build_data::PackEntry;

// A pack of voices numbered as given.
std::vector<uint8_t> voice_pack(const std::vector<std::string>& names) {
  // Each wave is 16 bytes filled with the length of its name, so "two" gets sixteen bytes of 3.
  // The tests look at names, numbers and ids, not at the sound.
  std::vector<PackEntry> entries;
  for (const std::string& n : names) entries.push_back({n, build_data::Bytes(16, uint8_t(n.size()))});
  return build_data::write_reslx(entries);
}

// Texts of a part script "s01_p1": a line, a line with a lip-sync track, a line whose second text is
// no speech script, and two answers.
const char* const TEXTS =
    "[0001]\r\nWelcome to the valley.\r\n~\r\n"
    "[0002M]\r\nMy lord.\r\n~\r\ntime,text,A\r\n0.0s,My,1\r\n0.5s,lord.,0\r\n~\r\n"
    "[0003M]\r\nBad track.\r\n~\r\n0 E; 250 A; 500 O\r\n~\r\n"
    "[0004]\r\nNorth.\r\n~\r\n[0005]\r\nSouth.\r\n~\r\n";

// Gives each test a folder of its own as the working directory, holding the texts and a pack of
// five voices for "s01_p1".
class DialogCallTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // The folder must exist before ScopedCwd enters it, and both files must be written before
    // part() loads the texts by their bare name.
    dir_ = std::make_unique<TempDir>();
    cwd_ = std::make_unique<ScopedCwd>(dir_->path());
    std::filesystem::create_directories(dir_->path() / "RESOURCE");
    write_file(dir_->path() / "s01_p1EX.res", TEXTS);
    put_pack("s01_p1", voice_pack({"1", "2", "3", "4", "5"}));
  }
  void TearDown() override {
    // Leave the folder before it is deleted: the working directory still lies inside it until cwd_
    // is reset.
    cwd_.reset();
    dir_.reset();
    DialogTest::TearDown();
  }
  // The string is built from a range, not from a C string, so zero bytes in the pack reach the
  // file.
  void put_pack(const std::string& name, const std::vector<uint8_t>& bytes) {
    write_file(dir_->path() / "RESOURCE" / (name + ".RES"), std::string(bytes.begin(), bytes.end()));
  }
  // A part script named "s01_p1.SCE" with its texts and voices.
  std::unique_ptr<Script> part(const std::string& body) {
    auto s = std::make_unique<Script>();
    const std::string text = "\"s01_p1.SCE\" {\n" + body + "\n}";
    EXPECT_EQ(ScriptStatementCompile::compile(*s, text.c_str(), "s01_p1.SCE"), 1) << s->compile_error();
    // What loading the texts prints is caught here, apart from what run() returns. Google Test
    // allows one stderr capture at a time, so neither part() nor run() may be called while another
    // capture is open.
    testing::internal::CaptureStderr();
    s->load_dialog_text("s01_p1");
    warnings_ = testing::internal::GetCapturedStderr();
    return s;
  }
  // Statements count from 1. The cast is unchecked, so statement n must be a call.
  static int32_t value_of(Script& s, int n) {
    return static_cast<CallStatement*>(s.statement(n))->call->value.integer;
  }
  // Executes the script once and returns what it printed to stderr; the result of execute() goes
  // to last_. A script that waits is taken further by calling this again with the same Script.
  std::string run(Script& s) {
    testing::internal::CaptureStderr();
    last_ = s.execute();
    return testing::internal::GetCapturedStderr();
  }
  std::string unit_arg(int32_t recno) { return std::to_string(recno); }

  std::unique_ptr<TempDir> dir_;
  std::unique_ptr<ScopedCwd> cwd_;
  std::string warnings_;
  int last_ = 0;
};

TEST_F(DialogCallTest, AddDialogByItsArgumentCount) {
  const std::string u = unit_arg(speaker("BRUL_DE_KOVS", "Brul"));
  struct Case {
    std::string arguments;
    bool added;
    int left_width;  // the box's width follows the given left edge
  };
  // Two, three, six or seven arguments after the name add a box; four or five add none. Without a
  // position the width is 892 - 44 = 848. With a left edge of 40 it is 892 - 29 - 40 = 823, not
  // the 439 passed.
  const Case cases[] = {
      {u + ", \"[0001]\"", true, 892 - 44},
      {u + ", \"[0001]\", 7", true, 892 - 44},
      {u + ", \"[0001]\", 1, 2", false, 0},
      {u + ", \"[0001]\", 1, 2, 3", false, 0},
      {u + ", \"[0001]\", 40, 10, 439, 60", true, 892 - 29 - 40},
      {u + ", \"[0001]\", 40, 10, 439, 60, 9", true, 892 - 29 - 40},
  };
  for (const Case& c : cases) {
    dialog_box_manager.del_all();
    // A box of an earlier call goes whatever this one adds.
    dialog_box_manager.add(speaker("KORLEM"), "Earlier.", 0, 5, nullptr, 0, -1, -1, -1, -1);
    auto s = part("DIALOG(\"add_dialog\", " + c.arguments + ")");
    run(*s);
    const int n = value_of(*s, 1);
    SCOPED_TRACE(c.arguments);
    if (!c.added) {
      EXPECT_EQ(n, 0);
      EXPECT_EQ(dialog_box_manager.count(), 0);
      continue;
    }
    // The call's value is the number of the new box. It is 1 because the earlier box has gone.
    ASSERT_EQ(n, 1);
    const DialogBox& box = *dialog_box_manager.get_box(1);
    EXPECT_EQ(box.text, "_Brul:_ Welcome to the valley.\r\n") << "the line keeps its final line break";
    EXPECT_EQ(box.layer, 5);
    EXPECT_EQ(box.voice, dialog_voice_list.find("s01_p1", 1));
    // find() gives 0 for an unknown voice, so the comparison above would also hold if both sides
    // were 0.
    EXPECT_NE(box.voice, 0);
    EXPECT_EQ(box.width, c.left_width);
  }
}

TEST_F(DialogCallTest, ALineWithASpeechTrackAndOneWhoseTrackDoesNotRead) {
  const std::string u = unit_arg(speaker("BRUL_DE_KOVS"));
  // The key "[0002]" finds the entry headed "[0002M]"; the flag is no part of the key.
  auto s = part("DIALOG(\"add_dialog\", " + u + ", \"[0002]\")");
  EXPECT_EQ(run(*s), "");
  const DialogBox& box = *dialog_box_manager.get_box(1);
  EXPECT_EQ(box.has_speech, 1);
  ASSERT_NE(box.speech_data, nullptr);
  // The track is taken by its size, so the check does not rely on a terminating zero.
  EXPECT_EQ(std::string(box.speech_data, size_t(box.speech_size)),
            "time,text,A\r\n0.0s,My,1\r\n0.5s,lord.,0\r\n");

  auto bad = part("DIALOG(\"add_dialog\", " + u + ", \"[0003]\")");
  // A second text that does not read costs the box its speech but not its text: the warning is
  // printed and the box is still added.
  const std::string said = run(*bad);
  EXPECT_NE(said.find("s01_p1.SCE: the second text of dialog line 3 is not a speech script"),
            std::string::npos)
      << said;
  const DialogBox& plain = *dialog_box_manager.get_box(1);
  EXPECT_EQ(plain.has_speech, 0);
  EXPECT_EQ(plain.text, "_Brul:_ Bad track.\r\n");
}

TEST_F(DialogCallTest, TwoLinesInOneWaitHoldUntilTheSecondIsRead) {
  // Needed for the script to wait at all: outside a cut scene a WAIT around a dialog finishes at
  // once, as the next test shows.
  cut_scene(true);
  const std::string u = unit_arg(speaker("KORLEM"));
  auto s = part("INT after\nWAIT { DIALOG(\"add_dialog\", " + u + ", \"first\") DIALOG(\"add_dialog\", " + u +
                ", \"second\") }\nafter = 1");
  run(*s);
  EXPECT_EQ(last_, SCRIPT_WAITING);
  ASSERT_EQ(dialog_box_manager.count(), 1) << "the second call removed the first box";
  EXPECT_EQ(dialog_box_manager.get_box(1)->text, "_Brul:_ second");
  // Completed by one press, finished by the next.
  for (int press = 1; press <= 2; ++press) {
    // A frame without input comes first, then the press is read by the second frame. The event is
    // cleared afterwards so that the next round's first frame does not meet the same press again.
    frame();
    left_press(10, 10);
    frame();
    clear_event();
    run(*s);
    EXPECT_EQ(last_ == SCRIPT_WAITING, press == 1) << press;
  }
}

TEST_F(DialogCallTest, AWaitAroundALineOrAQuestionOutsideACutSceneFinishesAtOnce) {
  const std::string u = unit_arg(speaker("KORLEM"));
  for (const std::string& call : {"DIALOG(\"add_dialog\", " + u + ", \"Hello.\")",
                                  "DIALOG(\"add_choice_dialog\", " + u + ", \"Which?\", \"[0004]\", 1)"}) {
    auto s = part("WAIT { " + call + " }");
    run(*s);
    EXPECT_NE(last_, SCRIPT_WAITING) << call;
  }
  // No answer was clicked, so the choice is 0; answers count from 1.
  auto g = part("INT c\nc = DIALOG(\"get_choice\", 1)");
  run(*g);
  EXPECT_EQ(g->variable(1)->value.integer, 0);
  // Inside one, and while it is being ended.
  cut_scene(true);
  // With ending at 0 the cut scene holds the WAIT; at 1 the same script runs through.
  for (uint8_t ending : {uint8_t(0), uint8_t(1)}) {
    cut_scene_interface.ending = ending;
    auto s = part("WAIT { DIALOG(\"add_dialog\", " + u + ", \"Hello.\") }");
    run(*s);
    EXPECT_EQ(last_ == SCRIPT_WAITING, ending == 0) << int(ending);
  }
}

TEST_F(DialogCallTest, AQuestionWithItsAnswersAndTheChoice) {
  cut_scene(true);
  // The click further down aims at an answer's place in the box, so the layout needs glyphs of a
  // known size.
  load_font();
  const std::string u = unit_arg(speaker("BRUL_DE_KOVS"));
  struct Case {
    std::string answers;
    std::vector<std::pair<std::string, int>> expected;  // text, enabled
  };
  // Answers come as pairs of key and flag. A flag other than 0 enables the answer and is stored as
  // 1, as the 7 shows.
  const Case cases[] = {
      {"\"[0004]\", 1, \"[0005]\", 1", {{"North.\r\n", 1}, {"South.\r\n", 1}}},
      {"\"[0004]\", 0, \"[0005]\", 7", {{"North.\r\n", 0}, {"South.\r\n", 1}}},
      // An answer without its flag is added, disabled.
      {"\"[0004]\", 1, \"[0005]\"", {{"North.\r\n", 1}, {"South.\r\n", 0}}},
      {"\"[0004]\"", {{"North.\r\n", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers);
    auto s = part("DIALOG(\"add_choice_dialog\", " + u + ", \"[0001]\", " + c.answers + ")");
    run(*s);
    ASSERT_EQ(value_of(*s, 1), 1);
    const DialogBox& q = *dialog_box_manager.get_box(1);
    ASSERT_EQ(q.answers.size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(q.answers[i]->text, c.expected[i].first);
      EXPECT_EQ(q.answers[i]->enabled, c.expected[i].second);
    }
  }
  // An empty question key shows no text.
  auto empty = part("DIALOG(\"add_choice_dialog\", " + u + ", \"\", \"Yes\", 1)");
  run(*empty);
  // The speaker's prefix stays, with its trailing space, though the question itself is empty.
  EXPECT_EQ(dialog_box_manager.get_box(1)->text, "_Brul:_ ");

  // The WAIT holds until an answer is clicked; get_choice then names it.
  auto s = part("INT c\nWAIT { DIALOG(\"add_choice_dialog\", " + u +
                ", \"[0001]\", \"[0004]\", 1, \"[0005]\", 1) }\n"
                "c = DIALOG(\"get_choice\", 1)");
  run(*s);
  EXPECT_EQ(last_, SCRIPT_WAITING);
  // One frame before the click lets the box be placed, so that the answer's position can be read.
  frame();
  const DialogBox& south = *dialog_box_manager.get_box(1)->answers[1];
  // An answer's left and top are relative to the box manager's, so both are added; 3 pixels more
  // puts the click inside the answer.
  left_press(dialog_box_manager.left + south.left + 3, dialog_box_manager.top + south.top + 3);
  frame();
  run(*s);
  EXPECT_NE(last_, SCRIPT_WAITING);
  // answers[1] is the second answer, which get_choice reports as 2.
  EXPECT_EQ(s->variable(1)->value.integer, 2);
}

TEST_F(DialogCallTest, DialogTextKeepsTheLineBreakThatAFuncCallDrops) {
  RecordingFunctions rec{4};
  // One key goes through both kinds of call: dialog_text returns the text with "\r\n", FUNC passes
  // it on without. A text that is no key comes back unchanged.
  auto s = part(
      "STRING d\nSTRING plain\nd = DIALOG(\"dialog_text\", \"[0001]\")\nFUNC(\"call_gameover_msg\", "
      "\"[0001]\")\n"
      "plain = DIALOG(\"dialog_text\", \"no key\")");
  run(*s);
  EXPECT_EQ(s->variable(1)->value.text, "Welcome to the valley.\r\n");
  EXPECT_EQ(rec.take(), std::vector<std::string>{"call_gameover_msg \"Welcome to the valley.\""});
  EXPECT_EQ(s->variable(2)->value.text, "no key");
}

TEST_F(DialogCallTest, VoicesDelAndCallsOfTheWrongKind) {
  const int32_t unit = speaker("KORLEM");
  const std::string u = unit_arg(unit);
  // Statements 2 and 3 set the voice of box 1 and of box 9, which does not exist; both return 1.
  auto s = part("DIALOG(\"add_dialog\", " + u +
                ", \"Plain.\")\nDIALOG(\"set_dialog_voice\", 1, \"[0004]\")\n"
                "DIALOG(\"set_dialog_voice\", 9, \"[0004]\")\nACTION(\"add_dialog\", " +
                u +
                ", \"x\")\n"
                "DIALOG(\"give_order\", " +
                u + ", \"TURN\", 1, 0, 90, 0, 0, 0, 100)");
  run(*s);
  ASSERT_EQ(dialog_box_manager.count(), 1) << "ACTION add_dialog adds nothing";
  // The pack is asked for in upper case here: its name matches whatever the case.
  EXPECT_EQ(dialog_box_manager.get_box(1)->voice, dialog_voice_list.find("S01_P1", 4));
  EXPECT_EQ(value_of(*s, 2), 1);
  EXPECT_EQ(value_of(*s, 3), 1);
  EXPECT_FALSE(unit_array[unit]->action_queue) << "DIALOG give_order gives no order";
  // Box 5 does not exist, and deleting it must not disturb the script.
  auto d = part("DIALOG(\"del_dialog\", 1)\nDIALOG(\"del_dialog\", 5)");
  run(*d);
  EXPECT_EQ(dialog_box_manager.get_box(1), nullptr);
  dialog_box_manager.add(unit, "a", 0, 5, nullptr, 0, -1, -1, -1, -1);
  auto all = part("DIALOG(\"del_all_dialog\")");
  run(*all);
  EXPECT_EQ(dialog_box_manager.count(), 0);
}

TEST_F(DialogCallTest, VoicesOfTwoPacksKeepTheirIdsAndAPackLoadsOnce) {
  // Ids follow the order of entries in the pack, not their numbers. With "3", "1", "2" the ids are
  // 16385, 16386 and 16387, so number 1 has 16386. The five voices of "s01_p1" then take 16388 to
  // 16392.
  put_pack("s01_p2", voice_pack({"3", "1", "2"}));
  EXPECT_EQ(dialog_voice_list.load("s01_p2"), 3);
  const int32_t first = dialog_voice_list.find("s01_p2", 1);
  EXPECT_EQ(first, 16386);
  EXPECT_EQ(dialog_voice_list.load("S01_P1"), 5);
  EXPECT_EQ(dialog_voice_list.find("s01_p2", 1), first) << "an earlier voice keeps its id";
  EXPECT_EQ(dialog_voice_list.find("s01_p1", 5), 16385 + 3 + 4);
  EXPECT_EQ(dialog_voice_list.load("s01_p1"), 0) << "a second load adds nothing";
  EXPECT_EQ(dialog_voice_list.count(), 8);
  EXPECT_EQ(dialog_voice_list.find("s01_p1", 6), 0);
  EXPECT_EQ(dialog_voice_list.find("other", 1), 0);
  EXPECT_EQ(dialog_voice_list.find_line("s01_p1", "[0002]"), dialog_voice_list.find("s01_p1", 2));
  // find_line() wants the key with its brackets, while find() takes the number.
  EXPECT_EQ(dialog_voice_list.find_line("s01_p1", "0002"), 0);
  const DialogVoice* v = dialog_voice_list[16385];
  ASSERT_NE(v, nullptr);
  EXPECT_STREQ(v->name, "3");
  EXPECT_EQ(v->number, 3);
  EXPECT_STREQ(v->file_name, "s01_p2");
  EXPECT_EQ(v->gain, 1.0f);
  EXPECT_EQ(v->reference_distance, 10000.0f);
  EXPECT_EQ(v->max_distance, 15000.0f);
  // Valid ids here run from 16385 to 16392; the ids just below and just above give null.
  EXPECT_EQ(dialog_voice_list[16384], nullptr);
  EXPECT_EQ(dialog_voice_list[16385 + 8], nullptr);
  EXPECT_EQ(dialog_voice_list.load("missing"), 0);
  // After deinit() the pack loads in full again, giving 5 where the second load gave 0.
  dialog_voice_list.deinit();
  EXPECT_EQ(dialog_voice_list.count(), 0);
  EXPECT_EQ(dialog_voice_list.load("s01_p1"), 5) << "the scenario's end forgets the packs";
}

TEST_F(DialogCallTest, DamagedPacksAndNamesOutsideTheFolderAreRefused) {
  // Overwrites the first four bytes, the entry count, low byte first: 1000 becomes E8 03 00 00.
  // The vector is taken by value, so the good pack stays as it was.
  auto with_count = [](std::vector<uint8_t> b, uint32_t count) {
    for (int i = 0; i < 4; ++i) b[size_t(i)] = uint8_t(count >> (8 * i));
    return b;
  };
  // An entry takes 38 bytes after the 4-byte count, and its offset is the last four of them. For
  // entry index 1 that is 4 + 38 + 34 = 76, so bytes 76 to 79 change. The messages count entries
  // from 1 and call it entry 2.
  auto with_offset = [](std::vector<uint8_t> b, size_t entry, uint32_t offset) {
    for (int i = 0; i < 4; ++i) b[4 + entry * 38 + 34 + size_t(i)] = uint8_t(offset >> (8 * i));
    return b;
  };
  const std::vector<uint8_t> good = voice_pack({"1", "2"});
  struct Case {
    std::vector<uint8_t> bytes;
    std::string said;
  };
  const Case cases[] = {
      {with_count(good, 1000),
       "The voice pack RESOURCE\\bad.RES is damaged (its count of 1000 entries runs past the "
       "file): no voices are loaded from it."},
      {with_offset(good, 1, 5000),
       "The voice pack RESOURCE\\bad.RES is damaged (entry 2 has the offset 5000, outside "
       "the file's waves): no voices are loaded from it."},
      {voice_pack({"1", "two"}),
       "The voice pack RESOURCE\\bad.RES is damaged (entry 2 is named \"two\", which is not "
       "a number): no voices are loaded from it."},
      {{1, 0},
       "The voice pack RESOURCE\\bad.RES is damaged (the file is shorter than its entry count): no voices "
       "are loaded from it."},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty list, so none depends on what an earlier load of "bad" left.
    dialog_voice_list.deinit();
    put_pack("bad", c.bytes);
    testing::internal::CaptureStderr();
    EXPECT_EQ(dialog_voice_list.load("bad", "bad.SCE"), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    EXPECT_EQ(dialog_voice_list.count(), 0);
  }
  // A pack that is merely absent also loads 0 voices, so the message is what shows that the name
  // itself was refused.
  for (const char* name : {"../s01_p1", "sub/s01_p1", "sub\\s01_p1", ".."}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(dialog_voice_list.load(name, "evil.SCE"), 0) << name;
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("The script evil.SCE names the voice pack \"" + std::string(name) +
                        "\", which is not a file of RESOURCE\\"),
              std::string::npos)
        << said;
  }
  EXPECT_EQ(dialog_voice_list.count(), 0);
}

}  // namespace
