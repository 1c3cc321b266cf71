// The game sets "RESOURCE\*.SET": short-name packs of dBASE table images. Entry "HEADER" of each
// names the set (record 1: name in 8 characters, title in the next 60). One set is open at a time;
// its tables are handed out one at a time through the one `table` object.
#pragma once

#include <cstdint>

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
  // 1-based number of the set named exactly `name`, 0 when none.
  int find(const char* name) const;
  // Opens set i ("RESOURCE\" + its name + ".SET").
  void select(int i);
  void close_set();
  // The table entry `entry_name` of the open set, through the one `table` object: each call
  // replaces the table the previous call gave. A missing entry is fatal ("Error Loading %s"),
  // except "RELEASE", which answers null.
  Db* table(const char* entry_name);
  Db* db() { return &table_; }

  uint8_t scanned = 0;
  int16_t current = 0;
  int16_t set_count = 0;
  GameSetInfo* sets = nullptr;
  Resx pack;
  uint8_t set_open = 0;

 private:
  Db table_;
};

extern GameSet game_set;
