/*
 * Holds the boxes and the chosen answer in file-level state that the installed hooks and the
 * accessors share. Around that sit the folder lookups, file helpers and small guard objects that
 * undo in their destructors what they changed in the process or on disk. A captured box stays in
 * the list until a test or the test entry clears it, and a chosen answer holds until the next call
 * that sets one.
 */
#include "tests/support/test_support.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/os/os_dialog.h"
#include "world/terrain.h"

#if defined(__SANITIZE_ADDRESS__)
#define TEST_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define TEST_LSAN 1
#endif
#endif
#ifdef TEST_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace {
std::vector<CapturedBox> boxes;
int box_answer = os::IDOK;

// An unset variable gives an empty path, so a caller can tell that the build named no folder.
std::filesystem::path env_path(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::filesystem::path(value) : std::filesystem::path();
}
}  // namespace

void install_test_hooks() {
  // Throwing means control does not return to the code that reported the error; the stack unwinds
  // to the test's catch.
  os::set_fatal_hook([](const std::string& message) { throw FatalError(message); });
  os::set_message_box_hook([](void*, const std::string& text, const std::string& caption, uint32_t type) {
    boxes.push_back({text, caption, type});
    return box_answer;
  });
}

std::vector<CapturedBox>& captured_boxes() {
  return boxes;
}
void set_box_answer(int answer) {
  box_answer = answer;
}

std::filesystem::path sample_data_dir() {
  return env_path("TESS_DATA_DIR");
}
void copy_sample_data(const std::filesystem::path& to) {
  namespace fs = std::filesystem;
  const fs::path from = sample_data_dir();
  fs::copy(from, to, fs::copy_options::recursive);
  // A cache is taken only when newer than its grid: the copy's grids keep the sample's times.
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(from)) {
    if (!e.is_regular_file()) continue;
    // The error code keeps a time that cannot be set from throwing; that file then keeps the time
    // of its copying.
    std::error_code ec;
    fs::last_write_time(to / fs::relative(e.path(), from), e.last_write_time(), ec);
  }
  terrain::cache_folder_name = from.string();
}
void forget_copied_sample_data() {
  terrain::cache_folder_name.clear();
}
std::filesystem::path bin_dir() {
  return env_path("TESS_BIN_DIR");
}
std::filesystem::path source_dir() {
  return env_path("TESS_SOURCE_DIR");
}

TempDir::TempDir() {
  // mkdtemp writes the chosen name over the six X's, so the pattern must be a writable string.
  std::string pattern = (std::filesystem::temp_directory_path() / "tess_test_XXXXXX").string();
  char* made = mkdtemp(pattern.data());
  if (!made) throw std::runtime_error("cannot make a temporary folder");
  path_ = made;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

ScopedCwd::ScopedCwd(const std::filesystem::path& dir) : old_(std::filesystem::current_path()) {
  std::filesystem::current_path(dir);
}
ScopedCwd::~ScopedCwd() {
  std::error_code ec;
  std::filesystem::current_path(old_, ec);
}

void ScopedEnv::set(const char* name, const char* value) {
  const char* old = std::getenv(name);
  // The old value is copied before the change, because setenv may invalidate the pointer getenv
  // returned.
  saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
  if (value) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

ScopedEnv::~ScopedEnv() {
  // Newest first, so a variable set twice ends at its first value: from 1, set to 2 then 3, it
  // goes back to 2, then 1.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second) {
      setenv(it->first.c_str(), it->second->c_str(), 1);
    } else {
      unsetenv(it->first.c_str());
    }
  }
}

void leak_check_now() {
#ifdef TEST_LSAN
  __lsan_do_leak_check();
#endif
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  // A bare file name has no parent, and there is then no folder to make.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}
