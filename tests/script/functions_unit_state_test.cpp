// Interaction, bribery and retreat; armour, names, hit points, weapons and prisoners, called from
// compiled scripts: 16-bit and 32-bit record numbers, absent units, bribed units left alone, units
// found in a place's box, the retreat instead of death, a name's terminator, hit points without
// clamping, prisoners, a unit taken out of the fight, a held item dropped, and the fields a saved
// unit keeps.
#include <memory>
#include <string>
#include <vector>

#include "data/item_res.h"
#include "game/place.h"
#include "game/place_array.h"
#include "items/item.h"
#include "items/item_array.h"
#include "tests/script/unit_functions_fixture.h"
#include "units/action_codes.h"
#include "units/unit_status_bar.h"

namespace {

// Adds cleanup for the items and places some of these tests create, and a shorthand for writing
// script calls. Making units and running a call come from the base fixture.
class UnitStateFunctions : public UnitFunctionsTest {
 protected:
  void TearDown() override {
    // Record numbers start at 1, so the loop includes size() itself, and a slot may be empty. A
    // test can point a unit at an Actor in its own stack frame, which is gone by now, so the
    // pointers are dropped before the base class cleans up the units.
    for (int32_t r = 1; r <= unit_array.size(); ++r)
      if (Unit* u = unit_array[r]) u->actor = nullptr;
    item_array.deinit();
    item_res.deinit();
    place_array.clear();
    UnitFunctionsTest::TearDown();
  }
  // A comma always follows the name, so args must hold at least one argument: f("get_unit_hp",
  // "1") gives FUNC("get_unit_hp", 1).
  static std::string f(const char* name, const std::string& args) {
    return std::string("FUNC(\"") + name + "\", " + args + ")";
  }
};

TEST_F(UnitStateFunctions, AbsentUnitsAnswerZeroToGettersAndOneToInteractionSetters) {
  // One unit takes record 1, so the array is not empty while the numbers tried below, 0, 2 and -1,
  // all miss it.
  make();
  struct Case {
    const char* function;
    // Each text brings its own leading comma, because it is pasted straight after the number; it
    // stays empty for calls that take the record number alone.
    const char* args;  // after the record number
    // The value cannot be guessed from the kind of function: set_unit_armor_id and reset_unit_hp
    // answer 1 for an absent unit, set_unit_name and set_unit_hp answer 0.
    int32_t answer;
  } cases[] = {
      {"get_interact_unit_recno", "", 0},
      {"set_interact_unit_recno", ", 3", 1},
      {"get_interact_item_recno", "", 0},
      {"set_interact_item_recno", ", 3", 1},
      {"get_can_interact_flag", "", 0},
      {"set_can_interact_flag", ", 1", 1},
      {"set_can_bribe_flag", ", 1", 1},
      {"get_can_bribe_flag", "", 0},
      {"is_unit_bribed", "", 0},
      {"get_interact_stage", "", 0},
      {"set_interact_stage", ", 4", 1},
      {"set_unit_retreat", ", 1", 1},
      {"get_unit_retreat", "", 0},
      {"set_unit_armor_id", ", 5", 1},
      {"get_unit_armor_id", "", 0},
      {"set_unit_name", ", \"X\"", 0},
      {"set_unit_dead", "", 0},
      {"reset_unit_hp", "", 1},
      {"set_unit_hp", ", 5", 0},
      {"get_unit_hp", "", 0},
      {"get_leader_recno", "", 0},
      {"set_getting_weapon_flag", ", 1", 0},
      {"is_getting_weapon", "", 0},
      {"get_default_weapon", "", 0},
      {"drop_item_on_floor", ", 1, 0", 0},
      {"change_animation_special", ", \"CAMP\"", 0},
      {"set_prisoner", ", 1", 0},
      {"free_prisoner", "", 0},
      {"set_unit_vision_range", ", 9", 0},
      {"set_unit_hide_in_command_interface", ", 1", 0},
      {"set_prisoner_can_be_attacked_flag", ", 1", 0},
  };
  for (const Case& c : cases)
    for (const int32_t recno : {0, 2, -1})
      EXPECT_EQ(call(f(c.function, n(recno) + c.args)), c.answer) << c.function << " of " << recno;
}

TEST_F(UnitStateFunctions, RecordNumbersAreSixteenBitExceptForTheRetreatPair) {
  Unit& u = make();
  // Adding 65536 leaves the low 16 bits as they were. A function that cuts its argument to 16 bits
  // finds the unit; one that keeps 32 looks for a record that does not exist.
  const std::string wide = n(65536 + u.recno);
  EXPECT_EQ(call(f("set_interact_stage", wide + ", 6")), 1);
  EXPECT_EQ(u.interact_stage, 6) << "65537 names unit 1 in 16 bits";
  EXPECT_EQ(call(f("get_interact_stage", wide)), 6);
  // This setter answers 1 for an absent unit too, so the answer proves nothing here; the untouched
  // field does.
  EXPECT_EQ(call(f("set_unit_retreat", wide + ", 1")), 1);
  EXPECT_EQ(u.retreat, 0) << "the retreat pair reads all 32 bits: no unit 65537";
  EXPECT_EQ(call(f("set_unit_retreat", n(u.recno) + ", 1")), 1);
  EXPECT_EQ(call(f("get_unit_retreat", n(u.recno))), 1);
}

TEST_F(UnitStateFunctions, ABribedUnitKeepsItsStateAndReadsAsZero) {
  Unit& bribed = make();
  // 2 marks a unit already bribed, while 0 and 1 are the ordinary flag values. The setter answers
  // 1 without overwriting the 2, and the getter reads it as 0, so a script needs is_unit_bribed to
  // tell it from a plain 0.
  bribed.can_bribe = 2;
  Unit& other = make();
  const std::string b = n(bribed.recno);
  EXPECT_EQ(call(f("set_can_bribe_flag", b + ", 1")), 1);
  EXPECT_EQ(bribed.can_bribe, 2);
  EXPECT_EQ(call(f("get_can_bribe_flag", b)), 0);
  EXPECT_EQ(call(f("is_unit_bribed", b)), 1);
  // Every unit of the type, the bribed one spared; another type untouched.
  Unit& cavalry = make(FRENCH, {}, UNIT_CAVALRY);
  // The first argument is the record number of a unit type, not of a unit. make() without a class
  // gives light infantry, which is why both earlier units are of the type and only the cavalry is
  // not.
  EXPECT_EQ(call(f("set_units_can_bribe_flag", n(types[UNIT_LIGHT_INFANTRY]) + ", 1")), 1);
  EXPECT_EQ(other.can_bribe, 1);
  EXPECT_EQ(bribed.can_bribe, 2);
  EXPECT_EQ(cavalry.can_bribe, 0);
  EXPECT_EQ(call(f("get_can_bribe_flag", n(other.recno))), 1);
}

TEST_F(UnitStateFunctions, BribeFlagsByPlaceReachOnlyUnitsOfTheTypeInsideTheBox) {
  stand_in_scene();
  const int place_recno = place_array.add();
  Place& place = *place_array[place_recno];
  place.world = &world;
  // The box reaches from -500 to 500 in x and y, so the unit at x = 900 is the one outside; those
  // at x = 100, 0 and -100 are within it.
  place.area = BBox{{-500, -500, -100}, {500, 500, 100}};
  struct Case {
    const char* name;
    D3DVECTOR at;
    int16_t unit_class;
    int16_t state;
    int16_t after;
  } cases[] = {
      {"of the type, inside", {100, 100, 0}, UNIT_LIGHT_INFANTRY, 0, 1},
      {"of the type, outside the box", {900, 0, 0}, UNIT_LIGHT_INFANTRY, 0, 0},
      {"another type inside", {0, 0, 0}, UNIT_ARCHER, 0, 0},
      {"bribed, inside", {-100, 0, 0}, UNIT_LIGHT_INFANTRY, 2, 2},
  };
  // All four units must exist before the single call below. Their order is that of the table, so
  // the same index later pairs a unit with its expected flag.
  std::vector<Unit*> units;
  for (const Case& c : cases) {
    units.push_back(&make(FRENCH, c.at, c.unit_class));
    units.back()->can_bribe = c.state;
  }
  const std::string type = n(types[UNIT_LIGHT_INFANTRY]);
  EXPECT_EQ(call(f("set_units_in_place_can_bribe_flag", type + ", " + n(place_recno) + ", 1")), 1);
  for (size_t i = 0; i < units.size(); ++i) EXPECT_EQ(units[i]->can_bribe, cases[i].after) << cases[i].name;
  EXPECT_EQ(call(f("set_units_in_place_can_bribe_flag", type + ", 99, 1")), 0) << "no such place";
  place.world = nullptr;
  EXPECT_EQ(call(f("set_units_in_place_can_bribe_flag", type + ", " + n(place_recno) + ", 0")), 0)
      << "a place without a map area";
  // The last refused call passed 0, so a unit changed in spite of the refusal would no longer read
  // 1.
  EXPECT_EQ(units[0]->can_bribe, 1);
}

TEST_F(UnitStateFunctions, ARetreatingUnitSurvivesItsFirstKillingBlowOnly) {
  Unit& killer = make(ENGLISH);
  Unit& u = make_troop(2);
  u.hit_point = 10;
  // The unit is given an attack order so that the later check for IDLE shows the order was
  // dropped, not that there never was one.
  u.task.init(UnitTask::ATTACK_UNIT, 4, 0, 0, 0, 0);
  EXPECT_EQ(call(f("set_unit_retreat", n(u.recno) + ", 1")), 1);
  // No damage is dealt in this test: the hit points are set to 0 by hand and on_killed() is called
  // directly, as for a blow that has just landed.
  u.hit_point = 0;
  u.on_killed(killer.recno);
  EXPECT_EQ(u.hit_point, 1);
  // The flag moves from 1 to -1 once the rescue is spent. Because it is not merely cleared, a used
  // retreat can be told from one never ordered, and the next blow finds nothing to use.
  EXPECT_EQ(call(f("get_unit_retreat", n(u.recno))), -1);
  EXPECT_FALSE(u.is_troop_leader()) << "the troop is disbanded";
  EXPECT_EQ(u.task.code, UnitTask::IDLE);
  EXPECT_EQ(u.task.priority, 1) << "one above the cleared task";
  EXPECT_FALSE(u.is_dead());
  // Invincibility left from the rescue is cleared, so that only the spent retreat decides what the
  // second blow does.
  u.invincibility_time = 0;
  u.hit_point = 0;
  u.on_killed(killer.recno);
  EXPECT_TRUE(u.is_dead()) << "the second killing blow";
  EXPECT_EQ(u.retreat, -1);
}

TEST_F(UnitStateFunctions, NamesKeepTheirTerminatorAndTheCallAnswersZero) {
  Unit& u = make();
  // 64 letters go in and 63 come back, since the last place is kept for the terminator. The setter
  // answers 0 on success as well as for an absent unit, so only the field shows that it worked.
  const std::string long_name(64, 'N');
  EXPECT_EQ(call(f("set_unit_name", n(u.recno) + ", " + q(long_name.c_str()))), 0);
  EXPECT_EQ(u.name, std::string(63, 'N'));
  // A short name after the long one also shows that none of the old letters remain behind it.
  EXPECT_EQ(call(f("set_unit_name", n(u.recno) + ", \"Jacques\"")), 0);
  EXPECT_EQ(u.name, "Jacques");
}

TEST_F(UnitStateFunctions, HitPointsAreStoredAsGivenAndResetToTheBaseMaximum) {
  Unit& u = make();
  u.max_hit_point_base = 80;
  // A life in reserve would be used up if the call treated -5 hit points as a death, so the count
  // staying at 1 shows that the value is simply stored.
  u.extra_lives = 1;
  const std::string r = n(u.recno);
  EXPECT_EQ(call(f("set_unit_hp", r + ", -5")), 1);
  EXPECT_EQ(u.hit_point, -5) << "no clamping";
  EXPECT_EQ(u.extra_lives, 1) << "and no extra life used";
  EXPECT_EQ(call(f("get_unit_hp", r)), -5);
  EXPECT_EQ(call(f("set_unit_hp", r + ", 5000")), 1);
  EXPECT_EQ(u.hit_point, 5000);
  // Starting from 5000, the reset has to bring the value down to 80, not just fill it up.
  EXPECT_EQ(call(f("reset_unit_hp", r)), 1);
  EXPECT_EQ(u.hit_point, 80);
}

TEST_F(UnitStateFunctions, LeadersAndTeams) {
  Unit& leader = make_troop(1);
  Unit& m = member(leader, 0);
  Unit& loner = make();
  EXPECT_EQ(call(f("get_leader_recno", n(leader.recno))), 0) << "a leader's own";
  EXPECT_EQ(call(f("get_leader_recno", n(m.recno))), leader.recno);
  EXPECT_EQ(call(f("get_leader_recno", n(loner.recno))), 0);

  loner.team_id = -2;
  loner.can_bribe = 2;
  EXPECT_EQ(call(f("contain_team_member", "-2")), 0) << "its only unit is bribed";
  // State 1 only leaves the unit open to bribery, so it counts as a team member again.
  loner.can_bribe = 1;
  EXPECT_EQ(call(f("contain_team_member", "-2")), 1);
  // In 16 bits -2 and 65534 are the same pattern, FFFE. The team is widened to -2 before the
  // comparison and the argument is not narrowed, so the two do not match.
  EXPECT_EQ(call(f("contain_team_member", "65534")), 0)
      << "the int is matched against the sign-extended team";
}

TEST_F(UnitStateFunctions, PrisonersBoundInTheirPoseAreLeftAlone) {
  struct Case {
    const char* name;
    uint8_t prisoner;
    int16_t action;
    int32_t bound;
    uint8_t tied_after;
  } cases[] = {
      {"a free unit becomes a bound prisoner", 0, act::IDLE, 1, 1},
      {"unbound when asked", 0, act::IDLE, 0, 0},
      {"a prisoner in another action is made one again", 1, act::IDLE, 1, 1},
      {"a bound prisoner in IDLE_T is left as it is", 1, act::IDLE_T, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Unit& u = make();
    // The prisoner flag and the action are written directly, but tied is not. In the last row tied
    // therefore stays 0, which shows that the call left that unit alone although it answered 1.
    u.prisoner = c.prisoner;
    u.action = c.action;
    EXPECT_EQ(call(f("set_prisoner", n(u.recno) + ", " + n(c.bound))), 1);
    EXPECT_EQ(u.is_prisoner(), 1);
    EXPECT_EQ(u.tied, c.tied_after);
    EXPECT_EQ(call(f("free_prisoner", n(u.recno))), 1);
    EXPECT_EQ(u.is_prisoner(), 0);
    EXPECT_EQ(u.tied, 0);
  }
  Unit& u = make();
  EXPECT_EQ(call("FUNC(\"set_prisoner\", " + n(u.recno) + ")"), 1);
  EXPECT_EQ(u.tied, 1) << "bound when the argument is left out";
}

TEST_F(UnitStateFunctions, TakenOutOfTheFightWithAnExtraLeftTheUnitLivesOnWithoutItsBarAndSecondActor) {
  struct Case {
    const char* name;
    int32_t extra_lives;
    int16_t ai;
    int32_t hit_points_after;
  } cases[] = {
      {"with an extra life", 1, 1, 100},
      {"without", 0, 1, 0},
      {"the player's hero keeps his tint", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Unit& u = make();
    // 40 differs from both possible results: 100, the base maximum restored by using up a life,
    // and 0 when no life is left.
    u.hit_point = 40;
    u.extra_lives = c.extra_lives;
    u.ai_controlled = c.ai;
    u.max_hit_point_base = 100;
    Actor body;
    body.shape_kind = 3;
    body.set_shadow(1);
    u.actor = &body;
    u.status_bar = std::make_unique<UnitStatusBar>();
    u.effect_actor = new Actor();
    EXPECT_EQ(call(f("set_unit_dead", n(u.recno))), 1);
    EXPECT_EQ(u.hit_point, c.hit_points_after);
    EXPECT_EQ(u.extra_lives, 0);
    EXPECT_EQ(u.status_bar, nullptr);
    EXPECT_EQ(u.effect_actor, nullptr);
    EXPECT_EQ(body.shape_kind, 0) << "the bounding volume is off";
    EXPECT_EQ(body.shadow, 0);
    EXPECT_EQ(body.fade_rate, c.ai ? -0.1f : 0.0f);
    // body is destroyed at the end of each pass, long before TearDown, so the unit must let go of
    // it here.
    u.actor = nullptr;
  }
}

TEST_F(UnitStateFunctions, MoodsByNameAndByTheGettingWeaponValue) {
  Unit& u = make();
  const std::string r = n(u.recno);
  // The rows run in order on one unit, and a refused name must keep the mood before it: "fauconn"
  // leaves the 6 of "FAUCONN", since case counts, and "NOSUCH" leaves the 2 of "HAPPY".
  struct Case {
    const char* mood;
    int16_t code;
    int32_t answer;
  } cases[] = {{"CAMP", 4, 1},    {"FAUCONN", 6, 1}, {"fauconn", 6, 0},
               {"DEFAULT", 0, 1}, {"HAPPY", 2, 1},   {"NOSUCH", 2, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(call(f("change_animation_special", r + ", " + q(c.mood))), c.answer) << c.mood;
    EXPECT_EQ(u.mood, c.code) << c.mood;
  }
  // A non-zero value also sets mood 4, the one "CAMP" gives, and 0 goes back to mood 0; the value
  // itself is kept and read back as 7.
  EXPECT_EQ(call(f("set_getting_weapon_flag", r + ", 7")), 1);
  EXPECT_EQ(u.mood, 4);
  EXPECT_EQ(call(f("is_getting_weapon", r)), 7);
  EXPECT_EQ(call(f("set_getting_weapon_flag", r + ", 0")), 1);
  EXPECT_EQ(u.mood, 0);
}

// The held item's actor and the model reference it holds pass to the new item: freeing both items
// gives that reference back once, so a reference held elsewhere survives.
TEST_F(UnitStateFunctions, ADroppedItemTakesTheHeldActorAndItsReferenceReleasedOnce) {
  ItemInfo sword;
  sword.name = item_res.keep_text("SWORD", 5);
  sword.class_code = 5;
  const int16_t type = int16_t(item_res.add(sword));
  Unit& u = make();
  const int16_t held = int16_t(item_array.create(type));
  u.right_hand_item = held;
  Item& item = *item_array[held];
  // Two references: the held actor's and one kept by someone else.
  item_res.get(type)->part_refs[0] = 2;
  item.actor = new Actor();
  item.actor->owner = &item;
  Actor* const moved = item.actor;

  EXPECT_EQ(call(f("drop_item_on_floor", n(u.recno) + ", " + n(held) + ", 0")), 1);
  EXPECT_EQ(u.right_hand_item, 0);
  ASSERT_NE(item_array[held], nullptr) << "the held item itself is kept";
  EXPECT_EQ(item.actor, nullptr);
  Item* dropped = nullptr;
  // The call answers only 1, not the new item's number, so the dropped item is found as the one
  // record other than the held one.
  for (int32_t r = 1; r <= item_array.size(); ++r)
    if (item_array[r] && r != held) dropped = item_array[r];
  ASSERT_NE(dropped, nullptr);
  EXPECT_EQ(dropped->item_type, type);
  EXPECT_EQ(dropped->actor, moved);
  EXPECT_EQ(moved->owner, dropped);
  // Freeing the array releases both items. The count goes from 2 to 1 if the actor belongs to one
  // of them only; 0 would mean that its reference was given back twice.
  item_array.deinit();
  EXPECT_EQ(item_res.get(type)->part_refs[0], 1) << "the moved reference is given back once";
}

TEST_F(UnitStateFunctions, TheFieldsScriptsSetSurviveTheSavedImage) {
  Unit& leader = make_troop(1);
  Unit& u = member(leader, 0);
  const std::string r = n(u.recno);
  // The answers are not looked at here. The number 9 names neither of the two units made, so it is
  // stored and saved without a check.
  for (const std::string& s :
       {f("set_can_bribe_flag", r + ", 1"), f("set_unit_retreat", r + ", 1"),
        f("set_interact_stage", r + ", 3"), f("set_interact_unit_recno", r + ", 9"),
        f("set_can_interact_flag", r + ", 1"), f("set_control_flag", r + ", 0"),
        f("set_unit_vision_range", r + ", 1500"), f("set_unit_hide_in_command_interface", r + ", 1"),
        f("set_prisoner", r + ", 1"), f("set_prisoner_can_be_attacked_flag", r + ", 1"),
        f("set_unit_armor_id", r + ", 12")})
    call(s);
  // The team is written directly, as none of the calls above sets it.
  u.team_id = 31;
  std::vector<uint8_t> image;
  u.write_image(image);
  // The image is read into a fresh unit, so values that differ from a new unit's can have come
  // only from the image.
  Unit back;
  ASSERT_TRUE(back.read_image(image));
  EXPECT_EQ(back.can_bribe, 1);
  EXPECT_EQ(back.retreat, 1);
  EXPECT_EQ(back.interact_stage, 3);
  EXPECT_EQ(back.interact_unit, 9);
  EXPECT_EQ(back.can_interact, 1);
  EXPECT_EQ(back.team_id, 31);
  // The script passed 0 to set_control_flag, yet the field is expected to hold 1: the argument is
  // not copied into it as it is.
  EXPECT_EQ(back.control_flag, 1);
  EXPECT_EQ(back.vision_range, 1500);
  EXPECT_EQ(back.hide_in_command_interface, 1);
  EXPECT_EQ(back.prisoner, 1);
  // No call names this field; set_prisoner with 1 set it together with the prisoner flag.
  EXPECT_EQ(back.tied, 1);
  EXPECT_EQ(back.prisoner_can_be_attacked, 1);
  EXPECT_EQ(back.armour_item, 12);
}

}  // namespace
