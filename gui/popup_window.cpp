/*
 * Lays out, draws and polls a framed message with up to two buttons. create must come first, since
 * it sets the bitmap table, the buttons and the text buffer; show then sets the open bit that draw
 * and poll test and takes the frame texture. poll clears that bit when a button answers, while
 * hide also gives the texture back.
 */
#include "gui/popup_window.h"

#include <algorithm>
#include <cstring>

#include "engine3d/texture_array.h"
#include "game/display_mode.h"
#include "gui/bmp_res.h"
#include "gui/font_2d.h"
#include "gui/interface_res.h"
#include "gui/renderer_2d.h"
#include "media/mouse_key.h"

PopupWindow popup_window;

namespace {

const Colour WHITE(255, 255, 255, 255);

}  // namespace

void PopupWindow::create(int x, int y, int w, int h, int cancel, Font2D* f, int ok, int text_capacity) {
  state = 0;
  width = int16_t(std::max(w, MIN_WIDTH));
  height = int16_t(std::max(h, MIN_HEIGHT));
  x1 = int16_t(x);
  y1 = int16_t(y);
  x2 = int16_t(x + width - 1);
  y2 = int16_t(y + height - 1);
  font = f;
  table = &popup_win_res;
  cancel_enabled = uint8_t(cancel != 0);
  ok_enabled = uint8_t(ok != 0);
  // Both buttons hang off the bottom-right corner. At 0, 0 with the minimum size, x2 is 268 and y2
  // is 126, so OK sits at 197, 86 and cancel at 227, 86.
  ok_button.create(int16_t(x2 - 71), int16_t(y2 - 40), table, "OKU", "okD", "OKH", nullptr, 1, 0, 0, 1, 1, 1);
  ok_button.set_help_topic("PopUpOk");
  cancel_button.create(int16_t(x2 - 41), int16_t(y2 - 40), table, "cancelU", "cancelD", "cancelH", nullptr, 1,
                       0, 0, 1, 1, 1);
  cancel_button.set_help_topic("PopUpCan");
  if (!ok_enabled) ok_button.hide();
  if (!cancel_enabled) cancel_button.hide();
  capacity = int16_t(std::max(text_capacity, 0));
  // The extra byte holds the terminator, so a capacity of 0 still gives a valid empty string.
  buffer.assign(size_t(capacity) + 1, '\0');
}

void PopupWindow::destroy() {
  ok_button.release();
  cancel_button.release();
  release_texture();
  buffer.clear();
  font = nullptr;
}

void PopupWindow::show() {
  state |= 1;
  load_texture();
}

void PopupWindow::hide() {
  state &= uint8_t(~1);
  release_texture();
}

void PopupWindow::load_texture() {
  if (frame_texture) return;
  // The mip level setting belongs to the shared texture array, so it is put back after this one
  // fetch; otherwise later fetches would run with 1 too.
  const int32_t levels = texture_array.get_mip_levels();
  texture_array.set_mip_levels(1);
  frame_texture = texture_array.get_texture(TABLE, 1, 0);
  texture_array.set_mip_levels(levels);
}

void PopupWindow::release_texture() {
  if (!frame_texture) return;
  texture_array.release(frame_texture);
  frame_texture = nullptr;
}

void PopupWindow::set_text(const char* t) {
  if (buffer.empty() || !t) return;
  const size_t n = std::min(std::strlen(t), size_t(capacity));
  std::memcpy(buffer.data(), t, n);
  buffer[n] = '\0';
}

void PopupWindow::set_font(Font2D* f) {
  if (f) font = f;
}

void PopupWindow::set_x(int x) {
  x1 = int16_t(x);
  x2 = int16_t(x + width - 1);
}

void PopupWindow::set_y(int y) {
  y1 = int16_t(y);
  y2 = int16_t(y + height - 1);
}

void PopupWindow::place_buttons() {
  ok_button.move(int16_t(x2 - 71), int16_t(y2 - 40), -1, -1, 0);
  cancel_button.move(int16_t(x2 - 41), int16_t(y2 - 40), -1, -1, 0);
}

void PopupWindow::set_width_centred(int w) {
  width = int16_t(w);
  // With a display 800 wide, a width of 300 gives x1 250 and x2 549. The minimum from create is
  // not applied here.
  x1 = int16_t((display_mode.width - w) / 2);
  x2 = int16_t(x1 + w - 1);
  place_buttons();
}

void PopupWindow::set_height_centred(int h) {
  height = int16_t(h);
  y1 = int16_t((display_mode.height - h) / 2);
  y2 = int16_t(y1 + h - 1);
  place_buttons();
}

void PopupWindow::fit_text() {
  if (!font) return;
  int lines = 1;
  // The 40 and 80 mirror the margins in draw: 20 on each side, 20 above and 60 below the text. Set
  // the width first, because it decides the number of lines.
  font->text_width(text(), -1, width - 40, 0, 1.0f, &lines);
  set_height_centred(font->text_height(lines, 2, 1.0f) + 80);
}

void PopupWindow::draw(int32_t layer, uint8_t mode) {
  if (!is_open()) return;
  if (mode & 1) {
    auto piece = [&](const char* name, int x, int y, int right, int bottom) {
      screen_2d.draw_bitmap(int16_t(x), int16_t(y), layer, name, table, WHITE, Renderer2D::BLEND_NORMAL, 0, 0,
                            0, -1, -1, -1, -1, 0, int16_t(right), int16_t(bottom));
    };
    piece("TopLe", x1, y1, -1, -1);
    // The table sizes give each edge strip its own thickness, so it stretches only along its
    // length.
    const BmpEntry* top = table->find("TopCe");
    const BmpEntry* mid = table->find("MidLe");
    const BmpEntry* bottom = table->find("BotCe");
    piece("TopCe", x1 + LEFT, y1, x2 - RIGHT - 1, top ? y1 + top->height - 1 : -1);
    piece("TopRi", x2 - RIGHT, y1, -1, -1);
    piece("MidLe", x1, y1 + TOP, mid ? x1 + mid->width - 1 : -1, y2 - BOTTOM - 1);
    const BmpEntry* mid_right = table->find("MidRi");
    piece("MidRi", x2 - RIGHT, y1 + TOP, mid_right ? x2 - RIGHT + mid_right->width - 1 : -1, y2 - BOTTOM - 1);
    piece("Ce", x1 + LEFT, y1 + TOP, x2 - RIGHT - 1, y2 - BOTTOM - 1);
    piece("BotLe", x1, y2 - BOTTOM, -1, -1);
    piece("BotCe", x1 + LEFT, y2 - BOTTOM, x2 - RIGHT - 1, bottom ? y2 - BOTTOM + bottom->height - 1 : -1);
    piece("BotRi", x2 - RIGHT, y2 - BOTTOM, -1, -1);
  }
  ok_button.draw(layer, mode);
  cancel_button.draw(layer, mode);
  if ((mode & 4) && font)
    font->draw_wrapped_aligned(x1 + 20, y1 + 20, x2 - 20, y2 - 60, layer, text(), WHITE, 2, 0, 1, 2, 0, 1.0f,
                               1.0f, Font2D::ALIGN_CENTRE);
}

int PopupWindow::poll() {
  if (!is_open()) return NOTHING;
  // The buttons are asked before the rectangle test because they lie inside it; a press on one
  // could otherwise be answered as CLICK_INSIDE. OK goes first and wins when both fire.
  if (ok_button.poll(13, 0, -1, 0, 0, 0)) {
    state &= uint8_t(~1);  // the frame texture stays held until hide
    return OK;
  }
  if (cancel_button.poll(27, 0, -1, 0, 0, 0)) {
    state &= uint8_t(~1);
    return CANCEL;
  }
  if (mouse.click_count_in(x1, y1, x2, y2, 0) || mouse.released_in(x1, y1, x2, y2, 0)) return CLICK_INSIDE;
  return NOTHING;
}
