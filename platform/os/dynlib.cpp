/*
 * Wraps a dlopen handle with a single owner, keeping the failure text for the caller, and finds
 * the program's folder through /proc.
 */
#include "platform/os/dynlib.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

DynLib& DynLib::operator=(DynLib&& other) noexcept {
  if (this != &other) {
    // Closed first, or the old handle would be lost.
    close();
    handle_ = other.handle_;
    other.handle_ = nullptr;
  }
  return *this;
}

bool DynLib::open(const std::string& path) {
  close();
  error_.clear();
  if (path.empty() || path[0] != '/') {
    error_ = "not a full path: " + path;
    return false;
  }
  // RTLD_NOW makes unresolved functions fail here, not at their first call.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* e = dlerror();
    error_ = e ? e : "cannot load " + path;
    return false;
  }
  return true;
}

void* DynLib::symbol(const char* name) const {
  if (!handle_) return nullptr;
  // Drops an older error, so the text read below belongs to this lookup.
  dlerror();
  void* p = dlsym(handle_, name);
  if (!p) {
    const char* e = dlerror();
    error_ = e ? e : std::string("missing symbol ") + name;
  }
  return p;
}

void DynLib::close() {
  if (handle_) {
    dlclose(handle_);
    handle_ = nullptr;
  }
}

std::string executable_folder() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return "./";
  std::string path(buf, static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  // Keeps the slash: /opt/game/run gives /opt/game/.
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}
