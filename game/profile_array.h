// The player profiles (global `profile_array`): one Profile per "SAVE\*.dat" file, the current one
// named by the options' player name. Deleted profiles leave free slots that keep the other
// record numbers.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game/profile.h"

class SaveWriter;
class SaveReader;

class ProfileArray {
 public:
  static constexpr uint32_t MAX_PROFILES = 4096;

  ProfileArray() = default;
  ProfileArray(const ProfileArray&) = delete;
  ProfileArray& operator=(const ProfileArray&) = delete;

  // With `read_files` set, the profiles in "SAVE\" are listed (header only) and the current one is
  // read fully; without it no file is read and the current profile starts empty (it replaces its
  // file only once it holds something).
  void init(int read_files);
  // Writes the current profile back to its file, then frees every profile.
  void deinit();
  // Frees every profile without writing anything (a failed load leaves nothing to keep).
  void discard();

  Profile* current() const { return (*this)[current_number]; }
  int add(const char* player_name);
  int find(const char* player_name) const;
  void set_current(int n);
  void del(int n);

  // The player profiles section of a saved game.
  int write(SaveWriter& w) const;
  int read(SaveReader& r);

  int slot_count() const { return static_cast<int>(slots_.size()); }
  // Profile n (1-based), null for a free slot or outside the array.
  Profile* operator[](int n) const {
    return n >= 1 && n <= slot_count() ? slots_[static_cast<size_t>(n - 1)].get() : nullptr;
  }

  int16_t current_number = 0;
  std::vector<int32_t> free_slots;  // most recently freed last

 private:
  std::vector<std::unique_ptr<Profile>> slots_;
};

extern ProfileArray profile_array;
