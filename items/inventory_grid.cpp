/*
 * Stores carried items as numbered slot records and mirrors them in a byte map, where each cell
 * holds the number of the slot covering it, or 0. new_slot() and remove() are the pair that keep
 * the records, the map and the list of free numbers in step. Adding items first tops up matching
 * stacks and only then places new slots where find_free() or the caller says. Searches that walk
 * the slots from the highest number down fix which stack is filled or emptied first.
 */
#include "items/inventory_grid.h"

#include <algorithm>
#include <climits>

#include "data/item_res.h"
#include "foundation/byte_io.h"

namespace {

// The cells an item type covers; false for an unknown type. A size below 1 counts as 1 so that
// every stored entry covers at least its own cell.
bool item_size(int16_t type, int32_t* width, int32_t* height) {
  const ItemInfo* info = item_res[type];
  if (!info) return false;
  *width = std::max<int32_t>(1, info->width);
  *height = std::max<int32_t>(1, info->height);
  return true;
}

int32_t stack_max(int16_t type) {
  const ItemInfo* info = item_res[type];
  return info ? info->stack_max : 0;
}

// Clamps instead of wrapping: 40000 becomes 32767, where a plain cast would turn it negative and
// so into a single piece.
int16_t small(int64_t v) {
  return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

int32_t saturate(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// A single piece (negative count) is one unit.
int32_t units_of(const ItemEntry& e) {
  return e.count < 0 ? 1 : e.count;
}

}  // namespace

// The six place bytes follow the entry, and read() must take them in the same order.
void ItemSlot::write(uint8_t* out) const {
  entry.write(out);
  const uint8_t place[6] = {width, height, page, column, row, in_use};
  std::copy(place, place + 6, out + ItemEntry::RECORD_SIZE);
}

void ItemSlot::read(const uint8_t* in) {
  entry.read(in);
  const uint8_t* p = in + ItemEntry::RECORD_SIZE;
  width = p[0];
  height = p[1];
  page = p[2];
  column = p[3];
  row = p[4];
  in_use = p[5];
}

// Columns and rows are limited to 255 because a slot stores its position in single bytes. Only the
// map is rebuilt; slot records and the free list are not touched.
void InventoryGrid::alloc_pages(int32_t page_count, int32_t column_count, int32_t row_count) {
  pages_ = std::max(page_count, 0);
  columns_ = std::clamp(column_count, 0, 255);
  rows_ = std::clamp(row_count, 0, 255);
  page_map_.assign(size_t(pages_) * size_t(columns_) * size_t(rows_), 0);
}

void InventoryGrid::free_pages() {
  page_map_.clear();
  pages_ = columns_ = rows_ = 0;
}

ItemSlot* InventoryGrid::operator[](int32_t slot) {
  return slot >= 1 && slot <= slot_count() ? &slots_[size_t(slot - 1)] : nullptr;
}

const ItemSlot* InventoryGrid::operator[](int32_t slot) const {
  return slot >= 1 && slot <= slot_count() ? &slots_[size_t(slot - 1)] : nullptr;
}

bool InventoryGrid::is_empty_slot(int32_t slot) const {
  const ItemSlot* s = (*this)[slot];
  return !s || s->in_use == 0;
}

// Goes by the slot rectangles and not by the map, so the highest number wins if two overlap.
int32_t InventoryGrid::slot_at_cell(int32_t column, int32_t row) const {
  for (int32_t n = slot_count(); n >= 1; --n) {
    const ItemSlot& s = slots_[size_t(n - 1)];
    if (s.in_use && column >= s.column && column < s.column + s.width && row >= s.row &&
        row < s.row + s.height)
      return n;
  }
  return 0;
}

// The page argument is unused, as cell() reads page 0 only. Passing a slot's number as ignore
// tests whether an item fits over its own present cells; 0 ignores nothing.
bool InventoryGrid::cells_free(int32_t width, int32_t height, int32_t, int32_t column, int32_t row,
                               int32_t ignore) const {
  // Subtracting the size keeps the test free of overflow for large positions. With 10 columns and
  // width 3, column 7 is the last that passes.
  if (pages_ < 1 || width < 1 || height < 1 || column < 0 || row < 0 || column > columns_ - width ||
      row > rows_ - height)
    return false;
  for (int32_t y = row; y < row + height; ++y)
    for (int32_t x = column; x < column + width; ++x)
      if (cell(x, y) != 0 && cell(x, y) != ignore) return false;
  return true;
}

// The top-left cell is tested first, which skips the full rectangle test for most occupied places.
// When nothing fits, the outputs are left unchanged.
bool InventoryGrid::find_free(int32_t width, int32_t height, int32_t* page, int32_t* column, int32_t* row,
                              int32_t ignore) const {
  if (pages_ < 1) return false;
  for (int32_t y = 0; y <= rows_ - height; ++y)
    for (int32_t x = 0; x <= columns_ - width; ++x)
      if ((cell(x, y) == 0 || cell(x, y) == ignore) && cells_free(width, height, 0, x, y, ignore)) {
        *page = 0;
        *column = x;
        *row = y;
        return true;
      }
  return false;
}

// The rectangle is clipped to the grid. Clearing touches only cells that still carry this slot's
// number, so a neighbour's cells survive an overlap.
void InventoryGrid::mark(const ItemSlot& s, uint8_t value) {
  for (int32_t y = s.row; y < std::min<int32_t>(s.row + s.height, rows_); ++y)
    for (int32_t x = s.column; x < std::min<int32_t>(s.column + s.width, columns_); ++x)
      if (value != 0 || cell(x, y) == s.in_use) cell(x, y) = value;
}

// Does not test the cells: the caller must have checked them with find_free() or cells_free(), or
// other slots' numbers are overwritten in the map.
int32_t InventoryGrid::new_slot(int32_t width, int32_t height, int32_t page, int32_t column, int32_t row) {
  int32_t n = 0;
  if (!free_slots_.empty()) {
    // A returned number is reused before the array grows, which leaves the numbers of the other
    // slots unchanged.
    n = free_slots_.back();
    free_slots_.pop_back();
    slots_[size_t(n - 1)] = ItemSlot();
  } else if (slot_count() < MAX_SLOTS) {
    slots_.emplace_back();
    n = slot_count();
  } else {
    return 0;
  }
  ItemSlot& s = slots_[size_t(n - 1)];
  s.width = uint8_t(width);
  s.height = uint8_t(height);
  s.page = uint8_t(page);
  s.column = uint8_t(column);
  s.row = uint8_t(row);
  s.in_use = uint8_t(n);
  mark(s, s.in_use);
  return n;
}

int32_t InventoryGrid::stack_room(int16_t type, int32_t owner_value, int32_t owner_reference) const {
  int64_t room = 0;
  for (const ItemSlot& s : slots_)
    if (s.in_use && s.entry.same_stack(type, owner_value, owner_reference)) room += s.entry.room();
  return saturate(room);
}

bool InventoryGrid::add_item(int16_t type, int16_t level, int32_t& count, int32_t owner_value,
                             int32_t owner_reference, int32_t owner_extra, bool force) {
  int32_t width = 0, height = 0, page = 0, column = 0, row = 0;
  if (type <= 0 || !item_size(type, &width, &height)) return false;
  bool found = find_free(width, height, &page, &column, &row, 0);
  // Captures the place by reference, so each call uses the position that the latest find_free()
  // wrote.
  const auto make = [&](int16_t n) {
    const int32_t slot = new_slot(width, height, page, column, row);
    if (!slot) return false;
    ItemEntry& e = slots_[size_t(slot - 1)].entry;
    e.init(type, level, n);
    e.values[ItemEntry::OWNER_VALUE] = owner_value;
    e.values[ItemEntry::OWNER_REFERENCE] = owner_reference;
    e.values[ItemEntry::OWNER_EXTRA] = owner_extra;
    return true;
  };
  // A negative count is a single piece: it needs a place of its own, never joins a stack, and
  // count is left as it was.
  if (count < 0) return found && make(small(count));
  // This is the only refusal for a positive count. A true answer therefore does not promise that
  // everything was stored, and callers must look at what remains in count.
  if (!force && !found && stack_room(type, owner_value, owner_reference) < count) return false;
  for (int32_t n = slot_count(); n >= 1 && count > 0; --n) {
    ItemSlot& s = slots_[size_t(n - 1)];
    if (s.in_use && s.entry.same_stack(type, owner_value, owner_reference)) s.entry.add_count(count);
  }
  // A type without a stack maximum (below 1) takes the whole count as one stack; filling the grid
  // with empty stacks would store nothing.
  const int32_t most = stack_max(type) >= 1 ? stack_max(type) : INT16_MAX;
  // With a maximum of 10, a remainder of 25 becomes stacks of 10, 10 and 5. It stops early when
  // cells or slot numbers run out.
  while (count > 0 && found) {
    const int32_t n = std::min(count, most);
    if (!make(int16_t(n))) break;
    count -= n;
    found = find_free(width, height, &page, &column, &row, 0);
  }
  return true;
}

void InventoryGrid::put_at(int16_t type, int16_t level, int32_t count, int32_t owner_value,
                           int32_t owner_reference, int32_t owner_extra, int32_t page, int32_t column,
                           int32_t row) {
  int32_t width = 0, height = 0;
  if (type <= 0 || !item_size(type, &width, &height)) return;
  // Top-ups come first and stand even if the cell is then refused. A single piece skips them.
  if (count >= 0)
    for (int32_t n = slot_count(); n >= 1 && count > 0; --n) {
      ItemSlot& s = slots_[size_t(n - 1)];
      if (s.in_use && s.entry.same_stack(type, owner_value, owner_reference)) s.entry.add_count(count);
    }
  if (count == 0) return;
  // A place that does not fit would overwrite other slots' cells.
  if (!cells_free(width, height, page, column, row, 0)) return;
  const int32_t slot = new_slot(width, height, page, column, row);
  if (!slot) return;
  ItemEntry& e = slots_[size_t(slot - 1)].entry;
  e.init(type, level, small(count));
  e.values[ItemEntry::OWNER_VALUE] = owner_value;
  e.values[ItemEntry::OWNER_REFERENCE] = owner_reference;
  e.values[ItemEntry::OWNER_EXTRA] = owner_extra;
}

void InventoryGrid::remove(int32_t slot) {
  ItemSlot* s = (*this)[slot];
  if (!s || !s->in_use) return;
  // The cells must be cleared before the record is reset, because mark() needs its rectangle and
  // number. The early return above keeps a free number from entering the list twice.
  mark(*s, 0);
  *s = ItemSlot();
  free_slots_.push_back(slot);
}

int32_t InventoryGrid::find_item(int16_t type) const {
  for (int32_t n = slot_count(); n >= 1; --n)
    if (slots_[size_t(n - 1)].in_use && slots_[size_t(n - 1)].entry.type == type) return n;
  return 0;
}

// Sums in 64 bits and clamps at the end, so that many full stacks cannot overflow the answer.
int32_t InventoryGrid::count_of_class(int32_t class_id) const {
  int64_t sum = 0;
  for (const ItemSlot& s : slots_) {
    const ItemInfo* info = s.in_use ? item_res[s.entry.type] : nullptr;
    if (info && info->class_code == class_id) sum += units_of(s.entry);
  }
  return saturate(sum);
}

int32_t InventoryGrid::count_item(int16_t type) const {
  int64_t sum = 0;
  for (const ItemSlot& s : slots_)
    if (s.in_use && s.entry.type == type) sum += units_of(s.entry);
  return saturate(sum);
}

void InventoryGrid::remove_item(int16_t type, int32_t count) {
  // Highest slot number first, each slot emptied before the next: two stacks of 5 lose 2 as 5
  // and 3, not 4 and 4.
  for (int32_t n = slot_count(); n >= 1; --n) {
    ItemSlot& s = slots_[size_t(n - 1)];
    if (!s.in_use || s.entry.type != type) continue;
    if (count < 1) {
      remove(n);
      continue;
    }
    const int32_t take = std::min(count, units_of(s.entry));
    count -= take;
    // A single piece counts as one unit and goes as a whole. A stack that would reach 0 is
    // removed, so no empty entry keeps its cells.
    if (s.entry.count < 0 || s.entry.count - take <= 0)
      remove(n);
    else
      s.entry.count = int16_t(s.entry.count - take);
    // Without this return, a count used up exactly would pass the count < 1 test on the next slot
    // and wipe out the rest of that type.
    if (count == 0) return;
  }
}

// The map bytes are slot numbers, so the map, the records and the free list have to be copied
// together.
void InventoryGrid::copy_from(const InventoryGrid& other) {
  if (&other == this) return;
  pages_ = other.pages_;
  columns_ = other.columns_;
  rows_ = other.rows_;
  page_map_ = other.page_map_;
  slots_ = other.slots_;
  free_slots_ = other.free_slots_;
}
