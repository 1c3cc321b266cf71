// libFuzzer programs: reproducers land where the fuzzer was started, whatever folder a run is in.
// A missing -artifact_prefix becomes the starting folder, and relative artifact paths are made
// absolute before the first run.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::vector<std::string> args;
std::vector<char*> arg_pointers;

bool starts_with(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// "-flag=path" with the path made absolute (a trailing '/' is kept: prefixes are pasted to names).
std::string absolute_flag(const std::string& arg, const char* flag) {
  const std::string value = arg.substr(std::strlen(flag));
  if (value.empty() || value[0] == '/') return arg;
  std::string path = (std::filesystem::current_path() / value).lexically_normal().string();
  if (value.back() == '/' && path.back() != '/') path += '/';
  return flag + path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  bool prefix_given = false;
  for (int i = 0; i < *argc; ++i) {
    std::string arg = (*argv)[i];
    if (starts_with(arg, "-artifact_prefix=")) {
      arg = absolute_flag(arg, "-artifact_prefix=");
      prefix_given = true;
    } else if (starts_with(arg, "-exact_artifact_path=")) {
      arg = absolute_flag(arg, "-exact_artifact_path=");
    }
    args.push_back(arg);
  }
  // Right after the program name: flags after -ignore_remaining_args=1 would not count.
  if (!prefix_given && !args.empty())
    args.insert(args.begin() + 1, "-artifact_prefix=" + std::filesystem::current_path().string() + "/");
  for (std::string& a : args) arg_pointers.push_back(a.data());
  arg_pointers.push_back(nullptr);
  *argc = static_cast<int>(args.size());
  *argv = arg_pointers.data();
  return 0;
}
