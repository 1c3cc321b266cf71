// Writer of the light files: sample/lights/common.lgt, common.sca, special.lgt and special.sca as
// "MAP\<name>", and each map area's day file sample/lights/<AREA>.day as "MAP\<AREA>\<AREA>.day",
// as they are with CR LF line ends.
#include "tools/build_data/builder.h"

namespace build_data {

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
