// The 3D sound layer opened on OpenAL's null device for the length of a test, with the sound
// hooks back at their defaults afterwards.
#pragma once

#include <gtest/gtest.h>

#include "media/sound_3d.h"
#include "media/sound_hooks.h"

class SoundLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sound_hooks = SoundHooks{};
    sound_3d.init();
    ASSERT_TRUE(sound_3d.is_open());
  }
  void TearDown() override {
    sound_3d.deinit();
    sound_hooks = SoundHooks{};
  }
};
