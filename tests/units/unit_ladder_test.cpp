// Ladders on a ladder 220 high whose foot stands at the origin and whose front faces +x: finding
// one, getting on at the foot and the top with each hero's placement, the climbing steps, getting
// off, a ladder deleted under a climber, the item search ahead of the unit and saved links.
#include "units/unit_ladder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "data/item_res.h"
#include "foundation/frame_clock.h"
#include "items/gate.h"
#include "items/item_array.h"
#include "items/modify_item_array.h"
#include "models/actor.h"
#include "models/anim_def.h"
#include "physics/collision_object.h"
#include "physics/physis_sys.h"
#include "tests/support/test_imports.h"
#include "units/action_codes.h"
#include "units/anim_res.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_constants.h"
#include "units/unit_res.h"
#include "units/units_imports.h"

namespace {

using namespace act;

// Well above zero, so a climb_exit_time stamped from this clock cannot be mistaken for zero, which
// the test of a deleted ladder checks.
constexpr uint32_t LADDER_START_MS = 100000;
constexpr float PI = float(std::numbers::pi);

// The fixture runs the ladder code on the real global unit, item and physics arrays and replaces
// only imports. A test makes its units with make(), puts them on or near `ladder`, calls the
// climbing methods and lets finish() play the actions. The fixture owns the actors and the
// animation group, and units hold plain pointers to them, so the order in TearDown matters.
class UnitLadderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    use_test_imports();
    frame_clock = FrameClock{};
    frame_clock.game_ms = LADDER_START_MS;
    controlled = 0;
    left_common = 0;
    units_imports.controlled_unit = [] { return controlled; };
    units_imports.leave_common = [] { ++left_common; };
    // The order gives the indices the tests pass to make(): 0 SOLDIER, 1 KORLEM, 2 MIRVALD, 3
    // BRUL_DE_KOVS, 4 korlem. The last differs from KORLEM only in case, to show that a hero's
    // values go by the exact name.
    for (const char* name : {"SOLDIER", "KORLEM", "MIRVALD", "BRUL_DE_KOVS", "korlem"}) {
      UnitType t;
      std::snprintf(t.name, sizeof t.name, "%s", name);
      t.hit_points = 100;
      types.push_back(int16_t(unit_res.add(std::move(t))));
    }
    build_group();
    ladder_type = add_item_type(ladder::ITEM_CLASS, 220);
    ladder = add_item(ladder_type, D3DVECTOR{0, 0, 0});
  }
  void TearDown() override {
    // Record numbers start at 1 and a slot may be empty. The units let go of the actor and the
    // group here because the actors are destroyed before unit_array is cleared, and the pointers
    // would dangle by then.
    for (int32_t r = 1; r <= unit_array.size(); ++r)
      if (Unit* u = unit_array[r]) u->actor = nullptr, u->anim_group = nullptr;
    // The collision objects live in the global physis_sys, so they are removed by handle while the
    // actors that store the handles still exist. A handle of 0 means there is none.
    for (auto& a : actors)
      if (a->collision) physis_sys.remove(a->collision);
    actors.clear();
    unit_array.clear();
    item_array.deinit();
    modify_item_array.deinit();
    item_res.deinit();
    unit_res.deinit();
    animation_res.deinit();
    use_test_imports();
  }

  // Every climbing action and the idles, 500 ms each.
  void build_group() {
    // The group entry and the animation action are tied by their id: both get the same text, R01
    // to R15 in the order of the list. An action code missing from this list would have no
    // animation in the group.
    auto def = std::make_unique<AnimDef>();
    int i = 0;
    for (int16_t code : {IDLE, C_IDLE_A, C_IDLE_B, C_DN_AB, C_DN_BA, C_DN_CA, C_DN_CB, C_DN_AS, C_DN_SC,
                         C_UP_AB, C_UP_AC, C_UP_BA, C_UP_BC, C_UP_CS, C_UP_SA}) {
      AnimGroupEntry e;
      e.action = code;
      e.stance = 0;
      e.mood = 0;
      std::snprintf(e.action_id, sizeof e.action_id, "R%02d", ++i);
      AnimAction a{};
      std::snprintf(a.action_id, sizeof a.action_id, "%s", e.action_id);
      a.start = 0.0f;
      a.end = 500.0f;
      def->actions.push_back(a);
      group.records.push_back(e);
    }
    // The count is a field apart from the vector, so it is filled in by hand once the last action
    // is in.
    def->action_count = int32_t(def->actions.size());
    def->sort_actions();
    const int32_t n = animation_res.add();
    animation_res[n]->definition = std::move(def);
    // The index exists only after animation_res.add(), so the records get it in a second pass.
    // They share the one definition.
    for (AnimGroupEntry& e : group.records) e.anim_entry = n;
  }

  // The types made here share one name, the gates and the crate included. It is class_code that
  // makes an item a ladder, a gate or something else.
  static int16_t add_item_type(int16_t class_code, int16_t height) {
    ItemInfo t;
    t.class_code = class_code;
    t.name = "ITEM\\LADDER";
    t.height = height;
    return item_res.add(t);
  }
  static int32_t add_item(int16_t type, const D3DVECTOR& at) {
    const int32_t n = item_array.create(type);
    item_array[n]->position = at;
    return n;
  }

  // A unit of the type (index into `types`) with a body at the place, facing `facing`.
  Unit& make(size_t type, const D3DVECTOR& at, float facing) {
    Unit& u = *unit_array[unit_array.add(types[type])];
    u.anim_group = &group;
    u.action = IDLE;
    u.ai_controlled = 0;
    u.stance = 0;
    u.mood = 0;
    // The vector holds pointers, so it may grow with further units while the address kept in
    // u.actor stays valid.
    actors.push_back(std::make_unique<Actor>());
    Actor* a = actors.back().get();
    a->init();
    a->kind = Actor::KIND_UNIT;
    a->owner = &u;
    a->collision = physis_sys.objects.create(physis_sys, a, 1.0f, D3DVECTOR{10, 10, 40}, 6, 1);
    u.actor = a;
    u.set_position(at.x, at.y, at.z);
    u.set_facing(facing);
    return u;
  }
  // A body that is gone and one without an active slot both count as inactive. Getting on a ladder
  // must make this false and getting off must make it true again.
  static bool body_active(const Unit& u) {
    const CollisionObject* o = physis_sys.get(u.actor->collision);
    return o && o->active_slot != 0;
  }
  // Plays the current action to its end and one frame more.
  static void finish(Unit& u) {
    // Twelve frames of 50 ms are 600 ms, past the 500 ms an action lasts, so its end is handled
    // within the loop. Game and real time advance alike, with the elapsed times set to match.
    for (int i = 0; i < 12; ++i) {
      frame_clock.game_ms += 50;
      frame_clock.real_ms += 50;
      frame_clock.game_elapsed_ms = 50;
      frame_clock.elapsed_ms = 50;
      u.update_action();
    }
  }

  AnimGroup group;
  std::vector<std::unique_ptr<Actor>> actors;
  std::vector<int16_t> types;
  int16_t ladder_type = 0;
  int32_t ladder = 0;
  // The record number answered as the player's unit; 0 stands for none, since records start at 1.
  static inline int32_t controlled = 0;
  static inline int left_common = 0;
};

// The table gives the distance from the ladder and the height a unit is put at. At the foot the
// height is the ladder's own; at the top it is the ladder's height less two amounts that depend on
// the hero. A soldier at the top comes to 220 - 66.877 - 10.668 = 142.455. For MIRVALD the second
// amount also changes with the rungs: 3.097 at 220 high, which is 10 rungs of 22, and 2.949 at
// 242, which is 11.
TEST_F(UnitLadderTest, GettingOnPlacesEachHeroByHisValues) {
  struct Case {
    const char* what;
    size_t type;
    int16_t height;
    int32_t end;  // 1 at the foot, 0 at the top
    float distance, z;
    int16_t action;
  } cases[] = {
      {"a soldier at the foot", 0, 220, 1, 22.405f, 0.0f, C_UP_SA},
      {"KORLEM at the foot", 1, 220, 1, 33.754f, 0.0f, C_UP_SA},
      {"a type named korlem takes the default", 4, 220, 1, 22.405f, 0.0f, C_UP_SA},
      {"BRUL_DE_KOVS at the top, 10 rungs", 3, 220, 0, 22.761f, 220.0f - 85.0f - 1.638f, C_DN_SC},
      {"MIRVALD at the top, 10 rungs", 2, 220, 0, 22.761f, 220.0f - 83.589f - 3.097f, C_DN_SC},
      {"MIRVALD at the top, 11 rungs", 2, 242, 0, 22.761f, 242.0f - 83.589f - 2.949f, C_DN_SC},
      {"a soldier at the top", 0, 220, 0, 22.405f, 220.0f - 66.877f - 10.668f, C_DN_SC},
  };
  for (const Case& c : cases) {
    // The height belongs to the item type and not to the placed ladder, so the change reaches the
    // ladder already standing. It also lasts into the next case, which is why each case sets its
    // own.
    item_res.get(ladder_type)->height = c.height;
    // At the foot before the ladder facing it; at the top behind it facing away.
    Unit& u =
        c.end ? make(c.type, D3DVECTOR{60, 5, 0}, PI) : make(c.type, D3DVECTOR{-20, 0, float(c.height)}, 0);
    // The second argument is 1 to get on and 0 to get off. When getting on, the third is 1 for the
    // foot and 0 for the top. The foot cases start 5 to the side, so the check of y shows that the
    // unit is brought to the ladder's middle.
    ASSERT_EQ(u.place_at_item(ladder, 1, c.end), 1) << c.what;
    EXPECT_EQ(u.ladder_item, ladder) << c.what;
    EXPECT_NEAR(u.position.x, c.distance, 1e-3f) << c.what;
    EXPECT_NEAR(u.position.y, 0.0f, 1e-3f) << c.what;
    EXPECT_NEAR(u.position.z, c.z, 1e-3f) << c.what;
    // Compared exactly, since climb_reserved must hold the very height the unit was placed at and
    // not one worked out again.
    EXPECT_EQ(u.climb_reserved, u.position.z) << c.what;
    EXPECT_EQ(u.ladder_state, c.end ? 0 : 1) << c.what;
    EXPECT_EQ(u.action, c.action) << c.what;
    // Compared by the cosine, so that PI and -PI both pass as facing -x. The units at the top
    // started out facing +x, so they have been turned half round.
    EXPECT_NEAR(std::cos(u.get_facing()), -1.0f, 1e-5f) << c.what;  // turned to the ladder
    EXPECT_FALSE(body_active(u)) << c.what;
  }
}

// The units of earlier cases stay on the ladder while later ones try it. The one before the foot
// is still on when the one behind the top gets on, so a ladder in use does not turn others away.
TEST_F(UnitLadderTest, GettingOnNeedsTheRightSideAndFacing) {
  struct Case {
    const char* what;
    D3DVECTOR at;
    float facing;
    int32_t end;
    int32_t taken;
  } cases[] = {
      {"before the foot, facing it", {90, 0, 0}, PI, 1, 1},
      {"before the foot, facing away", {90, 0, 0}, 0, 1, 0},
      {"behind the foot, facing it", {-30, 0, 0}, 0.0f, 1, 0},
      {"behind the top, facing away from the wall", {-20, 0, 220}, 0.0f, 0, 1},
      {"behind the top, facing the ladder", {-20, 0, 220}, PI, 0, 0},
      {"before the top", {20, 0, 220}, 0.0f, 0, 0},
  };
  for (const Case& c : cases) {
    Unit& u = make(0, c.at, c.facing);
    EXPECT_EQ(u.place_at_item(ladder, 1, c.end), c.taken) << c.what;
    EXPECT_EQ(u.ladder_item, c.taken ? ladder : 0) << c.what;
  }
  // Already on a ladder, or a ladder that has gone: nothing taken.
  Unit& on = make(0, {60, 0, 0}, PI);
  ASSERT_EQ(on.place_at_item(ladder, 1, 1), 1);
  EXPECT_EQ(on.place_at_item(ladder, 1, 1), 0);
  Unit& late = make(0, {60, 0, 0}, PI);
  EXPECT_EQ(late.place_at_item(999, 1, 1), 0);
}

// The limit is 100 from either end and includes 100 itself. Half way up, both ends are 110 off, so
// nothing is found. Facing plays no part here: the unit 100 before the foot looks away from the
// ladder and still finds it.
TEST_F(UnitLadderTest, TheLadderNearTheUnitByItsFootOrTop) {
  struct Case {
    const char* what;
    D3DVECTOR at;
    int32_t found;
    int16_t at_foot;
  } cases[] = {
      {"100 from the foot", {100, 0, 0}, 1, 1},
      {"101 from the foot", {101, 0, 0}, 0, -1},
      {"beside the top", {-50, 0, 220}, 1, 0},
      {"half way up", {0, 0, 110}, 0, -1},
  };
  for (const Case& c : cases) {
    Unit& u = make(0, c.at, 0);
    // Starts at 7, which is none of the answers 1 (foot), 0 (top) and -1 (nothing found), so the
    // check also proves that the method writes the value when it finds nothing.
    int16_t at_foot = 7;
    EXPECT_EQ(u.find_interact_item_near(at_foot), c.found ? ladder : 0) << c.what;
    EXPECT_EQ(at_foot, c.at_foot) << c.what;
  }
}

// Going up, the distance left to the top decides between another rung (C_UP_AB, C_UP_BA) and the
// last step (C_UP_AC, C_UP_BC). A soldier at 110 has 220 - 110 = 110 left and takes the last step;
// at 109.9 he has 110.1 left and climbs a rung. For KORLEM the change lies between 99 and 100.
// Going down, a unit at the foot's height steps off with C_DN_AS whichever idle it is in.
TEST_F(UnitLadderTest, ClimbingStepsChooseTheirAction) {
  struct Case {
    const char* what;
    size_t type;
    float z;
    int16_t from;
    bool up;
    int16_t next;
  } cases[] = {
      {"a soldier 110 below the top climbs the last", 0, 110.0f, C_IDLE_A, true, C_UP_AC},
      {"a soldier just lower climbs a rung", 0, 109.9f, C_IDLE_A, true, C_UP_AB},
      {"the same from the other foot", 0, 110.0f, C_IDLE_B, true, C_UP_BC},
      {"a rung from the other foot", 0, 109.9f, C_IDLE_B, true, C_UP_BA},
      {"KORLEM 99 below the top", 1, 121.0f, C_IDLE_A, true, C_UP_AC},
      {"KORLEM 100 below the top", 1, 120.0f, C_IDLE_A, true, C_UP_AB},
      {"BRUL_DE_KOVS 99 below the top", 3, 121.0f, C_IDLE_B, true, C_UP_BC},
      {"no step up while a step runs", 0, 50.0f, C_UP_AB, true, C_UP_AB},
      {"at the foot's height, off even from C_IDLE_B", 0, 0.0f, C_IDLE_B, false, C_DN_AS},
      {"a rung down", 0, 44.0f, C_IDLE_A, false, C_DN_AB},
      {"a rung down from the other foot", 0, 44.0f, C_IDLE_B, false, C_DN_BA},
      {"no step down while a step runs", 0, 44.0f, C_DN_AB, false, C_DN_AB},
  };
  for (const Case& c : cases) {
    Unit& u = make(c.type, {22, 0, c.z}, PI);
    // The climb is set up by hand instead of through place_at_item, so that a case can choose any
    // height and action. A step is taken only from C_IDLE_A or C_IDLE_B; from a running step the
    // action stays as it was.
    u.ladder_item = ladder;
    u.action = c.from;
    u.action_is_new = 0;
    c.up ? u.climb_up_step() : u.climb_down_step();
    EXPECT_EQ(u.action, c.next) << c.what;
    // This holds in the cases where the step is refused as well as in those where it is taken.
    EXPECT_EQ(u.climb_reserved, c.z) << c.what;
  }
}

// When getting off, the third argument of place_at_item has another meaning than when getting on:
// 1 is the top, 2 the foot, and 0 sets the unit down at the foot's height. From (22, 150) as x and
// z, the top gives x = 22 - 45.201 = -23.201 and z = 216.886, the foot gives x = 52 with z
// unchanged, and 0 keeps x and brings z to 0.
TEST_F(UnitLadderTest, GettingOffAtEitherEnd) {
  struct Case {
    const char* what;
    int32_t end;
    bool is_controlled;
    D3DVECTOR expected;
  } cases[] = {
      // Facing -x along the ladder: the top's step goes onto the wall, the foot's back from it.
      {"at the top", 1, true, {22 - 45.201f, 0, 150 + 66.886f}},
      {"at the foot", 2, false, {22 + 30.0f, 0, 150}},
      {"down to the foot's height", 0, false, {22, 0, 0}},
  };
  for (const Case& c : cases) {
    Unit& u = make(0, {60, 0, 0}, PI);
    ASSERT_EQ(u.place_at_item(ladder, 1, 1), 1);
    // Moved by hand to a height that is neither end, so that a raised, a kept and a reset height
    // give three different results.
    u.set_position(22, 0, 150);
    controlled = c.is_controlled ? u.recno : 0;
    left_common = 0;
    // Time moves on after getting on, so the exit time checked below can only have been stamped by
    // getting off.
    frame_clock.game_ms += 1000;
    ASSERT_EQ(u.place_at_item(ladder, 0, c.end), 1) << c.what;
    EXPECT_NEAR(u.position.x, c.expected.x, 1e-3f) << c.what;
    EXPECT_NEAR(u.position.y, c.expected.y, 1e-3f) << c.what;
    EXPECT_NEAR(u.position.z, c.expected.z, 1e-3f) << c.what;
    EXPECT_EQ(u.ladder_item, 0) << c.what;
    EXPECT_EQ(u.climb_exit_time, frame_clock.game_ms) << c.what;
    EXPECT_EQ(u.reshape_pending, 1) << c.what;
    EXPECT_TRUE(body_active(u)) << c.what;
    // Only the controlled unit's exit is reported through leave_common, and just once.
    EXPECT_EQ(left_common, c.is_controlled ? 1 : 0) << c.what;
    // Off already: nothing more.
    EXPECT_EQ(u.place_at_item(ladder, 0, c.end), 0) << c.what;
  }
}

// Plays a whole climb through update_action, so the heights come from the steps themselves and not
// from a table as in the other tests. The steps must number from 6 to 9, and the last height on
// the ladder must lie between 110, where a soldier's last step may begin, and the top.
TEST_F(UnitLadderTest, AClimbFromTheFootEndsOffTheLadderAboveIt) {
  Unit& u = make(0, {60, 0, 0}, PI);
  controlled = u.recno;  // the climbing heights are the controlled hero's
  ASSERT_EQ(u.place_at_item(ladder, 1, 1), 1);
  int steps = 0;
  float highest = 0.0f;
  // The limit of 40 steps ends the loop if the unit never comes off; the checks after the loop
  // then fail instead of the test hanging.
  while (u.ladder_item && steps < 40) {
    finish(u);
    // Taken only while the unit is still on the ladder, because getting off raises it by a further
    // 66.886. The last check compares the final height with this one plus that rise.
    if (u.ladder_item) highest = std::max(highest, u.position.z);
    // A step asked for during another action is ignored, so only those asked for from an idle are
    // counted. The first finish() has to play C_UP_SA before there is an idle to step from.
    if (u.action == C_IDLE_A || u.action == C_IDLE_B) u.climb_up_step(), ++steps;
  }
  EXPECT_EQ(u.ladder_item, 0);
  EXPECT_GT(steps, 5);
  EXPECT_LT(steps, 10);
  EXPECT_GT(highest, 110.0f);
  EXPECT_LT(highest, 220.0f);
  // Off at the top: raised and stepped onto the wall, behind the foot's plane.
  EXPECT_NEAR(u.position.z, highest + 66.886f, 1e-3f);
  EXPECT_LT(u.position.x, 0.0f);
  EXPECT_TRUE(body_active(u));
}

TEST_F(UnitLadderTest, ALadderDeletedUnderAClimberLetsHimOffWhereHeStands) {
  Unit& u = make(0, {60, 0, 0}, PI);
  ASSERT_EQ(u.place_at_item(ladder, 1, 1), 1);
  u.set_position(22, 0, 88);
  u.action = C_IDLE_A;
  u.action_is_new = 0;
  // Deleting the item does not tell the climber: his ladder_item still holds the old number until
  // update_action finds that the ladder is gone.
  item_array.del(ladder);
  finish(u);
  EXPECT_EQ(u.ladder_item, 0);
  // The height stays at 88: the unit gets neither the rise of the top nor the drop to the foot's
  // height.
  EXPECT_NEAR(u.position.z, 88.0f, 1e-3f);
  EXPECT_NE(u.action, C_IDLE_A);
  EXPECT_TRUE(body_active(u));
  EXPECT_NE(u.climb_exit_time, 0u);

  // A step asked for on a ladder that has gone gets off the same way.
  const int32_t second = add_item(ladder_type, D3DVECTOR{0, 0, 0});
  Unit& v = make(0, {60, 0, 0}, PI);
  ASSERT_EQ(v.place_at_item(second, 1, 1), 1);
  // Set to an idle because a step is considered only from one. No frame is played after the
  // deletion, so it is climb_up_step itself that must notice the missing ladder.
  v.action = C_IDLE_B;
  item_array.del(second);
  v.climb_up_step();
  EXPECT_EQ(v.ladder_item, 0);
  EXPECT_TRUE(body_active(v));
}

// A ladder has to be faced, while other items need the interaction trigger, a suitable nation and
// a height within reach. The items are changed one at a time, so that each search loses the last
// winner for a single reason and falls back on the next.
TEST_F(UnitLadderTest, TheItemAheadToUse) {
  const int16_t plain = add_item_type(17, 10), lever = add_item_type(13, 10);
  Unit& u = make(0, {60, 0, 0}, PI);
  u.nation_recno = 1;
  // Only the ladder: before it within 90 and facing it.
  EXPECT_EQ(u.find_interact_item(200), ladder);
  u.set_facing(0);
  EXPECT_EQ(u.find_interact_item(200), 0);
  u.set_facing(PI);

  const auto interactive = [&](const D3DVECTOR& at) {
    const int32_t n = add_item(plain, at);  // listed for the update by its class
    item_array[n]->trigger_mask = Item::TRIGGER_INTERACT;
    return n;
  };
  // The unit still faces -x. The items at 650 and 600 therefore lie behind it and are found all
  // the same, so facing does not matter for items that are not ladders.
  u.set_position(500, 0, 0);  // far from the ladder
  const int32_t far = interactive({650, 0, 0});
  EXPECT_EQ(u.find_interact_item(200), far);
  const int32_t near = interactive({600, 0, 0});
  item_array[near]->nation = 1;  // the unit's own
  EXPECT_EQ(u.find_interact_item(200), near);
  // The walk runs from the top of the list down and an equal distance replaces: the lower wins.
  const int32_t same = interactive({400, 0, 0});
  EXPECT_EQ(u.find_interact_item(200), near);
  // Too high: more than range / 3 (66) above.
  item_array[near]->position.z = 67;
  // 66.9 is still in reach and 67 is not, although 200 / 3 is 66.67, so the height is compared in
  // whole numbers.
  item_array[same]->position.z = 66.9f;
  EXPECT_EQ(u.find_interact_item(200), same);
  // Another nation's item that is no ladder is left alone; a plain item without the mask too.
  item_array[same]->nation = 2;
  EXPECT_EQ(u.find_interact_item(200), far);
  item_array[far]->trigger_mask = 0;
  EXPECT_EQ(u.find_interact_item(200), 0);
  // A lever is worked by interaction though the trigger it sends on is another.
  const int32_t pull = add_item(lever, {620, 0, 0});
  item_array[pull]->trigger_mask = 0x20;  // the gate trigger
  EXPECT_EQ(u.find_interact_item(200), pull);
  item_array.del(pull);

  // Another nation's ladder is taken; one the unit climbs is not.
  item_array[ladder]->nation = 2;
  u.set_position(60, 0, 0);
  EXPECT_EQ(u.find_interact_item(200), ladder);
  // Set by hand, without place_at_item, so the unit keeps its place and facing and the only thing
  // that can hide the ladder is the link itself.
  u.ladder_item = ladder;
  EXPECT_EQ(u.find_interact_item(200), 0);
  u.ladder_item = 0;
}

// A gate must be fully open or closed to be found, and one with a key only while closed. Another
// nation's gate must also be approached from behind, have hit points and not have the excluded
// effect; the unit's own gate with that effect is still found.
TEST_F(UnitLadderTest, AGateIsOpenedAtRestAndAnotherNationsOnlyFromBehind) {
  // A gate facing +x at (1000, 0, 0), far from the ladder; the unit of nation 1 stands 100 before
  // or behind it, facing it.
  const int16_t gate_type = add_item_type(ItemArray::CLASS_GATE, 300);
  item_res.get(gate_type)->hit_points = 500;
  // Its hit_points are left unset, unlike those of the other two types, which makes it the gate
  // that cannot be broken.
  const int16_t unbreakable_type = add_item_type(ItemArray::CLASS_GATE, 300);
  const int16_t effect_type = add_item_type(ItemArray::CLASS_GATE, 300);
  item_res.get(effect_type)->hit_points = 500;
  item_res.get(effect_type)->main_effect = 5;
  struct Case {
    const char* what;
    int16_t type;
    int16_t nation;
    bool behind;
    uint8_t state, needs_key;
    bool found;
  } cases[] = {
      {"its own closed gate, from the front", gate_type, 1, false, Gate::CLOSED, 0, true},
      {"an unowned gate", gate_type, 0, false, Gate::CLOSED, 0, true},
      {"its own open gate", gate_type, 1, true, Gate::OPEN, 0, true},
      {"an opening gate is not at rest", gate_type, 1, false, Gate::OPENING, 0, false},
      {"a closing gate is not at rest", gate_type, 1, false, Gate::CLOSING, 0, false},
      {"a gate with a key, closed", gate_type, 1, false, Gate::CLOSED, 1, true},
      {"a gate with a key, open", gate_type, 1, false, Gate::OPEN, 1, false},
      {"another nation's gate from the front", gate_type, 2, false, Gate::CLOSED, 0, false},
      {"another nation's gate from behind", gate_type, 2, true, Gate::CLOSED, 0, true},
      {"another nation's open gate from behind", gate_type, 2, true, Gate::OPEN, 0, true},
      {"another nation's gate that cannot be broken", unbreakable_type, 2, true, Gate::CLOSED, 0, false},
      {"another nation's gate of the excluded effect", effect_type, 2, true, Gate::CLOSED, 0, false},
      {"its own gate of the excluded effect", effect_type, 1, false, Gate::CLOSED, 0, true},
  };
  Unit& u = make(0, {1100, 0, 0}, PI);
  u.nation_recno = 1;
  for (const Case& c : cases) {
    const int32_t n = add_item(c.type, D3DVECTOR{1000, 0, 0});
    auto* gate = static_cast<Gate*>(item_array[n]->as_gate());
    ASSERT_NE(gate, nullptr) << c.what;
    // The search walks the list of items that are updated. A gate missing from it would never be
    // found, and the cases expecting 0 would pass for the wrong reason.
    ASSERT_NE(item_array[n]->update_number, 0) << c.what;
    gate->nation = c.nation;
    // The state is written straight into the gate and no frame is played, so OPENING and CLOSING
    // hold during the search.
    gate->state = c.state;
    gate->needs_key = c.needs_key;
    // The unit stands 100 off and faces the gate from either side, so the cases differ by side and
    // not by distance or facing.
    u.set_position(c.behind ? 900.0f : 1100.0f, 0, 0);
    u.set_facing(c.behind ? 0.0f : PI);
    EXPECT_EQ(u.find_interact_item(200), c.found ? n : 0) << c.what;
    // Removed after each case, so the next search has only one gate within range.
    item_array.del(n);
  }
}

// A link is kept only if its number names an existing item of the ladder class. The crate shows
// that an item of another class is refused, and 77 that an unused number is. A dropped link
// becomes 0 and leaves a line on stderr that names the unit's record number and type.
TEST_F(UnitLadderTest, ASavedLadderLinkNamingNoLadderIsDropped) {
  const int32_t crate = add_item(add_item_type(10, 40), D3DVECTOR{0, 0, 0});
  struct Case {
    const char* what;
    int32_t item;
    int32_t kept;
  } cases[] = {
      {"a ladder", ladder, ladder},
      {"a crate", crate, 0},
      {"no item", 77, 0},
  };
  for (const Case& c : cases) {
    Unit& u = make(0, {0, 0, 0}, 0);
    u.ladder_item = c.item;
    // The capture spans only the call, so the text holds nothing printed by making the unit.
    testing::internal::CaptureStderr();
    u.check_ladder_link();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(u.ladder_item, c.kept) << c.what;
    if (c.kept)
      EXPECT_EQ(said, "") << c.what;
    else
      EXPECT_NE(said.find("Unit " + std::to_string(u.recno) + " (SOLDIER)"), std::string::npos)
          << c.what << ": " << said;
  }
}

}  // namespace
