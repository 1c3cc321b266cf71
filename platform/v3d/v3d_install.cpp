// Build step: copies the first variant that suits this processor to V3D_87.DLL in the given folder,
// in the order the program prefers, so that a normal start needs no restart.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/os/dynlib.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: v3d_install <folder>\n");
    return 2;
  }
  std::string folder = fs::absolute(argv[1]).string();
  if (folder.back() != '/') folder += '/';
  for (const char* name : {"V3D_SSE.DLL", "V3D_K3D.DLL", "V3D_X87.DLL"}) {
    DynLib lib;
    if (!lib.open(folder + name)) continue;
    auto check = reinterpret_cast<int (*)()>(lib.symbol("vertexf_check_cpu"));
    if (!check || check() == 0) continue;
    lib.close();
    // Copy beside it, then rename: a running program keeps the file it has mapped.
    std::error_code ec;
    std::string temp = folder + "V3D_87.DLL.tmp";
    fs::copy_file(folder + name, temp, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(temp, folder + "V3D_87.DLL", ec);
    if (ec) {
      std::fprintf(stderr, "v3d_install: cannot copy %s: %s\n", name, ec.message().c_str());
      return 1;
    }
    return 0;
  }
  std::fprintf(stderr, "v3d_install: no variant suits this processor in %s\n", folder.c_str());
  return 1;
}
