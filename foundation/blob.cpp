/*
 * Gives each buffer a single owner: copying duplicates the bytes, assignment resizes the target
 * before copying into it, and the destructor returns the buffer to mem. A negative size counts as
 * 0.
 */
#include "foundation/blob.h"

#include <cstring>

#include "foundation/mem.h"

Blob::Blob(int size) {
  size_ = size > 0 ? size : 0;
  data_ = mem_get(size_);
}

Blob::Blob(const Blob& other) {
  size_ = other.size_;
  if (other.data_) {
    data_ = mem_get(size_);
    std::memcpy(data_, other.data_, size_);
  }
}

Blob::~Blob() {
  if (data_) mem_del(data_);
}

Blob& Blob::operator=(const Blob& other) {
  if (&other == this) return *this;
  resize(other.size_);
  if (data_ && other.data_) std::memcpy(data_, other.data_, size_);
  return *this;
}

int Blob::resize(int n) {
  if (n < 0) n = 0;
  data_ = mem_resize(data_, n);
  size_ = n;
  return n;
}
