// Shared by the fuzz targets: a fatal error (the program's clear error on bad input) is an
// accepted outcome; crashes, overruns and hangs are not. Nor is an import slot left unset: that is
// the harness's fault, and taken as a refusal it would hide every path behind it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "tests/support/test_imports.h"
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
  // Every slot a reader may reach answers as in the tests; a harness sets its own ones after this.
  static const bool hooks_installed = (install_test_hooks(), use_test_imports(), true);
  (void)hooks_installed;
  captured_boxes().clear();
  try {
    body();
  } catch (const FatalError& e) {
    if (std::string_view(e.what()).find("is not connected") != std::string_view::npos) {
      std::fprintf(stderr, "fuzz harness fault: %s\n", e.what());
      std::abort();
    }
  }
}
