// A file image in memory with the reading interface of File: a whole file, caller memory, a slice
// of another file or image, or a pass-through to an open File.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/file.h"

class FileMem {
 public:
  FileMem();
  ~FileMem();
  FileMem(const FileMem&) = delete;
  FileMem& operator=(const FileMem&) = delete;

  int load(const char* name, int report_errors = 1, int tagged = 0);
  int load(const os::Path& path, int report_errors = 1, int tagged = 0);
  // Reads over caller memory, which is not owned.
  int open_memory(const void* memory, uint32_t memory_size, int report_errors = 1, int tagged = 0);
  // Copies length bytes (-1 or too long: the rest) from the source's position. Closing the image
  // advances the source by the bytes consumed from it.
  int load_from_file(File* file, int64_t length = -1);
  int load_from_mem(FileMem* image, int64_t length = -1);
  // No buffer: every operation passes through to the file.
  int attach_file(File* file);
  void close();

  int64_t size();
  // Origin -1 or 0 from the start, 1 from the current position, 2 from the end; not clamped.
  int64_t seek(int64_t position, int origin = -1);
  int64_t tell();
  // Fails (answers 0) when the image ends before n bytes, or the tagged record does.
  int read(void* buffer, size_t n);
  int read_array(void* buffer, uint32_t count, uint32_t record_size);
  // Missing bytes at the end of the image read as 0.
  uint16_t read_u16();
  uint16_t read_tag();
  uint32_t read_u32();
  // Copies up to n bytes from the cursor; *got is the number copied. Always answers 1.
  int read_raw(void* buffer, size_t n, size_t* got);

  char name[File::NAME_SIZE];
  uint8_t tagged;
  uint8_t report_errors;
  uint8_t owns_buffer;
  uint8_t has_cursor;  // 0 when every call passes through to a source (or the image is empty)
  int64_t cursor;      // read offset in the image; may stand outside it after a seek
  uint8_t* data;
  uint32_t data_size;
  File* source_file;
  FileMem* source_mem;

 private:
  int load_open(File& file, int report_errors, int tagged);
  void take_name(const char* text);
  bool take_buffer(int64_t length);
  int read_failed();
};
