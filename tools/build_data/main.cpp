// tess_build_data: builds the sample data folder from the sources in sample/.
//   tess_build_data --source DIR --out DIR [--seeds DIR] [--manifest FILE] [--list]
// Files that an earlier run wrote (listed in the manifest) and this run did not are removed;
// anything else in the data folder (options, saved games) is left alone.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "tools/build_data/builder.h"
#include "tools/build_data/steps.h"

namespace fs = std::filesystem;
using namespace build_data;

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: tess_build_data --source DIR --out DIR [--seeds DIR] [--manifest FILE] [--list]\n");
  return 2;
}

std::set<std::string> read_manifest(const fs::path& path) {
  std::set<std::string> files;
  std::error_code ec;
  if (path.empty() || !fs::exists(path, ec)) return files;
  std::istringstream in(read_whole_file(path));
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) files.insert(line);
  return files;
}

void write_manifest(const fs::path& path, const std::set<std::string>& files) {
  if (path.empty()) return;
  std::string text;
  for (const auto& f : files) text += f + "\n";
  write_whole_file(path, to_bytes(text));
}

}  // namespace

int main(int argc, char** argv) {
  fs::path source, out, seeds, manifest;
  bool list = false;
  for (int i = 1; i < argc; ++i) {
    auto arg = [&](fs::path& p) {
      if (i + 1 >= argc) return false;
      p = argv[++i];
      return true;
    };
    bool ok = true;
    if (!std::strcmp(argv[i], "--source"))
      ok = arg(source);
    else if (!std::strcmp(argv[i], "--out"))
      ok = arg(out);
    else if (!std::strcmp(argv[i], "--seeds"))
      ok = arg(seeds);
    else if (!std::strcmp(argv[i], "--manifest"))
      ok = arg(manifest);
    else if (!std::strcmp(argv[i], "--list"))
      list = true;
    else
      ok = false;
    if (!ok) return usage();
  }
  if (list) {
    for (const Step& step : build_steps()) std::printf("%-20s %s\n", step.name, step.what);
    return 0;
  }
  if (source.empty() || out.empty()) return usage();

  try {
    Builder builder(source, out, seeds);
    for (const Step& step : build_steps()) {
      try {
        step.run(builder);
      } catch (const std::exception& e) {
        throw BuildError(std::string(step.name) + ": " + e.what());
      }
    }
    std::set<std::string> old_files = read_manifest(manifest);
    for (const auto& f : old_files)
      if (!builder.written().count(f)) {
        std::error_code ec;
        fs::remove(out / f, ec);
      }
    write_manifest(manifest, builder.written());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tess_build_data: %s\n", e.what());
    return 1;
  }
  return 0;
}
