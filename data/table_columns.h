// Reads the fixed-width columns of a game-set table in their order, whatever the fields are named.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "foundation/db.h"

class TableColumns {
 public:
  // Checks that the records of `db` (the table `table`) hold the widths one after the other; when
  // they are shorter the report is fatal, naming the table, and `ok` answers false.
  TableColumns(Db& db, const char* table, std::initializer_list<int> widths);
  bool ok() const { return ok_; }
  // Column `column` (0-based) without trailing blanks, at most `max_chars` characters, terminated.
  void text(const uint8_t* rec, int column, char* dst, int max_chars) const;
  // Column `column` read as a decimal number (blanks around it allowed, 0 when it holds none).
  int32_t number(const uint8_t* rec, int column) const;

 private:
  std::vector<int> offsets_, widths_;
  bool ok_ = false;
};
