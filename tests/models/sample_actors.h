// The fixture part the actor tests share: the sample figure with its walk and the sample barrel,
// loaded from the sample data folder, and the actors made of them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "foundation/async_reader.h"
#include "models/actor.h"
#include "models/actor_def.h"
#include "models/anim_def.h"
#include "models/bone_name_table.h"
#include "models/models_imports.h"
#include "platform/os/os_path.h"
#include "tests/support/test_imports.h"
#include "tests/support/test_support.h"

class SampleActorsTest : public ::testing::Test {
 protected:
  // Starts the reader and the bone names and enters the sample data folder; the mesh environment
  // is cleared for the test's own hooks.
  void open_sample_data() {
    async_reader.init();
    bone_name_res.load_built_in();
    cwd_ = std::make_unique<ScopedCwd>(sample_data_dir());
    os::Path::forget_listings();
    use_test_imports();
  }
  void load_sample_definitions() {
    walk_.load("ANIM\\", "FIGURE", 0);
    figure_.load("MODEL\\UNIT\\", "FIGURE", 0, 1, &walk_);
    barrel_.load("MODEL\\PROP\\", "BARREL", 0, 0, nullptr);
  }
  // The actors, then their definitions.
  void free_samples() {
    actors_.clear();
    figure_.free();
    barrel_.free();
    walk_.free();
  }
  // Clears the hooks, leaves the sample data folder and stops what open_sample_data started.
  void close_sample_data() {
    use_test_imports();
    cwd_.reset();
    os::Path::forget_listings();
    bone_name_res.free();
    async_reader.shutdown();
  }

  Actor& make(ActorDef& def, int kind = 0) {
    actors_.push_back(std::make_unique<Actor>());
    Actor& a = *actors_.back();
    a.definition = &def;
    a.kind = kind;
    a.init();
    return a;
  }

  ActorDef figure_, barrel_;
  AnimDef walk_;
  std::vector<std::unique_ptr<Actor>> actors_;
  std::unique_ptr<ScopedCwd> cwd_;
};
