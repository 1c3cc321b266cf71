/*
 * Lays out and draws a framed question box and reports which of its buttons fired. A caller sets
 * the title, text, size and button mask, then calls draw_frame and input each frame; the layout is
 * worked out anew on each draw. draw_frame also moves the buttons, which build creates at 0, 0, so
 * it has to run before input can find them in place. The single instance is shared, so settings
 * left by one caller stay until the next one replaces them.
 */
#include "screens/generic_popup_interface.h"

#include <algorithm>
#include <cstdio>

#include "engine3d/colour.h"
#include "engine3d/texture_array.h"
#include "foundation/text_interf.h"
#include "game/display_mode.h"
#include "gui/bmp_res.h"
#include "gui/font_2d.h"
#include "gui/interface_res.h"
#include "gui/renderer_2d.h"
#include "media/mouse_key.h"

GenericPopupInterface generic_popup_interface;

namespace {

using G = GenericPopupInterface;

const Colour WHITE(255, 255, 255, 255);
constexpr int TITLE_WRAP = 360;
constexpr int MARGIN = 96;  // both corners' width

// A piece at (x, y) stretched to (right, bottom); `cut_columns` / `cut_rows` limit the source to that
// many columns or rows (0: all). A piece turned a quarter has its cut on the other side.
void piece(int layer, const char* name, int x, int y, int right, int bottom, int cut_columns, int cut_rows) {
  const BmpEntry* e = generic_popup_interface_res.find(name);
  if (!e) return;
  // The cuts arrive in screen directions but apply to the source, so an odd number of quarter
  // turns swaps them.
  if (e->turns & 1) std::swap(cut_columns, cut_rows);
  const int w = e->x1 >= 0 && e->x2 >= e->x1 ? e->x2 - e->x1 + 1 : e->width;
  const int h = e->y1 >= 0 && e->y2 >= e->y1 ? e->y2 - e->y1 + 1 : e->height;
  const bool cut_x = cut_columns > 0 && cut_columns<w, cut_y = cut_rows> 0 && cut_rows < h;
  screen_2d.draw_bitmap(int16_t(x), int16_t(y), layer, name, &generic_popup_interface_res, WHITE,
                        Renderer2D::BLEND_NORMAL, 0, 2, 0, int16_t(cut_x ? 0 : -1), int16_t(cut_y ? 0 : -1),
                        int16_t(cut_x ? cut_columns - 1 : -1), int16_t(cut_y ? cut_rows - 1 : -1), 0,
                        int16_t(right), int16_t(bottom));
}

// Line count and width of a text wrapped at `wrap` pixels.
int wrapped_lines(const Font2D& font, const char* text, int wrap, int* widest) {
  int lines = 0;
  const int w = font.text_width(text, -1, wrap, 0, 1.0f, &lines);
  if (widest) *widest = w;
  // At least one line is reported, so the height sums never see zero lines.
  return std::max(lines, 1);
}

// The pressed look wins over the hover look, and a pressed caption moves one pixel right and down.
int draw_popup_button(Button2D* b, int32_t layer, uint8_t) {
  const char* image = b->down ? "b_dw" : "b_ot";
  if (!b->down && mouse.is_mouse_in(b->x1, b->y1, b->x2, b->y2)) image = "b_ov";
  screen_2d.draw_bitmap(b->x1, b->y1, layer, image, &generic_popup_interface_res, WHITE,
                        Renderer2D::BLEND_NORMAL, 0, 2, 0);
  if (b->caption[0] && b->font) {
    const int o = b->down ? 1 : 0;
    b->font->draw_text_centred(b->x1 + o, b->y1 + o, b->x2 + o, b->y2 + o, layer, b->caption, WHITE);
  }
  return 1;
}

}  // namespace

int G::buttons_in(int mask) {
  return ((mask & OK) ? 1 : 0) + ((mask & CANCEL) ? 1 : 0) + ((mask & THIRD) ? 1 : 0);
}

// One button needs 172 + 96 = 268 pixels, two need 189 * 2 - 17 + 96 = 457 and three need 646. The
// last gap is taken off because gaps lie only between buttons.
int G::minimum_width(int mask) {
  const int n = buttons_in(mask);
  return (n == 0 ? 0 : (BUTTON_WIDTH + BUTTON_GAP) * n - BUTTON_GAP) + MARGIN;
}

void GenericPopupInterface::build() {
  Button2D* buttons[3] = {&ok_button, &cancel_button, &third_button};
  const char* captions[3] = {text_interf.get_text("G_POPUP", 1), text_interf.get_text("G_POPUP", 2),
                             text_interf.get_text("G_POPUP", 3)};
  for (int i = 0; i < 3; ++i) {
    Button2D& b = *buttons[i];
    // If the button cannot be created from its bitmaps, a plain rectangle of the usual width
    // stands in, and it still gets the same callback and caption.
    if (!b.create(0, 0, &generic_popup_interface_res, "b_ot", "b_dw", "b_ov", nullptr, 1, 0, 0, 1, 1, 1))
      b.create_rect(0, 0, BUTTON_WIDTH - 1, 35, 1, 0, 0, 1, 1);
    b.set_draw_callback(draw_popup_button);
    b.set_caption(captions[i], &font_goudy14_22_white, 0xFFFFFFFFu, 0, 2, 0, 1, 1);
  }
  width = height = -1;
  title_font = text_font = &font_goudy14_22_white;
}

void GenericPopupInterface::free() {
  unload_images();
  ok_button.release();
  cancel_button.release();
  third_button.release();
}

void GenericPopupInterface::load_images() {
  // Callers may ask repeatedly; the texture is taken once, so the one release in unload_images
  // balances it.
  if (texture) return;
  const int32_t mip_levels = texture_array.get_mip_levels();
  // The mip-level count is shared by all texture loads, so the old value is put back straight
  // after this one.
  texture_array.set_mip_levels(1);
  texture = texture_array.get_texture("GPOPUP", 1, 0);
  texture_array.set_mip_levels(mip_levels);
}

void GenericPopupInterface::unload_images() {
  if (texture) texture_array.release(texture);
  texture = nullptr;
}

// Longer titles are cut to 63 characters, null becomes an empty title and a null font selects the
// default.
void GenericPopupInterface::set_title(const char* value, Font2D* font) {
  std::snprintf(title, sizeof title, "%s", value ? value : "");
  title_font = font ? font : &font_goudy14_22_white;
}

void GenericPopupInterface::set_text(const char* value, Font2D* font) {
  std::snprintf(text, sizeof text, "%s", value ? value : "");
  text_font = font ? font : &font_goudy14_22_white;
}

// The height adds up the same gaps that the drawing below uses. With 20-pixel lines, one title
// line, three text lines and buttons it is 48 + 40 + 64 + 20 + 36 = 208; the text then runs from y
// + 64 to y + 128, which is exactly the limit y + h - 80.
int GenericPopupInterface::draw_frame(int layer, int x, int y) {
  Font2D& tf = title_font ? *title_font : font_goudy14_22_white;
  Font2D& xf = text_font ? *text_font : font_goudy14_22_white;
  int w = width, h = height;
  int title_height = 0;
  // One automatic side is enough to have the height worked out again, even if a height was set. A
  // fixed width too small for the buttons is raised and stored back; the other results stay local,
  // so -1 remains in force for the next draw.
  if (w == -1 || h == -1) {
    if (w != -1 && w < minimum_width(button_mask)) w = width = int16_t(minimum_width(button_mask));
    h = 48;
    if (title[0]) {
      int widest = 0;
      const int lines = wrapped_lines(tf, title, w == -1 ? TITLE_WRAP : w - MARGIN, &widest);
      if (w == -1) w = widest + MARGIN;
      title_height = lines * tf.line_height() + (lines - 1) * 2;
      h += title_height + 20;
    } else if (w == -1) {
      w = STANDARD_WIDTH;
    }
    if (text[0]) {
      const int lines = wrapped_lines(xf, text, w - MARGIN, nullptr);
      h += lines * (xf.line_height() + 2) - 2;
      if (button_mask) h += 20;
    }
    if (button_mask) h += 36;
    w = std::max(w, MARGIN);
    // Below 96 pixels the opposite corners would overlap.
    h = std::max(h, MARGIN);
  } else if (title[0]) {
    const int lines = wrapped_lines(tf, title, w - MARGIN, nullptr);
    title_height = lines * tf.line_height() + (lines - 1) * 2;
  }
  // As -1 means centred, it cannot serve as a real coordinate.
  if (x == -1) x = (display_mode.width - w) / 2;
  if (y == -1) y = (display_mode.height - h) / 2;
  last_x = x, last_y = y, last_width = w, last_height = h;

  const int r = x + w - CORNER, b = y + h - CORNER;
  const int span_x = w - MARGIN, span_y = h - MARGIN;
  piece(layer, "FRAME_TL", x, y, -1, -1, 0, 0);
  piece(layer, "FRAME_T", x + CORNER, y, r - 1, y + CORNER - 1, span_x, 0);
  piece(layer, "FRAME_TR", r, y, -1, -1, 0, 0);
  piece(layer, "FRAME_L", x, y + CORNER, x + CORNER - 1, b - 1, 0, span_y);
  piece(layer, "FRAME_C", x + CORNER, y + CORNER, r - 1, b - 1, 0, 0);
  piece(layer, "FRAME_R", r, y + CORNER, r + CORNER - 1, b - 1, 0, span_y);
  piece(layer, "FRAME_BL", x, b, -1, -1, 0, 0);
  piece(layer, "FRAME_B", x + CORNER, b, r - 1, b + CORNER - 1, span_x, 0);
  piece(layer, "FRAME_BR", r, b, -1, -1, 0, 0);

  int ty = y + 24;
  const int bar_height = [] {
    const BmpEntry* e = generic_popup_interface_res.find("GOLDBAR");
    return e ? e->height : 4;
  }();
  if (title[0]) {
    tf.draw_wrapped_aligned(x + CORNER, ty, x + w - CORNER, ty + title_height, layer, title, WHITE, 2, 0, 0,
                            2, 0, 1.0f, 1.0f, Font2D::ALIGN_CENTRE);
    ty += title_height;
    if (button_mask) piece(layer, "GOLDBAR", x + CORNER, ty + 8, r - 1, ty + 8 + bar_height - 1, span_x, 0);
    ty += 20;
  }
  if (text[0]) {
    const int bottom = button_mask ? y + h - 80 : y + h - 60;
    xf.draw_wrapped_aligned(x + CORNER, ty, x + w - CORNER, bottom, layer, text, WHITE, 2, 0, 0, 2, 0, 1.0f,
                            1.0f, Font2D::ALIGN_CENTRE);
  }
  const int by = y + h - 60;
  if (title[0] && button_mask)
    piece(layer, "GOLDBAR", x + CORNER, by - 12, r - 1, by - 12 + bar_height - 1, span_x, 0);
  // k counts only the buttons drawn, so OK with THIRD sits side by side without a hole: for n = 2
  // the columns are 284 + 47 = 331 and 520.
  const int n = buttons_in(button_mask);
  Button2D* buttons[3] = {&ok_button, &cancel_button, &third_button};
  const int bits[3] = {OK, CANCEL, THIRD};
  int k = 0;
  for (int i = 0; i < 3; ++i) {
    if (!(button_mask & bits[i])) continue;
    Button2D& button = *buttons[i];
    // Fixed screen columns, centred on a 1024-pixel-wide screen.
    button.move(int16_t(284 + (473 - 189 * n) / 2 + 189 * k), int16_t(by), -1, -1, 0);
    button.draw(layer, 7);
    ++k;
  }
  return k;
}

// Overwrites the size, text font and title of the last caller but keeps the text and button mask.
// With two buttons draw_frame raises the width from 456 to 457.
void GenericPopupInterface::draw() {
  width = STANDARD_WIDTH;
  height = -1;
  text_font = &font_goudy14_22_white;
  title[0] = '\0';
  draw_frame(1, -1, -1);
}

// The first button that fires wins, in the order OK, cancel, third. result keeps its old value
// when nothing fires, so read it only after a 1.
int GenericPopupInterface::input() {
  if ((button_mask & OK) && ok_button.poll(KEY_ENTER, 0, -1, 0, 0, 0) != Button2D::NOTHING) {
    result = OK;
    return 1;
  }
  if ((button_mask & CANCEL) && cancel_button.poll(KEY_ESCAPE, 0, -1, 0, 0, 0) != Button2D::NOTHING) {
    result = CANCEL;
    return 1;
  }
  if ((button_mask & THIRD) && third_button.poll(0, 0, -1, 0, 0, 0) != Button2D::NOTHING) {
    result = THIRD;
    return 1;
  }
  return 0;
}
