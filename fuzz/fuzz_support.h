// Shared by the fuzz targets: a fatal error (the program's clear error on bad input) is an
// accepted outcome; crashes, overruns and hangs are not.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

// The folder a target that reads and writes data files works in. The process changes into it only
// for the length of one run, so that the fuzzer's own paths (corpus folders, reproducers) given
// relative to where it started keep meaning the same.
class FuzzFolder {
 public:
  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }
  // Changes into the folder until the answered object dies.
  ScopedCwd enter() const { return ScopedCwd(dir_.path()); }

 private:
  TempDir dir_;
};

template <class Body>
void fuzz_guard(Body&& body) {
  static const bool hooks_installed = (install_test_hooks(), true);
  (void)hooks_installed;
  captured_boxes().clear();
  try {
    body();
  } catch (const FatalError&) {
  }
}
