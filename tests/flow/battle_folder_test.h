// A battle over a copy of the sample data: the services wired, the options at their defaults and
// the player profiles started, and the unit types read with the tables they name and the nations (so
// that the map's units find their types and nations); the battle ended and everything dropped
// afterwards.
#pragma once

#include <filesystem>

#include "ai/unit_script_res.h"
#include "data/drop_item_res.h"
#include "data/item_res.h"
#include "data/model_res.h"
#include "data/nation_res.h"
#include "data/race_res.h"
#include "flow/battle.h"
#include "flow/game.h"
#include "flow/wiring.h"
#include "foundation/game_set.h"
#include "game/config.h"
#include "game/profile_array.h"
#include "models/bone_name_table.h"
#include "platform/os/os_path.h"
#include "tests/support/temp_folder_test.h"
#include "tests/support/test_support.h"
#include "units/anim_res.h"
#include "units/anim_scr_res.h"
#include "units/animation_particle_effect_array.h"
#include "units/unit_res.h"
#include "units/upgrade_res.h"
#include "world/particle_emitter_res.h"

class BattleFolderTest : public TempFolderTest {
 protected:
  BattleFolderTest() {
    copy_sample_data(dir_.path());
    os::Path::forget_listings();
    wire_services();
    config.init();
    config.set_defaults();
    profile_array.init(0);
    game_set.init();
    game_set.select(game_set.find("STD"));
    // In the game's loading order: the item types take references into the models and animations.
    model_res.init();
    animation_res.init();
    race_res.init();
    nation_res.init();
    item_res.init();
    drop_item_res.init();
    upgrade_res.init();
    unit_script_res.init();
    unit_res.init();
  }
  ~BattleFolderTest() override {
    battle.end(0);
    forget_copied_sample_data();
    // The lists of the items the battle gave.
    game.deinit();
    profile_array.discard();
    // What the battle loaded on the way, in the order the game frees it.
    animation_particle_effect_array.clear();
    particle_emitter_res.deinit();
    unit_res.deinit();
    unit_script_res.deinit();
    model_res.deinit();
    animation_res.deinit();
    animation_script_res.deinit();
    bone_name_res.free();
    upgrade_res.deinit();
    drop_item_res.deinit();
    item_res.deinit();
    nation_res.deinit();
    race_res.deinit();
    game_set.free();
    captured_boxes().clear();
  }
};
