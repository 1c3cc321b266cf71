// dBASE III tables, read from a file (record by record or whole) or from an image in memory.
// Records are 1-based; a record's address is the byte after its deletion flag, so a field starts at
// its descriptor's position - 1. The deletion flag is not tested: every record counts.
//
// Header lengths, record lengths and counts, and field positions and widths are checked against the
// file or image: a table that does not fit is fatal with its name.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/file.h"

// A 32-byte field descriptor as stored.
struct DbFieldDesc {
  char name[11];      // terminated and padded with 0 (a name of 11 characters has no terminator)
  char type;          // "C", "N", ...
  uint32_t position;  // first byte in the record, the deletion flag being byte 0
  uint8_t width;      // "N": width; other types: width and decimals form one u16 width
  uint8_t decimals;
  uint8_t reserved[14];
};
static_assert(sizeof(DbFieldDesc) == 32);

class Db : public File {
 public:
  static constexpr uint32_t HEADER_SIZE = 32;

  Db() = default;
  Db(const char* path, int in_memory, int with_fields);
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  void open(const char* path, int in_memory, int with_fields);
  // A table over `size` bytes of an image in memory (a pack entry), which must stay valid while the
  // table is used. `source_name` names the image in error messages (and becomes `name`).
  void open_image(const uint8_t* image, uint32_t size, int with_fields, const char* source_name = "");
  // Record n (1-based; n < 1: the cursor record), null outside 1 .. rec_count.
  uint8_t* record(int n);
  int rec_count() const { return static_cast<int>(record_count()); }
  void close();
  int data_length() const { return record_length() - 1; }

  // By field name, without regard to case; -1 when the table has no descriptors.
  int field_type(const char* name) const;      // type letter, 0 when missing
  int field_offset(const char* name) const;    // position - 1, -1 when missing
  int field_width(const char* name) const;     // -1 when missing
  int field_decimals(const char* name) const;  // "N": decimals, else -1
  int field_count() const { return descriptors ? field_count_ : -1; }
  // The descriptor of a field the reader cannot do without: a table without it is fatal
  // ("Invalid dBASE table <table>: no field <name>."); null only when that report returns.
  const DbFieldDesc* required_field(const char* name);
  const DbFieldDesc* field_desc(int i) const;  // 0-based, null outside

  // Writers: need the descriptors and the records in memory, else fatal "Cannot write DataBase".
  // Answer 1 on success, 0 on failure. Reopen the written file to read the result.
  int save(const char* path);
  int save_with_record(const uint8_t* rec, const char* path);
  int save_without_record(int n, const char* path);
  int add_field(const DbFieldDesc& desc, const char* path);
  int make_field(const char* name, char type, int width, const char* path);
  int remove_field(const char* name, const char* path);

  uint32_t record_count() const;
  uint16_t header_length() const;
  uint16_t record_length() const;
  static uint32_t desc_width(const DbFieldDesc& d) {
    return d.type == 'N' ? d.width : static_cast<uint32_t>(d.width | d.decimals << 8);
  }

  uint8_t header[HEADER_SIZE] = {};
  uint8_t* record_buffer = nullptr;
  int32_t cursor = 0;
  int32_t cached = -1;
  uint8_t* records = nullptr;
  uint8_t owns_records = 0;
  DbFieldDesc* descriptors = nullptr;
  int32_t field_count_ = 0;

 private:
  // Checks the header and descriptors against `size` bytes of table; answers what is wrong, or null.
  const char* check(uint64_t size) const;
  // Reads the descriptors; answers what is wrong with the field layout, or an empty text.
  std::string load_descriptors(const uint8_t* bytes, uint32_t n);
  void bad_table(const char* name, const char* why);
  const DbFieldDesc* find_field(const char* name) const;
  int can_write();
  // Writes the header, `n_fields` descriptors, 0x0D, then `write_records`, then 0x1A.
  int write_table(const char* path, const DbFieldDesc* descs, int n_fields, uint32_t rec_len,
                  uint32_t rec_count, const std::function<int(File&)>& write_records);
};
