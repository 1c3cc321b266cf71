/*
 * Wraps malloc and free so that live blocks can be counted, walked and checked. take allocates a
 * block and stamps its header but does not link it; get appends it at the tail, while resize puts
 * it in the old block's place. del unlinks a block and wipes it before freeing. Failures go to
 * error_reporter, and if that returns, the caller gets null or the call has no effect.
 */
#include "foundation/mem.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "foundation/error_reporter.h"

// The allocator is the first global object constructed.
Mem mem __attribute__((init_priority(1001)));

namespace {
constexpr char FREE_NOT_FOUND[] = "Mem::del - Free value not found, File name:%s, line no.:%d\n";
constexpr size_t MAX_BLOCK = std::numeric_limits<uint32_t>::max() - sizeof(MemBlockHeader) - 1;

uint8_t* data_of(MemBlockHeader* block) {
  return reinterpret_cast<uint8_t*>(block + 1);
}
}  // namespace

MemBlockHeader* Mem::take(size_t size, const char*, int) {
  // The size is checked first, so that header, data and guard byte together fit in 32 bits, as
  // does the size field.
  void* raw = size <= MAX_BLOCK ? std::malloc(sizeof(MemBlockHeader) + size + 1) : nullptr;
  if (!raw) {
    error_reporter.out_of_memory();
    return nullptr;
  }
  auto* block = static_cast<MemBlockHeader*>(raw);
  block->size = static_cast<uint32_t>(size);
  block->magic = MAGIC;
  return block;
}

void Mem::wipe_and_free(MemBlockHeader* block) {
  // The length is worked out from block->size before the wipe overwrites it. The magic word goes
  // too, so the header no longer marks a live block.
  std::memset(block, 0xFF, sizeof(MemBlockHeader) + block->size + 1);
  std::free(block);
}

// A pointer that is not a live block is caught by its header's magic word before the list is touched.
MemBlockHeader* Mem::live_header(void* ptr, const char* file, int line) {
  // This reads the bytes just before ptr, so callers must rule out null first.
  MemBlockHeader* block = header_of(ptr);
  if (block->magic != MAGIC) {
    error_reporter.fatal(FREE_NOT_FOUND, file, line);
    return nullptr;
  }
  return block;
}

void* Mem::get(size_t size, const char* file, int line) {
  MemBlockHeader* block = take(size, file, line);
  if (!block) return nullptr;
  std::memset(data_of(block), 0xEE, size);
  block->prev = tail;
  block->next = nullptr;
  if (tail) {
    tail->next = block;
  } else {
    head = block;
  }
  tail = block;
  ++count;
  return data_of(block);
}

void* Mem::get_zero(size_t size, const char* file, int line) {
  void* data = get(size, file, line);
  if (data) std::memset(data, 0, size);
  return data;
}

void* Mem::resize(void* ptr, size_t size, const char* file, int line) {
  // The order of these cases matters: null with size 0 must return before del, which reports a
  // null pointer as fatal.
  if (!ptr && size == 0) return nullptr;
  if (size == 0) {
    del(ptr, file, line);
    return nullptr;
  }
  if (!ptr) return get(size, file, line);
  MemBlockHeader* old_block = live_header(ptr, file, line);
  if (!old_block) return nullptr;
  if (size == old_block->size) return ptr;

  MemBlockHeader* block = take(size, file, line);
  // When no memory is left, the old block stays linked with its data untouched.
  if (!block) return nullptr;
  std::memcpy(data_of(block), ptr, size < old_block->size ? size : old_block->size);
  // The new block takes over the old one's neighbours, so the list order and count stay the same.
  block->prev = old_block->prev;
  block->next = old_block->next;
  if (block->prev) {
    block->prev->next = block;
  } else {
    head = block;
  }
  if (block->next) {
    block->next->prev = block;
  } else {
    tail = block;
  }
  wipe_and_free(old_block);
  return data_of(block);
}

void* Mem::resize_keep(void* ptr, size_t keep, size_t size, const char* file, int line) {
  if (!ptr && size == 0) return nullptr;
  if (size == 0) {
    del(ptr, file, line);
    return nullptr;
  }
  if (!ptr) return get(size, file, line);
  if (keep >= size) return resize(ptr, size, file, line);
  MemBlockHeader* old_block = live_header(ptr, file, line);
  if (!old_block) return nullptr;
  // Without this limit the copy below would read past the end of the old block.
  if (keep > old_block->size) keep = old_block->size;
  // malloc(0) may answer null, which would look like a lack of memory, so at least one byte is
  // asked for.
  void* saved = std::malloc(keep ? keep : 1);
  if (!saved) {
    error_reporter.out_of_memory();
    return nullptr;
  }
  std::memcpy(saved, ptr, keep);
  void* moved = resize(ptr, size, file, line);
  if (moved && moved != ptr) std::memcpy(moved, saved, keep);
  std::free(saved);
  return moved;
}

void Mem::del(void* ptr, const char* file, int line) {
  if (!ptr) {
    error_reporter.fatal(FREE_NOT_FOUND, file, line);
    return;
  }
  MemBlockHeader* block = live_header(ptr, file, line);
  if (!block) return;
  if (block->prev) {
    block->prev->next = block->next;
  } else {
    head = block->next;
  }
  if (block->next) {
    block->next->prev = block->prev;
  } else {
    tail = block->prev;
  }
  --count;
  wipe_and_free(block);
}

uint32_t Mem::get_mem_size(const void* ptr) const {
  if (!ptr) {
    error_reporter.fatal("Error: Mem::get_mem_size().");
    return 0;
  }
  // Answers the size the caller asked for, without header and guard. The magic word is not checked
  // here, so ptr must be a live block.
  return header_of(ptr)->size;
}
