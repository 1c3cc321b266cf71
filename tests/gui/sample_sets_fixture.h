// Tests that read the game sets of the sample data, the interface set not yet opened.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "foundation/game_set.h"
#include "gui/bmp_res.h"
#include "platform/os/os_path.h"
#include "tests/support/test_support.h"

class SampleSetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cwd_ = std::make_unique<ScopedCwd>(sample_data_dir());
    os::Path::forget_listings();
    game_set.init();
    BmpRes::interface_set = 0;
  }
  void TearDown() override {
    game_set.free();
    BmpRes::interface_set = 0;
    cwd_.reset();
    os::Path::forget_listings();
  }
  std::unique_ptr<ScopedCwd> cwd_;
};
