// A player profile: the heroes the player has led (each stored in profile form) and the item types
// handed out as unique items or known, carried from one scenario to the next. It lives in
// "SAVE\" + player name + ".dat" (items without length tags) and in the player profiles section of
// every saved game (tagged records, raw counts).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/stored_unit.h"

class SaveWriter;
class SaveReader;

struct HeroEntry {
  static constexpr uint32_t SIZE = 119;
  static constexpr uint32_t NAME_SIZE = 33;  // files keep the first 32 bytes
  static constexpr int MAX_COMPANIONS = 20;

  char name[NAME_SIZE] = {};
  std::unique_ptr<StoredUnit> hero;  // none when the profile was read header-only
  int16_t companion_count = 0;
  std::array<std::unique_ptr<StoredUnit>, MAX_COMPANIONS> companions;
};

class Profile {
 public:
  static constexpr uint32_t RECORD_SIZE = 72;
  static constexpr uint32_t NAME_SIZE = 32;
  static constexpr int32_t START_GOLD = 100;
  static constexpr uint32_t MAX_ENTRIES = 4096;
  static constexpr uint32_t MAX_ITEM_IDS = 65535;

  void init(const char* player_name);
  void deinit();

  // The profile file: answers 1 when written. A name that cannot be a file name is not written.
  int save();
  // Reads the file fully (0, the profile empty, when it does not exist or cannot be read: a damaged
  // file is reported and left as it is).
  int load();
  // Reads the file up to the entry names; the entries have no heroes and the lists stay empty.
  int load_header();
  // The profile file's bytes, and reading them.
  void write_file(SaveWriter& w) const;
  int read_file(SaveReader& r, bool header_only);
  // The saved-game section's form of one profile.
  int write_save(SaveWriter& w) const;
  int read_save(SaveReader& r);

  HeroEntry* find_entry(const char* entry_name);
  HeroEntry* add_entry(const char* entry_name);
  // The profile file's data name, empty when the player name cannot be a file name.
  std::string file_name() const;

  char name[NAME_SIZE + 1] = {};
  std::vector<std::unique_ptr<HeroEntry>> entries;
  std::vector<int16_t> unique_items;
  std::vector<int16_t> known_items;
  int32_t gold = 0;
  uint32_t play_time = 0;  // ms
  int32_t command_points = 0;
  int32_t extra = 0;

  // Read with load_header: the entries' heroes, the lists and the command points are on disk only.
  bool header_only = false;
  // Read fully from its file, or given content since: what writing it back may replace.
  bool loaded = false;
  bool changed = false;

 private:
  void write_record(SaveWriter& w) const;
  int read_record(SaveReader& r);
  int write_entry(SaveWriter& w, const HeroEntry& e) const;
  int read_entry(SaveReader& r, HeroEntry& e);
};
