// The item profiles: "ITEM\ITEM.RES" from sample/items/pack/<NAME>.txt and loose profiles
// "ITEM\<folder>\<name>.pro" from sample/items/pro/<folder>/.
#include "tools/build_data/item_writer.h"

#include "tools/build_data/builder.h"
#include "tools/build_data/resx_writer.h"

namespace build_data {

Bytes write_item_pack(const std::vector<std::pair<std::string, std::string>>& profiles) {
  std::vector<PackEntry> entries;
  for (const auto& [name, text] : profiles) {
    if (name.empty() || name.size() > 33)
      throw BuildError("item profile name too long for the pack: " + name);
    entries.push_back({name, with_crlf(text)});
  }
  return write_reslx(entries);
}

namespace {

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
  std::vector<std::pair<std::string, std::string>> profiles;
  for (const std::string& file : b.list_sources("items/pack", ".txt")) {
    const std::string name = file.substr(0, file.size() - 4);
    profiles.emplace_back(name, b.read_source("items/pack/" + file));
    b.seed("item_profile", name + ".txt", with_crlf(profiles.back().second));
  }
  if (profiles.empty()) throw BuildError("sample/items/pack holds no item profile");
  b.write("ITEM\\ITEM.RES", write_item_pack(profiles));
  copy_profiles(b, "items/pro", "ITEM\\");
}

}  // namespace build_data
