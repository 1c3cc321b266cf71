/*
 * Implements two text inputs over the shared mouse and keyboard state: a single-line field that
 * edits its caller's buffer in place, and a box of wrapped lines that owns its buffer. In both,
 * poll offers input to key_step first and to mouse_step only when that answers 0; draw paints the
 * text, the blinking cursor and an underline below the selection. The selection is the span
 * between cursor and anchor, and equal values mean none. The single line refuses a character that
 * would overrun its width, while the box undoes a poll step that wraps into too many lines.
 */
#include "gui/edit_line_2d.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/misc.h"
#include "gui/font_2d.h"
#include "gui/renderer_2d.h"
#include "media/mouse_key.h"

uint32_t EditLine2D::blink_stamp = 0;
uint32_t TextBox2D::blink_stamp = 0;

namespace {

constexpr int BLINK_HALF = 200;

Colour faded(Colour c, float alpha) {
  c.a = uint8_t(float(c.a) * alpha);
  return c;
}

bool shift_held(uint16_t state) {
  return (state & (SHIFT_LSHIFT | SHIFT_RSHIFT)) != 0;
}

// The blink: a stamp older than a period (or in the future) starts a new one; the cursor shows in
// the second half.
bool blink_shows(uint32_t& stamp) {
  // The unsigned subtraction survives a wrap of the clock. With a stamp of 1000 the cursor is
  // hidden at 1150 and shows from 1200; poll sets the stamp back by BLINK_HALF after input so that
  // the cursor shows at once.
  const uint32_t now = Misc::now_ms();
  const int32_t d = int32_t(now - stamp);
  if (d >= int32_t(EditLine2D::BLINK_MS) || d <= 0) stamp = now;
  return d >= BLINK_HALF;
}

}  // namespace

void EditLine2D::create(int16_t left, int16_t top, int16_t right, char* buffer, int16_t max_len, Font2D* f,
                        Colour c, int16_t c1, int16_t c2, int16_t c3, uint8_t align,
                        uint8_t scale_to_screen) {
  font = f;
  x1 = left;
  y1 = top;
  x2 = right;
  y2 = bottom();
  // The pointer is kept, not copied, so the buffer must outlive the field. max_len is its full
  // size including the terminator, which leaves room for max_len - 1 characters.
  text = buffer;
  max_length = max_len;
  colour = c;
  cursor_colour = c;
  code1 = c1;
  code2 = c2;
  code3 = c3;
  alignment = align;
  flags.scale_to_screen = scale_to_screen;
  active = dragging = 0;
  cursor = anchor = repeat_count = 0;
}

void EditLine2D::create_aligned(int16_t left, int16_t top, int16_t right, int16_t bottom_edge, char* buffer,
                                int16_t max_len, Font2D* f, Colour c, int16_t c1, int16_t c2, int16_t c3,
                                uint8_t align, uint8_t scale_to_screen) {
  const int h = f ? f->text_height(1) : 0;
  int y = 0;
  // The high four bits choose the vertical place, and the low four go on to create as the
  // horizontal one. With top 100, bottom_edge 139 and a text height of 20, 0x20 gives 100 + 20 / 2
  // = 110 and 0x30 gives 139 - 20 + 1 = 120.
  switch (align & 0xF0) {
    case 0x10:
      y = top;
      break;
    case 0x20:
      y = top + (bottom_edge - top + 1 - h) / 2;
      break;
    case 0x30:
      y = bottom_edge - h + 1;
      break;
    default:
      y = 0;
      break;
  }
  create(left, int16_t(y), right, buffer, max_len, f, c, c1, c2, c3, uint8_t(align & 0x0F), scale_to_screen);
}

int16_t EditLine2D::bottom() const {
  return int16_t(y1 + (font ? font->text_height(1) : 0) - 1);
}

int EditLine2D::length() const {
  if (!text || max_length <= 0) return 0;
  return int(strnlen(text, size_t(max_length - 1)));
}

// The caller can change the buffer between calls, so poll and draw pull both ends back into the
// text before using them.
void EditLine2D::clamp_cursor() {
  const int n = length();
  cursor = int16_t(std::clamp<int>(cursor, 0, n));
  anchor = int16_t(std::clamp<int>(anchor, 0, n));
}

void EditLine2D::clear() {
  if (text && max_length > 0) text[0] = '\0';
  cursor = anchor = 0;
}

void EditLine2D::select_all() {
  cursor = int16_t(length());
  anchor = 0;
}

EditLine2D::Box EditLine2D::box() const {
  Box b{x1, y1, x2, bottom(), 1.0f, 1.0f};
  if (flags.scale_to_screen)
    Renderer2D::scale_rect_to_screen(x1, y1, x2, bottom(), b.fx, b.fy, b.x1, b.y1, b.x2, b.y2);
  return b;
}

// Gives the screen x of the gap before character index, from the width of the text in front of it.
// With a box from 100 to 299, a whole text 100 wide and 40 of it before index, left gives 140,
// centre 100 + 40 + 99 / 2 = 189 and right 299 + 40 - 100 = 239.
int16_t EditLine2D::char_x(int index) const {
  if (!font || !text) return -1;
  const Box b = box();
  const int w = font->text_width(text, index, 0, 0, b.fx);
  const int whole = font->text_width(text, length(), 0, 0, b.fx);
  switch (alignment) {
    case ALIGN_LEFT:
      return int16_t(b.x1 + w);
    case ALIGN_CENTRE:
      return int16_t(b.x1 + w + (b.x2 - b.x1 - whole) / 2);
    case ALIGN_RIGHT:
      return int16_t(b.x2 + w - whole);
    default:
      return -1;
  }
}

void EditLine2D::cursor_from_x(int x) {
  // Walks back from the end to the last gap at or left of x, so a click on a character puts the
  // cursor in front of it, and one left of the text gives 0.
  int i = length();
  while (i > 0 && x < char_x(i)) --i;
  cursor = int16_t(i);
}

bool EditLine2D::drawable(int c) const {
  return c == ' ' || (font && font->glyph(uint32_t(c)) != nullptr);
}

int EditLine2D::take_key(bool& shift) {
  if (mouse.is_key_event()) {
    repeat_count = 1;
    shift = shift_held(mouse.event_shift_state);
    return mouse.event_key;
  }
  // A held key is handed out one repeat per call, and repeat_count holds how many were taken. If
  // the count stands at 3 when one was taken, the next two calls each answer held_key.
  if (mouse.key_repeat_count() > repeat_count) {
    ++repeat_count;
    shift = shift_held(mouse.shift_state);
    return mouse.held_key;
  }
  return 0;
}

void EditLine2D::remove_selection() {
  const int s = selection_start(), e = selection_end(), n = length();
  // The + 1 carries the terminator along: cutting 2 to 4 from "abcdef" moves three bytes and
  // leaves "abef".
  std::memmove(text + s, text + e, size_t(n - e + 1));
  cursor = anchor = int16_t(s);
}

int EditLine2D::key_step(uint8_t escape_clears) {
  if (!active) return 0;
  bool shift = false;
  const int key = take_key(shift);
  if (key == 0) return 0;
  const int n = length();
  if (key >= 32 && key <= 255) {
    if (n >= max_length - 1 || key == KEY_TILDE) return key;
    if (n - std::abs(selection_length()) + 1 > max_length - 1) return key;
    if (!drawable(key)) return key;  // refused: the fonts have no picture for it
    // The character is inserted on trial and the result measured at scale 1 against the unscaled
    // width. A box from 0 to 99 takes a text 99 wide; at 100 this copy brings back the text,
    // cursor and selection.
    const std::string saved(text, size_t(n));
    const int16_t saved_cursor = cursor, saved_anchor = anchor;
    if (selection_length()) remove_selection();
    const int at = cursor, len = length();
    std::memmove(text + at + 1, text + at, size_t(len - at + 1));
    text[at] = char(key);
    const int width = font ? font->text_width(text, -1, 0, 0, 1.0f) : 0;
    if (width < x2 - x1 + 1) {
      cursor = anchor = int16_t(at + 1);
    } else {
      std::memcpy(text, saved.c_str(), saved.size() + 1);
      cursor = saved_cursor;
      anchor = saved_anchor;
    }
    return key;
  }
  switch (key) {
    case KEY_DELETE:
      if (selection_length())
        remove_selection();
      else if (cursor < n)
        std::memmove(text + cursor, text + cursor + 1, size_t(n - cursor));
      return key;
    case KEY_BACKSPACE:
      if (selection_length()) {
        remove_selection();
      } else if (cursor > 0) {
        std::memmove(text + cursor - 1, text + cursor, size_t(n - cursor + 1));
        cursor = anchor = int16_t(cursor - 1);
      }
      return key;
    case KEY_LEFT:
      if (cursor > 0) --cursor;
      // Shift leaves the anchor in place, so the selection grows or shrinks; without it the
      // selection collapses onto the cursor.
      if (!shift) anchor = cursor;
      return key;
    case KEY_RIGHT:
      if (cursor < n) ++cursor;
      if (!shift) anchor = cursor;
      return key;
    case KEY_HOME:
      cursor = 0;
      if (!shift) anchor = 0;
      return key;
    case KEY_END:
      cursor = int16_t(n);
      if (!shift) anchor = cursor;
      return key;
    case KEY_UP:
    case KEY_DOWN:
      return key;
    case KEY_ENTER:
      active = 0;
      return KEY_ENTER;
    case KEY_ESCAPE:
      if (!escape_clears) return 0;
      clear();  // the field stays active
      return KEY_ESCAPE;
    default:
      return 0;
  }
}

int EditLine2D::mouse_step() {
  const Box b = box();
  const int clicks = mouse.click_count_in(b.x1, b.y1, b.x2, b.y2, 0);
  // The first click only activates the field and sets the cursor. A drag needs a further click on
  // the active field, and a double click there selects the whole text.
  if (!active) {
    if (!clicks) return 0;
    active = 1;
    cursor_from_x(mouse.press_x(0));
    anchor = cursor;
    dragging = 0;
    return 1;
  }
  if (!dragging) {
    if (clicks == 1) {
      cursor_from_x(mouse.press_x(0));
      anchor = cursor;
      dragging = 1;
      return 1;
    }
    if (clicks >= 2) {
      select_all();
      return 1;
    }
    return 0;
  }
  // The release ends the drag, but the cursor still follows to this last position. The anchor
  // stays at the press, which makes the selection.
  if (!mouse.left) dragging = 0;
  cursor_from_x(mouse.x);
  return 1;
}

int EditLine2D::poll(uint8_t escape_clears) {
  if (!flags.is_active() || !text || max_length <= 0) return 0;
  text[length()] = '\0';  // a text longer than the buffer allows is cut to it
  clamp_cursor();
  int answer = 0;
  answer = key_step(escape_clears);
  if (answer == 0) answer = mouse_step();
  if (answer) blink_stamp = Misc::now_ms() - BLINK_HALF;
  return answer;
}

void EditLine2D::draw(int32_t layer, uint8_t show_text, uint8_t show_cursor, uint8_t mode) {
  // Text and cursor have their own bits, 4 and 2; a pass with bit 1 set draws nothing unless it is
  // the full mode 7.
  if (!flags.shown || (mode != 7 && (mode & 1)) || !font || !text) return;
  const Box b = box();
  clamp_cursor();
  if (show_text && (mode & 4)) {
    const Colour c = faded(colour, alpha);
    switch (alignment) {
      case ALIGN_LEFT:
        font->draw_text(b.x1, b.y1, layer, text, c, b.x2, 0, code1, code2, code3, b.fx, b.fy);
        break;
      case ALIGN_CENTRE:
        font->draw_text_centred(b.x1, b.y1, b.x2, b.y2, layer, text, c, 0, code1, code2, code3, b.fx, b.fy);
        break;
      case ALIGN_RIGHT:
        font->draw_text_right(b.x2, b.y1, layer, text, c, 0, code1, code2, code3, b.fx, b.fy);
        break;
      default:
        break;
    }
  }
  if (!(mode & 2) || !active) return;
  const bool shows = blink_shows(blink_stamp);
  if (shows && show_cursor) {
    const int x = char_x(cursor);
    if (x >= b.x1 && x <= b.x2)
      screen_2d.draw_line(int16_t(x), int16_t(b.y1), int16_t(x), int16_t(b.y2), layer, cursor_colour,
                          cursor_colour);
  }
  if (selection_length())
    screen_2d.draw_line(char_x(selection_start()), int16_t(b.y2), char_x(selection_end()), int16_t(b.y2),
                        layer, cursor_colour, cursor_colour);
}

// The text box.

void TextBox2D::create(int16_t left, int16_t top, int16_t right, int16_t bottom_edge, const char* initial,
                       int16_t max_len, Font2D* f, Colour c, int16_t c1, int16_t c2, int16_t c3,
                       uint8_t align, uint8_t scale_to_screen) {
  x1 = left;
  y1 = top;
  x2 = right;
  y2 = bottom_edge;
  font = f;
  // Here max_length counts characters without the terminator, hence the extra byte in buffer;
  // EditLine2D includes the terminator in its count.
  max_length = max_len > 0 ? max_len : 1;
  buffer.assign(size_t(max_length) + 1, '\0');
  colour = cursor_colour = c;
  code1 = c1;
  code2 = c2;
  code3 = c3;
  alignment = align;
  flags.scale_to_screen = scale_to_screen;
  active = dragging = 0;
  cursor = anchor = repeat_count = 0;
  // A line takes its height plus 2: a box 100 high with a line height of 18 holds 100 / 20 = 5
  // lines. set_text wraps and cuts by this value, the font and the edges, so it comes last.
  max_lines = int16_t(font ? (y2 - y1 + 1) / (font->line_height() + 2) : 1);
  set_text(initial ? initial : "");
}

void TextBox2D::destroy() {
  // An empty buffer marks a box that is not created; set_text, poll and draw return on it.
  buffer.clear();
  line_starts.clear();
  line_count = 0;
}

int TextBox2D::length() const {
  return buffer.empty() ? 0 : int(std::strlen(buffer.data()));
}

int TextBox2D::pitch(float fy) const {
  return font ? Misc::round(double(font->line_height() + 2) * fy) : 1;
}

// Rebuilds line_starts, the index at which each line after the first begins, so line_count is the
// number of breaks, one less than the number of lines. It has to run after a change of the text,
// because the other line methods read line_starts.
void TextBox2D::wrap() {
  line_starts.clear();
  const int n = length();
  if (!font || n == 0) {
    line_count = 0;
    return;
  }
  const char* t = buffer.data();
  const int width = x2 - x1 + 1;
  int start = 0;
  while (start < n) {
    int i = start, last_gap = -1, end = n;
    bool newline = false;
    for (; i < n; ++i) {
      if (t[i] == '\n') {
        end = i + 1;
        newline = true;
        break;
      }
      if (font->text_width(t + start, i - start + 1) >= width) {
        // Breaks after the last space or tab, else in front of the character that overflows; start
        // + 1 keeps at least one character on the line, so the loop advances. If "ab cd" overflows
        // at the d, last_gap is 2 and the next line starts at 3.
        end = last_gap >= 0 ? last_gap + 1 : std::max(i, start + 1);
        break;
      }
      if (t[i] == ' ' || t[i] == '\t') last_gap = i;
    }
    if (i == n && !newline) break;
    // A trailing newline passes this test and records a start at n, which gives the cursor an
    // empty last line to stand on.
    if (end >= n && !newline) break;
    line_starts.push_back(int16_t(end));
    start = end;
  }
  line_count = uint8_t(std::min<size_t>(line_starts.size(), 255));
}

int TextBox2D::line_start(int line) const {
  return line <= 0 ? 0 : line_starts[size_t(line - 1)];
}

int TextBox2D::line_end(int line) const {
  const int end = line < int(line_starts.size()) ? line_starts[size_t(line)] : length();
  // The newline belongs to the line it ends but is left out of the span, so it is neither drawn
  // nor measured and the End key stops before it.
  if (end > line_start(line) && buffer[size_t(end - 1)] == '\n') return end - 1;
  return end;
}

int TextBox2D::line_of(int index) const {
  int line = 0;
  while (line < int(line_starts.size()) && index >= line_starts[size_t(line)]) ++line;
  return line;
}

void TextBox2D::set_text(const char* t) {
  if (buffer.empty()) return;
  const size_t n = std::min(std::strlen(t), size_t(max_length));
  std::memcpy(buffer.data(), t, n);
  buffer[n] = '\0';
  wrap();
  // line_count counts breaks, so max_lines 5 allows 4 of them. At a fifth break the text is cut
  // where the sixth line begins.
  if (line_count >= max_lines && max_lines > 0) {
    buffer[size_t(line_start(max_lines))] = '\0';
    wrap();
  }
  cursor = std::min<int16_t>(cursor, int16_t(length()));
  anchor = std::min<int16_t>(anchor, int16_t(length()));
}

void TextBox2D::clear() {
  if (!buffer.empty()) buffer[0] = '\0';
  cursor = anchor = 0;
  wrap();
}

bool TextBox2D::drawable(int c) const {
  return c == ' ' || c == '\n' || (font && font->glyph(uint32_t(c)) != nullptr);
}

void TextBox2D::remove_selection() {
  const int s = std::min(cursor, anchor), e = std::max(cursor, anchor), n = length();
  std::memmove(buffer.data() + s, buffer.data() + e, size_t(n - e + 1));
  cursor = anchor = int16_t(s);
}

int TextBox2D::line_x(int line, int index, float fx) const {
  const char* t = buffer.data() + line_start(line);
  const int w = font->text_width(t, index - line_start(line), 0, 0, fx);
  const int whole = font->text_width(t, line_end(line) - line_start(line), 0, 0, fx);
  int bx1 = x1, by1 = y1, bx2 = x2, by2 = y2;
  float sx = 1.0f, sy = 1.0f;
  if (flags.scale_to_screen) Renderer2D::scale_rect_to_screen(x1, y1, x2, y2, sx, sy, bx1, by1, bx2, by2);
  switch (alignment & 0x0F) {
    case 2:
      return bx1 + w + (bx2 - bx1 - whole) / 2;
    case 3:
      return bx2 + w - whole;
    default:
      return bx1 + w;
  }
}

int TextBox2D::place_from_point(int x, int y) const {
  int bx1 = x1, by1 = y1, bx2 = x2, by2 = y2;
  float fx = 1.0f, fy = 1.0f;
  if (flags.scale_to_screen) Renderer2D::scale_rect_to_screen(x1, y1, x2, y2, fx, fy, bx1, by1, bx2, by2);
  const int lines = int(line_starts.size()) + 1;
  const int line = std::clamp((y - by1) / std::max(1, pitch(fy)), 0, lines - 1);
  int i = line_end(line);
  while (i > line_start(line) && x < line_x(line, i, fx)) --i;
  return i;
}

int TextBox2D::key_step(uint8_t escape_clears) {
  if (!active) return 0;
  bool shift = false;
  int key = 0;
  if (mouse.is_key_event()) {
    repeat_count = 1;
    shift = shift_held(mouse.event_shift_state);
    key = mouse.event_key;
  } else if (mouse.key_repeat_count() > repeat_count) {
    ++repeat_count;
    shift = shift_held(mouse.shift_state);
    key = mouse.held_key;
  }
  if (key == 0) return 0;
  const int n = length();
  auto insert = [&](char c) {
    const int sel = std::abs(cursor - anchor);
    // Room is counted as if the selection were gone, so typing over a selection works in a full
    // buffer. The cast keeps characters above 127 positive for the glyph lookup.
    if (n - sel + 1 > max_length || !drawable(uint8_t(c))) return;
    if (sel) remove_selection();
    const int len = length();
    std::memmove(buffer.data() + cursor + 1, buffer.data() + cursor, size_t(len - cursor + 1));
    buffer[size_t(cursor)] = c;
    cursor = anchor = int16_t(cursor + 1);
  };
  if (key >= 32 && key <= 255) {
    if (key != EditLine2D::KEY_TILDE) insert(char(key));
    return key;
  }
  float fx = 1.0f, fy = 1.0f;
  int bx1 = x1, by1 = y1, bx2 = x2, by2 = y2;
  if (flags.scale_to_screen) Renderer2D::scale_rect_to_screen(x1, y1, x2, y2, fx, fy, bx1, by1, bx2, by2);
  const int line = line_of(cursor);
  switch (key) {
    case EditLine2D::KEY_ENTER:
      // With max_lines 5, four breaks already fill the box, and a newline would need a sixth line.
      if (line_count >= max_lines - 1) return 0;
      insert('\n');
      return key;
    case EditLine2D::KEY_DELETE:
      if (cursor != anchor)
        remove_selection();
      else if (cursor < n)
        std::memmove(buffer.data() + cursor, buffer.data() + cursor + 1, size_t(n - cursor));
      return key;
    case EditLine2D::KEY_BACKSPACE:
      if (cursor != anchor) {
        remove_selection();
      } else if (cursor > 0) {
        std::memmove(buffer.data() + cursor - 1, buffer.data() + cursor, size_t(n - cursor + 1));
        cursor = anchor = int16_t(cursor - 1);
      }
      return key;
    case EditLine2D::KEY_LEFT:
      if (cursor > 0) --cursor;
      if (!shift) anchor = cursor;
      return key;
    case EditLine2D::KEY_RIGHT:
      if (cursor < n) ++cursor;
      if (!shift) anchor = cursor;
      return key;
    case EditLine2D::KEY_HOME:
      cursor = int16_t(line_start(line));
      if (!shift) anchor = cursor;
      return key;
    case EditLine2D::KEY_END:
      cursor = int16_t(line_end(line));
      if (!shift) anchor = cursor;
      return key;
    case EditLine2D::KEY_UP:
    case EditLine2D::KEY_DOWN: {
      const int x = line_x(line, cursor, fx);
      const int y = by1 + line * pitch(fy) + (key == EditLine2D::KEY_UP ? -pitch(fy) : pitch(fy));
      if (y >= by1) cursor = int16_t(place_from_point(x, y));
      if (!shift) anchor = cursor;
      return 0;
    }
    case EditLine2D::KEY_ESCAPE:
      if (!escape_clears) return 0;
      clear();
      return key;
    default:
      return 0;
  }
}

int TextBox2D::mouse_step() {
  int bx1 = x1, by1 = y1, bx2 = x2, by2 = y2;
  float fx = 1.0f, fy = 1.0f;
  if (flags.scale_to_screen) Renderer2D::scale_rect_to_screen(x1, y1, x2, y2, fx, fy, bx1, by1, bx2, by2);
  const int clicks = mouse.click_count_in(bx1, by1, bx2, by2, 0);
  if (!active || !dragging) {
    if (!clicks) return 0;
    if (active && clicks >= 2) {
      cursor = int16_t(length());
      anchor = 0;
      return 1;
    }
    cursor = anchor = int16_t(place_from_point(mouse.press_x(0), mouse.press_y(0)));
    dragging = active ? 1 : 0;
    active = 1;
    return 1;
  }
  if (!mouse.left) dragging = 0;
  cursor = int16_t(place_from_point(mouse.x, mouse.y));
  return 1;
}

int TextBox2D::poll(uint8_t escape_clears) {
  if (!flags.is_active() || buffer.empty()) return 0;
  const std::string saved(buffer.data());
  const int16_t saved_cursor = cursor, saved_anchor = anchor;
  int answer = key_step(escape_clears);
  // The mouse step needs line_starts to match the text, and it does: each path on which key_step
  // answers 0 leaves the text unchanged.
  if (answer == 0) answer = mouse_step();
  wrap();
  // Whether an edit fits is known only after wrapping. With max_lines 3 a third break would mean a
  // fourth line, so text, cursor and anchor go back, though the answer still reports the key.
  if (max_lines > 0 && line_count >= max_lines) {
    std::memcpy(buffer.data(), saved.c_str(), saved.size() + 1);
    cursor = saved_cursor;
    anchor = saved_anchor;
    wrap();
  }
  if (answer) blink_stamp = Misc::now_ms() - BLINK_HALF;
  return answer;
}

void TextBox2D::draw(int32_t layer, uint8_t show_text, uint8_t show_cursor, uint8_t mode) {
  if (!flags.shown || (mode != 7 && (mode & 1)) || !font || buffer.empty()) return;
  int bx1 = x1, by1 = y1, bx2 = x2, by2 = y2;
  float fx = 1.0f, fy = 1.0f;
  if (flags.scale_to_screen) Renderer2D::scale_rect_to_screen(x1, y1, x2, y2, fx, fy, bx1, by1, bx2, by2);
  const int lines = int(line_starts.size()) + 1;
  const int p = pitch(fy);
  int top = by1;
  if ((alignment & 0xF0) == 0x20) top = by1 + (by2 - by1 + 1 - lines * p) / 2;
  if ((alignment & 0xF0) == 0x30) top = by2 + 1 - lines * p;
  const Colour c = faded(colour, alpha);
  if (show_text && (mode & 4)) {
    for (int l = 0; l < lines; ++l) {
      const std::string line(buffer.data() + line_start(l), size_t(line_end(l) - line_start(l)));
      const int y = top + l * p;
      switch (alignment & 0x0F) {
        case 2:
          font->draw_text_centred(bx1, y, bx2, y + p - 1, layer, line.c_str(), c, 0, code1, code2, code3, fx,
                                  fy);
          break;
        case 3:
          font->draw_text_right(bx2, y, layer, line.c_str(), c, 0, code1, code2, code3, fx, fy);
          break;
        default:
          font->draw_text(bx1, y, layer, line.c_str(), c, bx2, 0, code1, code2, code3, fx, fy);
          break;
      }
    }
  }
  if (!(mode & 2) || !active) return;
  const int cl = line_of(cursor);
  if (blink_shows(blink_stamp) && show_cursor) {
    const int x = line_x(cl, cursor, fx);
    const int y = top + cl * p;
    screen_2d.draw_line(int16_t(x), int16_t(y), int16_t(x), int16_t(y + font->text_height(1, 0, fy)), layer,
                        cursor_colour, cursor_colour);
  }
  if (cursor != anchor) {
    const int s = std::min(cursor, anchor), e = std::max(cursor, anchor);
    for (int l = line_of(s); l <= line_of(e) && l < lines; ++l) {
      // Clips the selection to the line: 1 to 5 with a break at 3 underlines 1 to 3 on the first
      // line and 3 to 5 on the second.
      const int a = std::max(s, line_start(l)), b = std::min(e, line_end(l));
      const int y = top + (l + 1) * p - 1;
      screen_2d.draw_line(int16_t(line_x(l, a, fx)), int16_t(y), int16_t(line_x(l, b, fx)), int16_t(y), layer,
                          cursor_colour, cursor_colour);
    }
  }
}
