// Shared libraries loaded by full path (never through a search path).
#pragma once

#include <string>

class DynLib {
 public:
  DynLib() = default;
  ~DynLib() { close(); }
  DynLib(const DynLib&) = delete;
  DynLib& operator=(const DynLib&) = delete;
  DynLib(DynLib&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  DynLib& operator=(DynLib&& other) noexcept;

  // Loads the library at path, which must be absolute; false when it is not absolute or cannot be
  // loaded (last_error says why). Closes a library loaded before.
  bool open(const std::string& path);
  // Address of an exported symbol, null when the library is not open or lacks it.
  void* symbol(const char* name) const;
  void close();
  bool is_open() const { return handle_ != nullptr; }
  // Text of the last failure of open or symbol.
  const std::string& last_error() const { return error_; }

 private:
  void* handle_ = nullptr;
  mutable std::string error_;
};

// Folder of the running executable, ending with '/'.
std::string executable_folder();
