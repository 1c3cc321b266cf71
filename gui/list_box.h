// The list box: a column of text rows drawn over per-row bitmaps, with a hover highlight and
// click-to-pick. The list always shows its items from the first one; it does not scroll. It is polled
// and drawn by its owner every frame; a draw callback may replace its whole drawing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine3d/colour.h"
#include "gui/widget_2d.h"

class BmpRes;
class Font2D;
class ListBox;

// Replaces the list's drawing; answers non-zero when it drew.
using ListDrawCallback = int (*)(ListBox* list, int32_t layer, uint8_t mode);

class ListBox {
 public:
  static constexpr int GROW = 5;
  static constexpr int ITEM_NAME_MAX = 400;
  // Item states: bit 2 under the mouse, bit 1 being pressed.
  static constexpr int STATE_HOVER = 2;
  static constexpr int STATE_PRESSED = 1;
  // Images: row background, row overlay, hovered overlay while pressed, hovered overlay.
  enum Image { BACKGROUND = 0, OVERLAY = 1, PRESSED_OVERLAY = 2, HOVER_OVERLAY = 3 };

  struct ImageRecord {
    char name[9] = {};
    Colour colour = Colour(255, 255, 255, 255);
    int16_t code1 = 0, code2 = 0, code3 = 0;
  };
  struct Item {
    std::string name;
    int state = 0;
  };

  ListBox() = default;
  ~ListBox() { destroy(); }
  ListBox(const ListBox&) = delete;
  ListBox& operator=(const ListBox&) = delete;

  // Nothing happens without a table, without an overlay name, or when the first overlay name given
  // is not in the table; that entry's size gives the row's hit area.
  void create(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int fixed_rows, const BmpRes* bitmaps,
              Font2D* font, int16_t image_x, int16_t image_y, int16_t row_pitch, const char* background,
              const char* overlay, const char* pressed_overlay, const char* hover_overlay, uint8_t enabled,
              uint8_t shown);
  void destroy();
  void set_layout(Font2D* font, Colour colour, int16_t code1, int16_t code2, int16_t code3, int16_t text_dx,
                  int16_t text_dy);
  void set_image(int index, const char* name, Colour colour, int16_t code1, int16_t code2, int16_t code3);
  // Answers the new item's 0-based position.
  int add(const char* name);
  // 1-based index of the last item of that exact name, 0 when none.
  int find(const char* name) const;
  // 1-based; the following items move down.
  void remove(int index);
  std::string item(int index) const;
  int visible_count() const;
  int hovered() const { return hovered_row; }
  void set_draw_callback(ListDrawCallback callback) { draw_callback = callback; }
  void clear_selection();
  int draw(int32_t layer, uint8_t mode);
  // The 1-based item released over; -1 when a press started in this poll; 0 otherwise.
  int poll();

  int count() const { return int(items.size()); }

  WidgetFlags flags;
  int created = 0;
  int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  std::vector<Item> items;
  int capacity = 0;  // grows by GROW records
  int16_t image_x1 = 0, image_y1 = 0, image_x2 = 0, image_y2 = 0;
  int16_t row_pitch = 0;
  const BmpRes* bitmaps = nullptr;
  int pressed = 0;
  int drawn = 0;
  int fixed_rows = 0;
  int hovered_row = -1;
  ImageRecord images[4];
  Font2D* font = nullptr;
  Colour text_colour = Colour(255, 255, 255, 255);
  int16_t text_code1 = 1, text_code2 = 2, text_code3 = 0;
  int16_t text_dx = 0, text_dy = 0;
  ListDrawCallback draw_callback = nullptr;

 private:
  // The 1-based item under the screen point, 0 when none (outside the rows' hit areas).
  int item_at(int x, int y) const;
};
