// A growable byte buffer filled at its end in 4096-byte steps.
#pragma once

#include <cstdint>

class VQueue {
 public:
  static constexpr int PAGE = 4096;

  VQueue() = default;
  explicit VQueue(int capacity);
  VQueue(const VQueue& other);
  ~VQueue();
  VQueue& operator=(const VQueue& other);

  // Address of n new bytes at the end; their content is whatever the block held.
  void* append_space(int n);
  void reserve(int n);
  void clear();
  int consume(int n);
  void append(const VQueue& other);
  void swap(VQueue& other);

  int size() const { return size_; }
  int capacity() const { return capacity_; }
  uint8_t* data() const { return data_; }

  // A position inside the data for the owner; it follows the block when the block moves.
  uint8_t* read_pointer = nullptr;

 private:
  uint8_t* data_ = nullptr;
  int32_t capacity_ = 0;
  int32_t size_ = 0;
};
