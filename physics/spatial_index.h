// A uniform grid of square cells over [0, width) x [0, height) that finds the integer rectangles
// overlapping a query rectangle, or nearest to a point, without testing every one. Each cell keeps
// a doubly linked list of the entries whose rectangles touch it; rectangles outside the area are
// filed in the border cells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct SpatialKey {
  int32_t value = 0;
  uint8_t kind = 0;
  bool operator==(const SpatialKey& o) const { return value == o.value && kind == o.kind; }
};

class SpatialIndex {
 public:
  SpatialIndex() = default;

  // Clears, sets the sizes and makes an empty cell table. Answers false (and stays empty) for a
  // cell size below 1 or an area that is not positive.
  bool init(int32_t width, int32_t height, int32_t cell_size);
  void clear();

  // Answers the entry's slot (1-based), or 0 for an inverted rectangle. Bounds are inclusive.
  int32_t insert(const SpatialKey& key, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  // Appends the key of every entry overlapping the rectangle (touching counts), each once; answers
  // the number appended.
  int32_t query(std::vector<SpatialKey>& out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  // Removes the entry with the key found through the rectangle's first cell; with an inverted
  // rectangle, every entry holding the key.
  void remove(const SpatialKey& key, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

  // Gives the entry with the key (found through the old rectangle's first cell, else the last
  // slot holding it) the new rectangle; an inverted new rectangle changes nothing.
  void move(const SpatialKey& key, int32_t old_x1, int32_t old_y1, int32_t old_x2, int32_t old_y2, int32_t x1,
            int32_t y1, int32_t x2, int32_t y2);

  int32_t columns() const { return columns_; }
  int32_t rows() const { return rows_; }
  int32_t cell_size() const { return cell_size_; }
  // Live entries.
  int32_t size() const { return int32_t(entries_.size()) - int32_t(free_.size()); }
  // The number of cells an entry is linked into, or 0 for a free or missing slot.
  int32_t cells_of(int32_t slot) const;
  // Whether an entry's links live outside the entry (more than four cells).
  bool links_allocated(int32_t slot) const;

 private:
  struct Range {
    int32_t cx0 = 0, cy0 = 0, cx1 = -1, cy1 = -1;
    bool valid() const { return cx1 >= cx0 && cy1 >= cy0; }
    int32_t cells() const { return (cx1 - cx0 + 1) * (cy1 - cy0 + 1); }
  };
  struct Cell {
    int32_t head = 0, tail = 0;
  };
  static constexpr int INLINE_LINKS = 4;
  struct Entry {
    SpatialKey key;
    int32_t slot = 0;  // its own number; 0 = free
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    Range range;
    int32_t next_inline[INLINE_LINKS] = {}, prev_inline[INLINE_LINKS] = {};
    std::vector<int32_t> next_heap, prev_heap;  // used when the range covers more cells
    int32_t* next() { return next_heap.empty() ? next_inline : next_heap.data(); }
    int32_t* prev() { return prev_heap.empty() ? prev_inline : prev_heap.data(); }
    const int32_t* next() const { return next_heap.empty() ? next_inline : next_heap.data(); }
    int32_t link_of(int32_t c, int32_t r) const {
      return (r - range.cy0) * (range.cx1 - range.cx0 + 1) + (c - range.cx0);
    }
  };

  Range cell_range(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  int32_t axis_cell(int32_t v, int32_t limit, int32_t count) const;
  Cell& cell(int32_t c, int32_t r) { return cells_[size_t(c) + size_t(r) * size_t(columns_)]; }
  const Cell& cell(int32_t c, int32_t r) const { return cells_[size_t(c) + size_t(r) * size_t(columns_)]; }
  Entry& entry(int32_t slot) { return entries_[size_t(slot - 1)]; }
  const Entry& entry(int32_t slot) const { return entries_[size_t(slot - 1)]; }
  int32_t find_in_cell(const SpatialKey& key, int32_t c, int32_t r) const;
  void remove_slot(int32_t slot);
  void link_slot(int32_t slot);
  void unlink_slot(int32_t slot);

  int32_t cell_size_ = 0, width_ = 0, height_ = 0, columns_ = 0, rows_ = 0;
  std::vector<Cell> cells_;
  std::vector<Entry> entries_;
  std::vector<int32_t> free_;  // freed slots, the last freed reused first
};
