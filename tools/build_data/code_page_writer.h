// Writer of the code-page file "RESOURCE\CODEPAGE.RES": the locale name, the code page number,
// the mode (0 to 3) and, in mode 3, the lead-byte list ("81-9F,E0"), one a line with CR LF.
//
// Source sample/text/CODEPAGE.txt holds the same three or four lines in UTF-8 ("#" lines are
// comments).
#pragma once

#include <cstdint>
#include <string>

#include "tools/build_data/bytes.h"

namespace build_data {

struct CodePageSource {
  std::string locale_name;  // at most 80 characters
  uint32_t code_page = 0;
  int32_t mode = 0;        // 0 to 3
  std::string lead_bytes;  // at most 120 characters; written only when not empty
};

Bytes write_code_page(const CodePageSource& source, const std::string& name);
CodePageSource parse_code_page_source(const std::string& text, const std::string& source_name);

}  // namespace build_data
