// Writer of the unit-type pack "UNIT\unit.res": one text entry per type, named by the type, in the
// record order given.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/build_data/bytes.h"

namespace build_data {

// A long-name pack of the type texts {name, text}, in this order, each with CR LF line ends. Names
// must be unique and at most 32 characters.
Bytes write_unit_pack(const std::vector<std::pair<std::string, std::string>>& types);

}  // namespace build_data
