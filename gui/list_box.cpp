/*
 * Shows named items as rows of equal height and turns mouse input into an item number. Items are
 * kept apart from the look: create sets up the rows and pictures, while add and remove change the
 * names. draw paints the rows and records in drawn whether anything appeared; poll relies on that
 * and ignores the mouse until a draw has succeeded. poll in turn sets hovered_row and pressed,
 * which choose the overlay at the next draw. Item numbers count from 1 in find, item, remove and
 * poll, with 0 for none.
 */
#include "gui/list_box.h"

#include <cstring>

#include "gui/bmp_res.h"
#include "gui/font_2d.h"
#include "gui/renderer_2d.h"
#include "media/mouse_key.h"

namespace {

// Guards the strcpy calls below: a null name or one over eight characters is not copied.
bool fits(const char* name) {
  return name && std::strlen(name) <= 8;
}

}  // namespace

void ListBox::create(int16_t left, int16_t top, int16_t right, int16_t bottom, int fixed, const BmpRes* table,
                     Font2D* text_font, int16_t image_x, int16_t image_y, int16_t pitch,
                     const char* background, const char* overlay, const char* pressed_overlay,
                     const char* hover_overlay, uint8_t enabled, uint8_t shown) {
  if (!table) return;
  // The first overlay given sets the picture size for every row. A background alone is not enough,
  // and the box then stays uncreated.
  const char* first = overlay ? overlay : pressed_overlay ? pressed_overlay : hover_overlay;
  if (!first) return;
  const BmpEntry* e = table->find(first);
  if (!e) return;
  x1 = left;
  y1 = top;
  x2 = right;
  y2 = bottom;
  fixed_rows = fixed;
  bitmaps = table;
  font = text_font;
  image_x1 = image_x;
  image_y1 = image_y;
  // Relative to a row's top-left corner and inclusive: image_x 4 and width 100 give 103.
  image_x2 = int16_t(image_x + e->width - 1);
  image_y2 = int16_t(image_y + e->height - 1);
  row_pitch = pitch;
  const char* names[4] = {background, overlay, pressed_overlay, hover_overlay};
  for (int i = 0; i < 4; ++i) {
    images[i] = ImageRecord{};
    if (fits(names[i])) std::strcpy(images[i].name, names[i]);
  }
  text_colour = Colour(255, 255, 255, 255);
  text_code1 = 1;
  text_code2 = 2;
  text_code3 = 0;
  text_dx = text_dy = 0;
  pressed = drawn = 0;
  hovered_row = -1;
  draw_callback = nullptr;
  flags.enabled = enabled;
  flags.shown = shown;
  created = 1;
}

void ListBox::destroy() {
  bitmaps = nullptr;
  font = nullptr;
  items.clear();
  items.shrink_to_fit();
  // Restarts the growth steps in add, now that the storage has been given up.
  capacity = 0;
  created = 0;
}

void ListBox::set_layout(Font2D* text_font, Colour colour, int16_t code1, int16_t code2, int16_t code3,
                         int16_t dx, int16_t dy) {
  if (!created) return;
  font = text_font;
  text_colour = colour;
  text_code1 = code1;
  text_code2 = code2;
  text_code3 = code3;
  text_dx = dx;
  text_dy = dy;
}

// The index follows the order in create: background, overlay, pressed, hover. A name that does not
// fit leaves the old one in place, but the colour and codes still change.
void ListBox::set_image(int index, const char* name, Colour colour, int16_t code1, int16_t code2,
                        int16_t code3) {
  if (!created || index < 0 || index > 3) return;
  ImageRecord& r = images[index];
  if (fits(name)) std::strcpy(r.name, name);
  r.colour = colour;
  r.code1 = code1;
  r.code2 = code2;
  r.code3 = code3;
}

// Works before create as well, which does not clear the items. The answer counts from 0, one less
// than the number find gives.
int ListBox::add(const char* name) {
  if (count() == capacity) {
    capacity += GROW;
    items.reserve(size_t(capacity));
  }
  std::string s = name ? name : "";
  if (s.size() > ITEM_NAME_MAX) s.resize(ITEM_NAME_MAX);
  items.push_back(Item{s, 0});
  return count() - 1;
}

// Searches from the end, so among equal names the last added wins. The name must not be null.
int ListBox::find(const char* name) const {
  for (int i = count(); i >= 1; --i)
    if (items[size_t(i - 1)].name == name) return i;
  return 0;
}

// Later items move down by one, so numbers held by the caller shift.
void ListBox::remove(int index) {
  if (index < 1 || index > count()) return;
  items.erase(items.begin() + (index - 1));
}

std::string ListBox::item(int index) const {
  if (index < 1 || index > count()) return {};
  return items[size_t(index - 1)].name;
}

// With y1 = 10, y2 = 109 and a pitch of 30, 100 / 30 gives 3 rows. Fixed rows keep all 3 even with
// one item; otherwise the item count limits them.
int ListBox::visible_count() const {
  if (row_pitch <= 0) return 0;
  const int fit = (y2 - y1 + 1) / row_pitch;
  return fixed_rows ? fit : std::min(fit, count());
}

// Also disables the box, besides dropping the hover and item states.
void ListBox::clear_selection() {
  flags.disable();
  hovered_row = -1;
  for (Item& i : items) i.state = 0;
}

int ListBox::draw(int32_t layer, uint8_t mode) {
  if (!created) return 0;
  drawn = 0;
  if (!flags.shown) return 0;
  // A callback replaces the built-in drawing entirely; its nonzero answer counts as drawn.
  if (draw_callback) {
    if (!draw_callback(this, layer, mode)) return 0;
    drawn = 1;
    return 1;
  }
  const int rows = visible_count();
  // Bit 0 selects the pictures and bit 2 the names, so mode 5 draws both. Since drawn is reset on
  // entry, it reflects the latest call only.
  if (mode == 7 || (mode & 1)) {
    for (int i = 0; i < rows; ++i) {
      const int16_t top = int16_t(y1 + i * row_pitch);
      const ImageRecord& bg = images[BACKGROUND];
      if (bg.name[0])
        screen_2d.draw_bitmap(x1, top, layer, bg.name, bitmaps, bg.colour, Renderer2D::BLEND_NORMAL, bg.code1,
                              bg.code2, bg.code3);
      int index = OVERLAY;
      // An item may be removed between poll and draw, so the pressed look also needs the row to
      // hold an item.
      if (i == hovered_row) index = (i < count() && pressed) ? PRESSED_OVERLAY : HOVER_OVERLAY;
      const ImageRecord& ov = images[index];
      if (ov.name[0]) {
        screen_2d.draw_bitmap(int16_t(x1 + image_x1), int16_t(top + image_y1), layer, ov.name, bitmaps,
                              ov.colour, Renderer2D::BLEND_NORMAL, ov.code1, ov.code2, ov.code3);
        drawn = 1;
      }
    }
  }
  if ((mode == 7 || (mode & 4)) && font) {
    for (int i = 0; i < rows && i < count(); ++i) {
      font->draw_text(x1 + image_x1 + text_dx, y1 + image_y1 + i * row_pitch + text_dy, layer,
                      items[size_t(i)].name.c_str(), text_colour, -1, 0, text_code1, text_code2, text_code3);
      drawn = 1;
    }
  }
  return drawn;
}

// With y1 = 100 and a pitch of 20, y = 145 gives row 2 and 5 pixels within it, which is item 3 if
// the picture covers that height. Gaps between pictures hit nothing. Division rounds toward zero,
// so a point just above the box would also give row 0; hence the separate y < y1 test.
int ListBox::item_at(int x, int y) const {
  if (x < x1 + image_x1 || x > x1 + image_x2 || row_pitch <= 0) return 0;
  const int row = (y - y1) / row_pitch;
  const int within = (y - y1) % row_pitch;
  const int n = row + 1;
  if (y < y1 || n < 1 || n > count() || within < image_y1 || within > image_y2) return 0;
  return n;
}

// Answers the item number on a release over an item, -1 when a press has just begun, and 0
// otherwise.
int ListBox::poll() {
  if (!created || !flags.is_active() || !drawn) return 0;
  for (Item& i : items) i.state = 0;
  hovered_row = -1;
  const int over = item_at(mouse.x, mouse.y);
  if (over) {
    hovered_row = over - 1;
    items[size_t(over - 1)].state = STATE_HOVER | (pressed ? STATE_PRESSED : 0);
  }
  bool press_started = false;
  if (!pressed && mouse.click_count(0)) {
    const int px = mouse.press_x(0);
    // Only x is tested, so a press in the picture column counts even when it meets no item.
    if (px >= x1 + image_x1 && px <= x1 + image_x2) {
      pressed = 1;
      const int n = item_at(px, mouse.press_y(0));
      if (n) items[size_t(n - 1)].state |= STATE_PRESSED;
      press_started = true;
    }
  }
  if (pressed && mouse.released(0)) {
    // The item under the release decides, not the one pressed: pressing item 2 and letting go over
    // item 4 answers 4.
    const int n = item_at(mouse.click[0].release_x, mouse.click[0].release_y);
    if (n) {
      pressed = 0;
      return n;
    }
  }
  // Reached only without a release over an item; a press and release seen in the same poll answer
  // the item instead.
  return press_started ? -1 : 0;
}
