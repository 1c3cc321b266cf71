/*
 * Keeps records back to back in one block from mem and addresses them by number times record size.
 * The methods that add records make room first, then copy the bytes in, and many of them also move
 * the cursor, which later calls use as their default position. Order is kept only by the sorted
 * inserts, which rely on the records being in order already. Saving writes a small header and the
 * used records; loading checks that header before it touches the array.
 */
#include "foundation/dyn_arr.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/byte_io.h"
#include "foundation/file.h"
#include "foundation/mem.h"
#include "foundation/misc.h"

// Must come before other use. A block already held is not released here, so call free() before a
// second init.
void DynArr::init(int record_size, int growth, int initial_capacity) {
  record_size_ = record_size > 0 ? record_size : 1;
  growth_ = growth > 0 ? growth : 1;  // a zero step could never make room
  capacity_ = initial_capacity > 0 ? initial_capacity : growth_;
  data_ = static_cast<uint8_t*>(mem_get(static_cast<size_t>(capacity_) * record_size_));
  count_ = 0;
  cursor_ = 0;
  key_offset_ = -1;
  key_type_ = KEY_NONE;
}

// Pointers stored inside the records are not followed; clear_free releases those first. Record
// size, growth step and key survive.
void DynArr::free() {
  if (data_) mem_del(data_);
  data_ = nullptr;
  capacity_ = 0;
  count_ = 0;
  cursor_ = 0;
}

// Shrinking below the count drops the last records, and the cursor is pulled back to the new last
// one. Any resize may move the block, so record pointers obtained earlier must not be kept across
// it.
void DynArr::set_capacity(int n) {
  if (n < 0) n = 0;
  data_ = static_cast<uint8_t*>(mem_resize(data_, static_cast<size_t>(n) * record_size_));
  capacity_ = n;
  if (count_ > capacity_) count_ = capacity_;
  if (cursor_ > count_) cursor_ = count_;
}

void DynArr::clear(bool shrink) {
  count_ = 0;
  cursor_ = 0;
  if (shrink && capacity_ != growth_) set_capacity(growth_);
}

// Adds a single growth step, which is enough only because callers ask for one record more than
// they have; add_zeroed works out its own capacity.
void DynArr::grow_for(int new_count) {
  if (new_count > capacity_) set_capacity(capacity_ + growth_);
}

// A null record writes only the first byte as 0.
void DynArr::write_record(int n, const void* record) {
  if (record) {
    std::memmove(record_at(n), record, record_size_);
  } else {
    *record_at(n) = 0;
  }
}

void DynArr::add(const void* record) {
  grow_for(count_ + 1);
  ++count_;
  write_record(count_, record);
  cursor_ = count_;
}

// The cursor ends on the record either way: find leaves it on the existing copy, add on the new
// one.
void DynArr::add_unique(const void* record) {
  if (!find(record)) add(record);
}

// Puts the record in front of the current one. The cursor keeps its number and so stands on the
// new record; without a valid cursor the record is appended.
void DynArr::insert(const void* record) {
  if (count_ < 1 || cursor_ < 1 || cursor_ > count_) {
    add(record);
    return;
  }
  grow_for(count_ + 1);
  std::memmove(record_at(cursor_ + 1), record_at(cursor_),
               static_cast<size_t>(count_ - cursor_ + 1) * record_size_);
  ++count_;
  write_record(cursor_, record);
}

void DynArr::insert_at(int n, const void* record) {
  if (n < 1 || n > count_) {
    add(record);
    return;
  }
  grow_for(count_ + 1);
  // With 5 records and n = 2, the 4 records 2 to 5 move to 3 to 6. The ranges overlap, hence
  // memmove. The cursor keeps its number, so it may now stand on a different record.
  std::memmove(record_at(n + 1), record_at(n), static_cast<size_t>(count_ - n + 1) * record_size_);
  ++count_;
  write_record(n, record);
}

void DynArr::del(int n) {
  if (n == -1) n = cursor_;
  if (n < 1 || n > count_) return;
  std::memmove(record_at(n), record_at(n + 1), static_cast<size_t>(count_ - n) * record_size_);
  --count_;
  if (cursor_ > count_) cursor_ = count_;
  // Gives back one growth step only when more than two are spare, so alternating add and del does
  // not resize each time. With growth 20 and capacity 60, the count must fall below 20 before the
  // capacity becomes 40.
  if (count_ < capacity_ - 2 * growth_) set_capacity(capacity_ - growth_);
}

void DynArr::set(const void* record, int n) {
  if (n == -1) n = cursor_;
  if (n < 1 || n > count_) return;
  write_record(n, record);
}

void DynArr::add_zeroed(int n) {
  if (n < 1) return;
  if (count_ + n > capacity_) set_capacity(count_ + n + growth_);
  std::memset(record_at(count_ + 1), 0, static_cast<size_t>(n) * record_size_);
  // The cursor goes to the first of the new records, not the last as in add.
  cursor_ = count_ + 1;
  count_ += n;
}

void* DynArr::get(int n) const {
  if (n < 1 || n > count_) return nullptr;
  return record_at(n);
}

void* DynArr::get_ptr(int n) const {
  if (n < 1 || n > count_ || record_size_ < static_cast<int>(sizeof(void*))) return nullptr;
  void* ptr;
  // Copied out bytewise because a record may place the pointer at an unaligned address.
  std::memcpy(&ptr, record_at(n), sizeof(ptr));
  return ptr;
}

void DynArr::go(int n) {
  if (n >= 1 && n <= count_) cursor_ = n;
}

int DynArr::next() {
  if (cursor_ >= count_) return 0;
  ++cursor_;
  return 1;
}

// Compares whole records byte for byte, so padding and bytes after a text's end count too. A match
// moves the cursor; a miss leaves it.
int DynArr::find(const void* record) {
  for (int i = 1; i <= count_; ++i) {
    if (std::memcmp(record_at(i), record, record_size_) == 0) {
      cursor_ = i;
      return i;
    }
  }
  return 0;
}

void DynArr::get_current(void* out) const {
  if (const void* rec = current()) std::memcpy(out, rec, record_size_);
}

bool DynArr::key_equal(const void* key, int field_offset, char type) const {
  const uint8_t* rec = static_cast<const uint8_t*>(current());
  if (!rec || !key || field_offset < 0) return false;
  const uint8_t* field = rec + field_offset;
  switch (type) {
    case KEY_TEXT:
    case KEY_TEXT_PTR: {
      const char* text;
      if (type == KEY_TEXT) {
        text = reinterpret_cast<const char*>(field);
      } else {
        std::memcpy(&text, field, sizeof(text));
      }
      // The same address needs no comparison. A null text matches nothing, since a null key was
      // refused above.
      if (text == key) return true;
      if (!text) return false;
      return Misc::equal(text, static_cast<const char*>(key));
    }
    case KEY_CHAR:
      return *field == *static_cast<const uint8_t*>(key);
    case KEY_DOUBLE: {
      double a, b;
      std::memcpy(&a, field, sizeof(a));
      std::memcpy(&b, key, sizeof(b));
      return a == b;
    }
    case KEY_INT: {
      int32_t a, b;
      std::memcpy(&a, field, sizeof(a));
      std::memcpy(&b, key, sizeof(b));
      return a == b;
    }
    default:
      return false;
  }
}

// Nothing found leaves the cursor where it stood.
int DynArr::find_key(const void* key, int field_offset, char type, bool keep_cursor) {
  const int saved = cursor_;
  for (int i = 1; i <= count_; ++i) {
    // key_equal looks at the current record, so the search has to move the real cursor and put it
    // back afterwards.
    cursor_ = i;
    if (key_equal(key, field_offset, type)) {
      if (keep_cursor) cursor_ = saved;
      return i;
    }
  }
  cursor_ = saved;
  return 0;
}

void DynArr::sort(Compare compare) {
  // qsort does not promise to keep the order of equal records, and the cursor keeps its number
  // rather than its record.
  if (count_ > 1) std::qsort(data_, count_, record_size_, compare);
}

// Needs an array already in the order of the same compare function. Answers the new record's
// number, or 0 when an equal record exists and nothing is added.
int DynArr::insert_sorted(const void* record, Compare compare) {
  if (count_ < 1) {
    add(record);
    return cursor_;
  }
  int c = compare(record, record_at(1));
  if (c == 0) return 0;
  int before;
  if (c < 0) {
    before = 1;
  } else {
    c = compare(record, record_at(count_));
    if (c == 0) return 0;
    if (c > 0) {
      add(record);
      return cursor_;
    }
    // Both ends were compared above, so the new record always lies strictly between lo and hi.
    // Inserting 25 into 10, 20, 30, 40 narrows 1..4 to 2..4, then 2..3, and it goes in before
    // record 3.
    int lo = 1, hi = count_;
    while (hi - lo > 1) {
      const int mid = (lo + hi) / 2;
      c = compare(record, record_at(mid));
      if (c == 0) return 0;
      if (c < 0) {
        hi = mid;
      } else {
        lo = mid;
      }
    }
    before = hi;
  }
  insert_at(before, record);
  cursor_ = before;
  return cursor_;
}

// Does not reorder records already present; set the key before the first insert_by_key, whose
// search relies on key order.
void DynArr::set_key(int offset, uint8_t type) {
  key_offset_ = offset;
  key_type_ = type;
}

namespace {
int compare_keys(const uint8_t* a, const uint8_t* b, uint8_t type) {
  switch (type) {
    case DynArr::KEY_I32: {
      int32_t x, y;
      std::memcpy(&x, a, 4);
      std::memcpy(&y, b, 4);
      return x < y ? -1 : x > y;
    }
    case DynArr::KEY_I16: {
      int16_t x, y;
      std::memcpy(&x, a, 2);
      std::memcpy(&y, b, 2);
      return x < y ? -1 : x > y;
    }
    case DynArr::KEY_I8: {
      const int8_t x = static_cast<int8_t>(*a), y = static_cast<int8_t>(*b);
      return x < y ? -1 : x > y;
    }
    case DynArr::KEY_STR_PTR: {
      const char *x, *y;
      std::memcpy(&x, a, sizeof(x));
      std::memcpy(&y, b, sizeof(y));
      // A null pointer sorts as an empty text.
      return std::strcmp(x ? x : "", y ? y : "");
    }
    case DynArr::KEY_STR:
      return std::strcmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b));
    default:
      return 0;
  }
}
}  // namespace

// Records with equal keys keep their order of insertion: a new one goes after them.
int DynArr::insert_by_key(const void* record) {
  if (key_offset_ < 0 || key_type_ == KEY_NONE || !record) {
    add(record);
    return cursor_;
  }
  const uint8_t* key = static_cast<const uint8_t*>(record) + key_offset_;
  int lo = 1, hi = count_ + 1;  // first record whose key sorts after the new one
  // For keys 5, 7, 7, 9 and a new 7, mid = 3 gives lo = 4, then mid = 4 gives hi = 4, so it lands
  // after both sevens. hi starts at count_ + 1 to allow appending, which also covers an empty
  // array.
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (compare_keys(key, record_at(mid) + key_offset_, key_type_) < 0) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  insert_at(lo, record);
  cursor_ = lo;
  return lo;
}

void DynArr::free_fields(void* record, const int* offsets) {
  if (!record || !offsets) return;
  for (int i = 1; i <= offsets[0]; ++i) {
    uint8_t* field = static_cast<uint8_t*>(record) + offsets[i];
    void* ptr;
    std::memcpy(&ptr, field, sizeof(ptr));
    if (ptr) {
      mem_del(ptr);
      // The field is cleared so that a second pass over the record does not release the same block
      // again.
      ptr = nullptr;
      std::memcpy(field, &ptr, sizeof(ptr));
    }
  }
}

void DynArr::clear_free(const int* offsets) {
  for (int i = 1; i <= count_; ++i) free_fields(record_at(i), offsets);
  clear(true);
}

// ---- file form: the 29-byte header (the data pointer as a 4-byte slot written 0), then the records

namespace {
constexpr int64_t MAX_LOAD_BYTES = int64_t{1} << 30;
}  // namespace

int DynArr::save(File* file) const {
  if (!file) return 0;
  std::vector<uint8_t> head;
  bytes::Writer out(head);
  out.i32(capacity_);
  out.i32(growth_);
  out.i32(cursor_);
  out.i32(count_);
  out.i32(record_size_);
  out.i32(key_offset_);
  out.u8(key_type_);
  out.u32(0);
  static_assert(HEADER_FILE_SIZE == 29);
  if (!file->write(head.data(), head.size())) return 0;
  return file->write(data_, static_cast<size_t>(count_) * record_size_) ? 1 : 0;
}

// A header that does not describe this array's records, or promises more records than the file
// holds, is refused (answer 0) and the array is left as it was.
int DynArr::load(File* file) {
  if (!file) return 0;
  uint8_t head[HEADER_FILE_SIZE];
  if (!file->read(head, sizeof(head))) return 0;
  bytes::Reader in(head, sizeof(head));
  const int32_t capacity = in.i32(), growth = in.i32(), cursor = in.i32(), count = in.i32(),
                record_size = in.i32(), key_offset = in.i32();
  const uint8_t key_type = in.u8();
  const int64_t left = file->size() - file->tell();
  // Multiplied in 64 bits, so that a large count and record size cannot wrap and slip past the
  // checks below.
  const int64_t record_bytes = int64_t{count} * record_size;
  if (record_size <= 0 || (record_size_ > 0 && record_size != record_size_) || growth <= 0 || count < 0 ||
      capacity < count || cursor < 0 || cursor > count || record_bytes > left ||
      int64_t{capacity} * record_size > MAX_LOAD_BYTES) {
    return 0;
  }
  // An array saved with capacity 0 gets one growth step instead of an empty block.
  const int32_t kept = capacity > 0 ? capacity : growth;
  data_ = static_cast<uint8_t*>(mem_resize(data_, static_cast<size_t>(kept) * record_size));
  capacity_ = kept;
  growth_ = growth;
  record_size_ = record_size;
  key_offset_ = key_offset;
  key_type_ = key_type;
  // The count stays 0 until the read succeeds, so a failed read leaves an empty array and not
  // half-filled records.
  count_ = 0;
  cursor_ = 0;
  if (!file->read(data_, static_cast<size_t>(record_bytes))) return 0;
  count_ = count;
  // The stored cursor is only checked for range; a loaded array starts at its first record.
  go_first();
  return 1;
}
