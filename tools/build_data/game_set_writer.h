// Writer of game sets: short-name packs of dBASE table images with a "HEADER" table whose first
// record holds the set's name (8 characters) and title (60 characters), padded with blanks.
#pragma once

#include <string>
#include <vector>

#include "tools/build_data/db_writer.h"
#include "tools/build_data/resx_writer.h"

namespace build_data {

// The "HEADER" table of a set.
DbTable game_set_header(const std::string& name, const std::string& title);
// The set pack; `tables` must hold "HEADER". Entries are written in name order.
Bytes write_game_set(std::vector<PackEntry> tables);

}  // namespace build_data
