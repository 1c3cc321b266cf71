#include "foundation/dyn_arr_b.h"

#include <cstring>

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
  std::memset(record_at(n), 0, record_size_);
}

void DynArrB::clear() {
  DynArr::clear(true);
  free_count_ = 0;
}

int32_t DynArrB::current_used() const {
  const void* rec = current();
  if (!rec || record_size_ < 4) return 0;
  int32_t word;
  std::memcpy(&word, rec, sizeof(word));
  return word;
}

int DynArrB::live_index(int n) const {
  int below = 0;
  for (int i = 0; i < free_count_; ++i) {
    if (static_cast<int>(free_list_[i].slot) < n) ++below;
  }
  return n - below;
}
