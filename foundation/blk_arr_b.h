// Fixed-size records in blocks that never move, addressed by 1-based positions through an index
// table. A record's address stays valid until that record is deleted or the array is cleared.
#pragma once

#include <cstdint>

class BlkArrB {
 public:
  // Slot level.
  void init(int record_size, int per_block);
  void free();
  void clear();
  int alloc_slot(const void* record);
  void* slot(int s) const;
  void read_slot(void* out, int s) const;
  void free_slot(int s);

  // Position level.
  void init_indexed(int record_size, int per_block);
  void free_indexed();
  void clear_indexed();
  int add(const void* record);
  int add_zeroed(int n);
  // Null outside 1 .. count().
  void* operator[](int position) const;
  void read(void* out, int position) const;
  // Positions outside 1 .. count() are ignored.
  void del(int position);

  int count() const { return index_count_; }
  int block_count() const { return block_count_; }
  int record_size() const { return record_size_; }

 private:
  uint8_t** blocks_ = nullptr;
  int32_t block_capacity_ = 0;
  int32_t block_count_ = 0;
  int32_t record_size_ = 0;
  int32_t per_block_ = 0;
  int32_t used_ = 0;
  int32_t* free_slots_ = nullptr;
  int32_t free_count_ = 0;
  int32_t free_capacity_ = 0;
  int32_t* index_ = nullptr;
  int32_t index_capacity_ = 0;
  int32_t index_count_ = 0;
};
