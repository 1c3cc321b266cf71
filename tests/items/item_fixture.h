// Items for the item tests: item types made in the test over the sample data's prop models (so
// that items build real actors), the collision world, and particle effects recorded by the test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/item_res.h"
#include "data/model_res.h"
#include "foundation/async_reader.h"
#include "foundation/frame_clock.h"
#include "foundation/game_set.h"
#include "items/item_array.h"
#include "items/items_imports.h"
#include "items/modify_item_array.h"
#include "models/bone_name_table.h"
#include "physics/physis_sys.h"
#include "platform/os/os_path.h"
#include "tests/support/test_support.h"

// The particle effects an item starts, as the test sees them.
struct RecordedEffect {
  std::string script;
  Actor* attached = nullptr;
  uint32_t start_time = 0;
  bool expired = false;
  bool deleted = false;
  D3DVECTOR position{0, 0, 0};
};

inline std::vector<RecordedEffect>& recorded_effects() {
  static std::vector<RecordedEffect> effects;
  return effects;
}

// Effects get record numbers 1, 2, ... in the order they start.
inline void record_item_effects() {
  recorded_effects().clear();
  ItemsImports& i = items_imports;
  i.effect_add = [](const char* script, SceneSector*, const float*, const float* base, uint8_t, float,
                    uint32_t, uint32_t) {
    RecordedEffect e;
    e.script = script;
    e.start_time = frame_clock.game_ms;
    e.position = D3DVECTOR{base[0], base[1], base[2]};
    recorded_effects().push_back(e);
    return int32_t(recorded_effects().size());
  };
  i.effect_state = [](int32_t n, ItemEffectState& out) {
    if (n < 1 || size_t(n) > recorded_effects().size() || recorded_effects()[size_t(n - 1)].deleted)
      return false;
    const RecordedEffect& e = recorded_effects()[size_t(n - 1)];
    out = ItemEffectState();
    out.attached = e.attached;
    out.start_time = e.start_time;
    out.expired = e.expired;
    return true;
  };
  i.effect_attach = [](int32_t n, Actor* a) { recorded_effects()[size_t(n - 1)].attached = a; };
  i.effect_move = [](int32_t n, const D3DVECTOR& at) { recorded_effects()[size_t(n - 1)].position = at; };
  i.effect_delete = [](int32_t n) { recorded_effects()[size_t(n - 1)].deleted = true; };
}

class ItemModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    async_reader.init();
    bone_name_res.load_built_in();
    cwd_ = std::make_unique<ScopedCwd>(sample_data_dir());
    os::Path::forget_listings();
    game_set.init();
    game_set.select(game_set.find("STD"));
    model_res.init();
    physis_sys.create();
    record_item_effects();
  }
  void TearDown() override {
    item_array.deinit();
    modify_item_array.deinit();
    item_res.deinit();
    physis_sys.destroy();
    model_res.deinit();
    game_set.free();
    cwd_.reset();
    os::Path::forget_listings();
    bone_name_res.free();
    async_reader.shutdown();
  }

  // A type showing a prop model ("BOX", "BARREL"; null none) with the part lines given as
  // {kind, model or null, animation or null, value}.
  struct Line {
    uint8_t kind;
    const char* model;
    const char* animation;
    int32_t value;
  };
  static int16_t add_type(const char* name, int16_t class_code, int16_t type_code, const char* model,
                          std::vector<Line> lines = {}) {
    ItemInfo t;
    t.class_code = class_code;
    t.type_code = type_code;
    t.name = name;
    t.model_folder = "MODEL\\PROP\\";
    t.main_model_file = model ? model : "";
    t.main_model = model ? int16_t(model_res.find_or_add("MODEL\\PROP\\", model, 0)) : 0;
    t.part_count = int32_t(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      t.part_kinds[i] = lines[i].kind;
      t.part_models[i] = lines[i].model;
      t.part_animations[i] = lines[i].animation;
      t.part_values[i] = lines[i].value;
    }
    return item_res.add(t);
  }

  std::unique_ptr<ScopedCwd> cwd_;
};
