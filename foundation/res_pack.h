// Read-only resource packs: a count, count + 1 index entries {name, u32 absolute offset}, then the
// entries' data. `Resx` reads packs with 9-byte names (i16 count), `Reslx` with 34-byte names (u32
// count). Entries are found by halving a name-sorted copy of the index; entry i runs from its offset
// to the next entry's offset. Three load modes, chosen at opening: the whole data read at once, each
// entry read into the shared buffer (foundation/shared_buffer.h), or into a buffer of the pack.
//
// The index is checked against the file when the pack opens: a count, offset or size that does not
// fit the file is fatal with the file's name.
#pragma once

#include <cstdint>

#include "foundation/file.h"

// An index entry in memory (names terminated; long enough for both formats).
struct ResPackEntry {
  char name[34];
  uint32_t offset;
};

class ResPack {
 public:
  ~ResPack();
  ResPack(const ResPack&) = delete;
  ResPack& operator=(const ResPack&) = delete;

  void open(const char* path, int load_whole, int use_shared);
  void close();
  // Reads the index of the pack at `path` as `open` would and answers what is wrong with it in this
  // pack's form, or null; the pack stays closed. A file that cannot be opened is fatal as in `open`.
  const char* probe(const char* path);

  // 1-based entry number, 0 when missing. Names are compared byte by byte.
  int find(const char* name) const;
  // Entry i's bytes, or null (no such entry, or a caller target too small).
  uint8_t* load(int i);
  uint8_t* load_by_name(const char* name);
  // Reads the entry without its first `skip` bytes into the caller's buffer: 1 done, 0 missing or
  // too large.
  int load_into(const char* name, void* buffer, uint32_t buffer_size, uint32_t skip);
  uint32_t size(int i) const;
  uint32_t size_by_name(const char* name) const;
  // Positions `file` at the entry's first byte and gives its size; null when missing.
  ResPack* seek_entry_by_name(const char* name, uint32_t& entry_size);
  ResPack* seek_entry(int i, uint32_t& entry_size);
  // Index entry i (1 .. count), null outside.
  const ResPackEntry* entry(int i) const;
  void set_target(void* buffer, uint32_t buffer_size, uint32_t skip);
  void clear_target();
  void sort_index();

  int is_open() const { return open_; }
  int entry_count() const { return count; }

  File file;
  ResPackEntry* index = nullptr;
  uint8_t* data = nullptr;
  uint32_t own_size = 0;
  ResPackEntry* sorted = nullptr;
  uint8_t open_ = 0;
  uint8_t load_whole = 0;
  uint8_t use_shared = 0;
  int32_t count = 0;
  int32_t cached = -1;
  uint8_t* target = nullptr;
  uint32_t target_size = 0;
  uint32_t target_skip = 0;

 protected:
  // `name_size`: 9 or 34 bytes on disk; `long_count`: u32 count, else i16.
  ResPack(uint32_t name_size, bool long_count) : name_size_(name_size), long_count_(long_count) {}

 private:
  // Reads and checks the count and index; answers what is wrong, or null.
  const char* read_index();
  uint8_t* load_own(int i, uint32_t entry_size);
  void bad_pack(const char* path, const char* why);

  uint32_t name_size_;
  bool long_count_;
  uint8_t* own_buffer_ = nullptr;
};
