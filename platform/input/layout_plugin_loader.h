// Finding and opening keyboard-layout plug-ins: files "KB*.DLL" in the executable's folder,
// opened by full path only. Tests replace the loader with their own.
#pragma once

#include <string>
#include <vector>

namespace input {

class LayoutPluginLoader {
 public:
  virtual ~LayoutPluginLoader() = default;
  // Full paths of the plug-in files, in listing order.
  virtual std::vector<std::string> list() = 0;
  // An opened plug-in, or null when it cannot be loaded.
  virtual void* open(const std::string& path) = 0;
  virtual void* symbol(void* module, const char* name) = 0;
  virtual void close(void* module) = 0;
};

LayoutPluginLoader& layout_plugin_loader();
// Null brings back the loader of the executable's folder.
void set_layout_plugin_loader(LayoutPluginLoader* loader);

}  // namespace input
