// Shared test helpers: fatal errors become exceptions, message boxes are captured.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Thrown instead of ending the process when the program reports a fatal error.
struct FatalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct CapturedBox {
  std::string text;
  std::string caption;
  uint32_t type;
};

// Installs the fatal-error and message-box hooks (the test main does this once).
void install_test_hooks();
// Boxes shown since the last clear; the answer given to every box can be chosen.
std::vector<CapturedBox>& captured_boxes();
void set_box_answer(int answer);

// Folders given by the build through the environment.
std::filesystem::path sample_data_dir();
std::filesystem::path bin_dir();
std::filesystem::path source_dir();

// Copies the sample data into `to` with its files' times, and lets the copy share its terrain caches
// with the sample data itself (the cache's digest names the sample's folder): the valley's ground is
// built once for all the tests, not once a copy. `forget_copied_sample_data` ends the sharing.
void copy_sample_data(const std::filesystem::path& to);
void forget_copied_sample_data();

// A fresh temporary folder, removed when the object dies.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Runs the current directory change for the object's lifetime.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::filesystem::path& dir);
  ~ScopedCwd();

 private:
  std::filesystem::path old_;
};

// Sets environment variables (null: unset) for the object's lifetime.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  void set(const char* name, const char* value);

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Runs the leak check now (in sanitizer builds), while the GL driver is still loaded; the check at
// exit is then skipped.
void leak_check_now();

void write_file(const std::filesystem::path& path, const std::string& bytes);
std::string read_file(const std::filesystem::path& path);

#define EXPECT_FATAL(statement, text)                                 \
  do {                                                                \
    try {                                                             \
      statement;                                                      \
      ADD_FAILURE() << "expected a fatal error: " << (text);          \
    } catch (const FatalError& fatal_error_) {                        \
      EXPECT_EQ(std::string(fatal_error_.what()), std::string(text)); \
    }                                                                 \
  } while (0)

#define EXPECT_FATAL_CONTAINS(statement, part)                                                          \
  do {                                                                                                  \
    try {                                                                                               \
      statement;                                                                                        \
      ADD_FAILURE() << "expected a fatal error containing: " << (part);                                 \
    } catch (const FatalError& fatal_error_) {                                                          \
      EXPECT_NE(std::string(fatal_error_.what()).find(part), std::string::npos) << fatal_error_.what(); \
    }                                                                                                   \
  } while (0)
