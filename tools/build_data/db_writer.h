// Writer of dBASE III tables, and the parser of their readable source form.
//
// Source form (one file per table, UTF-8, '#' starts a comment line, blank lines ignored):
//   NAME C 8 | TITLE C 60 | COUNT N 5
//   STD      | Standard game data | 12
// The first line names the fields: name, type letter, width (and ".decimals" for "N").
// Each further line is one record, values separated by '|'. Values are trimmed; a value in double
// quotes keeps its blanks ("" inside is one quote). Character values are padded with blanks on the
// right, numbers on the left. Texts are stored in code page 850.
#pragma once

#include <string>
#include <vector>

#include "tools/build_data/bytes.h"

namespace build_data {

struct DbField {
  std::string name;    // at most 10 characters
  char type = 'C';     // "C", "N", ...
  uint32_t width = 0;  // "N": at most 255; others: at most 65535
  uint32_t decimals = 0;
};

struct DbTable {
  std::vector<DbField> fields;
  // One value per field, as stored bytes (already in code page 850); shorter values are padded.
  std::vector<std::vector<std::string>> rows;
  // Rows whose deletion flag is "*" (the reader still returns them).
  std::vector<size_t> deleted_rows;

  uint32_t record_length() const;                  // deletion flag included
  int field_index(const std::string& name) const;  // -1 when missing
};

// The table file: 32-byte header, 32-byte field descriptors, 0x0D, the records, 0x1A.
Bytes write_db(const DbTable& table);
// Parses the source form; errors name `source_name` and the line.
DbTable parse_table_text(const std::string& text, const std::string& source_name);
// UTF-8 text to code page 850 bytes; characters it lacks fail.
std::string utf8_to_cp850(const std::string& text);

}  // namespace build_data
