// Writer of the unit AI table "SCRIPT\UNIT\unitAI.res": one entry per AI script name.
#pragma once

#include <string>
#include <vector>

#include "tools/build_data/bytes.h"

namespace build_data {

// A long-name pack with one entry per name, in this order; the entries hold the name as text (the
// game reads only the names). Names must be unique and at most 33 characters.
Bytes write_unit_ai_pack(const std::vector<std::string>& names);

}  // namespace build_data
