// Writer of the translation table "RESOURCE\TRANSLAT.RES": one entry a line, "key|value~", with
// CR LF. Keys and values hold no "|", "~" or line end.
//
// Source sample/text/TRANSLAT.txt: "key|value" lines in UTF-8 ("#" lines are comments).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/build_data/bytes.h"

namespace build_data {

using TranslEntries = std::vector<std::pair<std::string, std::string>>;

Bytes write_translat(const TranslEntries& entries, const std::string& name);
TranslEntries parse_translat_source(const std::string& text, const std::string& source_name);

}  // namespace build_data
