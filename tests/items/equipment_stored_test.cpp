// The equipment in its stored form: built in memory, turned into the profile's record, entries and
// grids and back, byte for byte what the stored hero writes; damaged forms are refused whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/byte_io.h"
#include "game/save_stream.h"
#include "game/stored_unit.h"
#include "items/unit_equipment.h"
#include "tests/items/carried_types.h"
#include "tests/support/test_support.h"

namespace {

// Two digits a byte, with a line break after each 32nd byte and a space after the others. unhex
// reads this form back, as it skips both.
std::string hex(const std::vector<uint8_t>& bytes) {
  std::string out;
  char b[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(b, sizeof b, "%02x", bytes[i]);
    out += b;
    out += (i % 32 == 31) ? '\n' : ' ';
  }
  return out;
}

// The digits of a byte are expected to stand side by side; whatever is not a hex digit between
// bytes is stepped over one character at a time.
std::vector<uint8_t> unhex(const std::string& text) {
  std::vector<uint8_t> out;
  // The bound keeps a full pair in reach, so a single digit left at the end is dropped.
  for (size_t i = 0; i + 1 < text.size();) {
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    out.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return out;
}

class EquipmentStoredTest : public CarriedTypesTest {
 protected:
  // The base empties the item table first, then the types are added. Their numbers are whatever
  // the table gives out, so the tests compare with these members and not with constants.
  void SetUp() override {
    CarriedTypesTest::SetUp();
    sword = add_type("SWORD", 2, 9, 1, 3, 1);
    shield = add_type("SHIELD", 2, 10, 2, 2, 1);
    arrow = add_type("ARROW", 3, 13, 1, 1, 20);
    gold = add_type("GOLD", 7, 0, 1, 1, 100);
    food = add_type("FOOD", 15, 0, 2, 2, 10);
    ring = add_accessory("RING", UnitEquipment::MAX_HIT_POINT, 10, 5);
  }
  // A hero with both hands, ammunition, a ring, goods in both bags and a freed slot.
  void build(UnitEquipment& e) const {
    e.create_grids(true);
    e.set_hand_mode(1);
    e.set_hand_slot(1, 0, sword, 2, 1, 5, 0, 9);
    e.set_hand_slot(1, 1, shield, 1, 1);
    e.set_ammo_slot(arrow, 1, 17);
    int32_t one = 1;
    e.grid(UnitEquipment::ACCESSORY_GRID)->add_item(ring, 2, one, 0, 0, 0, false);
    // 130 coins are more than gold's stack maximum of 100.
    int32_t coins = 130, meals = 4, more = 3;
    e.grid(UnitEquipment::MAIN_BAG)->add_item(gold, 1, coins, 0, 0, 0, false);
    e.grid(UnitEquipment::MAIN_BAG)->add_item(food, 1, meals, 0, 0, 0, false);
    // Freed after the later slots are filled, so the main bag keeps a gap: slot 1 is free while
    // slot 2 is in use. The damage cases count on exactly this.
    e.grid(UnitEquipment::MAIN_BAG)->remove(1);
    e.grid(UnitEquipment::SECOND_BAG)->add_item(food, 3, more, 0, 0, -4, false);
  }
  // The bytes the stored hero writes after its image, attributes and upgrade word.
  static std::vector<uint8_t> written(const StoredEquipment& stored) {
    // The stored equipment is const and owns its grids through unique pointers, so the unit gets
    // its own copy of each grid; a grid that is absent stays null.
    StoredUnit unit;
    // A nonzero word here marks the unit as having equipment; read_back sets the same word in the
    // image it makes up.
    bytes::put_u32(&unit.image[StoredUnit::EQUIPMENT_AT], 1);
    unit.equipment = std::make_unique<StoredEquipment>();
    unit.equipment->record = stored.record;
    unit.equipment->entries = stored.entries;
    for (int g = 0; g < 3; ++g)
      if (stored.grids[size_t(g)])
        unit.equipment->grids[size_t(g)] = std::make_unique<StoredGrid>(*stored.grids[size_t(g)]);
    SaveWriter w(false);
    EXPECT_EQ(unit.write(w), 1);
    // The image, the attributes and the 4 bytes of the upgrade word are cut off, leaving only the
    // equipment's bytes to compare with the fixture.
    const size_t head = StoredUnit::IMAGE_SIZE + StoredUnit::ATTRIBUTES_SIZE + 4;
    return std::vector<uint8_t>(w.bytes().begin() + long(head), w.bytes().end());
  }
  // The reverse of written: a zeroed head of the same length goes before the tail, with the
  // equipment word set. No byte may be left over after the read. The caller takes ownership of the
  // equipment, which is null if the unit has none.
  static std::unique_ptr<StoredEquipment> read_back(const std::vector<uint8_t>& tail) {
    std::vector<uint8_t> file(StoredUnit::IMAGE_SIZE + StoredUnit::ATTRIBUTES_SIZE + 4, 0);
    bytes::put_u32(&file[StoredUnit::EQUIPMENT_AT], 1);
    file.insert(file.end(), tail.begin(), tail.end());
    // The reader works on a bare pointer, so the buffer must have its full length before this and
    // must not grow afterwards.
    SaveReader r(file.data(), file.size(), false);
    StoredUnit unit;
    EXPECT_EQ(unit.read(r), 1) << r.error();
    EXPECT_EQ(r.left(), 0u);
    return std::move(unit.equipment);
  }
  // Compares what the two hold, not their addresses. Slot numbers, free lists and cells must agree
  // too, so the same goods laid out differently count as a difference.
  static void expect_same(const UnitEquipment& a, const UnitEquipment& b) {
    EXPECT_EQ(a.hand_mode, b.hand_mode);
    // Two nulls match. A failed ASSERT leaves this lambda only, so the remaining slots are still
    // compared.
    const auto same_entry = [](const ItemEntry* x, const ItemEntry* y) {
      ASSERT_EQ(x == nullptr, y == nullptr);
      if (!x) return;
      EXPECT_EQ(x->type, y->type);
      EXPECT_EQ(x->count, y->count);
      EXPECT_EQ(x->level, y->level);
      for (int k = 0; k < 3; ++k) EXPECT_EQ(x->values[k], y->values[k]);
    };
    same_entry(a.hand_slot(0), b.hand_slot(0));
    same_entry(a.hand_slot(1), b.hand_slot(1));
    same_entry(a.ranged_item(), b.ranged_item());
    same_entry(a.ammo_item(), b.ammo_item());
    for (int g = 0; g < 3; ++g) {
      SCOPED_TRACE(g);
      const InventoryGrid* x = a.grid(g);
      const InventoryGrid* y = b.grid(g);
      ASSERT_EQ(x == nullptr, y == nullptr);
      if (!x) continue;
      // The loop below indexes both grids by the slot count of the first, so unequal counts must
      // end the comparison here.
      ASSERT_EQ(x->slot_count(), y->slot_count());
      EXPECT_EQ(x->free_slots(), y->free_slots());
      // Slots are numbered from 1. Freed slots are compared as well, with whatever their entries
      // hold.
      for (int32_t n = 1; n <= x->slot_count(); ++n) {
        const ItemSlot& s = *(*x)[n];
        const ItemSlot& t = *(*y)[n];
        EXPECT_EQ(s.in_use, t.in_use) << n;
        EXPECT_EQ(s.column, t.column) << n;
        EXPECT_EQ(s.row, t.row) << n;
        EXPECT_EQ(s.width, t.width) << n;
        EXPECT_EQ(s.height, t.height) << n;
        same_entry(&s.entry, &t.entry);
      }
      for (int32_t r = 0; r < x->rows(); ++r)
        for (int32_t c = 0; c < x->columns(); ++c) EXPECT_EQ(x->cell(c, r), y->cell(c, r)) << c << "," << r;
    }
  }
  int16_t sword = 0, shield = 0, arrow = 0, gold = 0, food = 0, ring = 0;
};

TEST_F(EquipmentStoredTest, TheStoredFormGivesTheSameEquipmentAndTheGoldenBytes) {
  UnitEquipment e;
  build(e);
  StoredEquipment stored;
  e.to_stored(stored);
  // The record: hand mode, then presence words in the order of memory.
  EXPECT_EQ(bytes::get_i16(&stored.record[0]), 1);
  // Four presence words of 4 bytes follow the 2-byte hand mode. Only zero or nonzero counts, so no
  // exact value is expected.
  EXPECT_NE(bytes::get_u32(&stored.record[2]), 0u);   // hand 0
  EXPECT_NE(bytes::get_u32(&stored.record[6]), 0u);   // hand 1
  // The record has the ranged weapon before the ammunition, the entries have it after: the word at
  // 10 belongs to entries[3] and the word at 14 to entries[2].
  EXPECT_EQ(bytes::get_u32(&stored.record[10]), 0u);  // no ranged weapon
  EXPECT_NE(bytes::get_u32(&stored.record[14]), 0u);  // ammunition
  // Entries are written hand 0, hand 1, ammunition, ranged.
  EXPECT_EQ(bytes::get_i16(stored.entries[2].data()), arrow);
  // An entry opens with its type in 2 bytes, then the count in 2 bytes: the 17 arrows of build.
  EXPECT_EQ(bytes::get_i16(stored.entries[2].data() + 2), 17);
  EXPECT_TRUE(stored.entries[3].empty());

  UnitEquipment back;
  std::string why;
  ASSERT_TRUE(back.from_stored(stored, &why)) << why;
  expect_same(e, back);

  const std::vector<uint8_t> bytes_now = written(stored);
  const auto golden_path = source_dir() / "tests/items/fixtures/hero_equipment.hex";
  const std::vector<uint8_t> golden = unhex(read_file(golden_path));
  // Equal bytes matter beyond the round trip above, which would still pass if writing and reading
  // changed in the same way. On a mismatch the message holds the written bytes in the fixture's
  // own form.
  EXPECT_EQ(bytes_now, golden) << "written:\n" << hex(bytes_now);

  // The golden bytes read by the stored hero give the same equipment.
  std::unique_ptr<StoredEquipment> from_file = read_back(golden);
  ASSERT_NE(from_file, nullptr);
  UnitEquipment loaded;
  ASSERT_TRUE(loaded.from_stored(*from_file, &why)) << why;
  expect_same(e, loaded);
}

TEST_F(EquipmentStoredTest, TheOwnerReferenceIsNotStored) {
  UnitEquipment e;
  // The three values are 3, the reference and 4; the reference is nonzero so that its loss shows.
  e.set_hand_slot(1, 0, sword, 1, 1, 3, 0x12345678, 4);
  StoredEquipment stored;
  e.to_stored(stored);
  // Bytes 10 to 13 of the entry are the reference's place; it is kept in the layout but written as
  // zero.
  EXPECT_EQ(bytes::get_u32(stored.entries[0].data() + 10), 0u);
  UnitEquipment back;
  // The reason is optional: null may be passed for it.
  ASSERT_TRUE(back.from_stored(stored, nullptr));
  // The values on both sides of the reference come back unchanged, so only the middle one is
  // cleared.
  EXPECT_EQ(back.hand_slot(0)->values[ItemEntry::OWNER_VALUE], 3);
  EXPECT_EQ(back.hand_slot(0)->values[ItemEntry::OWNER_REFERENCE], 0);
  EXPECT_EQ(back.hand_slot(0)->values[ItemEntry::OWNER_EXTRA], 4);
}

// Each case spoils one thing in a freshly built form, so a refusal can only come from that damage.
// The grid cases rest on the layout build leaves, above all on slot 1 of the main bag being free
// and slot 2 in use.
TEST_F(EquipmentStoredTest, ADamagedStoredFormIsRefusedWhole) {
  struct Case {
    const char* what;
    void (*damage)(StoredEquipment&);
  } cases[] = {
      {"a slot numbered other than its place", [](StoredEquipment& s) { s.grids[1]->slots[1][23] = 7; }},
      {"a slot past the grid's edge", [](StoredEquipment& s) { s.grids[1]->slots[1][21] = 6; }},
      {"a slot of no size", [](StoredEquipment& s) { s.grids[0]->slots[0][18] = 0; }},
      {"a cell naming a free slot", [](StoredEquipment& s) { s.grids[1]->rows[7][5] = 1; }},
      {"a cell naming a slot beyond the list", [](StoredEquipment& s) { s.grids[1]->rows[7][5] = 200; }},
      {"a cell its slot does not cover", [](StoredEquipment& s) { s.grids[1]->rows[7][5] = 2; }},
      {"a free slot in use", [](StoredEquipment& s) { s.grids[1]->free_slots = {2}; }},
      {"a free slot twice",
       [](StoredEquipment& s) {
         // Slot 1 really is free, so only the repetition is wrong here.
         s.grids[1]->free_slots = {1, 1};
       }},
      {"a free slot beyond the list", [](StoredEquipment& s) { s.grids[1]->free_slots = {9}; }},
      {"too many slots", [](StoredEquipment& s) { s.grids[2]->slots.resize(300); }},
      {"a short row", [](StoredEquipment& s) { s.grids[2]->rows[0].pop_back(); }},
      {"a short entry", [](StoredEquipment& s) { s.entries[1].pop_back(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UnitEquipment e;
    build(e);
    StoredEquipment stored;
    e.to_stored(stored);
    c.damage(stored);
    UnitEquipment back;
    std::string why;
    EXPECT_FALSE(back.from_stored(stored, &why));
    EXPECT_FALSE(why.empty());
    // Nothing may be taken over in part: even when the damage lies in the last grid, the hand slot
    // and the grids before it must stay empty.
    EXPECT_EQ(back.hand_slot(0), nullptr);
    for (int g = 0; g < 3; ++g) EXPECT_EQ(back.grid(g), nullptr);
  }
}

}  // namespace
