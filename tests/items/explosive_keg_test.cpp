// A keg in the world with its model: the flashes of a blast that sets it off outlive the keg, which
// the update deletes once it has finished.
#include "items/explosive_keg.h"

#include <gtest/gtest.h>

#include "foundation/frame_clock.h"
#include "game/trigger_system.h"
#include "tests/items/item_fixture.h"

namespace {

using KegTest = ItemModelTest;

TEST_F(KegTest, ABlastsFlashRunsOnAfterTheKegIsGone) {
  const int16_t type =
      add_type("KEG", ItemArray::CLASS_KEG, 26, "BARREL", {{ItemInfo::PART_MODEL, "BARREL", nullptr, 0}});
  ItemInfo& info = *item_res.get(type);
  info.emitter_scripts[2] = "flash";
  info.emitter_offsets[2][2] = 40;
  const int32_t recno = item_array.create(type);
  Item* keg = item_array[recno];
  ASSERT_NE(keg->as_keg(), nullptr);
  keg->set_position(100, 0, 0);
  keg->enter_world();
  ASSERT_NE(keg->actor, nullptr);
  const Actor* body = keg->actor;

  const int blast = trigger_system.add(TriggerSystem::EXPLOSIVE_KEG_ATTACK, TriggerSystem::TO_ITEMS, 0,
                                       TriggerSystem::FROM_ITEM, 9, 1, 100, 0, 0, 200, 0, frame_clock.game_ms,
                                       frame_clock.game_ms, 1, nullptr, 0);
  keg->on_trigger(blast);
  EXPECT_EQ(keg->part, 0);
  ASSERT_EQ(recorded_effects().size(), 1u);
  const RecordedEffect& flash = recorded_effects()[0];
  EXPECT_EQ(flash.script, "flash.TXT");
  EXPECT_EQ(flash.attached, body);

  // Its blasts read the keg when they land: while one is listed the keg stays.
  modify_item_array.process();
  EXPECT_FALSE(item_array.is_deleted(recno));
  trigger_system.clear();
  // Line 1 shows a model only: once they have landed the next update deletes the keg; its flash
  // is let go, not stopped.
  modify_item_array.process();
  EXPECT_TRUE(item_array.is_deleted(recno));
  EXPECT_FALSE(flash.deleted);
  EXPECT_EQ(flash.attached, nullptr);
}

}  // namespace
