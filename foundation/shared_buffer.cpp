/*
 * Holds the one global buffer; free() clears the pointer, so a later create() can make a new one.
 */
#include "foundation/shared_buffer.h"

#include "foundation/mem.h"

SharedFileBuffer shared_file_buffer;

bool SharedFileBuffer::create(const char* file, int line) {
  if (data_) return false;
  data_ = static_cast<uint8_t*>(mem.get(SIZE, file, line));
  return true;
}

void SharedFileBuffer::free(const char* file, int line) {
  if (data_) mem.del(data_, file, line);
  data_ = nullptr;
}
