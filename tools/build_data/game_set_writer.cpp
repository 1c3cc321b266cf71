/*
 * Turns each set's folder of table texts into one pack of table images. A table text is parsed,
 * checked if it is the HEADER, made into an image and put in a list; images left in the builder by
 * earlier steps join that list, so those steps must run first. write_game_set then sorts the list
 * and refuses it without a HEADER.
 */
#include "tools/build_data/game_set_writer.h"

#include <algorithm>

#include "tools/build_data/builder.h"

namespace build_data {

DbTable game_set_header(const std::string& name, const std::string& title) {
  DbTable t;
  t.fields = {{"NAME", 'C', 8, 0}, {"TITLE", 'C', 60, 0}};
  t.rows = {{name, title}};
  return t;
}

Bytes write_game_set(std::vector<PackEntry> tables) {
  std::sort(tables.begin(), tables.end(),
            [](const PackEntry& a, const PackEntry& b) { return a.name < b.name; });
  bool has_header =
      std::any_of(tables.begin(), tables.end(), [](const PackEntry& e) { return e.name == "HEADER"; });
  if (!has_header) throw BuildError("a game set needs a \"HEADER\" table");
  return write_resx(tables);
}

// Every folder sample/sets/<NAME>/ becomes "RESOURCE\<NAME>.SET"; each <ENTRY>.tbl in it becomes the
// table entry <ENTRY>, and so does each table that an earlier step added with Builder::add_set_table.
// The "HEADER" table's name must equal <NAME>: the game opens a set by it.
void step_game_sets(Builder& b) {
  std::vector<std::string> set_names = b.list_sources("sets", "", true);
  // The loop below visits folders only, so tables added under a set name with no folder would drop
  // out silently without this check.
  for (const auto& [set_name, added] : b.set_tables())
    if (std::find(set_names.begin(), set_names.end(), set_name) == set_names.end())
      throw BuildError("tables added to the set " + set_name + ", which has no folder sample/sets/" +
                       set_name);
  for (const auto& set_name : set_names) {
    std::vector<PackEntry> tables;
    std::string dir = "sets/" + set_name + "/";
    for (const auto& file : b.list_sources(dir, ".tbl")) {
      std::string entry = file.substr(0, file.size() - 4);
      DbTable table = parse_table_text(b.read_source(dir + file), dir + file);
      if (entry == "HEADER") {
        // The two empty tests must stay first, since the later ones index field 0 and row 0.
        if (table.rows.empty() || table.fields.empty() || table.fields[0].width != 8 ||
            table.rows[0][0] != set_name)
          throw BuildError(dir + file + ": record 1 must hold the set name \"" + set_name +
                           "\" in an 8-character first field");
      }
      Bytes image = write_db(table);
      b.seed("db", set_name + "_" + entry + ".dbf", image);
      tables.push_back({entry, std::move(image)});
    }
    // Added tables arrive as finished images, so they skip the parsing and the HEADER check above.
    if (auto added = b.set_tables().find(set_name); added != b.set_tables().end())
      for (const auto& [entry, image] : added->second) {
        for (const auto& t : tables)
          if (t.name == entry)
            throw BuildError("table " + entry + " of the set " + set_name + " given twice");
        tables.push_back({entry, image});
      }
    // Must come before the pack is made, because the move below gives the list away.
    b.seed("resx", set_name + "_long.RES", write_reslx(tables));
    Bytes pack = write_game_set(std::move(tables));
    b.seed("resx", set_name + ".SET", pack);
    if (set_name == "STD") b.seed("game_set_tables", "STD.SET", pack);
    b.write("RESOURCE\\" + set_name + ".SET", pack);
  }
}

}  // namespace build_data
