/*
 * Checks a pack's index on opening, then hands out entry bytes by number or by name. open runs
 * read_index and sort_index before any lookup; find turns a name into a 1-based number, and size,
 * load and seek_entry use that number on the unsorted index. load tests load_whole first, then
 * target, then use_shared, to choose where the bytes come from and go. A pointer into the own or
 * the shared buffer holds only until a later load reuses that buffer.
 */
#include "foundation/res_pack.h"

#include <algorithm>
#include <cstring>

#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "foundation/mem.h"
#include "foundation/shared_buffer.h"

ResPack::~ResPack() {
  close();
}

// close() leaves the file open when no index was allocated or the pack loads whole, so the file is
// closed here as well.
void ResPack::bad_pack(const char* path, const char* why) {
  close();
  file.close();
  error_reporter.fatal("Invalid resource file %s: %s.", path, why);
}

const char* ResPack::read_index() {
  uint64_t file_size = file.size();
  uint32_t count_size = long_count_ ? 4 : 2;
  uint8_t count_bytes[4] = {};
  if (file_size < count_size || !file.read(count_bytes, count_size)) return "no entry count";
  int64_t n = long_count_ ? int64_t{bytes::get_u32(count_bytes)} : int64_t{bytes::get_i16(count_bytes)};
  uint64_t entry_size = name_size_ + 4;
  // One record more than count is stored, and its offset ends the last entry. With 9-byte names
  // and a count of 2 the index needs 2 + 13 * 3 = 41 bytes, so a shorter file is refused before
  // memory is taken.
  if (n < 0 || count_size + entry_size * static_cast<uint64_t>(n + 1) > file_size)
    return "the entry count does not fit the file";
  count = static_cast<int32_t>(n);

  uint32_t raw_size = static_cast<uint32_t>(entry_size * (count + 1));
  auto* raw = static_cast<uint8_t*>(mem_get(raw_size));
  int ok = file.read(raw, raw_size);
  index = static_cast<ResPackEntry*>(mem_get_zero(sizeof(ResPackEntry) * (count + 1)));
  const char* fault = ok ? nullptr : "the index cannot be read";
  uint64_t data_start = count_size + raw_size;
  bytes::Reader in(raw, raw_size);
  for (int32_t i = 0; i <= count && !fault; ++i) {
    const uint8_t* name = in.span(name_size_);
    if (i < count && !std::memchr(name, 0, name_size_)) fault = "an entry name is not terminated";
    std::memcpy(index[i].name, name, name_size_);
    index[i].name[name_size_ - 1] = 0;
    index[i].offset = in.u32();
    // Offsets that never fall and stay inside the file keep the subtraction in size() from
    // wrapping. Equal neighbours are allowed and make an empty entry.
    if (index[i].offset < data_start || index[i].offset > file_size)
      fault = "an entry offset lies outside the file";
    else if (i > 0 && index[i].offset < index[i - 1].offset)
      fault = "the entry offsets are not in ascending order";
  }
  mem_del(raw);
  return fault;
}

void ResPack::open(const char* path, int whole, int shared) {
  if (open_) close();
  file.open(path, 1, 0);
  load_whole = whole ? 1 : 0;
  use_shared = shared ? 1 : 0;
  data = nullptr;
  own_size = 0;
  cached = -1;
  clear_target();
  target_skip = 0;
  if (const char* fault = read_index()) return bad_pack(path, fault);
  sort_index();
  if (load_whole) {
    uint32_t first = index[0].offset;
    uint32_t total = index[count].offset - first;
    data = static_cast<uint8_t*>(mem_get(total ? total : 1));
    file.seek(static_cast<int64_t>(first), 0);
    if (total && !file.read(data, total)) return bad_pack(path, "the data cannot be read");
    file.close();
  } else if (use_shared) {
    data = shared_file_buffer.get();
    // While there is no shared buffer the pack uses its own.
    if (!data) use_shared = 0;
  }
  // Set last, so that load() refuses a pack that failed above.
  open_ = 1;
}

const char* ResPack::probe(const char* path) {
  if (open_) close();
  file.open(path, 1, 0);
  const char* fault = read_index();
  // A value left from an earlier open would keep close() from closing the file. The file is closed
  // once more below because close() returns at once when no index was allocated.
  load_whole = 0;
  close();
  file.close();
  return fault;
}

void ResPack::close() {
  if (!open_ && !index) return;
  if (sorted) mem_del(sorted);
  if (index) mem_del(index);
  sorted = index = nullptr;
  // In own mode data is the same pointer as own_buffer_, freed just below, and in shared mode it
  // belongs to shared_file_buffer; only whole-mode data is freed here.
  if (data && (load_whole || !use_shared) && data != own_buffer_) mem_del(data);
  if (own_buffer_) mem_del(own_buffer_);
  own_buffer_ = nullptr;
  data = nullptr;
  own_size = 0;
  cached = -1;
  if (!load_whole) file.close();
  count = 0;
  open_ = 0;
}

void ResPack::sort_index() {
  if (sorted) mem_del(sorted);
  sorted = static_cast<ResPackEntry*>(mem_get_zero(sizeof(ResPackEntry) * (count ? count : 1)));
  for (int32_t i = 0; i < count; ++i) {
    sorted[i] = index[i];
    // In the sorted copy offset holds the entry's position in index, not a place in the file.
    sorted[i].offset = static_cast<uint32_t>(i);
  }
  if (count < 2) return;
  std::stable_sort(sorted, sorted + count, [](const ResPackEntry& a, const ResPackEntry& b) {
    return std::strcmp(a.name, b.name) < 0;
  });
}

// The last record is never a mid, so it can be met only through hi, which is why both ends are
// compared. With equal names the position decides: A, A answers the first, while A, A, B moves lo
// to the second and answers that.
int ResPack::find(const char* name) const {
  if (count <= 0 || !sorted) return 0;
  int lo = 0, hi = count - 1;
  while (hi - lo > 1) {
    int mid = (hi + lo) / 2;
    if (std::strcmp(sorted[mid].name, name) > 0)
      hi = mid;
    else
      lo = mid;
  }
  if (!std::strcmp(sorted[lo].name, name)) return static_cast<int>(sorted[lo].offset) + 1;
  if (!std::strcmp(sorted[hi].name, name)) return static_cast<int>(sorted[hi].offset) + 1;
  return 0;
}

const ResPackEntry* ResPack::entry(int i) const {
  if (!index || i < 1 || i > count) return nullptr;
  return &index[i - 1];
}

uint32_t ResPack::size(int i) const {
  if (!index || i < 1 || i > count) return 0;
  // For the last entry index[i] is the end record: offsets 41, 50, 60 with a count of 2 give sizes
  // 9 and 10.
  return index[i].offset - index[i - 1].offset;
}

uint32_t ResPack::size_by_name(const char* name) const {
  int i = find(name);
  return i ? size(i) : 0;
}

uint8_t* ResPack::load_own(int i, uint32_t entry_size) {
  if (cached == i - 1 && own_buffer_) return own_buffer_;
  if (!own_buffer_ || entry_size > own_size) {
    uint32_t grow = entry_size ? entry_size : 1;
    own_buffer_ = static_cast<uint8_t*>(own_buffer_ ? mem_resize(own_buffer_, grow) : mem_get(grow));
    own_size = grow;
  }
  // Forgotten before the read overwrites the buffer, so that after a failed read the old entry is
  // not taken as still cached.
  cached = -1;
  file.seek(static_cast<int64_t>(index[i - 1].offset), 0);
  if (entry_size && !file.read(own_buffer_, entry_size)) return nullptr;
  cached = i - 1;
  return own_buffer_;
}

uint8_t* ResPack::load(int i) {
  if (!open_ || i < 1 || i > count) return nullptr;
  uint32_t entry_size = size(i);
  if (load_whole) {
    uint8_t* p = data + (index[i - 1].offset - index[0].offset);
    if (!target) return p;
    // A skip past the entry's end copies nothing and still succeeds. An entry of 100 bytes with a
    // skip of 20 needs a target of 80.
    uint32_t skip = std::min(target_skip, entry_size);
    if (entry_size - skip > target_size) return nullptr;
    std::memcpy(target, p + skip, entry_size - skip);
    return target;
  }
  if (target) {
    file.seek(static_cast<int64_t>(index[i - 1].offset), 0);
    uint32_t skip = std::min(target_skip, entry_size);
    if (skip) file.seek(static_cast<int64_t>(skip), 1);
    uint32_t rest = entry_size - skip;
    if (rest > target_size) return nullptr;
    if (rest && !file.read(target, rest)) return nullptr;
    return target;
  }
  // Read anew on each call, since another reader may have filled the shared buffer in between.
  if (use_shared && entry_size <= SharedFileBuffer::SIZE) {
    file.seek(static_cast<int64_t>(index[i - 1].offset), 0);
    if (entry_size && !file.read(data, entry_size)) return nullptr;
    return data;
  }
  // Own buffer; also for shared-mode entries larger than the shared buffer.
  uint8_t* p = load_own(i, entry_size);
  // Growing may have moved the own buffer, so data follows it even when the read failed. In shared
  // mode data must go on pointing at the shared buffer for later, smaller entries.
  if (!use_shared) data = own_buffer_;
  return p;
}

uint8_t* ResPack::load_by_name(const char* name) {
  int i = find(name);
  return i ? load(i) : nullptr;
}

void ResPack::set_target(void* buffer, uint32_t buffer_size, uint32_t skip) {
  target = static_cast<uint8_t*>(buffer);
  target_size = buffer_size;
  target_skip = skip;
}

void ResPack::clear_target() {
  target = nullptr;
  target_size = 0;
}

int ResPack::load_into(const char* name, void* buffer, uint32_t buffer_size, uint32_t skip) {
  int i = find(name);
  if (!i) return 0;
  // The target holds for this one load; left set, it would send later loads into the caller's
  // buffer.
  set_target(buffer, buffer_size, skip);
  uint8_t* p = load(i);
  clear_target();
  return p ? 1 : 0;
}

ResPack* ResPack::seek_entry(int i, uint32_t& entry_size) {
  if (!open_ || load_whole || i < 1 || i > count) return nullptr;
  entry_size = size(i);
  file.seek(static_cast<int64_t>(index[i - 1].offset), 0);
  return this;
}

ResPack* ResPack::seek_entry_by_name(const char* name, uint32_t& entry_size) {
  int i = find(name);
  return i ? seek_entry(i, entry_size) : nullptr;
}
