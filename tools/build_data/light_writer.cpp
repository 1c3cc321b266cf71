// Writer of the light files: sample/lights/common.lgt, common.sca, special.lgt and special.sca as
// "MAP\<name>", and each map area's day file sample/lights/<AREA>.day as "MAP\<AREA>\<AREA>.day",
// as they are with CR LF line ends.
#include <sstream>

#include "tools/build_data/builder.h"

namespace build_data {

namespace {

Bytes with_crlf(const std::string& text) {
  std::istringstream in(text);
  std::string out, line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out += line + "\r\n";
  }
  return Bytes(out.begin(), out.end());
}

}  // namespace

void step_light_files(Builder& b) {
  for (const char* ext : {".lgt", ".sca", ".day"}) {
    for (const std::string& file : b.list_sources("lights", ext)) {
      const Bytes bytes = with_crlf(b.read_source("lights/" + file));
      if (std::string(ext) == ".day") {
        const std::string area = file.substr(0, file.size() - 4);
        b.write("MAP\\" + area + "\\" + file, bytes);
      } else {
        b.write("MAP\\" + file, bytes);
      }
    }
  }
}

}  // namespace build_data
