// The facility functions over barracks, recruiting offices, shops and workshops of one place.
#include <gtest/gtest.h>

#include <string>

#include "control/player_controller.h"
#include "data/recruit_res.h"
#include "data/sell_item_res.h"
#include "game/place_array.h"
#include "items/barrack.h"
#include "items/facility_array.h"
#include "items/recruit_facility.h"
#include "items/shop.h"
#include "items/workshop.h"
#include "tests/script/unit_functions_fixture.h"
#include "units/unit_action.h"

namespace {

// Calls the facility functions as script text and checks both the value each call answers and the
// records it leaves behind. The fixture builds one ENGLISH village with a barracks, a recruiting
// office, a shop and a workshop attached to it, and keeps their record numbers, because scripts
// name a facility by number. A test puts its argument text together with f, runs it through call
// and then reads the facility or the place directly. The arrays and resource tables are global, so
// TearDown empties them before the next test builds its own place.
class FacilityFunctions : public UnitFunctionsTest {
 protected:
  void SetUp() override {
    UnitFunctionsTest::SetUp();
    // The pointer comes from the global array and must not be used once TearDown has cleared that
    // array.
    place_ = place_array[place_array.add()];
    place_->set_name(0, Place::VILLAGE, "Bree");
    place_->nation = ENGLISH;
    barrack_ = add(Facility::BARRACK, "Bree barracks");
    office_ = add(Facility::RECRUIT, "Bree office");
    shop_ = add(Facility::SHOP, "Bree shop");
    workshop_ = add(Facility::WORKSHOP, "Bree workshop");
  }
  void TearDown() override {
    facility_array.deinit();
    place_array.clear();
    recruit_res.deinit();
    sell_item_res.deinit();
    // The capture test makes its hero the player's unit; zero takes that back, so no later test
    // finds a player unit that has gone.
    player_controller.unit_recno = 0;
    UnitFunctionsTest::TearDown();
  }
  // Makes, names and attaches one facility, and returns its record number because that is what the
  // script calls take. It attaches to place_, so the place must exist before the first call.
  int add(int16_t type, const char* name) {
    const int n = facility_array.add(type);
    facility_array[n]->init(type, name);
    place_->attach_facility(facility_array[n]->links);
    return n;
  }
  // The cast result is used unchecked here and in office(), so each number must belong to a
  // facility of that class.
  Barrack& barrack() { return *facility_array[barrack_]->as_barrack(); }
  RecruitFacility& office() { return *facility_array[office_]->as_recruit(); }
  // The comma after the name is always written, so args must hold at least one argument, and
  // string arguments must arrive already quoted.
  static std::string f(const char* name, const std::string& args) {
    return "FUNC(" + q(name) + ", " + args + ")";
  }

  Place* place_ = nullptr;
  int barrack_ = 0, office_ = 0, shop_ = 0, workshop_ = 0;
};

TEST_F(FacilityFunctions, FacilitiesAreFoundByNameFromTheHighestRecordDown) {
  // Case does not count: the shop was named "Bree shop".
  EXPECT_EQ(call(f("search_facility_by_name", q("BREE SHOP"))), shop_);
  // The twin's name differs only in case and its record is the newer one. The first shop still
  // matches, so the answer shows which end the search starts from.
  const int twin = add(Facility::SHOP, "bree shop");
  EXPECT_EQ(call(f("search_facility_by_name", q("Bree shop"))), twin);
  EXPECT_EQ(call(f("search_facility_by_name", q("nowhere"))), 0);
}

// Every function working on one class answers 0 and changes nothing for an absent facility or one of
// another class.
TEST_F(FacilityFunctions, AnAbsentFacilityOrOneOfAnotherClassAnswersZero) {
  // Each row holds a function, the arguments that follow the facility number, and a facility that
  // would suit it. The arguments are well formed, so the facility number alone makes the call
  // fail.
  struct Case {
    const char* name;
    std::string rest;
    int right;  // a facility of the class the function needs
  } cases[] = {
      {"facility_barrack_add_leader", "7, 1, 1, \"A\", \"B\"", barrack_},
      {"facility_barrack_add_member", "7, 1, 3, 1", barrack_},
      {"set_facility_follow_unit_recno", "5", barrack_},
      {"reset_spawn_count_in_facility", "", barrack_},
      {"set_can_recruit_flag", "0", office_},
      {"set_recruit_level", "4", office_},
      {"set_barrack_captured", "1", office_},
      {"facility_barrack_add_leader_order", "\"MOVE_TO_TARGET\", 5, 0, 1, 2, 3, 4, 5000", barrack_},
      {"shop_set_sell_item_list", "1", shop_},
      {"set_can_regen_sell_item", "1", shop_},
      {"barrack_set_recruit_list", "1, 1, 2", office_},
      {"workshop_set_recruit_list", "1", workshop_},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The facility number comes first, so a comma is needed only when more arguments follow.
    // reset_spawn_count_in_facility has none and gets just the number.
    const std::string tail = c.rest.empty() ? "" : ", " + c.rest;
    EXPECT_EQ(call(f(c.name, "0" + tail)), 0);
    EXPECT_EQ(call(f(c.name, "99" + tail)), 0);
    // The workshop is the wrong class for every row but its own, and that row is given the
    // barracks instead.
    const int other = c.right == workshop_ ? barrack_ : workshop_;
    EXPECT_EQ(call(f(c.name, n(other) + tail)), 0);
  }
  EXPECT_EQ(call(f("get_spawning_count", "99")), 0);
  // These fields would show a call that had worked on a real record after all: the rows would set
  // the leader type to 7, the followed unit to 5, the recruit level to 4, the recruit flag to 0
  // and the captured flag to 1.
  EXPECT_EQ(barrack().leader_type, 0);
  EXPECT_EQ(barrack().follow_unit, 0);
  EXPECT_EQ(office().recruit_level, 1);
  EXPECT_EQ(office().can_recruit, 1);
  EXPECT_EQ(place_->captured, 0);
  EXPECT_EQ(place_->spawn_count, 0);
}

TEST_F(FacilityFunctions, BarrackOrdersAndTheirCounters) {
  EXPECT_EQ(call(f("facility_barrack_add_leader", n(barrack_) + ", 7, 12, 3, \"Bren\", \"Cpt\"")), 1);
  // A second leader order also answers 1, but the first one stands: the leader is still type 7,
  // "Bren", with troop 12.
  EXPECT_EQ(call(f("facility_barrack_add_leader", n(barrack_) + ", 8, 13, 1, \"Other\", \"\"")), 1);
  EXPECT_EQ(barrack().leader_type, 7);
  EXPECT_STREQ(barrack().leader_name, "Bren");
  EXPECT_EQ(barrack().troop, 12);
  EXPECT_EQ(call(f("facility_barrack_add_member", n(barrack_) + ", 9, 12, 3, 2")), 1);
  EXPECT_EQ(call(f("facility_barrack_add_member", n(barrack_) + ", 9, 12, 5, 2")), 1);
  barrack().member_left[0] = 1;  // two of the first order spawned
  // Only members still to come are counted: 1 left of the first order and 5 of the second make 6.
  // The leader is not among them.
  EXPECT_EQ(call(f("get_spawning_count", n(barrack_))), 6);
  // The place's own counter has 1 leader and 3 + 5 members, which makes 9. The refused second
  // leader adds nothing, and writing member_left by hand does not lower it.
  EXPECT_EQ(place_->spawn_count, 9);
  EXPECT_EQ(call(f("facility_barrack_add_leader_order",
                   n(barrack_) + ", \"MOVE_TO_TARGET\", 5, 9, 10, 20, 30, 40, 5000")),
            1);
  const Barrack::Order& o = barrack().opening_order;
  EXPECT_EQ(o.type, UnitAction::parse_type("MOVE_TO_TARGET"));
  // The comparison above would also hold if the name parsed to 0 on both sides, so the type must
  // be shown to be a real one.
  EXPECT_NE(o.type, 0);
  EXPECT_EQ(o.priority, 5);
  // The parameters are 10, 20, 30 and 40, so index 3 holds the last of them; the 9 before them is
  // not part of the array.
  EXPECT_EQ(o.params[3], 40);
  EXPECT_EQ(o.duration_ms, 5000u);
  // Set before the reset on purpose: the reset clears the leader, the members and the place's
  // counter, but the followed unit must still be 33 at the end.
  EXPECT_EQ(call(f("set_facility_follow_unit_recno", n(barrack_) + ", 33")), 1);
  EXPECT_EQ(call(f("reset_spawn_count_in_facility", n(barrack_))), 1);
  EXPECT_EQ(place_->spawn_count, 0);
  EXPECT_EQ(barrack().leader_type, 0);
  EXPECT_EQ(call(f("get_spawning_count", n(barrack_))), 0);
  EXPECT_EQ(barrack().follow_unit, 33);
}

TEST_F(FacilityFunctions, TheDistanceFromAUnitToAFacility) {
  // With the barracks at the origin and an empty box, the distance depends on the unit's position
  // alone.
  facility_array[barrack_]->set_placement(0, 0, 0, BBox{});
  // The distance is three-dimensional and loses its fraction: 30 and 40 give 50, 1.9 gives 1, and
  // 7.5 straight down gives 7.
  struct Case {
    D3DVECTOR at;
    int32_t distance;
  } cases[] = {{{30, 40, 0}, 50}, {{1.9f, 0, 0}, 1}, {{0, 0, -7.5f}, 7}};
  for (const Case& c : cases) {
    const Unit& u = make(FRENCH, c.at);
    EXPECT_EQ(call(f("get_unit_facility_distance", n(u.recno) + ", " + n(barrack_))), c.distance);
  }
  // A missing unit or facility answers 65535 and not 0, since 0 would read as a unit standing at
  // the facility.
  EXPECT_EQ(call(f("get_unit_facility_distance", "999, " + n(barrack_))), 65535);
  EXPECT_EQ(call(f("get_unit_facility_distance", "1, 99")), 65535);
}

TEST_F(FacilityFunctions, CapturingTheOfficeGivesThePlaceToThePlayer) {
  // Capturing works on the office, but the waiting orders belong to the barracks; this link is how
  // the capture reaches them.
  office().barrack_recno = int16_t(barrack_);
  barrack().add_member(9, 4, 3, 1);
  place_->max_population = 40;
  place_->population = 10;
  const Unit& hero = make(FRENCH);
  // The place takes the nation of the player's unit, so the hero must be known to the controller
  // before the capture.
  player_controller.unit_recno = uint32_t(hero.recno);
  // A flag of 0 is accepted with 1 but captures nothing: nation and member order stay as they
  // were.
  EXPECT_EQ(call(f("set_barrack_captured", n(office_) + ", 0")), 1);
  EXPECT_EQ(place_->captured, 0);
  EXPECT_EQ(place_->nation, ENGLISH);
  EXPECT_EQ(barrack().member_order_count, 1);
  EXPECT_EQ(call(f("set_barrack_captured", n(office_) + ", 1")), 1);
  EXPECT_EQ(place_->captured, 1);
  EXPECT_EQ(place_->nation, FRENCH);
  // The capture also fills the place from 10 up to its maximum of 40.
  EXPECT_EQ(place_->population, 40);
  EXPECT_EQ(barrack().member_order_count, 0);
  EXPECT_EQ(call(f("set_can_recruit_flag", n(office_) + ", 0")), 1);
  EXPECT_EQ(office().can_recruit, 0);
  EXPECT_EQ(call(f("set_recruit_level", n(office_) + ", 4")), 1);
  EXPECT_EQ(office().recruit_level, 4);
}

TEST_F(FacilityFunctions, ListsOfShopsOfficesAndWorkshops) {
  const std::string sale = "Number: 1\r\nName: L\r\nType: WEAPON\r\nPrice: 1.5\r\nT1 1.0 10 1\r\nEnd\r\n";
  ItemLookup items;
  // This lookup answers type 1 for any name, so the sale list loads without an item table. The
  // recruit list below does the same with 5.
  items.find = [](const char*) -> int16_t { return 1; };
  sell_item_res.add_from_text(reinterpret_cast<const uint8_t*>(sale.data()), uint32_t(sale.size()), "SELL",
                              "L", items);
  const std::string list = "Number: 1\r\nName: R\r\nValue: 2\r\nTYPE_1 40 0\r\nEnd\r\n";
  recruit_res.add_from_text(reinterpret_cast<const uint8_t*>(list.data()), uint32_t(list.size()), "RECRUIT",
                            "R", [](const char*) -> int16_t { return 5; });
  // The 1 is the list's Number from the text above, so both lists have to be loaded before these
  // calls.
  EXPECT_EQ(call(f("shop_set_sell_item_list", n(shop_) + ", 1")), 1);
  EXPECT_EQ(facility_array[shop_]->as_shop()->sell_count(), 1);
  EXPECT_EQ(call(f("set_can_regen_sell_item", n(shop_) + ", 1")), 1);
  EXPECT_EQ(facility_array[shop_]->as_shop()->can_regen, 1);
  EXPECT_EQ(call(f("barrack_set_recruit_list", n(office_) + ", " + n(barrack_) + ", 1, 0")), 1);
  EXPECT_EQ(office().barrack_recno, barrack_);
  EXPECT_EQ(office().first_record, 1);
  EXPECT_EQ(call(f("workshop_set_recruit_list", n(workshop_) + ", 1")), 1);
  EXPECT_EQ(facility_array[workshop_]->as_workshop()->product_count, 1);
}

// A unit is inside a facility of its own world whose box holds it; the highest live one is named.
TEST_F(FacilityFunctions, UnitsInsideAFacilityOfTheirWorld) {
  place_->world = &world;
  // The box reaches 100 to each side of the origin, so a and b stand in it and out, at x 150, does
  // not.
  facility_array[barrack_]->set_placement(0, 0, 0, BBox{{-100, -100, -50}, {100, 100, 300}});
  const Unit& a = make(FRENCH, {10, 10, 0});
  const Unit& b = make(FRENCH, {-20, 50, 0});
  const Unit& out = make(FRENCH, {150, 0, 0});
  Unit& dead = make(FRENCH, {0, 0, 0});
  // The dead unit stands in the middle of the box and was made last. It would be the answer for
  // the barracks if hit points were not looked at, so b is expected instead.
  dead.hit_point = 0;
  struct Case {
    int32_t unit, facility, answer;
  } cases[] = {{a.recno, barrack_, 1},
               {out.recno, barrack_, 0},
               {a.recno, office_, 0},
               {a.recno, 99, 0},
               {999, barrack_, 0}};
  for (const Case& c : cases) {
    // Joins both numbers into one trace value: unit 2 with facility 1 reads 2001.
    SCOPED_TRACE(c.unit * 1000 + c.facility);
    EXPECT_EQ(call(f("is_inside_facility", n(c.unit) + ", " + n(c.facility))), c.answer);
  }
  EXPECT_EQ(call(f("is_unit_inside_facility", n(barrack_))), b.recno);
  // Another world's units are inside none of this place's facilities.
  place_->world = nullptr;
  EXPECT_EQ(call(f("is_inside_facility", n(a.recno) + ", " + n(barrack_))), 0);
  EXPECT_EQ(call(f("is_unit_inside_facility", n(barrack_))), 0);
}

}  // namespace
