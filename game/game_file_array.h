// The saved-game slots (global `game_file_array`): one GameFile per ".SAV" file of the save folder,
// newest first, the current folder and the message of the last failed save or load. Slot numbers
// are 1-based positions, renumbered after every sort and deletion, so callers keep a slot only
// within one operation.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/game_file.h"

class GameFileArray {
 public:
  static constexpr int TEXT_SIZE = 261;
  static constexpr int AUTO_NAMES = 15;
  static constexpr int MANUAL_LAST = 9999;

  GameFileArray() = default;
  ~GameFileArray() { deinit(); }
  GameFileArray(const GameFileArray&) = delete;
  GameFileArray& operator=(const GameFileArray&) = delete;

  // The folder "SAVE\" (created when missing) and its slots.
  void init();
  void deinit();
  // With `relative` set the folder is taken from the current one: ".\" keeps it, "..\" goes up
  // one folder but never above "SAVE\", another name goes into that subfolder.
  void scan(const char* folder, int relative);
  // A new slot, from the header of the file `path` or (null) empty. Answers its number, negated
  // when the header is unusable.
  int16_t add(const char* path);
  void del(int n);
  GameFile* find(const char* name) const;
  // The path for a new save: automatic ("_AUTO000.SAV" to "_AUTO014.SAV", then the oldest of them)
  // or named ("SAVE\" + prefix + four digits + ".SAV"). Empty when the prefix is refused.
  std::string new_file_name(const char* prefix, int automatic) const;
  // Newest first; equal times keep their order.
  void sort_by_time();
  void set_message(const char* text);
  void clear_message() { message[0] = 0; }
  // Saves the game under the next automatic name; answers its slot, or null.
  GameFile* autosave();

  int size() const { return static_cast<int>(slots_.size()); }
  // Slot n (1-based), null outside 1 .. size.
  GameFile* operator[](int n) const {
    return n >= 1 && n <= size() ? slots_[static_cast<size_t>(n - 1)].get() : nullptr;
  }

  char folder[TEXT_SIZE] = {};
  char message[TEXT_SIZE] = {};

 private:
  void renumber();

  std::vector<std::unique_ptr<GameFile>> slots_;
};

extern GameFileArray game_file_array;
