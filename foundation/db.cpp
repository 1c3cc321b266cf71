/*
 * Reads dBASE tables from a file or a memory image and writes changed copies of them. Opening
 * checks the header, and the field descriptors if asked for, before records are handed out; a
 * table that fails is closed and reported through bad_table. Records come from one block in memory
 * or, for a table left on disk, through a buffer holding one record. Record pointers start after
 * the deletion flag, while descriptor positions count it. The writing methods need descriptors and
 * records in memory; they pass a row writer to write_table and leave the loaded table as it was.
 */
#include "foundation/db.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "foundation/mem.h"

namespace {

// A 32-byte field descriptor.
DbFieldDesc parse_desc(const uint8_t* p) {
  // The reads follow the stored order and must add up to 32 bytes: name 11, type 1, position 4,
  // width 1, decimals 1, reserved 14.
  bytes::Reader in(p, 32);
  DbFieldDesc d;
  in.bytes(d.name, 11);
  d.type = static_cast<char>(in.u8());
  d.position = in.u32();
  d.width = in.u8();
  d.decimals = in.u8();
  in.bytes(d.reserved, 14);
  return d;
}

// The inverse of parse_desc, so the two layouts must change together. The reserved bytes are
// carried through unchanged.
void store_desc(uint8_t* p, const DbFieldDesc& d) {
  std::memcpy(p, d.name, 11);
  p[11] = static_cast<uint8_t>(d.type);
  bytes::put_u32(p + 12, d.position);
  p[16] = d.width;
  p[17] = d.decimals;
  std::memcpy(p + 18, d.reserved, 14);
}

// The field's name for a message, its unprintable bytes as '?'; a field without a name by number.
std::string field_label(const DbFieldDesc& d, int32_t index) {
  std::string name(d.name, strnlen(d.name, sizeof(d.name)));
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
  return name.empty() ? std::to_string(index + 1) : name;
}

// Ignores case. The lengths are compared first, so a mere prefix does not match, and a stored name
// may fill all 11 bytes without a terminator.
bool name_equals(const DbFieldDesc& d, const char* name) {
  size_t n = strnlen(d.name, sizeof(d.name));
  return std::strlen(name) == n && strncasecmp(d.name, name, n) == 0;
}

}  // namespace

Db::Db(const char* path, int in_memory, int with_fields) {
  if (path) open(path, in_memory, with_fields);
}

Db::~Db() {
  close();
}

uint32_t Db::record_count() const {
  return bytes::get_u32(header + 4);
}
uint16_t Db::header_length() const {
  return bytes::get_u16(header + 8);
}
uint16_t Db::record_length() const {
  return bytes::get_u16(header + 10);
}

// Frees the record block only when this object allocated it; an image belongs to the caller. The
// header keeps its old values, but record returns null once both record pointers are cleared.
void Db::close() {
  if (record_buffer) mem_del(record_buffer);
  if (descriptors) mem_del(descriptors);
  if (records && owns_records) mem_del(records);
  record_buffer = nullptr;
  descriptors = nullptr;
  records = nullptr;
  owns_records = 0;
  field_count_ = 0;
  cached = -1;
}

// The header is zeroed as well, so if the error call returns, the table counts no records and
// record returns null for any number.
void Db::bad_table(const char* name, const char* why) {
  close();
  std::memset(header, 0, sizeof(header));
  error_reporter.fatal("Invalid dBASE table %s: %s.", name, why);
}

const char* Db::check(uint64_t size) const {
  if (size < HEADER_SIZE) return "shorter than its header";
  // The smallest header is the fixed part plus the one byte that ends the descriptor list.
  if (header_length() < HEADER_SIZE + 1 || header_length() > size) return "bad header length";
  if (record_length() < 1) return "bad record length";
  // Multiplied in 64 bits, so a huge record count cannot wrap round and pass. The end-of-file mark
  // is not required.
  if (header_length() + static_cast<uint64_t>(record_count()) * record_length() > size)
    return "the records do not fit the file";
  return nullptr;
}

// Returns an empty string on success, otherwise the reason. Counting stops at the 0x0D mark or
// when no whole descriptor is left: 65 bytes hold two descriptors and the mark.
std::string Db::load_descriptors(const uint8_t* bytes, uint32_t n) {
  int32_t count = 0;
  while (static_cast<uint32_t>(count + 1) * 32 <= n && bytes[count * 32] != 0x0D) ++count;
  // One entry is allocated even for an empty list, because a null pointer means that the
  // descriptors were not loaded.
  descriptors = static_cast<DbFieldDesc*>(mem_get_zero(sizeof(DbFieldDesc) * (count ? count : 1)));
  field_count_ = count;
  for (int32_t i = 0; i < count; ++i) {
    descriptors[i] = parse_desc(bytes + i * 32);
    const DbFieldDesc& d = descriptors[i];
    // Position 0 is the deletion flag and end is one past the field's last byte. In an 11-byte
    // record a field at 1 with width 10 ends at 11 and just fits. field_offset and remove_field
    // rely on this check.
    const uint64_t end = static_cast<uint64_t>(d.position) + desc_width(d);
    if (d.position >= 1 && end <= record_length()) continue;
    std::string field = "field " + field_label(d, i);
    if (d.position < 1) return field + " starts on the deletion flag (byte 0)";
    return field + ", bytes " + std::to_string(d.position) + " to " + std::to_string(end - 1) +
           ", runs past the " + std::to_string(record_length()) + "-byte record";
  }
  return {};
}

void Db::open(const char* path, int in_memory, int with_fields) {
  close();
  File::open(path, 1, 0);
  uint64_t file_size = size();
  std::memset(header, 0, sizeof(header));
  if (file_size < HEADER_SIZE || !read(header, HEADER_SIZE))
    return bad_table(path, "shorter than its header");
  if (const char* fault = check(file_size)) return bad_table(path, fault);
  if (with_fields) {
    uint32_t n = header_length() - HEADER_SIZE;
    std::vector<uint8_t> bytes(n);
    if (!read(bytes.data(), n)) return bad_table(path, "the field descriptors cannot be read");
    if (std::string fault = load_descriptors(bytes.data(), n); !fault.empty())
      return bad_table(path, fault.c_str());
  }
  if (in_memory) {
    uint32_t total = record_count() * record_length();
    records = static_cast<uint8_t*>(mem_get_zero(total ? total : 1));
    owns_records = 1;
    // Skipping the first deletion flag puts the data of record n at (n - 1) * record_length. Three
    // 11-byte records need 32 bytes read, and the third starts at offset 22.
    seek(header_length() + 1, 0);
    // The last record's data ends one byte before `total`; the end-of-file mark may be missing.
    if (total > 1 && !read(records, total - 1)) return bad_table(path, "the records cannot be read");
    // The qualified call matters: Db::close would free the records just read.
    File::close();
  } else {
    // For a table left on disk the file stays open, and record fills this buffer on demand.
    record_buffer = static_cast<uint8_t*>(mem_get_zero(record_length()));
  }
  cursor = 1;
}

// Works on the caller's image without copying the records, so the image must outlive its use here,
// and writing through a record pointer changes it.
void Db::open_image(const uint8_t* image, uint32_t image_size, int with_fields, const char* source_name) {
  close();
  std::snprintf(name, sizeof(name), "%s", source_name ? source_name : "");
  std::memset(header, 0, sizeof(header));
  if (!image || image_size < HEADER_SIZE) return bad_table(source_name, "shorter than its header");
  std::memcpy(header, image, HEADER_SIZE);
  if (const char* fault = check(image_size)) return bad_table(source_name, fault);
  if (with_fields) {
    if (std::string fault = load_descriptors(image + HEADER_SIZE, header_length() - HEADER_SIZE);
        !fault.empty())
      return bad_table(source_name, fault.c_str());
  }
  // One byte past the header, the same layout as the block that open reads.
  records = const_cast<uint8_t*>(image) + header_length() + 1;
  owns_records = 0;
  cursor = 1;
}

// Numbers count from 1; anything lower means the record at the cursor. Returns null beyond the
// last record or when a read fails. Without records in memory, every call shares one buffer, so
// loading another record overwrites the previous one.
uint8_t* Db::record(int n) {
  if (n < 1) n = cursor;
  if (n < 1 || static_cast<uint32_t>(n) > record_count()) return nullptr;
  if (records) return records + static_cast<size_t>(n - 1) * record_length();
  if (!record_buffer) return nullptr;
  if (n != cached) {
    // Cleared before the read, so a failed read cannot leave a half-filled buffer marked as a
    // valid record.
    cached = -1;
    seek(header_length() + static_cast<int64_t>(n - 1) * record_length() + 1, 0);
    // The final byte is the next record's deletion flag, or the end-of-file mark.
    if (record_length() > 1 && !read(record_buffer, record_length() - 1u)) return nullptr;
    cached = n;
  }
  return record_buffer;
}

// With duplicate names the first descriptor wins. Returns null as well when no descriptors were
// loaded.
const DbFieldDesc* Db::find_field(const char* name) const {
  for (int32_t i = 0; descriptors && i < field_count_; ++i)
    if (name_equals(descriptors[i], name)) return &descriptors[i];
  return nullptr;
}

// Tells two cases apart: -1 when no descriptors were loaded, 0 when the field does not exist.
int Db::field_type(const char* name) const {
  if (!descriptors) return -1;
  const DbFieldDesc* d = find_field(name);
  return d ? d->type : 0;
}

// Relative to the pointer from record, which already lies past the deletion flag; hence one less
// than the stored position.
int Db::field_offset(const char* name) const {
  const DbFieldDesc* d = find_field(name);
  return d ? static_cast<int>(d->position) - 1 : -1;
}

int Db::field_width(const char* name) const {
  const DbFieldDesc* d = find_field(name);
  return d ? static_cast<int>(desc_width(*d)) : -1;
}

// Answers only for type 'N', since make_field stores the high byte of the width in this place for
// other types.
int Db::field_decimals(const char* name) const {
  const DbFieldDesc* d = find_field(name);
  return d && d->type == 'N' ? d->decimals : -1;
}

// A missing field closes the whole table, so earlier record and descriptor pointers must not be
// used afterwards.
const DbFieldDesc* Db::required_field(const char* field_name) {
  if (const DbFieldDesc* d = find_field(field_name)) return d;
  const std::string table = name;
  bad_table(table.c_str(), ("no field " + std::string(field_name)).c_str());
  return nullptr;
}

const DbFieldDesc* Db::field_desc(int i) const {
  if (!descriptors || i < 0 || i >= field_count_) return nullptr;
  return &descriptors[i];
}

// Succeeds only for a table loaded with its fields, either in memory or as an image. The row
// writers depend on this, as they use the result of record without a null test.
int Db::can_write() {
  if (descriptors && records) return 1;
  error_reporter.fatal("Cannot write DataBase");
  return 0;
}

int Db::write_table(const char* path, const DbFieldDesc* descs, int n_fields, uint32_t rec_len,
                    uint32_t rec_count, const std::function<int(File&)>& write_records) {
  // 32 bytes of fixed header, 32 for each field and one end mark, so three fields give 129. Both
  // lengths are stored in 16 bits; larger ones are refused before the file is created.
  uint32_t head_len = 32u * static_cast<uint32_t>(n_fields) + 33u;
  if (rec_len > 0xffff || head_len > 0xffff) return 0;
  File out;
  out.create(path, 1, 0);
  uint8_t head[HEADER_SIZE];
  // Starts from the loaded header, so the bytes other than the count and the two lengths are
  // passed on unchanged.
  std::memcpy(head, header, HEADER_SIZE);
  bytes::put_u32(head + 4, rec_count);
  bytes::put_u16(head + 8, head_len);
  bytes::put_u16(head + 10, rec_len);
  int ok = out.write(head, HEADER_SIZE);
  for (int i = 0; ok && i < n_fields; ++i) {
    uint8_t d[32];
    store_desc(d, descs[i]);
    ok = out.write(d, 32);
  }
  const uint8_t cr = 0x0D, eof = 0x1A;
  // The first failure stops all further writing. The file is still closed, but what was written so
  // far stays on disk.
  ok = ok && out.write(&cr, 1) && write_records(out) && out.write(&eof, 1);
  out.close();
  return ok ? 1 : 0;
}

namespace {

// One record as stored: a blank deletion flag, then `data_len` bytes.
int write_record(File& out, const uint8_t* data, uint32_t data_len) {
  const uint8_t blank = ' ';
  return out.write(&blank, 1) && (data_len == 0 || out.write(data, data_len));
}

}  // namespace

int Db::save(const char* path) {
  if (!can_write()) return 0;
  uint32_t rl = record_length(), n = record_count();
  return write_table(path, descriptors, field_count_, rl, n, [&](File& out) {
    for (uint32_t i = 1; i <= n; ++i)
      if (!write_record(out, record(static_cast<int>(i)), rl - 1)) return 0;
    return 1;
  });
}

// rec must supply record_length() - 1 bytes, without a deletion flag. It is appended as the last
// record.
int Db::save_with_record(const uint8_t* rec, const char* path) {
  if (!can_write()) return 0;
  uint32_t rl = record_length(), n = record_count();
  return write_table(path, descriptors, field_count_, rl, n + 1, [&](File& out) {
    for (uint32_t i = 1; i <= n; ++i)
      if (!write_record(out, record(static_cast<int>(i)), rl - 1)) return 0;
    return write_record(out, rec, rl - 1);
  });
}

int Db::save_without_record(int skip, const char* path) {
  if (!can_write()) return 0;
  uint32_t rl = record_length(), n = record_count();
  // Unlike in record, 0 does not stand for the cursor here; it is refused.
  if (skip < 1 || static_cast<uint32_t>(skip) > n) return 0;
  return write_table(path, descriptors, field_count_, rl, n - 1, [&](File& out) {
    for (uint32_t i = 1; i <= n; ++i)
      if (i != static_cast<uint32_t>(skip) && !write_record(out, record(static_cast<int>(i)), rl - 1))
        return 0;
    return 1;
  });
}

// desc.position is written as given, so it must equal the current record length for the field to
// match the bytes appended to each row.
int Db::add_field(const DbFieldDesc& desc, const char* path) {
  if (!can_write()) return 0;
  uint32_t rl = record_length(), n = record_count(), width = desc_width(desc);
  std::vector<DbFieldDesc> descs(descriptors, descriptors + field_count_);
  descs.push_back(desc);
  // Only the first rl - 1 bytes are overwritten for each record, so the new field stays blank.
  // With rl 11 and width 5 the row has 15 bytes and the new record length is 16.
  std::vector<uint8_t> row(rl - 1 + width, ' ');
  return write_table(path, descs.data(), static_cast<int>(descs.size()), rl + width, n, [&](File& out) {
    for (uint32_t i = 1; i <= n; ++i) {
      std::memcpy(row.data(), record(static_cast<int>(i)), rl - 1);
      if (!write_record(out, row.data(), static_cast<uint32_t>(row.size()))) return 0;
    }
    return 1;
  });
}

int Db::make_field(const char* name, char type, int width, const char* path) {
  DbFieldDesc d{};
  std::memcpy(d.name, name, strnlen(name, sizeof(d.name)));  // zero-padded, 11 characters unterminated
  d.type = type;
  // The record length counts the deletion flag, so it is also the position of the first byte after
  // the last one in use.
  d.position = record_length();
  if (type == 'N') {
    d.width = static_cast<uint8_t>(width);
  } else {
    // Other types spread the width over two bytes: 300 is stored as 44 here and 1 in decimals.
    d.width = static_cast<uint8_t>(width);
    d.decimals = static_cast<uint8_t>(width >> 8);
  }
  return add_field(d, path);
}

int Db::remove_field(const char* name, const char* path) {
  if (!can_write()) return 0;
  const DbFieldDesc* gone = find_field(name);
  if (!gone) return 0;
  // start is the field's offset in the record data. The check at loading guarantees that start +
  // width does not exceed rl - 1, so the lengths below cannot go negative.
  uint32_t rl = record_length(), n = record_count(), width = desc_width(*gone), start = gone->position - 1;
  std::vector<DbFieldDesc> descs;
  for (int32_t i = 0; i < field_count_; ++i) {
    if (&descriptors[i] == gone) continue;
    DbFieldDesc d = descriptors[i];
    // Compares positions rather than list indexes, so descriptors need not be listed in record
    // order.
    if (d.position > gone->position) d.position -= width;  // later fields move up
    descs.push_back(d);
  }
  std::vector<uint8_t> row(rl - 1 - width);
  return write_table(path, descs.data(), static_cast<int>(descs.size()), rl - width, n, [&](File& out) {
    for (uint32_t i = 1; i <= n; ++i) {
      const uint8_t* r = record(static_cast<int>(i));
      std::memcpy(row.data(), r, start);
      // Closes the gap: with rl 11, start 3 and width 3, bytes 0 to 2 are kept and bytes 6 to 9
      // move to 3.
      std::memcpy(row.data() + start, r + start + width, rl - 1 - width - start);
      if (!write_record(out, row.data(), static_cast<uint32_t>(row.size()))) return 0;
    }
    return 1;
  });
}
