// The edit line and the text box over replayed frames: insertion bounded by the buffer and by the
// box's width, characters the font cannot draw refused, the editing keys with and without Shift,
// Escape, Enter, key repeat, and the mouse placing the cursor and selecting.
#include "gui/edit_line_2d.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/gui/widget_input_fixture.h"

namespace {

using namespace widget_test;

const Colour WHITE(255, 255, 255, 255);

class EditLineTest : public WidgetInputTest {
 protected:
  void SetUp() override {
    WidgetInputTest::SetUp();
    make_test_font(font_);
  }
  void TearDown() override {
    font_.free();
    WidgetInputTest::TearDown();
  }
  // A left-aligned field from x 100 to `right`, with the text given, active, cursor at the end.
  void make(EditLine2D& e, int16_t max_length, int16_t right, const char* text = "") {
    std::memset(buffer_, 0, sizeof buffer_);
    std::strcpy(buffer_, text);
    e.create(100, 100, right, buffer_, max_length, &font_, WHITE, 1, 2, 0, EditLine2D::ALIGN_LEFT, 0);
    e.activate();
    e.cursor = e.anchor = int16_t(std::strlen(text));
  }
  // Taps a key and polls the field once in that frame.
  int key(EditLine2D& e, int scan, uint8_t escape_clears = 0) {
    source_.key(scan, true);
    frame();
    const int answer = e.poll(escape_clears);
    source_.key(scan, false);
    frame();
    e.poll(escape_clears);
    return answer;
  }
  int shifted(EditLine2D& e, int scan) {
    source_.key(SCAN_LSHIFT, true);
    frame();
    e.poll(0);
    const int answer = key(e, scan);
    source_.key(SCAN_LSHIFT, false);
    frame();
    e.poll(0);
    return answer;
  }

  Font2D font_;
  char buffer_[128];
};

TEST_F(EditLineTest, InsertionIsBoundedByBufferWidthAndFont) {
  struct Case {
    const char* what;
    int16_t max_length, right;
    const char* start;
    int scan;
    bool shift;
    int answer;
    const char* text;
  };
  const Case cases[] = {
      {"a character goes in", 8, 400, "ab", SCAN_C, false, 'c', "abc"},
      {"the buffer holds max_length - 1", 8, 400, "abcdefg", SCAN_A, false, 'a', "abcdefg"},
      {"the tilde is refused", 8, 400, "ab", SCAN_GRAVE, true, '~', "ab"},
      {"a character without a glyph is refused", 8, 400, "ab", 0x10 /* q */, false, 'q', "ab"},
      // 6 pixels a character: five fill 30 of the 36-pixel box; a sixth would fill it exactly.
      {"the width must stay below the box", 64, 135, "abcde", SCAN_A, false, 'a', "abcde"},
      {"below the box width it fits", 64, 136, "abcde", SCAN_A, false, 'a', "abcdea"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EditLine2D e;
    make(e, c.max_length, c.right, c.start);
    EXPECT_EQ(c.shift ? shifted(e, c.scan) : key(e, c.scan), c.answer);
    EXPECT_STREQ(buffer_, c.text);
    EXPECT_EQ(e.cursor, int16_t(std::strlen(c.text)));
  }

  // A full buffer refuses even while a selection would make room.
  EditLine2D e;
  make(e, 4, 400, "abc");
  e.anchor = 0;
  EXPECT_EQ(key(e, SCAN_A), 'a');
  EXPECT_STREQ(buffer_, "abc");
  // A text longer than the buffer allows is cut to it before editing.
  std::strcpy(buffer_, "abcdefgh");
  e.poll(0);
  EXPECT_STREQ(buffer_, "abc");
}

TEST_F(EditLineTest, EditingKeys) {
  struct Case {
    const char* what;
    const char* start;
    int cursor, anchor;
    int scan;
    bool shift;
    const char* text;
    int new_cursor, new_anchor;
  };
  const Case cases[] = {
      {"shift+left selects the last character", "abc", 3, 3, SCAN_LEFT, true, "abc", 2, 3},
      {"left moves and drops the selection", "abc", 3, 1, SCAN_LEFT, false, "abc", 2, 2},
      {"left at 0 stays", "abc", 0, 0, SCAN_LEFT, false, "abc", 0, 0},
      {"right at the end stays", "abc", 3, 3, SCAN_RIGHT, false, "abc", 3, 3},
      {"home", "abc", 2, 2, SCAN_HOME, false, "abc", 0, 0},
      {"shift+home keeps the anchor", "abc", 2, 2, SCAN_HOME, true, "abc", 0, 2},
      {"end", "abc", 1, 1, SCAN_END, false, "abc", 3, 3},
      {"backspace", "abc", 2, 2, SCAN_BACKSPACE, false, "ac", 1, 1},
      {"backspace at 0", "abc", 0, 0, SCAN_BACKSPACE, false, "abc", 0, 0},
      {"backspace removes a selection", "abcd", 1, 3, SCAN_BACKSPACE, false, "ad", 1, 1},
      {"delete", "abc", 1, 1, SCAN_DELETE, false, "ac", 1, 1},
      {"delete at the end", "abc", 3, 3, SCAN_DELETE, false, "abc", 3, 3},
      {"delete removes a selection", "abcd", 3, 1, SCAN_DELETE, false, "ad", 1, 1},
      {"a character replaces the selection", "abc", 2, 3, SCAN_B, false, "abb", 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EditLine2D e;
    make(e, 64, 600, c.start);
    e.cursor = int16_t(c.cursor);
    e.anchor = int16_t(c.anchor);
    c.shift ? shifted(e, c.scan) : key(e, c.scan);
    EXPECT_STREQ(buffer_, c.text);
    EXPECT_EQ(e.cursor, c.new_cursor);
    EXPECT_EQ(e.anchor, c.new_anchor);
  }
}

TEST_F(EditLineTest, EnterEscapeAndUpDown) {
  EditLine2D e;
  make(e, 64, 600, "abc");
  EXPECT_EQ(key(e, SCAN_UP), EditLine2D::KEY_UP);
  EXPECT_EQ(key(e, SCAN_DOWN), EditLine2D::KEY_DOWN);
  EXPECT_EQ(key(e, SCAN_ESCAPE), 0);  // not consumed without escape_clears
  EXPECT_STREQ(buffer_, "abc");
  EXPECT_EQ(key(e, SCAN_ESCAPE, 1), EditLine2D::KEY_ESCAPE);
  EXPECT_STREQ(buffer_, "");
  EXPECT_EQ(e.active, 1);
  EXPECT_EQ(key(e, SCAN_ENTER), EditLine2D::KEY_ENTER);
  EXPECT_EQ(e.active, 0);
  EXPECT_EQ(key(e, SCAN_A), 0);  // inactive: keys are not taken
  EXPECT_STREQ(buffer_, "");
}

TEST_F(EditLineTest, HeldKeyRepeatsOncePerPoll) {
  EditLine2D e;
  make(e, 64, 600);
  source_.key(SCAN_A, true);
  frame();
  EXPECT_EQ(e.poll(0), 'a');
  // Within the first 500 ms nothing repeats.
  frame(400);
  EXPECT_EQ(e.poll(0), 0);
  // 500 ms in: one repeat; a long frame still gives only one per poll.
  frame(100);
  EXPECT_EQ(e.poll(0), 'a');
  frame(350);
  EXPECT_EQ(e.poll(0), 'a');
  EXPECT_EQ(e.poll(0), 'a');
  source_.key(SCAN_A, false);
  frame();
  e.poll(0);
  EXPECT_STREQ(buffer_, "aaaa");
}

TEST_F(EditLineTest, MousePlacesTheCursorAndSelects) {
  EditLine2D e;
  make(e, 64, 600, "abcdef");
  e.deactivate();
  // The first click activates and places the cursor at the last character edge left of it.
  press(100 + 6 * 2 + 3, 105);
  frame();
  EXPECT_EQ(e.poll(0), 1);
  EXPECT_EQ(e.active, 1);
  EXPECT_EQ(e.cursor, 2);
  EXPECT_EQ(e.anchor, 2);
  release(100 + 6 * 2 + 3, 105);
  frame();
  e.poll(0);
  // A single press starts a drag; the cursor follows the mouse, the anchor stays.
  press(100 + 6 * 1, 105);
  frame();
  EXPECT_EQ(e.poll(0), 1);
  EXPECT_EQ(e.dragging, 1);
  move_mouse(100 + 6 * 4 + 1, 105);
  frame();
  EXPECT_EQ(e.poll(0), 1);
  EXPECT_EQ(e.anchor, 1);
  EXPECT_EQ(e.cursor, 4);
  release(100 + 6 * 4 + 1, 105);
  frame();
  EXPECT_EQ(e.poll(0), 1);
  EXPECT_EQ(e.dragging, 0);
  // A double click selects everything.
  press(110, 105);
  frame(10);
  e.poll(0);
  release(110, 105);
  frame(10);
  e.poll(0);
  press(110, 105);
  frame(10);
  EXPECT_EQ(e.poll(0), 1);
  EXPECT_EQ(e.anchor, 0);
  EXPECT_EQ(e.cursor, 6);
  // A press outside does not deactivate.
  release(110, 105);
  frame();
  e.poll(0);
  press(700, 300);
  frame();
  EXPECT_EQ(e.poll(0), 0);
  EXPECT_EQ(e.active, 1);
}

TEST_F(EditLineTest, AlignedPlacement) {
  EditLine2D e;
  struct Case {
    uint8_t alignment;
    int top;
  };
  // The text height is 12; the box 100..139.
  for (const Case& c : {Case{0x11, 100}, Case{0x21, 114}, Case{0x31, 128}, Case{0x41, 0}}) {
    e.create_aligned(10, 100, 200, 139, buffer_, 10, &font_, WHITE, 0, 0, 0, c.alignment, 0);
    EXPECT_EQ(e.y1, c.top);
    EXPECT_EQ(e.bottom(), c.top + 11);
    EXPECT_EQ(e.alignment, 1);
  }
}

TEST_F(EditLineTest, TextBoxWrapsAndBoundsItsLines) {
  // 60 pixels wide: 9 characters of 6 pixels fit (54), the tenth reaches 60.
  TextBox2D box;
  box.create(100, 100, 159, 100 + 3 * 14 - 1, "", 40, &font_, WHITE, 0, 0, 0, 0x11, 0);
  EXPECT_EQ(box.max_lines, 3);
  box.set_text("aaaa bbbb cccc");
  EXPECT_EQ(box.line_count, 1);
  EXPECT_EQ(box.line_start(1), 10);  // broken after the blank that still fits
  box.set_text("abcdefghijkl");
  EXPECT_EQ(box.line_count, 1);
  EXPECT_EQ(box.line_start(1), 9);  // no blank: the longest prefix that fits
  // A text of more lines than fit is cut at the start of the line past the maximum.
  box.set_text("a\nb\nc\nd\ne");
  EXPECT_STREQ(box.text(), "a\nb\nc\n");
  box.set_text("a\nb\nc");
  box.activate();
  box.cursor = box.anchor = 3;
  // Enter is refused when it would reach the maximum line count.
  source_.key(SCAN_ENTER, true);
  frame();
  EXPECT_EQ(box.poll(0), 0);
  EXPECT_STREQ(box.text(), "a\nb\nc");
  source_.key(SCAN_ENTER, false);
  frame();
  box.poll(0);
  // Characters the font cannot draw are refused here too.
  source_.key(0x10, true);  // q
  frame();
  box.poll(0);
  EXPECT_STREQ(box.text(), "a\nb\nc");
  source_.key(0x10, false);
  frame();
  // Up moves to the line above.
  source_.key(SCAN_UP, true);
  frame();
  box.poll(0);
  EXPECT_EQ(box.cursor, 1);
  source_.key(SCAN_UP, false);
  frame();
  box.poll(0);
  box.destroy();
}

}  // namespace
