// The running game's places and territories ask the nations: hostility, relations, codes and the
// nations' place lists answer from `nation_array`.
#include <gtest/gtest.h>

#include <vector>

#include "flow/place_services.h"
#include "game/game_imports.h"
#include "game/place.h"
#include "game/place_array.h"
#include "game/save_stream.h"
#include "game/territory_array.h"
#include "tests/nations/nations_fixture.h"

namespace {

// The game's nation answers, with units standing where the test puts them.
class UnitsAndNations final : public PlaceServicesOfNations {
 public:
  void update_sector(Place&) override {}
  void leave_sector(Place&) override {}
  uint32_t sector_flags(const Place&) override { return 0; }
  // World and box are ignored: the caller's list is overwritten with all of units, so a test
  // decides by that vector alone who stands in the place.
  void units_in_box(World*, const BBox&, std::vector<PlaceUnit>& out) override { out = units; }
  std::vector<PlaceUnit> units;
};

// The lambda given to game_imports captures nothing, so it reaches the fixture's services_ through
// this pointer, which SetUp must fill before a place asks for its services.
UnitsAndNations* services = nullptr;
// Only an address to compare and hand on: no World object lies behind it, so code reached from
// these tests must not dereference it.
World* const SOME_WORLD = reinterpret_cast<World*>(0x1000);

PlaceUnit unit_of(int32_t recno, int32_t nation) {
  PlaceUnit u;
  u.recno = recno;
  u.position = D3DVECTOR{50, 50, 0};
  u.nation = nation;
  u.trigger_mask = 0x0001;
  u.type_class = 1;
  return u;
}

class PlaceNationsTest : public NationsTest {
 protected:
  void SetUp() override {
    NationsTest::SetUp();
    services = &services_;
    game_imports.place_services = []() -> PlaceServices& { return *services; };
    const int n = place_array.add();
    place_ = place_array[n];
    place_->set_name(0, Place::VILLAGE, "Village");
    place_->set_world(SOME_WORLD);
    BBox area;
    area.min = D3DVECTOR{0, 0, -100};
    area.max = D3DVECTOR{100, 100, 100};
    place_->set_position(D3DVECTOR{50, 50, 0}, area);
  }
  void TearDown() override {
    // The places go first, while the pointer is still set: a place asking for its services after
    // the next line would get a reference through null.
    place_array.clear();
    services = nullptr;
    NationsTest::TearDown();
  }
  UnitsAndNations services_;
  Place* place_ = nullptr;
};

TEST_F(PlaceNationsTest, AHostilePlaceFindsItsEnemiesFromTheNationsRelations) {
  place_->set_nation_by_code("french");
  ASSERT_EQ(place_->nation, 1);
  EXPECT_EQ(nation(1).places(), (std::vector<int16_t>{static_cast<int16_t>(place_->recno)}));
  // Unit 7 belongs to nation 3 and unit 8 to nation 2. War between 1 and 2 makes "E" answer 8, and
  // the alliance of 3 with 1 makes "F" answer 7; until then each search answers 0.
  services_.units = {unit_of(7, 3), unit_of(8, 2)};
  EXPECT_EQ(place_->search_for_unit("E"), 0) << "nobody is at war with the French yet";
  nation(1).set_relation_status(2, RELATION_WAR, false);
  EXPECT_EQ(place_->search_for_unit("E"), 8);
  // An ally counts as a friend, a neutral nation does not.
  EXPECT_EQ(place_->search_for_unit("F"), 0);
  nation(3).make_alliance(1);
  EXPECT_EQ(place_->search_for_unit("F"), 7);
  // The place changes hands: the lists follow.
  place_->set_nation_by_code("ENGLISH");
  EXPECT_EQ(nation(1).place_count(), 0);
  EXPECT_EQ(nation(2).place_count(), 1);
  place_->set_nation_by_code("PICTS");
  EXPECT_EQ(place_->nation, 2) << "an unknown code changes nothing";
}

TEST_F(PlaceNationsTest, TheServicesAnswerFromTheNations) {
  PlaceServices& s = services_;
  nation(1).set_relation_status(2, RELATION_WAR, false);
  nation(3).set_relation_status(4, RELATION_ALLIANCE, false);
  // War reads as status 0, alliance as 4, neutral as 2, and -1 means no relation. The war was set
  // from nation 1 only, yet 2 towards 1 is hostile too. Nation 0 is hostile both ways, while 21,
  // which has no nation, is not.
  struct Case {
    int a, b;
    bool hostile;
    int status;
  } cases[] = {{1, 2, true, 0},  {2, 1, true, 0},  {3, 4, false, 4}, {1, 3, false, 2},
               {0, 1, true, -1}, {1, 0, true, -1}, {2, 2, false, 2}, {1, 21, false, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(s.is_hostile(c.a, c.b), c.hostile) << c.a << " " << c.b;
    EXPECT_EQ(s.relation_status(c.a, c.b), c.status) << c.a << " " << c.b;
  }
  EXPECT_TRUE(s.nation_exists(4));
  EXPECT_FALSE(s.nation_exists(5));
  EXPECT_EQ(s.find_nation_by_code("Scots"), 4);
  EXPECT_EQ(s.find_nation_by_code("PICTS"), 0);
}

TEST_F(PlaceNationsTest, ReadPlacesLeaveTheReadNationsPlaceListsAlone) {
  place_->set_nation_by_code("FRENCH");
  SaveWriter w(true);
  // Worlds are saved as numbers: this callback writes 0 for any world, and the one given to read
  // turns any number back into SOME_WORLD.
  ASSERT_EQ(place_array.write(w, [](const World*) { return 0; }), 1);
  // As a load has it: the nations come back from the file (the place listed), then the places.
  ASSERT_EQ(nation(1).place_count(), 1);
  SaveReader r(w.bytes().data(), w.bytes().size(), true);
  // Nation 1 already lists the place at this point, so a read that listed it again would show up
  // below as a second entry beside recno 1.
  ASSERT_EQ(place_array.read(r, [](int) { return SOME_WORLD; }), 1) << r.error();
  EXPECT_EQ(nation(1).places(), (std::vector<int16_t>{1}));
  ASSERT_NE(place_array[1], nullptr);
  EXPECT_EQ(place_array[1]->nation, 1);
}

}  // namespace
