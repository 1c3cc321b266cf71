// Facilities: the type names, the array, barracks spawning their orders and recruiting offices
// feeding them, over a fake set of units.
#include "items/facility.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data/recruit_res.h"
#include "foundation/file_txt.h"
#include "items/barrack.h"
#include "items/facility_array.h"
#include "items/items_imports.h"
#include "items/recruit_facility.h"
#include "physics/path_space.h"
#include "physics/plasma.h"
#include "tests/support/test_support.h"
#include "world/world_scene.h"

namespace {

// A spawned unit as the test keeps it.
struct Spawned {
  // Copying the struct copies the two name pointers only, so the text itself is kept in the
  // strings below, where it stays readable after the spawn call has returned.
  UnitSpawn spawn;
  std::string name, second_name;
  int32_t recno = 0;
};

// The state behind the three unit hooks: what the box test answers, what was spawned and in which
// order, and which units no longer exist. Numbers start at 100, so a unit's record number is not
// mistaken for a facility's, which counts from 1.
struct FakeUnits {
  bool box_occupied = false;
  std::vector<Spawned> spawned;
  std::vector<int32_t> gone;  // record numbers deleted since
  int32_t next = 100;
  // Other live units the test names (followed units).
  std::vector<int32_t> others;
};

// The hooks capture nothing and reach the running test's units through this pointer. It is set
// before they are installed and goes back to null once the old hooks are restored.
FakeUnits* fake = nullptr;

// Runs the real facility array and a real place against fake units. Facilities are numbered from 1
// in the order a test makes them, and several tests write those numbers out, so the order of the
// make calls matters.
class FacilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake = &units_;
    // The hooks are shared by the whole program, so the old ones are kept before they are replaced
    // and TearDown puts them back.
    saved_box_ = items_imports.unit_in_box.get();
    saved_spawn_ = items_imports.spawn_unit.get();
    saved_type_ = items_imports.unit_type.get();
    items_imports.unit_in_box = [](const BBox&) { return fake->box_occupied; };
    items_imports.spawn_unit = [](const UnitSpawn& s) {
      Spawned u;
      u.spawn = s;
      // A null name becomes an empty string, because a std::string must not be built from a null
      // pointer.
      u.name = s.name ? s.name : "";
      u.second_name = s.second_name ? s.second_name : "";
      // Numbers run 100, 101, 102 and so on. The one returned here is what the barrack later keeps
      // as its leader's record number.
      u.recno = fake->next++;
      fake->spawned.push_back(u);
      return u.recno;
    };
    // A type of 0 means that no such unit lives. Deleted units stay in the spawned list, so they
    // must be looked up first; otherwise a lost leader would still answer with its type.
    items_imports.unit_type = [](int32_t recno) -> int16_t {
      for (int32_t g : fake->gone)
        if (g == recno) return 0;
      for (const Spawned& s : fake->spawned)
        if (s.recno == recno) return s.spawn.unit_type;
      // Units that were only named, not spawned, have no recorded type. The 1 just has to differ
      // from 0 to count as alive.
      for (int32_t o : fake->others)
        if (o == recno) return 1;
      return 0;
    };
    // The captured message boxes outlive a test, and the warning test counts them, so each test
    // starts with none.
    captured_boxes().clear();
    place_.set_name(0, Place::VILLAGE, "Bree");
    // Nothing passes a nation to the barrack's orders, so finding this 3 on a spawned unit shows
    // that it came from the place.
    place_.nation = 3;
  }
  void TearDown() override {
    // Done while the place still exists, because unloading takes the facilities out of the place's
    // chain. The place is a member of the fixture and dies after TearDown.
    facility_array.deinit();
    items_imports.unit_in_box = saved_box_;
    items_imports.spawn_unit = saved_spawn_;
    items_imports.unit_type = saved_type_;
    fake = nullptr;
  }

  // A barrack of the place at (100, 200, 10) whose box spans 20 x 20 around it, the map's height.
  Barrack& make_barrack(const char* name = "Bree barracks") {
    // The array hands out the number and owns the object; the reference returned below is good
    // only until the array is emptied.
    const int n = facility_array.add(Facility::BARRACK);
    Facility& f = *facility_array[n];
    f.init(Facility::BARRACK, name);
    place_.attach_facility(f.links);
    // The top of the box is 10 + 888 + 64 = 962. The spawn point test depends on it: at this
    // height the facility's own z is used, and lowering the top to 500 brings in the floor of the
    // scene.
    f.set_placement(100, 200, 10, BBox{{90, 190, -54}, {110, 210, 10 + 888 + 64}});
    f.set_heading(0.5f);
    return *f.as_barrack();
  }
  RecruitFacility& make_office(int16_t barrack) {
    const int n = facility_array.add(Facility::RECRUIT);
    Facility& f = *facility_array[n];
    f.init(Facility::RECRUIT, "Bree office");
    place_.attach_facility(f.links);
    // The fractions are deliberate: the move order given to recruits must carry 150, 260 and 12,
    // the coordinates cut to whole numbers.
    f.set_placement(150.7f, 260.2f, 12.9f, BBox{{140, 250, 0}, {160, 270, 100}});
    RecruitFacility& r = *f.as_recruit();
    // A facility number, not a pointer, and it is not checked here. Tests also pass 0, the
    // office's own number and a number without a record.
    r.barrack_recno = barrack;
    return r;
  }
  // Runs frames; answers the number spawned during them.
  size_t frames(int count) {
    // The list of spawned units keeps growing through a test, so the answer is the difference and
    // not the size.
    const size_t before = units_.spawned.size();
    for (int i = 0; i < count; ++i) facility_array.process();
    return units_.spawned.size() - before;
  }

  FakeUnits units_;
  Place place_;
  decltype(items_imports.unit_in_box.get()) saved_box_;
  decltype(items_imports.spawn_unit.get()) saved_spawn_;
  decltype(items_imports.unit_type.get()) saved_type_;
};

// Names match in full and without regard to case: "barrack" gives 1 but "BARRACKS" gives 0. A
// known code need not have a class: STABLE is 4, yet adding it makes nothing.
TEST(FacilityTypeTest, TypeNamesAndTheClassesMade) {
  struct Case {
    const char* name;
    int16_t code;
    bool has_class;
  } cases[] = {
      {"BARRACK", 1, true},   {"barrack", 1, true},   {"Shop", 2, true},
      {"RECRUIT", 3, true},   {"STABLE", 4, false},   {"MONASTERY", 15, false},
      {"WORKSHOP", 16, true}, {"BARRACKS", 0, false}, {"", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(facility_type_by_name(c.name), c.code);
    // Adding answers 0 when no object was made, which covers both the codes without a class and
    // code 0 of an unknown name.
    const int n = facility_array.add(c.code);
    EXPECT_EQ(n != 0, c.has_class);
    if (n) {
      // The number is held twice, in the record and in its links into the place's chain, and both
      // must equal the index in the array.
      EXPECT_EQ(facility_array[n]->recno, n);
      EXPECT_EQ(facility_array[n]->links.facility, n);
    }
  }
  EXPECT_EQ(facility_type_by_name(nullptr), 0);
  // This test has no fixture to clean up after it. Records left here would shift the numbers that
  // later tests expect to start at 1.
  facility_array.deinit();
  EXPECT_EQ(facility_array.size(), 0);
}

// The two barracks are records 1 and 2 and the office is 3. Their names differ only in case, so a
// search for either spelling could match both.
TEST_F(FacilityTest, NamesEntrancesAndTheChainOfThePlace) {
  Barrack& a = make_barrack("Twin");
  Barrack& b = make_barrack("TWIN");
  make_office(1);
  // The higher record number wins; the name is cut to 32 characters.
  EXPECT_EQ(facility_array.find_by_name("twin"), 2);
  EXPECT_EQ(facility_array.find_by_name("nobody"), 0);
  // Calling init again on a live record renames it: 40 letters go in and 32 stay, not counting the
  // closing zero.
  facility_array[3]->init(Facility::RECRUIT, std::string(40, 'x').c_str());
  EXPECT_EQ(std::strlen(facility_array[3]->name), 32u);
  // Three entrances are offered with x of 0, 1 and 2. The count stays at 2 and the second still
  // has x 1, so the third was dropped and did not overwrite an earlier one.
  for (int i = 0; i < 3; ++i) a.add_entrance(D3DVECTOR{float(i), 0, 0});
  EXPECT_EQ(a.entrance_count, 2);
  EXPECT_EQ(a.entrances[1].x, 1.0f);
  EXPECT_EQ(place_.first_facility(), &a.links);
  EXPECT_EQ(place_.first_facility()->next, &b.links);
  EXPECT_EQ(b.place(), &place_);
  // Unloading leaves the place's chain empty.
  facility_array.deinit();
  EXPECT_EQ(place_.first_facility(), nullptr);
  EXPECT_EQ(place_.last_facility(), nullptr);
}

// Covers the normal life of a barrack's orders: waiting, one spawn a frame with the leader first,
// then idle again. The place's spawn count of 4 is the leader plus three members, counted when
// ordered and not when spawned.
TEST_F(FacilityTest, ABarrackSpawnsALeaderThenItsMembersOneAFrameWhileTheBoxIsClear) {
  Barrack& b = make_barrack();
  // The third number differs between the two calls. For a leader it is the level, so this one has
  // level 3; for members it is how many, so the next line orders three of level 2.
  b.add_leader(7, 12, 3, "Bren", "Cpt");
  b.add_member(8, 12, 3, 2);
  EXPECT_EQ(place_.spawn_count, 4);
  // Somebody stands in the box: the orders wait.
  units_.box_occupied = true;
  // Three blocked frames must neither spawn a unit nor use up an order; the four units still come
  // once the box is clear.
  EXPECT_EQ(frames(3), 0u);
  units_.box_occupied = false;
  // The leader on the first frame, each member on a frame of its own.
  for (int frame = 0; frame < 4; ++frame) {
    SCOPED_TRACE(frame);
    EXPECT_EQ(frames(1), 1u);
  }
  ASSERT_EQ(units_.spawned.size(), 4u);
  const Spawned& leader = units_.spawned[0];
  EXPECT_TRUE(leader.spawn.leader);
  EXPECT_EQ(leader.spawn.unit_type, 7);
  EXPECT_EQ(leader.name, "Bren");
  EXPECT_EQ(leader.second_name, "Cpt");
  EXPECT_EQ(leader.spawn.level, 3);
  // The barrack remembers the number that the spawn hook returned, here 100, and so can tell later
  // whether its leader still lives.
  EXPECT_EQ(b.leader_recno, leader.recno);
  for (size_t i = 0; i < units_.spawned.size(); ++i) {
    const Spawned& s = units_.spawned[i];
    EXPECT_EQ(s.spawn.nation, 3);
    EXPECT_EQ(s.spawn.troop, 12);
    EXPECT_EQ(s.spawn.heading, 0.5f);
    EXPECT_EQ(s.spawn.position.x, 100.0f);
    EXPECT_EQ(s.spawn.position.y, 200.0f);
    if (i > 0) {
      EXPECT_FALSE(s.spawn.leader);
      EXPECT_EQ(s.spawn.unit_type, 8);
      EXPECT_EQ(s.spawn.level, 2);
      // Members are spawned without a name; the fake turns a null name into this empty string.
      EXPECT_EQ(s.name, "");
    }
  }
  // The emptied order goes on the next frame, and the barrack is idle.
  EXPECT_EQ(frames(3), 0u);
  EXPECT_EQ(b.leader_type, 0);
  EXPECT_EQ(b.member_order_count, 0);
}

// Orders are kept apart even when type and troop agree, since their levels differ, and they are
// worked off first in, first out. The barrack holds at most four orders.
TEST_F(FacilityTest, MemberOrdersKeepTheirLevelsAndOrderLimitsHold) {
  Barrack& b = make_barrack();
  // No unit 55 exists yet, so the type hook answers 0 for it and the spawned units must be given 0
  // to follow.
  b.follow_unit = 55;
  b.add_member(8, 4, 2, 1);
  b.add_member(9, 4, 1, 5);
  b.add_member(8, 4, 1, 2);
  b.add_member(8, 4, 1, 3);
  b.add_member(8, 4, 9, 9);  // a fifth order is dropped
  EXPECT_EQ(b.member_order_count, 4);
  // The sum of the units in the four kept orders: 2 + 1 + 1 + 1 = 5. The nine of the dropped order
  // are counted neither here nor in the place.
  EXPECT_EQ(b.spawning_count(), 5);
  EXPECT_EQ(place_.spawn_count, 5);
  // More frames than the five units need, because clearing away a finished order may take a frame
  // without a spawn.
  frames(20);
  struct Want {
    int16_t type, level;
  } want[] = {{8, 1}, {8, 1}, {9, 5}, {8, 2}, {8, 3}};
  ASSERT_EQ(units_.spawned.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(units_.spawned[i].spawn.unit_type, want[i].type);
    EXPECT_EQ(units_.spawned[i].spawn.level, want[i].level);
    // The followed unit is gone: nobody follows it.
    EXPECT_EQ(units_.spawned[i].spawn.follow_unit, 0);
  }
  EXPECT_EQ(b.member_order_count, 0);
  // The unit to follow outlives a reset.
  EXPECT_EQ(b.follow_unit, 55);
  // From here on the type hook answers 1 for unit 55, so the next spawned unit is told to follow
  // it.
  units_.others.push_back(55);
  b.add_member(8, 4, 1, 1);
  frames(1);
  EXPECT_EQ(units_.spawned.back().spawn.follow_unit, 55);
}

// The first leader's order stands: type 7, troop 12 and a spawn count of 1 show that the second
// left no trace.
TEST_F(FacilityTest, ASecondLeaderIsIgnoredAndALostLeaderCancelsTheRest) {
  Barrack& b = make_barrack();
  b.add_leader(7, 12, 3, "Bren", "");
  b.add_leader(6, 13, 1, "Other", "");
  EXPECT_EQ(b.leader_type, 7);
  EXPECT_EQ(b.troop, 12);
  EXPECT_EQ(place_.spawn_count, 1);
  b.add_member(8, 12, 5, 1);
  // Two frames give the leader and the first of five members, so four members are still due when
  // the leader is lost.
  frames(2);
  ASSERT_EQ(units_.spawned.size(), 2u);
  // The type hook now answers 0 for the leader. The barrack must notice this, drop the four
  // members still due and return to idle, not spawn a troop without its leader.
  units_.gone.push_back(units_.spawned[0].recno);
  EXPECT_EQ(frames(5), 0u);
  EXPECT_EQ(b.leader_type, 0);
  EXPECT_EQ(b.spawning_count(), 0);
}

// Neither 0 nor a negative number is a unit type. Such orders are refused when they are added, so
// they never reach the place's spawn count.
TEST_F(FacilityTest, AnOrderNamingNoUnitTypeIsDroppedWithAWarning) {
  Barrack& b = make_barrack();
  b.add_leader(0, 12, 3, "Nobody", "");
  b.add_member(-1, 12, 3, 1);
  EXPECT_EQ(b.leader_type, 0);
  EXPECT_EQ(b.member_order_count, 0);
  EXPECT_EQ(place_.spawn_count, 0);
  EXPECT_EQ(frames(3), 0u);
  // One box for each refused order. The check is an ASSERT because the lines after it index both
  // boxes.
  ASSERT_EQ(captured_boxes().size(), 2u);
  EXPECT_NE(captured_boxes()[0].text.find("Bree barracks"), std::string::npos);
  EXPECT_NE(captured_boxes()[1].text.find("member order"), std::string::npos);
}

// The height comes from the scene's grid only when the box top is below the map's height and the
// place has a scene with a walk area. If one of these is missing, the facility's own z of 10 is
// used.
TEST_F(FacilityTest, TheSpawnPointStandsOnTheFacilityOrOnTheFloorOfThePlacesScene) {
  Barrack& b = make_barrack();
  // The map's height: the facility's own z.
  EXPECT_EQ(b.spawn_point().z, 10.0f);
  // Lowers the top from 962, so that the remaining checks look for a floor in the place's scene.
  b.box.max.z = 500;
  // No scene: still the facility's z.
  EXPECT_EQ(b.spawn_point().z, 10.0f);
  // A scene whose walk area's grid rises by 1 a cell along x.
  WorldScene scene;
  scene.origin_x = 80;
  scene.origin_y = 180;
  PathSpace space;
  space.cell_size_x = space.cell_size_y = 10;
  space.grid = std::make_unique<Plasma>();
  space.grid->init(4, 4, 0);
  // A grid of 4 by 4 cells has 5 by 5 corner points, so both loops include 4. The value depends on
  // x alone: column 2 holds 20, the height expected below.
  for (int y = 0; y <= 4; ++y)
    for (int x = 0; x <= 4; ++x) space.grid->set_pix(x, y, int16_t(x * 10));
  SceneListLinks links;
  links.scene = &scene;
  place_.scene_links = &links;
  // Without a walk area the facility's z holds.
  EXPECT_EQ(b.spawn_point().z, 10.0f);
  scene.path_space_1 = &space;
  // The centre (100, 200) is cell (2, 2) of the grid: height 20.
  EXPECT_FLOAT_EQ(b.spawn_point().z, 20.0f);
  // The place outlives these local objects, and the path space is destroyed before the scene, so
  // both pointers are cleared while everything still exists.
  scene.path_space_1 = nullptr;
  place_.scene_links = nullptr;
}

// The office passes its units to the barrack one by one, and the barrack then spawns them as
// ordinary member orders. The office names record 1, the barrack made just before it.
TEST_F(FacilityTest, ARecruitingOfficeHandsItsOrdersOverOneUnitAtATime) {
  Barrack& b = make_barrack();
  RecruitFacility& r = make_office(1);
  // The arguments are type, troop and number of units: five of type 8 for troop 21, then one of
  // type 9 without a troop.
  r.add_recruit(8, 21, 5);
  r.add_recruit(9, RecruitFacility::NO_TROOP, 1);
  // Each handed unit spawns before the next is handed: never more than one order waits.
  std::vector<int16_t> types;
  // The limit of 30 frames makes a stalled hand-over fail the comparison below, where an open loop
  // would hang.
  for (int frame = 0; frame < 30 && types.size() < 6; ++frame) {
    facility_array.process();
    EXPECT_LE(b.member_order_count, 1);
    // Looking at the newest unit is enough, because a barrack spawns at most one unit a frame.
    if (units_.spawned.size() > types.size()) types.push_back(units_.spawned.back().spawn.unit_type);
  }
  EXPECT_EQ(types, (std::vector<int16_t>{8, 8, 8, 8, 8, 9}));
  EXPECT_TRUE(r.orders.empty());
  const Spawned& first = units_.spawned[0];
  EXPECT_EQ(first.spawn.troop, 21);
  EXPECT_EQ(first.spawn.level, 1);
  EXPECT_EQ(first.spawn.order_type, RecruitFacility::MOVE_TO_TARGET);
  EXPECT_EQ(first.spawn.order_priority, 5);
  // The target is the office's own position of 150.7, 260.2 and 12.9 with the fractions cut off,
  // so recruits spawn at the barrack and walk to the office.
  EXPECT_EQ(first.spawn.order_params[0], 150);
  EXPECT_EQ(first.spawn.order_params[1], 260);
  EXPECT_EQ(first.spawn.order_params[2], 12);
  EXPECT_EQ(first.spawn.order_params[3], 0);
  EXPECT_EQ(first.spawn.order_duration_ms, 5000u);
}

// The number must name an existing facility that is a barrack. Otherwise the order keeps both of
// its units and waits; it is not lost.
TEST_F(FacilityTest, AnOfficeWithoutABarrackHandsNothingOver) {
  make_barrack();
  for (int16_t barrack : {0, 2, 9}) {  // unset, the office itself, no record
    SCOPED_TRACE(barrack);
    RecruitFacility& r = make_office(barrack);
    r.add_recruit(8, 21, 2);
    frames(3);
    EXPECT_EQ(r.orders.size(), 1u);
    EXPECT_EQ(r.orders[0].left, 2);
    EXPECT_TRUE(units_.spawned.empty());
    // Starting over gives the barrack number 1 and the office number 2 in each round. The case
    // where the office names itself needs exactly that.
    facility_array.deinit();
    make_barrack();
  }
}

// The expected margins fit the population less 95 percent of the maximum: 100 - 95 = 5 and 60 - 95
// = -35. For 10 of 11 it is 10 - 10.45 = -0.45, which must come out as 0.
TEST_F(FacilityTest, ThePopulationMarginFollowsThePlace) {
  RecruitFacility& r = make_office(0);
  struct Case {
    int32_t population, max, margin;
  } cases[] = {{100, 100, 5}, {60, 100, -35}, {0, 0, 0}, {10, 11, -0}};
  for (const Case& c : cases) {
    place_.population = c.population;
    place_.max_population = c.max;
    // The margin is worked out while the facility is processed, so a frame has to pass after the
    // place changes.
    frames(1);
    EXPECT_EQ(r.population_margin, c.margin) << c.population << " of " << c.max;
  }
}

// Units, value, level and population are taken from the first record; the second record gives only
// its units.
TEST_F(FacilityTest, RecruitListsComeFromTheRecruitTable) {
  auto add = [](const char* text) {
    // The reader asks this function for the type behind each unit name: ARCHER is 5 and any other
    // name, such as PIKE, is 6.
    return recruit_res.add_from_text(
        reinterpret_cast<const uint8_t*>(text), uint32_t(std::strlen(text)), "pack", "entry",
        [](const char* name) -> int16_t { return std::strcmp(name, "ARCHER") == 0 ? 5 : 6; });
  };
  const int village =
      add("Number: 1\r\nName: village\r\nLevel 4\r\nPopulation 60\r\nValue: 2.5\r\n"
          "ARCHER 1 4\r\nPIKE 3 2\r\nEnd\r\n");
  // Has a level of 9 but no units. The level must not reach the office when this record is refused
  // as the first list.
  const int empty = add("Number: 2\r\nName: empty\r\nLevel 9\r\nValue: 1\r\nEnd\r\n");
  const int other = add("Number: 3\r\nName: other\r\nValue: 1\r\nPIKE 1 1\r\nEnd\r\n");
  RecruitFacility& r = make_office(0);
  // Both start at 400 so that the 60 read from the village record is plainly a replacement.
  place_.population = place_.max_population = 400;
  r.set_recruit_list(village, other);
  ASSERT_TRUE(r.first_list && r.second_list);
  ASSERT_EQ(r.first_list->size(), 2u);
  EXPECT_EQ((*r.first_list)[0].unit_type, 5);
  EXPECT_EQ((*r.first_list)[1].value, 3.0f);
  EXPECT_EQ((*r.first_list)[1].count, 2);
  EXPECT_EQ(r.second_list->size(), 1u);
  EXPECT_EQ(r.value, 2.5f);
  EXPECT_EQ(r.recruit_level, 4);
  EXPECT_EQ(place_.population, 60);
  EXPECT_EQ(place_.max_population, 60);
  // A first record without units empties the first list and leaves the rest.
  r.set_recruit_list(empty, village);
  EXPECT_TRUE(r.first_list->empty());
  EXPECT_EQ(r.first_record, village);
  EXPECT_EQ(r.second_list->size(), 1u);
  EXPECT_EQ(r.recruit_level, 4);
  // A second record without units leaves the second list empty.
  r.set_recruit_list(village, empty);
  EXPECT_EQ(r.second_record, empty);
  EXPECT_TRUE(r.second_list->empty());
  // The fixture does not empty the recruit table, so the test must do it itself.
  recruit_res.deinit();
}

}  // namespace
