// Replays every file of the given corpus folders through the entry point of the named fuzz target:
//   fuzz_replay <target> [folder...] [--require folder...]
// A folder that does not exist is skipped, unless it follows --require; a file that cannot be read
// is an error, and so is a target name the program does not hold.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/fuzz_targets.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <fuzz target> [folder...] [--require folder...]\n", argv[0]);
    return 2;
  }
  const FuzzTarget* target = nullptr;
  for (const FuzzTarget& t : fuzz_targets())
    if (std::strcmp(t.name, argv[1]) == 0) target = &t;
  if (!target) {
    std::fprintf(stderr, "no fuzz target %s\n", argv[1]);
    return 2;
  }
  int count = 0;
  bool required = false;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--require") == 0) {
      required = true;
      continue;
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(argv[i], ec)) {
      if (!required) continue;
      std::fprintf(stderr, "no corpus folder %s\n", argv[i]);
      return 1;
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[i])) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      if (!in) {
        std::fprintf(stderr, "cannot read %s\n", entry.path().c_str());
        return 1;
      }
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      target->run(bytes.data(), bytes.size());
      ++count;
    }
  }
  std::printf("replayed %d inputs\n", count);
  return 0;
}
