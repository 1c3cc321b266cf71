// Items lying on the ground: the stack follows its position into the sector and scene list that
// hold it, leaves them when its world changes, and stays where it was outside every sector.
#include "items/world_item_stack.h"

#include <gtest/gtest.h>

#include "tests/world/world_fixture.h"

namespace {

// Two scenes side by side: a with sectors a1 (x 0..500) and a2 (x 500..1000), b with b1 (x 1000..2000).
class WorldItemStackTest : public ::testing::Test {
 protected:
  WorldItemStackTest() {
    a = area.add_scene("a", make_box(0, 0, -5000, 1000, 1000, 5000));
    b = area.add_scene("b", make_box(1000, 0, -5000, 2000, 1000, 5000));
    ActiveWorld::read_sectors(*a, 15, 15, {{"a1", 0, 500, 0, 1000}, {"a2", 500, 1000, 0, 1000}});
    ActiveWorld::read_sectors(*b, 15, 15, {{"b1", 0, 1000, 0, 1000}});
  }
  ActiveWorld area;
  WorldScene* a = nullptr;
  WorldScene* b = nullptr;
};

bool listed_in(const WorldScene* scene, const SectorEntry& stack) {
  for (const SceneListLinks* l = scene->first_stack(); l; l = WorldScene::next(*l))
    if (l == &stack.scene_links) return true;
  return false;
}

TEST_F(WorldItemStackTest, AStackFollowsItsPositionIntoSectorsAndScenes) {
  SectorEntry stack;
  stack.set_world(&area.world);
  struct Step {
    const char* what;
    D3DVECTOR to;
    SceneSector* sector;
    WorldScene* scene;
  };
  const Step steps[] = {
      {"placed in a1", {100, 100, 0}, a->sector(1), a},
      {"moved within a1", {400, 900, 0}, a->sector(1), a},
      {"across the border into a2", {600, 900, 0}, a->sector(2), a},
      {"into the next scene", {1500, 500, 0}, b->sector(1), b},
      {"outside every sector: stays", {5000, 5000, 0}, b->sector(1), b},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    stack.set_position(s.to.x, s.to.y, s.to.z);
    EXPECT_EQ(stack.sector, s.sector);
    EXPECT_EQ(stack.scene_links.scene, s.scene);
    EXPECT_TRUE(listed_in(s.scene, stack));
    EXPECT_NE(listed_in(a, stack), listed_in(b, stack));
  }
}

TEST_F(WorldItemStackTest, AChangedWorldUnlinksUntilTheNextMove) {
  // One engine scene serves the active world: the other world has no sectors.
  World other;
  SectorEntry stack;
  stack.set_world(&area.world);
  stack.set_position(100, 100, 0);
  ASSERT_TRUE(listed_in(a, stack));
  stack.set_world(&area.world);  // the same world changes nothing
  EXPECT_TRUE(listed_in(a, stack));
  EXPECT_EQ(stack.sector, a->sector(1));
  stack.set_world(&other);
  EXPECT_FALSE(listed_in(a, stack));
  EXPECT_EQ(stack.sector, nullptr);
  EXPECT_EQ(stack.scene_links.scene, nullptr);
  stack.set_position(100, 100, 0);  // nowhere in that world
  EXPECT_FALSE(listed_in(a, stack));
  stack.set_world(&area.world);
  EXPECT_FALSE(listed_in(a, stack));  // not before it moves
  stack.set_position(600, 100, 0);
  EXPECT_TRUE(listed_in(a, stack));
  EXPECT_EQ(stack.sector, a->sector(2));
}

TEST_F(WorldItemStackTest, ADroppedItemsStackIsMadeInTheCallersOrder) {
  // Make the stack, fill its entry, name its item and nation, then world, position and heading.
  SectorEntry stack;
  stack.entry.init(7, 2, 5);
  stack.item = 12;
  stack.owner_nation = 3;
  stack.set_world(&area.world);
  stack.set_position(700, 300, 10);
  stack.set_heading(1.5f);
  EXPECT_EQ(stack.entry.type, 7);
  EXPECT_EQ(stack.entry.level, 2);
  EXPECT_EQ(stack.entry.count, 5);
  EXPECT_EQ(stack.sector, a->sector(2));
  // Freed: it leaves its list.
  {
    SectorEntry gone;
    gone.set_world(&area.world);
    gone.set_position(100, 100, 0);
  }
  int listed = 0;
  for (const SceneListLinks* l = a->first_stack(); l; l = WorldScene::next(*l)) ++listed;
  EXPECT_EQ(listed, 1);
}

}  // namespace
