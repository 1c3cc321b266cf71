// The heroes' item pick-up: who collects at all, what is in reach, and how each kind of stack is
// taken or left lying (potions only when needed, gold bars and their notices, food only while
// allowed, gold by value and count, the rest only when the equipment takes it).
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "data/item_res.h"
#include "items/item.h"
#include "items/item_array.h"
#include "items/unit_equipment.h"
#include "items/world_item_stack.h"
#include "models/actor.h"
#include "models/actor_def.h"
#include "tests/support/test_imports.h"
#include "tests/world/world_fixture.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"
#include "units/units_imports.h"
#include "world/world_scene.h"

namespace {

// The item table here names row 12 "GOLD".
constexpr int16_t CLASS_GOLD = 12, CLASS_TREASURE = 15, CLASS_OTHER = 7;

int32_t controlled = 0;
int32_t gold_bars = 0;
bool food_allowed = false;
int32_t food_taken = 0;
std::vector<std::tuple<int16_t, int32_t, bool>> gold_added;
std::vector<std::pair<int16_t, bool>> items_taken;

// An equipment that answers as told: 1 takes everything offered, 0 refuses, -n leaves n over.
class TakingEquipment : public UnitEquipment {
 public:
  explicit TakingEquipment(int32_t answer) : answer_(answer) {}
  int32_t equip(int16_t item_type, int16_t, int32_t count, int32_t, int32_t, int32_t, int32_t,
                bool) override {
    if (answer_ != 0) offered.push_back({item_type, static_cast<int16_t>(count)});
    return answer_;
  }
  std::vector<std::pair<int16_t, int16_t>> offered;

 private:
  int32_t answer_;
};

class UnitPickupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    controlled = gold_bars = food_taken = 0;
    food_allowed = false;
    gold_added.clear();
    items_taken.clear();
    units_imports.controlled_unit = [] { return controlled; };
    units_imports.gold_bar_found = [] { ++gold_bars; };
    units_imports.take_food = [] {
      if (food_allowed) ++food_taken;
      return food_allowed;
    };
    units_imports.add_gold = [](int16_t type, int32_t amount, bool shown) {
      gold_added.push_back({type, amount, shown});
    };
    units_imports.item_taken = [](int16_t type, int16_t, bool shown) {
      items_taken.push_back({type, shown});
    };

    UnitType general;
    std::snprintf(general.name, sizeof general.name, "GENERAL");
    general.is_hero = 1;
    hero_type = static_cast<int16_t>(unit_res.add(std::move(general)));
    potion_20 = item(CLASS_OTHER, 21, "POTION20", 20);
    potion_60 = item(CLASS_OTHER, 21, "POTION60", 60);
    gold_bar = item(CLASS_TREASURE, 0, "K4_GOLDBAR", 0);
    food = item(CLASS_TREASURE, 0, "K4_FOOD_BREAD", 0);
    item_res.classes.push_back(ItemRes::ClassEntry{CLASS_GOLD, "GOLD", "Gold"});
    gold = item(CLASS_GOLD, 0, "GOLDBAG", 25);
    sword = item(CLASS_OTHER, 3, "SWORD", 10);

    unit_array.init();
    hero_recno = unit_array.add(hero_type);
    Unit& h = hero();
    h.max_hit_point_base = 100;
    h.hit_point = 50;  // lacks 50
    h.rank = RANK_GENERAL;
    h.nation_recno = 1;
    scene_.state = WorldScene::LOADED;
    h.world_scene = &scene_;
    h.update_tier = 1;
    h.actor = &actor_;
    controlled = hero_recno;
  }
  void TearDown() override {
    hero().actor = nullptr;
    hero().world_scene = nullptr;
    unit_array.clear();
    unit_res.deinit();
    item_res.deinit();
    use_test_imports();
  }

  static int16_t item(int16_t class_code, int16_t type_code, const char* name, int32_t value) {
    ItemInfo info;
    info.class_code = class_code;
    info.type_code = type_code;
    info.name = item_res.keep_text(name, std::string(name).size());
    info.main_effect_base = value;
    info.pickable = 1;
    return item_res.add(info);
  }
  Unit& hero() { return *unit_array[hero_recno]; }
  static SectorEntry& stack_of(SectorEntry& s, int16_t type, int16_t count) {
    s.entry.init(type, 0, count);
    return s;
  }

  int16_t hero_type = 0, potion_20 = 0, potion_60 = 0, gold_bar = 0, food = 0, gold = 0, sword = 0;
  int32_t hero_recno = 0;
  WorldScene scene_;
  Actor actor_;
};

TEST_F(UnitPickupTest, OnlyAnActiveHeroOfThePlayersNationCollects) {
  struct Case {
    const char* what;
    int32_t rank;
    uint8_t scene_state;
    int32_t tier;
    bool has_actor;
    int16_t nation;
    bool collects;
  };
  const Case cases[] = {
      {"a general", RANK_GENERAL, WorldScene::LOADED, 1, true, 1, true},
      {"a king in a kept scene", RANK_KING, WorldScene::KEPT, 3, true, 1, true},
      {"a captain", RANK_CAPTAIN, WorldScene::LOADED, 1, true, 1, false},
      {"a soldier", RANK_INFANTRY, WorldScene::LOADED, 1, true, 1, false},
      {"an unloaded scene", RANK_GENERAL, WorldScene::UNLOADED, 1, true, 1, false},
      {"tier 4", RANK_GENERAL, WorldScene::LOADED, 4, true, 1, false},
      {"no actor", RANK_GENERAL, WorldScene::LOADED, 1, false, 1, false},
      {"another nation", RANK_GENERAL, WorldScene::LOADED, 1, true, 2, false},
  };
  // The controlled unit stays of nation 1; the tested unit is a second one.
  const int32_t other = unit_array.add(hero_type);
  Unit& u = *unit_array[other];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorldScene scene;
    scene.state = c.scene_state;
    u.rank = c.rank;
    u.world_scene = &scene;
    u.update_tier = c.tier;
    u.actor = c.has_actor ? &actor_ : nullptr;
    u.nation_recno = c.nation;
    EXPECT_EQ(u.can_pick_up(), c.collects);
    u.world_scene = nullptr;
  }
  u.actor = nullptr;
  // Without a controlled unit nobody collects.
  controlled = 0;
  EXPECT_FALSE(hero().can_pick_up());
}

TEST_F(UnitPickupTest, ReachIsBothRadiiAcrossAndTheHalfHeightUp) {
  struct Case {
    const char* what;
    D3DVECTOR item;
    bool reached;
  };
  // Unit at the origin with radius 40 and half height 90; the item's radius is 10.
  const Case cases[] = {
      {"beside", {30.0f, 0.0f, 0.0f}, true},        {"at the sum of the radii", {30.0f, 40.0f, 0.0f}, true},
      {"just beyond", {30.0f, 40.5f, 0.0f}, false}, {"at the half height", {0.0f, 0.0f, 90.0f}, true},
      {"too high", {0.0f, 0.0f, 91.0f}, false},     {"too low", {0.0f, 0.0f, -91.0f}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Unit::in_pickup_reach(D3DVECTOR{0.0f, 0.0f, 0.0f}, 40.0f, 90.0f, c.item, 10.0f), c.reached);
  }
}

TEST_F(UnitPickupTest, EachKindIsTakenOrLeftByItsRule) {
  Unit& h = hero();
  SectorEntry s;

  // A potion restoring more than the hero lacks stays; one restoring less is drunk.
  EXPECT_FALSE(h.take_stack(stack_of(s, potion_60, 1)));
  EXPECT_EQ(h.hit_point, 50);
  EXPECT_TRUE(h.take_stack(stack_of(s, potion_20, 1)));
  EXPECT_EQ(h.hit_point, 70);
  // Exactly what is lacking stays too.
  h.hit_point = 80;
  EXPECT_FALSE(h.take_stack(stack_of(s, potion_20, 1)));
  EXPECT_EQ(h.hit_point, 80);

  // Gold bars are always taken and each is counted.
  EXPECT_TRUE(h.take_stack(stack_of(s, gold_bar, 1)));
  EXPECT_TRUE(h.take_stack(stack_of(s, gold_bar, 1)));
  EXPECT_EQ(gold_bars, 2);

  // Food stays while the game does not allow it.
  EXPECT_FALSE(h.take_stack(stack_of(s, food, 1)));
  food_allowed = true;
  EXPECT_TRUE(h.take_stack(stack_of(s, food, 1)));
  EXPECT_EQ(food_taken, 1);

  // Gold: value x count, a count of 0 counting as 1; shown for the controlled hero only.
  EXPECT_TRUE(h.take_stack(stack_of(s, gold, 4)));
  EXPECT_TRUE(h.take_stack(stack_of(s, gold, 0)));
  controlled = 0;
  EXPECT_TRUE(h.take_stack(stack_of(s, gold, 2)));
  controlled = hero_recno;
  const std::vector<std::tuple<int16_t, int32_t, bool>> want_gold = {
      {gold, 100, true}, {gold, 25, true}, {gold, 50, false}};
  EXPECT_EQ(gold_added, want_gold);

  // Anything else goes to the equipment; refused, it stays.
  h.equipment = std::make_unique<TakingEquipment>(0);
  EXPECT_FALSE(h.take_stack(stack_of(s, sword, 1)));
  EXPECT_TRUE(items_taken.empty());
  auto taking = std::make_unique<TakingEquipment>(1);
  TakingEquipment* seen = taking.get();
  h.equipment = std::move(taking);
  EXPECT_TRUE(h.take_stack(stack_of(s, sword, 3)));
  ASSERT_EQ(seen->offered.size(), 1u);
  EXPECT_EQ(seen->offered[0], (std::pair<int16_t, int16_t>{sword, 3}));
  const std::vector<std::pair<int16_t, bool>> want_items = {{sword, true}};
  EXPECT_EQ(items_taken, want_items);
  // Room for part of a stack: the rest stays lying, the part taken is told.
  items_taken.clear();
  h.equipment = std::make_unique<TakingEquipment>(-2);
  SectorEntry& partly = stack_of(s, sword, 3);
  EXPECT_FALSE(h.take_stack(partly));
  EXPECT_EQ(partly.entry.count, 2);
  EXPECT_EQ(items_taken, want_items);
  h.equipment.reset();
  EXPECT_FALSE(h.take_stack(stack_of(s, sword, 1)));

  // An unknown item type is never taken.
  EXPECT_FALSE(h.take_stack(stack_of(s, 999, 1)));
}

// Gold is the class the table names "GOLD", not a number of its own: a class-8 item is gear here,
// and without a "GOLD" row nothing is gold.
TEST_F(UnitPickupTest, GoldIsTheClassTheTableNamesGold) {
  Unit& h = hero();
  SectorEntry s;
  const int16_t eight = item(8, 0, "EIGHT", 5);
  auto taking = std::make_unique<TakingEquipment>(1);
  h.equipment = std::move(taking);
  EXPECT_TRUE(h.take_stack(stack_of(s, eight, 1)));
  EXPECT_TRUE(gold_added.empty());
  EXPECT_EQ(items_taken.size(), 1u);
  item_res.classes.clear();
  items_taken.clear();
  EXPECT_TRUE(h.take_stack(stack_of(s, gold, 1)));
  EXPECT_TRUE(gold_added.empty());
  EXPECT_EQ(items_taken.size(), 1u);
  h.equipment.reset();
}

// The walk over the scenes: a hero standing at the border of two scenes takes the potion lying in
// reach in the active scene; the one in the scene that is not active, the one beyond reach and
// the one in the active scene that is too large all stay.
TEST_F(UnitPickupTest, AHeroTakesOnlyWhatLiesInReachInActiveScenes) {
  ActiveWorld area;
  WorldScene* a = area.add_scene("a", make_box(0, 0, -5000, 1000, 1000, 5000));
  WorldScene* b = area.add_scene("b", make_box(1000, 0, -5000, 2000, 1000, 5000));
  ActiveWorld::read_sectors(*a, 15, 15, {{"a1", 0, 1000, 0, 1000}});
  ActiveWorld::read_sectors(*b, 15, 15, {{"b1", 0, 1000, 0, 1000}});
  a->state = WorldScene::LOADED;
  b->state = WorldScene::UNLOADED;

  // Bodies: the hero's radius 40 (its half height too), each item's 10.
  ActorDef hero_body, item_body;
  const Sphere hero_sphere{{0.0f, 0.0f, 0.0f}, 40.0f}, item_sphere{{0.0f, 0.0f, 0.0f}, 10.0f};
  hero_body.create_from_plane(nullptr, &hero_sphere);
  item_body.create_from_plane(nullptr, &item_sphere);
  actor_.definition = &hero_body;
  Unit& h = hero();
  h.world = &area.world;
  h.world_scene = a;
  h.position = D3DVECTOR{990.0f, 500.0f, 0.0f};

  // Items lying at a place, each shown by an actor of the item body.
  auto lay = [&](int16_t type, float x, float y) {
    const int32_t recno = item_array.create(type);
    Item* item = item_array[recno];
    auto stack = std::make_unique<SectorEntry>();
    stack->entry.init(type, 0, 1);
    stack->item = static_cast<int16_t>(recno);
    stack->set_world(&area.world);
    item->set_stack(std::move(stack));
    item->set_world(&area.world);
    item->set_position(x, y, 0.0f);
    auto* shown = new Actor();
    shown->definition = &item_body;
    item->actor = shown;
    return recno;
  };
  const int32_t near_a = lay(potion_20, 960.0f, 500.0f);
  const int32_t large_a = lay(potion_60, 980.0f, 510.0f);
  const int32_t beyond_a = lay(potion_20, 900.0f, 500.0f);
  const int32_t near_b = lay(potion_20, 1020.0f, 500.0f);
  ASSERT_EQ(item_array[near_a]->stack->scene_links.scene, a);
  ASSERT_EQ(item_array[near_b]->stack->scene_links.scene, b);

  h.pickup_items();
  EXPECT_EQ(h.hit_point, 70);
  EXPECT_TRUE(item_array.is_deleted(near_a));
  EXPECT_FALSE(item_array.is_deleted(large_a));
  EXPECT_FALSE(item_array.is_deleted(beyond_a));
  EXPECT_FALSE(item_array.is_deleted(near_b));
  // Once scene b is active its potion is taken too.
  b->state = WorldScene::LOADED;
  h.pickup_items();
  EXPECT_EQ(h.hit_point, 90);
  EXPECT_TRUE(item_array.is_deleted(near_b));
  EXPECT_FALSE(item_array.is_deleted(beyond_a));

  item_array.deinit();
  h.world = nullptr;
  actor_.definition = nullptr;
}

}  // namespace
