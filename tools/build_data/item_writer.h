// Writer of the item type pack "ITEM\ITEM.RES": one text profile per entry, named by the type.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/build_data/bytes.h"

namespace build_data {

// A long-name pack of the profiles {entry name, text}, in the given order, each with CR LF line
// ends. Names must be unique and at most 33 characters.
Bytes write_item_pack(const std::vector<std::pair<std::string, std::string>>& profiles);

}  // namespace build_data
