// An owned byte buffer from mem with its size.
#pragma once

#include <cstdint>

class Blob {
 public:
  Blob() = default;
  explicit Blob(int size);
  Blob(const Blob& other);
  ~Blob();
  Blob& operator=(const Blob& other);

  void* data() const { return data_; }
  int size() const { return size_; }
  int resize(int n);

 private:
  void* data_ = nullptr;
  int32_t size_ = 0;
};
