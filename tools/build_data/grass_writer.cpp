// Writers of the grass table "ITEM\DYNGRASS.RES" (one text entry per sample/grass/<name>.txt, named
// by the file) and of the flock type files "SCRIPT\FLOCK\<name>.txt" (sample/flocks/<name>.txt), both
// with CR LF line ends.
#include <sstream>

#include "tools/build_data/builder.h"
#include "tools/build_data/resx_writer.h"

namespace build_data {

namespace {

std::string stem(const std::string& file) {
  const size_t dot = file.rfind('.');
  return dot == std::string::npos ? file : file.substr(0, dot);
}

}  // namespace

void step_grass_table(Builder& b) {
  std::vector<PackEntry> entries;
  for (const std::string& file : b.list_sources("grass", ".txt"))
    entries.push_back({stem(file), with_crlf(b.read_source("grass/" + file))});
  if (entries.empty()) throw BuildError("sample/grass holds no grass type");
  b.write("ITEM\\DYNGRASS.RES", write_reslx(entries));
}

void step_flocks(Builder& b) {
  for (const std::string& file : b.list_sources("flocks", ".txt"))
    b.write("SCRIPT\\FLOCK\\" + file, with_crlf(b.read_source("flocks/" + file)));
}

}  // namespace build_data
