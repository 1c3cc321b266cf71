// The fixture of tests that read files they write first: a fresh temporary folder as the current
// one, and files put into it (the folder listings read again after each).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/os_path.h"
#include "tests/support/test_support.h"

class TempFolderTest : public ::testing::Test {
 protected:
  TempFolderTest() : cwd_(std::make_unique<ScopedCwd>(dir_.path())) { os::Path::forget_listings(); }
  ~TempFolderTest() override {
    cwd_.reset();
    os::Path::forget_listings();
  }

  // Writes the file at `rel` below the folder, making its folders as needed.
  void put(const std::string& rel, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories((dir_.path() / rel).parent_path());
    write_file(dir_.path() / rel, std::string(bytes.begin(), bytes.end()));
    os::Path::forget_listings();
  }
  // Overwrites bytes of a file in place (to see whether a reader reads it again).
  void patch(const std::string& rel, size_t at, const std::string& text) {
    std::string all = read_file(dir_ / rel);
    all.replace(at, text.size(), text);
    write_file(dir_ / rel, all);
  }

  TempDir dir_;
  std::unique_ptr<ScopedCwd> cwd_;
};
