/*
 * Gives in-memory data the reading calls of File. The has_cursor flag splits the behaviour: when
 * it is 1, calls work on data and cursor; when it is 0, they are forwarded to source_file or
 * source_mem if one is set. Each way of filling the image closes the previous one first, then sets
 * up the flags and the buffer or source. Records are decoded by the routines File uses, fed
 * through ImageSource. An image taken from another file or image moves that source on when it
 * closes, so the source must outlive it.
 */
#include "foundation/file_mem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "foundation/error_reporter.h"
#include "foundation/mem.h"

namespace {

// The image of a FileMem seen as a source of record bytes.
class ImageSource final : public RecordSource {
 public:
  explicit ImageSource(FileMem& image) : image_(image) {}
  Result read_bytes(void* buffer, size_t n) override {
    size_t got = 0;
    image_.read_raw(buffer, n, &got);
    if (got < n) {
      std::memset(static_cast<uint8_t*>(buffer) + got, 0, n - got);
      return Result::short_data;
    }
    return Result::ok;
  }
  Result skip_bytes(uint64_t n) override {
    const int64_t size = image_.data_size;
    // A cursor outside the image, before or behind it, counts as nothing left to skip.
    const int64_t left = image_.cursor >= 0 && image_.cursor <= size ? size - image_.cursor : 0;
    if (static_cast<uint64_t>(left) < n) {
      // A failed skip ends at the end of the image, but a cursor already beyond it is not pulled
      // back.
      image_.cursor = std::max<int64_t>(image_.cursor, size);
      return Result::short_data;
    }
    image_.cursor += static_cast<int64_t>(n);
    return Result::ok;
  }

 private:
  FileMem& image_;
};

}  // namespace

FileMem::FileMem()
    : tagged(0),
      report_errors(0),
      owns_buffer(0),
      has_cursor(0),
      cursor(0),
      data(nullptr),
      data_size(0),
      source_file(nullptr),
      source_mem(nullptr) {
  name[0] = 0;
}

FileMem::~FileMem() {
  close();
}

void FileMem::take_name(const char* text) {
  std::snprintf(name, sizeof(name), "%s", text ? text : "");
}

bool FileMem::take_buffer(int64_t length) {
  // data_size has 32 bits, so a larger length cannot be held; a negative length is refused with
  // the same message.
  if (length < 0 || length > static_cast<int64_t>(UINT32_MAX)) {
    error_reporter.fatal("File %s is too large.", name);
    return false;
  }
  data_size = static_cast<uint32_t>(length);
  // An empty file still asks for one byte, so mem_get does not get a request for zero.
  data = static_cast<uint8_t*>(mem_get(std::max<uint32_t>(data_size, 1)));
  owns_buffer = 1;
  has_cursor = 1;
  cursor = 0;
  return true;
}

void FileMem::close() {
  // This must come before the fields are cleared, as it needs cursor and data_size. A pass-through
  // image skips it, because its reads have already moved the source itself.
  if (has_cursor) {
    // The source goes on after what was consumed through the image.
    const int64_t consumed = std::clamp<int64_t>(cursor, 0, data_size);
    if (source_file) {
      source_file->seek(consumed, 1);
    } else if (source_mem) {
      source_mem->seek(consumed, 1);
    }
  }
  source_file = nullptr;
  source_mem = nullptr;
  has_cursor = 0;
  cursor = 0;
  // Memory given to open_memory belongs to the caller and is not released here.
  if (owns_buffer && data) mem_del(data);
  owns_buffer = 0;
  data = nullptr;
  data_size = 0;
}

int FileMem::load(const char* file_name, int report, int tag) {
  close();
  File file;
  // Opened untagged whatever tag says, so that the length tags arrive in the image as plain bytes
  // and are decoded when the image is read.
  if (!file.open(file_name, report, 0)) return 0;
  return load_open(file, report, tag);
}

int FileMem::load(const os::Path& path, int report, int tag) {
  close();
  File file;
  if (!file.open(path, report, 0)) return 0;
  return load_open(file, report, tag);
}

int FileMem::load_open(File& file, int report, int tag) {
  // The name and flags are set before the buffer is taken, because take_buffer names the file in
  // its error text.
  take_name(file.name);
  report_errors = static_cast<uint8_t>(report != 0);
  tagged = static_cast<uint8_t>(tag != 0);
  if (!take_buffer(file.size())) return 0;
  int result = file.read(data, data_size);
  file.close();
  return result;
}

int FileMem::open_memory(const void* memory, uint32_t memory_size, int report, int tag) {
  close();
  report_errors = static_cast<uint8_t>(report != 0);
  tagged = static_cast<uint8_t>(tag != 0);
  // The const is dropped only to fit the shared field; this class writes through data only into
  // buffers it took itself. The memory must stay valid until close.
  data = static_cast<uint8_t*>(const_cast<void*>(memory));
  data_size = memory ? memory_size : 0;
  has_cursor = 1;
  cursor = 0;
  return 1;
}

int FileMem::load_from_file(File* file, int64_t length) {
  close();
  if (!file) return 0;
  take_name(file->name);
  report_errors = static_cast<uint8_t>(file->report_errors != 0);
  tagged = file->tagged;
  const int64_t start = file->tell();
  // A failed tell counts as offset 0, and a start beyond the end leaves a rest of 0 instead of a
  // negative one.
  const int64_t rest = std::max<int64_t>(file->size() - std::max<int64_t>(start, 0), 0);
  if (length < 0 || length > rest) length = rest;
  if (!take_buffer(length)) return 0;
  const uint8_t was_tagged = file->tagged;
  // Tagged mode is off for the copy, so the slice is taken byte for byte; otherwise its first two
  // bytes would be read as a length.
  file->tagged = 0;
  int result = file->read(data, data_size);
  file->tagged = was_tagged;
  // The source returns to the start of the slice, and close later adds what was consumed. From
  // offset 40, reading 30 bytes through the image leaves the source at 70.
  file->seek(start, 0);
  source_file = file;
  return result;
}

int FileMem::load_from_mem(FileMem* image, int64_t length) {
  close();
  if (!image) return 0;
  take_name(image->name);
  report_errors = image->report_errors;
  tagged = image->tagged;
  const int64_t start = image->tell();
  const int64_t rest = std::max<int64_t>(image->size() - std::max<int64_t>(start, 0), 0);
  if (length < 0 || length > rest) length = rest;
  if (!take_buffer(length)) return 0;
  const uint8_t was_tagged = image->tagged;
  image->tagged = 0;
  int result = image->read(data, data_size);
  image->tagged = was_tagged;
  image->seek(start, 0);
  // Nested slices have to be closed from the inside out: closing this one moves the outer image's
  // cursor, from which the outer close works out how far its own source goes on.
  source_mem = image;
  return result;
}

int FileMem::attach_file(File* file) {
  close();
  if (!file) return 0;
  take_name(file->name);
  report_errors = static_cast<uint8_t>(file->report_errors != 0);
  tagged = file->tagged;
  // has_cursor stays 0 after close, and that is what sends the later calls to this file.
  source_file = file;
  return 1;
}

int64_t FileMem::size() {
  if (!has_cursor) {
    if (source_file) return source_file->size();
    if (source_mem) return source_mem->size();
  }
  return data_size;
}

int64_t FileMem::seek(int64_t position, int origin) {
  if (!has_cursor) {
    if (source_file) return source_file->seek(position, origin);
    if (source_mem) return source_mem->seek(position, origin);
    return 0;
  }
  // Moving the cursor outside the image is not an error here; the next read finds no bytes there.
  switch (origin) {
    case 1:
      cursor += position;
      break;
    case 2:
      cursor = static_cast<int64_t>(data_size) + position;
      break;
    default:
      cursor = position;
      break;
  }
  return cursor;
}

int64_t FileMem::tell() {
  if (!has_cursor) {
    if (source_file) return source_file->tell();
    if (source_mem) return source_mem->tell();
    return 0;
  }
  return cursor;
}

int FileMem::read_raw(void* buffer, size_t n, size_t* got) {
  size_t copied = 0;
  // With the cursor outside the image nothing is copied and the buffer is left untouched, so
  // callers clear it themselves.
  if (has_cursor && cursor >= 0 && cursor < static_cast<int64_t>(data_size)) {
    copied = std::min<size_t>(n, static_cast<size_t>(data_size - cursor));
    std::memcpy(buffer, data + cursor, copied);
    cursor += static_cast<int64_t>(copied);
  } else if (!has_cursor && source_file) {
    // This goes to the handle directly, past the file's tag handling and error reports.
    os::file_read(source_file->handle, buffer, n, &copied);
  } else if (!has_cursor && source_mem) {
    source_mem->read_raw(buffer, n, &copied);
  }
  if (got) *got = copied;
  return 1;
}

int FileMem::read_failed() {
  if (report_errors) report_unexpected_end(name[0] ? name : "(memory)");
  return 0;
}

// An image with neither buffer nor source gives zeros and 0, without a report.
int FileMem::read(void* buffer, size_t n) {
  if (!has_cursor) {
    if (source_file) return source_file->read(buffer, n);
    if (source_mem) return source_mem->read(buffer, n);
    std::memset(buffer, 0, n);
    return 0;
  }
  ImageSource source(*this);
  // A failed read leaves the cursor where decoding stopped; there is no retry that would set it
  // back.
  if (read_record(source, tagged != 0, buffer, n) == RecordSource::Result::ok) return 1;
  return read_failed();
}

int FileMem::read_array(void* buffer, uint32_t count, uint32_t record_size) {
  if (!has_cursor) {
    if (source_file) return source_file->read_array(buffer, count, record_size);
    if (source_mem) return source_mem->read_array(buffer, count, record_size);
    std::memset(buffer, 0, static_cast<size_t>(static_cast<uint64_t>(count) * record_size));
    return 0;
  }
  if (!tagged) return read(buffer, static_cast<size_t>(static_cast<uint64_t>(count) * record_size));
  ImageSource source(*this);
  if (read_record_array(source, buffer, count, record_size) == RecordSource::Result::ok) return 1;
  return read_failed();
}

uint16_t FileMem::read_u16() {
  if (!has_cursor) {
    if (source_file) return source_file->read_u16();
    if (source_mem) return source_mem->read_u16();
    return 0;
  }
  // Cleared beforehand so that missing bytes count as 0: with only the byte 0x34 left, the result
  // is 0x0034 and no error is raised.
  uint8_t b[2] = {0, 0};
  size_t got;
  read_raw(b, 2, &got);
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint16_t FileMem::read_tag() {
  return read_u16();
}

uint32_t FileMem::read_u32() {
  if (!has_cursor) {
    if (source_file) return source_file->read_u32();
    if (source_mem) return source_mem->read_u32();
    return 0;
  }
  uint8_t b[4] = {0, 0, 0, 0};
  size_t got;
  read_raw(b, 4, &got);
  // The bytes are widened to unsigned before the shift; as a plain int, a top byte of 0x80 or more
  // would overflow into the sign bit.
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
         (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}
