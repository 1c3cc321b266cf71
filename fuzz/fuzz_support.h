// Shared by the fuzz targets: a fatal error (the program's clear error on bad input) is an
// accepted outcome; crashes, overruns and hangs are not.
#pragma once

#include "tests/support/test_support.h"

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
