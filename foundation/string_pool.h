// Append-only store of texts in 4000-byte blocks; texts are never moved or freed one by one.
#pragma once

#include <cstdint>

struct StringPoolBlock {
  static constexpr int SIZE = 4000;
  StringPoolBlock* next;
  int32_t used;
  char text[SIZE];
};

class StringPool {
 public:
  StringPool() = default;
  ~StringPool() { free_blocks(); }
  StringPool(const StringPool&) = delete;
  StringPool& operator=(const StringPool&) = delete;

  void clear() { free_blocks(); }
  void free_blocks();
  // Stores length characters of text (or reserves the space when text is null) with a terminator;
  // null when the text does not fit a block.
  char* add(const char* text, int length = -1);
  int bytes_used() const;

 private:
  StringPoolBlock* first_ = nullptr;
  StringPoolBlock* last_ = nullptr;
};
