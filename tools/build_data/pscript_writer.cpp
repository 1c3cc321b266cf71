// Writer of the sample particle scripts "SCRIPT\PSCRIPT\<name>.txt": sample/pscript/<name>.txt (its
// extension in any case) with CR LF line ends; each is also a seed of the script compiler's fuzz
// target.
#include <strings.h>

#include <sstream>

#include "tools/build_data/builder.h"

namespace build_data {

void step_particle_scripts(Builder& b) {
  for (const std::string& file : b.list_sources("pscript")) {
    if (file.size() < 4 || strcasecmp(file.c_str() + file.size() - 4, ".txt") != 0) continue;
    std::istringstream in(b.read_source("pscript/" + file));
    std::string out, line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      out += line + "\r\n";
    }
    const Bytes bytes(out.begin(), out.end());
    b.seed("particle_script", file, bytes);
    b.write("SCRIPT\\PSCRIPT\\" + file, bytes);
  }
}

}  // namespace build_data
