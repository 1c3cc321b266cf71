// The item forms of saved games and profile files, over bytes in memory. In tagged mode (saved
// games) a record is a u16 length and its bytes; in plain mode (profile files) it is only its
// bytes. Raw values (counts, presence words, record numbers) never carry a length.
//
// Tagged records grow and shrink between versions: a reader asking for fewer bytes skips the
// rest, asking for more gets zeros; a stored length of 0 means "the size asked for" (records of
// 65536 bytes or more are written with length 0).
//
// The reader never reads outside its bytes and never trusts a count: every count that sizes or
// indexes memory is checked against what is left of the file and against a limit first. The first
// failure is kept with its reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class SaveWriter {
 public:
  explicit SaveWriter(bool tagged) : tagged_(tagged) {}

  bool tagged() const { return tagged_; }
  const std::vector<uint8_t>& bytes() const { return out_; }
  std::vector<uint8_t>& bytes() { return out_; }

  // Each answers 1 (the forms cannot fail in memory; the chain of section writers keeps its
  // shape: a writer that answers 0 stops the save).
  int record(const void* data, size_t n);
  int record(const std::vector<uint8_t>& data) { return record(data.data(), data.size()); }
  int raw_u16(uint32_t value);
  int raw_u32(uint32_t value);
  // An owned text: raw u16 length with the NUL, then a record of that many bytes. A text longer
  // than 65534 characters is cut.
  int text(const char* s);
  // The free-slot list of an object array: raw u32 count, then one record of 8 bytes per entry
  // (the free record number and 4 bytes without meaning).
  int free_list(const std::vector<int32_t>& free_slots);
  // An array of count records of record_size bytes: tagged, a u16 count and a u16 record size (or
  // u16 0, u16 0, u32 count, u32 record size when either is above 65535 or both are 0) before the
  // records; plain, only the records.
  int array(const void* data, uint32_t count, uint32_t record_size);

 private:
  std::vector<uint8_t> out_;
  bool tagged_;
};

class SaveReader {
 public:
  SaveReader(const void* data, size_t size, bool tagged)
      : p_(static_cast<const uint8_t*>(data)), size_(size), tagged_(tagged) {}

  bool tagged() const { return tagged_; }
  size_t pos() const { return pos_; }
  size_t left() const { return size_ - pos_; }
  bool ok() const { return error_.empty(); }
  // Why the first failed read failed; empty while all reads succeeded.
  const std::string& error() const { return error_; }
  // Records a failure (the first one is kept); answers 0.
  int fail(const std::string& reason);
  // The failure of a file that holds `what`, which this version cannot load yet; answers 0.
  int not_yet(const std::string& what);

  // Fills n bytes from the next record (see above). Answers 0 when the data ends inside it.
  int record(void* out, size_t n);
  // A record whose stored bytes are all kept: tagged, its stored length (0 counts as `expect`);
  // plain, `expect` bytes.
  int record_as_stored(std::vector<uint8_t>* out, size_t expect);
  int raw_u16(uint16_t* value);
  int raw_u32(uint32_t* value);
  // Checks a count read from the file before it sizes or indexes anything: at most `limit`, and
  // each item needs at least `min_bytes` of what is left. `what` names it in the reason.
  int check_count(uint64_t count, uint64_t limit, size_t min_bytes, const char* what);
  // An owned text (see SaveWriter::text). A text whose length is 0, whose record holds another
  // number of bytes than its length, or whose terminator is not its last byte is refused.
  int text(std::string* out);
  int free_list(std::vector<int32_t>* free_slots, uint32_t slot_count);
  // An array written by SaveWriter::array into count records of record_size bytes: stored records
  // are fitted to the size, missing ones zero-filled, extra ones skipped.
  int array(void* out, uint32_t count, uint32_t record_size);
  // The smallest number of bytes a record can take in the file.
  size_t min_record() const { return tagged_ ? 2 : 0; }

 private:
  bool take(size_t n, const uint8_t** at);

  const uint8_t* p_;
  size_t size_;
  size_t pos_ = 0;
  bool tagged_;
  std::string error_;
};
