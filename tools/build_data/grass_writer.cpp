// Writers of the item list packs, the grass table "ITEM\DYNGRASS.RES", the drop lists
// "ITEM\DROPITEM.RES" and the sale lists "ITEM\SELLITEM.RES" (one text entry per
// sample/<folder>/<name>.txt, named by the file), and of the flock type files
// "SCRIPT\FLOCK\<name>.txt" (sample/flocks/<name>.txt), all with CR LF line ends.
#include <sstream>

#include "tools/build_data/builder.h"
#include "tools/build_data/resx_writer.h"

namespace build_data {

namespace {

std::string stem(const std::string& file) {
  const size_t dot = file.rfind('.');
  return dot == std::string::npos ? file : file.substr(0, dot);
}

// The pack `data_path` of the texts sample/<folder>/*.txt; each text also seeds the fuzz target
// `fuzz_name`.
void write_list_pack(Builder& b, const std::string& folder, const std::string& data_path,
                     const std::string& fuzz_name) {
  std::vector<PackEntry> entries;
  for (const std::string& file : b.list_sources(folder, ".txt")) {
    Bytes text = with_crlf(b.read_source(folder + "/" + file));
    b.seed(fuzz_name, file, text);
    entries.push_back({stem(file), std::move(text)});
  }
  if (entries.empty()) throw BuildError("sample/" + folder + " holds no list");
  b.write(data_path, write_reslx(entries));
}

}  // namespace

void step_grass_table(Builder& b) {
  write_list_pack(b, "grass", "ITEM\\DYNGRASS.RES", "grass_list");
}

void step_drop_lists(Builder& b) {
  write_list_pack(b, "droplists", "ITEM\\DROPITEM.RES", "drop_list");
}

void step_sale_lists(Builder& b) {
  write_list_pack(b, "salelists", "ITEM\\SELLITEM.RES", "sale_list");
}

void step_recruit_lists(Builder& b) {
  write_list_pack(b, "recruitlists", "UNIT\\RECRUIT.RES", "recruit_list");
}

void step_flocks(Builder& b) {
  for (const std::string& file : b.list_sources("flocks", ".txt"))
    b.write("SCRIPT\\FLOCK\\" + file, with_crlf(b.read_source("flocks/" + file)));
}

}  // namespace build_data
