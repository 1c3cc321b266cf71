// The game sets "RESOURCE\*.SET": short-name packs of dBASE table images. Entry "HEADER" of each
// names the set (record 1: name in 8 characters, title in the next 60). One set is open at a time;
// its tables are handed out one at a time through the one `table` object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/db.h"
#include "foundation/resx.h"

struct GameSetInfo {
  char name[9];
  char title[61];
};

class GameSet {
 public:
  GameSet() = default;
  ~GameSet();
  GameSet(const GameSet&) = delete;
  GameSet& operator=(const GameSet&) = delete;

  void init();
  void free();
  // Lists the set packs, sorted by file name, with their names and titles.
  void scan();
  // 1-based number of the set named exactly `name`, 0 when none (remembered for the message of a
  // table asked for while no set is open).
  int find(const char* name) const;
  // Opens set i ("RESOURCE\" + its name + ".SET").
  void select(int i);
  void close_set();
  // The table entry `entry_name` of the open set, with its field descriptors, through the one
  // `table` object: each call replaces the table the previous call gave. A missing entry is fatal
  // ("Error Loading %s: " and why, naming the set file), except "RELEASE", which answers null.
  Db* table(const char* entry_name);
  Db* db() { return &table_; }

  uint8_t scanned = 0;
  int16_t current = 0;
  int16_t set_count = 0;
  GameSetInfo* sets = nullptr;
  Resx pack;
  uint8_t set_open = 0;

 private:
  // Why no set is open when a table is asked for: the set last looked for and what its file lacks.
  std::string why_not_open() const;

  Db table_;
  // The file name of each listed set ("STD.SET") and, for one without a name, why.
  std::vector<std::pair<std::string, std::string>> files_;
  mutable std::string missing_;  // the name the last failed `find` looked for
};

extern GameSet game_set;
