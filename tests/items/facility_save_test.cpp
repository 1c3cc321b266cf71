// Facilities in saved games: the blocks at their offsets, a save read back written again byte for
// byte, and damaged sections refused naming the facility.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/byte_io.h"
#include "game/place_array.h"
#include "game/save_stream.h"
#include "items/barrack.h"
#include "items/facility_array.h"
#include "items/recruit_facility.h"
#include "items/shop.h"
#include "items/workshop.h"

namespace {

// The facility and place arrays are global, so each test starts with one place of its own and
// empties both arrays at the end.
class FacilitySaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    place_ = place_array.add();
    place_array[place_]->set_name(0, Place::VILLAGE, "Bree");
  }
  void TearDown() override {
    // The facilities go first, while the place they are linked to still exists.
    facility_array.deinit();
    place_array.clear();
  }
  // Makes a facility with the same position, box, heading and entrance each time, so the offsets
  // test can check the base block with one set of numbers for all classes. Without placed it
  // belongs to no place.
  Facility& add(int16_t type, const char* name, bool placed = true) {
    Facility& f = *facility_array[facility_array.add(type)];
    f.init(type, name);
    if (placed) place_array[place_]->attach_facility(f.links);
    f.set_placement(100, 200, 10, BBox{{90, 190, -54}, {110, 210, 962}});
    f.set_heading(0.5f);
    f.add_entrance(D3DVECTOR{1, 2, 3});
    return f;
  }
  // One of each class with fields set all over its block.
  void fill() {
    // The order of creation gives the slots the tests count on: barracks 1, office 2, shop 3,
    // works 4.
    Barrack& b = *add(Facility::BARRACK, "Bree barracks").as_barrack();
    b.add_leader(7, 12, 3, "Bren", "Cpt");
    b.add_member(8, 12, 3, 2);
    b.opening_order.type = 7;
    b.opening_order.priority = 5;
    b.opening_order.params[3] = 44;
    b.opening_order.duration_ms = 5000;
    b.follow_unit = 55;
    RecruitFacility& r = *add(Facility::RECRUIT, "Bree office").as_recruit();
    r.first_list = std::make_unique<std::vector<RecruitFacility::ListEntry>>();
    r.first_list->push_back({4, 1.5f, 6});
    r.add_recruit(4, 9999, 5);
    // Slot 1, the barracks made just above.
    r.barrack_recno = 1;
    r.recruit_level = 3;
    Shop& s = *add(Facility::SHOP, "Bree shop", false).as_shop();
    s.list = std::make_unique<std::vector<Shop::Entry>>();
    s.list->push_back({9, 1.25f, -1, 2});
    s.kind = 1;
    s.regen_ms = 1234;
    Workshop& w = *add(Facility::WORKSHOP, "Bree works").as_workshop();
    w.product_count = 1;
    w.product_types[0] = 11;
    w.product_build_ms[0] = 40000;
    w.order_count = 2;
    w.orders[1].unit_type = 11;
    // 40000 does not fit a signed 16-bit field and is held as 40000 - 65536 = -25536; build_time
    // must give 40000 again. The product's own time above is kept in 4 bytes and needs no such
    // step.
    w.orders[1].build_ms = int16_t(40000);
    std::strcpy(w.orders[1].name, "TEST");
    w.orders[1].troop = 9999;
    w.building = 1;
    w.last_stamp = 77;
    w.material_stock = 30;
  }
  static std::vector<uint8_t> save() {
    SaveWriter w(false);
    EXPECT_EQ(facility_array.write(w), 1);
    return w.bytes();
  }
  // Gives the reader's error text, which is empty when the section was accepted.
  static std::string load(const std::vector<uint8_t>& data) {
    SaveReader r(data.data(), data.size(), false);
    facility_array.read(r);
    return r.error();
  }
  int place_ = 0;
};

TEST_F(FacilitySaveTest, BlocksLieAtTheirOffsets) {
  fill();
  const std::vector<uint8_t> d = save();
  // Walks through the section: a 4-byte count, then for each facility a 2-byte type, the 117-byte
  // base block, a 2-byte place number if it has a place, the class block and its lists. A wrong
  // size in one case throws off every later one.
  size_t at = 0;
  EXPECT_EQ(bytes::get_u32(&d[at]), 4u);
  at += 4;
  struct Field {
    size_t offset;  // in the class block
    int32_t value;
    int size;  // 1, 2 or 4 bytes
  };
  struct Case {
    int16_t type;
    bool placed;
    // A list is a 4-byte count and its entries. The office has two lists with one 10-byte entry
    // each, 28 bytes; the shop has one list with one 14-byte entry, 18 bytes.
    size_t block, lists;  // the class block's size; the lists' bytes after it
    std::vector<Field> fields;
  } cases[] = {
      {Facility::BARRACK,
       true,
       199,
       0,
       {{0, 0, 2},
        {2, 7, 2},
        {4, 3, 2},
        {6, 12, 2},
        {136, 7, 4},
        {140, 5, 1},
        {153, 44, 4},
        {165, 5000, 4},
        {169, 1, 2},
        {171, 8, 2},
        {179, 3, 2},
        {187, 2, 2},
        {195, 55, 4}}},
      {Facility::RECRUIT,
       true,
       32,
       4 + 10 + 4 + 10,
       {{0, 1, 4}, {4, 0, 4}, {16, 1, 4}, {24, 1, 2}, {30, 1, 1}, {31, 3, 1}}},
      {Facility::SHOP, false, 21, 4 + 14, {{0, 1, 4}, {12, 1234, 4}, {20, 1, 1}}},
      {Facility::WORKSHOP,
       true,
       11931,
       0,
       {{4, 12, 4},
        {41, 1, 2},
        {43, 11, 2},
        {67, 40000, 4},
        {153, 2, 2},
        {155 + 147, 11, 2},
        {155 + 147 + 11, int16_t(40000), 2},
        {155 + 147 + 13, 'T', 1},
        {155 + 2 * 147 - 2, 9999, 2},
        {11915, 1, 2},
        {11917, 77, 4},
        {11921, 30, 4},
        {11927, 0, 4}}},
  };
  // For the works, orders of 147 bytes start at 155, so the second starts at 302 and its troop
  // fills the last 2 bytes, at 447.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(bytes::get_i16(&d[at]), c.type);
    at += 2;
    const uint8_t* base = &d[at];
    // The type stands twice: before the base block and again as its first field.
    EXPECT_EQ(bytes::get_i16(base), c.type);
    EXPECT_STREQ(reinterpret_cast<const char*>(base + 4), facility_array[bytes::get_i16(base + 2)]->name);
    EXPECT_EQ(bytes::get_f32(base + 41), 200.0f);
    EXPECT_EQ(bytes::get_f32(base + 49), 0.5f);
    EXPECT_EQ(bytes::get_f32(base + 73), 962.0f);
    EXPECT_EQ(bytes::get_i32(base + 77), 1);
    EXPECT_EQ(bytes::get_f32(base + 85), 2.0f);
    // The word tells whether a place number follows the base block; the shop, which has no place,
    // goes straight on to its class block.
    EXPECT_EQ(bytes::get_u32(base + 105), c.placed ? 1u : 0u);
    at += 117;
    if (c.placed) {
      EXPECT_EQ(bytes::get_u16(&d[at]), place_);
      at += 2;
    }
    for (const Field& f : c.fields) {
      SCOPED_TRACE(f.offset);
      const uint8_t* p = &d[at + f.offset];
      // Two-byte fields are read as signed, so the order's build time is expected as -25536.
      EXPECT_EQ(f.size == 1 ? int32_t(p[0]) : f.size == 2 ? bytes::get_i16(p) : bytes::get_i32(p), f.value);
    }
    at += c.block + c.lists;
  }
  // The free list: none.
  EXPECT_EQ(bytes::get_u32(&d[at]), 0u);
  // Nothing may follow the count of the free list.
  EXPECT_EQ(d.size(), at + 4);
}

TEST_F(FacilitySaveTest, ASaveReadBackIsWrittenAgainByteForByte) {
  fill();
  // A fifth facility is added but never set up, so a bare one has to survive the round trip as
  // well.
  const int gone = facility_array.add(Facility::BARRACK);
  const std::vector<uint8_t> first = save();
  ASSERT_EQ(load(first), "");
  // Comparing whole saves also catches a field that the checks below do not name.
  EXPECT_EQ(save(), first);
  // The name was given as "Bree works": the search takes no notice of case.
  EXPECT_EQ(facility_array.find_by_name("bree works"), 4);
  EXPECT_EQ(facility_array[gone]->as_barrack()->leader_type, 0);
  Workshop& w = *facility_array[4]->as_workshop();
  EXPECT_EQ(w.orders[1].troop, 9999);
  EXPECT_EQ(w.build_time(w.orders[1]), 40000);
  EXPECT_EQ(facility_array[2]->as_recruit()->orders.size(), 1u);
  EXPECT_EQ(facility_array[3]->place(), nullptr);
  EXPECT_EQ(facility_array[1]->place(), place_array[place_]);
  // The place's chain of facilities is rebuilt too, with the barracks at its head.
  EXPECT_EQ(place_array[place_]->first_facility(), &facility_array[1]->links);
}

TEST_F(FacilitySaveTest, ADamagedSectionIsRefusedNamingTheFacility) {
  fill();
  const std::vector<uint8_t> good = save();
  // Where the class blocks of the first two facilities start: 4 + 2 + 117 + 2 = 125 for the
  // barracks, and 125 + 199 + 2 + 117 + 2 = 445 for the office. The place number is the 2 bytes
  // before a class block, and the office's first list count comes right after its 32 bytes.
  const size_t barrack = 4 + 2 + 117 + 2, office = barrack + 199 + 2 + 117 + 2;
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    int size;
    const char* reason;
  } cases[] = {
      {"a type without a class", 4, 5, 2, "the facility in slot 1: its type 5 makes no facility"},
      {"a place that does not exist", barrack - 2, 9, 2,
       "Bree barracks (slot 1): its place 9 does not exist"},
      {"too many member orders", barrack + 169, 5, 2, "Bree barracks (slot 1): its member order count 5"},
      {"a recruit list too long", office + 32, 0x10000, 4,
       "Bree office (slot 2): the count of its recruit list"},
      {"an entrance count", 6 + 77, 3, 4, "Bree barracks (slot 1): its entrance count 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new copy each time, so that one case's damage does not reach the next.
    std::vector<uint8_t> bad = good;
    if (c.size == 2)
      bytes::put_u16(&bad[c.at], c.value);
    else
      bytes::put_u32(&bad[c.at], c.value);
    const std::string error = load(bad);
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  // A workshop building an order it does not hold.
  facility_array.deinit();
  // The array was emptied just before, so this one gets slot 1 again, the number expected in the
  // message.
  Workshop& w = *add(Facility::WORKSHOP, "works").as_workshop();
  // The workshop holds no orders, so 3 names none. The save is still written; it is the read that
  // refuses it.
  w.building = 3;
  EXPECT_NE(load(save()).find("works (slot 1): the order it builds, 3,"), std::string::npos);
}

}  // namespace
