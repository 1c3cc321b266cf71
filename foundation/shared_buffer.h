// The 65536-byte buffer that resource packs and blob files opened in shared mode read their entries
// into (global `shared_file_buffer`): an entry read there stays valid until the next shared-mode
// load by any reader. The engine system object makes it at construction and frees it at
// destruction; while there is none, shared mode falls back to a buffer of the reader's own.
#pragma once

#include <cstdint>

class SharedFileBuffer {
 public:
  static constexpr uint32_t SIZE = 65536;

  // Makes the buffer when there is none (the allocation is booked to `file` and `line`); answers
  // true when this call made it, so that only its maker frees it.
  bool create(const char* file, int line);
  void free(const char* file, int line);
  // The buffer, or null while none exists.
  uint8_t* get() const { return data_; }

 private:
  uint8_t* data_ = nullptr;
};

extern SharedFileBuffer shared_file_buffer;
