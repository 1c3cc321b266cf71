// Mounts and carts on the combat fixture's soldiers (no bodies): who may ride which kind, the mount
// search's radius and order, the refusals of mounting, the thrown rider's horse turning see-through,
// carts boarded and their riders following the cart's turn.
#include <gtest/gtest.h>

#include "tests/units/combat_fixture.h"

namespace {

using combat_fixture::CombatTest;

// Adds ride and cart actions and three mount types to the combat fixture. As the soldiers have no
// bodies, set_mount cannot succeed here, and the tests of mounted units write the links between
// rider and horse themselves.
class UnitMountTest : public CombatTest {
 protected:
  void SetUp() override {
    CombatTest::SetUp();
    AnimGroupEntry e;
    // One entry is reused with a new action code each time; push_back stores a copy, so later
    // changes do not touch the earlier records.
    for (int16_t code : {act::CA_IDLE, act::CA_RUN, act::CA_WALK, act::H_DROP, act::WALK, act::RUN,
                         act::T_LEFT, act::T_RIGHT}) {
      e.action = code;
      group_.records.push_back(e);
    }
    horse_ = add_type("HORSE", UNIT_KIND_HORSE);
    // The elephant's kind is the plain number 3, the same number that picks its entry in a rider's
    // abilities.
    elephant_ = add_type("ELEPHANT", 3);
    cart_ = add_type("CART", UNIT_KIND_CART);
  }
  int16_t add_type(const char* name, int16_t kind) {
    UnitType t;
    std::snprintf(t.name, sizeof t.name, "%s", name);
    t.hit_points = 300;
    t.kind = kind;
    return int16_t(unit_res.add(std::move(t)));
  }
  int16_t horse_ = 0, elephant_ = 0, cart_ = 0;
};

// One unit serves all rows, so each row sets every input again. The dead rider and the cart rows
// have both abilities, which leaves death or the kind as the only cause of refusal.
TEST_F(UnitMountTest, WhoMayRideWhichKind) {
  Unit& u = make(1, 0, 0, 0);
  struct Case {
    const char* what;
    int32_t horse_ability, elephant_ability, hp;
    int16_t kind;
    bool can;
  } cases[] = {
      {"a horse with the ability", 1, 0, 100, UNIT_KIND_HORSE, true},
      {"a horse without it", 0, 1, 100, UNIT_KIND_HORSE, false},
      {"an elephant with the fourth value", 0, 1, 100, 3, true},
      {"a dead rider", 1, 1, 0, UNIT_KIND_HORSE, false},
      {"a cart is no mount", 1, 1, 100, UNIT_KIND_CART, false},
  };
  for (const Case& c : cases) {
    u.abilities[1] = c.horse_ability;
    u.abilities[3] = c.elephant_ability;
    u.hit_point = c.hp;
    // Without extra lives, zero hit points count as dead.
    u.extra_lives = 0;
    EXPECT_EQ(u.can_ride_kind(c.kind), c.can) << c.what;
  }
}

// The radius includes its edge: a horse at 71 is missed and the same horse at 70 is found. With
// horses at 70, 10 and 60 made in that order, the one at 60 wins because its record is the
// highest; once it cannot be ridden, the one at 10 is next.
TEST_F(UnitMountTest, TheMountSearchTakesTheFirstWithinItsRadius) {
  Unit& hero = make(1, 0, 0, 0);
  Unit& far = make(1, 71, 0, 0, horse_);
  EXPECT_EQ(hero.find_mount_near(UNIT_KIND_HORSE), 0);
  far.position.x = 70;
  EXPECT_EQ(hero.find_mount_near(UNIT_KIND_HORSE), far.recno);
  // The first from the top record down, not the nearest.
  Unit& near = make(1, 10, 0, 0, horse_);
  (void)near;
  Unit& later = make(1, 60, 0, 0, horse_);
  EXPECT_EQ(hero.find_mount_near(UNIT_KIND_HORSE), later.recno);
  later.can_be_ridden = 0;
  EXPECT_EQ(hero.find_mount_near(UNIT_KIND_HORSE), near.recno);
  Unit& big = make(1, 140, 0, 0, elephant_);
  EXPECT_EQ(hero.find_mount_near(3), big.recno);
  EXPECT_EQ(hero.find_mount_near(UNIT_KIND_CART), 0);
}

// A result of 0 is a refusal and 2 means there is no mount to take. The hero has the horse ability
// and the horse stands 40 away, so neither ability nor distance explains the last refusal, which
// must leave both links at 0.
TEST_F(UnitMountTest, MountingRefusals) {
  Unit& hero = make(1, 0, 0, 0);
  hero.abilities[1] = 1;
  Unit& horse = make(1, 40, 0, 0, horse_);
  EXPECT_EQ(hero.set_mount(hero.recno), 0);
  EXPECT_EQ(hero.set_mount(0), 2);            // on foot
  EXPECT_EQ(hero.set_mount(999), 2);          // no such mount
  EXPECT_EQ(hero.set_mount(horse.recno), 0);  // no body to ride with
  EXPECT_EQ(horse.rider_recno, 0);
  EXPECT_EQ(hero.horse_recno, 0);
}

TEST_F(UnitMountTest, AThrownRiderLeavesItsHorseSeeThroughFor3000Ms) {
  Unit& hero = make(1, 0, 0, 0);
  Unit& horse = make(1, 0, 0, 0, horse_);
  hero.horse_recno = horse.recno;
  hero.mount_state_a = 1;
  horse.rider_recno = hero.recno;
  // The call does more than translate the action: it returns H_DROP unchanged and also cuts the
  // link on both sides and starts the horse's timed state.
  EXPECT_EQ(hero.adjust_requested_action(act::H_DROP), act::H_DROP);
  EXPECT_EQ(hero.horse_recno, 0);
  EXPECT_EQ(hero.mount_state_a, 0);
  EXPECT_EQ(hero.mount_state_b, 1);
  EXPECT_EQ(horse.rider_recno, 0);
  EXPECT_EQ(horse.mount_state_c, 1);
  EXPECT_EQ(horse.mount_time, START_MS + 3000);
  // A dead rider dies instead of falling.
  hero.horse_recno = horse.recno;
  horse.rider_recno = hero.recno;
  hero.hit_point = 0;
  hero.extra_lives = 0;
  EXPECT_EQ(hero.adjust_requested_action(act::H_DROP), act::DIE);
  // Riding, the hits become the riding hits.
  Unit& rider = make(1, 0, 0, 0);
  rider.horse_recno = horse.recno;
  EXPECT_EQ(rider.adjust_requested_action(act::ATTACKED), act::H_HITED);
  EXPECT_EQ(rider.adjust_requested_action(act::RATTKED), act::H_RHITED);
}

// For ride_cart, 0 is a refusal, 2 means no such cart and 1 is success, which includes boarding
// the cart one already rides. Passing 0 gets off and also returns 1.
TEST_F(UnitMountTest, ACartTakesItsRiderAndTheRiderFollowsItsTurns) {
  Unit& cart = make(1, 0, 0, 0, cart_);
  Unit& rider = make(1, 0, 100, 0);
  EXPECT_EQ(rider.ride_cart(rider.recno), 0);
  EXPECT_EQ(rider.ride_cart(999), 2);
  ASSERT_EQ(rider.ride_cart(cart.recno), 1);
  EXPECT_EQ(cart.cart_rider_recno, rider.recno);
  EXPECT_EQ(rider.cart_recno, cart.recno);
  // Beside the cart on the side it stood: 80 along the cart's axis.
  EXPECT_NEAR(std::hypot(rider.position.x - cart.position.x, rider.position.y - cart.position.y), 80.0f,
              1e-3f);
  EXPECT_EQ(rider.ride_cart(cart.recno), 1);  // already on it
  // Stands as far from the cart as the first rider did, on the opposite side, so only the taken
  // seat can refuse it.
  Unit& other = make(1, 0, -100, 0);
  EXPECT_EQ(other.ride_cart(cart.recno), 0);  // one rider per cart

  struct Case {
    int16_t cart_action, rider_action;
  } cases[] = {{act::T_LEFT, act::CA_RUN},
               {act::T_RIGHT, act::CA_RUN},
               {act::RUN, act::CA_RUN},
               {act::WALK, act::CA_WALK},
               {act::IDLE, act::CA_IDLE}};
  for (const Case& c : cases) {
    // Three rows in a row expect CA_RUN, so without this reset a call that did nothing would pass
    // on the action left by the row before.
    rider.action = act::IDLE;
    cart.sync_cart_action(c.cart_action);
    EXPECT_EQ(rider.action, c.rider_action) << c.cart_action;
  }
  cart.facing = 1.0f;
  cart.move_angle = 57.0f;
  // The cart's turn is not pushed to the rider when the fields change; this call copies facing and
  // move_angle from the cart.
  rider.update_cart_ride();
  EXPECT_FLOAT_EQ(rider.facing, 1.0f);
  EXPECT_FLOAT_EQ(rider.move_angle, 57.0f);

  ASSERT_EQ(rider.ride_cart(0), 1);
  EXPECT_EQ(rider.cart_recno, 0);
  EXPECT_EQ(cart.cart_rider_recno, 0);
  EXPECT_EQ(cart.ai_controlled, 1);
}

}  // namespace

namespace {

// Deletes the rider in one pair and the ridden unit in the other, so the survivor's link is
// checked from both directions. A link left behind would name an empty record, or another unit if
// the record were used again.
TEST_F(UnitMountTest, RemovingAUnitReleasesBothSidesOfItsMountAndCart) {
  Unit& rider = make(1, 0, 0, 0);
  Unit& horse = make(1, 0, 0, 0, horse_);
  Unit& cart = make(1, 0, 0, 0, cart_);
  Unit& driver = make(1, 0, 0, 0);
  rider.horse_recno = horse.recno;
  horse.rider_recno = rider.recno;
  driver.cart_recno = cart.recno;
  cart.cart_rider_recno = driver.recno;
  // The numbers are copied while all units exist, so nothing has to be read through a reference to
  // a deleted unit.
  const int32_t h = horse.recno, c = cart.recno;
  unit_array.del(rider.recno);
  EXPECT_EQ(unit_array[h]->rider_recno, 0);
  unit_array.del(c);
  EXPECT_EQ(driver.cart_recno, 0);
  // The horse goes last, with its rider already deleted and its link at 0, so removal must also
  // cope with a mount that has no rider.
  unit_array.del(h);
}

}  // namespace
