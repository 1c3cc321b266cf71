/*
 * Checks how a body's movement and a box's turn are tested against a list of neighbours. A Body
 * ties a frame, an actor and a collision object together, and as() turns it into the neighbour
 * entry that the calls take. first_contact() returns the handle of the neighbour met and the
 * fraction of the move at which it happens; turn_blocked() returns whether a turn is stopped and
 * may push units aside. Both leave their result in the contact fields of the moving object, so the
 * tests read these as well. The moving actor needs a sector before a movement is examined at all.
 */
#include "physics/contact_context.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "engine3d/frame.h"
#include "engine3d/scene_sector.h"
#include "foundation/frame_clock.h"
#include "models/actor.h"
#include "physics/collision_object.h"
#include "tests/platform_v3d/v3d_test_env.h"

namespace {

// A body with its actor and frame: a cylinder of radius 10 and height 40 standing on its position
// unless shaped otherwise.
struct Body {
  // The actor points to this frame and the object points to this actor, so a Body must stay where
  // it was built: a copy would still point into the original.
  Frame frame;
  Actor actor;
  CollisionObject object;

  // The same handle goes into the actor and the object, and it is the number the tests expect back
  // from first_contact().
  Body(int32_t handle, int32_t actor_kind, D3DVECTOR at, int32_t body_kind = 0) {
    matrix_translation(frame.local, at);
    actor.frame = &frame;
    actor.kind = actor_kind;
    actor.collision = handle;
    shape_cylinder(10.0f, 40.0f);
    object.handle = handle;
    object.kind = body_kind;
    object.actor = &actor;
  }
  // The frame and the sector do not belong to the actor, so both pointers are dropped before the
  // members are destroyed.
  ~Body() {
    actor.frame = nullptr;
    actor.sector = nullptr;
  }
  // The cylinder stands on its position, so its centre lies at half its height. Radius 10 and
  // height 40 give a centre at 20 and extents of 10, 10 and 20, which are half sizes.
  void shape_cylinder(float r, float h) {
    actor.shape_kind = Actor::SHAPE_CYLINDER;
    actor.cylinder[2] = h / 2.0f;
    actor.cylinder[3] = r;
    actor.cylinder[4] = h;
    object.extents = {r, r, h / 2.0f};
  }
  // The box need not be centred on its position, so each extent takes the side that reaches
  // further: from -3 to 5 along x gives 5.
  void shape_box(D3DVECTOR min, D3DVECTOR max) {
    actor.shape_kind = Actor::SHAPE_BOX;
    actor.box.min = min;
    actor.box.max = max;
    object.extents = {std::fmax(-min.x, max.x), std::fmax(-min.y, max.y), std::fmax(-min.z, max.z)};
  }
  // The position is copied at the time of the call, while actor and body are only pointed to. The
  // Body must outlive the entry, and the tests set the remaining fields themselves where they
  // matter.
  ContactNeighbour as(ContactNeighbour::Source source) {
    ContactNeighbour n;
    n.source = source;
    n.actor = &actor;
    n.body = &object;
    D3DVECTOR p;
    actor.get_position(p);
    n.x = p.x;
    n.y = p.y;
    return n;
  }
};

class FirstContactTest : public ::testing::Test {
 protected:
  SceneSector sector;
  Body mover{1, Actor::KIND_UNIT, {0, 0, 0}};
  FirstContactTest() { mover.actor.sector = &sector; }
  ContactContext contacts;
};

// A move of 0.005 counts as standing still: nothing is reported although the bodies touch, and the
// old contact fields are cleared. A move of 0.02 is examined, and since the distance of 20 equals
// both radii together, the contact comes at fraction 0.
TEST_F(FirstContactTest, StandingStillIsNoMovement) {
  Body other(2, Actor::KIND_UNIT, {20, 0, 0});  // touching
  const ContactNeighbour list[] = {other.as(ContactNeighbour::UNIT)};
  mover.object.contact = 1;
  mover.object.contact_handle = 9;
  float t = -1.0f;
  EXPECT_EQ(contacts.first_contact(mover.object, {0, 0, 0.005f}, t, list), 0);
  EXPECT_EQ(mover.object.contact, 0);
  EXPECT_EQ(mover.object.contact_handle, 0);
  EXPECT_EQ(contacts.first_contact(mover.object, {0, 0, 0.02f}, t, list), 2);
  EXPECT_EQ(t, 0.0f);
  EXPECT_EQ(mover.object.contact, 1);
  EXPECT_EQ(mover.object.contact_handle, 2);
}

// Unlike standing still, a mover without a sector leaves everything alone: the old contact fields
// and the caller's t keep their values, although the other body lies in the path.
TEST_F(FirstContactTest, OutsideEverySectorKeepsTheFlags) {
  Body other(2, Actor::KIND_UNIT, {30, 0, 0});
  const ContactNeighbour list[] = {other.as(ContactNeighbour::UNIT)};
  mover.actor.sector = nullptr;
  mover.object.contact = 1;
  mover.object.contact_handle = 9;
  float t = -1.0f;
  EXPECT_EQ(contacts.first_contact(mover.object, {50, 0, 0}, t, list), 0);
  EXPECT_EQ(mover.object.contact, 1);
  EXPECT_EQ(mover.object.contact_handle, 9);
  EXPECT_EQ(t, -1.0f);
}

// Every neighbour stands 40 away, leaving a gap of 20 that the move of 50 would close, so a result
// of 0 means it was passed over. An item that is met is returned and sets the contact flag, but
// contact_handle is filled in for units only.
TEST_F(FirstContactTest, WhichNeighboursAreExamined) {
  struct Case {
    const char* name;
    ContactNeighbour::Source source;
    int32_t actor_kind;
    int32_t body_kind;
    float x;
    int16_t type_code;
    bool world_object;
    int32_t expected_handle;
    int32_t expected_contact_handle;
  };
  const Case cases[] = {
      {"unit body in the way", ContactNeighbour::UNIT, Actor::KIND_UNIT, 0, 40, 0, true, 2, 2},
      {"arrow body", ContactNeighbour::UNIT, Actor::KIND_UNIT, CollisionObject::KIND_ARROW, 40, 0, true, 0,
       0},
      {"cannon ball body", ContactNeighbour::ITEM, Actor::KIND_ITEM, CollisionObject::KIND_CANNON_BALL, 40, 0,
       true, 0, 0},
      {"item in the way", ContactNeighbour::ITEM, Actor::KIND_ITEM, 0, 40, 3, true, 2, 0},
      {"item of a type without a body", ContactNeighbour::ITEM, Actor::KIND_ITEM, 0, 40, 9, true, 0, 0},
      {"item without a world object", ContactNeighbour::ITEM, Actor::KIND_ITEM, 0, 40, 3, false, 0, 0},
      {"heavy item against a unit body", ContactNeighbour::ITEM, Actor::KIND_ITEM, 20, 40, 3, true, 0, 0},
      {"heavy item's stack", ContactNeighbour::STACK, Actor::KIND_ITEM, 20, 40, 3, false, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Body other(2, c.actor_kind, {c.x, 0, 0}, c.body_kind);
    ContactNeighbour n = other.as(c.source);
    n.type_code = c.type_code;
    n.world_object = c.world_object;
    const ContactNeighbour list[] = {n};
    float t = -1.0f;
    EXPECT_EQ(contacts.first_contact(mover.object, {50, 0, 0}, t, list), c.expected_handle);
    EXPECT_EQ(mover.object.contact, c.expected_handle != 0 ? 1 : 0);
    EXPECT_EQ(mover.object.contact_handle, c.expected_contact_handle);
  }
}

TEST_F(FirstContactTest, ItemsWithinReachOfAThousandUnits) {
  // A long thin wall item whose position lies far from its shape: only the position's distance counts.
  for (float x : {999.0f, 1001.0f}) {
    Body wall(2, Actor::KIND_ITEM, {x, 0, 0});
    // Relative to its position the wall begins at -x + 15, so it stands at 15 to 30 in the world
    // for both values of x. The mover's edge goes from 10 to 20 and would meet it each time; only
    // the position at 1001 rules it out.
    wall.shape_box({-x + 15, -500, 0}, {-x + 30, 500, 50});
    ContactNeighbour n = wall.as(ContactNeighbour::ITEM);
    n.type_code = 3;
    const ContactNeighbour list[] = {n};
    float t = -1.0f;
    EXPECT_EQ(contacts.first_contact(mover.object, {10, 0, 0}, t, list), x < 1000 ? 2 : 0) << x;
  }
}

TEST_F(FirstContactTest, UnitBodyStartingInContactShrinksBoundedly) {
  Body other(2, Actor::KIND_UNIT, {15, 0, 0});  // overlapping
  const ContactNeighbour list[] = {other.as(ContactNeighbour::UNIT)};
  float t = -1.0f;
  ASSERT_EQ(contacts.first_contact(mover.object, {1, 0, 0}, t, list), 2);
  EXPECT_EQ(t, 0.0f);
  // Starting in contact with a unit takes 0.005 off the radius and the height, so that bodies
  // stuck together can come free.
  EXPECT_FLOAT_EQ(mover.actor.cylinder[3], 10.0f - 0.005f);
  EXPECT_FLOAT_EQ(mover.actor.cylinder[4], 40.0f - 0.005f);
  // However often it starts in contact, it keeps nine tenths of its size.
  for (int i = 0; i < 2000; ++i) contacts.first_contact(mover.object, {1, 0, 0}, t, list);
  // 2000 further steps of 0.005 would take 10 off and leave no radius at all, so the lower limit
  // must have stopped them. At radius 9 the bodies still overlap, 9 + 10 against a distance of 15,
  // which keeps every call starting in contact.
  EXPECT_GE(mover.actor.cylinder[3], 9.0f);
  EXPECT_LT(mover.actor.cylinder[3], 9.01f);
  EXPECT_GE(mover.actor.cylinder[4], 36.0f);
  // A box body after an item neighbour stays as it is.
  Body crate(3, Actor::KIND_ITEM, {15, 0, 0});
  ContactNeighbour n = crate.as(ContactNeighbour::ITEM);
  n.type_code = 3;
  const ContactNeighbour items[] = {n};
  mover.shape_box({-10, -10, 0}, {10, 10, 40});
  ASSERT_EQ(contacts.first_contact(mover.object, {1, 0, 0}, t, items), 3);
  EXPECT_EQ(mover.actor.box.min.x, -10.0f);
  ASSERT_EQ(contacts.first_contact(mover.object, {1, 0, 0}, t, list), 2);
  EXPECT_FLOAT_EQ(mover.actor.box.min.x, -10.0f + 0.005f);
  EXPECT_FLOAT_EQ(mover.actor.box.max.z, 40.0f - 0.005f);
}

TEST_F(FirstContactTest, CrewMetByAProjectileKeepsItsShape) {
  // An arrow meets a siege engine's crew as a cylinder; the crew's box shape comes back afterwards,
  // whether the arrow hits or misses.
  Body arrow(5, Actor::KIND_PROJECTILE_FIRST, {0, 0, 20}, CollisionObject::KIND_ARROW);
  arrow.actor.sector = &sector;
  arrow.actor.shape_kind = Actor::SHAPE_SPHERE;
  arrow.actor.sphere[3] = 1.0f;
  Body crew(2, Actor::KIND_UNIT, {60, 0, 0});
  crew.shape_box({-10, -10, 0}, {10, 10, 40});
  crew.actor.shape_kind = Actor::SHAPE_BOX;
  ContactNeighbour n = crew.as(ContactNeighbour::UNIT);
  // This flag makes the crew count as a cylinder for the length of the call. The shape belongs to
  // the shared actor, so it has to be put back on every way out, including a miss.
  n.crews_engine = true;
  const ContactNeighbour list[] = {n};
  float t = -1.0f;
  EXPECT_EQ(contacts.first_contact(arrow.object, {100, 0, 0}, t, list), 2);
  EXPECT_EQ(crew.actor.shape_kind, Actor::SHAPE_BOX);
  EXPECT_EQ(contacts.first_contact(arrow.object, {0, 100, 0}, t, list), 0);
  EXPECT_EQ(crew.actor.shape_kind, Actor::SHAPE_BOX);
  // As a cylinder (radius 10 around the crew's axis) the crew is met where a box would be too.
  EXPECT_EQ(contacts.first_contact(arrow.object, {100, 0, 0}, t, list), 2);
  EXPECT_NEAR(t, (60.0f - 10.0f - 1.0f) / 100.0f, 1e-5f);
}

class TurnBlockedTest : public ::testing::Test {
 protected:
  SceneSector sector;
  Body turner{1, 0, {0, 0, 0}};
  ContactContext contacts;
  TurnBlockedTest() {
    turner.actor.sector = &sector;
    // A long box along x: 100 by 10, turning about its centre.
    turner.shape_box({-50, -5, 0}, {50, 5, 20});
    // The clock is global and a push takes its start and duration from it, so fixed values make
    // both predictable.
    frame_clock.game_ms = 5000;
    frame_clock.game_elapsed_ms = 40;
  }
};

TEST_F(TurnBlockedTest, OnlyBoxesAreExamined) {
  Body unit(2, Actor::KIND_UNIT, {30, 20, 0});
  const ContactNeighbour list[] = {unit.as(ContactNeighbour::UNIT)};
  // The unit stands where a box turning by this angle would sweep over it, so the shape alone
  // accounts for the 0.
  for (int32_t shape : {Actor::SHAPE_POINT, Actor::SHAPE_SPHERE, Actor::SHAPE_CYLINDER}) {
    turner.actor.shape_kind = shape;
    EXPECT_EQ(contacts.turn_blocked(turner.object, 1.0f, 0, 0, list), 0);
  }
}

TEST_F(TurnBlockedTest, UnitsInTheSweepArePushedAsideUnlessPrisoners) {
  // A unit 30 along x and 20 to the side: a quarter turn sweeps the box's end through it.
  Body unit(2, Actor::KIND_UNIT, {30, 20, 0});
  const ContactNeighbour list[] = {unit.as(ContactNeighbour::UNIT)};
  // The angle is 45 degrees. The unit lies at about 34 degrees and 36 units from the centre, so
  // the box of half length 50 passes over it, though it is clear of it before the turn.
  EXPECT_EQ(contacts.turn_blocked(turner.object, std::numbers::pi_v<float> / 4, 0, 0, list), 1);
  EXPECT_EQ(turner.object.contact, 1);
  EXPECT_EQ(turner.object.contact_handle, 2);
  const TimedMotion& push = unit.object.current.push;
  // The push has length 25 and points from the turning centre to the unit: (30, 20) divided by its
  // length, the root of 1300, and multiplied by 25 gives about (20.8, 13.9).
  EXPECT_NEAR(push.vector.x, 25.0f * 30.0f / std::sqrt(1300.0f), 1e-3f);
  EXPECT_NEAR(push.vector.y, 25.0f * 20.0f / std::sqrt(1300.0f), 1e-3f);
  EXPECT_EQ(push.start, 5000u);
  // The push lasts for two frames of the 40 ms set in the fixture.
  EXPECT_EQ(push.remaining, 80.0f);

  // A prisoner blocks the turn but is not pushed.
  Body prisoner(3, Actor::KIND_UNIT, {30, 20, 0});
  ContactNeighbour n = prisoner.as(ContactNeighbour::UNIT);
  n.prisoner = true;
  const ContactNeighbour prisoners[] = {n};
  EXPECT_EQ(contacts.turn_blocked(turner.object, std::numbers::pi_v<float> / 4, 0, 0, prisoners), 1);
  EXPECT_TRUE(prisoner.object.current.push.is_idle());

  // Turning the other way sweeps the other side: free.
  Body fresh(4, Actor::KIND_UNIT, {30, 20, 0});
  const ContactNeighbour other_side[] = {fresh.as(ContactNeighbour::UNIT)};
  EXPECT_EQ(contacts.turn_blocked(turner.object, -std::numbers::pi_v<float> / 4, 0, 0, other_side), 0);
}

// An item cannot be pushed aside, so it stops the turn just by lying in the sweep; turning away
// from it stays free.
TEST_F(TurnBlockedTest, ItemsInTheSweepBlockAtOnce) {
  Body crate(2, Actor::KIND_ITEM, {30, 20, 0});
  crate.shape_box({-3, -3, 0}, {3, 3, 10});
  ContactNeighbour n = crate.as(ContactNeighbour::ITEM);
  n.type_code = 3;
  const ContactNeighbour list[] = {n};
  EXPECT_EQ(contacts.turn_blocked(turner.object, std::numbers::pi_v<float> / 4, 0, 0, list), 1);
  EXPECT_EQ(contacts.turn_blocked(turner.object, -std::numbers::pi_v<float> / 4, 0, 0, list), 0);
  // An item type without a body is never in the way.
  n.type_code = 10;
  // The earlier list holds a copy of the entry, so the changed type code only takes effect in a
  // new one.
  const ContactNeighbour bodiless[] = {n};
  EXPECT_EQ(contacts.turn_blocked(turner.object, std::numbers::pi_v<float> / 4, 0, 0, bodiless), 0);
}

}  // namespace
