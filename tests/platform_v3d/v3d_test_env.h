// Loads the vector-math library from the build's program folder once per test program.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "foundation/v3d_lib.h"
#include "tests/support/test_support.h"

inline std::string v3d_bin_folder() {
  return bin_dir().string() + "/";
}

class V3dEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!v3d_lib.is_loaded()) v3d_lib.init(v3d_bin_folder());
  }
  void TearDown() override { v3d_lib.free(); }
};

inline ::testing::Environment* const v3d_environment =
    ::testing::AddGlobalTestEnvironment(new V3dEnvironment);
