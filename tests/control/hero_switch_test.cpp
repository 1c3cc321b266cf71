// Switching between the party heroes: cycling to the next eligible hero in the party's order,
// choosing one by his place, the tasks put aside and given back, the command mode's exceptions, and
// a fallen hero under the player's hand handing control on through the units' death (but
// ZERA_OF_VOL's).
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "control/control_imports.h"
#include "control/player_controller.h"
#include "data/level_res.h"
#include "nations/nation_array.h"
#include "tests/support/test_imports.h"
#include "units/troop.h"
#include "units/unit.h"
#include "units/unit_action_queue.h"
#include "units/unit_array.h"
#include "units/unit_res.h"
#include "units/unit_task.h"
#include "units/units_imports.h"
#include "world/camera_manager.h"
#include "world/camera_motion.h"

namespace {

// The last recno the stubbed set_player_unit import received, or -1 when no call came since SetUp.
// make_party leaves it alone, so within one test it carries over from case to case.
int32_t hud_player_unit = -1;

// Places count from 0 here, but nations and the places given to switch_to_next_hero count from 1:
// KORLEM is 2, his nation 3 and his place 3. HEROES is the count, used for array sizes and loop
// bounds.
enum Hero { ZERA, BRUL, KORLEM, MIRVALD, HEROES };

class HeroSwitchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    player_controller = PlayerController{};
    hud_player_unit = -1;
    control_imports.set_player_unit = [](int32_t recno) { hud_player_unit = recno; };
    for (CameraMotion& m : motions_) m.init();
    // The manager keeps a pointer into this fixture, so TearDown must set it back to null before
    // motions_ goes away.
    camera_manager.motions = motions_;
    camera_manager.current_mode = CameraManager::FREE_MODE;
    camera_manager.follow_unit = 0;
    level_res.deinit();
    // make_party puts hero h in nation h + 1, so nations 1 to 4 have to exist before any party is
    // made.
    for (int n = 1; n <= HEROES; ++n) ASSERT_NE(nation_array.create_empty(n), nullptr);
    // The names come from the controller's own table, which makes the enum's order the party's
    // order.
    for (int h = 0; h < HEROES; ++h) types_[h] = add_type(PlayerController::PARTY_HERO_NAMES[h]);
    soldier_type_ = add_type("SOLDIER");
    unit_array.init();
  }
  void TearDown() override {
    unit_array.clear();
    unit_res.deinit();
    nation_array.deinit();
    camera_manager.motions = nullptr;
    camera_manager.current_mode = CameraManager::FREE_MODE;
    camera_manager.follow_unit = 0;
    player_controller = PlayerController{};
    use_test_imports();
  }

  static int16_t add_type(const char* name) {
    UnitType t;
    std::snprintf(t.name, sizeof t.name, "%s", name);
    t.hit_points = 100;
    return static_cast<int16_t>(unit_res.add(std::move(t)));
  }
  // A fresh array and controller with the four party heroes, hero h of nation h + 1, all
  // computer-driven.
  void make_party() {
    // The types added in SetUp are kept; only the units and the controller start anew. The
    // player's nation and the followed unit keep their values from the case before, so the tests
    // that check for no change set the nation themselves.
    unit_array.clear();
    player_controller = PlayerController{};
    for (int h = 0; h < HEROES; ++h) {
      heroes_[h] = unit_array.add(types_[h]);
      hero(h).nation_recno = int16_t(h + 1);
      hero(h).ai_controlled = 1;
    }
  }
  Unit& hero(int h) { return *unit_array[heroes_[h]]; }
  // Only the counters go to zero and no death handling runs, so control stays where it is until
  // the test calls on_killed or die, or asks for a switch.
  static void kill(Unit& u) {
    u.extra_lives = 0;
    u.hit_point = 0;
  }
  // The hero the player drives now, as a party place (-1 none or another unit).
  int controlled_place() const {
    for (int h = 0; h < HEROES; ++h)
      if (player_controller.unit_recno == uint32_t(heroes_[h])) return h;
    return -1;
  }
  // Control is with party hero h, and everything that follows the hero knows it.
  void expect_controlled(int h) {
    // A failed ASSERT leaves only this helper, and the calling test goes on. The last check asks
    // for a hero the computer no longer drives, so this helper does not suit the command mode.
    ASSERT_EQ(controlled_place(), h);
    EXPECT_EQ(unit_array.player_unit, heroes_[h]);
    EXPECT_EQ(hud_player_unit, heroes_[h]);
    EXPECT_EQ(camera_manager.follow_unit, heroes_[h]);
    EXPECT_EQ(nation_array.player_nation, h + 1);
    EXPECT_EQ(hero(h).ai_controlled, 0);
  }

  CameraMotion motions_[CameraManager::MODES];
  int16_t types_[HEROES] = {}, soldier_type_ = 0;
  int32_t heroes_[HEROES] = {};
};

TEST_F(HeroSwitchTest, CyclingPassesToTheNextEligibleHeroInThePartysOrder) {
  enum State { FREE, DEAD, HELD_BY_SCRIPT, PRISONER, RETREATED };
  struct Case {
    const char* what;
    int from;
    // Indexed by hero place, the starting hero included.
    State states[HEROES];
    int to;  // -1: nothing changes
  };
  // The search runs upward from the current hero and wraps after place 3. In the prisoner row it
  // starts at 0, skips 1 and 2 and stops at 3; in the last row it tries 2, 3 and 0, finds none fit
  // and leaves BRUL in control.
  const Case cases[] = {
      {"the next one", ZERA, {FREE, FREE, FREE, FREE}, BRUL},
      {"a dead one is passed over", ZERA, {FREE, DEAD, FREE, FREE}, KORLEM},
      {"one the script holds back", ZERA, {FREE, HELD_BY_SCRIPT, FREE, FREE}, KORLEM},
      {"a prisoner", ZERA, {FREE, PRISONER, PRISONER, FREE}, MIRVALD},
      {"one retreated from a death", BRUL, {FREE, FREE, RETREATED, FREE}, MIRVALD},
      {"from the last place round to the first", MIRVALD, {FREE, FREE, FREE, FREE}, ZERA},
      {"a dead hero cycles all the same", KORLEM, {FREE, FREE, DEAD, DEAD}, ZERA},
      {"nobody left", BRUL, {DEAD, FREE, PRISONER, RETREATED}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    make_party();
    // Control is taken while all four are still fit; the states come afterwards, so they bear only
    // on the switch.
    ASSERT_EQ(player_controller.set_controlled_unit(heroes_[c.from]), 1);
    for (int h = 0; h < HEROES; ++h) {
      Unit& u = hero(h);
      switch (c.states[h]) {
        case DEAD:
          kill(u);
          break;
        case HELD_BY_SCRIPT:
          u.control_flag = 1;
          break;
        case PRISONER:
          u.prisoner = 1;
          break;
        case RETREATED:
          u.retreat = -1;
          break;
        case FREE:
          break;
      }
    }
    // Set by hand because expect_controlled also checks the nation when no switch took place.
    nation_array.player_nation = c.from + 1;
    // Argument 0 asks for the next hero in order, any other value for a place. The answer is 1
    // only when control moved.
    EXPECT_EQ(player_controller.switch_to_next_hero(0), c.to >= 0 ? 1 : 0);
    if (c.to < 0) {
      expect_controlled(c.from);
      continue;
    }
    expect_controlled(c.to);
    EXPECT_EQ(hero(c.from).ai_controlled, 1) << "the previous hero is the computer's again";
  }
}

// Choosing is looser than cycling in one respect: a prisoner is passed over by the cycle but
// accepted by his place. The script's hold stops both.
TEST_F(HeroSwitchTest, ChoosingAHeroByHisPlace) {
  struct Case {
    const char* what;
    int from;
    int32_t place;
    int made_unfit;  // -1 none
    // Pointer to the Unit field the row sets to 1. It is read only when made_unfit names a hero,
    // so the other rows can leave it null.
    uint8_t Unit::*flag;
    int to;  // -1: nothing changes
  };
  const Case cases[] = {
      {"place 3", ZERA, 3, -1, nullptr, KORLEM},
      {"place 1 from the fourth", MIRVALD, 1, -1, nullptr, ZERA},
      {"a prisoner may be chosen", ZERA, 2, BRUL, &Unit::prisoner, BRUL},
      {"the hero's own place", BRUL, 2, -1, nullptr, -1},
      {"one the script holds back", ZERA, 4, MIRVALD, &Unit::control_flag, -1},
      {"a place past the table", ZERA, 5, -1, nullptr, -1},
      {"a place before it", ZERA, -1, -1, nullptr, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    make_party();
    ASSERT_EQ(player_controller.set_controlled_unit(heroes_[c.from]), 1);
    nation_array.player_nation = c.from + 1;
    if (c.made_unfit >= 0) hero(c.made_unfit).*c.flag = 1;
    EXPECT_EQ(player_controller.switch_to_next_hero(c.place), c.to >= 0 ? 1 : 0);
    expect_controlled(c.to >= 0 ? c.to : c.from);
  }
  // A dead hero cannot be chosen.
  kill(hero(KORLEM));
  // This goes on from the party of the table's last row, where ZERA kept control. A new last row
  // must leave him in control too.
  EXPECT_EQ(player_controller.switch_to_next_hero(3), 0);
  expect_controlled(ZERA);
  // A unit of no party hero under the player's hand switches to nobody.
  const int32_t soldier = unit_array.add(soldier_type_);
  ASSERT_EQ(player_controller.set_controlled_unit(soldier), 1);
  EXPECT_EQ(player_controller.switch_to_next_hero(0), 0);
  // Place 2 is BRUL, alive and free, yet the answer is 0: the unit being left must itself be a
  // party hero.
  EXPECT_EQ(player_controller.switch_to_next_hero(2), 0);
  EXPECT_EQ(player_controller.unit_recno, uint32_t(soldier));
}

// A hero's task is what he is doing and task_b what waits. A switch moves the new hero's task into
// task_b and empties his queue, while the previous hero's task_b goes back into task and leaves a
// hold marker behind.
TEST_F(HeroSwitchTest, TheTakenHerosTaskWaitsAndThePreviousHeroTakesHisBack) {
  make_party();
  UnitTask guard, follow;
  // The three values 11, 12 and 13 become param1 to param3, so finding 13 in param3 later shows
  // that the whole task moved, not just its code.
  guard.init(UnitTask::DEFEND_PLACE, 3, 11, 12, 13, 0);
  follow.init(UnitTask::FOLLOW_UNIT, 2, heroes_[ZERA], 0, 0, 0);
  Unit& zera = hero(ZERA);
  Unit& brul = hero(BRUL);
  ASSERT_EQ(player_controller.set_controlled_unit(zera.recno), 1);
  // ZERA's own task waits from when the player took him.
  zera.task_b = guard;
  brul.task = follow;
  brul.action_queue = std::make_unique<UnitActionQueue>();
  brul.action_queue->queued.resize(2);
  // BRUL leads two soldiers, each with a task and an action waiting.
  brul.troop = std::make_unique<Troop>();
  // These pointers, like zera and brul above, are used after further units are added, so the test
  // relies on units keeping their address as the array grows.
  std::vector<Unit*> members;
  for (int i = 0; i < 2; ++i) {
    Unit& m = *unit_array[unit_array.add(soldier_type_)];
    // The bond is set from both ends by hand: the leader's recno here and the troop's member list
    // below.
    m.leader_recno = brul.recno;
    m.task = follow;
    m.action_queue = std::make_unique<UnitActionQueue>();
    m.action_queue->queued.resize(1);
    brul.troop->members.push_back(m.recno);
    members.push_back(&m);
  }

  ASSERT_EQ(player_controller.switch_to_next_hero(0), 1);
  expect_controlled(BRUL);
  EXPECT_EQ(brul.task.code, UnitTask::NONE);
  EXPECT_EQ(brul.task_b.code, UnitTask::FOLLOW_UNIT);
  EXPECT_EQ(brul.task_b.param1, zera.recno);
  EXPECT_FALSE(brul.action_queue->has_actions());
  for (const Unit* m : members) {
    // The soldiers' orders are cleared along with their leader's.
    EXPECT_EQ(m->task.code, UnitTask::NONE);
    EXPECT_FALSE(m->action_queue->has_actions());
  }
  EXPECT_EQ(zera.task.code, UnitTask::DEFEND_PLACE);
  EXPECT_EQ(zera.task.param3, 13);
  EXPECT_TRUE(zera.task_b.is_hold_marker());

  // Back to ZERA: he puts his task aside again and BRUL takes his back.
  ASSERT_EQ(player_controller.switch_to_next_hero(1), 1);
  expect_controlled(ZERA);
  EXPECT_EQ(zera.task.code, UnitTask::NONE);
  EXPECT_EQ(zera.task_b.code, UnitTask::DEFEND_PLACE);
  EXPECT_EQ(brul.task.code, UnitTask::FOLLOW_UNIT);
  EXPECT_TRUE(brul.task_b.is_hold_marker());

  // BRUL taken by the script, not by a switch: away from him, his marker gives back nothing and he
  // keeps the task he has. KORLEM's hold marker is no task to put aside.
  brul.task = guard;
  // Taking a unit directly moves no task: BRUL keeps guard in task, and his task_b still holds the
  // marker from the switch back to ZERA.
  ASSERT_EQ(player_controller.set_controlled_unit(brul.recno), 1);
  Unit& korlem = hero(KORLEM);
  korlem.task = UnitTask::hold_marker();
  korlem.task_b = follow;
  ASSERT_EQ(player_controller.switch_to_next_hero(3), 1);
  expect_controlled(KORLEM);
  EXPECT_EQ(brul.task.code, UnitTask::DEFEND_PLACE);
  EXPECT_TRUE(brul.task_b.is_hold_marker());
  EXPECT_TRUE(korlem.task.is_hold_marker());
  // Had the marker been put aside like a task, it would have overwritten the follow order waiting
  // here.
  EXPECT_EQ(korlem.task_b.code, UnitTask::FOLLOW_UNIT);
}

TEST_F(HeroSwitchTest, TheCommandModeKeepsTheTasks) {
  struct Case {
    const char* what;
    int32_t which;
    bool queue_emptied;
  };
  const Case cases[] = {
      {"cycling stops the new hero", 0, true},
      {"choosing a place leaves him as he is", 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    make_party();
    ASSERT_EQ(player_controller.set_controlled_unit(heroes_[ZERA]), 1);
    // Set after make_party, which resets the controller and its mode with it.
    player_controller.mode = PlayerController::COMMAND_MODE;
    Unit& brul = hero(BRUL);
    brul.task.init(UnitTask::FOLLOW_UNIT, 2, heroes_[ZERA], 0, 0, 0);
    brul.action_queue = std::make_unique<UnitActionQueue>();
    brul.action_queue->queued.resize(1);
    // A waiting task that must not be given back: ZERA's task is still NONE after the switch.
    hero(ZERA).task_b.init(UnitTask::IDLE, 1, 0, 0, 0, 0);
    // Both rows end at BRUL, 0 as the next after ZERA and 2 as his place, so only the treatment of
    // his queue differs.
    ASSERT_EQ(player_controller.switch_to_next_hero(c.which), 1);
    EXPECT_EQ(controlled_place(), BRUL);
    EXPECT_EQ(brul.ai_controlled, 1) << "the command mode's hero stays the computer's";
    EXPECT_EQ(brul.action_queue->has_actions(), !c.queue_emptied);
    EXPECT_EQ(brul.task.code, UnitTask::FOLLOW_UNIT);
    EXPECT_EQ(hero(ZERA).task.code, UnitTask::NONE);
  }
}

// Death hands control on through the units' import, connected as the program connects it.
TEST_F(HeroSwitchTest, AFallenHeroHandsControlToTheNextLivingHeroButZeraOfVolDoesNot) {
  // The units' death code knows the controller only through these two imports: one tells who is
  // driven, the other passes control on.
  units_imports.controlled_unit = [] { return static_cast<int32_t>(player_controller.unit_recno); };
  units_imports.switch_to_next_hero = [](int32_t which) { player_controller.switch_to_next_hero(which); };
  struct Case {
    const char* what;
    int driven, falls;
    bool killed;       // by a soldier, else dying without a killer
    bool others_dead;  // every other hero has fallen before
    int to;
  };
  // BRUL's fall moves control from 1 to 2, and MIRVALD's wraps from 3 to 0. KORLEM's fall changes
  // nothing because ZERA is the one driven.
  const Case cases[] = {
      {"BRUL_DE_KOVS killed", BRUL, BRUL, true, false, KORLEM},
      {"MIRVALD dying without a killer", MIRVALD, MIRVALD, false, false, ZERA},
      {"ZERA_OF_VOL keeps control as he falls", ZERA, ZERA, true, false, ZERA},
      {"no hero left alive: the fallen one keeps it", BRUL, BRUL, true, true, BRUL},
      {"a hero the player does not drive falls", ZERA, KORLEM, true, false, ZERA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    make_party();
    const int32_t killer = unit_array.add(soldier_type_);
    ASSERT_EQ(player_controller.set_controlled_unit(heroes_[c.driven]), 1);
    nation_array.player_nation = c.driven + 1;
    // The others get only their counters zeroed, so none of them sets off a handover before the
    // tested death.
    if (c.others_dead)
      for (int h = 0; h < HEROES; ++h)
        if (h != c.falls) kill(hero(h));
    Unit& fallen = hero(c.falls);
    kill(fallen);
    if (c.killed)
      fallen.on_killed(killer);
    else
      fallen.die();
    ASSERT_EQ(controlled_place(), c.to);
    EXPECT_EQ(camera_manager.follow_unit, heroes_[c.to]);
    // A fallen hero who keeps control stays the player's. Otherwise he is the computer's, either
    // handed back by the switch or, like KORLEM in the last row, never taken from it.
    EXPECT_EQ(fallen.ai_controlled, c.to == c.falls ? 0 : 1);
    EXPECT_EQ(nation_array.player_nation, c.to + 1);
  }
}

}  // namespace
