/*
 * Appends texts to the last block of a linked list and starts a new block when the room runs out,
 * so addresses handed out stay valid until free_blocks.
 */
#include "foundation/string_pool.h"

#include <cstring>

void StringPool::free_blocks() {
  while (first_) {
    StringPoolBlock* next = first_->next;
    delete first_;
    first_ = next;
  }
  last_ = nullptr;
}

char* StringPool::add(const char* text, int length) {
  if (length < 0) length = text ? static_cast<int>(std::strlen(text)) : 0;
  if (length + 1 > StringPoolBlock::SIZE) return nullptr;
  // The terminator counts too: with 3990 bytes used, a text of 10 needs 11 and opens a new block,
  // leaving the old tail unused.
  if (!last_ || last_->used + length + 1 > StringPoolBlock::SIZE) {
    auto* block = new StringPoolBlock;
    block->next = nullptr;
    block->used = 0;
    if (last_) {
      last_->next = block;
    } else {
      first_ = block;
    }
    last_ = block;
  }
  char* at = last_->text + last_->used;
  if (text) {
    // Never read past the text's own terminator.
    const size_t n = strnlen(text, length);
    std::memcpy(at, text, n);
    std::memset(at + n, 0, length + 1 - n);
  }
  last_->used += length + 1;
  return at;
}

int StringPool::bytes_used() const {
  int sum = 0;
  for (const StringPoolBlock* b = first_; b; b = b->next) sum += b->used;
  return sum;
}
