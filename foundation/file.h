// Disk files with fatal error reporting, 16- and 32-bit values and an optional tagged mode in which
// every record carries its own u16 length, so that records may grow or shrink between versions.
//
// Tagged record: u16 length, then the bytes. A reader asking for more gets the stored bytes and
// zeros, asking for less skips the rest. Length 0 is an empty record. Records longer than 65535
// bytes cannot be tagged and are refused.
// Tagged array: u16 count, u16 record size, then the records; when either exceeds 65535 or both
// are 0 the header is u16 0, u16 0, u32 count, u32 record size.
//
// Names given as text are data names: resolved under the data folder (os::Path::data). Paths of
// the program's own files are given as os::Path::host.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/os/os_file.h"
#include "platform/os/os_path.h"

// The record layouts shared by File and FileMem, read through a source of bytes.
class RecordSource {
 public:
  enum class Result { ok, short_data, io_error };
  // Reads n bytes; what could not be read is zero-filled.
  virtual Result read_bytes(void* buffer, size_t n) = 0;
  // Passes n bytes; short_data when the source ends first.
  virtual Result skip_bytes(uint64_t n) = 0;

 protected:
  ~RecordSource() = default;
};

// One record: n plain bytes, or in tagged mode a tagged record fitted to n bytes.
RecordSource::Result read_record(RecordSource& source, bool tagged, void* buffer, size_t n);
// A tagged array fitted to count records of record_size bytes. On failure the buffer is zeroed.
RecordSource::Result read_record_array(RecordSource& source, void* buffer, uint32_t count,
                                       uint32_t record_size);

class File {
 public:
  static constexpr int NAME_SIZE = 261;  // 260 characters and the terminator
  static constexpr uint32_t MAX_TAGGED_RECORD = 65535;

  File();
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  int open(const char* name, int report_errors = 1, int tagged = 0);
  int create(const char* name, int report_errors = 1, int tagged = 0);
  int append(const char* name, int report_errors = 1, int tagged = 0);
  int open_rw(const char* name, int report_errors = 1, int tagged = 0);
  int open(const os::Path& path, int report_errors = 1, int tagged = 0);
  int create(const os::Path& path, int report_errors = 1, int tagged = 0);
  int append(const os::Path& path, int report_errors = 1, int tagged = 0);
  int open_rw(const os::Path& path, int report_errors = 1, int tagged = 0);
  void close();
  bool is_open() const { return handle != os::INVALID_FILE; }

  int write(const void* buffer, size_t n);
  // Fails (answers 0) when the file ends before n bytes, or the tagged record does.
  int read(void* buffer, size_t n);
  int write_array(const void* buffer, uint32_t count, uint32_t record_size);
  int read_array(void* buffer, uint32_t count, uint32_t record_size);

  int write_u16(uint16_t value);
  int write_tag(uint16_t value);
  int write_u32(uint32_t value);
  uint16_t read_u16();
  uint16_t read_tag();
  uint32_t read_u32();

  // Origin -1 or 0 from the start, 1 from the current position, 2 from the end.
  int64_t seek(int64_t position, int origin = -1);
  int64_t tell();
  int64_t size();

  static int remove(const char* name);
  static int remove(const os::Path& path);

  char name[NAME_SIZE];
  os::FileHandle handle;
  int32_t report_errors;
  uint8_t tagged;

 private:
  friend class FileMem;
  friend class FileTxt;

  int open_as(const os::Path& path, const char* shown_name, int report_errors, int tagged, os::OpenMode mode);
  int open_data(const char* name, int report_errors, int tagged, os::OpenMode mode);
  RecordSource::Result read_bytes(void* buffer, size_t n);
  // Answers true to read again after the user asked for a retry.
  bool read_failed(RecordSource::Result result);
  int write_failed();
  bool read_value(void* value, size_t n);
};

// Reports a read that ran past the end of its data: fatal "Unexpected end of file %s".
void report_unexpected_end(const char* name);

// Formats "Error reading file %s, Retry ?" into text (size bytes), shortening a long name
// from the front so that the question always fits.
void format_read_retry(char* text, size_t size, const char* name);
