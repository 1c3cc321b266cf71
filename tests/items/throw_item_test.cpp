// Projectiles in flight: the kinds their ammunition selects, the launch from the shooter, the hits
// they raise as triggers, the frame's pass that ends them, the purges and the stored record.
#include "items/throw_item.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "engine3d/frame.h"
#include "foundation/byte_io.h"
#include "foundation/frame_clock.h"
#include "game/save_stream.h"
#include "game/trigger_system.h"
#include "items/throw_item_array.h"
#include "items/throw_parameters.h"
#include "items/unit_equipment.h"
#include "models/actor.h"
#include "nations/nation_array.h"
#include "tests/items/item_fixture.h"
#include "world/weapon_trail.h"
#include "world/world_imports.h"
#include "world/world_scene.h"

namespace {

// The units the projectiles see, by record number, and what they were told.
std::map<int32_t, ShotUnit>& shot_units() {
  // The static map outlives each test, so SetUp clears it. The import lambdas capture nothing and
  // reach the units through this accessor.
  static std::map<int32_t, ShotUnit> units;
  return units;
}
std::map<int32_t, float>& move_angles() {
  // Holds the last angle set for each unit, in degrees. A unit with no entry was never turned,
  // which the tests check with count().
  static std::map<int32_t, float> angles;
  return angles;
}
std::map<const Actor*, int32_t>& unit_bodies() {
  // Keyed by the actor's address, so a body must not move in memory while it is registered here.
  static std::map<const Actor*, int32_t> bodies;
  return bodies;
}
// A fixed nonzero error makes the sideways deviation of far shots predictable: their impulse gets
// a y component that near shots lack.
constexpr int16_t AIM_ERROR = 7;

// Replaces the game's units with entries in the maps above and gives the projectile kinds round
// parameters, so that ranges, times and impulses can be worked out by hand.
class ThrowItemTest : public ItemModelTest {
 protected:
  void SetUp() override {
    ItemModelTest::SetUp();
    shot_units().clear();
    move_angles().clear();
    unit_bodies().clear();
    trigger_system.clear();
    // Hands out a copy, so a change to the map shows only at the next lookup. Returning false
    // stands for a unit that no longer exists; erasing an entry is how a test removes a shooter.
    items_imports.shot_unit = [](int32_t unit, ShotUnit& out) {
      const auto it = shot_units().find(unit);
      if (it == shot_units().end()) return false;
      out = it->second;
      return true;
    };
    // An actor that is no unit's body answers 0, so the tests number their units from 1.
    items_imports.unit_of_actor = [](const Actor& a) {
      const auto it = unit_bodies().find(&a);
      return it == unit_bodies().end() ? 0 : it->second;
    };
    items_imports.random_aim_error = [](int32_t) { return AIM_ERROR; };
    items_imports.set_move_angle = [](int32_t unit, float degrees) { move_angles()[unit] = degrees; };
    world_imports.item_actor = [](int32_t recno) -> Actor* {
      const Item* item = item_array[recno];
      return item ? item->actor : nullptr;
    };
    // All kinds share the same figures except the trigger radius, which is 20 plus the kind: kind
    // 5 gets 25. This lets a test tell from a projectile whose parameters it received.
    for (int kind = 0; kind < PROJECTILE_KINDS; ++kind) {
      ProjectileParams& p = projectile_params[kind];
      p = ProjectileParams{};
      p.lifetime = 4000;
      p.range = 4000;
      p.mass = 1.0f;
      p.max_distance = 3000.0f;
      p.force = 900.0f;
      p.trigger_radius = float(20 + kind);
      p.average_speed = 2000.0f;
      p.gravity = 1.0f;
    }
    const std::vector<Line> parts = {{ItemInfo::PART_MODEL, "BOX", nullptr, 0},
                                     {ItemInfo::PART_MODEL, "BOX", nullptr, 0},
                                     {ItemInfo::PART_MODEL, "BOX", nullptr, 0}};
    arrow_type = add_type("ARROW", 0, 13, "BOX", parts);
    ball_type = add_type("CANNON_BALL", 0, 19, "BOX", parts);
    bow_type = add_type("BOW", 0, 11, nullptr);
    // The bow's 150 is a percentage applied to the kind's range: 4000 * 150 / 100 gives the 6000
    // that the range test expects.
    ItemInfo& bow = *item_res.get(bow_type);
    bow.main_effect = UnitEquipment::RANGE_DISTANCE;
    bow.main_effect_base = 150;
    target_type = add_type("CRATE", ItemArray::CLASS_BOX, 30, "BOX", parts);
    // The clock must not start at 0, because a launch time of 0 means that the projectile is still
    // waiting.
    frame_clock.game_ms = 10000;
  }
  void TearDown() override {
    // Projectiles refer to items and bodies by record number, so they are dropped before the base
    // fixture takes down what it set up.
    throw_item_array.deinit();
    trigger_system.clear();
    for (int kind = 0; kind < PROJECTILE_KINDS; ++kind) projectile_params[kind] = ProjectileParams{};
    shot_units().clear();
    ItemModelTest::TearDown();
  }

  // An archer at the origin facing +x, with arrows and (when asked) a bow giving 150 % range.
  ShotUnit& add_shooter(int32_t recno, bool bow = true) {
    auto eq = std::make_unique<UnitEquipment>();
    eq->set_ammo_slot(arrow_type, 1, 20);
    if (bow) {
      eq->set_ranged_slot(bow_type, 1, 1);
      // In mode 2 the ranged weapon counts. In mode 0 nothing in the hands does, and the bow's
      // percentage would be lost.
      eq->set_hand_mode(2);
    }
    // Calling this again for the same number reuses the entry: the equipment is replaced, but
    // fields not set here, such as the target, keep their values. References to entries stay valid
    // when other units are added, as std::map does not move its elements.
    ShotUnit& u = shot_units()[recno];
    u.equipment = eq.get();
    u.type_name = "ARCHER";
    u.height = 100.0f;
    // Differs from the arrow type in the ammunition slot, so a test can see which of the two
    // sources a projectile's item came from.
    u.ammo_item = ball_type;
    u.nation = 1;
    // Moving the unique_ptr into the vector leaves the equipment where it is, so the raw pointer
    // stored in the unit stays valid.
    equipment.push_back(std::move(eq));
    return u;
  }
  // A unit standing at the point, with a body actor the projectile can strike.
  ShotUnit& add_target_unit(int32_t recno, const D3DVECTOR& at) {
    ShotUnit& u = shot_units()[recno];
    u.position = at;
    u.height = 100.0f;
    // Each body is allocated on its own, so its address, the key in unit_bodies(), survives growth
    // of the vector.
    bodies.push_back(std::make_unique<Actor>());
    Actor* body = bodies.back().get();
    body->kind = SceneActor::KIND_UNIT;
    u.actor = nullptr;  // the shooter's frame is not read for a struck unit
    unit_bodies()[body] = recno;
    body_of[recno] = body;
    return u;
  }
  // A crate in the modifier list at the point.
  int32_t add_crate(const D3DVECTOR& at, int16_t update_number) {
    const int32_t recno = item_array.create(target_type);
    Item* crate = item_array[recno];
    crate->set_position(at.x, at.y, at.z);
    crate->enter_world();
    // Triggers name a struck item by this number, while ThrowItem::struck holds its record number.
    // The hit test uses 6 here and expects 6 as the victim.
    crate->update_number = update_number;
    return recno;
  }
  // Dereferences without a check, so the record must exist. Where a removal is expected, the tests
  // index throw_item_array directly and compare with nullptr.
  ThrowItem& projectile(int32_t recno) { return *throw_item_array[recno]; }

  int16_t arrow_type = 0, ball_type = 0, bow_type = 0, target_type = 0;
  // Owns the equipment and, in the next vector, the bodies to which the maps hold only raw
  // pointers. Both keep everything added until the fixture is destroyed, even after a unit's entry
  // is replaced.
  std::vector<std::unique_ptr<UnitEquipment>> equipment;
  std::vector<std::unique_ptr<Actor>> bodies;
  std::map<int32_t, Actor*> body_of;
};

// Codes 13 to 15 and 16 to 18 select kinds 0 to 2 in the same order, 19 and 20 select kinds 5 and
// 4, and codes 12 and 0 end up as kind 0.
TEST_F(ThrowItemTest, TheAmmunitionCodeSelectsTheKindItsBodyAndItsActorsOwnerKind) {
  const struct {
    int32_t code, kind, collision_kind, owner_kind;
  } rows[] = {{13, 0, 2, 6}, {16, 0, 2, 6},  {14, 1, 3, 7}, {17, 1, 3, 7}, {15, 2, 4, 8},
              {18, 2, 4, 8}, {19, 5, 18, 9}, {20, 4, 5, 9}, {12, 0, 2, 6}, {0, 0, 2, 6}};
  add_shooter(1);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.code);
    const int32_t recno = throw_item_array.add(1, r.code);
    ASSERT_NE(recno, 0);
    const ThrowItem& t = projectile(recno);
    EXPECT_EQ(t.kind, r.kind);
    EXPECT_EQ(t.recno, uint32_t(recno));
    EXPECT_EQ(t.launch_time, 0u);
    EXPECT_EQ(t.trigger_radius, float(20 + r.kind));
    const Item* item = item_array[t.item];
    ASSERT_NE(item, nullptr);
    // Arrows fly the ammunition slot's type, engines' shots the unit type's ammunition.
    EXPECT_EQ(item->item_type, r.kind <= 2 ? arrow_type : ball_type);
    EXPECT_EQ(item->part, 2);
    ASSERT_NE(item->actor, nullptr);
    EXPECT_EQ(item->actor->kind, r.owner_kind);
    // The actor points back at the projectile's record, so the record has to stay at its address
    // for as long as the actor lives.
    EXPECT_EQ(item->actor->owner, &t);
    const CollisionObject* body = physis_sys.get(t.collision);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->kind, r.collision_kind);
    // The body exists from the start but is not active; it gets a nonzero slot only at the launch.
    EXPECT_EQ(body->active_slot, 0);
    // The item's number is copied first because the reference t dies with the record. Deleting a
    // projectile must delete its item as well.
    const int32_t flying = t.item;
    throw_item_array.del(recno);
    EXPECT_EQ(item_array[flying], nullptr);
  }
}

TEST_F(ThrowItemTest, AnArrowsRangeIsTheKindsTimesTheShootersRangePercentage) {
  add_shooter(1, true);
  add_shooter(2, false);
  EXPECT_EQ(projectile(throw_item_array.add(1, 13)).range, 6000);
  // Without equipment that gives range an arrow has none; other kinds keep theirs.
  EXPECT_EQ(projectile(throw_item_array.add(2, 13)).range, 0);
  // Only the arrow's range is scaled: the same shooter without a bow has 0 percent, giving an
  // arrow 0 but leaving kind 5 its full 4000.
  EXPECT_EQ(projectile(throw_item_array.add(2, 19)).range, 4000);
}

TEST_F(ThrowItemTest, AKindThatCannotFlyIsNotMade) {
  add_shooter(1);
  projectile_params[0].lifetime = 0;
  EXPECT_EQ(throw_item_array.add(1, 13), 0);
  // The lifetime is put back so that the second refusal can come only from the zero speed.
  projectile_params[0].lifetime = 4000;
  projectile_params[0].average_speed = 0.0f;
  EXPECT_EQ(throw_item_array.add(1, 13), 0);
  EXPECT_EQ(throw_item_array.size(), 0);
}

TEST_F(ThrowItemTest, AnArrowFliesAlongItsDirectionAndTurnsItsShooter) {
  add_shooter(1);
  const int32_t a = throw_item_array.add(1, 13);
  const int32_t b = throw_item_array.add(1, 13);
  add_shooter(2);
  const int32_t other = throw_item_array.add(2, 13);
  const D3DVECTOR dir{0.0f, 1.0f, 0.0f};
  // Shooter 1 has no target here, so the shots follow the given direction rather than an aim.
  throw_item_array.launch_pending(1, 0, dir, D3DVECTOR{0.0f, 0.0f, 50.0f});
  // Both waiting arrows of the shooter leave together; the other shooter's waits.
  for (int32_t recno : {a, b}) {
    const ThrowItem& t = projectile(recno);
    EXPECT_EQ(t.launch_time, 10000u);
    // The launch point keeps only x and y. The height of 50 goes to the item's position, checked
    // below.
    EXPECT_EQ(t.launch_point.z, 0.0f);
    const CollisionObject* body = physis_sys.get(t.collision);
    ASSERT_NE(body, nullptr);
    EXPECT_NE(body->active_slot, 0);
    // The impulse is the unit direction times the kind's force of 900, and it lasts 100 ms from
    // the launch at 10000.
    EXPECT_EQ(body->current.impulse.vector, (D3DVECTOR{0.0f, 900.0f, 0.0f}));
    EXPECT_EQ(body->current.impulse.end, 10100u);
    const Item* item = item_array[t.item];
    EXPECT_EQ(item->position.z, 50.0f);
    EXPECT_NEAR(item->get_heading(), float(std::numbers::pi / 2), 1e-5f);
    EXPECT_NE(t.trail, nullptr);
  }
  EXPECT_EQ(projectile(other).launch_time, 0u);
  // The shooter is turned in degrees, while the item's heading above is in radians: the direction
  // +y is 90 and pi / 2.
  EXPECT_NEAR(move_angles()[1], 90.0f, 1e-4f);
  // A launched projectile is not launched again.
  frame_clock.game_ms = 12000;
  throw_item_array.launch_pending(1, 0, dir, D3DVECTOR{0.0f, 0.0f, 0.0f});
  EXPECT_EQ(projectile(a).launch_time, 10000u);
}

// A shot is launched by its shooter's update and the projectiles' pass follows in the same frame,
// before the bodies move: the launched body is not at rest, or the pass would end it unflown.
TEST_F(ThrowItemTest, AShotOutlivesThePassOfTheFrameItWasLaunchedIn) {
  for (const int32_t code : {13, 14, 15, 19}) {
    SCOPED_TRACE(code);
    add_shooter(1);
    const int32_t recno = throw_item_array.add(1, code);
    ASSERT_GT(recno, 0);
    throw_item_array.launch_pending(1, 0, D3DVECTOR{1.0f, 0.0f, 0.0f}, D3DVECTOR{0.0f, 0.0f, 50.0f});
    ASSERT_NE(projectile(recno).launch_time, 0u);
    ASSERT_EQ(projectile(recno).dead, 0);
    // The clock has not advanced and no physics step has run, so only the state left by the launch
    // decides whether the shot survives.
    throw_item_array.process();
    EXPECT_NE(throw_item_array[recno], nullptr);
    throw_item_array.deinit();
  }
}

TEST_F(ThrowItemTest, AimedShotsTurnTheirShooterButAnAutobowAndCorrectTheirFacing) {
  const struct {
    const char* type_name;
    D3DVECTOR target;  // the target unit's position; the shooter faces +x
    bool turned;
    bool corrected;  // aimed where the shooter faces instead
  } rows[] = {
      {"ARCHER", {1000.0f, 0.0f, 0.0f}, true, false},
      {"AUTOBOW", {1000.0f, 0.0f, 0.0f}, false, false},
      {"AUTOBOW2", {1000.0f, 0.0f, 0.0f}, false, false},
      // Behind the shooter and far: the shot goes ahead, as far as the target is.
      {"ARCHER", {-1000.0f, 0.0f, 0.0f}, true, true},
      // Behind but close: no correction.
      {"ARCHER", {-200.0f, 0.0f, 0.0f}, true, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.type_name << " " << r.target.x);
    move_angles().clear();
    ShotUnit& u = add_shooter(1);
    u.type_name = r.type_name;
    u.target_unit = 2;
    add_target_unit(2, r.target);
    const int32_t recno = throw_item_array.add(1, 14);
    throw_item_array.launch_pending(1, 0, D3DVECTOR{1.0f, 0.0f, 0.0f}, D3DVECTOR{0.0f, 0.0f, 0.0f});
    const CollisionObject* body = physis_sys.get(projectile(recno).collision);
    ASSERT_NE(body, nullptr);
    const D3DVECTOR m = body->current.impulse.vector;
    EXPECT_EQ(move_angles().count(1) == 1, r.turned);
    const bool ahead = m.x > 0.0f;
    const bool toward_target = (m.x > 0.0f) == (r.target.x > 0.0f);
    // Corrected means that the shot flies ahead although the target is behind. With the target at
    // x = -1000 and a positive impulse, ahead is true and toward_target false; at x = -200 the
    // impulse is negative, so ahead is false.
    EXPECT_EQ(ahead && !toward_target, r.corrected);
    if (!r.corrected) {
      EXPECT_TRUE(toward_target);
    }
    // Far shots carry the aiming error sideways.
    const bool far = std::fabs(r.target.x) > 300.0f;
    // The y component must be exactly 0 for the target at 200 and nonzero for those at 1000,
    // including the corrected shot. All targets lie on the x axis, so any y comes from the aiming
    // error.
    EXPECT_EQ(m.y != 0.0f, far);
    throw_item_array.deinit();
  }
}

TEST_F(ThrowItemTest, AnEnginesShotLeavesFromItsMuzzleAtTheTargetsMiddle) {
  ShotUnit& u = add_shooter(1);
  u.type_kind = ShotUnit::KIND_CANNON;
  Actor engine;
  // The muzzle offsets are taken along this frame's axes. The frame is left as constructed, so
  // they come out directly as x and y.
  Frame frame;
  engine.frame = &frame;
  u.actor = &engine;
  u.position = D3DVECTOR{0.0f, 0.0f, 0.0f};
  const int32_t crate = add_crate(D3DVECTOR{2000.0f, 0.0f, 0.0f}, 3);
  u.target_item = crate;
  const int32_t recno = throw_item_array.add(1, 19);
  throw_item_array.launch_pending(1, 0, D3DVECTOR{1.0f, 0.0f, 0.0f}, D3DVECTOR{0.0f, 0.0f, 0.0f});
  const ThrowItem& t = projectile(recno);
  // The muzzle: 68.695 along the engine's first axis, 12 along its second, 10.122 up.
  EXPECT_NEAR(t.launch_point.x, 68.695f, 1e-3f);
  EXPECT_NEAR(t.launch_point.y, 12.0f, 1e-3f);
  EXPECT_NEAR(item_array[t.item]->position.z, 10.122f, 1e-3f);
  const CollisionObject* body = physis_sys.get(t.collision);
  ASSERT_NE(body, nullptr);
  // An engine's impulse lasts 1 ms, against 100 ms for an arrow.
  EXPECT_EQ(body->current.impulse.end, 10001u);
  const D3DVECTOR from{68.695f, 12.0f, 10.122f};
  D3DVECTOR aim;
  item_array[crate]->get_position(aim);
  const Actor* box = item_array[crate]->actor;
  ASSERT_NE(box, nullptr);
  // The aim is raised by half the height of the crate's box, so the shot goes for its middle
  // rather than its position.
  aim.z += box->shape_kind == Actor::SHAPE_BOX ? (box->box.max.z - box->box.min.z) / 2.0f : 0.0f;
  // The arguments repeat the figures SetUp gives each kind, among them the distance of 3000, speed
  // of 2000, force of 900 and lifetime of 4000. A change there must be made here too.
  const D3DVECTOR want =
      ballistic_velocity(from, aim, 1.0f, 3000.0f, 0.0f, 2000.0f, 1.0f, 0.1f, 900.0f, 4000);
  if (box->shape_kind == Actor::SHAPE_BOX) {
    EXPECT_NEAR(body->current.impulse.vector.x, want.x, 1e-2f);
    EXPECT_NEAR(body->current.impulse.vector.z, want.z, 1e-2f);
  }
  // The frame is declared after the engine and so destroyed before it; clearing the pointer keeps
  // the engine from holding a dead frame.
  engine.frame = nullptr;
}

// Every hit a projectile raises: type, target kind, target, position and radius, in order.
struct Raised {
  uint32_t type, target_kind;
  // 0 where the trigger covers an area and names no single victim.
  int16_t target;
  D3DVECTOR at;
  float radius;
};

void expect_triggers(const std::vector<Raised>& want) {
  // A wrong count must stop the comparison before it indexes missing triggers. The ASSERT leaves
  // only this helper; the calling test goes on.
  ASSERT_EQ(trigger_system.count(), int(want.size()));
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    // Trigger records are numbered from 1, the expected list from 0.
    const Trigger* t = trigger_system[int(i) + 1];
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->type, want[i].type);
    EXPECT_EQ(t->target_category, want[i].target_kind);
    EXPECT_EQ(t->victim, want[i].target);
    EXPECT_EQ(t->source_kind, TriggerSystem::FROM_UNIT);
    EXPECT_EQ(t->source, 1);
    EXPECT_EQ(t->priority, 1);
    EXPECT_EQ(t->waiting, 1);
    // A hit starts and ends at the clock's current time, so the callers must leave the clock at
    // the 10000 set by SetUp.
    EXPECT_EQ(t->start_time, 10000u);
    EXPECT_EQ(t->end_time, 10000u);
    EXPECT_NEAR(t->position[0], want[i].at.x, 1e-3f);
    EXPECT_NEAR(t->position[1], want[i].at.y, 1e-3f);
    EXPECT_NEAR(t->position[2], want[i].at.z, 1e-3f);
    EXPECT_EQ(t->radius, want[i].radius);
  }
}

TEST_F(ThrowItemTest, EachHitRaisesItsTriggersInOrder) {
  constexpr uint32_t ARROW = TriggerSystem::ARROW_ATTACK, BLAST = TriggerSystem::EXPLOSIVE_ARROW_ATTACK,
                     STONE = TriggerSystem::STONE_ATTACK;
  constexpr uint32_t U = TriggerSystem::TO_UNITS, I = TriggerSystem::TO_ITEMS;
  const D3DVECTOR victim_at{500.0f, 40.0f, 0.0f}, crate_at{300.0f, -20.0f, 5.0f};
  const struct {
    int32_t code;
    bool on_unit;
    // Builds the expected list once the impact point and radius are known. Captureless lambdas
    // convert to this plain function pointer, so everything they need comes in as arguments.
    std::vector<Raised> (*want)(const D3DVECTOR& victim, const D3DVECTOR& crate, const D3DVECTOR& impact,
                                float r);
  } rows[] = {
      {13, true,
       [](const D3DVECTOR& v, const D3DVECTOR&, const D3DVECTOR&, float r) {
         return std::vector<Raised>{{ARROW, U, 2, v, r}};
       }},
      {14, false,
       [](const D3DVECTOR&, const D3DVECTOR& c, const D3DVECTOR&, float r) {
         return std::vector<Raised>{{ARROW, I, 6, c, r}};
       }},
      {15, true,
       [](const D3DVECTOR&, const D3DVECTOR&, const D3DVECTOR& p, float r) {
         // Plain arrows strike at the victim's position, but blasts and stones act at the impact
         // point. On a unit, a blast raises both area triggers first and the one for the struck
         // unit last.
         return std::vector<Raised>{{BLAST, U, 0, p, r}, {BLAST, I, 0, p, r}, {BLAST, U, 2, p, r}};
       }},
      {18, false,
       [](const D3DVECTOR&, const D3DVECTOR&, const D3DVECTOR& p, float r) {
         // On an item the order is reversed: the struck item comes first, then the area trigger
         // for items, then the one for units.
         return std::vector<Raised>{{BLAST, I, 6, p, r}, {BLAST, I, 0, p, r}, {BLAST, U, 0, p, r}};
       }},
      {19, true,
       [](const D3DVECTOR&, const D3DVECTOR&, const D3DVECTOR& p, float r) {
         return std::vector<Raised>{{STONE, U, 0, p, r}, {STONE, I, 0, p, r}};
       }},
      {20, false,
       [](const D3DVECTOR&, const D3DVECTOR&, const D3DVECTOR& p, float r) {
         // A stone names the item it struck, but for a struck unit, as in the row for code 19, it
         // raises only the two area triggers.
         return std::vector<Raised>{{STONE, I, 6, p, r}, {STONE, U, 0, p, r}, {STONE, I, 0, p, r}};
       }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.code << (r.on_unit ? " on a unit" : " on an item"));
    trigger_system.clear();
    add_shooter(1);
    add_target_unit(2, victim_at);
    const int32_t crate = add_crate(crate_at, 6);
    const int32_t recno = throw_item_array.add(1, r.code);
    ThrowItem& t = projectile(recno);
    // The projectile stands where it touches, below the unit's top.
    Item* flying = item_array[t.item];
    // A height of 50 is below the top of the target unit, which stands at 0 and is 100 tall. At
    // 100 or more the hit on the unit would raise nothing.
    flying->set_position(480.0f, 40.0f, 50.0f);
    D3DVECTOR impact;
    flying->actor->get_position(impact);
    if (r.on_unit) {
      Actor* body = body_of[2];
      Frame frame;
      body->frame = &frame;
      // The hit is reported by physics handle: it leads to the body's actor, which unit_of_actor
      // turns into unit 2.
      const int32_t handle = physis_sys.add(body, 1.0f, 11, 0, 0, 0);
      EXPECT_TRUE(t.on_hit_body(handle));
      EXPECT_EQ(t.struck, 2);
      physis_sys.remove(handle);
      // The actor outlives this block, so it must keep neither the removed body's number nor a
      // pointer to the local frame.
      body->collision = 0;
      body->frame = nullptr;
    } else {
      t.on_hit_item(crate);
      EXPECT_EQ(t.struck, crate);
    }
    EXPECT_EQ(t.dead, 1);
    expect_triggers(r.want(victim_at, crate_at, impact, t.trigger_radius));
    throw_item_array.deinit();
    // The crate belongs to the item array, not to the projectiles, so it has to be deleted
    // separately before the next row makes its own.
    item_array.del(crate);
  }
}

TEST_F(ThrowItemTest, ATouchAboveAUnitsTopRaisesNothingButEndsTheFlight) {
  add_shooter(1);
  add_target_unit(2, D3DVECTOR{500.0f, 0.0f, 0.0f});
  const int32_t recno = throw_item_array.add(1, 13);
  throw_item_array.launch_pending(1, 0, D3DVECTOR{1.0f, 0.0f, 0.0f}, D3DVECTOR{0.0f, 0.0f, 0.0f});
  ThrowItem& t = projectile(recno);
  // Exactly at the top, 0 + 100, already counts as above the unit.
  item_array[t.item]->set_position(500.0f, 0.0f, 100.0f);
  Actor* body = body_of[2];
  Frame frame;
  body->frame = &frame;
  const int32_t handle = physis_sys.add(body, 1.0f, 11, 0, 0, 0);
  EXPECT_TRUE(t.on_hit_body(handle));
  EXPECT_EQ(t.struck, 2);
  // The touch is recorded in struck, but the projectile is not dead yet. That is the difference
  // from a real hit, which sets both at once.
  EXPECT_EQ(t.dead, 0);
  EXPECT_EQ(trigger_system.count(), 0);
  // The recorded touch ends it at its next step; the pass after removes it.
  t.step();
  EXPECT_EQ(t.dead, 1);
  EXPECT_EQ(t.item, 0);
  throw_item_array.process();
  EXPECT_EQ(throw_item_array[recno], nullptr);
  physis_sys.remove(handle);
  body->collision = 0;
  body->frame = nullptr;
}

TEST_F(ThrowItemTest, ThePassEndsFlightsByItsRules) {
  const struct {
    const char* what;
    void (*change)(ThrowItem&);
    bool removed;
  } rows[] = {
      {"flying on", [](ThrowItem&) {}, false},
      {"dead", [](ThrowItem& t) { t.dead = 1; }, true},
      {"item gone", [](ThrowItem& t) { item_array.del(t.item); }, true},
      {"body gone", [](ThrowItem& t) { physis_sys.remove(t.collision); }, true},
      {"out of range",
       [](ThrowItem& t) {
         t.range = 10;
         item_array[t.item]->position.x = 11.0f;
       },
       true},
      {"at its range",
       [](ThrowItem& t) {
         t.range = 10;
         // A distance equal to the range is still allowed: 10 stays and 11 ends the flight. The
         // lifetime follows the same rule, with 4000 ms kept and 4001 ended.
         item_array[t.item]->position.x = 10.0f;
       },
       false},
      {"stopped", [](ThrowItem& t) { physis_sys.get(t.collision)->current.resting = 1; }, true},
      {"lifetime over", [](ThrowItem&) { frame_clock.game_ms = 10000 + 4001; }, true},
      {"lifetime reached", [](ThrowItem&) { frame_clock.game_ms = 10000 + 4000; }, false},
      // Launched 2 s before the clock wraps: launch + lifetime wraps, the elapsed time does not.
      {"just launched before the wrap",
       [](ThrowItem& t) {
         // 0xFFFFF830 is 2000 ms before the 32-bit wrap. Launch plus 4000 wraps to 2000, which is
         // below the current clock, so comparing against that sum would end a shot only 16 ms old.
         t.launch_time = 0xFFFFF830u;
         frame_clock.game_ms = 0xFFFFF840u;
       },
       false},
      {"across the wrap",
       [](ThrowItem& t) {
         t.launch_time = 0xFFFFF830u;
         // 2000 ms before the wrap and 1000 after it make 3000 elapsed, under the lifetime of
         // 4000.
         frame_clock.game_ms = 1000;
       },
       false},
      {"long across the wrap",
       [](ThrowItem& t) {
         t.launch_time = 0xFFFFF830u;
         // 2000 + 2500 makes 4500 elapsed, over the lifetime.
         frame_clock.game_ms = 2500;
       },
       true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    frame_clock.game_ms = 10000;
    add_shooter(1);
    const int32_t recno = throw_item_array.add(1, 13);
    throw_item_array.launch_pending(1, 0, D3DVECTOR{1.0f, 0.0f, 0.0f}, D3DVECTOR{0.0f, 0.0f, 0.0f});
    ThrowItem& t = projectile(recno);
    // Each row starts with a moving body, so that only the row that sets resting can end the
    // flight for that reason.
    physis_sys.get(t.collision)->current.resting = 0;
    r.change(t);
    throw_item_array.process();
    EXPECT_EQ(throw_item_array[recno] == nullptr, r.removed);
    throw_item_array.deinit();
  }
  // A waiting projectile is never ended by the pass.
  frame_clock.game_ms = 10000;
  const int32_t waiting = throw_item_array.add(1, 13);
  // Measured from a launch time of 0 the lifetime would be long over, so the pass has to treat 0
  // as waiting and not as a time.
  frame_clock.game_ms = 900000;
  throw_item_array.process();
  EXPECT_NE(throw_item_array[waiting], nullptr);
}

TEST_F(ThrowItemTest, PurgesDropTheProjectilesOfASceneAndOfForeignShooters) {
  add_shooter(1).nation = 1;
  add_shooter(2).nation = 2;
  const int32_t here = throw_item_array.add(1, 13);
  const int32_t there = throw_item_array.add(2, 13);
  item_array[projectile(here).item]->position = D3DVECTOR{50.0f, 50.0f, 0.0f};
  // x = 500 lies outside the scene's box, which spans 0 to 100, while the other projectile at 50
  // lies inside it.
  item_array[projectile(there).item]->position = D3DVECTOR{500.0f, 50.0f, 0.0f};
  WorldScene scene;
  scene.box = BBox{{0.0f, 0.0f, -100.0f}, {100.0f, 100.0f, 100.0f}};
  throw_item_array.purge_in_sector(scene);
  EXPECT_EQ(throw_item_array[here], nullptr);
  EXPECT_NE(throw_item_array[there], nullptr);
  throw_item_array.deinit();

  // A live nation keeps its own shooters' projectiles and those of shooters gone; a dead one keeps none.
  const int16_t live = 1;
  // The purge depends on whether the nation exists: this one is created, while live + 5, used
  // further down, never is and so counts as dead.
  ASSERT_NE(nation_array.create_empty(live), nullptr);
  add_shooter(1).nation = live;
  add_shooter(2).nation = int16_t(live + 1);
  const int32_t own = throw_item_array.add(1, 13);
  const int32_t foreign = throw_item_array.add(2, 13);
  add_shooter(3);
  const int32_t orphan = throw_item_array.add(3, 13);
  // The shooter had to exist for the projectile to be made; erasing it now makes the lookup fail.
  shot_units().erase(3);
  throw_item_array.purge_foreign(live);
  EXPECT_EQ(projectile(own).dead, 0);
  // This purge only marks the projectile dead and leaves the record in place for the next pass to
  // remove, unlike the purge by scene above, which frees it at once.
  EXPECT_EQ(projectile(foreign).dead, 1);
  EXPECT_EQ(projectile(orphan).dead, 0);
  throw_item_array.purge_foreign(int16_t(live + 5));
  EXPECT_EQ(projectile(own).dead, 1);
  EXPECT_EQ(projectile(orphan).dead, 1);
  throw_item_array.deinit();
  nation_array.deinit();
}

TEST_F(ThrowItemTest, TheStoredRecordKeepsItsOffsetsAndDropsItsHandles) {
  ThrowItem t;
  // The values are almost all different, so a field written at another's offset shows up in the
  // checks below.
  t.recno = 3;
  t.collision = 4;
  t.item = 5;
  t.kind = 2;
  t.sound_channel = 6;
  t.launch_time = 7000;
  t.launch_point = D3DVECTOR{1.5f, 2.5f, 9.0f};
  t.dead = 1;
  t.struck = 8;
  t.shooter = 9;
  t.shooter_collision = 10;
  t.lifetime = 11;
  t.range = 12;
  t.mass = 13.0f;
  t.max_distance = 14.0f;
  t.min_distance = 15.0f;
  t.trigger_radius = 16.0f;
  t.force = 17.0f;
  t.average_speed = 18.0f;
  t.gravity = 19.0f;
  t.window_start = 20;
  t.predicted_item = 23;
  t.trail = std::make_unique<WeaponTrail>();
  t.impact_done = 1;
  std::vector<uint8_t> bytes;
  t.write_record(bytes);
  ASSERT_EQ(bytes.size(), ThrowItem::RECORD_SIZE);
  const auto u32 = [&](size_t at) { return bytes::get_u32(bytes.data() + at); };
  const auto f32 = [&](size_t at) { return bytes::get_f32(bytes.data() + at); };
  EXPECT_EQ(u32(0), 3u);
  EXPECT_EQ(u32(4), 4u);
  EXPECT_EQ(u32(8), 5u);
  EXPECT_EQ(u32(12), 2u);
  EXPECT_EQ(u32(16), 6u);
  EXPECT_EQ(u32(20), 7000u);
  EXPECT_EQ(f32(24), 1.5f);
  EXPECT_EQ(f32(28), 2.5f);
  // The launch point's z of 9 is not stored; its place holds 0.
  EXPECT_EQ(f32(32), 0.0f);
  // The dead flag takes two bytes, so the four-byte fields after it start at 38 and are not
  // aligned to four.
  EXPECT_EQ(bytes::get_u16(bytes.data() + 36), 1u);
  EXPECT_EQ(u32(38), 8u);
  EXPECT_EQ(u32(42), 9u);
  EXPECT_EQ(u32(46), 10u);
  EXPECT_EQ(u32(50), 11u);
  EXPECT_EQ(u32(54), 12u);
  // Seven floats in a row, from the mass at 58 to the gravity at 58 + 4 * 6 = 82, hold 13 to 19.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(f32(58 + 4 * size_t(i)), 13.0f + float(i));
  EXPECT_EQ(u32(86), 20u);
  EXPECT_EQ(u32(98), 23u);
  EXPECT_EQ(u32(102), 1u);  // the trail's presence
  EXPECT_EQ(bytes::get_u16(bytes.data() + 106), 1u);

  ThrowItem back;
  ASSERT_TRUE(back.read_record(bytes.data()));
  // Collision handles, the struck target and the trail mean nothing after loading and are cleared.
  // The item and shooter are record numbers and are kept.
  EXPECT_EQ(back.collision, 0);
  EXPECT_EQ(back.struck, 0);
  EXPECT_EQ(back.shooter_collision, 0);
  EXPECT_EQ(back.trail, nullptr);
  EXPECT_EQ(back.item, 5);
  EXPECT_EQ(back.shooter, 9);
  EXPECT_EQ(back.launch_time, 7000u);
  EXPECT_EQ(back.gravity, 19.0f);
  // Byte 12 is the low byte of the kind. A kind of 6 makes the whole record unreadable.
  bytes[12] = 6;
  EXPECT_FALSE(back.read_record(bytes.data()));
}

TEST_F(ThrowItemTest, TheSavedArrayReadsBackToTheSameBytes) {
  add_shooter(1);
  const int32_t flying = throw_item_array.add(1, 13);
  const int32_t freed = throw_item_array.add(1, 13);
  const int32_t waiting = throw_item_array.add(1, 19);
  throw_item_array.launch_pending(1, 0, D3DVECTOR{1.0f, 0.0f, 0.0f}, D3DVECTOR{0.0f, 0.0f, 0.0f});
  // Leaves a gap between two live records, which must come back as an empty record so that the
  // later numbers do not shift.
  throw_item_array.del(freed);
  // The launch above took every waiting projectile of shooter 1, this one included, so it is set
  // back to waiting by hand.
  projectile(waiting).launch_time = 0;
  for (bool tagged : {false, true}) {
    SCOPED_TRACE(tagged);
    SaveWriter first(tagged);
    ASSERT_EQ(throw_item_array.write(first), 1);
    std::vector<uint8_t> saved = first.bytes();
    ThrowItemArray loaded;
    SaveReader r(saved.data(), saved.size(), tagged);
    ASSERT_EQ(loaded.read(r), 1) << r.error();
    EXPECT_EQ(loaded[freed], nullptr);
    ASSERT_NE(loaded[flying], nullptr);
    EXPECT_EQ(loaded[flying]->collision, 0);
    // These bytes may differ from the first save, which still held the live handles, so the
    // comparison is made between the second and third saves.
    SaveWriter again(tagged);
    ASSERT_EQ(loaded.write(again), 1);
    // The handles were cleared on reading; a second round keeps the bytes.
    ThrowItemArray twice;
    SaveReader r2(again.bytes().data(), again.bytes().size(), tagged);
    ASSERT_EQ(twice.read(r2), 1);
    SaveWriter third(tagged);
    twice.write(third);
    EXPECT_EQ(third.bytes(), again.bytes());
    // The flying record ends at the first pass (no body); the waiting one stays.
    frame_clock.game_ms = 10500;
    twice.process();
    EXPECT_EQ(twice[flying], nullptr);
    EXPECT_NE(twice[waiting], nullptr);
    twice.deinit();
    loaded.deinit();
  }
}

}  // namespace
