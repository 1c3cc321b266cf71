/*
 * Keeps bytes in one block that is filled at the end and emptied from the front by shifting the
 * rest down. Growth may move the block, so an address from append_space holds only until the next
 * growth. read_pointer survives the move because it is carried over as an offset.
 */
#include "foundation/v_queue.h"

#include <cstring>
#include <utility>

#include "foundation/mem.h"

VQueue::VQueue(int capacity) {
  capacity_ = capacity > 0 ? capacity : 0;
  data_ = static_cast<uint8_t*>(mem_get(capacity_));
}

VQueue::VQueue(const VQueue& other) {
  *this = other;
}

VQueue::~VQueue() {
  if (data_) mem_del(data_);
}

VQueue& VQueue::operator=(const VQueue& other) {
  if (&other == this) return *this;
  const int64_t offset = other.read_pointer ? other.read_pointer - other.data_ : -1;
  size_ = 0;
  reserve(other.size_);
  if (other.size_ > 0) std::memcpy(data_, other.data_, other.size_);
  size_ = other.size_;
  read_pointer = offset >= 0 && data_ ? data_ + offset : nullptr;
  return *this;
}

void VQueue::reserve(int n) {
  if (capacity_ >= n) return;
  const int64_t offset = read_pointer ? read_pointer - data_ : -1;
  // Rounds up to the next page, adding a whole one at an exact multiple: 5000 gives 8192, and so
  // does 4096.
  capacity_ = n + PAGE - n % PAGE;
  data_ = static_cast<uint8_t*>(mem_resize(data_, capacity_));
  // A null read_pointer becomes the block's start here.
  read_pointer = offset >= 0 ? data_ + offset : data_;
}

void* VQueue::append_space(int n) {
  if (n < 0) n = 0;
  reserve(size_ + n);
  uint8_t* at = data_ + size_;
  size_ += n;
  return at;
}

void VQueue::clear() {
  size_ = 0;
  read_pointer = data_;
}

int VQueue::consume(int n) {
  if (n > size_) n = size_;
  if (n < 1) return 0;
  std::memmove(data_, data_ + n, size_ - n);
  size_ -= n;
  // Removing 10 bytes moves a read offset of 25 to 15, and one of 4 to 0.
  if (read_pointer) read_pointer = read_pointer - data_ >= n ? read_pointer - n : data_;
  return n;
}

void VQueue::append(const VQueue& other) {
  if (other.size_ < 1) return;
  if (&other == this) {
    const int n = size_;
    std::memcpy(append_space(n), data_, n);
    return;
  }
  std::memcpy(append_space(other.size_), other.data_, other.size_);
}

void VQueue::swap(VQueue& other) {
  std::swap(data_, other.data_);
  std::swap(capacity_, other.capacity_);
  std::swap(size_, other.size_);
  std::swap(read_pointer, other.read_pointer);
}
