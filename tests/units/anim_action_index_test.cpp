// Each group record's action index, resolved once at load, is the name lookup of its action in its
// animation's definition: for every group of the sample data, loaded at once and in steps.
#include <gtest/gtest.h>

#include <memory>

#include "foundation/game_set.h"
#include "models/anim_def.h"
#include "models/bone_name_table.h"
#include "platform/os/os_path.h"
#include "tests/support/test_support.h"
#include "units/anim_res.h"

namespace {

class ActionIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cwd_ = std::make_unique<ScopedCwd>(sample_data_dir());
    os::Path::forget_listings();
    bone_name_res.load_built_in();
    game_set.init();
    game_set.select(game_set.find("STD"));
    animation_res.init();
  }
  void TearDown() override {
    animation_res.deinit();
    game_set.init();
    bone_name_res.free();
    cwd_.reset();
    os::Path::forget_listings();
  }
  // Every record of the group against the name lookup; answers how many records name an action.
  static int check_group(const AnimGroup& g, const char* how) {
    int named = 0;
    for (const AnimGroupEntry& r : g.records) {
      const AnimResEntry* e = animation_res[r.anim_entry];
      const AnimDef* def = e ? e->definition.get() : nullptr;
      if (!def) {
        EXPECT_EQ(r.action_index, -1) << g.name << " " << r.action_id << " " << how;
        continue;
      }
      const int32_t by_name = def->find_action(r.action_id);
      EXPECT_EQ(r.action_index, by_name) << g.name << " " << r.action_id << " " << how;
      EXPECT_EQ(AnimGroup::action_in(r, def), by_name) << g.name << " " << r.action_id << " " << how;
      if (by_name > 0) ++named;
    }
    return named;
  }
  std::unique_ptr<ScopedCwd> cwd_;
};

TEST_F(ActionIndexTest, EveryGroupsIndexEqualsTheNameLookup) {
  ASSERT_GT(animation_res.group_count(), 0);
  int named = 0;
  for (int32_t n = 1; n <= animation_res.group_count(); ++n) {
    AnimGroup& g = *animation_res.group(n);
    for (const AnimGroupEntry& r : g.records) EXPECT_EQ(r.action_index, -1) << g.name << " before its load";
    ASSERT_EQ(g.acquire(), 1) << g.name;
    named += check_group(g, "acquired");
    EXPECT_EQ(g.release(), 0) << g.name;
    // A load in steps resolves the same indices.
    for (AnimGroupEntry& r : g.records) r.action_index = -1;
    ASSERT_EQ(g.request(), 1) << g.name;
    int steps = 0;
    while (!g.load_step()) ASSERT_LT(++steps, 10000) << g.name;
    check_group(g, "loaded in steps");
    EXPECT_EQ(g.release(), 0) << g.name;
  }
  EXPECT_GT(named, 100) << "the sample's groups name their actions";
}

// A record not resolved at load (a hand-built one), or an index its definition does not hold, falls
// back to the lookup by name.
TEST_F(ActionIndexTest, AnUnresolvedRecordIsLookedUpByName) {
  AnimGroup& g = *animation_res.group(animation_res.find_pack_entry("HUMANOID"));
  ASSERT_EQ(g.acquire(), 1);
  AnimGroupEntry r = g.records[0];
  const AnimDef* def = animation_res[r.anim_entry]->definition.get();
  ASSERT_NE(def, nullptr);
  const int32_t by_name = def->find_action(r.action_id);
  ASSERT_GT(by_name, 0);
  for (int32_t stale : {-1, def->action_count + 1}) {
    r.action_index = stale;
    EXPECT_EQ(AnimGroup::action_in(r, def), by_name) << stale;
  }
  EXPECT_EQ(AnimGroup::action_in(r, nullptr), 0);
  EXPECT_EQ(g.release(), 0);
}

}  // namespace
