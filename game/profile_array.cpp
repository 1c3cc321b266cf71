#include "game/profile_array.h"

#include <cstring>
#include <string>

#include "foundation/error_reporter.h"
#include "game/config.h"
#include "game/save_file.h"
#include "game/save_stream.h"
#include "platform/os/os_file.h"
#include "platform/os/os_path.h"

ProfileArray profile_array;

void ProfileArray::init(int read_files) {
  deinit();
  if (read_files) {
    const std::vector<os::DirEntry> listed = os::find_files(std::string(save_file::FOLDER) + "*.dat");
    for (size_t i = listed.size(); i-- > 0;) {
      if (listed[i].is_folder) continue;
      const std::string file = listed[i].name;
      const std::string player = file.substr(0, file.size() - 4);
      std::string reason;
      if (!save_file::name_ok(player, &reason)) continue;
      const int n = add(player.c_str());
      (*this)[n]->load_header();
    }
  }
  int found = find(config.player_name);
  // A player who never chose a name keeps the profile written under the old default name.
  if (!found && os::equal_no_case(config.player_name, Config::DEFAULT_PLAYER_NAME)) {
    found = find(Config::OLD_DEFAULT_PLAYER_NAME);
    if (found)
      std::memcpy(config.player_name, Config::OLD_DEFAULT_PLAYER_NAME,
                  sizeof Config::OLD_DEFAULT_PLAYER_NAME);
  }
  if (found) {
    current_number = static_cast<int16_t>(found);
    current()->load();
  } else {
    current_number = static_cast<int16_t>(add(config.player_name));
  }
  // Not read from its file: written back only once it holds something (see deinit).
  if (!read_files) current()->loaded = false;
}

void ProfileArray::deinit() {
  if (Profile* p = current()) {
    // A profile that was never read from its file replaces that file only once it has content of
    // its own, so a reset that skips the file cannot wipe the player's heroes.
    const std::string file = p->file_name();
    const bool on_disk = !file.empty() && os::file_exists(os::Path::data(file));
    if (p->loaded || p->changed || !on_disk) p->save();
  }
  discard();
}

void ProfileArray::discard() {
  while (!slots_.empty()) slots_.pop_back();
  free_slots.clear();
  current_number = 0;
}

int ProfileArray::add(const char* player_name) {
  auto p = std::make_unique<Profile>();
  p->init(player_name);
  slots_.push_back(std::move(p));
  return slot_count();
}

int ProfileArray::find(const char* player_name) const {
  for (int n = slot_count(); n >= 1; --n)
    if (Profile* p = (*this)[n]; p && os::equal_no_case(p->name, player_name)) return n;
  return 0;
}

void ProfileArray::set_current(int n) {
  if (!(*this)[n]) return;
  if (Profile* old = current()) old->save();
  current_number = static_cast<int16_t>(n);
  current()->load();
}

void ProfileArray::del(int n) {
  if (!(*this)[n]) return;
  slots_[static_cast<size_t>(n - 1)].reset();
  free_slots.push_back(n);
  if (current_number == n) current_number = 0;
}

int ProfileArray::write(SaveWriter& w) const {
  // The slot count stands once before the current number and again as the object array's own
  // count, as the section's layout lists both.
  w.raw_u32(static_cast<uint32_t>(slot_count()));
  w.raw_u16(static_cast<uint16_t>(current_number));
  w.raw_u32(static_cast<uint32_t>(slot_count()));
  for (const auto& p : slots_) {
    w.raw_u16(p ? 1 : 0);
    if (p && !p->write_save(w)) return 0;
  }
  return w.free_list(free_slots);
}

int ProfileArray::read(SaveReader& r) {
  // The caller emptied the array (Battle::resume): nothing is written back here.
  discard();
  uint32_t count = 0, slots = 0;
  uint16_t current = 0;
  if (!r.raw_u32(&count) || !r.raw_u16(&current) || !r.raw_u32(&slots)) return 0;
  if (count != slots) return r.fail("the profile counts disagree");
  if (!r.check_count(slots, MAX_PROFILES, 2, "profile")) return 0;
  for (uint32_t i = 0; i < slots; ++i) {
    uint16_t present = 0;
    if (!r.raw_u16(&present)) return 0;
    if (!present) {
      slots_.emplace_back();
      continue;
    }
    auto p = std::make_unique<Profile>();
    if (!p->read_save(r)) return 0;
    slots_.push_back(std::move(p));
  }
  if (!r.free_list(&free_slots, slots)) return 0;
  for (int32_t n : free_slots)
    if ((*this)[n]) return r.fail("a free profile slot holds a profile");
  if (current && !(*this)[current]) return r.fail("the current profile is not in the array");
  current_number = static_cast<int16_t>(current);
  return 1;
}
