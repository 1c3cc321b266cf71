// The place functions: counting the units inside a place with its barracks' soldiers still to come,
// capture and owner changes, view angles and parking.
#include <gtest/gtest.h>

#include <string>

#include "data/item_res.h"
#include "flow/place_services.h"
#include "game/game_imports.h"
#include "game/place_array.h"
#include "items/barrack.h"
#include "items/facility_array.h"
#include "items/item_array.h"
#include "items/modify_item_array.h"
#include "tests/script/unit_functions_fixture.h"
#include "world/world_scene.h"

namespace {

// Builds a small world around one ENGLISH village, Bree, puts units, barracks and gates in or near
// it, and asks the place functions about them from script text.
class PlaceFunctions : public UnitFunctionsTest {
 protected:
  void SetUp() override {
    UnitFunctionsTest::SetUp();
    game_imports.place_services = []() -> PlaceServices& { return game_place_services(); };
    stand_in_scene();
    place_ = add_place("Bree", ENGLISH);
  }
  void TearDown() override {
    forget_scene();
    facility_array.deinit();
    place_array.clear();
    item_array.deinit();
    modify_item_array.deinit();
    item_res.deinit();
    UnitFunctionsTest::TearDown();
  }
  int add_place(const char* name, int16_t nation) {
    const int n = place_array.add();
    Place& p = *place_array[n];
    p.recno = int16_t(n);
    p.set_name(0, Place::VILLAGE, name);
    p.world = &world;
    // Every place made here has the same box about the origin, reaching 100 each way. Tests put
    // units at 300, 400 or 500 to have them outside.
    p.area = BBox{{-100, -100, -100}, {100, 100, 100}};
    p.set_nation(nation);
    return n;
  }
  Place& place() { return *place_array[place_]; }
  // A unit listed in the scene, where the place questions look for units.
  Unit& put(int16_t nation, D3DVECTOR at, int16_t unit_class = UNIT_LIGHT_INFANTRY) {
    Unit& u = make(nation, at, unit_class);
    WorldScene::move_unit(stage_.scene, u.scene_links);
    return u;
  }
  // A barrack of the place with `pending` soldiers still to spawn.
  Barrack& add_barrack(int pending) {
    const int n = facility_array.add(Facility::BARRACK);
    facility_array[n]->init(Facility::BARRACK, "Bree barracks");
    // Attaching links the barrack to the place, so that its pending soldiers count there. With
    // pending 0 the barrack stands there with nobody to come.
    place().attach_facility(facility_array[n]->links);
    Barrack& b = *facility_array[n]->as_barrack();
    if (pending) b.add_member(types[UNIT_LIGHT_INFANTRY], 4, int16_t(pending), 1);
    return b;
  }
  int32_t gate_at(D3DVECTOR at, int16_t nation) {
    // Each gate gets an item type of its own in item_res, and item_array creates the gate from
    // what that registration returns. Position and nation are set on the created item afterwards.
    ItemInfo t;
    t.class_code = ItemArray::CLASS_GATE;
    t.name = "ITEM\\GATE";
    t.hit_points = 300;
    const int32_t n = item_array.create(item_res.add(t));
    item_array[n]->position = at;
    item_array[n]->nation = nation;
    return n;
  }
  // Builds the script text of one call. args is pasted in as it is, so the caller joins the
  // arguments with commas and quotes the strings.
  static std::string f(const char* name, const std::string& args) {
    return "FUNC(" + q(name) + ", " + args + ")";
  }
  std::string p() const { return n(place_); }

  int place_ = 0;
};

TEST_F(PlaceFunctions, PlacesAreFoundByNameFromTheLowestRecordUp) {
  // The twin differs only in letter case and sits at a higher record, so a search that ignores
  // case could answer either; the lower one is expected.
  const int twin = add_place("BREE", FRENCH);
  EXPECT_GT(twin, place_);
  EXPECT_EQ(call(f("search_place_by_name", q("bree"))), place_);
  EXPECT_EQ(call(f("search_place_by_name", q("Nowhere"))), 0);
  EXPECT_EQ(call(f("search_place_by_name", q(""))), 0);
}

// Every function answers 0 for a place number that names no place, and changes nothing.
TEST_F(PlaceFunctions, AnAbsentPlaceOrUnitAnswersZero) {
  const Unit& asker = put(FRENCH, {500, 0, 0});
  // An enemy inside and three soldiers to come give Bree something to count, so an answer of 0
  // below cannot come from an empty world.
  put(ENGLISH, {0, 0, 0});
  add_barrack(3);
  const int gone = add_place("Gone", ENGLISH);
  place_array.del(gone);
  const std::string u = n(asker.recno);
  const struct Case {
    const char* name;
    std::string rest;
  } cases[] = {
      {"search_for_unit_in_place", "\"E\""},
      {"is_unit_inside_place", u},
      {"number_of_enemy_in_place", u},
      {"number_of_fightable_enemy_in_place", u},
      {"enemy_exist_in_place", u},
      {"fightable_enemy_exist_in_place", u},
      {"number_of_people_by_nation_in_place", "\"ENGLISH\""},
      {"people_by_nation_exist_in_place", "\"ENGLISH\""},
      {"general_by_nation_exist_in_place", "\"ENGLISH\""},
      {"get_spawn_unit_count_in_place", ""},
      {"change_all_item_in_place", "1, 2"},
      {"get_place_captured", ""},
      {"set_place_captured", "1"},
      {"set_place_nation_by_code", "\"FRENCH\""},
      {"get_place_unit_view_angle", ""},
      {"set_place_unit_view_angle", "90"},
      {"set_parking_dir", "90"},
  };
  // Three kinds of absence are tried on each function: 0, a place that was just deleted, and a
  // number that was not given out.
  for (const Case& c : cases)
    for (const int absent : {0, gone, 99}) {
      SCOPED_TRACE(std::string(c.name) + " " + n(absent));
      EXPECT_EQ(call(f(c.name, n(absent) + (c.rest.empty() ? "" : ", " + c.rest))), 0);
    }
  // The asking unit absent: nobody is its enemy.
  EXPECT_EQ(call(f("number_of_enemy_in_place", p() + ", 999")), 0);
  EXPECT_EQ(call(f("is_unit_inside_place", p() + ", 999")), 0);
  EXPECT_EQ(call(f("is_unit_parked", "999")), 0);
}

TEST_F(PlaceFunctions, EnemiesInsideCountWithTheBarracksSoldiersToCome) {
  const Unit& asker = put(FRENCH, {500, 0, 0});
  const std::string a = p() + ", " + n(asker.recno);
  // An empty place with three soldiers to come from its barracks.
  Barrack& b = add_barrack(3);
  // Nobody stands inside yet, so all 3 come from the barracks, and they count as able to fight.
  EXPECT_EQ(call(f("number_of_enemy_in_place", a)), 3);
  EXPECT_EQ(call(f("number_of_fightable_enemy_in_place", a)), 3);
  EXPECT_NE(call(f("enemy_exist_in_place", a)), 0);
  EXPECT_NE(call(f("fightable_enemy_exist_in_place", a)), 0);
  b.reset_spawns();
  EXPECT_EQ(call(f("number_of_enemy_in_place", a)), 0);
  EXPECT_EQ(call(f("enemy_exist_in_place", a)), 0);
  // Two soldiers and a citizen of the enemy inside; a dead one, one outside, a friend and a
  // nationless unit do not count.
  put(ENGLISH, {10, 0, 0});
  put(ENGLISH, {-50, 20, 0});
  put(ENGLISH, {0, 60, 0}, UNIT_CITIZEN);
  put(ENGLISH, {0, 0, 0}).hit_point = 0;
  put(ENGLISH, {300, 0, 0});
  put(FRENCH, {0, 0, 0});
  put(0, {0, 10, 0});
  EXPECT_EQ(call(f("number_of_enemy_in_place", a)), 3);
  // The citizen is an enemy but not one able to fight, so the 3 above becomes 2.
  EXPECT_EQ(call(f("number_of_fightable_enemy_in_place", a)), 2);
  EXPECT_EQ(call(f("enemy_exist_in_place", a)), 1);
  b.add_member(types[UNIT_ARCHER], 4, 2, 1);
  EXPECT_EQ(call(f("number_of_fightable_enemy_in_place", a)), 4);
  // A friend of the place's owner asks: only the FRENCH soldier inside is its enemy, not the
  // barracks' soldiers.
  const Unit& friend_of_place = put(ENGLISH, {500, 0, 0});
  EXPECT_EQ(call(f("number_of_enemy_in_place", p() + ", " + n(friend_of_place.recno))), 1);
}

TEST_F(PlaceFunctions, PeopleAndGeneralsOfANation) {
  // The barracks start empty so that the answers in the table come from the units alone; the
  // soldiers added at the end go to this same barrack, facility 1.
  add_barrack(0);
  put(ENGLISH, {10, 0, 0});
  put(ENGLISH, {20, 0, 0}).rank = 4;
  put(ENGLISH, {30, 0, 0}, UNIT_CITIZEN).rank = 5;
  put(FRENCH, {40, 0, 0}).rank = 5;
  struct Case {
    const char* function;
    const char* nation;
    int32_t answer;
  } cases[] = {
      // Two soldiers inside: one answers whether, the other counts.
      {"number_of_people_by_nation_in_place", "ENGLISH", 1},
      {"people_by_nation_exist_in_place", "english", 2},
      {"people_by_nation_exist_in_place", "FRENCH", 1},
      {"general_by_nation_exist_in_place", "ENGLISH", 1},
      {"general_by_nation_exist_in_place", "FRENCH", 1},
      {"general_by_nation_exist_in_place", "NOBODY", 0},
      {"number_of_people_by_nation_in_place", "NOBODY", 0},
  };
  // The ENGLISH 2 is made of the two soldiers; the citizen inside is not added, though the count
  // of enemies does take citizens in.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.function) + " " + c.nation);
    EXPECT_EQ(call(f(c.function, p() + ", " + q(c.nation))), c.answer);
  }
  // The owner's barracks add their soldiers to come; another nation's count stays.
  facility_array[1]->as_barrack()->add_member(types[UNIT_ARCHER], 4, 3, 1);
  // The 2 soldiers inside and the 3 archers to come give 5. Bree belongs to ENGLISH, so the FRENCH
  // answer stays at 1.
  EXPECT_EQ(call(f("people_by_nation_exist_in_place", p() + ", \"ENGLISH\"")), 5);
  EXPECT_EQ(call(f("people_by_nation_exist_in_place", p() + ", \"FRENCH\"")), 1);
}

TEST_F(PlaceFunctions, TheHeroAndEnemiesAreSearchedInside) {
  const Unit& hero = put(FRENCH, {0, 0, 0});
  // With a single FRENCH unit inside, "E" answers that unit's number, while "F" and "X" find
  // nobody and answer 0.
  EXPECT_EQ(call(f("search_for_unit_in_place", p() + ", \"E\"")), hero.recno);
  EXPECT_EQ(call(f("search_for_unit_in_place", p() + ", \"F\"")), 0);
  EXPECT_EQ(call(f("search_for_unit_in_place", p() + ", \"X\"")), 0);
  EXPECT_EQ(call(f("is_unit_inside_place", p() + ", " + n(hero.recno))), 1);
}

// Capture hands the place's siege weapons, gates and walls from one of FRENCH and ENGLISH to the
// other; the owner stays.
TEST_F(PlaceFunctions, CaptureHandsTheDefencesToTheOtherSide) {
  // One ram and one gate lie inside the box, the others beyond it at 400 and 500. The soldier
  // stands inside but is no defence, so only the first ram and the near gate may change sides.
  Unit& ram_inside = put(ENGLISH, {0, 0, 0}, UNIT_SIEGE_WEAPON);
  Unit& ram_outside = put(ENGLISH, {400, 0, 0}, UNIT_SIEGE_WEAPON);
  Unit& soldier = put(ENGLISH, {0, 0, 0});
  const int32_t gate = gate_at({0, 50, 0}, ENGLISH);
  const int32_t far_gate = gate_at({0, 500, 0}, ENGLISH);
  EXPECT_EQ(call(f("set_place_captured", p() + ", 1")), 1);
  EXPECT_EQ(call(f("get_place_captured", p())), 1);
  // The owner has to stay ENGLISH under capture, because the release below hands the defences back
  // to the place's owner.
  EXPECT_EQ(place().nation, ENGLISH);
  EXPECT_EQ(ram_inside.nation_recno, FRENCH);
  EXPECT_EQ(ram_outside.nation_recno, ENGLISH);
  EXPECT_EQ(soldier.nation_recno, ENGLISH);
  EXPECT_EQ(item_array[gate]->nation, FRENCH);
  EXPECT_EQ(item_array[far_gate]->nation, ENGLISH);
  // Released again: back to the owner.
  EXPECT_EQ(call(f("set_place_captured", p() + ", 0")), 1);
  EXPECT_EQ(ram_inside.nation_recno, ENGLISH);
  EXPECT_EQ(item_array[gate]->nation, ENGLISH);

  // A place of a third nation keeps the flag and changes nobody.
  place().set_nation(MERCS);
  EXPECT_EQ(call(f("set_place_captured", p() + ", 1")), 1);
  EXPECT_EQ(place().captured, 1);
  EXPECT_EQ(ram_inside.nation_recno, ENGLISH);
  EXPECT_EQ(item_array[gate]->nation, ENGLISH);
}

TEST_F(PlaceFunctions, ANewOwnerTakesTheDefencesWithThePlace) {
  Unit& ram = put(ENGLISH, {0, 0, 0}, UNIT_SIEGE_WEAPON);
  const int32_t gate = gate_at({0, 50, 0}, ENGLISH);
  // Unlike a capture, this changes the owner itself, and the ram and the gate follow. The
  // lower-case code shows that letter case is ignored.
  EXPECT_EQ(call(f("set_place_nation_by_code", p() + ", \"french\"")), 1);
  EXPECT_EQ(place().nation, FRENCH);
  EXPECT_EQ(ram.nation_recno, FRENCH);
  EXPECT_EQ(item_array[gate]->nation, FRENCH);
  // A code naming no live nation changes nothing.
  EXPECT_EQ(call(f("set_place_nation_by_code", p() + ", \"NOBODY\"")), 1);
  // The call above still answers 1, so a script cannot tell from the answer whether the code named
  // a live nation.
  EXPECT_EQ(place().nation, FRENCH);
  EXPECT_EQ(ram.nation_recno, FRENCH);
}

TEST_F(PlaceFunctions, AnglesAreKeptAsRadiansAndReadBackTruncated) {
  struct Case {
    int32_t degrees, read_back;
  } cases[] = {{359, 358}, {0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(call(f("set_place_unit_view_angle", p() + ", " + n(c.degrees))), 1);
    // 359 degrees become a float of radians that falls just short on the way back, and cutting off
    // the fraction gives 358. 0 survives exactly.
    EXPECT_FLOAT_EQ(place().unit_view_angle, float(c.degrees) * 0.017453292f);
    EXPECT_EQ(call(f("get_place_unit_view_angle", p())), c.read_back);
  }
  place().add_slot({0, 0, 0}, 0.0f);
  place().add_slot({50, 0, 0}, 1.0f);
  // One call turns both slots, whatever they faced before: 0 and 1 radian each become 90 degrees
  // in radians. Slots are numbered from 1.
  EXPECT_EQ(call(f("set_parking_dir", p() + ", 90")), 1);
  EXPECT_FLOAT_EQ(place().slot_facing(1), 90 * 0.017453292f);
  EXPECT_FLOAT_EQ(place().slot_facing(2), 90 * 0.017453292f);
}

TEST_F(PlaceFunctions, AUnitIsParkedOnItsSlotFacingItsWay) {
  place().add_slot({20, 0, 0}, 1.0f);
  struct Case {
    const char* what;
    D3DVECTOR at;
    float facing;
    int16_t place, slot;
    int32_t answer;
  } cases[] = {
      {"on the slot", {20, 0, 0}, 1.0f, int16_t(place_), 1, 1},
      {"9.9 away", {29.9f, 0, 0}, 1.05f, int16_t(place_), 1, 1},
      {"exactly 10 away", {30, 0, 0}, 1.0f, int16_t(place_), 1, 0},
      {"turned away", {20, 0, 0}, 1.2f, int16_t(place_), 1, 0},
      {"no home", {20, 0, 0}, 1.0f, 0, 0, 0},
      {"a slot past the count", {20, 0, 0}, 1.0f, int16_t(place_), 2, 0},
      {"a place that is gone", {20, 0, 0}, 1.0f, 77, 1, 0},
  };
  // The distance must be under 10, so 9.9 passes and 10 does not. A turn of 0.05 radians passes
  // and 0.2 does not. Units of earlier rows stay in the scene without disturbing the next, since
  // each call names its own unit.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unit& u = put(FRENCH, c.at);
    u.facing = c.facing;
    // A unit is judged against its own home: Bree has one slot, so slot 2 is past the end, and 77
    // names no place.
    u.place_recno = c.place;
    u.place_slot = c.slot;
    EXPECT_EQ(call(f("is_unit_parked", n(u.recno))), c.answer);
  }
}

}  // namespace
