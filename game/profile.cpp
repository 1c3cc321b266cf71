/*
 * Keeps a player profile in step with two byte layouts: the profile file and the saved-game
 * section. Both start with the same fixed record, the player name, a list of hero names and then
 * the full entries in that order; they differ in the width of the counts and command points that
 * follow. load and load_header parse a file through read_file, save goes back through write_file,
 * and write_save and read_save handle the section. A reader answers 0 at its first failure and can
 * leave the profile half filled, so load and load_header empty it again with deinit.
 */
#include "game/profile.h"

#include <cstring>

#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "game/save_file.h"
#include "game/save_stream.h"
#include "platform/os/os_path.h"

namespace {

// The smallest a full hero entry can be: name, unit start, attributes, upgrade pointer, companions.
constexpr size_t MIN_ENTRY_BYTES = 32 + StoredUnit::IMAGE_SIZE + StoredUnit::ATTRIBUTES_SIZE + 4 + 2;
// A profile file larger than this is refused before it is read.
constexpr uint64_t MAX_FILE_SIZE = 64ull << 20;

// Clearing the whole buffer and copying at most size - 1 characters keeps the result terminated
// and the bytes after it zero, which matters because names are written as fixed 32-byte records. A
// 40-character name in a 33-byte field is cut to 32; null gives an empty name.
void copy_name(char* to, size_t size, const char* from) {
  std::memset(to, 0, size);
  std::strncpy(to, from ? from : "", size - 1);
}

}  // namespace

void Profile::init(const char* player_name) {
  deinit();
  copy_name(name, sizeof name, player_name);
  gold = START_GOLD;
  play_time = 0;
  extra = 0;
  header_only = loaded = changed = false;
}

// Leaves the name and the flags alone: load empties the profile first and still builds the file
// name from the name afterwards.
void Profile::deinit() {
  entries.clear();
  unique_items.clear();
  known_items.clear();
  command_points = 0;
}

std::string Profile::file_name() const {
  std::string reason;
  if (!save_file::name_ok(name, &reason)) return {};
  return std::string(save_file::FOLDER) + name + ".dat";
}

// The first match wins. The pointer outlives later additions, since the vector holds the entries
// by pointer, and ends with deinit.
HeroEntry* Profile::find_entry(const char* entry_name) {
  for (auto& e : entries)
    if (os::equal_no_case(e->name, entry_name)) return e.get();
  return nullptr;
}

// Does not look for an existing entry: a second one of the same name stays hidden from find_entry
// behind the first. The new entry has no hero yet.
HeroEntry* Profile::add_entry(const char* entry_name) {
  auto e = std::make_unique<HeroEntry>();
  copy_name(e->name, sizeof e->name, entry_name);
  entries.push_back(std::move(e));
  changed = true;
  return entries.back().get();
}

void Profile::write_record(SaveWriter& w) const {
  std::vector<uint8_t> out;
  bytes::Writer b(out);
  b.fixed_string(name, NAME_SIZE);
  b.i32(static_cast<int32_t>(entries.size()));
  b.u32(entries.empty() ? 0 : 1);  // pointer slots: set or not
  b.i32(static_cast<int32_t>(unique_items.size()));
  b.u32(unique_items.empty() ? 0 : 1);
  b.i32(static_cast<int32_t>(known_items.size()));
  b.u32(known_items.empty() ? 0 : 1);
  b.i32(gold);
  b.u32(play_time);
  b.i32(command_points);
  b.i32(extra);
  w.record(out);
}

// Three lists with a count and a pointer slot each make six fields, and gold, play time, command
// points and extra make ten: 32 + 40 = 72.
static_assert(Profile::RECORD_SIZE == Profile::NAME_SIZE + 10 * 4);

// Skips 32 + 24 = 56 bytes and takes the four values behind them. The list sizes in the record are
// passed over, because the raw counts further on in the stream decide how much is read.
int Profile::read_record(SaveReader& r) {
  uint8_t rec[RECORD_SIZE];
  if (!r.record(rec, RECORD_SIZE)) return 0;
  bytes::Reader b(rec, RECORD_SIZE);
  // The name comes from the file name (or the saved game's name record), not from here.
  b.skip(NAME_SIZE + 6 * 4);
  gold = b.i32();
  play_time = b.u32();
  command_points = b.i32();
  extra = b.i32();
  return 1;
}

int Profile::write_entry(SaveWriter& w, const HeroEntry& e) const {
  w.record(e.name, 32);
  // An entry without a hero (never read) is written as an empty hero; callers write profiles
  // read header-only from their files instead (see write_save).
  static const StoredUnit empty;
  if (!(e.hero ? *e.hero : empty).write(w)) return 0;
  // The count tells read_entry how many units follow, so a missing companion is written as an
  // empty unit instead of being left out.
  w.raw_u16(static_cast<uint16_t>(e.companion_count));
  for (int i = 0; i < e.companion_count; ++i)
    if (!(e.companions[i] ? *e.companions[i] : empty).write(w)) return 0;
  return 1;
}

int Profile::read_entry(SaveReader& r, HeroEntry& e) {
  char entry_name[32];
  if (!r.record(entry_name, 32)) return 0;
  // The stored name may fill all 32 bytes without a terminator; clearing the 33-byte field first
  // leaves a zero behind it.
  copy_name(e.name, sizeof e.name, "");
  std::memcpy(e.name, entry_name, 32);
  e.hero = std::make_unique<StoredUnit>();
  if (!e.hero->read(r)) return 0;
  uint16_t count = 0;
  if (!r.raw_u16(&count)) return 0;
  // Must come before the loop: the companions array has 20 places, and a count of 21 would index
  // past its end.
  if (count > HeroEntry::MAX_COMPANIONS)
    return r.fail("a hero has " + std::to_string(count) + " companions (at most 20)");
  e.companion_count = static_cast<int16_t>(count);
  for (int i = 0; i < count; ++i) {
    e.companions[i] = std::make_unique<StoredUnit>();
    if (!e.companions[i]->read(r)) return 0;
  }
  return 1;
}

void Profile::write_file(SaveWriter& w) const {
  write_record(w);
  w.record(name, 32);
  w.raw_u32(static_cast<uint32_t>(entries.size()));
  // The names stand together ahead of the entries so that a header-only read can stop after them;
  // write_entry repeats each name before its hero.
  for (const auto& e : entries) w.record(e->name, 32);
  for (const auto& e : entries) write_entry(w, *e);
  w.raw_u16(static_cast<uint32_t>(unique_items.size()));
  for (int16_t id : unique_items) w.raw_u16(static_cast<uint16_t>(id));
  w.raw_u16(static_cast<uint32_t>(known_items.size()));
  for (int16_t id : known_items) w.raw_u16(static_cast<uint16_t>(id));
  // The file keeps 16 bits here; the full value stands in the record at its start.
  w.raw_u16(static_cast<uint16_t>(command_points));
}

namespace {

// The count comes from the stream, so it is checked, at 2 bytes per id, before memory is reserved
// for it. Ids travel as unsigned 16-bit values and are cast back: -1 is stored as 65535 and
// returns as -1.
int read_ids(SaveReader& r, std::vector<int16_t>* ids, uint32_t count, uint32_t limit, const char* what) {
  ids->clear();
  if (!r.check_count(count, limit, 2, what)) return 0;
  ids->reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t id = 0;
    if (!r.raw_u16(&id)) return 0;
    ids->push_back(static_cast<int16_t>(id));
  }
  return 1;
}

}  // namespace

int Profile::read_file(SaveReader& r, bool header_only_read) {
  deinit();
  char name_again[32];
  uint32_t count = 0;
  if (!read_record(r) || !r.record(name_again, 32) || !r.raw_u32(&count)) return 0;
  if (!r.check_count(count, MAX_ENTRIES, r.min_record() + 32, "hero entry")) return 0;
  for (uint32_t i = 0; i < count; ++i) {
    char entry_name[32];
    if (!r.record(entry_name, 32)) return 0;
    entries.push_back(std::make_unique<HeroEntry>());
    std::memcpy(entries.back()->name, entry_name, 32);
  }
  header_only = header_only_read;
  // Held aside until the closing 16 bits are read, so a header-only read ends with 0 points. With
  // 70000 in the record the low 16 bits are 4464: a closing 4464 keeps 70000, while a closing 5
  // gives 5.
  const int32_t full_points = command_points;
  command_points = 0;
  if (header_only_read) return 1;
  // The first check covered only the names; a full read also needs room for the entries
  // themselves.
  if (!r.check_count(count, MAX_ENTRIES, MIN_ENTRY_BYTES, "hero entry")) return 0;
  for (auto& e : entries)
    if (!read_entry(r, *e)) return 0;
  uint16_t n = 0;
  if (!r.raw_u16(&n) || !read_ids(r, &unique_items, n, MAX_ITEM_IDS, "unique item")) return 0;
  if (!r.raw_u16(&n) || !read_ids(r, &known_items, n, MAX_ITEM_IDS, "known item")) return 0;
  if (!r.raw_u16(&n)) return 0;
  // The 16 bits at the end are what every writer stores; the record's full value is kept when it
  // agrees with them.
  command_points = static_cast<uint16_t>(full_points) == n ? full_points : n;
  return 1;
}

int Profile::load() {
  deinit();
  loaded = changed = header_only = false;
  const std::string file = file_name();
  if (file.empty()) return 0;
  std::vector<uint8_t> data;
  std::string reason;
  if (!save_file::read_whole(file.c_str(), MAX_FILE_SIZE, &data, &reason)) {
    // Only a failure that comes with a reason is reported; otherwise the answer is just 0 and an
    // empty profile.
    if (!reason.empty())
      error_reporter.note("Cannot read the profile %s (%s): it is left as it is", file.c_str(),
                          reason.c_str());
    return 0;
  }
  SaveReader r(data.data(), data.size(), false);
  if (!read_file(r, false)) {
    error_reporter.note("The profile %s is damaged (%s): it is left as it is", file.c_str(),
                        r.error().c_str());
    // Drops the entries read before the damage, so no caller sees part of a profile.
    deinit();
    return 0;
  }
  loaded = true;
  return 1;
}

// Fails without a report, unlike load. On success loaded stays false and read_file sets
// header_only, which write_save relies on.
int Profile::load_header() {
  deinit();
  loaded = changed = false;
  const std::string file = file_name();
  if (file.empty()) return 0;
  std::vector<uint8_t> data;
  std::string reason;
  if (!save_file::read_whole(file.c_str(), MAX_FILE_SIZE, &data, &reason)) return 0;
  SaveReader r(data.data(), data.size(), false);
  if (!read_file(r, true)) {
    deinit();
    return 0;
  }
  return 1;
}

int Profile::save() {
  const std::string file = file_name();
  // A player without a name has no profile file (nothing to say: the options gave no name).
  if (!name[0]) return 0;
  if (file.empty()) {
    error_reporter.note("The profile of the player \"%s\" is not written: the name cannot be a file name",
                        name);
    return 0;
  }
  // The complete image is built in memory before the existing file is touched.
  SaveWriter w(false);
  write_file(w);
  std::string reason;
  if (save_file::replace(file.c_str(), w.bytes(), &reason) != 1) {
    error_reporter.warn("Cannot write the profile %s (%s): the previous one is kept", file.c_str(),
                        reason.c_str());
    return 0;
  }
  return 1;
}

int Profile::write_save(SaveWriter& w) const {
  if (header_only) {
    // Only the names were read: the rest is written as it stands in the profile's file.
    Profile disk;
    disk.init(name);
    // A separate object takes the full data, so this one stays header-only. If the file cannot be
    // read, control falls through and the known names are written with empty heroes.
    if (disk.load()) {
      // The nested call must take the direct path below, or it would load the file again.
      disk.header_only = false;
      return disk.write_save(w);
    }
  }
  write_record(w);
  w.record(name, 32);
  w.raw_u32(static_cast<uint32_t>(entries.size()));
  for (const auto& e : entries) w.record(e->name, 32);
  for (const auto& e : entries)
    if (!write_entry(w, *e)) return 0;
  // Counts and command points take 32 bits here against 16 in write_file, so read_save has nothing
  // to reconcile.
  w.raw_u32(static_cast<uint32_t>(unique_items.size()));
  for (int16_t id : unique_items) w.raw_u16(static_cast<uint16_t>(id));
  w.raw_u32(static_cast<uint32_t>(known_items.size()));
  for (int16_t id : known_items) w.raw_u16(static_cast<uint16_t>(id));
  return w.raw_u32(static_cast<uint32_t>(command_points));
}

int Profile::read_save(SaveReader& r) {
  deinit();
  char name_again[32];
  uint32_t count = 0;
  if (!read_record(r) || !r.record(name_again, 32) || !r.raw_u32(&count)) return 0;
  // The saved game has no file name to supply the player's name, so it is taken from the name
  // record.
  copy_name(name, sizeof name, "");
  std::memcpy(name, name_again, 32);
  // One check covers the name list and the entries together, as a saved game is read in full and
  // never stops between them.
  if (!r.check_count(count, MAX_ENTRIES, r.min_record() * 2 + MIN_ENTRY_BYTES, "hero entry")) return 0;
  for (uint32_t i = 0; i < count; ++i) {
    char entry_name[32];
    if (!r.record(entry_name, 32)) return 0;
    entries.push_back(std::make_unique<HeroEntry>());
    std::memcpy(entries.back()->name, entry_name, 32);
  }
  for (auto& e : entries)
    if (!read_entry(r, *e)) return 0;
  uint32_t n = 0;
  if (!r.raw_u32(&n) || !read_ids(r, &unique_items, n, MAX_ITEM_IDS, "unique item")) return 0;
  if (!r.raw_u32(&n) || !read_ids(r, &known_items, n, MAX_ITEM_IDS, "known item")) return 0;
  uint32_t points = 0;
  if (!r.raw_u32(&points)) return 0;
  command_points = static_cast<int32_t>(points);
  header_only = false;
  // Marks the restored state as content of its own, so ProfileArray::deinit writes it to the
  // profile file.
  loaded = changed = true;
  return 1;
}
