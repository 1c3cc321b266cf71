// Messages, screens and the flow between parts as scripts call them: what each call hands the screens
// above the scripts (through stand-ins of the import slots), the refusals, the key names, the kill
// panels' rules, and the WAIT on the screens that hold the script.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "control/player_controller.h"
#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "game/remap_key_system.h"
#include "game/scenario.h"
#include "gui/title_screen.h"
#include "script/script.h"
#include "script/script_calls.h"
#include "script/script_imports.h"
#include "script/script_screen_text.h"
#include "script/script_statements.h"
#include "tests/script/script_test_support.h"

namespace {

// Runs script calls for messages and screens against recording lambdas instead of the real
// screens. The fixture's constructor puts these lambdas into the import slots; they write to the
// global seen and also answer from it, so one call can change what the next one is told, as when a
// text already up is refused. Most tests go through run or call, which compile and run a script
// once; those that follow a WAIT or preset a result keep the compiled script and run it
// themselves. The title caption, key bindings and queued texts are real global objects, so the
// destructors clear them.
struct Box {
  std::string text;
  std::string speaker;
  int32_t unit = 0;
  int32_t voice = 0;
};

struct Seen {
  std::vector<std::string> messages;
  std::vector<int32_t> endings;
  int pauses = 0;
  bool game_over_shown = false;
  int victories = 0;
  std::vector<Box> boxes;
  std::vector<int32_t> interludes;
  // Three places, so that the panel numbers 1 and 2 can be used as indexes directly.
  bool panel_shown[3] = {};
  uint8_t panel_kind[3] = {};
  int32_t panel_limit[3] = {};
  int letters = 0;
  bool letter_open = false;
};
// Lives at file scope because the lambdas in the import slots capture nothing.
Seen seen;
Scenario* scenario = nullptr;

// Answers the box's position counted from 1, so that 0 can mean none and the result can serve as a
// yes or no. Case is ignored, which makes two texts differing only in case the same message.
int32_t find_box(const char* text) {
  for (size_t i = 0; i < seen.boxes.size(); ++i)
    if (Misc::equal_nocase(seen.boxes[i].text.c_str(), text)) return int32_t(i + 1);
  return 0;
}

class ScreenFunctions : public ::testing::Test {
 protected:
  ScreenFunctions() {
    // Cleared before the slots are filled, since the record of the previous test is still in the
    // global.
    seen = Seen{};
    scenario = &scenario_;
    script_imports.scenario = [] { return scenario; };
    script_imports.game_over_message = [](const char* text) {
      seen.messages.push_back(text);
      seen.game_over_shown = true;
    };
    script_imports.pause_game = [] { ++seen.pauses; };
    // The answer says whether the screen opened, and the script function decides by it whether to
    // clear the stopwatches.
    script_imports.open_final_victory = [] {
      if (seen.game_over_shown) return false;
      ++seen.victories;
      return true;
    };
    script_imports.open_ending = [](int32_t kind) { seen.endings.push_back(kind); };
    // Answers the number of boxes now up, so the first message gives 1 and the second 2; 0 means
    // the same text is up already. A missing speaker is stored as an empty string.
    script_imports.add_message = [](const char* text, const char* speaker, int32_t voice) {
      if (find_box(text)) return int32_t{0};
      seen.boxes.push_back(Box{text, speaker ? speaker : "", 0, voice});
      return int32_t(seen.boxes.size());
    };
    script_imports.add_unit_message = [](const char* text, int32_t unit, int32_t voice) {
      if (find_box(text)) return int32_t{0};
      seen.boxes.push_back(Box{text, "", unit, voice});
      return int32_t(seen.boxes.size());
    };
    script_imports.message_shown = [](const char* text) { return find_box(text) != 0; };
    // The slot takes a uint8_t, so a larger picture number arrives here as its low byte.
    script_imports.start_interlude = [](uint8_t picture) { seen.interludes.push_back(picture); };
    // The panel number is used as an index with no check, so it must stay within 0 to 2.
    script_imports.kill_panel_shown = [](int32_t panel) { return seen.panel_shown[panel]; };
    script_imports.start_kill_panel = [](int32_t panel, uint8_t kind) {
      seen.panel_shown[panel] = true;
      seen.panel_kind[panel] = kind;
    };
    script_imports.end_kill_panel = [](int32_t panel) { seen.panel_shown[panel] = false; };
    script_imports.set_kill_limit = [](int32_t panel, int32_t limit) { seen.panel_limit[panel] = limit; };
    script_imports.open_letter = [](int32_t) {
      ++seen.letters;
      seen.letter_open = true;
    };
    script_imports.letter_open = [] { return seen.letter_open; };
  }
  // Clears the real objects the scripts wrote to and sets back the control mode, which the key
  // name tests change.
  ~ScreenFunctions() override {
    title_screen.clear();
    script_screen_texts.clear();
    player_controller.mode = 0;
  }

  // The value of the first statement's call after one run.
  ScriptValue run(const std::string& func) {
    CompiledScript c = compile_text("\"t\" {\n" + func + "\n}", "screens.SCE");
    EXPECT_EQ(c.answer, 1) << c.error();
    c.script->execute();
    return static_cast<CallStatement*>(c.script->statement(1))->call->value;
  }
  // For calls whose answer must be an integer; a text or a real fails here before its value is
  // compared.
  int32_t call(const std::string& func) {
    const ScriptValue v = run(func);
    EXPECT_EQ(v.type, ScriptValueType::integer) << func;
    return v.integer;
  }

  Scenario scenario_;
};

TEST_F(ScreenFunctions, TheGameOverMessageIsHandedOnAsWritten) {
  EXPECT_EQ(call("FUNC(\"call_gameover_msg\", \"Both heroes have fallen.\")"), 1);
  // A key naming a line of a dialog text the script does not have stands as written; a text longer
  // than the screen's message is cut at 255 characters.
  EXPECT_EQ(call("FUNC(\"call_gameover_msg\", \"[7\")"), 1);
  // (a literal holds at most 256 characters: two halves joined by format_string).
  const std::string half(150, 'x');
  // Three statements: declare a string, join the two halves into 300 characters, and hand the
  // result on. The message must then arrive with 255.
  CompiledScript c = compile_text("\"t\" {\nSTRING s\ns = FUNC(\"format_string\", \"%1s%2s\", \"" + half +
                                      "\", \"" + half + "\")\nFUNC(\"call_gameover_msg\", s)\n}",
                                  "screens.SCE");
  ASSERT_EQ(c.answer, 1) << c.error();
  c.script->execute();
  // The record was not cleared between the three runs, so it holds one message from each, in
  // order.
  EXPECT_EQ(seen.messages,
            (std::vector<std::string>{"Both heroes have fallen.", "[7", std::string(255, 'x')}));
}

TEST_F(ScreenFunctions, TheFinalVictoryClearsTheStopwatchesOnlyWhenItOpens) {
  for (bool game_over : {false, true}) {
    SCOPED_TRACE(game_over);
    // Both rounds share one fixture, so the first round's pause and victory must be cleared before
    // the second is counted.
    seen = Seen{};
    seen.game_over_shown = game_over;
    for (int32_t& t : scenario_.count_time) t = 500;
    // The call answers 1 and pauses the game in both rounds. With the game over shown the victory
    // stays closed, and the stopwatches keep their 500.
    EXPECT_EQ(call("FUNC(\"set_victory_display_flag\", 1)"), 1);
    EXPECT_EQ(seen.pauses, 1);
    EXPECT_EQ(seen.victories, game_over ? 0 : 1);
    for (int32_t t : scenario_.count_time) EXPECT_EQ(t, game_over ? 500 : 0);
  }
}

TEST_F(ScreenFunctions, OnlyKindsZeroAndOneStartAnEnding) {
  // Kinds 2 and -1 also answer 1, although nothing is handed on for them; only the record shows
  // the difference.
  for (int kind : {0, 1, 2, -1}) EXPECT_EQ(call("FUNC(\"show_ending\", " + std::to_string(kind) + ")"), 1);
  EXPECT_EQ(seen.endings, (std::vector<int32_t>{0, 1}));
}

TEST_F(ScreenFunctions, AnAttentionMessageIsRefusedWhileTheSameTextIsUp) {
  // The answer runs against the function's name: 1 while the text is not up, 0 while it is.
  EXPECT_EQ(call("FUNC(\"is_attention_call_message_shown\", \"The ram is at the gate\")"), 1);
  EXPECT_EQ(call("FUNC(\"attention_call_message\", \"The ram is at the gate\")"), 1);
  EXPECT_EQ(call("FUNC(\"is_attention_call_message_shown\", \"THE RAM IS AT THE GATE\")"), 0);
  // Refused although both the case and the last argument differ, because only the text is
  // compared.
  EXPECT_EQ(call("FUNC(\"attention_call_message\", \"the ram is at the gate\", 1)"), 0);
  ASSERT_EQ(seen.boxes.size(), 1u);
  // Without a last argument the box has no speaker; with 1, as further down, it is "TMESS".
  EXPECT_EQ(seen.boxes[0].speaker, "");
  // The box has gone: the text may come again, with the portrait speaker.
  seen.boxes.clear();
  EXPECT_EQ(call("FUNC(\"is_attention_call_message_shown\", \"The ram is at the gate\")"), 1);
  EXPECT_EQ(call("FUNC(\"attention_call_message\", \"The ram is at the gate\", 1)"), 1);
  ASSERT_EQ(seen.boxes.size(), 1u);
  EXPECT_EQ(seen.boxes[0].speaker, "TMESS");
}

TEST_F(ScreenFunctions, TheSecondAttentionFormTakesANameOrAUnitAsSpeaker) {
  // A string as second argument is passed on as the speaker's name; an integer is taken as a
  // unit's number.
  EXPECT_EQ(call("FUNC(\"attention_call_message_2\", \"Hold the gate\", \"ZERA_OF_VOL\")"), 1);
  // No unit 7 exists: the box has no speaker.
  EXPECT_EQ(call("FUNC(\"attention_call_message_2\", \"To the walls\", 7)"), 2);
  ASSERT_EQ(seen.boxes.size(), 2u);
  EXPECT_EQ(seen.boxes[0].speaker, "ZERA_OF_VOL");
  EXPECT_EQ(seen.boxes[1].unit, 0);
  // A real speaker adds nothing and leaves the result as it was.
  CompiledScript c =
      compile_text("\"t\" {\nFUNC(\"attention_call_message_2\", \"Run\", 1.5)\n}", "screens.SCE");
  ASSERT_EQ(c.answer, 1) << c.error();
  ScriptValue& v = static_cast<CallStatement*>(c.script->statement(1))->call->value;
  // The result sits in the call itself and outlasts a run, so a value planted beforehand and found
  // again shows that the call wrote none.
  v.integer = 42;
  c.script->execute();
  EXPECT_EQ(v.integer, 42);
  EXPECT_EQ(seen.boxes.size(), 2u);
}

// Action 12 bound to a key, a controller button and (no key) the right mouse button.
class KeyNames : public ScreenFunctions {
 protected:
  KeyNames() {
    // Leaves the other 19 actions without a name or key, so a text can only come from action 12.
    std::memset(bindings_, 0, sizeof bindings_);
    // Actions count from 1, so action 12 is at index 11.
    KeyBinding& defend = bindings_[11];
    std::strcpy(defend.name, "Defend");
    defend.key_keyboard = 0x1E;
    // This is the number that leads to "Button 3". key_pad holds the keyboard's code instead, so
    // taking the wrong field would miss it.
    defend.pad_slot = 3;
    defend.key_pad = 0x1E;
    // No key is bound for the mouse, so the description has to come from the button number below.
    defend.key_mouse = KeyBinding::NO_KEY;
    defend.mouse_button = 2;
    descs_[0] = KeyDesc{0x1E, "A", RemapKeySystem::KIND_KEY};
    descs_[1] = KeyDesc{3, "Button 3", RemapKeySystem::KIND_PAD};
    descs_[2] = KeyDesc{2, "Right button", RemapKeySystem::KIND_MOUSE};
    // The global system keeps bare pointers into this fixture's arrays, so the destructor must
    // take them out again before the arrays are gone.
    remap_key_system.bindings = bindings_;
    remap_key_system.action_count = 20;
    remap_key_system.key_descs = descs_;
    remap_key_system.desc_count = 3;
  }
  ~KeyNames() override {
    remap_key_system.bindings = nullptr;
    remap_key_system.action_count = 0;
    remap_key_system.key_descs = nullptr;
    remap_key_system.desc_count = 0;
  }
  KeyBinding bindings_[20];
  KeyDesc descs_[3];
};

TEST_F(KeyNames, TheControlModeChoosesTheDescription) {
  // Modes 0, 1 and 3 give the description of the key, the controller button and the mouse button.
  // Mode 4 and the values 2, 9 and -1 fall back to the action's own name.
  const struct {
    int32_t mode;
    const char* text;
  } cases[] = {
      {0, "A"},      {1, "Button 3"}, {3, "Right button"}, {4, "Defend"},
      {2, "Defend"}, {9, "Defend"},   {-1, "Defend"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    player_controller.mode = c.mode;
    const ScriptValue v = run("FUNC(\"get_key_string\", \"down_attack\")");
    EXPECT_EQ(v.type, ScriptValueType::string);
    EXPECT_EQ(v.text, c.text);
  }
}

TEST_F(KeyNames, AnUnknownNameKeepsTheResult) {
  CompiledScript c = compile_text("\"t\" {\nFUNC(\"get_key_string\", \"JUMP\")\n}", "screens.SCE");
  ASSERT_EQ(c.answer, 1) << c.error();
  ScriptValue& v = static_cast<CallStatement*>(c.script->statement(1))->call->value;
  // Planted before the run: an unknown name must leave the old text, not an empty one.
  v.text = "before";
  c.script->execute();
  EXPECT_EQ(v.text, "before");
}

TEST_F(ScreenFunctions, KillPanelsKeepTheirKindWhileShownAndRefuseLimitsBelowOne) {
  for (int panel : {1, 2}) {
    SCOPED_TRACE(panel);
    // The second panel has its own functions, named like the first panel's with "_2" added.
    const std::string suffix = panel == 1 ? "" : "_2";
    EXPECT_EQ(call("FUNC(\"start_kill_interface" + suffix + "\")"), 1);
    EXPECT_TRUE(seen.panel_shown[panel]);
    EXPECT_EQ(seen.panel_kind[panel], 0);
    // Starting a panel that is already shown answers 1 but leaves its kind at 0; the 3 is dropped.
    EXPECT_EQ(call("FUNC(\"start_kill_interface" + suffix + "\", 3)"), 1);
    EXPECT_EQ(seen.panel_kind[panel], 0);
    EXPECT_EQ(call("FUNC(\"set_kill_citizen_limit" + suffix + "\", 20)"), 1);
    EXPECT_EQ(call("FUNC(\"set_kill_citizen_limit" + suffix + "\", 0)"), 0);
    EXPECT_EQ(call("FUNC(\"set_kill_citizen_limit" + suffix + "\", -5)"), 0);
    // The refused limits 0 and -5 must not have replaced the 20 set before them.
    EXPECT_EQ(seen.panel_limit[panel], 20);
    // The panel has to be ended first, since a new kind is taken only when it is not shown.
    EXPECT_EQ(call("FUNC(\"end_kill_interface" + suffix + "\")"), 1);
    EXPECT_FALSE(seen.panel_shown[panel]);
    // A kind is an 8-bit value: 259 is kind 3.
    EXPECT_EQ(call("FUNC(\"start_kill_interface" + suffix + "\", 259)"), 1);
    EXPECT_EQ(seen.panel_kind[panel], 3);
  }
}

TEST_F(ScreenFunctions, TheTitleCaptionHoldsAWaitUntilItHasGone) {
  frame_clock.game_ms = 1000;
  const std::string text(40, 'k');
  // The times are 500 fading in, 1000 standing and 500 fading out, 2000 in all. Begun at 1000, the
  // caption is over at 3000.
  CompiledScript c = compile_text(
      "\"t\" {\nWAIT { FUNC(\"display_title_screen\", \"" + text + "\", 500, 1000, 500) }\nEXIT\n}",
      "screens.SCE");
  ASSERT_EQ(c.answer, 1) << c.error();
  EXPECT_EQ(c.script->execute(), SCRIPT_WAITING);
  // The 40 characters are more than the caption holds, so it is cut to TEXT_MAX.
  EXPECT_EQ(std::string(title_screen.text), std::string(TitleScreen::TEXT_MAX, 'k'));
  EXPECT_EQ(title_screen.start_time, 1000u);
  EXPECT_EQ(title_screen.total_time, 2000u);
  EXPECT_EQ(title_screen.fade_in, 500u);
  EXPECT_EQ(title_screen.fade_out, 500u);
  frame_clock.game_ms = 2999;
  // The caption notices that its time is up in update, so this must run before the script is asked
  // again. At 2999 it still stands, at 3001 it has gone.
  title_screen.update();
  EXPECT_EQ(c.script->execute(), SCRIPT_WAITING);
  frame_clock.game_ms = 3001;
  title_screen.update();
  EXPECT_NE(c.script->execute(), SCRIPT_WAITING);
}

TEST_F(ScreenFunctions, ScreenTextsAreQueuedForTheNextDisplayPass) {
  EXPECT_EQ(call("FUNC(\"display_string\", \"Gate\", 20, 30)"), 1);
  // The number is queued as its decimal digits, in the same queue as the strings and in the order
  // of the calls.
  EXPECT_EQ(call("FUNC(\"display_number\", 1234567, 40, 50)"), 1);
  ASSERT_EQ(script_screen_texts.queued.size(), 2u);
  EXPECT_EQ(script_screen_texts.queued[0].text, "Gate");
  EXPECT_EQ(script_screen_texts.queued[0].x, 20);
  EXPECT_EQ(script_screen_texts.queued[0].y, 30);
  EXPECT_EQ(script_screen_texts.queued[1].text, "1234567");
  // Drawn once: the pass empties the queue.
  script_screen_texts.draw();
  EXPECT_TRUE(script_screen_texts.queued.empty());
}

TEST_F(ScreenFunctions, TheInterludeTakesTheLowByteOfThePicture) {
  // 258 is 256 + 2, so it arrives as picture 2, while 200 still fits and passes unchanged.
  for (int picture : {2, 0, 200, 258})
    call("FUNC(\"start_scenario_part_interface\", " + std::to_string(picture) + ")");
  EXPECT_EQ(seen.interludes, (std::vector<int32_t>{2, 0, 200, 2}));
}

TEST_F(ScreenFunctions, ALetterHoldsAWaitUntilItIsClosed) {
  CompiledScript c =
      compile_text("\"t\" {\nWAIT { FUNC(\"show_letter_interface\", 12) }\nEXIT\n}", "screens.SCE");
  ASSERT_EQ(c.answer, 1) << c.error();
  EXPECT_EQ(c.script->execute(), SCRIPT_WAITING);
  // The second run meets the same WAIT with the letter still open; it must go on waiting without
  // opening another, which the count of 1 shows.
  EXPECT_EQ(c.script->execute(), SCRIPT_WAITING);
  EXPECT_EQ(seen.letters, 1);
  // Plays the player closing the letter; the next run must then get past the WAIT.
  seen.letter_open = false;
  EXPECT_NE(c.script->execute(), SCRIPT_WAITING);
}

TEST_F(ScreenFunctions, AShopNeedsBothItsFacilityAndItsCustomer) {
  // Neither record exists here.
  EXPECT_EQ(call("FUNC(\"start_buy_interface\", 1, 1)"), 0);
  EXPECT_EQ(call("FUNC(\"start_buy_interface\", 0, 0)"), 0);
}

TEST_F(ScreenFunctions, TheObjectiveMenuFlagIsTheScenarios) {
  EXPECT_EQ(call("FUNC(\"is_objective_menu_opened_in_scenario\")"), 0);
  // Set on the scenario directly, since the call only reads the flag.
  scenario_.objective_book_opened = 1;
  EXPECT_EQ(call("FUNC(\"is_objective_menu_opened_in_scenario\")"), 1);
}

}  // namespace
