/*
 * Keeps fixed-size records in separately allocated blocks, so records stay in place when the table
 * of blocks grows. Slots are numbered from 1, and the slot freed last is reused first. The indexed
 * calls add a list that maps positions, also from 1, to slots, so deleting a position leaves the
 * other records where they are.
 */
#include "foundation/blk_arr_b.h"

#include <cstring>

#include "foundation/mem.h"
#include "foundation/misc.h"

// Drops the old pointers without freeing them, so it suits only a new or already freed array.
void BlkArrB::init(int record_size, int per_block) {
  blocks_ = nullptr;
  block_capacity_ = block_count_ = 0;
  record_size_ = record_size > 0 ? record_size : 1;
  per_block_ = per_block > 0 ? per_block : 1;
  used_ = 0;
  free_slots_ = nullptr;
  free_count_ = free_capacity_ = 0;
}

void BlkArrB::free() {
  for (int i = 0; i < block_count_; ++i) mem_del(blocks_[i]);
  if (blocks_) mem_del(blocks_);
  if (free_slots_) mem_del(free_slots_);
  blocks_ = nullptr;
  free_slots_ = nullptr;
  block_capacity_ = block_count_ = 0;
  free_count_ = free_capacity_ = 0;
  used_ = 0;
}

// The blocks stay allocated and are filled again from slot 1.
void BlkArrB::clear() {
  used_ = 0;
  free_count_ = 0;
}

int BlkArrB::alloc_slot(const void* record) {
  int s;
  if (free_count_ > 0) {
    s = free_slots_[--free_count_];
  } else {
    s = used_ + 1;
    if (static_cast<int64_t>(per_block_) * block_count_ < s) {
      // Rounds up: with 10 records per block, slot 21 needs (21 + 9) / 10 = 3 blocks, and the
      // table gets room for 18.
      const int needed = (s + per_block_ - 1) / per_block_;
      if (needed > block_capacity_) {
        block_capacity_ = needed + 15;
        blocks_ = static_cast<uint8_t**>(mem_resize(blocks_, sizeof(uint8_t*) * block_capacity_));
      }
      while (block_count_ < needed) {
        blocks_[block_count_++] =
            static_cast<uint8_t*>(mem_get(static_cast<size_t>(per_block_) * record_size_));
      }
    }
    used_ = s;
  }
  void* at = slot(s);
  if (record) {
    std::memcpy(at, record, record_size_);
  } else {
    // A reused slot still holds its former record, so it is cleared.
    std::memset(at, 0, record_size_);
  }
  return s;
}

void* BlkArrB::slot(int s) const {
  if (s < 1 || s > used_) return nullptr;
  // With 10 per block, slot 21 is the first record of blocks_[2].
  return blocks_[(s - 1) / per_block_] + static_cast<size_t>((s - 1) % per_block_) * record_size_;
}

void BlkArrB::read_slot(void* out, int s) const {
  if (const void* at = slot(s)) std::memcpy(out, at, record_size_);
}

// The slot number is not checked: a slot freed twice would be handed out twice. slot() still
// answers for a freed one.
void BlkArrB::free_slot(int s) {
  if (free_count_ >= free_capacity_) {
    free_capacity_ = free_count_ + per_block_ + 1;
    free_slots_ = static_cast<int32_t*>(mem_resize(free_slots_, sizeof(int32_t) * free_capacity_));
  }
  free_slots_[free_count_++] = s;
}

void BlkArrB::init_indexed(int record_size, int per_block) {
  init(record_size, per_block);
  index_ = nullptr;
  index_capacity_ = index_count_ = 0;
}

void BlkArrB::free_indexed() {
  if (index_) mem_del(index_);
  index_ = nullptr;
  index_capacity_ = index_count_ = 0;
  free();
}

void BlkArrB::clear_indexed() {
  index_count_ = 0;
  clear();
}

int BlkArrB::add(const void* record) {
  if (index_count_ >= index_capacity_) {
    // With 10 per block the capacity runs 10, 30, 70.
    index_capacity_ = index_count_ + per_block_ + index_capacity_;
    index_ = static_cast<int32_t*>(mem_resize(index_, sizeof(int32_t) * index_capacity_));
  }
  index_[index_count_++] = alloc_slot(record);
  return index_count_;
}

int BlkArrB::add_zeroed(int n) {
  const int first = index_count_ + 1;
  // Adding nothing answers the position the next record would take.
  if (n < 1) return first;
  if (index_capacity_ - index_count_ < n) {
    index_capacity_ = index_count_ + n + per_block_ + index_capacity_;
    index_ = static_cast<int32_t*>(mem_resize(index_, sizeof(int32_t) * index_capacity_));
  }
  for (int i = 0; i < n; ++i) index_[index_count_++] = alloc_slot(nullptr);
  return first;
}

void* BlkArrB::operator[](int position) const {
  if (position < 1 || position > index_count_) return nullptr;
  return slot(index_[position - 1]);
}

void BlkArrB::read(void* out, int position) const {
  if (const void* at = (*this)[position]) std::memcpy(out, at, record_size_);
}

void BlkArrB::del(int position) {
  if (position < 1 || position > index_count_) return;
  // The slot number is read before its entry leaves the index.
  free_slot(index_[position - 1]);
  Misc::array_delete(index_, index_count_, sizeof(int32_t), position);
  --index_count_;
}
