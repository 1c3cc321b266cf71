// The item profiles: "ITEM\ITEM.RES" from sample/items/pack/<NAME>.txt in the order of
// sample/items/ORDER.txt, and loose profiles "ITEM\<folder>\<name>.pro" from sample/items/pro/<folder>/.
#include "tools/build_data/item_writer.h"

#include <set>
#include <sstream>

#include "tools/build_data/builder.h"
#include "tools/build_data/resx_writer.h"

namespace build_data {

Bytes write_item_pack(const std::vector<std::pair<std::string, std::string>>& profiles) {
  std::vector<PackEntry> entries;
  for (const auto& [name, text] : profiles) {
    // Checked here for the whole pack, so an empty name fails too, under the same message.
    if (name.empty() || name.size() > 33)
      throw BuildError("item profile name too long for the pack: " + name);
    entries.push_back({name, with_crlf(text)});
  }
  return write_reslx(entries);
}

namespace {

// Calls itself for each subfolder, extending both paths in step: source "items/pro/a" with file
// "b.pro" is written to "ITEM\a\b.pro". The data path must always end in a backslash, because file
// names are appended to it directly.
void copy_profiles(Builder& b, const std::string& source_dir, const std::string& data_dir) {
  for (const std::string& file : b.list_sources(source_dir, ".pro")) {
    const Bytes text = with_crlf(b.read_source(source_dir + "/" + file));
    b.write(data_dir + file, text);
    b.seed("item_profile", file, text);
  }
  for (const std::string& dir : b.list_sources(source_dir, "", true))
    copy_profiles(b, source_dir + "/" + dir, data_dir + dir + "\\");
}

}  // namespace

void step_item_profiles(Builder& b) {
  // The pack's entries, and so the first type ids, in the order of sample/items/ORDER.txt.
  std::istringstream order(b.read_source("items/ORDER.txt"));
  std::vector<std::pair<std::string, std::string>> profiles;
  std::set<std::string> listed;
  for (std::string line; std::getline(order, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    // Skipped after trailing blanks and carriage returns are cut, so a line of blanks counts as
    // empty.
    if (line.empty() || line[0] == '#') continue;
    // Names are stored with ".txt" so that the folder listing below can be looked up in the set
    // unchanged.
    if (!listed.insert(line + ".txt").second)
      throw BuildError("sample/items/ORDER.txt lists " + line + " twice");
    profiles.emplace_back(line, b.read_source("items/pack/" + line + ".txt"));
    b.seed("item_profile", line + ".txt", with_crlf(profiles.back().second));
  }
  // The reverse check: the pack is built from the order list alone, so a profile file missing from
  // it would otherwise be left out without notice.
  for (const std::string& file : b.list_sources("items/pack", ".txt"))
    if (!listed.count(file))
      throw BuildError("sample/items/pack/" + file + " is not listed in sample/items/ORDER.txt");
  if (profiles.empty()) throw BuildError("sample/items/ORDER.txt lists no item profile");
  b.write("ITEM\\ITEM.RES", write_item_pack(profiles));
  copy_profiles(b, "items/pro", "ITEM\\");
}

}  // namespace build_data
