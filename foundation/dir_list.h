// The files (and folders) that match a wildcard pattern of the data folder, optionally sorted by
// name without regard to case.
#pragma once

#include <cstdint>

#include "foundation/dyn_arr.h"

struct DirListEntry {
  static constexpr int NAME_SIZE = 261;
  char name[NAME_SIZE];    // without the folder
  uint32_t size;           // low 32 bits of the file size
  uint32_t write_time[2];  // 100 ns units since 1601, low word first
  uint8_t is_folder;
};

class DirList : public DynArr {
 public:
  static constexpr int GROWTH = 20;

  DirList();
  ~DirList();
  DirList(const DirList&) = delete;
  DirList& operator=(const DirList&) = delete;

  // Appends the matches of a pattern such as "RESOURCE\*.SET" (the list is not emptied first);
  // answers the number of entries in the list.
  int scan(const char* pattern, bool sort);
  // Entry i (1-based), null outside 1 .. count.
  DirListEntry* operator[](int i) const { return static_cast<DirListEntry*>(get(i)); }
};
