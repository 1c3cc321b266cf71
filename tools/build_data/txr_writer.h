// Writer of text tables (".TXR"), and the parser of their readable source form.
//
// Source form (sample/text/<NAME>.txt, UTF-8; lines beginning with "#" and blank lines ignored):
//   number|SECTION|index|text
// Numbers rise from line to line; a section has 1 to 8 characters; (section, index) pairs are
// unique. The table is written as "RESOURCE\<NAME>.TXR": a title line, the count, a "#" line and
// the text lines, in Windows-1252 with CR LF.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/build_data/bytes.h"

namespace build_data {

struct TxrText {
  int32_t number = 0;
  std::string section;
  int32_t index = 0;
  std::string text;  // Windows-1252 bytes
};

struct TxrTable {
  std::string title;
  std::vector<TxrText> texts;
};

// Checks the table (fails with a BuildError naming `name`) and writes it.
Bytes write_txr(const TxrTable& table, const std::string& name);
// Parses the source form; errors name `source_name` and the line.
TxrTable parse_txr_source(const std::string& text, const std::string& source_name);
// UTF-8 text to Windows-1252 bytes; characters it lacks fail with a BuildError naming `where`.
std::string utf8_to_cp1252(const std::string& text, const std::string& where);
// Lines of a source file without its comments ("#" first) and blank lines, with their numbers.
std::vector<std::pair<int, std::string>> source_lines(const std::string& text);

}  // namespace build_data
