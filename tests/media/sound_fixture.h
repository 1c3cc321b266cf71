// The 3D sound layer opened on OpenAL's null device for the length of a test, with the sound
// hooks back at their defaults afterwards.
#pragma once

#include <gtest/gtest.h>

#include "media/media_imports.h"
#include "media/sound_3d.h"
#include "tests/support/test_imports.h"

class SoundLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    use_test_imports();
    sound_3d.init();
    ASSERT_TRUE(sound_3d.is_open());
  }
  void TearDown() override {
    sound_3d.deinit();
    use_test_imports();
  }
};
