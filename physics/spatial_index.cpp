/*
 * Files integer rectangles in a grid of cells so that a query walks only the lists of the cells it
 * covers. A rectangle is first turned into a clamped range of cells, which its entry stores;
 * linking and unlinking both walk that stored range, so it must not change while the entry is
 * linked. Lists are chained by 1-based slot numbers, with 0 as the end, so they survive the entry
 * vector moving its storage. Until init succeeds the ranges come out invalid and insert answers 0.
 */
#include "physics/spatial_index.h"

#include <algorithm>

bool SpatialIndex::init(int32_t width, int32_t height, int32_t cell_size) {
  clear();
  // A cell size of 0 would divide by zero in every cell lookup.
  if (cell_size < 1 || width < 1 || height < 1) return false;
  cell_size_ = cell_size;
  width_ = width;
  height_ = height;
  // Rounds up so that a partial last cell is kept: width 100 with cells of 32 gives 131 / 32 = 4
  // columns. The 64-bit sum cannot overflow for a width near the 32-bit limit.
  columns_ = int32_t((int64_t(width) + cell_size - 1) / cell_size);
  rows_ = int32_t((int64_t(height) + cell_size - 1) / cell_size);
  cells_.assign(size_t(columns_) * size_t(rows_), Cell{});
  return true;
}

void SpatialIndex::clear() {
  entries_.clear();
  free_.clear();
  cells_.clear();
  cell_size_ = width_ = height_ = columns_ = rows_ = 0;
}

// Clamps to the border cells. With limit 100, cells of 32 and 4 columns, -5 goes to cell 0, 70 to
// cell 2 and 500 to cell 3.
int32_t SpatialIndex::axis_cell(int32_t v, int32_t limit, int32_t count) const {
  if (v < 0) return 0;
  if (v >= limit) return count - 1;
  return v / cell_size_;
}

SpatialIndex::Range SpatialIndex::cell_range(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  Range r;
  // The default range ends at -1, before its start, so valid() answers false for it.
  if (x2 < x1 || y2 < y1 || cells_.empty()) return r;
  r.cx0 = axis_cell(x1, width_, columns_);
  r.cy0 = axis_cell(y1, height_, rows_);
  r.cx1 = axis_cell(x2, width_, columns_);
  r.cy1 = axis_cell(y2, height_, rows_);
  return r;
}

int32_t SpatialIndex::insert(const SpatialKey& key, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const Range range = cell_range(x1, y1, x2, y2);
  if (!range.valid()) return 0;
  int32_t slot;
  if (!free_.empty()) {
    slot = free_.back();
    free_.pop_back();
  } else {
    entries_.emplace_back();
    slot = int32_t(entries_.size());
  }
  // Taken only now, because emplace_back may move the entries and leave an earlier reference
  // dangling.
  Entry& e = entry(slot);
  e = Entry{};
  e.key = key;
  e.slot = slot;
  e.x1 = x1;
  e.y1 = y1;
  e.x2 = x2;
  e.y2 = y2;
  e.range = range;
  // The vectors must have their size before linking, since next() and prev() choose the inline
  // arrays whenever the vectors are empty.
  if (range.cells() > INLINE_LINKS) {
    e.next_heap.assign(size_t(range.cells()), 0);
    e.prev_heap.assign(size_t(range.cells()), 0);
  }
  link_slot(slot);
  return slot;
}

namespace {

bool rects_overlap(int32_t ax1, int32_t ay1, int32_t ax2, int32_t ay2, int32_t bx1, int32_t by1, int32_t bx2,
                   int32_t by2) {
  return ax1 <= bx2 && bx1 <= ax2 && ay1 <= by2 && by1 <= ay2;
}

}  // namespace

int32_t SpatialIndex::query(std::vector<SpatialKey>& out, int32_t x1, int32_t y1, int32_t x2,
                            int32_t y2) const {
  const Range q = cell_range(x1, y1, x2, y2);
  if (!q.valid()) return 0;
  int32_t added = 0;
  // An entry on columns 2 to 5 met by a query on columns 4 to 7 is reported at column 4 and passed
  // over at column 5. The rectangles are still compared, as two can share a cell without touching.
  for (int32_t r = q.cy0; r <= q.cy1; ++r) {
    for (int32_t c = q.cx0; c <= q.cx1; ++c) {
      for (int32_t s = cell(c, r).head; s;) {
        const Entry& e = entry(s);
        // An entry spanning several cells is reported from the first cell it shares with the query.
        if (c == std::max(e.range.cx0, q.cx0) && r == std::max(e.range.cy0, q.cy0) &&
            rects_overlap(e.x1, e.y1, e.x2, e.y2, x1, y1, x2, y2)) {
          out.push_back(e.key);
          ++added;
        }
        // An entry has separate neighbours in each of its cells, so the link index is worked out
        // for this cell.
        s = e.next()[e.link_of(c, r)];
      }
    }
  }
  return added;
}

// With duplicate keys the one linked earliest into this cell is found, because link_slot appends
// at the tail.
int32_t SpatialIndex::find_in_cell(const SpatialKey& key, int32_t c, int32_t r) const {
  for (int32_t s = cell(c, r).head; s;) {
    const Entry& e = entry(s);
    if (e.key == key) return s;
    s = e.next()[e.link_of(c, r)];
  }
  return 0;
}

void SpatialIndex::link_slot(int32_t slot) {
  Entry& e = entry(slot);
  int32_t* next = e.next();
  int32_t* prev = e.prev();
  std::fill(next, next + e.range.cells(), 0);
  std::fill(prev, prev + e.range.cells(), 0);
  for (int32_t r = e.range.cy0; r <= e.range.cy1; ++r) {
    for (int32_t c = e.range.cx0; c <= e.range.cx1; ++c) {
      Cell& cl = cell(c, r);
      prev[e.link_of(c, r)] = cl.tail;
      if (cl.tail) {
        Entry& t = entry(cl.tail);
        t.next()[t.link_of(c, r)] = slot;
      } else {
        cl.head = slot;
      }
      cl.tail = slot;
    }
  }
}

// Needs the range the entry was linked with. The entry's own links are left as they were, so the
// caller must reset or relink it.
void SpatialIndex::unlink_slot(int32_t slot) {
  Entry& e = entry(slot);
  int32_t* next = e.next();
  int32_t* prev = e.prev();
  for (int32_t r = e.range.cy0; r <= e.range.cy1; ++r) {
    for (int32_t c = e.range.cx0; c <= e.range.cx1; ++c) {
      const int32_t link = e.link_of(c, r);
      Cell& cl = cell(c, r);
      if (prev[link]) {
        Entry& p = entry(prev[link]);
        p.next()[p.link_of(c, r)] = next[link];
      } else {
        cl.head = next[link];
      }
      if (next[link]) {
        Entry& n = entry(next[link]);
        n.prev()[n.link_of(c, r)] = prev[link];
      } else {
        cl.tail = prev[link];
      }
    }
  }
}

void SpatialIndex::remove_slot(int32_t slot) {
  // Unlinking reads the range and links that the reset wipes. The reset also sets the slot number
  // to 0, which marks the entry as free for the scans in remove and move.
  unlink_slot(slot);
  entry(slot) = Entry{};
  free_.push_back(slot);
}

void SpatialIndex::remove(const SpatialKey& key, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const Range range = cell_range(x1, y1, x2, y2);
  if (range.valid()) {
    // Only this one cell is searched, so a rectangle whose first cell does not hold the entry
    // removes nothing.
    const int32_t slot = find_in_cell(key, range.cx0, range.cy0);
    if (slot) remove_slot(slot);
    return;
  }
  for (int32_t s = int32_t(entries_.size()); s >= 1; --s) {
    if (entry(s).slot && entry(s).key == key) remove_slot(s);
  }
}

void SpatialIndex::move(const SpatialKey& key, int32_t old_x1, int32_t old_y1, int32_t old_x2, int32_t old_y2,
                        int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const Range old_range = cell_range(old_x1, old_y1, old_x2, old_y2);
  int32_t slot = old_range.valid() ? find_in_cell(key, old_range.cx0, old_range.cy0) : 0;
  for (int32_t s = int32_t(entries_.size()); !slot && s >= 1; --s) {
    if (entry(s).slot && entry(s).key == key) slot = s;
  }
  const Range range = cell_range(x1, y1, x2, y2);
  if (!slot || !range.valid()) return;
  Entry& e = entry(slot);
  // Within the same cells the links stay right and only the rectangle changes, which also keeps
  // the entry's place in each list.
  const bool same_cells = range.cx0 == e.range.cx0 && range.cy0 == e.range.cy0 && range.cx1 == e.range.cx1 &&
                          range.cy1 == e.range.cy1;
  if (!same_cells) unlink_slot(slot);
  e.x1 = x1;
  e.y1 = y1;
  e.x2 = x2;
  e.y2 = y2;
  if (same_cells) return;
  e.range = range;
  if (range.cells() > INLINE_LINKS) {
    e.next_heap.assign(size_t(range.cells()), 0);
    e.prev_heap.assign(size_t(range.cells()), 0);
  } else {
    // Emptying the vectors switches next() and prev() back to the inline arrays.
    e.next_heap.clear();
    e.prev_heap.clear();
  }
  link_slot(slot);
}

int32_t SpatialIndex::cells_of(int32_t slot) const {
  if (slot < 1 || slot > int32_t(entries_.size()) || !entry(slot).slot) return 0;
  return entry(slot).range.cells();
}

bool SpatialIndex::links_allocated(int32_t slot) const {
  // cells_of comes first because it checks the slot's bounds before entry() indexes with it.
  return cells_of(slot) > 0 && !entry(slot).next_heap.empty();
}
