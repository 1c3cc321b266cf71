// The one path type. A data name ("RESOURCE\GAMEPLAY.RES") is normalised once: '\' read as '/',
// each component matched against the folder's listing without regard to case, and the result kept
// inside the data folder (the current working directory). Absolute names and ".." are refused.
// Host paths (the program's own folder, temporary files of the tools) are taken as given.
#pragma once

#include <string>
#include <string_view>

namespace os {

class Path {
 public:
  Path() = default;

  // A name from data, resolved under the data folder. A refused name gives !ok() and last_error().
  static Path data(std::string_view name);
  // A native path used as it is.
  static Path host(std::string_view native);

  bool ok() const { return ok_; }
  bool is_data() const { return data_; }
  // The path handed to the system (relative to the data folder for data names).
  const std::string& native() const { return native_; }
  const char* c_str() const { return native_.c_str(); }
  // Why a data name was refused.
  const std::string& last_error() const { return error_; }
  // The first folder of a data name when the data folder has no such folder (the program was
  // started outside its data folder); empty otherwise.
  std::string missing_folder() const;

  // Each folder is listed once. Forgets the cached listings: after files were made or removed
  // behind the program's back (its own file_open, remove, rename and make_folder call it).
  static void forget_listings();

 private:
  std::string native_;
  std::string error_;
  bool ok_ = false;
  bool data_ = false;
};

// The data folder: the current working directory, absolute.
std::string data_folder();

// ASCII case folding of the names the data uses.
char fold_case(char c);
bool equal_no_case(std::string_view a, std::string_view b);

}  // namespace os
