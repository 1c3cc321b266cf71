/*
 * Adds a list of free slot numbers beside the records of the base array. Deleting zeroes a record
 * and lists its slot, and adding takes a listed slot before it extends the array, so count_
 * includes the free slots. The methods replace those of the base without being virtual: a call
 * through a DynArr pointer or reference bypasses the list. Both file forms end with the free list,
 * which is checked against the loaded records.
 */
#include "foundation/dyn_arr_b.h"

#include <cstring>
#include <vector>

#include "foundation/byte_io.h"
#include "foundation/file.h"
#include "foundation/mem.h"

void DynArrB::init(int record_size, int growth, int32_t owner_value, int initial_capacity) {
  DynArr::init(record_size, growth, initial_capacity);
  free_list_ = nullptr;
  free_capacity_ = 0;
  free_count_ = 0;
  owner_value_ = owner_value;
  flag_ = 0;
}

void DynArrB::free() {
  if (free_list_) mem_del(free_list_);
  free_list_ = nullptr;
  free_capacity_ = 0;
  free_count_ = 0;
  DynArr::free();
}

int DynArrB::add(const void* record) {
  int slot;
  if (free_count_ >= 1) {
    // The slot freed last is reused first: after deleting 2 and then 5, the next add answers 5.
    slot = static_cast<int>(free_list_[--free_count_].slot);
  } else {
    grow_for(count_ + 1);
    slot = ++count_;
  }
  write_record(slot, record);
  cursor_ = slot;
  return slot;
}

bool DynArrB::is_free(int n) const {
  for (int i = 0; i < free_count_; ++i) {
    if (static_cast<int>(free_list_[i].slot) == n) return true;
  }
  return false;
}

// A slot already on the free list is left alone: listing it twice would hand it out twice.
void DynArrB::del(int n) {
  if (n == -1) n = cursor_;
  if (n < 1 || n > count_ || is_free(n)) return;
  if (free_count_ + 1 > free_capacity_) {
    free_capacity_ += growth_;
    free_list_ = static_cast<FreeEntry*>(mem_resize(free_list_, sizeof(FreeEntry) * free_capacity_));
  }
  free_list_[free_count_++] = FreeEntry{static_cast<uint32_t>(n), 0};
  // Zero bytes make a free slot recognizable: current_used answers 0 for it, and get_ptr gives
  // null, which save_records stores as an unused slot.
  std::memset(record_at(n), 0, record_size_);
}

void DynArrB::clear() {
  DynArr::clear(true);
  // The slots listed no longer exist; a leftover entry would make add write beyond the count. The
  // list's block is kept for reuse.
  free_count_ = 0;
}

int32_t DynArrB::current_used() const {
  const void* rec = current();
  if (!rec || record_size_ < 4) return 0;
  int32_t word;
  std::memcpy(&word, rec, sizeof(word));
  return word;
}

// Position of slot n among the live records: with slots 2 and 5 free, slot 6 is number 4. Meant
// for a live n, as a free slot gets the number of the next live one.
int DynArrB::live_index(int n) const {
  int below = 0;
  for (int i = 0; i < free_count_; ++i) {
    if (static_cast<int>(free_list_[i].slot) < n) ++below;
  }
  return n - below;
}

// ---- file forms

namespace {
constexpr int ENTRY_FILE_SIZE = 8;

}  // namespace

int DynArrB::save_free_list(File* file) const {
  if (!file || !file->write_u32(static_cast<uint32_t>(free_count_))) return 0;
  if (free_count_ < 1) return 1;
  std::vector<uint8_t> list;
  bytes::Writer out(list);
  for (int i = 0; i < free_count_; ++i) {
    out.u32(free_list_[i].slot);
    out.u32(free_list_[i].spare);
  }
  return file->write(list.data(), list.size()) ? 1 : 0;
}

// Entries must name distinct slots of the array; a list that does not is refused (answer 0) and
// the array keeps no free slots.
int DynArrB::load_free_list(File* file) {
  if (!file) return 0;
  const uint32_t n = file->read_u32();
  std::vector<FreeEntry> entries;
  // Tested before anything is allocated, so a bad count cannot demand a huge list.
  bool valid = n <= static_cast<uint32_t>(count_);
  if (valid && n >= 1) {
    std::vector<uint8_t> list(static_cast<size_t>(n) * ENTRY_FILE_SIZE);
    valid = file->read(list.data(), list.size()) != 0;
    bytes::Reader in(list.data(), list.size());
    std::vector<bool> seen(count_ + 1, false);
    for (uint32_t i = 0; valid && i < n; ++i) {
      const uint32_t slot = in.u32();
      const FreeEntry e{slot, in.u32()};
      valid = e.slot >= 1 && e.slot <= static_cast<uint32_t>(count_) && !seen[e.slot];
      if (valid) seen[e.slot] = true;
      entries.push_back(e);
    }
  }
  if (!valid) entries.clear();
  if (entries.empty()) {
    if (free_list_) mem_del(free_list_);
    free_list_ = nullptr;
  } else {
    free_list_ = static_cast<FreeEntry*>(mem_resize(free_list_, sizeof(FreeEntry) * entries.size()));
    std::memcpy(free_list_, entries.data(), sizeof(FreeEntry) * entries.size());
  }
  free_count_ = free_capacity_ = static_cast<int32_t>(entries.size());
  return valid ? 1 : 0;
}

int DynArrB::save(File* file) const {
  return DynArr::save(file) && save_free_list(file) ? 1 : 0;
}

int DynArrB::load(File* file) {
  if (!DynArr::load(file)) return 0;
  // A refused free list answers 0 although the records are already loaded and stay in the array.
  const int ok = load_free_list(file);
  go_first();
  return ok;
}

// Stores the `size` bytes each record's leading pointer leads to, not the records themselves, with
// a flag of 1 or 0 before each slot.
int DynArrB::save_records(File* file, int size) const {
  if (!file || size < 0 || !file->write_u32(static_cast<uint32_t>(count_))) return 0;
  for (int i = 1; i <= count_; ++i) {
    const void* object = get_ptr(i);
    if (!object) {
      if (!file->write_u16(0)) return 0;
      continue;
    }
    if (!file->write_u16(1) || !file->write(object, size)) return 0;
  }
  return save_free_list(file);
}

// Appends to the array, which should have no free slots on entry: an add made by `allocate` would
// fill those first and upset the stored numbering.
int DynArrB::load_records(File* file, int size, Allocate allocate) {
  if (!file || !allocate || size < 0) return 0;
  const uint32_t n = file->read_u32();
  // Every slot takes at least its two-byte flag.
  if (n > static_cast<uint64_t>(file->size() - file->tell()) / 2) return 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint16_t used = file->read_u16();
    if (!used) {
      add_zeroed(1);
      continue;
    }
    void* at = allocate(this);
    if (!at || !file->read(at, size)) return 0;
  }
  // Empty slots are released only after the loop; freed earlier, they would be taken by the next
  // object. The list built here lasts until load_free_list replaces it, which also restores the
  // stored order of reuse.
  for (int i = count_; i >= 1; --i) {
    if (!get_ptr(i)) del(i);
  }
  return load_free_list(file);
}
