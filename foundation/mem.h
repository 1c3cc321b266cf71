// The tracked allocator: every block carries a header on one doubly linked list and a guard byte.
// New data is filled with 0xEE, freed data, header and guard with 0xFF.
#pragma once

#include <cstddef>
#include <cstdint>

struct alignas(16) MemBlockHeader {
  MemBlockHeader* next;
  MemBlockHeader* prev;
  uint32_t size;
  uint32_t magic;
};

class Mem {
 public:
  static constexpr uint32_t MAGIC = 0x12345678;

  Mem() = default;
  ~Mem() = default;

  void* get(size_t size, const char* file, int line);
  void* get_zero(size_t size, const char* file, int line);
  void* resize(void* ptr, size_t size, const char* file, int line);
  void* resize_keep(void* ptr, size_t keep, size_t size, const char* file, int line);
  void del(void* ptr, const char* file, int line);
  uint32_t get_mem_size(const void* ptr) const;

  static MemBlockHeader* header_of(const void* ptr) {
    return reinterpret_cast<MemBlockHeader*>(const_cast<uint8_t*>(static_cast<const uint8_t*>(ptr))) - 1;
  }

  int32_t count = 0;
  MemBlockHeader* head = nullptr;
  MemBlockHeader* tail = nullptr;

 private:
  MemBlockHeader* take(size_t size, const char* file, int line);
  MemBlockHeader* live_header(void* ptr, const char* file, int line);
  static void wipe_and_free(MemBlockHeader* block);
};

extern Mem mem;

#define mem_get(n) mem.get((n), __FILE__, __LINE__)
#define mem_get_zero(n) mem.get_zero((n), __FILE__, __LINE__)
#define mem_resize(p, n) mem.resize((p), (n), __FILE__, __LINE__)
#define mem_del(p) mem.del((p), __FILE__, __LINE__)
