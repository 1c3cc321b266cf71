// Calls of script functions: the argument shapes with their forms chosen by the count, typed
// arguments, text keys through the script's dialog text, the call kinds, results stored by type and
// the finished tests that hold a WAIT.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "script/script.h"
#include "script/script_calls.h"
#include "script/script_statements.h"
#include "tests/script/script_recording.h"
#include "tests/script/script_test_support.h"
#include "tests/support/test_support.h"

namespace {

using Calls = std::vector<std::string>;

std::unique_ptr<Script> compiled(const std::string& body, const char* file = "call.SCE") {
  CompiledScript c = compile_text("\"t\" {\n" + body + "\n}", file);
  EXPECT_EQ(c.answer, 1) << c.error();
  return std::move(c.script);
}

// The value of the first statement's call after one pass.
const ScriptValue& first_call_value(Script& s) {
  // The result lives in the call node, so the reference holds only as long as the script does. The
  // cast is unchecked: statement 1 must be a plain call.
  return static_cast<CallStatement*>(s.statement(1))->call->value;
}

TEST(ScriptCalls, ArgumentsTakeTheShapeOfTheFormTheirCountChooses) {
  struct Case {
    const char* call;
    const char* recorded;
  };
  // Narrow arguments wrap: 65541 is 65536 + 5 and arrives as 5, while 257, 258 and 263 keep their
  // low byte and arrive as 1, 2 and 7. A count can also select a form that ignores what was given:
  // is_cut_scene_finished passes on its argument when there is exactly one, and 0 for none or two.
  const Case cases[] = {
      {"FUNC(\"del_item\", 65541)", "del_item 5"},                                       // s: low 16 bits
      {"FUNC(\"del_item\", 65535)", "del_item -1"},                                      // s: signed
      {"FUNC(\"end_cut_scene_2\", 70000, 257)", "end_cut_scene_2 70000 1"},              // i, c
      {"FUNC(\"end_cut_scene\", 4, 9)", "end_cut_scene 4 0"},                            // the constant 0
      {"FUNC(\"start_cut_scene\", 1, 2, 3, 4, 5, 6)", "start_cut_scene 1 2 3 4 5 6 0"},  // f: converted
      {"FUNC(\"start_cut_scene\", 1, 2, 3, 4, 5, 6, 7, 8)", "start_cut_scene 1 2 3 4 5 6 7 8 0"},
      {"FUNC(\"start_cut_scene_2\", 1, 2, 3, 4, 5, 6, 263)", "start_cut_scene_2 1 2 3 4 5 6 7"},
      {"FUNC(\"change_camera_in_cut_scene\", 258, 1, 2, 3, 4)", "change_camera_in_cut_scene 2 1 2 3 4"},
      {"FUNC(\"change_camera_in_cut_scene\", 258, 1, 2, 3, 4, 5, 6)",
       "change_camera_in_cut_scene 2 1 2 3 4 5 6"},
      {"FUNC(\"set_prisoner\", 5)", "set_prisoner 5 1"},
      {"FUNC(\"set_prisoner\", 5, 0)", "set_prisoner 5 0"},
      {"FUNC(\"start_kill_interface\")", "start_kill_interface 0"},
      {"FUNC(\"start_kill_interface\", 3)", "start_kill_interface 3"},
      {"FUNC(\"start_kill_interface_2\", 3, 4)", "start_kill_interface_2 3"},
      {"FUNC(\"remove_item_from_unit_inventory\", 1, 2)", "remove_item_from_unit_inventory 1 2 0"},
      {"FUNC(\"remove_item_from_unit_inventory\", 1, 2, 3)", "remove_item_from_unit_inventory 1 2 3"},
      {"FUNC(\"is_cut_scene_finished\", 4)", "is_cut_scene_finished 4"},
      {"FUNC(\"is_cut_scene_finished\")", "is_cut_scene_finished 0"},
      {"FUNC(\"is_cut_scene_finished\", 4, 5)", "is_cut_scene_finished 0"},
      {"FUNC(\"attention_call_message\", \"hi\")", "attention_call_message \"hi\" 0"},
      {"FUNC(\"attention_call_message\", \"hi\", 3)", "attention_call_message \"hi\" 3"},
      {"FUNC(\"save_game\", \"slot\", \"title\")", "save_game \"slot\" \"title\" 0"},
      {"FUNC(\"random_number\", 2.0)", "random_number 1073741824"},  // i: a real's bits as they are
      {"FUNC(\"random_number\", 1, 2, 3)", "random_number 1"},       // further arguments ignored
  };
  // The numbers name the functions to record, one for each function called in the cases. A
  // function missing from the list would leave its case without the expected record.
  RecordingFunctions rec{12, 299, 298, 296, 297, 302, 358, 366, 369, 371, 390, 344, 315, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    auto s = compiled(c.call);
    s->execute();
    // The recorder is shared by the cases, so take() has to hand over the calls and start afresh;
    // otherwise the second case would also see the first one's call.
    EXPECT_EQ(rec.take(), Calls{c.recorded});
  }
}

TEST(ScriptCalls, ANumberGivenForATextRunsAsTheEmptyTextWithOneWarningPerPlace) {
  RecordingFunctions rec{4};
  auto s = compiled("FUNC(\"call_gameover_msg\", 12)\nFUNC(\"call_gameover_msg\", 1.5)");
  // Capturing starts after the compile, so the count below covers warnings given while running.
  testing::internal::CaptureStderr();
  s->execute();
  s->execute();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(rec.take(), (Calls{"call_gameover_msg \"\"", "call_gameover_msg \"\"", "call_gameover_msg \"\"",
                               "call_gameover_msg \"\""}));
  EXPECT_NE(err.find("call.SCE line 2: call_gameover_msg: argument 1 is a int where a text is read"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("call.SCE line 3: call_gameover_msg: argument 1 is a real"), std::string::npos) << err;
  // Two statements run twice make four calls but two warnings, since a place that has warned stays
  // quiet on the next pass.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
}

TEST(ScriptCalls, FewerArgumentsThanTheShapeWarnAtCompileAndRunAsZeroAndEmpty) {
  RecordingFunctions rec{14, 315, 296};
  // Here the capture must start before compiling, because a short argument list is reported then
  // and not when the call runs.
  testing::internal::CaptureStderr();
  auto s = compiled("FUNC(\"set_item_pos\", 7, 1)\nFUNC(\"save_game\")\nFUNC(\"set_item_pos\", 1, 2, 3, 4)");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("call.SCE line 2: set_item_pos takes 4 arguments, 2 given"), std::string::npos) << err;
  EXPECT_NE(err.find("call.SCE line 3: save_game takes 2 arguments, 0 given"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
  s->execute();
  // Missing arguments are filled in up to the full shape. A missing text is recorded as 0, unlike
  // a number given for a text, which is recorded as "".
  EXPECT_EQ(rec.take(), (Calls{"set_item_pos 7 1 0 0", "save_game 0 0 0", "set_item_pos 1 2 3 4"}));
}

TEST(ScriptCalls, TheContextIsTheUnitsRecordNumber) {
  auto s = compiled("INT n\nn = FUNC(\"get_character_recno\")");
  s->execute();
  EXPECT_EQ(s->variable(1)->value.integer, 0) << "a scenario script runs without a unit";
  s->execute(42);
  EXPECT_EQ(s->variable(1)->value.integer, 42);
}

TEST(ScriptCalls, ResultsAreStoredByTheFunctionsType) {
  RecordingFunctions rec{354, 120};
  // The answer is set as the whole number 3; the function's own type turns it into 3.0, both in
  // the call node and in the variable assigned from it.
  rec.answer(354, 3);
  auto s =
      compiled("FUNC(\"get_unit_cur_track_recno\", 1)\nFLOAT r\nr = FUNC(\"get_unit_cur_track_recno\", 1)");
  s->execute();
  EXPECT_EQ(first_call_value(*s).type, ScriptValueType::real);
  EXPECT_EQ(first_call_value(*s).real, 3.0f) << "a record number of a real function becomes a real";
  EXPECT_EQ(s->variable(1)->value.real, 3.0f);
}

TEST(ScriptCalls, FormatStringFormatsOnlyTheFormsTheCountAllows) {
  struct Case {
    const char* arguments;
    const char* first;   // after the first pass
    const char* second;  // after the second
  };
  // Each pass first sets the text, then runs the call under test through the same node.
  const Case cases[] = {
      {"\"%1d\"", "", ""},
      {"\"n=%1d\", 7", "n=7", "n=7"},
      {"\"t=%1s\", \"abc\"", "t=abc", "t=abc"},
      {"\"r=%1d\", 2.5", "", ""},
      {"\"v=%1d\", XYZ(1, 2, 3)", "", ""},
      {"\"%1d %2s\", 5, \"x\"", "5 x", "5 x"},
      {"\"%1d %2d\", 5, 2.5", "5 <?>", "5 <?>"},
      {"\"%1s %2d %3d %4d %5d %6d %7d\", \"a\", 2, 3, 4, 5, 6, 7", "a 2 3 4 5 6 7", "a 2 3 4 5 6 7"},
      {"\"%1d\", 1, 2, 3, 4, 5, 6, 7, 8", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    auto s = compiled(std::string("STRING t\nt = FUNC(\"format_string\", ") + c.arguments + ")");
    s->execute();
    EXPECT_EQ(s->variable(1)->value.text, c.first);
    // The second pass goes through the same call node, so anything kept there from the first pass
    // would show up as a difference.
    s->execute();
    EXPECT_EQ(s->variable(1)->value.text, c.second);
  }
}

class ScriptCallsWithTexts : public ::testing::Test {
 protected:
  std::unique_ptr<Script> with_texts(const std::string& body) {
    // Each entry is a bracketed key line, its text and a closing ~. Entry 0003 has no line break
    // before the ~, and entry 0100 is longer than the 400 characters that are shown.
    write_file(dir_ / "keysEX.res", "[0012]\r\nThe gate holds.\r\n~\r\n[0003]\r\nx~\r\n[0100]\r\n" +
                                        std::string(450, 'y') + "\r\n~\r\n");
    auto s = compiled(body, "keys.SCE");
    // The keys are looked up while the script runs, so the text must be loaded before execute().
    // The name "keys" reaches keysEX.res through the working directory set by cwd_.
    s->load_dialog_text("keys");
    EXPECT_NE(s->dialog_text(), nullptr);
    return s;
  }
  TempDir dir_;
  // Must stay below dir_: members are built in order of declaration, and this one needs the
  // directory's path. It is also destroyed first, before the directory object.
  ScopedCwd cwd_{dir_.path()};
};

TEST_F(ScriptCallsWithTexts, TextKeysNameLinesOfTheScriptsDialogText) {
  struct Case {
    const char* argument;
    std::string shown;
  };
  // The key is read as a number, so "[12" without zeros or closing bracket finds entry 0012. A key
  // with no entry, such as [0013], is shown as written.
  const Case cases[] = {
      {"[0012]", "The gate holds."},
      {"[12", "The gate holds."},
      {"[0003]", ""},  // a line shorter than its line break
      {"[0100]", std::string(400, 'y')},
      {"[0013]", "[0013]"},
      {"plain text", "plain text"},
  };
  RecordingFunctions rec{4};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    auto s = with_texts(std::string("FUNC(\"call_gameover_msg\", \"") + c.argument + "\")");
    s->execute();
    EXPECT_EQ(rec.take(), Calls{"call_gameover_msg \"" + c.shown + "\""});
  }
}

TEST_F(ScriptCallsWithTexts, EachCallKindServesOnlyItsOwnFunctions) {
  RecordingFunctions rec{316, 1, 2};
  // Of the five statements, only the DIALOG of add_dialog reaches its function, and its key
  // arrives as written rather than as the line of text. The second record comes from the FUNC
  // nested in CAMERA's arguments.
  auto s = with_texts(
      "FUNC(\"add_dialog\", \"[0012]\")\nDIALOG(\"add_dialog\", \"[0012]\")\nDIALOG(\"random_number\", 4)\n"
      "ACTION(\"add_dialog\", 1)\nCAMERA(\"random_number\", FUNC(\"set_snow_level\", 1))");
  s->execute();
  EXPECT_EQ(rec.take(), (Calls{"add_dialog \"[0012]\"", "set_snow_level 1"}))
      << "FUNC of a dialog function, DIALOG or ACTION of another, and CAMERA do nothing; CAMERA evaluates "
         "its arguments";
}

TEST(ScriptCalls, AWaitHoldsOnAFinishedTestAndPassesOtherCallsAtOnce) {
  RecordingFunctions rec{385, 1};
  rec.set_finished(385, false);
  auto s = compiled(
      "WAIT { FUNC(\"random_number\", 1) FUNC(\"show_scenario_brief\") }\nFUNC(\"random_number\", 2)");
  EXPECT_EQ(s->execute(), SCRIPT_WAITING);
  EXPECT_EQ(s->execute(), SCRIPT_WAITING);
  // Two passes have run, yet each call is recorded once: a held WAIT does not repeat its calls,
  // and the statement after it has not started.
  EXPECT_EQ(rec.take(), (Calls{"random_number 1", "show_scenario_brief"}));
  // Once the test reports finished, the next pass leaves the WAIT and goes straight on to
  // random_number 2 in the same pass.
  rec.set_finished(385, true);
  EXPECT_EQ(s->execute(), SCRIPT_DONE);
  EXPECT_EQ(rec.take(), Calls{"random_number 2"});
  // Functions not built yet count as finished, and answer as for an absent record.
  auto later = compiled("INT n\nWAIT { n = FUNC(\"get_minimap_icon_display_enable\", 1) }");
  testing::internal::CaptureStderr();
  EXPECT_EQ(later->execute(), SCRIPT_DONE);
  // The second pass calls the function again, which shows that the message counted below is given
  // once and not on each call.
  EXPECT_EQ(later->execute(), SCRIPT_DONE);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(later->variable(1)->value.integer, 0);
  EXPECT_NE(
      err.find(
          "Script function get_minimap_icon_display_enable is not built yet: it answers as for an absent "
          "record\n"),
      std::string::npos)
      << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "once: " << err;
}

TEST(ScriptCalls, EveryFunctionHasAShapeThatReadsOnlyKnownMarks) {
  for (const ScriptFunctionInfo& f : script_function_table()) {
    SCOPED_TRACE(f.name);
    const std::string shape = f.shape;
    // "D" is a whole shape of its own and not a list of marks, so the checks below do not apply to
    // it.
    if (shape == "D") continue;
    // Finding no character outside the set means the shape is made of known marks alone. A new
    // mark has to be added here as well.
    EXPECT_EQ(shape.find_first_not_of("isctfk01x*|"), std::string::npos);
    EXPECT_LE(std::count(shape.begin(), shape.end(), '|'), 1);
  }
}

}  // namespace
