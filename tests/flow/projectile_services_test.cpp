// The collision world's projectile and item services as the program connects them: the thrown item
// and the map item that own an actor, the hits handed back to the thrown item, and each projectile
// type's look-ahead from the gameplay settings.
#include "flow/projectile_services.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "data/item_res.h"
#include "engine3d/frame.h"
#include "engine3d/scene_sector.h"
#include "flow/wiring.h"
#include "game/game_play_res.h"
#include "game/trigger_system.h"
#include "items/item_array.h"
#include "items/throw_item.h"
#include "items/throw_parameters.h"
#include "models/actor.h"
#include "nations/nation_array.h"
#include "physics/physics_imports.h"
#include "physics/physis_sys.h"
#include "platform/os/os_path.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/test_support.h"
#include "units/action_codes.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"

namespace {

// Builds a small world of three items, a shooter unit and one arrow, then drives it through the
// function table that wire_services() fills. Each test calls an entry of physics_imports with an
// actor and reads the result back from the ThrowItem, the target struct or the trigger count. The
// arrays for items, units and physics are globals, so SetUp and TearDown fill and empty them
// around each test. reset_thrown() makes the one ThrowItem usable again after a hit has marked it
// dead.
class ProjectileServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wire_services();
    physis_sys.create();
    // The second and third values come back from item_target as class_code and type_code, the
    // fourth as skip_intersect: the gate gives 1, 4 and false, while the screen's 1 gives true.
    const int16_t gate = item_res.add(ItemInfo{0, 1, 4, 0});
    const int16_t screen = item_res.add(ItemInfo{0, 11, 5, 1});
    gate_item = item_array.create(gate);
    screen_item = item_array.create(screen);
    // Of the gate's type but a record of its own, so a test can delete the item in flight and
    // still have the gate to hit.
    flying_item = item_array.create(gate);
    gate_actor.kind = Actor::KIND_ITEM;
    gate_actor.owner = item_array[gate_item];
    screen_actor.kind = Actor::KIND_ITEM;
    screen_actor.owner = item_array[screen_item];
    UnitType archer;
    std::snprintf(archer.name, sizeof archer.name, "ARCHER");
    shooter = unit_array.add(int16_t(unit_res.add(std::move(archer))));
    // Must come before the next three lines: it sets struck to 0 and would wipe the 4.
    reset_thrown();
    thrown.kind = 2;
    thrown.shooter_collision = 3;
    thrown.struck = 4;
    arrow.kind = Actor::KIND_PROJECTILE_FIRST + 2;
    arrow.owner = &thrown;
  }
  void TearDown() override {
    // The hits raised their triggers.
    trigger_system.clear();
    // Units and items go before the tables of types they were made from.
    unit_array.clear();
    unit_res.deinit();
    physis_sys.destroy();
    item_array.deinit();
    item_res.deinit();
  }

  // A fresh projectile of the shooter, flying the item.
  void reset_thrown() {
    // Only these four fields are renewed; kind, shooter_collision and the look-ahead window keep
    // what the test last left in them.
    thrown.item = flying_item;
    thrown.shooter = shooter;
    thrown.struck = 0;
    thrown.dead = 0;
  }

  int32_t gate_item = 0, screen_item = 0, flying_item = 0, shooter = 0;
  Actor gate_actor, screen_actor, arrow;
  ThrowItem thrown;
};

TEST_F(ProjectileServicesTest, TheThrownItemsRecordIsReadAndItsLookAheadWrittenBack) {
  ProjectileLookAhead look;
  ASSERT_TRUE(physics_imports.read_projectile(arrow, look));
  EXPECT_EQ(look.type, 2);
  EXPECT_EQ(look.shooter, shooter);
  EXPECT_EQ(look.shooter_handle, 3);
  EXPECT_EQ(look.struck_unit, 4);
  // Every written value differs from the others, so two fields stored in each other's place would
  // show.
  look.window_start = 100;
  look.window_end = 1100;
  look.predicted_hit_time = 600;
  look.predicted_item = gate_item;
  look.struck_unit = 9;  // only the projectile writes what it struck
  physics_imports.write_projectile(arrow, look);
  EXPECT_EQ(thrown.window_start, 100u);
  EXPECT_EQ(thrown.window_end, 1100u);
  EXPECT_EQ(thrown.predicted_hit_time, 600u);
  EXPECT_EQ(thrown.predicted_item, gate_item);
  EXPECT_EQ(thrown.struck, 4);
  // Only projectile actors have a thrown item.
  EXPECT_FALSE(physics_imports.read_projectile(gate_actor, look));
  Actor ownerless;
  ownerless.kind = Actor::KIND_PROJECTILE_FIRST;
  // The kind alone is not enough: without an owner there is no record to read from.
  EXPECT_FALSE(physics_imports.read_projectile(ownerless, look));
}

TEST_F(ProjectileServicesTest, AnItemActorGivesItsItemAndItsTypesSkipFlag) {
  ProjectileTarget target;
  ASSERT_TRUE(physics_imports.item_target(gate_actor, target));
  EXPECT_EQ(target.record, gate_item);
  EXPECT_EQ(target.class_code, 1);
  EXPECT_EQ(target.type_code, 4);
  EXPECT_FALSE(target.skip_intersect);
  ASSERT_TRUE(physics_imports.item_target(screen_actor, target));
  EXPECT_EQ(target.record, screen_item);
  EXPECT_TRUE(target.skip_intersect);
  EXPECT_FALSE(physics_imports.item_target(arrow, target));
}

TEST_F(ProjectileServicesTest, HitsReachTheThrownItemWhichRecordsWhatItStruckAndEnds) {
  // An item's body counts as that item.
  Frame frame;
  SceneSector sector;
  gate_actor.frame = &frame;
  const int32_t body = physis_sys.add(&gate_actor, 1.0f, 20, 0, 0, 0);
  thrown.struck = 0;
  // Takes the handle that add() returned, not an item number; the item is reached through the
  // body's actor and its owner.
  EXPECT_TRUE(physics_imports.projectile_hit_body(arrow, body));
  EXPECT_EQ(thrown.struck, gate_item);
  EXPECT_EQ(thrown.dead, 1);
  EXPECT_EQ(trigger_system.count(), 3);  // an explosive arrow's three
  // An item hit directly; a deleted item is no hit.
  reset_thrown();
  item_array.del(screen_item);
  physics_imports.projectile_hit_item(arrow, screen_item);
  EXPECT_EQ(thrown.dead, 0);
  // Runs without a reset after the deleted screen, so dead going from 0 to 1 can only come from
  // this hit.
  physics_imports.projectile_hit_item(arrow, gate_item);
  EXPECT_EQ(thrown.struck, gate_item);
  EXPECT_EQ(thrown.dead, 1);
  // A projectile whose own item is gone just ends.
  reset_thrown();
  item_array.del(flying_item);
  physics_imports.projectile_hit_item(arrow, gate_item);
  EXPECT_EQ(thrown.struck, 0);
  EXPECT_EQ(thrown.dead, 1);
  // The frame is a local that ends with this test, while the actor lives on through TearDown and
  // must not keep its address.
  gate_actor.frame = nullptr;
}

TEST_F(ProjectileServicesTest, EachProjectileTypeLooksAheadItsFlightTimeButTheThrownStones) {
  ScopedCwd cwd(sample_data_dir());
  os::Path::forget_listings();
  game_play_res.init("RESOURCE\\GAMEPLAY.RES", 0);
  load_throw_parameters();
  // Starts from an empty context, so the rows read below come from set_projectile_look_ahead()
  // alone. This also drops the context's world, which is set again at the end of the test.
  physis_sys.contacts = ContactContext{};
  set_projectile_look_ahead();
  for (int type = 0; type < PROJECTILE_KINDS; ++type) {
    SCOPED_TRACE(type);
    const ContactContext::LookAheadRow* row = physis_sys.contacts.look_ahead_of(type);
    // Type 3 gets no row at all, so the lookup answers null rather than a row with a time of 0.
    if (type == 3) {
      EXPECT_EQ(row, nullptr);
      continue;
    }
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->time, uint32_t(projectile_params[type].flight_time));
    EXPECT_EQ(row->vertical_speed, projectile_params[type].launch_speed);
    // Two zeros would pass the equality above, so this shows the settings were really loaded.
    EXPECT_GT(row->time, 0u);
  }
  physis_sys.contacts.world = &physis_sys;
  game_play_res.free();
}

// ---- combat hits: the shots that pass a unit's body ----

TEST_F(ProjectileServicesTest, AShotPassesTheBodyOfAUnitItsShooterSparesAndNoOtherActor) {
  ASSERT_NE(nation_array.create_empty(1), nullptr);
  ASSERT_NE(nation_array.create_empty(2), nullptr);
  // Hostility is set on the shooter's nation towards the target's, the direction that unit_spared
  // depends on here.
  nation_array[1]->set_hostile(2, true);
  UnitType t;
  std::snprintf(t.name, sizeof t.name, "SOLDIER");
  t.hit_points = 10;
  const int16_t type = int16_t(unit_res.add(std::move(t)));
  Unit& archer = *unit_array[unit_array.add(type)];
  archer.nation_recno = 1;
  Unit& target = *unit_array[unit_array.add(type)];
  target.nation_recno = 2;
  Actor body;
  body.kind = Actor::KIND_UNIT;
  body.owner = &target;
  EXPECT_FALSE(physics_imports.unit_spared(archer.recno, body));
  target.action = act::KNOCKDN;
  EXPECT_TRUE(physics_imports.unit_spared(archer.recno, body));
  // Back on its feet, so the next answer turns on the nations alone.
  target.action = act::IDLE;
  nation_array[1]->set_hostile(2, false);
  EXPECT_TRUE(physics_imports.unit_spared(archer.recno, body));
  // An item's actor is no unit.
  EXPECT_FALSE(physics_imports.unit_spared(archer.recno, gate_actor));
  // TearDown clears the units and their types once more, which has to be harmless on empty arrays;
  // the nations are emptied only here.
  unit_array.clear();
  unit_res.deinit();
  nation_array.deinit();
}

}  // namespace
