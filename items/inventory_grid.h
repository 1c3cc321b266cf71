// A bag of carried items laid out on a grid of cells: every stored entry covers a rectangle as wide
// and as high as its item type at a fixed column and row, and entries of one stack are topped up to
// the type's stack maximum. Slot numbers are 1-based and stay valid while other slots come and go
// (a removed slot's number goes to the next new slot). The grid has pages, but only page 0 is
// searched and shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "items/item_entry.h"

struct ItemSlot {
  static constexpr uint32_t RECORD_SIZE = 24;

  ItemEntry entry;
  uint8_t width = 0, height = 0;  // cells, the type's size when placed
  uint8_t page = 0, column = 0, row = 0;
  uint8_t in_use = 0;  // the slot's own number (low 8 bits) while used, 0 when free

  void write(uint8_t* out) const;
  void read(const uint8_t* in);
};

class InventoryGrid {
 public:
  // The page map keeps slot numbers in single bytes.
  static constexpr int MAX_SLOTS = 255;

  void alloc_pages(int32_t page_count, int32_t column_count, int32_t row_count);
  void free_pages();

  // The record of a 1-based slot number; null outside 1..slot_count.
  ItemSlot* operator[](int32_t slot);
  const ItemSlot* operator[](int32_t slot) const;
  int32_t slot_count() const { return int32_t(slots_.size()); }
  bool is_empty_slot(int32_t slot) const;
  // The last-numbered used slot covering the cell, 0 for none.
  int32_t slot_at_cell(int32_t column, int32_t row) const;
  // The rectangle lies inside the grid and each of its cells is free or covered by `ignore`.
  bool cells_free(int32_t width, int32_t height, int32_t page, int32_t column, int32_t row,
                  int32_t ignore) const;
  // The first place, row by row from the top and each row left to right, where the rectangle fits.
  bool find_free(int32_t width, int32_t height, int32_t* page, int32_t* column, int32_t* row,
                 int32_t ignore) const;
  // A zero-filled slot covering the rectangle; answers its number, 0 when the grid has no number
  // left.
  int32_t new_slot(int32_t width, int32_t height, int32_t page, int32_t column, int32_t row);

  // Stores as much of `count` as fits and leaves the rest in it. Without force, an amount that
  // cannot all be stored changes nothing and answers false; a type id below 1 answers false.
  bool add_item(int16_t type, int16_t level, int32_t& count, int32_t owner_value, int32_t owner_reference,
                int32_t owner_extra, bool force);
  // Tops up the stack's slots and puts the rest, unsplit, at the cell.
  void put_at(int16_t type, int16_t level, int32_t count, int32_t owner_value, int32_t owner_reference,
              int32_t owner_extra, int32_t page, int32_t column, int32_t row);
  void remove(int32_t slot);
  // The highest-numbered used slot holding the type, 0 for none.
  int32_t find_item(int16_t type) const;
  int32_t count_of_class(int32_t class_id) const;
  int32_t count_item(int16_t type) const;
  // Takes `count` units of the type out, highest slot number first; a count below 1 removes every
  // slot of the type.
  void remove_item(int16_t type, int32_t count);
  void copy_from(const InventoryGrid& other);

  // The free room of the used slots of one stack.
  int32_t stack_room(int16_t type, int32_t owner_value, int32_t owner_reference) const;

  int32_t pages() const { return pages_; }
  int32_t columns() const { return columns_; }
  int32_t rows() const { return rows_; }
  // Page-map byte of a cell of page 0 (no range test: the caller keeps inside the grid).
  uint8_t cell(int32_t column, int32_t row) const {
    return page_map_[std::size_t(row) * std::size_t(columns_) + std::size_t(column)];
  }
  uint8_t& cell(int32_t column, int32_t row) {
    return page_map_[std::size_t(row) * std::size_t(columns_) + std::size_t(column)];
  }
  // Slot numbers given back, the next new slot takes the last one.
  const std::vector<int32_t>& free_slots() const { return free_slots_; }

  // For the stored form: every record as it is (free ones zero-filled), and the free list.
  std::vector<ItemSlot>& records() { return slots_; }
  std::vector<int32_t>& free_list() { return free_slots_; }

 private:
  void mark(const ItemSlot& s, uint8_t value);

  int32_t pages_ = 0, columns_ = 0, rows_ = 0;
  std::vector<uint8_t> page_map_;
  std::vector<ItemSlot> slots_;
  std::vector<int32_t> free_slots_;
};
