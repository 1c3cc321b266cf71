// The combo box: picks one of a list of named values (items numbered from 1, 0 none).
// Type 2, the value picker: a 465 x 53 plate showing the selected item's name, with a left and a
// right arrow that step to the previous or next item, wrapping around. Types 0 and 1, the drop-down:
// a head button showing the selection and, while open, a list box below it to pick from (small and
// large skins of the table "COMMELE").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/widget_2d.h"

class BmpRes;
class Button2D;
class Font2D;
class ListBox;

class ComboBox : public Widget2D {
 public:
  static constexpr int SMALL_DROP_DOWN = 0;
  static constexpr int LARGE_DROP_DOWN = 1;
  static constexpr int VALUE_PICKER = 2;
  static constexpr int ITEM_NAME_MAX = 400;

  ComboBox() = default;
  ~ComboBox() override;
  ComboBox(const ComboBox&) = delete;
  ComboBox& operator=(const ComboBox&) = delete;

  void create(int16_t x, int16_t y, int type, uint8_t enabled, uint8_t shown);
  void destroy();
  int add_item(const char* name);
  void remove_item(int index);
  int find_item(const char* name) const;
  std::string item_name(int index) const;
  int item_count() const;
  void select(int index);
  void set_highlight(int on);
  // Value picker: with `on` false the arrows are dimmed and step nowhere.
  void set_arrows_enabled(bool on);
  // Value picker: 1 the left arrow stepped back, 2 the right arrow forward, 0 nothing. Drop-down: 1
  // when it acted.
  int poll();
  void draw(int32_t layer, uint8_t mode);
  // Moves the picker's plate and arrows with the box and gives them its alpha.
  void layout() override;

  int created = 0;
  int type = VALUE_PICKER;
  int last_x = 0, last_y = 0;
  int selected = 0;
  const BmpRes* bitmaps = nullptr;
  Font2D* font = nullptr;
  Button2D* head = nullptr;
  Button2D* left = nullptr;
  Button2D* right = nullptr;
  Button2D* plate = nullptr;
  std::vector<std::string> items;
  uint8_t highlight = 0;
  ListBox* list = nullptr;
  int open = 0;
};
