// The unit types: "UNIT\unit.res" from sample/units/<NAME>.txt, in the order of sample/units/ORDER.txt
// (one name a line; "#" starts a comment line). Every type text is listed there, and only those. Each
// type text seeds the fuzz target "unit_type"; the upgrade tables of the set "STD" seed
// "upgrade_tables".
#include "tools/build_data/unit_writer.h"

#include <set>
#include <sstream>

#include "tools/build_data/builder.h"
#include "tools/build_data/db_writer.h"
#include "tools/build_data/game_set_writer.h"
#include "tools/build_data/resx_writer.h"

namespace build_data {

Bytes write_unit_pack(const std::vector<std::pair<std::string, std::string>>& types) {
  std::vector<PackEntry> entries;
  std::set<std::string> names;
  for (const auto& [name, text] : types) {
    if (name.empty() || name.size() > 32)
      throw BuildError("unit type name empty or too long for the pack: " + name);
    if (!names.insert(name).second) throw BuildError("unit type named twice: " + name);
    entries.push_back({name, with_crlf(text)});
  }
  return write_reslx(entries);
}

void step_unit_types(Builder& b) {
  std::istringstream order(b.read_source("units/ORDER.txt"));
  std::vector<std::pair<std::string, std::string>> types;
  std::set<std::string> listed;
  for (std::string line; std::getline(order, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    listed.insert(line + ".txt");
    types.emplace_back(line, b.read_source("units/" + line + ".txt"));
    b.seed("unit_type", line + ".txt", with_crlf(types.back().second));
  }
  for (const std::string& file : b.list_sources("units", ".txt"))
    if (file != "ORDER.txt" && !listed.count(file))
      throw BuildError("sample/units/" + file + " is not listed in sample/units/ORDER.txt");
  if (types.empty()) throw BuildError("sample/units/ORDER.txt lists no unit type");
  b.write("UNIT\\unit.res", write_unit_pack(types));

  // The upgrade tables' fuzz target reads a game set: the sample's upgrade tables alone.
  std::vector<PackEntry> tables = {{"HEADER", write_db(game_set_header("STD", "Upgrades"))}};
  for (const std::string& file : b.list_sources("sets/STD", ".tbl"))
    if (file.rfind("UP", 0) == 0)
      tables.push_back({file.substr(0, file.size() - 4),
                        write_db(parse_table_text(b.read_source("sets/STD/" + file), "sets/STD/" + file))});
  b.seed("upgrade_tables", "STD.SET", write_game_set(std::move(tables)));
}

}  // namespace build_data
