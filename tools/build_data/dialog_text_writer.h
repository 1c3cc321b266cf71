// Writer of dialog text files ("<script path without extension>EX.res"): each entry a header
// "[NNNN]" (or "[NNNNM]" when a second text, the line's lip-sync rows, follows), its text and "~"
// on a line of its own, CR LF line ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace build_data {

struct DialogTextEntry {
  uint16_t id = 0;
  std::string text;    // lines joined by "\n"
  std::string second;  // empty: no second text
  bool has_second = false;
};

std::string dialog_text_file(const std::vector<DialogTextEntry>& entries);

// The entries of a readable source: one per line, "ID TEXT", or "ID TEXT | ROW; ROW; ..." for a
// line with lip-sync rows; "#" starts a comment line. `source` names the file in errors.
std::vector<DialogTextEntry> parse_dialog_source(const std::string& text, const std::string& source);

}  // namespace build_data
