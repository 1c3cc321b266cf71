// Blob files located by a dBASE column or by the caller: at any offset a u32 size, then the blob.
// A table column that addresses a blob holds its offset as a raw little-endian u32 in its first 4
// bytes; four blanks there mean the record has no blob. Offsets and sizes are checked against the
// file: a blob outside it is fatal with the file's name.
#pragma once

#include <cstdint>

#include "foundation/db.h"
#include "foundation/file.h"

class Resdb {
 public:
  Resdb() = default;
  ~Resdb();
  Resdb(const Resdb&) = delete;
  Resdb& operator=(const Resdb&) = delete;

  // Blobs addressed by `column` (byte position in a record, the deletion flag being byte 0) of `db`.
  void open(const char* path, Db* db, int column_pos, int shared);
  // Blobs addressed by offset; `whole` reads the whole file into memory and closes it.
  void open_whole(const char* path, int whole, int shared);
  void close();

  // The blob of table record n (n < 1: the cursor record), null when the record does not exist or
  // has no blob.
  uint8_t* load_record(int n);
  // Positions `file` at the cursor record's blob data; null when it has none.
  Resdb* seek_record();
  // The blob at a file offset.
  uint8_t* load_at(uint32_t offset);

  File file;
  uint8_t open_ = 0;
  Db* table = nullptr;
  int32_t column = 0;
  int32_t use_shared = 0;
  uint8_t* buffer = nullptr;
  uint32_t size = 0;
  uint8_t in_memory = 0;

 private:
  // The offset held by a record's column, false when it is blank over `blank_bytes`.
  bool record_offset(const uint8_t* rec, int blank_bytes, uint32_t& offset) const;
  uint8_t* bad_blob(uint32_t offset);

  uint64_t file_size_ = 0;
  char name_[File::NAME_SIZE] = {};
};
