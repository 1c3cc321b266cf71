// Places over a small world of units, nations, barracks and items: parking slots, population
// growth, the questions of the scripts with the area's boundary, the facility chain, the array's
// record numbers and lookups, and the saved record and section.
#include "game/place.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "foundation/byte_io.h"
#include "game/game_imports.h"
#include "game/place_array.h"
#include "game/save_stream.h"
#include "tests/support/test_support.h"

namespace {

// A hand-made world: units by record number, nations 1 to 3 (1 and 2 at war, 1 and 3 allied),
// barrack garrisons by facility number, and map items.
class FakeServices final : public PlaceServices {
 public:
  // Keyed by record number in rising order, which lets units_in_box hand out the highest number
  // first.
  std::map<int32_t, PlaceUnit> units;
  // The last place and slot given to each unit. A pair of zeros means that the unit was told it is
  // no longer parked.
  std::map<int32_t, std::pair<int16_t, int16_t>> parking;
  std::map<int32_t, int> garrisons;
  std::vector<std::pair<int32_t, int32_t>> owner_changes;
  // Kept in the order of the calls, so a test can check that order as well as the calls.
  std::vector<std::string> nation_calls;
  std::map<int32_t, PlaceItem> items;
  std::vector<std::string> item_calls;
  int32_t controlled = 0;
  int joins = 0, leaves = 0;

  void update_sector(Place& place) override {
    ++joins;
    // Any pointer that is not null will do: the tests look at whether the place has links, not at
    // what they point to.
    place.scene_links = reinterpret_cast<SceneListLinks*>(&links_);
  }
  void leave_sector(Place& place) override {
    ++leaves;
    place.scene_links = nullptr;
  }
  // Seen again in the saved record: 1 stands for being in a sector and 4 for having a previous
  // neighbour. The missing 2 gives the 0 for the next one.
  uint32_t sector_flags(const Place&) override { return 1 | 4; }
  bool unit_exists(int32_t u) override { return units.count(u) != 0; }
  bool unit_position(int32_t u, D3DVECTOR& out) override {
    // Checked first because operator[] on a map adds a missing entry, and asking about a deleted
    // unit would bring it back.
    if (!units.count(u)) return false;
    out = units[u].position;
    return true;
  }
  int32_t unit_nation(int32_t u) override { return units.count(u) ? units[u].nation : 0; }
  void set_unit_parking(int32_t u, int16_t place, int16_t slot) override { parking[u] = {place, slot}; }
  int32_t controlled_unit() override { return controlled; }
  // Ignores the world and the box and returns dead and distant units too, so leaving those out is
  // up to the place.
  void units_in_box(World*, const BBox&, std::vector<PlaceUnit>& out) override {
    out.clear();
    // The scene lists give the newest unit first.
    for (auto it = units.rbegin(); it != units.rend(); ++it) out.push_back(it->second);
  }
  bool nation_exists(int32_t n) override { return n >= 1 && n <= 3; }
  bool is_hostile(int32_t a, int32_t b) override {
    // Comes before the test for 0, so nation 0 is hostile to all others but not to itself.
    if (a == b) return false;
    if (a == 0 || b == 0) return true;
    return (a == 1 && b == 2) || (a == 2 && b == 1);
  }
  int relation_status(int32_t a, int32_t b) override {
    // 4 is the answer for the allied pair 1 and 3. The search for "F" finds the east fighter
    // through it.
    return (a == 1 && b == 3) || (a == 3 && b == 1) ? 4 : 2;
  }
  int32_t find_nation_by_code(const char* code) override {
    const std::string c = code ? code : "";
    return c == "NORTH" ? 1 : c == "SOUTH" ? 2 : c == "EAST" ? 3 : 0;
  }
  void nation_add_place(int32_t n, int32_t p) override {
    nation_calls.push_back("add " + std::to_string(n) + " " + std::to_string(p));
  }
  void nation_remove_place(int32_t n, int32_t p) override {
    nation_calls.push_back("remove " + std::to_string(n) + " " + std::to_string(p));
  }
  void facility_owner_changed(int32_t f, int32_t n) override { owner_changes.push_back({f, n}); }
  int barrack_garrison(int32_t f) override { return garrisons.count(f) ? garrisons[f] : 0; }
  // The highest number in use, not the number of items, so there can be gaps below it; item()
  // answers false for those.
  int32_t item_count() override { return items.empty() ? 0 : items.rbegin()->first; }
  bool item(int32_t recno, PlaceItem& out) override {
    if (!items.count(recno)) return false;
    out = items[recno];
    return true;
  }
  void delete_item(int32_t recno) override {
    items.erase(recno);
    item_calls.push_back("del " + std::to_string(recno));
  }
  int32_t create_item(int32_t type, World*, const PlaceItem& at, int32_t owner) override {
    // One above the highest number, so deleting the top item frees its number for the next one
    // created.
    const int32_t n = item_count() + 1;
    // The whole old item is copied and then given the new type, which carries position and heading
    // over.
    items[n] = at;
    items[n].type = type;
    item_calls.push_back("create " + std::to_string(type) + " owner " + std::to_string(owner) + " heading " +
                         std::to_string(int(at.heading)));
    return n;
  }

 private:
  int links_ = 0;
};

// The lambda put into game_imports captures nothing, so it reaches the current test's services
// through this pointer.
FakeServices* fake = nullptr;

// A made-up address that stands for a world. It is compared and handed on here, never followed.
World* const SOME_WORLD = reinterpret_cast<World*>(0x1000);

// The defaults make a unit that counts as a fighter. The tests change one field at a time to get a
// citizen, a horse, a general or a dead unit.
PlaceUnit unit(int32_t recno, float x, float y, int32_t nation, int32_t type_class = 1, int32_t kind = 0) {
  PlaceUnit u;
  u.recno = recno;
  u.position = D3DVECTOR{x, y, 0};
  u.nation = nation;
  u.trigger_mask = 0x0001;
  u.type_class = type_class;
  u.kind = kind;
  return u;
}

BBox box(float x1, float y1, float x2, float y2) {
  BBox b;
  // The box reaches well above and below 0, so the height of the test units never decides whether
  // they are inside.
  b.min = D3DVECTOR{x1, y1, -100};
  b.max = D3DVECTOR{x2, y2, 100};
  return b;
}

class PlaceTest : public ::testing::Test {
 protected:
  PlaceTest() {
    // The services are in place before the first place is made, as setting its world and position
    // calls on them.
    fake = &services_;
    game_imports.place_services = []() -> PlaceServices& { return *fake; };
    const int n = places_.add();
    place_ = places_[n];
    place_->set_name(0, Place::TOWN, "Castle");
    place_->set_world(SOME_WORLD);
    place_->set_position(D3DVECTOR{50, 50, 0}, box(0, 0, 100, 100));
  }
  ~PlaceTest() override {
    // Places that stand in a scene leave it here, which calls leave_sector through the pointer. It
    // may be set to null only afterwards.
    places_.clear();
    fake = nullptr;
  }
  // Declared before places_, so it is destroyed after the array that calls it.
  FakeServices services_;
  PlaceArray places_;
  Place* place_ = nullptr;
};

TEST_F(PlaceTest, ANewPlaceStartsFullAndGrowsOneAMinuteUpToItsMaximum) {
  EXPECT_EQ(place_->population, 400);
  EXPECT_EQ(place_->max_population, 400);
  place_->population = 399;
  // One millisecond short of a minute. The next call adds the missing one, so the time must be
  // carried over from call to call.
  place_->process(59999);
  EXPECT_EQ(place_->population, 399);
  place_->process(1);
  EXPECT_EQ(place_->population, 400);
  EXPECT_EQ(place_->population_timer, 0);
  place_->process(60000);
  EXPECT_EQ(place_->population, 400) << "never beyond the maximum";
  EXPECT_EQ(place_->population_timer, 0) << "the timer restarts even when nothing grew";
}

TEST_F(PlaceTest, EntrancesAndSlotsStopAtTheirTables) {
  // Ten entrances and fifteen slots are offered to tables of 8 and 13. What does not fit is
  // dropped without an error.
  for (int i = 0; i < 10; ++i) place_->add_point(D3DVECTOR{float(i), 0, 0});
  for (int i = 0; i < 15; ++i) place_->add_slot(D3DVECTOR{float(i), 1, 0}, float(i) / 10);
  EXPECT_EQ(place_->entrance_count, 8);
  EXPECT_EQ(place_->slot_count, 13);
  // Slot numbers start at 1: slot 13 was added with i = 12 and slot 2 with i = 1.
  EXPECT_EQ(place_->slot_position(13).x, 12.0f);
  EXPECT_FLOAT_EQ(place_->slot_facing(2), 0.1f);
}

TEST_F(PlaceTest, NearestFreeSlotTable) {
  // Slots 1..4 along x at 10, 20, 30, 40.
  for (int i = 1; i <= 4; ++i) place_->add_slot(D3DVECTOR{float(10 * i), 0, 0}, 0);
  struct Case {
    const char* what;
    // At 25 the unit is 5 away from slots 2 and 3, and the lower number wins. At 22 with slot 2
    // taken, slot 3 is 8 away and beats slot 1, which is 12 away.
    float x;
    std::vector<int32_t> occupants;  // slots 1..4
    int expected;
  } cases[] = {
      {"the nearest", 31, {0, 0, 0, 0}, 3},
      {"a distance of 0", 20, {0, 0, 0, 0}, 2},
      {"the lowest on a tie", 25, {0, 0, 0, 0}, 2},
      {"occupied ones are passed", 22, {0, 9, 0, 0}, 3},
      {"the unit's own slot even when another is nearer", 10, {0, 0, 7, 0}, 3},
      {"none free", 10, {5, 6, 8, 9}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    services_.units[7] = unit(7, c.x, 0, 1);
    // The table is written directly and counts from 0, while the answer counts from 1. A 0 in it
    // means a free slot.
    for (int i = 0; i < 4; ++i) place_->slot_units[i] = c.occupants[size_t(i)];
    EXPECT_EQ(place_->nearest_free_slot(7), c.expected);
  }
  services_.units.erase(7);
  EXPECT_EQ(place_->nearest_free_slot(7), 0) << "a deleted unit";
}

TEST_F(PlaceTest, ParkedUnitsKeepTheirSlotsOnlyWhileInsideAndAlive) {
  for (int i = 1; i <= 3; ++i) place_->add_slot(D3DVECTOR{float(10 * i), 10, 0}, 0);
  // Exactly on the area's maximum in x and y.
  services_.units[4] = unit(4, 100, 100, 1);  // on the boundary corner
  services_.units[5] = unit(5, 50, 50, 1);
  services_.units[6] = unit(6, 50, 50, 1);
  place_->assign_slot(1, 4);
  place_->assign_slot(2, 5);
  place_->assign_slot(3, 6);
  // The unit is told both the place's record number and the slot, counted from 1.
  EXPECT_EQ(services_.parking[5], (std::pair<int16_t, int16_t>{place_->recno, 2}));
  services_.units[5].position.x = 100.5f;  // walked out
  services_.units.erase(6);                // deleted
  // The slots are checked on each call to process, however short the time: 16 ms is far from the
  // minute that growth needs.
  place_->process(16);
  EXPECT_EQ(place_->slot_units[0], 4) << "the boundary counts as inside";
  EXPECT_EQ(place_->slot_units[1], 0);
  // A unit that walked out is still alive, so its parking words have to be cleared along with the
  // slot.
  EXPECT_EQ(services_.parking[5], (std::pair<int16_t, int16_t>{0, 0}));
  EXPECT_EQ(place_->slot_units[2], 0);
  EXPECT_EQ(services_.parking.count(6), 1u) << "a deleted unit's words are not touched";
}

TEST_F(PlaceTest, QuestionsAboutTheUnitsInside) {
  // The garrison belongs to the owner of the place. With north as owner, the 3 soldiers count for
  // south's enemies and for north's people.
  place_->set_nation(1);
  FacilityLinks barrack, shop;
  barrack.facility = 11;
  shop.facility = 12;
  place_->attach_facility(barrack);
  // The shop has no garrison entry and adds 0, so being attached does not by itself make a
  // facility count.
  place_->attach_facility(shop);
  services_.garrisons[11] = 3;
  // Inside: 1 north fighter, 2 south fighter, 3 south citizen, 4 east fighter (allied with north),
  // 5 a dead south fighter, 6 a south horse, 7 a south general on the boundary, 8 a unit of no
  // nation; outside: 9 a south fighter.
  services_.units[1] = unit(1, 10, 10, 1);
  services_.units[2] = unit(2, 20, 10, 2);
  services_.units[3] = unit(3, 30, 10, 2, 0);
  services_.units[4] = unit(4, 40, 10, 3);
  services_.units[5] = unit(5, 50, 10, 2);
  services_.units[5].alive = false;
  // The horse is of the fighting class, but its kind keeps it out of the fighters. It still counts
  // among all enemies.
  services_.units[6] = unit(6, 60, 10, 2, 1, 2);
  services_.units[7] = unit(7, 0, 100, 2);
  services_.units[7].rank = 4;
  services_.units[8] = unit(8, 70, 10, 0);
  services_.units[9] = unit(9, 101, 10, 2);
  // Unit 3 still counts as an enemy of north with its mask cleared. Four south units are inside,
  // yet people_by_nation_exist("SOUTH") gives 2, so that count is stricter than the count of
  // enemies.
  services_.units[3].trigger_mask = 0;
  // South units inside: 2, 3, 6, 7 (5 is dead, 9 outside); fighters among them: 2 and 7.
  struct Case {
    const char* what;
    // The questions are asked while the table is being built, before the loop runs, so units,
    // garrisons and world must be complete by then. The arguments are unit numbers:
    // number_of_enemy(4) asks for the east fighter. Unit 8 appears in none of the enemy counts,
    // although is_hostile answers yes for nation 0.
    int answer, expected;
  } cases[] = {
      {"enemies of north: the south units inside, not its own garrison", place_->number_of_enemy(1), 4},
      {"fightable enemies of north", place_->number_of_fightable_enemy(1), 2},
      {"enemies of south: the north unit and the north garrison", place_->number_of_enemy(2), 1 + 3},
      {"enemies of east: none hostile", place_->number_of_enemy(4), 0},
      {"a deleted unit", place_->number_of_enemy(99), 0},
      {"enemy exists for north", place_->enemy_exist(1), 1},
      {"fightable enemy exists for east", place_->fightable_enemy_exist(4), 0},
      {"people of south (how many)", place_->people_by_nation_exist("SOUTH"), 2},
      {"people of north: one fighter and the garrison", place_->people_by_nation_exist("NORTH"), 1 + 3},
      {"people present of east", place_->number_of_people_by_nation("EAST"), 1},
      {"people present of an unknown code", place_->number_of_people_by_nation("WEST"), 0},
      {"generals of south", place_->general_by_nation_exist("SOUTH"), 1},
      {"generals of north: barracks do not count", place_->general_by_nation_exist("NORTH"), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.answer, c.expected) << c.what;
  // Newest first: the search meets 9 (outside), 8, 7 ... in that order.
  EXPECT_EQ(place_->search_for_unit("E"), 8) << "no nation is hostile to every nation";
  // On its way down the search passes 8, the south units 7 and 6 and the dead 5 before it reaches
  // 4. The north fighter 1 comes later and is not reached.
  EXPECT_EQ(place_->search_for_unit("F"), 4) << "an ally's fighter, the newest first";
  services_.controlled = 2;
  // The player's unit is returned whatever its nation, here a south unit in a place that north
  // owns. It still has to be inside, as the next check with unit 9 shows.
  EXPECT_EQ(place_->search_for_unit("Player"), 2);
  services_.controlled = 9;
  EXPECT_EQ(place_->search_for_unit("P"), 0) << "the controlled unit outside";
  EXPECT_EQ(place_->search_for_unit("X"), 0);
  // Unit 1 is the one unit inside that belongs to the owner of the place.
  EXPECT_EQ(place_->find_own_unit(), 1);
  // Without a world nothing is inside.
  place_->set_world(nullptr);
  // The garrison comes from the facility chain and not from the scene, so it counts even without a
  // world.
  EXPECT_EQ(place_->number_of_enemy(2), 3) << "only the garrison";
  EXPECT_EQ(place_->search_for_unit("F"), 0);
  // The chain points at barrack and shop, which live in this function, while the place lives on
  // until the fixture is destroyed. They must be taken out before they go.
  place_->detach_all_facilities();
}

TEST_F(PlaceTest, AGarrisonIsNeverCountedAgainstItsOwnNation) {
  place_->set_nation(2);
  FacilityLinks barrack;
  barrack.facility = 11;
  place_->attach_facility(barrack);
  services_.garrisons[11] = 5;
  services_.units[1] = unit(1, 10, 10, 2);
  // South owns the place and unit 1 is south, so neither the unit itself nor the garrison of 5 is
  // its enemy.
  EXPECT_EQ(place_->number_of_enemy(1), 0);
  place_->detach_facility(barrack);
}

TEST_F(PlaceTest, TheFacilityChainMovesFacilitiesAndGivesThemTheNewOwner) {
  const int other_n = places_.add();
  Place* other = places_[other_n];
  FacilityLinks a, b, c;
  a.facility = 1, b.facility = 2, c.facility = 3;
  place_->attach_facility(a);
  place_->attach_facility(b);
  place_->attach_facility(c);
  place_->attach_facility(b);  // already here: nothing
  // Walks the chain by next and then by prev. A link mended in one direction alone shows up as two
  // halves that do not mirror each other.
  auto chain = [](const Place* p) {
    std::string s;
    for (const FacilityLinks* f = p->first_facility(); f; f = f->next) s += std::to_string(f->facility);
    s += "/";
    for (const FacilityLinks* f = p->last_facility(); f; f = f->prev) s += std::to_string(f->facility);
    return s;
  };
  EXPECT_EQ(chain(place_), "123/321");
  // Attaching to another place first takes the facility out of its old chain, so 1 and 3 must be
  // joined around the gap.
  other->attach_facility(b);
  EXPECT_EQ(chain(place_), "13/31");
  EXPECT_EQ(chain(other), "2/2");
  EXPECT_EQ(b.place, other);
  place_->set_nation(3);
  // Facility 2 has moved away and is not told of the new owner; 1 and 3 are told in chain order.
  EXPECT_EQ(services_.owner_changes, (std::vector<std::pair<int32_t, int32_t>>{{1, 3}, {3, 3}}));
  place_->set_nation(3);
  EXPECT_EQ(services_.owner_changes.size(), 2u) << "unchanged: nothing";
  place_->set_nation_by_code("NORTH");
  place_->set_nation_by_code("WEST");  // no live nation: nothing
  EXPECT_EQ(place_->nation, 1);
  // The first change comes from nation 0 and has nothing to remove. The second removes before it
  // adds. Setting 3 again and the unknown code leave no trace.
  EXPECT_EQ(services_.nation_calls, (std::vector<std::string>{"add 3 1", "remove 3 1", "add 1 1"}));
  place_->detach_all_facilities();
  EXPECT_EQ(chain(place_), "/");
  // Detached facilities lose their links too, so they can be attached again and point at no place.
  EXPECT_EQ(a.place, nullptr);
  EXPECT_EQ(c.prev, nullptr);
  // b belongs to this function and must leave the chain before it ends.
  other->detach_facility(b);
  EXPECT_EQ(chain(other), "/");
}

TEST_F(PlaceTest, ChangeAllItemsSwapsOnlyTheTypeInsideFromTheHighestNumberDown) {
  place_->set_nation(2);
  PlaceItem flag;
  flag.type = 40;
  flag.position = D3DVECTOR{10, 10, 0};
  flag.heading = 2;
  services_.items[1] = flag;
  services_.items[2] = flag;
  // Item 2 differs in type, and item 3 at x = 300 lies outside the area of 0 to 100. Both have to
  // stay as they are.
  services_.items[2].type = 41;
  services_.items[3] = flag;
  services_.items[3].position.x = 300;
  services_.items[4] = flag;
  services_.items[4].heading = 1;
  place_->change_all_items(40, 50);
  // Deleting 4 leaves 3 as the highest, so the new item becomes 4 again, above the numbers still
  // to be visited. Items 3 and 2 are passed over, then 1 is swapped. Going upwards would meet the
  // new items again. The owner is the place's nation and the heading is the old item's.
  EXPECT_EQ(services_.item_calls, (std::vector<std::string>{"del 4", "create 50 owner 2 heading 1", "del 1",
                                                            "create 50 owner 2 heading 2"}));
}

TEST_F(PlaceTest, TheArrayKeepsNumbersFindsByNameAndPositionAndReusesTheLastFreedSlot) {
  // The fixture already holds number 1, so these get 2, 3 and 4. "castle" is number 3 and shares
  // its name, apart from case, with number 1.
  for (const char* name : {"Mill", "castle", "Ford"}) {
    const int n = places_.add();
    places_[n]->set_name(0, Place::VILLAGE, name);
    places_[n]->set_world(SOME_WORLD);
    // Each area starts at 1000 times the number, so they cannot overlap: x = 3005 lies in 3000 to
    // 3010 and belongs to number 3.
    places_[n]->set_position(D3DVECTOR{0, 0, 0}, box(1000.0f * float(n), 0, 1000.0f * float(n) + 10, 10));
  }
  EXPECT_EQ(places_.find_by_name("CASTLE"), 1) << "the lowest number, without regard to case";
  EXPECT_EQ(places_.find_by_name("ford"), 4);
  EXPECT_EQ(places_.find_by_name("Nowhere"), 0);
  EXPECT_EQ(places_.find_by_position(D3DVECTOR{3005, 5, 0}, SOME_WORLD), 3);
  EXPECT_EQ(places_.find_by_position(D3DVECTOR{3005, 5, 0}, nullptr), 0) << "another world";
  places_.del(2);
  places_.del(4);
  EXPECT_TRUE(places_.is_deleted(2));
  EXPECT_EQ(places_[2], nullptr);
  EXPECT_EQ(places_.find_by_name("Mill"), 0);
  // Freed slots are taken from the end of the list: 2 and then 4 were freed, so 4 comes back
  // first, then 2. With the list empty the array grows to 5.
  EXPECT_EQ(places_.add(), 4);
  EXPECT_EQ(places_.add(), 2);
  EXPECT_EQ(places_.add(), 5);
  EXPECT_EQ(places_[5]->recno, 5);
  const int leaves = services_.leaves;
  places_.clear();
  EXPECT_EQ(places_.size(), 0);
  // Numbers 1 and 3 are still in a scene. The three places added last were given no world or
  // position, so they have none to leave.
  EXPECT_EQ(services_.leaves, leaves + 2) << "the two places that stood in a scene left it";
  EXPECT_EQ(places_.add(), 1) << "no free slots are left after clear";
}

// A double delete is refused (it used to pass without a word); the freed slot stays listed once.
TEST_F(PlaceTest, ADoubleDeleteIsRefused) {
  // The fixture's place is number 1, so this one is 2, the number in the message below.
  const int n = places_.add();
  places_.del(n);
  captured_boxes().clear();
  EXPECT_FATAL(places_.del(n), "PlaceArray[]");
  ASSERT_EQ(captured_boxes().size(), 1u);
  EXPECT_EQ(captured_boxes()[0].text, "PlaceArray[]\nRecord 2 is already free.");
  // A second entry would let two later calls to add return the same number.
  EXPECT_EQ(places_.free_slots(), std::vector<int32_t>{n});
}

TEST_F(PlaceTest, TheRecordHasItsFixedOffsetsAndReadsBackWithoutRunTimeLinks) {
  place_->nation = 3;
  place_->heading = 1.5f;
  place_->add_point(D3DVECTOR{1, 2, 3});
  place_->add_slot(D3DVECTOR{4, 5, 6}, 0.25f);
  place_->slot_units[0] = 77;
  place_->spawn_count = 6;
  place_->captured = 1;
  place_->unit_view_angle = 0.5f;
  place_->run_time_word = 9;
  FacilityLinks f;
  place_->attach_facility(f);
  uint8_t rec[Place::RECORD_SIZE];
  place_->write_record(rec);
  EXPECT_EQ(bytes::get_i16(rec + 0), 1);
  EXPECT_EQ(rec[4], Place::TOWN);
  EXPECT_STREQ(reinterpret_cast<const char*>(rec + 5), "Castle");
  EXPECT_EQ(bytes::get_i32(rec + 38), 3);
  EXPECT_EQ(bytes::get_f32(rec + 42), 50.0f);
  EXPECT_EQ(bytes::get_f32(rec + 54), 1.5f);
  // The offsets follow from the sizes: position at 42, heading at 54, the area's minimum at 58 and
  // its maximum 12 bytes later at 70.
  EXPECT_EQ(bytes::get_f32(rec + 70), 100.0f);  // the area's maximum x
  EXPECT_EQ(bytes::get_i32(rec + 82), 400);
  EXPECT_EQ(bytes::get_i32(rec + 94), 1);
  // The entrances start at 98, after their count, with 12 bytes each, so the first z is at 106.
  // Eight of them end at 194, where the slot count stands.
  EXPECT_EQ(bytes::get_f32(rec + 106), 3.0f);
  EXPECT_EQ(bytes::get_i32(rec + 194), 1);
  EXPECT_EQ(bytes::get_f32(rec + 206), 6.0f);
  // The slots start at 198, and 13 times 12 bytes lead to 354 for the facings. Another 13 times 4
  // bytes lead to 406 for the units in the slots, and again to 458.
  EXPECT_EQ(bytes::get_f32(rec + 354), 0.25f);
  EXPECT_EQ(bytes::get_i32(rec + 406), 77);
  EXPECT_EQ(bytes::get_i32(rec + 458), 6);
  EXPECT_EQ(bytes::get_i32(rec + 462), 1);
  EXPECT_EQ(bytes::get_f32(rec + 466), 0.5f);
  EXPECT_EQ(bytes::get_i32(rec + 470), 9);
  // Pointers as presence: no actor, a world, a sector without a next and with a previous one,
  // the chain's head and tail.
  const int32_t flags[] = {0, 1, 1, 0, 1, 1, 1};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(bytes::get_i32(rec + 474 + 4 * i), flags[i]) << "pointer " << i;
  // The record is already written, so the local facility can leave the chain before it goes out of
  // scope.
  place_->detach_facility(f);

  Place back;
  ASSERT_TRUE(back.read_record(rec));
  EXPECT_STREQ(back.name, "Castle");
  EXPECT_EQ(back.slot_units[0], 77);
  // The 9 is in the record, but reading leaves this field at 0, as it does not restore the
  // pointers either.
  EXPECT_EQ(back.run_time_word, 0);
  // A record can tell that there was a world but not which one. The section stores the world's
  // number beside it, and the array's read turns that into a pointer.
  EXPECT_TRUE(back.saved_world);
  EXPECT_EQ(back.world, nullptr);
  EXPECT_EQ(back.scene_links, nullptr);
  EXPECT_EQ(back.first_facility(), nullptr);
  // 14 is one more than the slot table holds. Offset 194 is the slot count, which would otherwise
  // be used as a limit when walking the table.
  for (int32_t bad : {14, -1}) {
    uint8_t broken[Place::RECORD_SIZE];
    std::memcpy(broken, rec, sizeof broken);
    bytes::put_u32(broken + 194, static_cast<uint32_t>(bad));
    Place refused;
    EXPECT_FALSE(refused.read_record(broken)) << bad;
  }
}

// The way back from the number 7 that the writer below stores for SOME_WORLD. Other numbers lead
// to no world.
World* world_of(int n) {
  return n == 7 ? SOME_WORLD : nullptr;
}

TEST_F(PlaceTest, TheSectionKeepsNumbersFreeSlotsAndWorldsAndRefusesUnknownWorlds) {
  const int second = places_.add();
  places_[second]->set_name(0, Place::CASTLE, "Keep");
  const int third = places_.add();
  places_[third]->set_name(0, Place::VILLAGE, "Hamlet");
  places_[third]->set_world(SOME_WORLD);
  places_[third]->set_position(D3DVECTOR{5, 5, 5}, box(0, 0, 10, 10));
  // Freed in the middle, so the section has to keep an empty slot between two places and number 3
  // must not move down.
  places_.del(second);
  SaveWriter w(true);
  // The array does not know how worlds are numbered, so the caller supplies the number: 7 for the
  // one world here and 0 for none.
  ASSERT_TRUE(places_.write(w, [](const World* world) { return world == SOME_WORLD ? 7 : 0; }));
  const std::vector<uint8_t> first = w.bytes();

  PlaceArray back;
  SaveReader r(first.data(), first.size(), true);
  ASSERT_TRUE(back.read(r, world_of)) << r.error();
  EXPECT_EQ(r.left(), 0u);
  ASSERT_EQ(back.size(), 3);
  EXPECT_TRUE(back.is_deleted(2));
  EXPECT_STREQ(back[3]->name, "Hamlet");
  EXPECT_EQ(back[3]->world, SOME_WORLD);
  // The links are not saved. They come from update_sector, which is called again once the world is
  // known.
  EXPECT_NE(back[3]->scene_links, nullptr) << "placed into its world's scene again";
  SaveWriter again(true);
  back.write(again, [](const World* world) { return world == SOME_WORLD ? 7 : 0; });
  ASSERT_EQ(again.bytes().size(), first.size());
  // Writing what was read must give the same bytes, which also covers fields that are not checked
  // one by one above.
  for (size_t i = 0; i < first.size(); ++i)
    ASSERT_EQ(again.bytes()[i], first[i]) << "first difference at " << i;
  EXPECT_EQ(back.add(), 2) << "the freed slot is taken first, as before the save";
  back.clear();

  PlaceArray lost;
  SaveReader r2(first.data(), first.size(), true);
  // A place that names a world the caller cannot supply makes the whole read fail, rather than
  // leaving the place without a world.
  EXPECT_FALSE(lost.read(r2, [](int) -> World* { return nullptr; }));
  EXPECT_NE(r2.error().find("belongs to world 7"), std::string::npos) << r2.error();
}

// A saved free list that names a slot twice would hand that slot out twice; one that names a place
// would overwrite it. Both refuse the section.
TEST_F(PlaceTest, TheSectionRefusesAFreeListThatNamesAPlaceOrASlotTwice) {
  const struct {
    // In {2, 2} the slot really is free but is named again. In {3, 1} the 3 is fine and the 1 is
    // refused, because that slot carries a record.
    std::vector<int32_t> free;
    const char* why;
  } cases[] = {
      {{2, 2}, "places: the free slot 2 is listed twice"},
      {{3, 1}, "places: the free slot 1 holds a record"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    SaveWriter w(true);
    // The section is built by hand, as the array itself would not produce such a list. It has
    // three slots: the first with the word 1, a record and world 7, the other two with the word 0
    // and nothing behind it. The free list comes last.
    w.raw_u32(3);
    w.raw_u16(1);
    uint8_t rec[Place::RECORD_SIZE];
    place_->write_record(rec);
    w.record(rec, sizeof rec);
    w.raw_u16(7);
    w.raw_u16(0);
    w.raw_u16(0);
    w.free_list(c.free);
    PlaceArray back;
    SaveReader r(w.bytes().data(), w.bytes().size(), true);
    EXPECT_FALSE(back.read(r, world_of));
    // The position in the message is the end of the data: the whole free list is read before its
    // entries are checked.
    EXPECT_EQ(r.error(), std::string(c.why) + " at byte " + std::to_string(w.bytes().size()));
    back.clear();
  }
}

}  // namespace
