// An interface bitmap table of the interface game set "INTERFAC": named sub-rectangles of textures.
// Until the 2D kit reads the tables, opening one only remembers its name.
#pragma once

#include <cstdio>

class BmpRes {
 public:
  void open(const char* table_name) { std::snprintf(table, sizeof table, "%s", table_name); }
  void close() { table[0] = '\0'; }
  bool is_open() const { return table[0] != '\0'; }

  char table[9] = {};
};
