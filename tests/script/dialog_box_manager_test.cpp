/*
 * Drives the global dialog_box_manager the way a conversation does: boxes are added for a speaking
 * unit, frames of simulated time and input are run, and the typed length, the finished state, the
 * chosen answer and the area's rectangle are read back. The number that add returns links the
 * steps, since fetching, answering and deleting a box all take it. Typing, voicing and clicking an
 * answer need a running cut scene that is fully faded in, so those tests set one up first. Adding
 * a box already lays out the area, so the tests that measure text load their font before it.
 */
#include "script/dialog_box_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/script/dialog_fixture.h"

namespace {

using Manager = DialogBoxManager;

// The speaker's name goes in front of the text between underscores and becomes part of it, so it
// also counts towards the text's length.
TEST_F(DialogTest, AddingNamesTheSpeakerAndCutsTheTextAndADeletedUnitAddsNothing) {
  const int32_t brul = speaker("BRUL_DE_KOVS", "Brul");
  const int n = dialog_box_manager.add(brul, "We ride at dawn.", 0, 5, nullptr, 0, -1, -1, -1, -1);
  ASSERT_EQ(n, 1);
  const DialogBox& box = *dialog_box_manager.get_box(n);
  EXPECT_EQ(box.text, "_Brul:_ We ride at dawn.");
  EXPECT_EQ(box.speaker_type, "BRUL_DE_KOVS");
  EXPECT_EQ(box.enabled, 1);
  EXPECT_EQ(box.unit, brul);
  // The default rectangle, then the layout's place in the area.
  EXPECT_EQ(box.left, 15);
  EXPECT_EQ(box.top, 30);
  // The area is 1024 - 132 = 892 wide, and the box gives up 44 of that, which leaves 848.
  EXPECT_EQ(box.width, 892 - 44);

  const int long_one =
      dialog_box_manager.add(brul, std::string(600, 'x').c_str(), 0, 5, nullptr, 0, -1, -1, -1, -1);
  // The limit holds for the stored text with its name prefix, not for the 600 characters passed
  // in.
  EXPECT_EQ(dialog_box_manager.get_box(long_one)->text.size(), DialogBox::TEXT_MAX);

  unit_array.del(brul);
  // Box numbers start at 1, so the answer 0 can stand for a refused box. The refusals leave the
  // count at 2.
  EXPECT_EQ(dialog_box_manager.add(brul, "Gone.", 0, 5, nullptr, 0, -1, -1, -1, -1), 0);
  EXPECT_EQ(dialog_box_manager.add(0, "Nobody.", 0, 5, nullptr, 0, -1, -1, -1, -1), 0);
  EXPECT_EQ(dialog_box_manager.count(), 2);
}

TEST_F(DialogTest, AFortyCharacterLineTypesOutInOneSecondOfRealTimeAlsoWhilePaused) {
  cut_scene(true);
  const int32_t al = speaker("KORLEM", "Al");
  // "_Al:_ " and 34 more characters: 40.
  const int n =
      dialog_box_manager.add(al, "abcdefghijklmnopqrstuvwxyz01234567", 0, 5, nullptr, 0, -1, -1, -1, -1);
  DialogBox& box = *dialog_box_manager.get_box(n);
  ASSERT_EQ(box.length(), 40);
  for (bool paused : {false, true}) {
    // The same box is rewound by hand for the second round; the complete flag has to go back
    // together with the revealed length.
    box.revealed = 0;
    box.complete = 0;
    // Only the game's elapsed time is set to 0 for the pause. Typing has to follow real time, or
    // the second round would reveal nothing.
    frame_clock.game_elapsed_ms = paused ? 0 : 100;
    // At 40 characters a second, a frame of 100 ms reveals 4, so nine frames give 36 and the tenth
    // completes the line.
    for (int i = 0; i < 9; ++i) frame(100);
    EXPECT_NEAR(box.revealed, 36.0f, 0.01f) << "paused " << paused;
    EXPECT_EQ(box.complete, 0);
    frame(100);
    EXPECT_EQ(box.revealed, 40.0f);
    EXPECT_EQ(box.complete, 1);
  }
}

TEST_F(DialogTest, OutsideACutSceneABoxIsNeitherTypedNorVoicedUntilOneRunsFadedIn) {
  const int n =
      dialog_box_manager.add(speaker("KORLEM"), "Hold the line.", 16385, 5, nullptr, 0, -1, -1, -1, -1);
  DialogBox& box = *dialog_box_manager.get_box(n);
  struct Case {
    bool running;
    float fade;
    bool shown;
  };
  // The order matters because all cases share one box: the revealed length and the voice start
  // must still be zero after the first two, and only the last case may change them. A scene that
  // is half faded in, at 128, does not count yet.
  for (const Case c : {Case{false, 0.0f, false}, Case{true, 128.0f, false}, Case{true, 255.0f, true}}) {
    cut_scene(c.running, c.fade);
    frame(100);
    EXPECT_EQ(box.revealed > 0.0f, c.shown) << c.running << " " << c.fade;
    EXPECT_EQ(box.voice_started != 0, c.shown) << c.running << " " << c.fade;
  }
  // The box existed all along and took input: a click outside the cut scene finishes it.
  cut_scene(false);
  // The line is marked complete by hand, so that a single press finishes it instead of completing
  // its typing.
  box.complete = 1;
  left_press(10, 10);
  frame();
  EXPECT_TRUE(dialog_box_manager.is_finished());
}

TEST_F(DialogTest, TheFirstAdvanceCompletesALineAndTheNextFinishesIt) {
  cut_scene(true);
  struct Input {
    const char* name;
    void (*press)();
  };
  const Input inputs[] = {
      {"left press", [] { left_press(500, 20); }},
      {"space", [] { key_press(32); }},
      {"enter", [] { key_press(13); }},
      {"pad button 3", [] { pad_press(3); }},
  };
  for (const Input& in : inputs) {
    // Each input gets a fresh box. An empty manager counts as finished, so the checks for not
    // finished also show that the box is still there.
    dialog_box_manager.del_all();
    const int n = dialog_box_manager.add(speaker("KORLEM"), "A long line that types for a while.", 0, 5,
                                         nullptr, 0, -1, -1, -1, -1);
    DialogBox& box = *dialog_box_manager.get_box(n);
    clear_event();
    frame();
    ASSERT_EQ(box.complete, 0) << in.name;
    in.press();
    frame();
    EXPECT_EQ(box.revealed, float(box.length())) << in.name;
    EXPECT_FALSE(dialog_box_manager.is_finished()) << in.name;
    // The idle frame between the presses proves that a fully shown line waits for a new input and
    // does not finish by itself.
    clear_event();
    frame();
    EXPECT_EQ(box.complete, 1) << in.name;
    EXPECT_FALSE(dialog_box_manager.is_finished()) << in.name << ": no input this frame";
    in.press();
    frame();
    EXPECT_TRUE(dialog_box_manager.is_finished()) << in.name;
  }
}

TEST_F(DialogTest, InputsThatDoNotAdvance) {
  cut_scene(true);
  struct Case {
    const char* name;
    void (*press)();
  };
  const Case cases[] = {
      {"a held space repeating", [] { key_press(32, true); }},
      {"another key", [] { key_press('a'); }},
      {"pad button 4", [] { pad_press(4); }},
      {"no event", [] { clear_event(); }},
  };
  for (const Case& c : cases) {
    dialog_box_manager.del_all();
    const int n =
        dialog_box_manager.add(speaker("KORLEM"), "Still typing here.", 0, 5, nullptr, 0, -1, -1, -1, -1);
    c.press();
    // Input is processed directly, without a frame, so no typing can happen and any revealed
    // character would come from the input.
    EXPECT_EQ(dialog_box_manager.process_input(0), 0) << c.name;
    EXPECT_EQ(dialog_box_manager.get_box(n)->revealed, 0.0f) << c.name;
  }
  // A non-zero flag takes nothing.
  left_press(1, 1);
  // The refused press is not used up: the next call, with the flag at 0, takes the same event and
  // completes the line still left from the last case.
  EXPECT_EQ(dialog_box_manager.process_input(1), 0);
  EXPECT_EQ(dialog_box_manager.process_input(0), 1);
}

TEST_F(DialogTest, AQuestionShowsItsEnabledAnswersAndTheClickedOneIsChosen) {
  load_font();
  cut_scene(true);
  const int q =
      dialog_box_manager.add(speaker("BRUL_DE_KOVS"), "Which way?", 0, 5, nullptr, 0, -1, -1, -1, -1);
  // Answers are numbered from 1 in the order they are added, disabled ones included, while the
  // answers array counts from 0. South is therefore answer 3 at index 2.
  EXPECT_EQ(dialog_box_manager.add_choice_box(q, "North.", 1, -1, -1, -1, -1), 1);
  EXPECT_EQ(dialog_box_manager.add_choice_box(q, "Nowhere.", 0, -1, -1, -1, -1), 2);
  EXPECT_EQ(dialog_box_manager.add_choice_box(q, "South.", 1, -1, -1, -1, -1), 3);
  DialogBox& box = *dialog_box_manager.get_box(q);
  // The question shows at once; the answers are laid out below it, the disabled one skipped.
  EXPECT_EQ(box.revealed, float(box.length()));
  const DialogBox& north = *box.answers[0];
  const DialogBox& south = *box.answers[2];
  EXPECT_EQ(north.left, 30);
  EXPECT_EQ(north.width, dialog_box_manager.width - 50);
  // The question starts at 30 and takes one line, and a gap of 4 follows before the first answer.
  // The next one shown comes after the same distance, so the disabled answer leaves no hole.
  EXPECT_EQ(north.top, 30 + LINE_HEIGHT + 4);
  EXPECT_EQ(south.top, north.top + LINE_HEIGHT + 4);
  EXPECT_EQ(north.layer, 5);
  // This frame completes the question and its enabled answers before any click is tried.
  frame();
  ASSERT_EQ(box.complete, 1);
  EXPECT_EQ(north.complete, 1);
  EXPECT_EQ(box.answers[1]->complete, 0) << "a disabled answer is never drawn";
  // A press on no answer chooses nothing; one on the third (the second shown) chooses it.
  left_press(dialog_box_manager.left + 500, dialog_box_manager.top + 5);
  frame();
  EXPECT_FALSE(dialog_box_manager.is_choice_made(q));
  // The click area reaches 15 pixels left of the answer.
  left_press(dialog_box_manager.left + south.left - 15, dialog_box_manager.top + south.top + 2);
  frame();
  EXPECT_TRUE(dialog_box_manager.is_choice_made(q));
  // The choice is the number given when the answer was added, not its place among the answers
  // shown, which would be 2.
  EXPECT_EQ(dialog_box_manager.get_choice(q), 3);
  // An unknown box number gives 0, which cannot be mistaken for an answer because those start at
  // 1.
  EXPECT_EQ(dialog_box_manager.get_choice(99), 0);
  EXPECT_FALSE(dialog_box_manager.is_choice_made(99));
}

TEST_F(DialogTest, AQuestionAskedOutsideACutSceneHasNoAnswerToClick) {
  load_font();
  const int q =
      dialog_box_manager.add(speaker("BRUL_DE_KOVS"), "Which way?", 0, 5, nullptr, 0, -1, -1, -1, -1);
  dialog_box_manager.add_choice_box(q, "North.", 1, -1, -1, -1, -1);
  const DialogBox& north = *dialog_box_manager.get_box(q)->answers[0];
  // The press lies inside the answer's own rectangle, so the missing cut scene is what keeps it
  // from being chosen.
  left_press(dialog_box_manager.left + north.left + 5, dialog_box_manager.top + north.top + 2);
  frame();
  EXPECT_FALSE(dialog_box_manager.is_choice_made(q));
}

TEST_F(DialogTest, FreedNumbersAreReusedNewestFirst) {
  const int32_t unit = speaker("KORLEM");
  std::vector<int> numbers;
  for (int i = 0; i < 3; ++i)
    numbers.push_back(dialog_box_manager.add(unit, "Line.", 0, 5, nullptr, 0, -1, -1, -1, -1));
  EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3}));
  dialog_box_manager.del(1);
  dialog_box_manager.del(3);
  dialog_box_manager.del(7);  // no such box: nothing happens
  EXPECT_NE(dialog_box_manager.get_box(2), nullptr);
  EXPECT_EQ(dialog_box_manager.get_box(1), nullptr);
  // Only box 2 is left, yet the count stays 3: it covers the numbers handed out so far, freed ones
  // included, and so is not the number of live boxes.
  EXPECT_EQ(dialog_box_manager.count(), 3);
  // Number 3 was freed last and comes back first, then 1. With no freed number left, the next box
  // gets the new number 4.
  EXPECT_EQ(dialog_box_manager.add(unit, "Next.", 0, 5, nullptr, 0, -1, -1, -1, -1), 3);
  EXPECT_EQ(dialog_box_manager.add(unit, "Next.", 0, 5, nullptr, 0, -1, -1, -1, -1), 1);
  EXPECT_EQ(dialog_box_manager.add(unit, "Next.", 0, 5, nullptr, 0, -1, -1, -1, -1), 4);
  dialog_box_manager.del_all();
  EXPECT_EQ(dialog_box_manager.count(), 0);
  EXPECT_TRUE(dialog_box_manager.is_finished());
  // Deleting everything also forgets the freed numbers, so the numbering starts again at 1.
  EXPECT_EQ(dialog_box_manager.add(unit, "Again.", 0, 5, nullptr, 0, -1, -1, -1, -1), 1);
}

TEST_F(DialogTest, TheAreaWidensInTenPixelStepsThenGrowsUpward) {
  // What the layout is expected to change for a case: nothing, the width alone, or the width up to
  // its limit and then the height.
  enum Growth { NONE, WIDER, WIDER_AND_TALLER };
  struct Case {
    int screen_w, screen_h;
    int glyph_width;
    int words;  // of 7 letters and a blank
    Growth growth;
  };
  // The area starts 132 pixels narrower than the screen, 105 high at the bottom; its 73 pixels of
  // room hold three lines. A text has at most 400 characters: wider letters fill the wider screen.
  const Case cases[] = {
      {1024, 768, 8, 20, NONE},
      {1024, 768, 8, 45, WIDER_AND_TALLER},  // four lines however wide
      {1280, 720, 8, 40, NONE},
      {1280, 720, 16, 25, WIDER},  // eight words a line at first, nine once 40 pixels wider
      {1280, 720, 16, 40, WIDER_AND_TALLER},
  };
  for (const Case& c : cases) {
    load_font(c.glyph_width);
    screen(c.screen_w, c.screen_h);
    dialog_box_manager.del_all();
    std::string text;
    for (int i = 0; i < c.words; ++i) text += "abcdefg ";
    // The blank after the last word is dropped, so that the text ends with a letter.
    text.pop_back();
    const int n =
        dialog_box_manager.add(speaker("KORLEM", ""), text.c_str(), 0, 5, nullptr, 0, -1, -1, -1, -1);
    const DialogBox& box = *dialog_box_manager.get_box(n);
    const Manager& m = dialog_box_manager;
    const std::string where = std::to_string(c.screen_w) + " wide, " + std::to_string(c.words) + " words";
    const int start_width = c.screen_w - 132;
    EXPECT_EQ(m.left, 104) << where;
    EXPECT_EQ((m.width - start_width) % 10, 0) << where;
    // The bottom edge stays on the screen's bottom, so extra height moves the top upward.
    EXPECT_EQ(m.top + m.height, c.screen_h) << where;
    EXPECT_EQ((m.height - 105) % 10, 0) << where;
    EXPECT_EQ(box.width, m.width - 44) << where;
    // 32 pixels of the area's height are not available to the text, which leaves 105 - 32 = 73 at
    // the start.
    EXPECT_LE(box.height + 4, m.height - 32) << where << ": the text fits";
    switch (c.growth) {
      case NONE:
        EXPECT_EQ(m.width, start_width) << where;
        EXPECT_EQ(m.height, 105) << where;
        break;
      // Nine words with eight blanks are 71 glyphs, or 1136 pixels at 16 each. The box starts at
      // 1148 - 44 = 1104 and first holds them at 1144, four steps wider, where 25 words fit in
      // three lines.
      case WIDER:
        EXPECT_GT(m.width, start_width) << where;
        EXPECT_LT(m.width - 10, c.screen_w - 100) << where << ": no wider than needed";
        EXPECT_EQ(m.height, 105) << where;
        break;
      case WIDER_AND_TALLER:
        // Widened while below the limit, then taller by as little as fits.
        EXPECT_GE(m.width, c.screen_w - 100) << where;
        // Widening stops at the first step that reaches the limit. On the 1024 screen that is 932:
        // the widths go 892, 902, 912, 922, 932 and the limit is 924.
        EXPECT_LT(m.width - 10, c.screen_w - 100) << where;
        EXPECT_GT(m.height, 105) << where;
        EXPECT_GT(box.height + 4, m.height - 10 - 32) << where << ": ten pixels less would not fit";
        break;
    }
  }
}

// On a low screen a long text grows the area in steps of ten up to the screen's top, no further,
// and the text is cut there.
TEST_F(DialogTest, TheAreaStopsGrowingAtTheScreensTop) {
  load_font(16);
  // The height grows 105, 115 and so on to 155 for all three screens, which puts the top at -5, -4
  // and 0. A step is not shortened to fit, so the top may end up to nine pixels above the screen.
  for (const int screen_h : {150, 151, 155}) {
    screen(1024, screen_h);
    dialog_box_manager.del_all();
    std::string text;
    for (int i = 0; i < 45; ++i) text += "abcdefg ";
    text.pop_back();
    dialog_box_manager.add(speaker("KORLEM", ""), text.c_str(), 0, 5, nullptr, 0, -1, -1, -1, -1);
    const Manager& m = dialog_box_manager;
    const std::string where = std::to_string(screen_h) + " high";
    EXPECT_LE(m.top, 0) << where;
    EXPECT_GT(m.top, -10) << where;
    EXPECT_EQ(m.top + m.height, screen_h) << where;
    EXPECT_EQ((m.height - 105) % 10, 0) << where;
  }
}

// The layout is kept between frames and made again once a box comes or goes, the screen changes
// size or a text changes (as a speech track rewrites it).
TEST_F(DialogTest, TheLayoutIsMadeAgainWhenABoxTheScreenOrATextChanges) {
  load_font(16);
  screen(1024, 768);
  std::string long_text;
  for (int i = 0; i < 45; ++i) long_text += "abcdefg ";
  long_text.pop_back();
  const Manager& m = dialog_box_manager;
  const int32_t unit = speaker("KORLEM", "");
  dialog_box_manager.add(unit, "Short.", 0, 5, nullptr, 0, -1, -1, -1, -1);
  EXPECT_EQ(m.width, 892);
  EXPECT_EQ(m.height, 105);
  const int n = dialog_box_manager.add(unit, long_text.c_str(), 0, 5, nullptr, 0, -1, -1, -1, -1);
  // Kept to show that laying out again with nothing changed gives the same area; growth must not
  // add up from call to call.
  const int grown_width = m.width, grown_top = m.top;
  EXPECT_GT(m.width, 892) << "a box added";
  EXPECT_GT(m.height, 105) << "a box added";
  dialog_box_manager.layout();
  EXPECT_EQ(m.width, grown_width);
  EXPECT_EQ(m.top, grown_top);
  EXPECT_EQ(m.top + m.height, 768);

  screen(1280, 720);
  dialog_box_manager.layout();
  EXPECT_EQ(m.top + m.height, 720) << "the screen's size changed";
  EXPECT_GE(m.width, 1148);
  EXPECT_EQ(dialog_box_manager.get_box(n)->width, m.width - 44);

  // With the long text gone the area has to shrink back to its starting size, 1280 - 132 = 1148 by
  // 105, and not stay at the grown one.
  dialog_box_manager.del(n);
  dialog_box_manager.layout();
  EXPECT_EQ(m.width, 1148) << "a box removed";
  EXPECT_EQ(m.height, 105) << "a box removed";
  EXPECT_EQ(m.top, 615);

  // The text is written straight into the box without telling the manager, so layout() has to
  // notice the change by itself.
  dialog_box_manager.get_box(1)->text = long_text;
  dialog_box_manager.layout();
  EXPECT_GT(m.height, 105) << "a text changed";
  EXPECT_EQ(m.top + m.height, 720);
}

TEST_F(DialogTest, AnExplicitRectangleOnlyChangesTheWidth) {
  const int n = dialog_box_manager.add(speaker("KORLEM"), "Here.", 0, 5, nullptr, 0, 40, 10, 439, 60);
  const DialogBox& box = *dialog_box_manager.get_box(n);
  EXPECT_EQ(box.left, 15);
  EXPECT_EQ(box.top, 30);
  // The rectangle's left edge of 40 is 25 more than the usual 15, and the width drops by the same
  // 25, from 848 to 823. The box still sits at 15 and 30, and the right edge of 439 does not limit
  // it.
  EXPECT_EQ(box.width, 892 - 29 - 40);
}

}  // namespace
