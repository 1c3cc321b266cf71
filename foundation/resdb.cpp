/*
 * Fetches size-prefixed blobs from a file, at an offset given by the caller or taken from a table
 * record. load_record and seek_record get the offset through record_offset, and load_record passes
 * it to load_at, which checks it against file_size_ and picks the memory image, the shared buffer
 * or an own buffer. Outside the memory image, a returned blob lasts only until the buffer is next
 * filled.
 */
#include "foundation/resdb.h"

#include <cstring>

#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "foundation/mem.h"
#include "foundation/shared_buffer.h"

Resdb::~Resdb() {
  close();
}

void Resdb::close() {
  if (!open_) return;
  if (buffer && buffer != shared_file_buffer.get()) mem_del(buffer);
  buffer = nullptr;
  size = 0;
  if (!in_memory) file.close();
  open_ = 0;
}

void Resdb::open(const char* path, Db* db, int column_pos, int shared) {
  close();
  file.open(path, 1, 0);
  // The last byte of name_ is never written and stays 0, so a cut path is still terminated.
  std::strncpy(name_, path, sizeof(name_) - 1);
  file_size_ = static_cast<uint64_t>(file.size());
  table = db;
  column = column_pos;
  in_memory = 0;
  use_shared = shared && shared_file_buffer.get() ? 1 : 0;
  buffer = use_shared ? shared_file_buffer.get() : nullptr;
  size = 0;
  open_ = 1;
}

void Resdb::open_whole(const char* path, int whole, int shared) {
  close();
  table = nullptr;
  column = 0;
  file.open(path, 1, 0);
  std::strncpy(name_, path, sizeof(name_) - 1);
  file_size_ = static_cast<uint64_t>(file.size());
  in_memory = whole ? 1 : 0;
  use_shared = 0;
  buffer = nullptr;
  size = 0;
  if (in_memory) {
    size = static_cast<uint32_t>(file_size_);
    buffer = static_cast<uint8_t*>(mem_get(size ? size : 1));
    if (size && !file.read(buffer, size)) {
      mem_del(buffer);
      buffer = nullptr;
      file.close();
      error_reporter.fatal("Invalid resource file %s: the data cannot be read.", name_);
      return;
    }
    file.close();
  } else if (shared && shared_file_buffer.get()) {
    use_shared = 1;
    buffer = shared_file_buffer.get();
  }
  open_ = 1;
}

uint8_t* Resdb::bad_blob(uint32_t offset) {
  error_reporter.fatal("Invalid resource file %s: no blob at offset %u.", name_, offset);
  return nullptr;
}

uint8_t* Resdb::load_at(uint32_t offset) {
  if (!open_) return nullptr;
  // Summed in 64 bits: in 32 bits an offset of 4294967295 plus 4 would wrap to 3 and pass.
  if (static_cast<uint64_t>(offset) + 4 > file_size_) return bad_blob(offset);
  if (in_memory) {
    uint32_t blob = bytes::get_u32(buffer + offset);
    if (static_cast<uint64_t>(offset) + 4 + blob > file_size_) return bad_blob(offset);
    return buffer + offset + 4;
  }
  file.seek(offset, 0);
  uint32_t blob = file.read_u32();
  if (static_cast<uint64_t>(offset) + 4 + blob > file_size_) return bad_blob(offset);
  uint8_t* shared = shared_file_buffer.get();
  bool into_shared = use_shared && shared && blob <= SharedFileBuffer::SIZE;
  if (into_shared) {
    buffer = shared;
  } else {
    // Own buffer; also for blobs larger than the shared buffer.
    if (buffer == shared) {
      // The shared buffer must not be resized from here, so it is let go and a new buffer is
      // allocated below.
      buffer = nullptr;
      size = 0;
    }
    // The own buffer only grows, and an empty blob still gets one byte so that the answer is not
    // null.
    if (!buffer || blob > size) {
      buffer = static_cast<uint8_t*>(buffer ? mem_resize(buffer, blob ? blob : 1) : mem_get(blob ? blob : 1));
      size = blob ? blob : 1;
    }
  }
  if (blob && !file.read(buffer, blob)) return nullptr;
  return buffer;
}

// column counts from the deletion flag, which rec lacks, hence the minus 1. With a record length
// of 15 and column 11, at is 10 and data_len 14: the 4 offset bytes just fit, and a blank test
// over 8 bytes falls back to 4. Blanks must be ruled out first, as they would otherwise be read as
// an offset.
bool Resdb::record_offset(const uint8_t* rec, int blank_bytes, uint32_t& offset) const {
  // The record handed out starts after the deletion flag.
  int data_len = table->record_length() - 1;
  int at = column - 1;
  if (at < 0 || at + 4 > data_len) return false;
  int n = at + blank_bytes <= data_len ? blank_bytes : 4;
  bool blank = true;
  for (int i = 0; i < n; ++i) blank &= rec[at + i] == ' ';
  if (blank) return false;
  offset = bytes::get_u32(rec + at);
  return true;
}

uint8_t* Resdb::load_record(int n) {
  if (!open_ || !table) return nullptr;
  const uint8_t* rec = table->record(n);
  uint32_t offset;
  if (!rec || !record_offset(rec, 4, offset)) return nullptr;
  return load_at(offset);
}

Resdb* Resdb::seek_record() {
  // A file held in memory is already closed and cannot be positioned.
  if (!open_ || !table || in_memory) return nullptr;
  const uint8_t* rec = table->record(0);
  uint32_t offset;
  if (!rec || !record_offset(rec, 8, offset)) return nullptr;
  if (static_cast<uint64_t>(offset) + 4 > file_size_) {
    bad_blob(offset);
    return nullptr;
  }
  file.seek(static_cast<int64_t>(offset) + 4, 0);
  return this;
}
