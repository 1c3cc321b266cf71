// The item array and its update list in a saved game: every item back under its number with its
// class, stack and place on the update list; empty slots reused highest first; the empty sections
// of older files read as no items; damaged sections refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data/item_res.h"
#include "foundation/byte_io.h"
#include "game/save_stream.h"
#include "items/barricade.h"
#include "items/blast_obstacle.h"
#include "items/explosive_keg.h"
#include "items/gate.h"
#include "items/item_array.h"
#include "items/item_box.h"
#include "items/item_switch.h"
#include "items/modify_item_array.h"
#include "items/path_item.h"
#include "items/wall.h"
#include "items/world_item_stack.h"
#include "models/actor.h"
#include "tests/support/test_support.h"

namespace {

// Works on the global arrays as the game does: tests fill them, write both sections to bytes,
// empty or overwrite the arrays and read the bytes back.
class ItemArraySaveTest : public ::testing::Test {
 protected:
  ItemArraySaveTest() {
    crate_ = add_type("ITEM\\CRATE", 8);
    keg_ = add_type("ITEM\\KEG", ItemArray::CLASS_KEG);
    potion_ = add_type("ITEM\\POTION", 7);
    sword_ = add_type("ITEM\\SWORD", 5);  // carried only: no world object
  }
  ~ItemArraySaveTest() override {
    item_array.deinit();
    modify_item_array.deinit();
    item_res.deinit();
  }
  static int16_t add_type(const char* name, int16_t class_code) {
    ItemInfo t;
    t.name = name;
    t.class_code = class_code;
    return item_res.add(t);
  }
  // The two sections one after the other, as the saved game writes them.
  static std::vector<uint8_t> save_both() {
    SaveWriter w(true);
    // Items go first because the update list names them by number, and reading it needs the items
    // already in place.
    EXPECT_EQ(item_array.write(w), 1);
    EXPECT_EQ(modify_item_array.write(w), 1);
    return w.bytes();
  }
  static int load_both(const std::vector<uint8_t>& data, std::string* error = nullptr) {
    SaveReader r(data.data(), data.size(), true);
    // The update list is read only when the items were accepted, so the error kept is that of the
    // section that failed first.
    const int ok = item_array.read(r) && modify_item_array.read(r, item_array);
    if (error) *error = r.error();
    if (ok) {
      // A good load must use up every byte. A remainder would mean that writing and reading
      // disagree about the layout.
      EXPECT_EQ(r.left(), 0u);
    }
    return ok;
  }
  // Records 1 crate, 2 (freed), 3 keg, 4 sword, 5 potions lying on the ground, 6 (freed).
  void make_game() {
    // The numbers are asserted because the tests write them out. The freed slots matter as much as
    // the used ones, since they show how gaps are saved.
    ASSERT_EQ(item_array.create(crate_), 1);
    ASSERT_EQ(item_array.create(crate_), 2);
    ASSERT_EQ(item_array.create(keg_), 3);
    ASSERT_EQ(item_array.create(sword_), 4);
    ASSERT_EQ(item_array.create(potion_), 5);
    ASSERT_EQ(item_array.create(crate_), 6);
    item_array[1]->position = D3DVECTOR{10.0f, 20.0f, 30.0f};
    // Three potions of level 1. The entry names its item by number while the item owns the entry,
    // so both sides must say 5.
    auto stack = std::make_unique<SectorEntry>();
    stack->entry.init(potion_, 1, 3);
    stack->item = 5;
    item_array[5]->set_stack(std::move(stack));
    // Record 6 is freed before 2. While the game runs, the slot freed last is reused first, so the
    // next crates get 2 and then 6; after a load the order is highest first.
    item_array.del(6);
    item_array.del(2);
  }
  int16_t crate_ = 0, keg_ = 0, potion_ = 0, sword_ = 0;
};

// Covers the full round trip. The second save must match the first byte for byte, so whatever the
// file holds has to survive a load unchanged.
TEST_F(ItemArraySaveTest, SaveLoadSaveGivesTheSameBytesAndTheSameGame) {
  make_game();
  // Kept to show that the keg returns to the same place on the update list and not merely to some
  // place.
  const int16_t keg_update = item_array[3]->update_number;
  ASSERT_NE(keg_update, 0);
  const std::vector<uint8_t> first = save_both();
  item_array.deinit();
  modify_item_array.deinit();

  ASSERT_TRUE(load_both(first));
  ASSERT_EQ(item_array.size(), 6);
  EXPECT_NE(item_array[1], nullptr);
  EXPECT_EQ(item_array[1]->recno, 1);
  EXPECT_EQ(item_array[1]->item_type, crate_);
  EXPECT_EQ(item_array[1]->position.y, 20.0f);
  ASSERT_NE(item_array[3], nullptr);
  EXPECT_NE(item_array[3]->as_keg(), nullptr);
  ASSERT_NE(item_array[5], nullptr);
  ASSERT_NE(item_array[5]->get_stack(), nullptr);
  EXPECT_EQ(item_array[5]->get_stack()->entry.count, 3);
  // Freed slots and the carried sword's come back empty.
  EXPECT_TRUE(item_array.is_deleted(2));
  // The sword's class has no world object, so its slot is written as empty. That is why the sword
  // is lost in the load while the two saves still agree.
  EXPECT_TRUE(item_array.is_deleted(4));
  EXPECT_TRUE(item_array.is_deleted(6));
  // The update list names the same items under the same numbers.
  EXPECT_EQ(item_array[3]->update_number, keg_update);
  EXPECT_EQ(modify_item_array[keg_update], item_array[3]);

  const std::vector<uint8_t> second = save_both();
  EXPECT_EQ(second, first);
  // The highest empty slot is filled first.
  EXPECT_EQ(item_array.create(crate_), 6);
  EXPECT_EQ(item_array.create(crate_), 4);
  EXPECT_EQ(item_array.create(crate_), 2);
  EXPECT_EQ(item_array.create(crate_), 7);
}

// Items that others make again after a load (a unit's hand items) are left out: their slots and
// update entries come back free and are the first reused, so making them again and saving gives the
// same bytes.
TEST_F(ItemArraySaveTest, LeftOutItemsComeBackAsFreeSlotsReusedFirst) {
  make_game();
  // Two more crates held by someone: records 6 and 2 (the freed slots), update entries reused too.
  const int32_t held_a = item_array.create(crate_), held_b = item_array.create(crate_);
  // The slot freed last is taken first, so these come out as 2 and then 6. After the load below,
  // the order is the other way round.
  ASSERT_EQ(held_a, 2);
  ASSERT_EQ(held_b, 6);
  // Read now, because the items are gone by the time these entry numbers are checked.
  const int16_t entry_a = item_array[held_a]->update_number, entry_b = item_array[held_b]->update_number;
  std::vector<int32_t> held = {held_a, held_b};
  // Captures the list by reference, so when the test later puts new numbers into it, the second
  // save leaves out the new items.
  const auto leave_out = [&held](const Item& item) {
    return std::find(held.begin(), held.end(), item.recno) != held.end();
  };
  const auto save = [&leave_out] {
    SaveWriter w(true);
    // Both sections must leave out the same items. Otherwise the update list would name a record
    // that the item section does not hold.
    EXPECT_EQ(item_array.write(w, leave_out), 1);
    EXPECT_EQ(modify_item_array.write(w, leave_out), 1);
    return w.bytes();
  };
  const std::vector<uint8_t> first = save();
  item_array.deinit();
  modify_item_array.deinit();

  ASSERT_TRUE(load_both(first));
  EXPECT_TRUE(item_array.is_deleted(held_a));
  EXPECT_TRUE(item_array.is_deleted(held_b));
  EXPECT_TRUE(modify_item_array.is_deleted(entry_a));
  EXPECT_TRUE(modify_item_array.is_deleted(entry_b));
  ASSERT_NE(item_array[3], nullptr);
  EXPECT_EQ(modify_item_array[item_array[3]->update_number], item_array[3]);
  // Their owners make them again: the highest free slots and the entries they left are taken.
  held = {item_array.create(crate_), item_array.create(crate_)};
  EXPECT_EQ(held, (std::vector<int32_t>{6, 4}));
  EXPECT_EQ(item_array[6]->update_number, entry_b);
  EXPECT_EQ(item_array[4]->update_number, entry_a);
  // The crates now sit in slots 6 and 4 instead of 2 and 6, but both are left out again, so the
  // bytes cannot differ.
  EXPECT_EQ(save(), first);
}

TEST_F(ItemArraySaveTest, AKegWritesAnEmptyBlockOfItsOwnAfterTheItem) {
  const int32_t n = item_array.create(keg_);
  SaveWriter item(true);
  // The qualified call writes only the part that every item has, so what the keg adds can be told
  // apart.
  item_array[n]->Item::save(item);
  SaveWriter keg(true);
  item_array[n]->save(keg);
  std::vector<uint8_t> expected = item.bytes();
  // The keg's block has no content, so all that is added is its length, a 16-bit zero.
  expected.insert(expected.end(), {0, 0});
  EXPECT_EQ(keg.bytes(), expected);
}

TEST_F(ItemArraySaveTest, EmptySectionsOfOlderFilesGiveNoItems) {
  make_game();
  // No slots; then no entries and no free list.
  const std::vector<uint8_t> empty = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // The arrays still hold the game made above, so this also shows that loading replaces what was
  // there and does not add to it.
  ASSERT_TRUE(load_both(empty));
  EXPECT_EQ(item_array.size(), 0);
  EXPECT_EQ(modify_item_array.size(), 0);
  EXPECT_EQ(item_array.create(crate_), 1);
}

// A type that no longer exists costs only its own items. The load succeeds, the slot stays empty
// and the player gets a message naming the type.
TEST_F(ItemArraySaveTest, AnAnimatedItemWhoseItemIsGoneStaysEmpty) {
  make_game();
  std::vector<uint8_t> data = save_both();
  item_array.deinit();
  modify_item_array.deinit();
  // Emptying the table and filling it in another order changes the type numbers. The crate and the
  // potions can then be found only by the type name stored with each item.
  item_res.deinit();
  // The keg's type is gone: the crate, sword and potion types come back in a new order.
  add_type("ITEM\\POTION", 7);
  add_type("ITEM\\SWORD", 5);
  add_type("ITEM\\CRATE", 8);
  captured_boxes().clear();
  ASSERT_TRUE(load_both(data));
  EXPECT_TRUE(item_array.is_deleted(3));
  EXPECT_NE(item_array[5], nullptr);
  // Dropping the keg must not shift the others: each entry that still names an item has to be the
  // one the item itself names.
  for (int32_t n = 1; n <= modify_item_array.size(); ++n)
    if (Item* item = modify_item_array[n]) {
      EXPECT_EQ(item->update_number, n);
    }
  ASSERT_FALSE(captured_boxes().empty());
  EXPECT_NE(captured_boxes()[0].text.find("ITEM\\KEG"), std::string::npos);
}

// Each case damages one thing in an otherwise good save. The load must fail with a message that
// contains the given piece of text.
TEST_F(ItemArraySaveTest, DamagedSectionsAreRefused) {
  make_game();
  const std::vector<uint8_t> good = save_both();
  SaveWriter items_only(true);
  // Written alone only to measure its length, which is where the second section begins in the full
  // save.
  item_array.write(items_only);
  const size_t list_at = items_only.bytes().size();  // where the update list's section starts
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    const char* reason;  // a piece of the error
  };
  std::vector<Case> cases;
  // Byte 100 falls inside the first item's record, which starts at 8 and reaches past offset 162.
  // The empty reason matches any message; the loop still demands that there is one.
  cases.push_back({"cut inside an item", {good.begin(), good.begin() + 100}, ""});
  {
    std::vector<uint8_t> d = good;
    // The slot count is the first word of the section. 40000 is refused by the limit itself.
    bytes::put_u32(d.data(), 40000);
    cases.push_back({"more slots than the limit", d, "item slots"});
  }
  {
    std::vector<uint8_t> d = good;
    // 5000 is within the limit, but the bytes that follow cannot hold that many slots, so a second
    // check must catch it.
    bytes::put_u32(d.data(), 5000);
    cases.push_back({"more slots than the file holds", d, "item slots"});
  }
  {
    // The update list names the crate's record twice.
    SaveWriter w(true);
    // A hand-made update list of two entries, each written as two words, with both entries naming
    // record 1 and an empty free list after them.
    w.raw_u32(2);
    w.raw_u16(1);
    w.raw_u16(1);
    w.raw_u16(1);
    w.raw_u16(1);
    w.free_list({});
    // Keeps the good item section and swaps only what follows, so the items load and the refusal
    // must come from the update list.
    std::vector<uint8_t> d(good.begin(), good.begin() + std::ptrdiff_t(list_at));
    d.insert(d.end(), w.bytes().begin(), w.bytes().end());
    cases.push_back({"an item listed twice", d, "listed twice"});
  }
  {
    // The update list's free list names a slot that holds an item.
    SaveWriter w(true);
    w.raw_u32(1);
    w.raw_u16(1);
    w.raw_u16(1);
    // Slot 1 was just written as used and is now also called free. Accepting that would let the
    // next item overwrite an entry still in use.
    w.free_list({1});
    std::vector<uint8_t> d(good.begin(), good.begin() + std::ptrdiff_t(list_at));
    d.insert(d.end(), w.bytes().begin(), w.bytes().end());
    cases.push_back({"a free slot that holds an item", d, "holds a record"});
  }
  {
    // The crate (slot 1) says it lies in world 7, which was never read.
    std::vector<uint8_t> d = good;
    // The first item's record starts after the 32-bit slot count and two 16-bit words, at byte 8.
    const size_t block = 4 + 2 + 2;
    bytes::put_u32(d.data() + block + 162, 1);
    // The sizeof counts the closing zero of the name, so "ITEM\CRATE" takes 11 bytes here.
    const size_t after_name = block + Item::RECORD_SIZE + 2 + 2 + sizeof "ITEM\\CRATE";
    // The mark set in the record calls for one more word after the name. It has to be inserted,
    // not overwritten, so that the rest of the file stays readable.
    d.insert(d.begin() + std::ptrdiff_t(after_name), {7, 0});
    cases.push_back({"a world the file does not hold", d, "world 7, which the file does not hold"});
  }
  // The arrays are not emptied between the cases, so a refused load must also leave them in a
  // state from which the next one can start.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_FALSE(load_both(c.data, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

}  // namespace

namespace {

// Gates are tested apart because they write a block of their own after the common item part. The
// type's 300 hit points become the maximum that the tests look for.
class GateSaveTest : public ::testing::Test {
 protected:
  GateSaveTest() {
    ItemInfo t;
    t.name = "ITEM\\GATE";
    t.class_code = ItemArray::CLASS_GATE;
    t.hit_points = 300;
    t.bounding_box = 1;
    gate_type_ = item_res.add(t);
  }
  ~GateSaveTest() override {
    item_array.deinit();
    modify_item_array.deinit();
    item_res.deinit();
  }
  static std::vector<uint8_t> save_items() {
    SaveWriter w(true);
    EXPECT_EQ(item_array.write(w), 1);
    EXPECT_EQ(modify_item_array.write(w), 1);
    return w.bytes();
  }
  int16_t gate_type_ = 0;
};

TEST_F(GateSaveTest, TheGateWritesItsBlockAfterTheItemAndReadsItBack) {
  // The accessor gives an Item pointer, or null for another class, so it is cast down here and
  // checked before use.
  Gate* gate = static_cast<Gate*>(item_array[item_array.create(gate_type_)]->as_gate());
  ASSERT_NE(gate, nullptr);
  // 291, below the maximum of 300 that the reader enforces. Its two bytes differ, so a wrong byte
  // order in the file would show as well.
  gate->hit_points = 0x123;
  gate->reserved = -2;
  gate->needs_key = 1;
  gate->attacked = 1;
  gate->state = Gate::WAITING_TO_CLOSE;
  gate->final_state = Gate::OPEN;
  // Only how many there are and that a list exists reach the file; the numbers 7, 8 and 9 do not
  // appear in it.
  gate->anti_portals = {7, 8, 9};
  SaveWriter item(true);
  gate->Item::save(item);
  SaveWriter whole(true);
  gate->save(whole);
  std::vector<uint8_t> expected = item.bytes();
  // The record's length, hit points, maximum, reserved, key, invincible, attacked, state, final
  // state, anti-portal count and the list's presence word.
  const std::vector<uint8_t> block = {25, 0, 0x23, 0x01, 0, 0, 0x2C, 1, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF,
                                      1,  0, 1,    4,    1, 3, 0,    0, 0, 1, 0,    0,    0};
  // The numbers are stored low byte first: 0x2C and 1 make 300, and -2 becomes 0xFE followed by
  // three 0xFF. The length word of 25 does not count its own two bytes.
  expected.insert(expected.end(), block.begin(), block.end());
  EXPECT_EQ(whole.bytes(), expected);

  // A loaded gate owns no anti-portals yet: it makes them again when it blocks.
  const std::vector<uint8_t> first = save_items();
  // Reading replaces the array's items, so the gate is fetched again by its number below and the
  // old pointer is not used any more.
  SaveReader r(first.data(), first.size(), true);
  ASSERT_EQ(item_array.read(r), 1) << r.error();
  ASSERT_EQ(modify_item_array.read(r, item_array), 1) << r.error();
  Gate* back = static_cast<Gate*>(item_array[1]->as_gate());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->hit_points, 0x123);
  EXPECT_EQ(back->max_hit_points, 300);
  EXPECT_EQ(back->state, Gate::WAITING_TO_CLOSE);
  EXPECT_EQ(back->final_state, Gate::OPEN);
  EXPECT_TRUE(back->anti_portals.empty());
  // Without the three numbers the second save would write a count of 0 and no list, and could not
  // match the first.
  back->anti_portals = {7, 8, 9};
  EXPECT_EQ(save_items(), first);
}

TEST_F(GateSaveTest, ADamagedGateBlockRefusesTheSectionNamingTheItem) {
  item_array.create(gate_type_);
  const std::vector<uint8_t> good = save_items();
  SaveWriter items_only(true);
  item_array.write(items_only);
  // The only item is a gate and its block ends the item section, so counting back from the end
  // finds the block.
  const size_t block = items_only.bytes().size() - Gate::BLOCK_SIZE;
  struct Case {
    const char* what;
    size_t offset;
    uint8_t value;
  };
  // Offsets count from the start of the block. Offsets 3 and 20 are the highest bytes of the hit
  // points and the anti-portal count: 0x7F there gives a number far above 300, and 0x80 sets the
  // sign. The count and the list's presence word must also agree with each other.
  const Case cases[] = {
      {"a state beyond waiting to close", 15, 5},
      {"a final state beyond open", 16, 2},
      {"a key flag of 2", 12, 2},
      {"a negative anti-portal count", 20, 0x80},
      {"a count without a list", 17, 3},
      {"a list without a count", 21, 1},
      {"a presence word of 2", 21, 2},
      {"hit points above the maximum", 3, 0x7F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh copy, so exactly one byte is wrong.
    std::vector<uint8_t> bad = good;
    bad[block + c.offset] = c.value;
    SaveReader r(bad.data(), bad.size(), true);
    EXPECT_EQ(item_array.read(r), 0);
    EXPECT_NE(r.error().find("gate item 1"), std::string::npos) << r.error();
  }
}

}  // namespace

namespace {

class ObstacleSaveTest : public ::testing::Test {
 protected:
  ~ObstacleSaveTest() override {
    item_array.deinit();
    modify_item_array.deinit();
    item_res.deinit();
  }
  static int16_t add_type(const char* name, int16_t class_code) {
    ItemInfo t;
    t.name = name;
    t.class_code = class_code;
    t.hit_points = 300;
    return item_res.add(t);
  }
  static std::vector<uint8_t> save_items() {
    SaveWriter w(true);
    EXPECT_EQ(item_array.write(w), 1);
    EXPECT_EQ(modify_item_array.write(w), 1);
    return w.bytes();
  }
  // Lets one test body serve both classes, which hold the same kind of hit point record. An item
  // that is not a barricade must be a blast obstacle, since the second accessor's answer is not
  // checked.
  static ObstacleHitPoints& stats_of(Item* item) {
    if (Item* b = item->as_barricade()) return static_cast<Barricade*>(b)->stats;
    return static_cast<BlastObstacle*>(item->as_blast_obstacle())->stats;
  }
};

TEST_F(ObstacleSaveTest, BothObstaclesWriteTheirHitPointsAfterTheItemAndReadThemBack) {
  for (int16_t class_code : {ItemArray::CLASS_BARRICADE, ItemArray::CLASS_BLAST_OBSTACLE}) {
    SCOPED_TRACE(class_code);
    const char* name = class_code == ItemArray::CLASS_BARRICADE ? "ITEM\\BARRICADE" : "ITEM\\BLAST";
    Item* item = item_array[item_array.create(add_type(name, class_code))];
    // 258, which is under the maximum of 300 and has two different bytes, stored as 2 and 1.
    stats_of(item).hit_points = 0x102;
    stats_of(item).reserved = 7;
    SaveWriter plain(true);
    item->Item::save(plain);
    SaveWriter whole(true);
    item->save(whole);
    std::vector<uint8_t> expected = plain.bytes();
    // A length of 12, then three 32-bit numbers: hit points, the maximum of 300 and the reserved
    // 7.
    const std::vector<uint8_t> block = {12, 0, 2, 1, 0, 0, 0x2C, 1, 0, 0, 7, 0, 0, 0};
    expected.insert(expected.end(), block.begin(), block.end());
    EXPECT_EQ(whole.bytes(), expected);

    const std::vector<uint8_t> first = save_items();
    SaveReader r(first.data(), first.size(), true);
    ASSERT_EQ(item_array.read(r), 1) << r.error();
    ASSERT_EQ(modify_item_array.read(r, item_array), 1) << r.error();
    EXPECT_EQ(stats_of(item_array[1]).hit_points, 0x102);
    EXPECT_EQ(stats_of(item_array[1]).max_hit_points, 300);
    EXPECT_EQ(save_items(), first);

    // Hit points above the maximum: refused, naming the item.
    SaveWriter items_only(true);
    item_array.write(items_only);
    std::vector<uint8_t> bad = first;
    // Changes the second byte of the hit points, which turns 0x102 into 0x7F02, or 32514, far
    // above 300.
    bad[items_only.bytes().size() - 12 + 1] = 0x7F;
    SaveReader damaged(bad.data(), bad.size(), true);
    EXPECT_EQ(item_array.read(damaged), 0);
    EXPECT_NE(damaged.error().find("item 1"), std::string::npos) << damaged.error();
    // The next class has to start from record 1 again, because the checks above use that number.
    item_array.deinit();
    modify_item_array.deinit();
  }
}

}  // namespace

namespace {

// These items are built on the stack and loaded directly, without the item array, so only the type
// table needs emptying.
class ControlItemSaveTest : public ::testing::Test {
 protected:
  ~ControlItemSaveTest() override { item_res.deinit(); }
  static int16_t add_type(const char* name, int16_t class_code) {
    ItemInfo t;
    t.name = name;
    t.class_code = class_code;
    return item_res.add(t);
  }
  static std::vector<uint8_t> bytes_of(const Item& item) {
    SaveWriter w(true);
    EXPECT_EQ(item.save(w), 1);
    return w.bytes();
  }
};

TEST_F(ControlItemSaveTest, ASwitchWritesItsLinkAndReadsItBack) {
  ItemSwitch lever;
  lever.init(add_type("ITEM\\LEVER", ItemArray::CLASS_SWITCH));
  lever.set_linked_name("KEEP_GATE");
  lever.linked_item = 0x0203;
  SaveWriter plain(true);
  lever.Item::save(plain);
  std::vector<uint8_t> expected = plain.bytes();
  // The zeros fill the unused part of the name field and provide its end, so only the bytes that
  // are not zero need to be set.
  std::vector<uint8_t> block(2 + ItemSwitch::BLOCK_SIZE, 0);
  // The length: 65 bytes of name and 4 of record number make 69.
  block[0] = 69;
  std::memcpy(block.data() + 2, "KEEP_GATE", 9);
  // The record number follows the 65 name bytes, low byte first, so 0x0203 is stored as 3 and then
  // 2.
  block[2 + 65] = 3;
  block[2 + 66] = 2;
  expected.insert(expected.end(), block.begin(), block.end());
  const std::vector<uint8_t> first = bytes_of(lever);
  EXPECT_EQ(first, expected);

  ItemSwitch back;
  SaveReader r(first.data(), first.size(), true);
  ASSERT_EQ(back.load(r), 1) << r.error();
  EXPECT_STREQ(back.linked_name, "KEEP_GATE");
  EXPECT_EQ(back.linked_item, 0x0203);
  EXPECT_EQ(bytes_of(back), first);

  // A name without its end, or a negative record number: refused, naming the item.
  for (size_t at : {size_t(2 + 64), size_t(2 + 68)}) {
    std::vector<uint8_t> bad = first;
    // Points at the length word, so the name starts two bytes later. Filling all 65 name bytes
    // leaves no closing zero, and 0x80 in the number's highest byte makes it negative.
    const size_t block_at = first.size() - ItemSwitch::BLOCK_SIZE - 2;
    if (at == 2 + 64)
      std::memset(bad.data() + block_at + 2, 'A', 65);
    else
      bad[block_at + at] = 0x80;
    ItemSwitch damaged;
    SaveReader dr(bad.data(), bad.size(), true);
    EXPECT_EQ(damaged.load(dr), 0) << at;
    EXPECT_NE(dr.error().find("switch item"), std::string::npos) << dr.error();
  }
}

TEST_F(ControlItemSaveTest, APathItemWritesItsStateAndOwnerAndReadsThemBack) {
  PathItem path;
  path.init(add_type("ITEM\\PATHBLOCK", ItemArray::CLASS_PATH_ITEM));
  path.blocked = 0;
  path.set_owner(PathItem::OWNER_ITEM, 0x0105);
  SaveWriter plain(true);
  path.Item::save(plain);
  std::vector<uint8_t> expected = plain.bytes();
  // A length of 12 and three 32-bit numbers: the blocked state, the kind of owner, where an item
  // is 2, and the owner's number 0x0105 with its low byte first.
  const std::vector<uint8_t> block = {12, 0, 0, 0, 0, 0, 2, 0, 0, 0, 5, 1, 0, 0};
  expected.insert(expected.end(), block.begin(), block.end());
  const std::vector<uint8_t> first = bytes_of(path);
  EXPECT_EQ(first, expected);

  PathItem back;
  SaveReader r(first.data(), first.size(), true);
  ASSERT_EQ(back.load(r), 1) << r.error();
  EXPECT_EQ(back.blocked, 0);
  EXPECT_EQ(back.owner_kind, PathItem::OWNER_ITEM);
  EXPECT_EQ(back.owner, 0x0105);
  EXPECT_EQ(bytes_of(back), first);

  // A blocked word of 2, an owner kind of 3: refused.
  for (size_t at : {size_t(0), size_t(4)}) {
    std::vector<uint8_t> bad = first;
    // The block is the last 12 bytes. Blocked allows 0 or 1, so 2 is refused; the owner kind sits
    // at offset 4, and 3 is refused there.
    bad[first.size() - 12 + at] = at == 0 ? 2 : 3;
    PathItem damaged;
    SaveReader dr(bad.data(), bad.size(), true);
    EXPECT_EQ(damaged.load(dr), 0) << at;
    EXPECT_NE(dr.error().find("path item"), std::string::npos) << dr.error();
  }
}

}  // namespace

namespace {

class BoxSaveTest : public ::testing::Test {
 protected:
  ~BoxSaveTest() override {
    item_array.deinit();
    modify_item_array.deinit();
    item_res.deinit();
  }
  static std::vector<uint8_t> save_items() {
    SaveWriter w(true);
    EXPECT_EQ(item_array.write(w), 1);
    EXPECT_EQ(modify_item_array.write(w), 1);
    return w.bytes();
  }
};

// Like the switch, the box is saved and loaded on its own. The lock comes from the type, the
// content and the done flag are set by hand.
TEST_F(BoxSaveTest, ABoxWritesItsContentLockAndDoneFlagAndReadsThemBack) {
  ItemInfo t;
  t.name = "ITEM\\CHEST";
  t.class_code = ItemArray::CLASS_BOX;
  t.needs_key = 1;
  t.part_count = 1;
  ItemBox box;
  box.init(item_res.add(t));
  // Nothing set the lock directly: init took it from the type's need for a key.
  EXPECT_EQ(box.locked, 1);
  box.content_type = 0x0102;
  box.content_level = 5;
  box.done = 0;
  SaveWriter plain(true);
  box.Item::save(plain);
  SaveWriter whole(true);
  box.save(whole);
  std::vector<uint8_t> expected = plain.bytes();
  // After the length of 11, the content type is at offset 0, the level starts at 2, the lock is at
  // 6 and the done flag at 7. The damage cases below use the last two.
  const std::vector<uint8_t> block = {11, 0, 2, 1, 5, 0, 0, 0, 1, 0, 0, 0, 0};
  expected.insert(expected.end(), block.begin(), block.end());
  const std::vector<uint8_t> first = whole.bytes();
  EXPECT_EQ(first, expected);

  ItemBox back;
  SaveReader r(first.data(), first.size(), true);
  ASSERT_EQ(back.load(r), 1) << r.error();
  EXPECT_EQ(back.content_type, 0x0102);
  EXPECT_EQ(back.content_level, 5);
  EXPECT_EQ(back.locked, 1);
  EXPECT_EQ(back.done, 0);
  SaveWriter again(true);
  back.save(again);
  EXPECT_EQ(again.bytes(), first);

  // A lock of 2, a done flag of 2: refused, naming the item.
  const size_t at = first.size() - ItemBox::BLOCK_SIZE;
  // Both are flags that may be 0 or 1. A 2 must be refused, not taken as true.
  for (size_t offset : {size_t(6), size_t(7)}) {
    std::vector<uint8_t> bad = first;
    bad[at + offset] = 2;
    ItemBox damaged_box;
    SaveReader damaged(bad.data(), bad.size(), true);
    EXPECT_EQ(damaged_box.load(damaged), 0) << offset;
    EXPECT_NE(damaged.error().find("box item"), std::string::npos) << damaged.error();
  }
}

}  // namespace

namespace {

// The type gives the wall its starting values: 500 hit points, part 3 from the part count, and the
// first part value of 9, which is also written into the wall's block.
class WallSaveTest : public ::testing::Test {
 protected:
  WallSaveTest() {
    ItemInfo t;
    t.name = "ITEM\\WALL";
    t.class_code = ItemArray::CLASS_WALL;
    t.hit_points = 500;
    t.part_count = 3;
    t.part_values[0] = 9;
    wall_type_ = item_res.add(t);
  }
  ~WallSaveTest() override {
    item_array.deinit();
    modify_item_array.deinit();
    item_res.deinit();
  }
  static std::vector<uint8_t> save_items() {
    SaveWriter w(true);
    EXPECT_EQ(item_array.write(w), 1);
    EXPECT_EQ(modify_item_array.write(w), 1);
    return w.bytes();
  }
  int16_t wall_type_ = 0;
};

TEST_F(WallSaveTest, TheWallWritesItsBlockAfterTheItemAndReadsItBack) {
  Wall* wall = static_cast<Wall*>(item_array[item_array.create(wall_type_)]->as_wall());
  ASSERT_NE(wall, nullptr);
  // A new wall starts at the part given by the type's part count, with full hit points.
  EXPECT_EQ(wall->part, 3);
  EXPECT_EQ(wall->structure_hit_points(), 500);
  wall->reserved = -2;
  wall->hit_points = 0x123;
  // The file keeps only a presence word for an actor, so an empty one is enough here. The added
  // actor is left out, so that the block shows one presence word of 1 and one of 0.
  wall->fading_actor = new Actor();
  wall->fading_part = 2;
  wall->added_part = 1;
  wall->added_idle = 1;
  wall->blocked = 1;
  wall->invincible = 1;
  SaveWriter item(true);
  wall->Item::save(item);
  SaveWriter whole(true);
  wall->save(whole);
  std::vector<uint8_t> expected = item.bytes();
  // The 45 bytes end with the list word at offset 41. The maximum of 500 appears as 0xF4 and 1,
  // that is 244 + 256.
  const std::vector<uint8_t> block = {
      45,   0,                             // the record's length
      0xFE, 0xFF, 0xFF, 0xFF,              // 0 reserved
      0x23, 1,    0,    0,                 // 4 hit points
      0xF4, 1,    0,    0,                 // 8 maximum
      9,    0,    0,    0,                 // 12 first part value
      1,    0,    0,    0,                 // 16 the fading actor's presence word
      2,    0,    0,    0,                 // 20 fading part
      0,    0,    0,    0,                 // 24 the added actor's presence word
      1,    0,    0,    0,                 // 28 added part
      1,    0,    1,    0,    1,           // 32 idle, 34 blocked, 36 invincible
      0,    0,    0,    0,    0, 0, 0, 0,  // 37 the reserved count, 41 its list
  };
  expected.insert(expected.end(), block.begin(), block.end());
  EXPECT_EQ(whole.bytes(), expected);

  // A loaded wall has no actors yet.
  const std::vector<uint8_t> first = save_items();
  SaveReader r(first.data(), first.size(), true);
  ASSERT_EQ(item_array.read(r), 1) << r.error();
  ASSERT_EQ(modify_item_array.read(r, item_array), 1) << r.error();
  Wall* back = static_cast<Wall*>(item_array[1]->as_wall());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->hit_points, 0x123);
  EXPECT_EQ(back->max_hit_points, 500);
  EXPECT_EQ(back->fading_actor, nullptr);
  EXPECT_EQ(back->blocked, 1);
  EXPECT_EQ(back->invincible, 1);
  // The loaded wall has no fading actor and would write a presence word of 0, so one is put back
  // before the saves are compared.
  back->fading_actor = new Actor();
  EXPECT_EQ(save_items(), first);
}

TEST_F(WallSaveTest, ADamagedWallBlockRefusesTheSectionNamingTheItem) {
  item_array.create(wall_type_);
  const std::vector<uint8_t> good = save_items();
  SaveWriter items_only(true);
  item_array.write(items_only);
  // The wall is the only item, so its block is the last thing in the item section.
  const size_t block = items_only.bytes().size() - Wall::BLOCK_SIZE;
  struct Case {
    const char* what;
    size_t offset;
    uint8_t value;
  };
  // Each case changes one byte of a fresh wall's block. Offset 7 is the highest byte of the hit
  // points, so 0x7F lifts them far above 500. The last two cases show that the reserved words must
  // stay 0.
  const Case cases[] = {
      {"hit points above the maximum", 7, 0x7F},
      {"a fading presence word of 2", 16, 2},
      {"an added presence word of 2", 24, 2},
      {"an added part beyond the lines", 28, 9},
      {"a blocked flag of 2", 34, 2},
      {"an invincible flag of 2", 36, 2},
      {"a reserved count", 37, 1},
      {"a reserved list", 41, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad = good;
    bad[block + c.offset] = c.value;
    SaveReader r(bad.data(), bad.size(), true);
    EXPECT_EQ(item_array.read(r), 0);
    // The message has to give both the class and the record number, so a damaged save can be
    // traced to one item.
    EXPECT_NE(r.error().find("wall item 1"), std::string::npos) << r.error();
  }
}

}  // namespace
