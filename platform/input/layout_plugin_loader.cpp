/*
 * Finds keyboard-layout plug-ins by file name and opens them behind a replaceable loader. Callers
 * fetch the current loader, list the paths, open one, look up symbols through the returned handle
 * and hand it back to close.
 */
#include "platform/input/layout_plugin_loader.h"

#include <filesystem>
#include <system_error>

#include "platform/os/dynlib.h"

namespace input {

namespace {

bool is_plugin_name(const std::string& name) {
  // Six characters is the shortest match, "KB.DLL", and keeps the indexing and substr below in
  // range.
  if (name.size() < 6) return false;
  auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
  if (upper(name[0]) != 'K' || upper(name[1]) != 'B') return false;
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext) c = upper(c);
  return ext == ".DLL";
}

// Plug-ins of the executable's folder, in directory order, opened by full path.
class FolderLoader : public LayoutPluginLoader {
 public:
  std::vector<std::string> list() override {
    std::vector<std::string> files;
    std::error_code ec;
    // With the error code, a folder that cannot be opened yields an empty list instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(executable_folder(), ec)) {
      if (entry.is_regular_file(ec) && is_plugin_name(entry.path().filename().string()))
        files.push_back(entry.path().string());
    }
    return files;
  }
  void* open(const std::string& path) override {
    // The handle is a heap DynLib owned by the caller until close deletes it.
    auto* lib = new DynLib;
    if (!lib->open(path)) {
      delete lib;
      return nullptr;
    }
    return lib;
  }
  void* symbol(void* module, const char* name) override {
    return module ? static_cast<DynLib*>(module)->symbol(name) : nullptr;
  }
  void close(void* module) override { delete static_cast<DynLib*>(module); }
};

FolderLoader folder_loader;
LayoutPluginLoader* current = &folder_loader;

}  // namespace

LayoutPluginLoader& layout_plugin_loader() {
  return *current;
}

void set_layout_plugin_loader(LayoutPluginLoader* loader) {
  // The loader is not owned and must outlive its use here.
  current = loader ? loader : &folder_loader;
}

}  // namespace input
