/*
 * Reads and writes disk files through os handles, and decodes tagged records from any
 * RecordSource. The opening calls all end in open_as, which stores the name and flags that later
 * error texts and record calls depend on; data names first pass through open_data. Reads wrap the
 * file in a DiskSource and hand it to read_record or read_record_array, the same decoders that
 * memory images use. When decoding fails, read_failed decides whether the read goes back to its
 * starting offset and tries again. Writes produce the matching layout and are not retried.
 */
#include "foundation/file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"

namespace {

constexpr size_t RETRY_TEXT_SIZE = 100;

// A File seen as a source of record bytes.
class DiskSource final : public RecordSource {
 public:
  explicit DiskSource(File& file) : file_(file) {}
  Result read_bytes(void* buffer, size_t n) override {
    size_t got = 0;
    bool ok = os::file_read(file_.handle, buffer, n, &got);
    // The missing part is zeroed before the result is chosen, so the buffer holds no stale bytes
    // after an error either.
    if (got < n) std::memset(static_cast<uint8_t*>(buffer) + got, 0, n - got);
    if (!ok) return Result::io_error;
    return got < n ? Result::short_data : Result::ok;
  }
  Result skip_bytes(uint64_t n) override {
    // The remaining length is checked first because seeking past the end of a file normally
    // succeeds and would hide the shortage.
    int64_t pos = os::file_seek(file_.handle, 0, 1);
    int64_t size = os::file_size(file_.handle);
    if (pos < 0 || size < 0) return Result::io_error;
    // A position beyond the end counts as nothing left; without the min the difference would be
    // negative and turn into a huge unsigned number.
    if (static_cast<uint64_t>(size - std::min(pos, size)) < n) {
      os::file_seek(file_.handle, 0, 2);
      return Result::short_data;
    }
    return os::file_seek(file_.handle, static_cast<int64_t>(n), 1) < 0 ? Result::io_error : Result::ok;
  }

 private:
  File& file_;
};

}  // namespace

// Fits the stored length to n. With n = 8, a stored length of 5 reads 5 bytes and zeros 3; a
// stored length of 12 reads 8 and skips 4.
RecordSource::Result read_record(RecordSource& source, bool tagged, void* buffer, size_t n) {
  using Result = RecordSource::Result;
  auto* out = static_cast<uint8_t*>(buffer);
  size_t want = n;
  size_t stored = n;
  if (tagged) {
    uint8_t tag[2];
    Result r = source.read_bytes(tag, 2);
    if (r != Result::ok) {
      std::memset(out, 0, n);
      return r;
    }
    // Length 0 is an empty record: longer records are never written tagged.
    stored = bytes::get_u16(tag);
    want = std::min(n, stored);
  }
  Result r = source.read_bytes(out, want);
  // Passing the surplus leaves the source at the next record's tag; without it the following read
  // would take data for a length.
  if (r == Result::ok && want < stored) r = source.skip_bytes(stored - want);
  if (want < n) std::memset(out + want, 0, n - want);
  return r;
}

// Reads as many stored records as fit in one go, spreads or packs them in place, then handles the
// rest singly. The buffer must hold count * record_size bytes, since it also serves as the work
// area for records in their stored size.
RecordSource::Result read_record_array(RecordSource& source, void* buffer, uint32_t count,
                                       uint32_t record_size) {
  using Result = RecordSource::Result;
  auto* out = static_cast<uint8_t*>(buffer);
  const uint64_t c = count;
  const uint64_t s = record_size;
  auto fail = [&](Result r) {
    std::memset(out, 0, static_cast<size_t>(c * s));
    return r;
  };
  uint8_t head[8];
  Result r = source.read_bytes(head, 4);
  if (r != Result::ok) return fail(r);
  uint64_t cs = bytes::get_u16(head);
  uint64_t ss = bytes::get_u16(head + 2);
  // Two zeros announce the wide header, so the real count and size follow as 32-bit values.
  if (cs == 0 && ss == 0) {
    r = source.read_bytes(head, 8);
    if (r != Result::ok) return fail(r);
    cs = bytes::get_u32(head);
    ss = bytes::get_u32(head + 4);
  }
  // The stored records that fit into the caller's buffer as they are stored.
  uint64_t i = std::min(c, cs);
  // Larger stored records may not all fit in the buffer. For 10 records wanted at 4 bytes and 10
  // stored at 6, 40 < 60 gives i = 40 / 6 = 6, so 36 bytes are read at once and 4 records remain.
  // The division cannot be by zero, because i * ss is above zero here.
  if (c * s < i * ss) i = (c * s) / ss;
  r = source.read_bytes(out, static_cast<size_t>(i * ss));
  if (r != Result::ok) return fail(r);
  if (ss < s) {
    // Widening must go from the last record to the first. From 2 to 4 bytes, record 1 moves to
    // bytes 4 and 5, where record 2 was stored; record 2 must already have moved to bytes 8 and 9.
    for (uint64_t k = i; k-- > 0;) {
      std::memmove(out + k * s, out + k * ss, static_cast<size_t>(ss));
      std::memset(out + k * s + ss, 0, static_cast<size_t>(s - ss));
    }
  } else if (ss > s) {
    // Narrowing goes from the first record to the last: each target lies at or before its source,
    // so records still to be moved are not overwritten.
    for (uint64_t k = 0; k < i; ++k) std::memmove(out + k * s, out + k * ss, static_cast<size_t>(s));
  }
  const uint64_t m = std::min(ss, s);
  // Takes the records that the bulk read had no room for, reading the wanted part of each and
  // skipping its tail.
  for (; i < cs && i < c; ++i) {
    r = source.read_bytes(out + i * s, static_cast<size_t>(m));
    if (r == Result::ok && ss > m) r = source.skip_bytes(ss - m);
    if (r != Result::ok) return fail(r);
    if (s > m) std::memset(out + i * s + m, 0, static_cast<size_t>(s - m));
  }
  // Stored records beyond the caller's count are passed over, so the source stands right behind
  // the array.
  if (i < cs) {
    r = source.skip_bytes((cs - i) * ss);
    if (r != Result::ok) return fail(r);
  }
  if (i < c) std::memset(out + i * s, 0, static_cast<size_t>((c - i) * s));
  return Result::ok;
}

void report_unexpected_end(const char* name) {
  error_reporter.fatal("Unexpected end of file %s", name);
}

// Chooses between the whole name, a shortened name and no name. The fixed words take 28
// characters, so a size of 100 shows names of up to 71 characters whole; a longer one becomes
// "..." and its last 68 characters, which fills 99 characters and the terminator.
void format_read_retry(char* text, size_t size, const char* name) {
  static const char prefix[] = "Error reading file ";
  static const char suffix[] = ", Retry ?";
  if (size == 0) return;
  const size_t fixed = sizeof(prefix) - 1 + sizeof(suffix) - 1;
  const size_t len = std::strlen(name);
  if (fixed + len < size) {
    std::snprintf(text, size, "%s%s%s", prefix, name, suffix);
  } else if (fixed + 3 + 1 < size) {
    // Keep the end of the name, where the file's own name is.
    size_t keep = size - 1 - fixed - 3;
    std::snprintf(text, size, "%s...%s%s", prefix, name + (len - keep), suffix);
  } else {
    // With no room for even one character of the name, only "Retry ?" is written, cut to size if
    // necessary.
    std::snprintf(text, size, "%s", suffix + 2);
  }
}

File::File() : handle(os::INVALID_FILE), report_errors(0), tagged(0) {
  name[0] = 0;
}

File::~File() {
  close();
}

// Failures to open are reported whatever the report argument says; it governs only later reads and
// writes. The name length is tested before close, so a refused name leaves the current file open.
// The return of 0 after a fatal call is reached when another report is already running.
int File::open_as(const os::Path& path, const char* shown_name, int report, int tag, os::OpenMode mode) {
  if (std::strlen(shown_name) >= NAME_SIZE) {
    error_reporter.fatal("File : file name is too long.");
    return 0;
  }
  close();
  std::snprintf(name, sizeof(name), "%s", shown_name);
  report_errors = report;
  tagged = static_cast<uint8_t>(tag != 0);
  if (!path.ok()) {
    error_reporter.fatal("Bad file name %s: %s.", name, path.last_error().c_str());
    return 0;
  }
  handle = os::file_open(path, mode);
  if (handle != os::INVALID_FILE) return 1;
  switch (mode) {
    case os::OpenMode::create:
      error_reporter.fatal("Error creating file %s", name);
      break;
    case os::OpenMode::append:
      error_reporter.fatal("Error appending file %s.", name);
      break;
    default: {
      // Started outside the data folder: the folder of the name is not there.
      const std::string folder = path.missing_folder();
      if (folder.empty()) {
        error_reporter.fatal("Error opening file %s.", name);
      } else {
        const std::string note = "Searched in the data folder " + os::data_folder() + ", which has no " +
                                 folder + " folder: the program runs inside its data folder.";
        error_reporter.fatal_noted(note.c_str(), "Error opening file %s.", name);
      }
      break;
    }
  }
  return 0;
}

int File::open_data(const char* file_name, int report, int tag, os::OpenMode mode) {
  os::Path path = os::Path::data(file_name);
  // Only read and read_write look a second time; create and append go on with the first path even
  // if no such file is there.
  if (path.ok() && (mode == os::OpenMode::read || mode == os::OpenMode::read_write) &&
      !os::file_exists(path)) {
    // A listing read before the file was renamed or replaced: read the folders again.
    os::Path::forget_listings();
    path = os::Path::data(file_name);
  }
  return open_as(path, file_name, report, tag, mode);
}

int File::open(const char* n, int r, int t) {
  return open_data(n, r, t, os::OpenMode::read);
}
int File::create(const char* n, int r, int t) {
  return open_data(n, r, t, os::OpenMode::create);
}
int File::append(const char* n, int r, int t) {
  return open_data(n, r, t, os::OpenMode::append);
}
int File::open_rw(const char* n, int r, int t) {
  return open_data(n, r, t, os::OpenMode::read_write);
}
// A ready path goes straight to open_as, without the second folder lookup that data names get.
int File::open(const os::Path& p, int r, int t) {
  return open_as(p, p.c_str(), r, t, os::OpenMode::read);
}
int File::create(const os::Path& p, int r, int t) {
  return open_as(p, p.c_str(), r, t, os::OpenMode::create);
}
int File::append(const os::Path& p, int r, int t) {
  return open_as(p, p.c_str(), r, t, os::OpenMode::append);
}
int File::open_rw(const os::Path& p, int r, int t) {
  return open_as(p, p.c_str(), r, t, os::OpenMode::read_write);
}

// Resetting the handle makes a second close harmless, which matters because open_as and the
// destructor both call it. The name and flags stay as they were.
void File::close() {
  if (handle != os::INVALID_FILE) os::file_close(handle);
  handle = os::INVALID_FILE;
}

// The answer is always 0, so a writer can return this call directly.
int File::write_failed() {
  if (report_errors) error_reporter.fatal("Error writing file %s", name);
  return 0;
}

int File::write(const void* buffer, size_t n) {
  if (tagged) {
    // Tested before the tag is written, so a refused record leaves nothing in the file.
    if (n > MAX_TAGGED_RECORD) {
      error_reporter.fatal("Record of %zu bytes too long for tagged file %s", n, name);
      return 0;
    }
    if (!write_tag(static_cast<uint16_t>(n))) return 0;
  }
  if (!os::file_write(handle, buffer, n)) return write_failed();
  return 1;
}

RecordSource::Result File::read_bytes(void* buffer, size_t n) {
  DiskSource source(*this);
  return source.read_bytes(buffer, n);
}

// With report_errors off, a failure goes back to the caller silently and without a retry. Only an
// input error leads to the question.
bool File::read_failed(RecordSource::Result result) {
  if (!report_errors) return false;
  if (result == RecordSource::Result::short_data) {
    // The file is shorter than its records say: asking again cannot help.
    report_unexpected_end(name);
    return false;
  }
  char text[RETRY_TEXT_SIZE];
  format_read_retry(text, sizeof(text), name);
  return msg_box.ask(text) != 0;
}

int File::read(void* buffer, size_t n) {
  for (;;) {
    // A failed attempt may have consumed the tag or part of the data, so a retry has to begin from
    // this remembered offset.
    const int64_t start = tell();
    DiskSource source(*this);
    RecordSource::Result r = read_record(source, tagged != 0, buffer, n);
    if (r == RecordSource::Result::ok) return 1;
    if (!read_failed(r)) return 0;
    seek(start, 0);
  }
}

int File::write_array(const void* buffer, uint32_t count, uint32_t record_size) {
  const uint64_t bytes = static_cast<uint64_t>(count) * record_size;
  if (!tagged) return write(buffer, static_cast<size_t>(bytes));
  // An array with both values 0 needs the wide header too, because a short header of 0, 0 is the
  // reader's sign for the wide one. A count of 70000 with size 8 is written as 0, 0, 70000, 8; a
  // count of 0 with size 8 stays short.
  if (count > 0xFFFF || record_size > 0xFFFF || (count == 0 && record_size == 0)) {
    if (!write_tag(0) || !write_tag(0) || !write_u32(count) || !write_u32(record_size)) return 0;
  } else {
    if (!write_tag(static_cast<uint16_t>(count)) || !write_tag(static_cast<uint16_t>(record_size))) return 0;
  }
  // Written directly, since write would put a record tag in front and refuse more than 65535
  // bytes.
  if (!os::file_write(handle, buffer, static_cast<size_t>(bytes))) return write_failed();
  return 1;
}

int File::read_array(void* buffer, uint32_t count, uint32_t record_size) {
  // Untagged arrays carry no header and are read as one plain record, so count and size must match
  // what was written.
  if (!tagged) return read(buffer, static_cast<size_t>(static_cast<uint64_t>(count) * record_size));
  for (;;) {
    const int64_t start = tell();
    DiskSource source(*this);
    RecordSource::Result r = read_record_array(source, buffer, count, record_size);
    if (r == RecordSource::Result::ok) return 1;
    if (!read_failed(r)) return 0;
    seek(start, 0);
  }
}

int File::write_u16(uint16_t value) {
  uint8_t b[2];
  bytes::put_u16(b, value);
  if (!os::file_write(handle, b, 2)) return write_failed();
  return 1;
}

int File::write_tag(uint16_t value) {
  return write_u16(value);
}

int File::write_u32(uint32_t value) {
  uint8_t b[4];
  bytes::put_u32(b, value);
  if (!os::file_write(handle, b, 4)) return write_failed();
  return 1;
}

// Unlike read, this offers no retry: a short file and an input error both end in the same fatal
// report.
bool File::read_value(void* value, size_t n) {
  if (read_bytes(value, n) == RecordSource::Result::ok) return true;
  if (report_errors) error_reporter.fatal("Error reading file %s", name);
  return false;
}

uint16_t File::read_u16() {
  uint8_t b[2];
  // A failed read also gives 0, so the caller cannot tell it from a stored 0.
  return read_value(b, 2) ? bytes::get_u16(b) : 0;
}

uint16_t File::read_tag() {
  return read_u16();
}

uint32_t File::read_u32() {
  uint8_t b[4];
  return read_value(b, 4) ? bytes::get_u32(b) : 0;
}

int64_t File::seek(int64_t position, int origin) {
  return os::file_seek(handle, position, origin < 0 ? 0 : origin);
}

int64_t File::tell() {
  // Moving by nothing from the current position yields the current offset.
  return os::file_seek(handle, 0, 1);
}

int64_t File::size() {
  return os::file_size(handle);
}

int File::remove(const char* file_name) {
  return remove(os::Path::data(file_name));
}

int File::remove(const os::Path& path) {
  return os::remove_file(path) ? 1 : 0;
}
