// The hero opens the screen of the recruiting office or workshop of his nation's place he stands in;
// a workshop working iron or wood opens only for MIRVALD near it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>

#include "control/control_imports.h"
#include "control/player_controller.h"
#include "game/place_array.h"
#include "items/facility_array.h"
#include "items/workshop.h"
#include "tests/support/test_imports.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"

namespace {

// Holds the arguments of the last call to open a screen and the number of calls. Zeros mean that
// nothing was opened.
struct Opened {
  int32_t unit = 0, facility = 0, mode = 0, times = 0;
};
Opened barrack_screen, workshop_screen;

// The screens are replaced by recorders, so a test places facilities and a hero, asks the player
// controller to open something and reads what was recorded. The place `village` belongs to nation
// OWN and covers x and y from 0 to 2000.
class FacilityScreensTest : public ::testing::Test {
 protected:
  static constexpr int16_t OWN = 1, OTHER = 2;

  void SetUp() override {
    barrack_screen = workshop_screen = Opened{};
    control_imports.open_barrack_screen = [](int32_t u, int32_t f, int32_t m) {
      // The right side is built from the old record before it is overwritten, so `times` keeps
      // counting while the other fields are replaced.
      barrack_screen = {u, f, m, barrack_screen.times + 1};
    };
    control_imports.open_workshop_screen = [](int32_t u, int32_t f, int32_t m) {
      workshop_screen = {u, f, m, workshop_screen.times + 1};
    };
    for (const char* name : {"HERO", "MIRVALD"}) {
      UnitType t;
      // The type's name is what sets MIRVALD apart from another hero; the two types are otherwise
      // the same.
      std::snprintf(t.name, sizeof t.name, "%s", name);
      t.hit_points = 100;
      (std::string(name) == "HERO" ? hero_type : mirvald_type) = int16_t(unit_res.add(std::move(t)));
    }
    village = &add_place(OWN, {{0, 0, -100}, {2000, 2000, 100}});
  }
  void TearDown() override {
    facility_array.deinit();
    place_array.clear();
    unit_array.clear();
    unit_res.deinit();
    player_controller = PlayerController{};
    use_test_imports();
  }
  static Place& add_place(int16_t nation, const BBox& area) {
    Place& p = *place_array[place_array.add()];
    p.area = area;
    p.nation = nation;
    return p;
  }
  // Gives the facility a box 100 wide and deep around its point, then links it to the place. The
  // answer is its number in facility_array, which the tests compare with the recorded one.
  static int add_facility(Place& p, int16_t type, D3DVECTOR at = {500, 500, 0}) {
    const int n = facility_array.add(type);
    Facility& f = *facility_array[n];
    f.init(type, "F");
    f.set_placement(at.x, at.y, at.z, BBox{{at.x - 50, at.y - 50, 0}, {at.x + 50, at.y + 50, 200}});
    p.attach_facility(f.links);
    return n;
  }
  // Adds a new unit at each call and makes it the controlled one. Units from earlier cases stay in
  // the array until TearDown but are no longer controlled.
  Unit& hero(int16_t type, D3DVECTOR at, int16_t nation = OWN) {
    Unit& u = *unit_array[unit_array.add(type)];
    u.nation_recno = nation;
    u.position = at;
    u.hit_point = 100;
    player_controller.unit_recno = uint32_t(u.recno);
    return u;
  }

  int16_t hero_type = 0, mirvald_type = 0;
  Place* village = nullptr;
};

TEST_F(FacilityScreensTest, TheBarracksScreenOpensInTheHerosOwnPlace) {
  const int office = add_facility(*village, Facility::RECRUIT);
  // A second kind of facility in the same place: the screen must open for the recruiting office
  // and not for this one.
  add_facility(*village, Facility::BARRACK);
  Place& enemy = add_place(OTHER, {{5000, 0, -100}, {7000, 2000, 100}});
  const int other_office = add_facility(enemy, Facility::RECRUIT, {6000, 500, 0});
  struct Case {
    const char* what;
    D3DVECTOR at;
    int16_t nation;
    // Being inside the place is what counts, not the distance: (1900, 100) is over 1400 from the
    // office at (500, 500) and still opens it, while x 2100 is just past the edge at 2000.
    int32_t facility;  // 0: nothing opens
  } cases[] = {
      {"anywhere in his own place", {1900, 100, 0}, OWN, office},
      {"outside it", {2100, 100, 0}, OWN, 0},
      {"in another nation's place", {6000, 500, 0}, OWN, 0},
      {"of the other nation in this place", {1900, 100, 0}, OTHER, 0},
      {"of the other nation in its own place", {6000, 500, 0}, OTHER, other_office},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the last case's record, so a case that opens nothing must read 0.
    barrack_screen = Opened{};
    const Unit& u = hero(hero_type, c.at, c.nation);
    EXPECT_EQ(player_controller.open_barracks(), c.facility ? 1 : 0);
    EXPECT_EQ(barrack_screen.facility, c.facility);
    if (c.facility) {
      EXPECT_EQ(barrack_screen.unit, u.recno);
      EXPECT_EQ(barrack_screen.mode, 1);
    }
  }
  // Without a controlled hero nothing opens.
  player_controller.unit_recno = 0;
  EXPECT_EQ(player_controller.open_barracks(), 0);
}

TEST_F(FacilityScreensTest, TheHighestOfficeOfThePlaceIsOpened) {
  add_facility(*village, Facility::RECRUIT);
  const int second = add_facility(*village, Facility::RECRUIT, {1500, 1500, 0});
  Unit& u = hero(hero_type, {100, 100, 0});
  // The hero stands nearer to the first office, yet the later one is found, so the choice goes by
  // the facility's number and not by distance.
  EXPECT_EQ(u.find_recruit_facility(), second);
  // The place has no workshop, and 0 is the answer for nothing found.
  EXPECT_EQ(u.find_workshop_facility(), 0);
}

TEST_F(FacilityScreensTest, AWorkshopOfIronOrWoodOpensOnlyForMirvaldNearIt) {
  const int workshop = add_facility(*village, Facility::WORKSHOP, {500, 500, 0});
  struct Case {
    const char* what;
    // The one workshop is given this material for each case, so position and building stay the
    // same while the rule changes.
    int32_t material;
    bool mirvald;
    // Distances are from the workshop at (500, 500). y 1523 is 1023 away and opens, y 1524 is
    // exactly 1024 and does not, so the limit itself is outside. (1900, 1900) is about 1980 away:
    // fine for gold, too far for wood.
    D3DVECTOR at;
    bool opens;
  } cases[] = {
      {"a gold workshop for any hero", Workshop::NORMAL, false, {1900, 1900, 0}, true},
      {"iron for another hero", Workshop::IRON, false, {500, 600, 0}, false},
      {"iron for MIRVALD within 1024", Workshop::IRON, true, {500, 1523, 0}, true},
      {"iron for MIRVALD exactly 1024 away", Workshop::IRON, true, {500, 1524, 0}, false},
      {"wood for MIRVALD beside it", Workshop::WOOD, true, {600, 500, 0}, true},
      {"wood for MIRVALD far inside the place", Workshop::WOOD, true, {1900, 1900, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    workshop_screen = Opened{};
    facility_array[workshop]->as_workshop()->material = c.material;
    const Unit& u = hero(c.mirvald ? mirvald_type : hero_type, c.at);
    EXPECT_EQ(player_controller.open_workshop(), c.opens ? 1 : 0);
    // Counting the calls shows that a refusal opened nothing and that a success opened the screen
    // just once.
    EXPECT_EQ(workshop_screen.times, c.opens ? 1 : 0);
    if (c.opens) {
      EXPECT_EQ(workshop_screen.unit, u.recno);
      EXPECT_EQ(workshop_screen.facility, workshop);
      EXPECT_EQ(workshop_screen.mode, 1);
    }
  }
}

}  // namespace
