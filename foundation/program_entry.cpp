#include "foundation/program_entry.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "foundation/blob.h"
#include "foundation/error_reporter.h"
#include "foundation/file.h"
#include "foundation/text_format.h"
#include "foundation/v3d_lib.h"
#include "platform/os/dynlib.h"
#include "platform/os/os_dialog.h"
#include "platform/os/os_file.h"
#include "platform/os/os_path.h"

namespace {

// Variants in order of preference.
const char* const vector_dll_variants[] = {"V3D_SSE.DLL", "V3D_K3D.DLL", "V3D_X87.DLL", nullptr};

void plain_box(const char* text) {
  os::message_box(nullptr, text, GAME_TITLE, os::MB_OK);
}

// The box text with the folder that was searched, on the debug output (standard error) first.
void folder_box(const char* text, const std::string& folder) {
  os::debug_output((std::string(text) + " (vector-math library searched in " + folder + ")\n").c_str());
  plain_box(text);
}

// The backup name: the last occurrence of "V3D_87.DLL" (in any case) and the rest of the path
// become "V3D_OLD.DLL". The folder part keeps its case: the file system tells cases apart.
std::string backup_name(const std::string& path) {
  static const char name[] = "V3D_87.DLL";
  const size_t n = sizeof(name) - 1;
  if (path.size() >= n) {
    for (size_t i = path.size() - n + 1; i-- > 0;) {
      if (os::equal_no_case(std::string_view(path).substr(i, n), name))
        return path.substr(0, i) + "V3D_OLD.DLL";
    }
  }
  size_t slash = path.rfind('/');
  return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "V3D_OLD.DLL";
}

// Reads a whole file into blob; an unreadable file is fatal ("Error opening file %s.").
void read_whole(const std::string& path, Blob& blob) {
  File file;
  if (!file.open(os::Path::host(path), 1, 0)) return;
  int64_t size = file.size();
  if (size < 0 || size > INT32_MAX) error_reporter.fatal("Error reading file %s", path.c_str());
  blob.resize(static_cast<int>(size));
  if (size > 0 && !file.read(blob.data(), static_cast<size_t>(size))) {
    error_reporter.fatal("Error reading file %s", path.c_str());
  }
}

bool copy_file(const std::string& from, const std::string& to) {
  std::error_code ec;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
  return !ec;
}

}  // namespace

int select_vector_dll_variant(const std::string& folder) {
  // 1. The installed library as the program loaded it.
  std::string lib_path;
  if (v3d_lib.is_loaded()) {
    lib_path = v3d_lib.path();
  } else {
    folder_box("V3d_87 not loaded", folder);
    lib_path = folder + V3D_LIBRARY_NAME;
  }

  // 2. The backup name; an old backup goes.
  const std::string backup = backup_name(lib_path);
  os::remove_file(os::Path::host(backup));

  // 3. The first variant that suits the processor.
  const char* chosen = nullptr;
  std::string chosen_path;
  for (int i = 0; vector_dll_variants[i]; ++i) {
    DynLib lib;
    std::string path = folder + vector_dll_variants[i];
    if (!lib.open(path)) continue;
    auto check = reinterpret_cast<int (*)()>(lib.symbol("vertexf_check_cpu"));
    if (!check || check() == 0) continue;
    chosen = vector_dll_variants[i];
    chosen_path = path;
    break;
  }

  // 4. None suits: the installed library decides.
  if (!chosen) {
    if (v3d_lib.is_loaded() && v3d_lib.fn.vertexf_check_cpu() != 0) return 0;
    folder_box("V3d_87 invalid", folder);
    return 1;
  }

  // 5. No installed file at all: the variant becomes it.
  if (!os::file_exists(os::Path::host(lib_path))) copy_file(chosen_path, lib_path);

  // 6. Already the right one?
  {
    Blob installed, variant;
    read_whole(lib_path, installed);
    read_whole(chosen_path, variant);
    if (installed.size() == variant.size() &&
        (installed.size() == 0 ||
         std::memcmp(installed.data(), variant.data(), static_cast<size_t>(installed.size())) == 0)) {
      return 0;
    }
  }

  // 7. Install it: the old file moves aside (a loaded library keeps running from it), the variant is
  // copied in its place, and the program starts again.
  bool done =
      os::rename_file(os::Path::host(lib_path), os::Path::host(backup)) && copy_file(chosen_path, lib_path);
  if (done) {
    plain_box(txt_format("Module optimized for CPU has been selected. Please restart %1s", GAME_TITLE));
  } else {
    plain_box(txt_format("Please copy %1s to %2s and restart %3s", chosen, V3D_LIBRARY_NAME, GAME_TITLE));
  }
  return 1;
}

int check_vector_library(const std::string& folder) {
  if (!v3d_lib.is_loaded()) v3d_lib.open(folder);
  if (select_vector_dll_variant(folder)) return 1;
  // A library the selection has just put in place is loaded now.
  if (!v3d_lib.is_loaded()) v3d_lib.init(folder);
  if (v3d_lib.fn.vertexf_check_cpu() == 0) {
    folder_box("V3d_87 invalid", folder);
    return 1;
  }
  return 0;
}
