// A battle over a copy of the sample data: the services wired, the options at their defaults and
// the player profiles started; the battle ended and the profiles dropped afterwards.
#pragma once

#include <filesystem>

#include "flow/battle.h"
#include "flow/wiring.h"
#include "game/config.h"
#include "game/profile_array.h"
#include "platform/os/os_path.h"
#include "tests/support/temp_folder_test.h"
#include "tests/support/test_support.h"

class BattleFolderTest : public TempFolderTest {
 protected:
  BattleFolderTest() {
    std::filesystem::copy(sample_data_dir(), dir_.path(), std::filesystem::copy_options::recursive);
    os::Path::forget_listings();
    wire_services();
    config.init();
    config.set_defaults();
    profile_array.init(0);
  }
  ~BattleFolderTest() override {
    battle.end(0);
    profile_array.discard();
    captured_boxes().clear();
  }
};
