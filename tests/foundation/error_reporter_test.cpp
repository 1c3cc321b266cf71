/*
 * Checks the texts, box types and call order of fatal errors, warnings, notes and questions. Boxes
 * are captured in a shared list and answered with a preset value, so nothing waits for a user.
 * Fatal calls go through EXPECT_FATAL, which checks the text they end with. The fixture empties
 * the shared lists before each test, and the box counts and indexes below depend on that.
 */
#include "foundation/error_reporter.h"

#include <string>

#include "platform/os/os_dialog.h"
#include "tests/support/test_support.h"

namespace {

// Shared by the whole file because the hooks are lambdas without captures and cannot reach the
// fixture.
std::vector<std::string> hook_calls;

struct ErrorReporterTest : ::testing::Test {
  ErrorReporter reporter;
  void SetUp() override {
    hook_calls.clear();
    captured_boxes().clear();
    set_box_answer(os::IDOK);
  }
};

TEST_F(ErrorReporterTest, FatalShowsBoxAndEnds) {
  EXPECT_FATAL(reporter.fatal("value %d of %s", 7, "x"), "value 7 of x");
  ASSERT_EQ(captured_boxes().size(), 1u);
  EXPECT_EQ(captured_boxes()[0].caption, "Tessarine");
  EXPECT_EQ(captured_boxes()[0].type, os::MB_ICONHAND);
}

TEST_F(ErrorReporterTest, FatalAtTexts) {
  EXPECT_FATAL(reporter.fatal_at("bad", "a.cpp", 3), "Error : bad\nFile : a.cpp\nLine : 3\n");
  // Without a message the text starts directly with the file, and the "Error :" line is left out.
  EXPECT_FATAL(reporter.fatal_at(nullptr, "a.cpp", 4), "Error on File : a.cpp\nLine : 4\n");
  EXPECT_FATAL(reporter.out_of_memory(), "Insufficient Memory, execution interrupt.");
}

TEST_F(ErrorReporterTest, FatalTextsAreKeptWholeWarningsAreCut) {
  // The reason comes last in a fatal text: it must survive a long file name.
  const std::string path = "SCRIPT\\" + std::string(180, 'p') + ".SCR";
  const std::string whole = "Invalid dBASE table " + path + " ITEMS: the records do not fit the file.";
  EXPECT_FATAL(reporter.fatal("Invalid dBASE table %s %s: %s.", path.c_str(), "ITEMS",
                              "the records do not fit the file"),
               whole);
  EXPECT_FATAL(reporter.fatal_at(whole.c_str(), "a.cpp", 12),
               "Error : " + whole + "\nFile : a.cpp\nLine : 12\n");
  const std::string long_text(1000, 'a');
  // A warning keeps its first 399 characters. It is the third box, after the two fatal ones, hence
  // index 2 below.
  reporter.warn("%s", long_text.c_str());
  ASSERT_EQ(captured_boxes().size(), 3u);
  EXPECT_EQ(captured_boxes()[0].text, whole);
  EXPECT_EQ(captured_boxes()[2].text, std::string(399, 'a'));
}

TEST_F(ErrorReporterTest, NotesAreOneLineOnStandardErrorWithoutABox) {
  ::testing::internal::CaptureStderr();
  reporter.note("%s is %d bytes long", "CONFIG.DAT", 12);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[Tessarine] CONFIG.DAT is 12 bytes long\n");
  EXPECT_TRUE(captured_boxes().empty());
}

// Lets the hook below, which captures nothing, call back into the reporter under test.
ErrorReporter* current = nullptr;

TEST_F(ErrorReporterTest, HooksRunInOrderAndReentryIsSwallowed) {
  current = &reporter;
  reporter.set_hook_before([] { hook_calls.push_back("before"); });
  reporter.set_hooks(
      [] {
        hook_calls.push_back("show");
        current->fatal("inner");  // returns at once
        current->warn("inner warning");
      },
      [] { hook_calls.push_back("after"); });
  // The hook's own fatal and warning arrive while this error is still being handled. They are
  // dropped without a box, so one box is captured and the hooks do not start again.
  EXPECT_FATAL(reporter.fatal("outer"), "outer");
  EXPECT_EQ(hook_calls, (std::vector<std::string>{"before", "show", "after"}));
  EXPECT_EQ(captured_boxes().size(), 1u);
}

TEST_F(ErrorReporterTest, WarningsFollowOneAnother) {
  // The block on nested reports must be lifted once a warning is done, or the second one would be
  // lost.
  reporter.warn("first %d", 1);
  reporter.warn("second");
  ASSERT_EQ(captured_boxes().size(), 2u);
  EXPECT_EQ(captured_boxes()[0].text, "first 1");
  EXPECT_EQ(captured_boxes()[1].text, "second");
}

TEST_F(ErrorReporterTest, CursorCounterSurvivesABox) {
  // show_cursor changes a counter and returns it, so a raise followed by a lower reads the value
  // and leaves it as it was.
  int before = os::show_cursor(true);
  os::show_cursor(false);
  reporter.warn("x");
  int after = os::show_cursor(true);
  os::show_cursor(false);
  EXPECT_EQ(before, after);
}

TEST_F(ErrorReporterTest, MsgBoxTypesAndAnswers) {
  struct Case {
    int answer;
    int expected;
  };
  const Case cases[] = {{os::IDYES, 1}, {os::IDOK, 1}, {os::IDNO, 0}, {os::IDCANCEL, 0}};
  for (const Case& c : cases) {
    set_box_answer(c.answer);
    EXPECT_EQ(msg_box.ask("Quit?"), c.expected);
  }
  // No main window yet: the question is task-modal.
  ASSERT_FALSE(captured_boxes().empty());
  EXPECT_EQ(captured_boxes().back().type, os::MB_YESNO | os::MB_ICONEXCLAMATION | os::MB_TASKMODAL);
  msg_box.show("Saved.");
  EXPECT_EQ(captured_boxes().back().type, os::MB_ICONQUESTION | os::MB_TASKMODAL);
  // A type given by the caller is used as it stands, without the task-modal flag that the default
  // types receive.
  msg_box.show("Custom", nullptr, os::MB_OKCANCEL);
  EXPECT_EQ(captured_boxes().back().type, os::MB_OKCANCEL);
}

TEST_F(ErrorReporterTest, MsgBoxShowsInsideTheDisplayGuard) {
  // A separate box object keeps the guard set here away from the shared msg_box.
  MsgBox box;
  box.set_guard(
      [] {
        hook_calls.push_back("enter, boxes " + std::to_string(captured_boxes().size()));
        // The value returned on entry is handed to the leave hook, so 7 must appear there. The box
        // counts, 0 on entry and 1 on leaving, prove that the box is shown between the two.
        return int32_t{7};
      },
      [](int32_t kept) {
        hook_calls.push_back("leave " + std::to_string(kept) + ", boxes " +
                             std::to_string(captured_boxes().size()));
      });
  set_box_answer(os::IDYES);
  EXPECT_EQ(box.ask("Quit?"), 1);
  box.show("Saved.");
  EXPECT_EQ(hook_calls, (std::vector<std::string>{"enter, boxes 0", "leave 7, boxes 1", "enter, boxes 1",
                                                  "leave 7, boxes 2"}));
  // With the guard removed the box still appears as the third, and no further hook call is
  // recorded.
  box.set_guard(nullptr, nullptr);
  box.show("No display yet.");
  EXPECT_EQ(hook_calls.size(), 4u);
  EXPECT_EQ(captured_boxes().size(), 3u);
}

}  // namespace
