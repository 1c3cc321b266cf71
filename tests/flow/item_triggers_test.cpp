// Triggers reaching the items of the update list by their footprints, as the game's trigger pass
// delivers them: explosive kegs set off by arrows and by each other's blasts, one step per pass, and
// removed by the item update once they have finished.
#include <gtest/gtest.h>

#include <vector>

#include "data/item_res.h"
#include "flow/game.h"
#include "foundation/frame_clock.h"
#include "game/trigger_system.h"
#include "items/explosive_keg.h"
#include "items/item_array.h"
#include "items/modify_item_array.h"
#include "items/structure_stages.h"

namespace {

using TS = TriggerSystem;

class KegTriggerTest : public ::testing::Test {
 protected:
  ~KegTriggerTest() override {
    trigger_system.clear();
    item_array.deinit();
    modify_item_array.deinit();
    item_res.deinit();
  }

  // A keg type (class 18, no model: it stays out of the world) with part lines of the given kinds.
  static int16_t keg_type(std::vector<uint8_t> kinds, int16_t class_code = 18) {
    ItemInfo t;
    t.class_code = class_code;
    t.name = "ITEM\\KEG";
    t.width = 2;
    t.height = 2;
    t.part_count = int32_t(kinds.size());
    for (size_t i = 0; i < kinds.size(); ++i) t.part_kinds[i] = kinds[i];
    return item_res.add(t);
  }
  static Item* keg_at(int16_t type, float x) {
    Item* item = item_array[item_array.create(type)];
    item->position = D3DVECTOR{x, 0, 0};
    return item;
  }
  static void shoot(uint32_t type, uint32_t source_kind, float x) {
    trigger_system.add(type, TS::TO_ITEMS, 0, source_kind, 1, 1, x, 0, 0, 10, 0, frame_clock.game_ms,
                       frame_clock.game_ms, 1, nullptr, 0);
  }
  // The blasts waiting for the next pass (spent ones stay listed until they expire).
  static int blasts() {
    int n = 0;
    for (int i = 1; i <= trigger_system.count(); ++i)
      if (trigger_system[i]->type == TS::EXPLOSIVE_KEG_ATTACK && trigger_system[i]->waiting) ++n;
    return n;
  }
  static void pass() {
    game.process_triggers();
    frame_clock.game_ms += 20;
  }
};

TEST_F(KegTriggerTest, OnlyExplosiveHitsSetAKegOff) {
  struct Case {
    const char* what;
    uint32_t type, source_kind;
    int32_t part_after;
  };
  const Case cases[] = {
      {"an explosive arrow from a unit", TS::EXPLOSIVE_ARROW_ATTACK, TS::FROM_UNIT, 0},
      {"a keg's blast", TS::EXPLOSIVE_KEG_ATTACK, TS::FROM_ITEM, 0},
      {"an explosive arrow without a unit", TS::EXPLOSIVE_ARROW_ATTACK, TS::FROM_ITEM, 1},
      {"a stone", TS::STONE_ATTACK, TS::FROM_UNIT, 1},
      {"an ordinary arrow", TS::ARROW_ATTACK, TS::FROM_UNIT, 1},
      {"a melee hit", TS::ATTACK, TS::FROM_UNIT, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Item* keg = keg_at(keg_type({ItemInfo::PART_MODEL}), 0);
    ASSERT_EQ(keg->part, 1);
    shoot(c.type, c.source_kind, 0);
    pass();
    EXPECT_EQ(keg->part, c.part_after);
    trigger_system.clear();
    item_array.deinit();
  }
}

TEST_F(KegTriggerTest, EachLineKindStepsAndExplodesItsOwnWay) {
  struct Case {
    const char* what;
    std::vector<uint8_t> kinds;
    int32_t part_after;
    int blasts_after;  // the blast triggers of one keg come in pairs (items, units)
  };
  const Case cases[] = {
      {"kind 0 out of the world: the part changes, no explosion", {ItemInfo::PART_ANIMATION}, 0, 0},
      {"kind 1 explodes", {ItemInfo::PART_MODEL}, 0, 2},
      {"kind 2 never explodes", {ItemInfo::PART_MODEL_ANIMATION}, 0, 0},
      {"kind 3 does nothing", {ItemInfo::PART_ADDED_MODEL}, 1, 0},
      {"kind 4 does nothing", {ItemInfo::PART_SECOND_MODEL}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Item* keg = keg_at(keg_type(c.kinds), 0);
    shoot(TS::EXPLOSIVE_ARROW_ATTACK, TS::FROM_UNIT, 0);
    pass();
    EXPECT_EQ(keg->part, c.part_after);
    EXPECT_EQ(blasts(), c.blasts_after);
    trigger_system.clear();
    item_array.deinit();
  }
}

TEST_F(KegTriggerTest, AKegGoesOnExplodingOnItsOwnBlastWhileItsLinesExplode) {
  struct Case {
    const char* what;
    std::vector<uint8_t> kinds;  // lines 1, 2
    std::vector<int32_t> parts;  // after passes 1, 2, 3
    std::vector<int> blasts;     // waiting after passes 1, 2, 3
  };
  const Case cases[] = {
      {"both lines explode: twice, on two passes",
       {ItemInfo::PART_MODEL, ItemInfo::PART_MODEL},
       {1, 0, 0},
       {2, 2, 0}},
      {"the next line has kind 2: one explosion and one more step",
       {ItemInfo::PART_MODEL_ANIMATION, ItemInfo::PART_MODEL},
       {1, 0, 0},
       {2, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Item* keg = keg_at(keg_type(c.kinds), 0);
    shoot(TS::EXPLOSIVE_ARROW_ATTACK, TS::FROM_UNIT, 0);
    for (size_t i = 0; i < c.parts.size(); ++i) {
      pass();
      EXPECT_EQ(keg->part, c.parts[i]) << "pass " << i + 1;
      EXPECT_EQ(blasts(), c.blasts[i]) << "pass " << i + 1;
    }
    trigger_system.clear();
    item_array.deinit();
  }
}

TEST_F(KegTriggerTest, ARowOfKegsGoesOffOnePerPass) {
  // 150 apart: a blast of radius 200 reaches the next keg, not the one after it.
  const int16_t type = keg_type({ItemInfo::PART_MODEL});
  Item* row[3] = {keg_at(type, 0), keg_at(type, 150), keg_at(type, 300)};
  shoot(TS::EXPLOSIVE_ARROW_ATTACK, TS::FROM_UNIT, 0);
  const int32_t expected[3][3] = {{0, 1, 1}, {0, 0, 1}, {0, 0, 0}};
  for (int p = 0; p < 3; ++p)
    for (int k = 0; k < 3; ++k) {
      if (k == 0) pass();
      EXPECT_EQ(row[k]->part, expected[p][k]) << "pass " << p + 1 << " keg " << k + 1;
    }
  // A keg at part 0 no longer reacts: the last blasts set nothing off.
  pass();
  EXPECT_EQ(blasts(), 0);
}

TEST_F(KegTriggerTest, AFinishedKegIsDeletedByTheNextUpdate) {
  struct Case {
    const char* what;
    std::vector<uint8_t> kinds;
    bool removed;
  };
  const Case cases[] = {
      {"line 1 of kind 1: gone at once", {ItemInfo::PART_MODEL}, true},
      {"line 1 of kind 0 without an animation running: gone", {ItemInfo::PART_ANIMATION}, true},
      {"line 1 of kind 3: never", {ItemInfo::PART_ADDED_MODEL}, false},
      {"no lines: never", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Item* keg = keg_at(keg_type(c.kinds), 0);
    const int32_t recno = keg->recno;
    keg->part = 0;
    modify_item_array.process();
    EXPECT_EQ(item_array.is_deleted(recno), c.removed);
    item_array.deinit();
  }
}

// The common stage rule of the structures with hit points.
TEST_F(KegTriggerTest, AStructureStepsDownOnePartPerDamagingHit) {
  // Three lines with thresholds 60, 30 and 0 (listed from line 1).
  ItemInfo t;
  t.class_code = 8;
  t.part_count = 3;
  const int32_t values[3] = {0, 30, 60};
  for (int i = 0; i < 3; ++i) {
    t.part_kinds[i] = ItemInfo::PART_MODEL;
    t.part_values[i] = values[i];
  }
  Item item;
  item.init(item_res.add(t));
  item.part = structure_stages::last_part(item);
  ASSERT_EQ(item.part, 3);
  struct Hit {
    int32_t hit_points_after;
    int32_t part_after;
  };
  // Full to 0 at once steps only once; each further hit steps on.
  const Hit hits[] = {{0, 2}, {0, 1}, {0, 0}, {0, 0}};
  for (const Hit& h : hits) {
    structure_stages::step(item, h.hit_points_after);
    EXPECT_EQ(item.part, h.part_after);
  }
  // Above the threshold nothing steps.
  item.part = 3;
  EXPECT_EQ(structure_stages::step(item, 61), -1);
  EXPECT_EQ(item.part, 3);
  EXPECT_EQ(structure_stages::step(item, 60), ItemInfo::PART_MODEL);

  // A type without parts never steps.
  ItemInfo bare;
  Item plain;
  plain.init(item_res.add(bare));
  EXPECT_EQ(structure_stages::last_part(plain), 0);
  EXPECT_EQ(structure_stages::step(plain, 0), -1);
  EXPECT_EQ(plain.part, 0);
}

}  // namespace
