// Writer of the sample particle scripts "SCRIPT\PSCRIPT\<name>.txt": sample/pscript/<name>.txt as it
// is, with CR LF line ends; each is also a seed of the script compiler's fuzz target.
#include <sstream>

#include "tools/build_data/builder.h"

namespace build_data {

void step_particle_scripts(Builder& b) {
  for (const std::string& file : b.list_sources("pscript", ".txt")) {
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
