// A DynArr whose deleted records become zero-filled free slots reused by the next add,
// so the numbers of the other records never change.
#pragma once

#include <cstdint>

#include "foundation/dyn_arr.h"

class DynArrB : public DynArr {
 public:
  // One entry of the free list; `spare` is stored with the entry but never read.
  struct FreeEntry {
    uint32_t slot;
    uint32_t spare;
  };
  static_assert(sizeof(FreeEntry) == 8);

  // Creates an object for DynArrB::load_records, adds its pointer to the array and answers where
  // its bytes go.
  using Allocate = void* (*)(DynArrB* array);

  void init(int record_size, int growth, int32_t owner_value = 0, int initial_capacity = 0);
  void free();
  int add(const void* record);
  void del(int n = -1);
  void clear();

  int32_t current_used() const;
  int live_count() const { return count_ - free_count_; }
  int live_index(int n) const;
  int free_count() const { return free_count_; }
  bool is_free(int n) const;
  int32_t owner_value() const { return owner_value_; }

  int save_free_list(File* file) const;
  int load_free_list(File* file);
  int save(File* file) const;
  int load(File* file);
  int save_records(File* file, int size) const;
  int load_records(File* file, int size, Allocate allocate);

 protected:
  FreeEntry* free_list_ = nullptr;
  int32_t free_capacity_ = 0;
  int32_t free_count_ = 0;
  int32_t owner_value_ = 0;
  uint8_t flag_ = 0;
};
