#include "platform/input/layout_plugin_loader.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace input {

namespace {

bool is_plugin_name(const std::string& name) {
  if (name.size() < 6) return false;
  auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
  if (upper(name[0]) != 'K' || upper(name[1]) != 'B') return false;
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext) c = upper(c);
  return ext == ".DLL";
}

class FolderLoader : public LayoutPluginLoader {
 public:
  std::vector<std::string> list() override {
    std::vector<std::string> files;
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return files;
    for (const auto& entry : std::filesystem::directory_iterator(exe.parent_path(), ec)) {
      if (entry.is_regular_file(ec) && is_plugin_name(entry.path().filename().string()))
        files.push_back(entry.path().string());
    }
    return files;
  }
  void* open(const std::string& path) override {
    if (path.empty() || path[0] != '/') return nullptr;
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  void* symbol(void* module, const char* name) override { return module ? dlsym(module, name) : nullptr; }
  void close(void* module) override {
    if (module) dlclose(module);
  }
};

FolderLoader folder_loader;
LayoutPluginLoader* current = &folder_loader;

}  // namespace

LayoutPluginLoader& layout_plugin_loader() { return *current; }

void set_layout_plugin_loader(LayoutPluginLoader* loader) { current = loader ? loader : &folder_loader; }

}  // namespace input
