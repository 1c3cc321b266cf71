/*
 * Turns values into a growing byte vector and back again, in the tagged or plain form chosen when
 * the object is made. Writers append at the end and have no failure path. Each read gets its bytes
 * through take(), which moves the position and refuses to go on once an error is set, so after the
 * first failure later reads answer 0 and consume nothing. Items carry no type marks, so a reader
 * must ask for them in the order they were written.
 */
#include "game/save_stream.h"

#include <cstring>

#include "foundation/byte_io.h"

int SaveWriter::record(const void* data, size_t n) {
  if (tagged_) {
    uint8_t len[2];
    // With length 0 the reader takes as many bytes as it asks for, so a record of 70000 bytes
    // reads back only through a request for exactly 70000.
    bytes::put_u16(len, n > 65535 ? 0 : static_cast<uint32_t>(n));
    out_.insert(out_.end(), len, len + 2);
  }
  const uint8_t* p = static_cast<const uint8_t*>(data);
  out_.insert(out_.end(), p, p + n);
  return 1;
}

int SaveWriter::raw_u16(uint32_t value) {
  uint8_t b[2];
  bytes::put_u16(b, value);
  out_.insert(out_.end(), b, b + 2);
  return 1;
}

int SaveWriter::raw_u32(uint32_t value) {
  uint8_t b[4];
  bytes::put_u32(b, value);
  out_.insert(out_.end(), b, b + 4);
  return 1;
}

int SaveWriter::text(const char* s) {
  size_t n = std::strlen(s);
  // 65534 characters and the NUL make 65535, the largest length a u16 holds, so the record below
  // never needs length 0.
  if (n > 65534) n = 65534;
  std::vector<uint8_t> buffer(s, s + n);
  buffer.push_back(0);
  raw_u16(static_cast<uint32_t>(buffer.size()));
  return record(buffer);
}

int SaveWriter::free_list(const std::vector<int32_t>& free_slots) {
  raw_u32(static_cast<uint32_t>(free_slots.size()));
  // The reader also stops at a count of 0; an empty record here would leave two stray length bytes
  // in a tagged file.
  if (free_slots.empty()) return 1;
  std::vector<uint8_t> entries(free_slots.size() * 8, 0);
  for (size_t i = 0; i < free_slots.size(); ++i)
    bytes::put_u32(&entries[i * 8], static_cast<uint32_t>(free_slots[i]));
  return record(entries);
}

int SaveWriter::array(const void* data, uint32_t count, uint32_t record_size) {
  if (tagged_) {
    // Two zero words announce the wide header, so a 0 by 0 array must use it too, or the reader
    // would take the next eight bytes for sizes. 70000 records of 4 bytes start with 0, 0, 70000,
    // 4.
    if (count > 0xFFFF || record_size > 0xFFFF || (count == 0 && record_size == 0)) {
      raw_u16(0);
      raw_u16(0);
      raw_u32(count);
      raw_u32(record_size);
    } else {
      raw_u16(count);
      raw_u16(record_size);
    }
  }
  const uint8_t* p = static_cast<const uint8_t*>(data);
  out_.insert(out_.end(), p, p + static_cast<size_t>(count) * record_size);
  return 1;
}

int SaveReader::array(void* out, uint32_t count, uint32_t record_size) {
  uint8_t* dst = static_cast<uint8_t*>(out);
  const size_t total = static_cast<size_t>(count) * record_size;
  if (total) std::memset(dst, 0, total);
  uint32_t stored_count = count, stored_size = record_size;
  if (tagged_) {
    uint16_t c = 0, s = 0;
    if (!raw_u16(&c) || !raw_u16(&s)) return 0;
    stored_count = c;
    stored_size = s;
    if (c == 0 && s == 0 && (!raw_u32(&stored_count) || !raw_u32(&stored_size))) return 0;
  }
  // The count is held against left() / stored_size, so the product below cannot exceed the file. A
  // stored size of 0 takes no bytes and would divide by zero.
  if (stored_size && !check_count(stored_count, left() / stored_size, stored_size, "array element")) return 0;
  const uint8_t* q = nullptr;
  if (!take(static_cast<size_t>(stored_count) * stored_size, &q)) return 0;
  // Only the overlap of both shapes is copied: 5 stored records of 12 bytes read into 3 of 16 give
  // 3 copies of 12 bytes, and the last 4 bytes of each stay zero from the memset.
  const uint32_t n = stored_count < count ? stored_count : count;
  const uint32_t m = stored_size < record_size ? stored_size : record_size;
  for (uint32_t i = 0; i < n; ++i)
    if (m)
      std::memcpy(dst + static_cast<size_t>(i) * record_size, q + static_cast<size_t>(i) * stored_size, m);
  return 1;
}

int SaveReader::fail(const std::string& reason) {
  if (error_.empty()) error_ = reason + " at byte " + std::to_string(pos_);
  return 0;
}

int SaveReader::not_yet(const std::string& what) {
  return fail("the file holds " + what + ", which this version cannot load yet");
}

bool SaveReader::take(size_t n, const uint8_t** at) {
  if (!ok()) return false;
  if (n > left()) {
    fail("the file ends early");
    // The reason already holds the old position, so fail() has to come before this move.
    pos_ = size_;
    return false;
  }
  *at = p_ + pos_;
  pos_ += n;
  return true;
}

int SaveReader::record(void* out, size_t n) {
  uint8_t* dst = static_cast<uint8_t*>(out);
  size_t stored = n;
  const uint8_t* q = nullptr;
  if (tagged_) {
    if (!take(2, &q)) {
      if (n) std::memset(dst, 0, n);
      return 0;
    }
    stored = bytes::get_u16(q);
    if (stored == 0) stored = n;
  }
  if (!take(stored, &q)) {
    if (n) std::memset(dst, 0, n);
    return 0;
  }
  // 12 stored bytes read as 16 give 12 bytes and 4 zeros; read as 8, the other 4 are already
  // behind the position.
  const size_t used = stored < n ? stored : n;
  if (used) std::memcpy(dst, q, used);
  if (n > used) std::memset(dst + used, 0, n - used);
  return 1;
}

int SaveReader::record_as_stored(std::vector<uint8_t>* out, size_t expect) {
  size_t stored = expect;
  const uint8_t* q = nullptr;
  if (tagged_) {
    if (!take(2, &q)) return 0;
    stored = bytes::get_u16(q);
    if (stored == 0) stored = expect;
  }
  if (!take(stored, &q)) return 0;
  out->assign(q, q + stored);
  return 1;
}

int SaveReader::raw_u16(uint16_t* value) {
  const uint8_t* q = nullptr;
  *value = 0;
  if (!take(2, &q)) return 0;
  *value = bytes::get_u16(q);
  return 1;
}

int SaveReader::raw_u32(uint32_t* value) {
  const uint8_t* q = nullptr;
  *value = 0;
  if (!take(4, &q)) return 0;
  *value = bytes::get_u32(q);
  return 1;
}

int SaveReader::check_count(uint64_t count, uint64_t limit, size_t min_bytes, const char* what) {
  if (!ok()) return 0;
  if (count > limit)
    return fail(std::string("the ") + what + " count " + std::to_string(count) + " is above its limit of " +
                std::to_string(limit));
  // Dividing avoids the overflow that count * min_bytes could have; min_bytes 0 skips this test.
  if (min_bytes && count > left() / min_bytes)
    return fail(std::string("the ") + what + " count " + std::to_string(count) +
                " is more than the file holds");
  return 1;
}

int SaveReader::text(std::string* out) {
  out->clear();
  uint16_t length = 0;
  if (!raw_u16(&length)) return 0;
  if (length == 0) return fail("a text's length is 0, which leaves no room for its terminator");
  std::vector<uint8_t> buffer;
  if (!record_as_stored(&buffer, length)) return 0;
  if (buffer.size() != length)
    return fail("a text of length " + std::to_string(length) + " is stored in " +
                std::to_string(buffer.size()) + " bytes");
  const auto* end = static_cast<const uint8_t*>(std::memchr(buffer.data(), 0, buffer.size()));
  const size_t n = end ? static_cast<size_t>(end - buffer.data()) : buffer.size();
  // The first NUL must be the last byte: "abc" has length 4 and n 3. An earlier NUL makes n
  // smaller, and a missing one makes n equal to length, so both fail.
  if (n + 1 != length)
    return fail("a text of length " + std::to_string(length) + " does not end at its terminator");
  out->assign(reinterpret_cast<const char*>(buffer.data()), n);
  return 1;
}

int SaveReader::free_list(std::vector<int32_t>* free_slots, uint32_t slot_count) {
  free_slots->clear();
  uint32_t count = 0;
  if (!raw_u32(&count)) return 0;
  if (!check_count(count, slot_count, 8, "free slot")) return 0;
  if (count == 0) return 1;
  std::vector<uint8_t> entries(count * size_t{8});
  // From 8192 entries on the record has 65536 bytes or more and is stored with length 0, which
  // works because the size asked for comes from the same count.
  if (!record(entries.data(), entries.size())) return 0;
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t n = bytes::get_i32(&entries[i * 8]);
    if (n < 1 || static_cast<uint32_t>(n) > slot_count)
      return fail("a free slot number is outside the array");
    free_slots->push_back(n);
  }
  return 1;
}
