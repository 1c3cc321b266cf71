/*
 * Builds, draws and polls a selection box made of smaller widgets: a plate with two arrow buttons
 * for the value picker, or a head button with a list for the drop-downs. The picker keeps its
 * names in items and the drop-downs keep them in the list, so the item methods branch on type.
 * select records the chosen number and copies its name into the caption of the plate or head,
 * which the draw callbacks then paint. Until create has run, the item methods, poll and draw do
 * nothing. After the box moves, layout must run, because the picker's buttons hold positions of
 * their own.
 */
#include "gui/combo_box.h"

#include "gui/bmp_res.h"
#include "gui/button_2d.h"
#include "gui/font_2d.h"
#include "gui/interface_res.h"
#include "gui/list_box.h"
#include "gui/renderer_2d.h"
#include "media/mouse_key.h"

namespace {

constexpr uint32_t WHITE_ARGB = 0xFFFFFFFF;

Colour white_alpha(float alpha) {
  return Colour(255, 255, 255, uint8_t(255.0f * alpha));
}

bool mouse_over(const Button2D& b) {
  return mouse.is_mouse_in(b.x1, b.y1, b.x2, b.y2) != 0;
}

// The value picker's plate: lit while highlighted, pressed or under the mouse.
int draw_plate(Button2D* b, int32_t layer, uint8_t mode) {
  // Plate and caption are drawn together, in mode 7 or in a pass whose picture bit is clear; a
  // pass of mode 1 alone draws nothing here.
  if (mode != 7 && (mode & 1)) return 0;
  const bool lit = b->flags.enabled && (b->highlight || b->down || mouse_over(*b));
  const Colour c = white_alpha(b->alpha);
  screen_2d.draw_bitmap(b->x1, b->y1, layer, lit ? "PAGE_OV" : "PAGE_OT", b->table, c,
                        Renderer2D::BLEND_NORMAL, 0, 2, 0);
  if (b->caption[0] && b->font) {
    // The width is measured in the font that select gives the plate, so the text centres. With x1
    // 100, x2 564 and a width of 64 it starts at 100 + 232 - 32 = 300, or at 301 while pressed.
    const int w = font_goudy14_22_white.text_width(b->caption);
    const int shift = b->down ? 1 : 0;
    b->font->draw_text(b->x1 + (b->x2 - b->x1) / 2 - w / 2 + shift, b->y1 + 13 + shift, layer, b->caption, c);
  }
  return 1;
}

// The drop-down head: image 0, 2 under the mouse, 1 under the mouse while pressed.
int draw_head(Button2D* b, int32_t layer, uint8_t) {
  const bool over = mouse_over(*b);
  // The numbers index images by Button2D::State. A press dragged off the head shows the resting
  // picture, while the caption keeps its pressed font until down clears.
  const int image = over ? (b->down ? 1 : 2) : 0;
  const char* name = b->images[image].name;
  if (name[0])
    screen_2d.draw_bitmap(b->x1, b->y1, layer, name, b->table, white_alpha(b->alpha),
                          Renderer2D::BLEND_NORMAL, 0, 2, 0, -1, -1, -1, -1, 0, b->x2, b->y2);
  if (b->caption[0]) {
    Font2D& f = b->down ? font_goudy12_18_yellow : font_goudy12_18_black;
    f.draw_text(b->x1 + b->down_offset_x, b->y1 + b->down_offset_y, layer, b->caption, white_alpha(b->alpha));
  }
  return 1;
}

// The drop-down list: overlays under the row backgrounds, then the names.
int draw_list(ListBox* l, int32_t layer, uint8_t) {
  const Colour white(255, 255, 255, 255);
  const int rows = l->visible_count();
  for (int i = 0; i < rows; ++i) {
    const int16_t top = int16_t(l->y1 + i * l->row_pitch);
    int index = ListBox::OVERLAY;
    // The pressed overlay needs a row that holds an item; an empty hovered row gets the hover
    // overlay even during a press.
    if (i == l->hovered_row)
      index = (i < l->count() && l->pressed) ? ListBox::PRESSED_OVERLAY : ListBox::HOVER_OVERLAY;
    const ListBox::ImageRecord& ov = l->images[index];
    if (ov.name[0])
      screen_2d.draw_bitmap(int16_t(l->x1 + l->image_x1), int16_t(top + l->image_y1), layer, ov.name,
                            l->bitmaps, white, Renderer2D::BLEND_NORMAL, 0, 0, 0);
    const ListBox::ImageRecord& bg = l->images[ListBox::BACKGROUND];
    if (bg.name[0])
      screen_2d.draw_bitmap(l->x1, top, layer, bg.name, l->bitmaps, white, Renderer2D::BLEND_NORMAL, 0, 0, 0);
  }
  for (int i = 0; i < rows && i < l->count(); ++i) {
    Font2D& f = l->items[size_t(i)].state == 3 ? font_goudy12_18_yellow : font_goudy12_18_black;
    f.draw_text(l->x1 + l->image_x1 + l->text_dx, l->y1 + l->image_y1 + i * l->row_pitch + l->text_dy, layer,
                l->items[size_t(i)].name.c_str(), white, -1, 0, 0, 0, 0);
  }
  return 1;
}

// A value picker's arrow; one that steps nowhere shows its resting picture dimmed.
void draw_arrow(Button2D& b, int32_t layer, uint8_t mode) {
  if (b.flags.enabled) {
    b.draw(layer, mode);
    return;
  }
  constexpr float DIMMED = 0.35f;
  const ButtonImage& image = b.images[Button2D::UP];
  if (!b.flags.shown || !(mode & 1) || !image.name[0] || !b.table) return;
  Colour c = image.colour;
  // The dimming multiplies with the button's alpha: an image alpha of 255 at full button alpha
  // gives 255 * 0.35 = 89 after truncation.
  c.a = uint8_t(float(c.a) * b.alpha * DIMMED);
  screen_2d.draw_bitmap(b.x1, b.y1, layer, image.name, b.table, c, Renderer2D::BLEND_NORMAL, image.code1,
                        image.code2, image.code3, -1, -1, -1, -1, 0, b.x2, b.y2);
}

}  // namespace

ComboBox::~ComboBox() {
  destroy();
}

void ComboBox::create(int16_t x, int16_t y, int kind, uint8_t enabled, uint8_t shown) {
  // Lets create run again on a live box without leaking its widgets. The selected number survives
  // this.
  destroy();
  x1 = x;
  y1 = y;
  last_x = x;
  last_y = y;
  type = kind;
  bitmaps = kind == VALUE_PICKER ? &common_element_2_interface_res : &common_element_interface_res;
  font = &font_testfont;
  flags.scale_to_screen = 0;
  if (kind == VALUE_PICKER) {
    left = new Button2D;
    left->create(int16_t(x + 35), int16_t(y + 11), bitmaps, "aw_l_ot", "aw_l_dw", "aw_l_ov", nullptr, 1, 0, 0,
                 1, 1, 1);
    right = new Button2D;
    right->create(int16_t(x + 390), int16_t(y + 11), bitmaps, "aw_r_ot", "aw_r_dw", "aw_r_ov", nullptr, 1, 0,
                  0, 1, 1, 1);
    plate = new Button2D;
    plate->create_custom(x, y, int16_t(x + 464), int16_t(y + 52), draw_plate, 1, 0, 0, 1, 1, 1);
    // create_custom takes no bitmap table, but draw_plate reads its pictures from the button's
    // table.
    plate->table = bitmaps;
    x2 = int16_t(x + 464);
    y2 = int16_t(y + 52);
  } else {
    const bool small = kind == SMALL_DROP_DOWN;
    head = new Button2D;
    head->create(int16_t(x + (small ? 4 : 2)), int16_t(y + (small ? 4 : 2)), bitmaps,
                 small ? "scmc_out" : "lcm_out", small ? "scmc_dw" : "lcm_dw", small ? "scmc_ov" : "lcm_ov",
                 nullptr, 1, 0, 0, 1, 1, 1);
    head->set_draw_callback(draw_head);
    list = new ListBox;
    list->create(x, int16_t(y + 30), int16_t(x + 100), int16_t(y + 300), 0, bitmaps, font, small ? 4 : 2, 2,
                 28, small ? "soptbox" : "loptbox", small ? "sopt_out" : "lopt_out",
                 small ? "sopt_dw" : "lopt_dw", small ? "sopt_ov" : "lopt_ov", 1, 1);
    list->set_draw_callback(draw_list);
    list->set_layout(&font_goudy12_18_black, Colour(255, 255, 255, 255), 0, 0, 0, 6, 6);
    open = 0;
  }
  created = 1;
  // created has to be set before this, or select would store the number and leave the caption
  // alone. A number chosen before create is applied here; the picker has no items yet, so its
  // caption starts blank.
  select(selected);
  flags.enabled = enabled;
  flags.shown = shown;
}

void ComboBox::destroy() {
  bitmaps = nullptr;
  font = nullptr;
  delete head;
  delete list;
  delete left;
  delete right;
  delete plate;
  // set_highlight and set_arrows_enabled test these pointers, and a second destroy then deletes
  // only null.
  head = left = right = plate = nullptr;
  list = nullptr;
  items.clear();
  open = 0;
  created = 0;
}

int ComboBox::item_count() const {
  if (!created) return 0;
  return type == VALUE_PICKER ? int(items.size()) : list->count();
}

int ComboBox::add_item(const char* name) {
  if (!created) return 0;
  std::string s = name ? name : "";
  if (s.size() > ITEM_NAME_MAX) s.resize(ITEM_NAME_MAX);
  if (type == VALUE_PICKER) {
    items.push_back(s);
    if (selected == 0) selected = int(items.size());
    return int(items.size());
  }
  // The list's answer is raised by one to give a number counted from 1. An item added while
  // nothing is selected becomes the selection.
  const int n = list->add(s.c_str()) + 1;
  if (selected == 0) select(n);
  return n;
}

void ComboBox::remove_item(int index) {
  if (!created) return;
  if (type == VALUE_PICKER) {
    if (index < 1 || index > int(items.size())) return;
    items.erase(items.begin() + (index - 1));
    if (items.empty()) items.shrink_to_fit();
    return;
  }
  list->remove(index);
  if (index == selected) select(0);
}

int ComboBox::find_item(const char* name) const {
  if (!created) return 0;
  if (type != VALUE_PICKER) return list->find(name);
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i] == name) return int(i + 1);
  return 0;
}

std::string ComboBox::item_name(int index) const {
  if (!created) return {};
  if (type != VALUE_PICKER) return list->item(index);
  if (index < 1 || index > int(items.size())) return {};
  return items[size_t(index - 1)];
}

void ComboBox::select(int index) {
  // The number is stored before the created test and without a range check, so a selection can be
  // made ahead of create.
  selected = index;
  if (!created) return;
  const std::string name = item_name(index);
  if (type == VALUE_PICKER)
    plate->set_caption(name.c_str(), &font_goudy14_22_white, WHITE_ARGB, 0, 0, 0, 0, 0);
  else
    head->set_caption(name.c_str(), &font_goudy12_18_black, WHITE_ARGB, 0, 0, 0, 6, 4);
}

void ComboBox::set_highlight(int on) {
  highlight = uint8_t(on > 0);
  if (plate) plate->highlight = highlight;
}

void ComboBox::layout() {
  if (!created) return;
  if (type == VALUE_PICKER) {
    // The buttons get only the difference since the last call, as a relative move. If x1 goes from
    // 100 to 110 they shift by 10 and last_x becomes 110, so a repeated call moves nothing.
    const int dx = x1 - last_x, dy = y1 - last_y;
    for (Button2D* b : {plate, left, right}) {
      if (dx || dy) b->move(int16_t(dx), int16_t(dy), int16_t(dx), int16_t(dy), 1);
      b->alpha = alpha;
    }
  }
  last_x = x1;
  last_y = y1;
}

void ComboBox::set_arrows_enabled(bool on) {
  if (type != VALUE_PICKER || !left || !right) return;
  left->flags.enabled = right->flags.enabled = on ? 1 : 0;
}

int ComboBox::poll() {
  if (!created) return 0;
  if (type == VALUE_PICKER) {
    const int n = int(items.size());
    if (left->poll(0, 0, -1, 0, 0, 0)) {
      // Stepping wraps at both ends: with three items, left goes from 1 (or 0, none) to 3, and
      // right from 3 to 1. With no items the arrow still answers, but select is skipped.
      if (n) select(selected < 2 ? n : selected - 1);
      return 1;
    }
    if (right->poll(0, 0, -1, 0, 0, 0)) {
      if (n) select(selected >= n ? 1 : selected + 1);
      return 2;
    }
    return 0;
  }
  if (head->poll(0, 0, -1, 0, 0, 0)) {
    open = !open;
    list->pressed = 0;
    return 1;
  }
  // While the head is held the list is left alone. Otherwise the press on the head could reach the
  // outside-click test below and close the list, and the release would toggle it open again.
  if (head->down || !open) return 0;
  const int answer = list->poll();
  if (answer == -1) return 1;
  if (answer > 0) {
    open = 0;
    list->pressed = 0;
    select(answer);
    return 1;
  }
  // A mouse event that the list did not take closes it and keeps the selection.
  if (mouse.has_mouse_event()) {
    open = 0;
    list->pressed = 0;
  }
  return 0;
}

void ComboBox::draw(int32_t layer, uint8_t mode) {
  if (!created || !flags.shown) return;
  if (type == VALUE_PICKER) {
    plate->draw(layer, mode);
    draw_arrow(*left, layer, mode);
    draw_arrow(*right, layer, mode);
    return;
  }
  head->draw(layer, mode);
  const bool small = type == SMALL_DROP_DOWN;
  const Colour white(255, 255, 255, 255);
  screen_2d.draw_bitmap(int16_t(last_x), int16_t(last_y), layer, small ? "scmc_con" : "lcm_con", bitmaps,
                        white, Renderer2D::BLEND_NORMAL, 0, 2, 0);
  std::string arrow = open ? "sbup_" : "sbdw_";
  // The picture name is built from two parts: a closed box under the mouse gives "sbdw_ov", an
  // open one with the head pressed "sbup_dw".
  arrow += head->down ? "dw" : mouse_over(*head) ? "ov" : "out";
  screen_2d.draw_bitmap(int16_t(head->x1 + (small ? 226 : 284)), head->y1, layer, arrow.c_str(), bitmaps,
                        white, Renderer2D::BLEND_NORMAL, 0, 2, 0);
  if (open) list->draw(layer, mode);
}
