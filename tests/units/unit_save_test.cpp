// The unit section of saved games: the golden section written by hand (fixtures/unit_section.bin,
// made by fixtures/make_unit_section.py) read into the units it describes and written back byte for
// byte; a game built in play saved, loaded and saved again; a hero carried by a profile read back
// through the unit records' reader; and damaged sections refused with their reason, leaving the
// running game's units as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/byte_io.h"
#include "game/profile.h"
#include "game/save_stream.h"
#include "game/stored_unit.h"
#include "items/inventory_grid.h"
#include "items/unit_equipment.h"
#include "tests/support/test_imports.h"
#include "tests/support/test_support.h"
#include "units/troop.h"
#include "units/unit.h"
#include "units/unit_action_queue.h"
#include "units/unit_array.h"
#include "units/unit_res.h"

namespace {

std::vector<uint8_t> golden() {
  const std::string s = read_file(source_dir() / "tests/units/fixtures/unit_section.bin");
  return {s.begin(), s.end()};
}

// Where a run of bytes first stands in the data; fails the test when it does not.
size_t find(const std::vector<uint8_t>& data, const std::vector<uint8_t>& what) {
  const auto at = std::search(data.begin(), data.end(), what.begin(), what.end());
  EXPECT_NE(at, data.end());
  return size_t(at - data.begin());
}

std::vector<uint8_t> write_units() {
  SaveWriter w(true);
  EXPECT_EQ(unit_array.write(w), 1);
  return w.bytes();
}

class UnitSave : public ::testing::Test {
 protected:
  void SetUp() override {
    const struct {
      const char* name;
      int16_t rank;
      int crew;
    } types[] = {{"CAPTAIN", RANK_CAPTAIN, 0}, {"GUARD", RANK_INFANTRY, 0}, {"RAM", RANK_INFANTRY, 2}};
    for (const auto& t : types) {
      UnitType type;
      std::snprintf(type.name, sizeof type.name, "%s", t.name);
      type.hit_points = 100;
      type.rank = t.rank;
      type.crew.resize(size_t(t.crew));
      unit_res.add(std::move(type));
    }
    unit_array.init();
  }
  void TearDown() override {
    unit_array.clear();
    unit_array.main_character = 0;
    unit_res.deinit();
    use_test_imports();
  }

  // Reads a section into the array; answers the reader's reason, empty when it was read.
  static std::string read_units(const std::vector<uint8_t>& data) {
    SaveReader r(data.data(), data.size(), true);
    const int ok = unit_array.read(r);
    EXPECT_EQ(ok == 1, r.ok());
    return ok ? std::string() : r.error();
  }
};

TEST_F(UnitSave, TheGoldenSectionReadsIntoItsUnitsAndWritesBackTheSame) {
  const std::vector<uint8_t> data = golden();
  ASSERT_EQ(read_units(data), "");

  EXPECT_EQ(unit_array.size(), 4);
  EXPECT_EQ(unit_array[2], nullptr);
  EXPECT_EQ(unit_array.main_character, 1);
  EXPECT_EQ(unit_array.cursor(1), 3);
  EXPECT_EQ(unit_array.quota(3), 10);

  // The captain: his troop, his learned upgrade, his equipment and his orders.
  const Unit& captain = *unit_array[1];
  EXPECT_EQ(captain.recno, 1);
  EXPECT_EQ(captain.name, "Captain Aldo");
  EXPECT_EQ(captain.position.x, 1000.0f);
  EXPECT_EQ(captain.abilities[2], 7);
  ASSERT_NE(captain.troop, nullptr);
  EXPECT_EQ(captain.troop->leader, 1);
  EXPECT_EQ(captain.troop->members, (std::vector<int32_t>{3}));
  EXPECT_EQ(captain.troop->rank_counts[0], 1);
  EXPECT_EQ(captain.troop->formation_kind, 1);
  EXPECT_EQ(captain.troop->direction, 1.5f);
  ASSERT_EQ(captain.upgrades.count(), 1);
  EXPECT_EQ(captain.upgrades[1]->upgrade, 2);
  EXPECT_EQ(captain.upgrades[1]->value, 5);
  ASSERT_NE(captain.equipment, nullptr);
  EXPECT_EQ(captain.equipment->hand_mode, 1);
  EXPECT_EQ(captain.equipment->hand_slot_type(0), 4);
  ASSERT_NE(captain.action_queue, nullptr);
  EXPECT_EQ(captain.action_queue->current.type, UnitAction::MOVE);
  EXPECT_EQ(captain.action_queue->current.p2, 2500);
  ASSERT_EQ(captain.action_queue->size(), 1);
  EXPECT_EQ((*captain.action_queue)[1].type, UnitAction::TURN);
  EXPECT_EQ((*captain.action_queue)[1].expiry, 60000u);
  EXPECT_TRUE(captain.crew.empty());
  EXPECT_EQ(captain.world, nullptr);

  // The guard follows him, mans the ram and walks toward (1200, 2100) by (1000, 2050).
  const Unit& guard = *unit_array[3];
  EXPECT_EQ(guard.leader_recno, 1);
  EXPECT_EQ(guard.team_id, 1);
  EXPECT_EQ(guard.manned_engine, 4);
  EXPECT_EQ(guard.crew_position, 0);
  EXPECT_EQ(guard.troop, nullptr);
  EXPECT_EQ(guard.equipment, nullptr);
  EXPECT_EQ(guard.action_queue, nullptr);
  EXPECT_EQ(guard.upgrades.count(), 0);
  ASSERT_EQ(guard.path.size(), 2);
  EXPECT_EQ(guard.path.point(0)->x, 900.0f);
  EXPECT_EQ(guard.path.point(1)->x, 1000.0f);
  EXPECT_EQ(guard.path.point(1)->bx, 1010);
  EXPECT_EQ(guard.path.point(2)->y, 2100.0f);
  EXPECT_EQ(guard.path_b.size(), 0);

  // The ram's crew places.
  const Unit& ram = *unit_array[4];
  EXPECT_EQ(ram.crew, (std::vector<int32_t>{3, 0}));
  EXPECT_EQ(ram.crew_b, (std::vector<int32_t>{0, 0}));

  EXPECT_EQ(write_units(), data);
  // The free slot is the next one taken.
  EXPECT_EQ(unit_array.add(2), 2);
}

// A game built in play: a captain with two guards, one of them walking, a free slot between units;
// save, load and save again give the same bytes and keep every record number.
TEST_F(UnitSave, AGameInPlaySavesLoadsAndSavesTheSame) {
  Unit& captain = *unit_array[unit_array.add(1)];
  captain.position = {1000, 2000, 0};
  captain.make_leader();
  const int32_t left = unit_array.add(2);
  const int32_t first = unit_array.add(2), second = unit_array.add(2);
  unit_array[first]->join_leader(captain.recno);
  unit_array[second]->join_leader(captain.recno);
  const int32_t ram = unit_array.add(3);
  unit_array.del(left);
  captain.action_queue = std::make_unique<UnitActionQueue>();
  captain.action_queue->current.init(UnitAction::MOVE, 2, 1500, 2500, 0, 0, 0, 0, 0);
  captain.upgrades.add(3);
  unit_array[second]->path.init(0, 0, 0, 500, 600, 0);
  unit_array[second]->path.add_point(100, 100, 0, 200, 200, 0);
  unit_array[ram]->crew[1] = first;

  const std::vector<uint8_t> saved = write_units();
  unit_array.clear();
  ASSERT_EQ(read_units(saved), "");
  EXPECT_EQ(unit_array.size(), 5);
  EXPECT_EQ(unit_array[left], nullptr);
  for (const int32_t n : {1, first, second, ram}) {
    ASSERT_NE(unit_array[n], nullptr) << n;
    EXPECT_EQ(unit_array[n]->recno, n);
  }
  const Unit& back = *unit_array[1];
  ASSERT_NE(back.troop, nullptr);
  EXPECT_EQ(back.troop->members, (std::vector<int32_t>{first, second}));
  EXPECT_EQ(unit_array[second]->leader_recno, 1);
  EXPECT_EQ(unit_array[second]->path.size(), 2);
  EXPECT_EQ(unit_array[ram]->crew, (std::vector<int32_t>{0, first}));
  EXPECT_EQ(write_units(), saved);
  EXPECT_EQ(unit_array.add(2), left);
}

// A hero carried by a profile comes back through the unit records' reader as the same unit.
TEST_F(UnitSave, AHeroWrittenByAProfileReadsBackThroughTheUnitRecords) {
  ASSERT_EQ(read_units(golden()), "");
  const Unit& hero = *unit_array[1];
  Profile profile;
  profile.init("Tester");
  HeroEntry* entry = profile.add_entry("CAPTAIN");
  entry->hero = std::make_unique<StoredUnit>();
  hero.store_profile_state(*entry->hero);
  SaveWriter pw(true);
  ASSERT_EQ(profile.write_save(pw), 1);
  Profile carried;
  SaveReader pr(pw.bytes().data(), pw.bytes().size(), true);
  ASSERT_EQ(carried.read_save(pr), 1) << pr.error();
  const StoredUnit& stored = *carried.find_entry("CAPTAIN")->hero;

  // The profile's parts as a unit record, through the section's reader.
  SaveWriter rw(true);
  ASSERT_EQ(stored.write(rw, StoredUnit::Form::record), 1);
  SaveReader rr(rw.bytes().data(), rw.bytes().size(), true);
  Unit read;
  ASSERT_EQ(read.read(rr), 1) << rr.error();
  EXPECT_EQ(rr.left(), 0u);
  EXPECT_EQ(read.name, hero.name);
  EXPECT_EQ(read.abilities[0], hero.abilities[0]);
  ASSERT_NE(read.equipment, nullptr);
  EXPECT_EQ(read.equipment->hand_slot_type(0), 4);
  StoredUnit again, original;
  read.store_profile_state(again);
  hero.store_profile_state(original);
  SaveWriter a(true), b(true);
  again.write(a);
  original.write(b);
  EXPECT_EQ(a.bytes(), b.bytes());
}

// Damaged sections are refused with the reason, and the running game keeps its units.
TEST_F(UnitSave, DamagedSectionsAreRefusedAndLeaveTheUnitsAsTheyWere) {
  const std::vector<uint8_t> data = golden();
  constexpr size_t IMAGE = 26;                            // nine values, slot count, presence, tag
  constexpr size_t TROOP = IMAGE + unit_image::SIZE + 2;  // the captain's troop record
  // The captain's running action and the count of the queued ones after it.
  std::vector<uint8_t> move(StoredUnit::ACTION_SIZE, 0);
  bytes::put_u32(&move[0], UnitAction::MOVE);
  move[4] = 3;
  bytes::put_u32(&move[5], 1500);
  bytes::put_u32(&move[9], 2500);
  const size_t action_at = find(data, move);
  // The guard's path: its start, then the count.
  std::vector<uint8_t> start(36, 0);
  bytes::put_f32(&start[0], 900.0f);
  bytes::put_f32(&start[4], 2000.0f);
  const size_t waypoints_at = find(data, start) + 36;
  // The learned upgrades' count follows the attribute block and the pointer record.
  const size_t upgrades_at = TROOP + StoredUnit::TROOP_SIZE + 2 + StoredUnit::ATTRIBUTES_SIZE + 2 + 4;
  ASSERT_EQ(bytes::get_u32(&data[upgrades_at]), 1u);

  struct Case {
    const char* what;
    size_t at;
    int width;  // 1, 2 or 4 bytes
    uint32_t value;
    const char* reason;
  } cases[] = {
      {"unit slots", 18, 4, 40000, "the unit slot count 40000 is above its limit of 32767"},
      {"slot presence", 22, 2, 7, "unit slot 1 has the presence word 7"},
      {"record number", IMAGE + unit_image::RECNO.at, 2, 9, "unit slot 1 holds the unit record 9"},
      {"unit type", IMAGE + unit_image::UNIT_TYPE.at, 2, 99,
       "the unit type 99, which the game does not hold"},
      {"negative type", IMAGE + unit_image::UNIT_TYPE.at, 2, 0xFFFF, "the unit type -1"},
      {"nation", IMAGE + unit_image::NATION_RECNO.at, 2, 3, "the nation 3, which the game does not hold"},
      {"troop presence", IMAGE + unit_image::TROOP.at, 4, 2, "troop presence word is 2"},
      {"world presence", IMAGE + unit_image::WORLD.at, 4, 0x100, "world presence word is 256"},
      {"troop members", TROOP + StoredUnit::TROOP_MEMBER_COUNT_AT, 1, 21,
       "a troop has 21 members (at most 20)"},
      {"negative troop members", TROOP + StoredUnit::TROOP_MEMBER_COUNT_AT, 1, 0xFF,
       "a troop has -1 members"},
      {"upgrades", upgrades_at, 4, 0x10000000, "the upgrade count 268435456 is above"},
      {"action type", action_at, 4, 23, "unit 1: a unit's action has the type 23, outside 0 to 22"},
      {"queued actions", action_at + StoredUnit::ACTION_SIZE, 4, 0x7FFFFFFF, "the queued action count"},
      {"queued actions past the file", action_at + StoredUnit::ACTION_SIZE, 4, 200,
       "the queued action count 200 is more than the file holds"},
      {"waypoints", waypoints_at, 4, 0x00FFFFFF, "the waypoint count 16777215 is above"},
      {"free slot in use", data.size() - 8, 4, 1, "the free unit slot 1 is no empty slot"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad = data;
    ASSERT_LE(c.at + size_t(c.width), bad.size());
    if (c.width == 1) bad[c.at] = uint8_t(c.value);
    if (c.width == 2) bytes::put_u16(&bad[c.at], uint16_t(c.value));
    if (c.width == 4) bytes::put_u32(&bad[c.at], c.value);
    const int32_t kept = unit_array.add(2);
    unit_array[kept]->name = "Kept";
    const std::string reason = read_units(bad);
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    ASSERT_EQ(unit_array.size(), kept);
    EXPECT_EQ(unit_array[kept]->name, "Kept");
    unit_array.clear();
  }
}

// Every cut of the section is refused; no bit flip crashes the reader or leaves half a section.
TEST_F(UnitSave, TruncatedAndBitFlippedSectionsNeverCrash) {
  const std::vector<uint8_t> data = golden();
  for (size_t n = 0; n < data.size(); ++n) {
    SaveReader r(data.data(), n, true);
    ASSERT_EQ(unit_array.read(r), 0) << "cut at " << n;
    ASSERT_FALSE(r.error().empty());
  }
  for (size_t at = 0; at < data.size(); ++at)
    for (const uint8_t bit : {0x01, 0x40, 0x80}) {
      std::vector<uint8_t> flipped = data;
      flipped[at] ^= bit;
      SaveReader r(flipped.data(), flipped.size(), true);
      if (unit_array.read(r) == 1) {
        // A flip the reader takes leaves units that can be saved again.
        SaveWriter w(true);
        ASSERT_EQ(unit_array.write(w), 1);
      }
      unit_array.clear();
    }
}

}  // namespace
