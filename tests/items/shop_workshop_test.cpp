// Shops restocking their sale lists, and workshops taking orders, building them in stamp order and
// placing each engine on the first free spot around the building.
#include "items/shop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/item_res.h"
#include "data/recruit_res.h"
#include "data/sell_item_res.h"
#include "foundation/file_txt.h"
#include "foundation/frame_clock.h"
#include "items/facility_array.h"
#include "items/items_imports.h"
#include "items/workshop.h"

namespace {

// Sale list text: one "name factor stock level" line per entry.
int add_sale_list(const char* kind, const std::string& lines) {
  // The text holds one list under a fixed header with price factor 1.5; the caller's lines must
  // end in CRLF themselves, since End follows them directly.
  const std::string text =
      std::string("Number: 1\r\nName: L\r\nType: ") + kind + "\r\nPrice: 1.5\r\n" + lines + "End\r\n";
  ItemLookup items;
  // A name is one letter and the type's number, so T3 is type 3 without a lookup in item_res.
  items.find = [](const char* name) -> int16_t {
    return static_cast<int16_t>(std::strtol(name + 1, nullptr, 10));
  };
  // The result is the list's record number, which the tests hand to set_sell_list.
  return sell_item_res.add_from_text(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()),
                                     "SELL", "L", items);
}

// Gives each test one shop and four item types, numbered 1 to 4 in the order they are added. The
// clock and the unique-item import are globals, so both are saved in SetUp and put back in
// TearDown.
class ShopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_clock_ = frame_clock;
    saved_given_ = items_imports.unique_item_already_given.get();
    items_imports.unique_item_already_given = [](int16_t type) { return type == 3; };
    for (int i = 0; i < 4; ++i) {
      ItemInfo info;
      info.unique = i == 2 || i == 3;  // type 3 was given out, type 4 not yet
      item_res.add(info);
    }
    shop_ = facility_array[facility_array.add(Facility::SHOP)]->as_shop();
  }
  void TearDown() override {
    // The facilities go first, while the sale lists and item types they were filled from still
    // exist.
    facility_array.deinit();
    sell_item_res.deinit();
    item_res.deinit();
    items_imports.unique_item_already_given = saved_given_;
    frame_clock = saved_clock_;
  }
  // Runs frames of `ms` game time each.
  void frames(int count, int32_t ms) {
    // Restocking adds up the elapsed time of the frames, so this sets game_elapsed_ms and leaves
    // game_ms alone.
    frame_clock.game_elapsed_ms = ms;
    for (int i = 0; i < count; ++i) facility_array.process();
  }

  Shop* shop_ = nullptr;
  FrameClock saved_clock_;
  decltype(items_imports.unique_item_already_given.get()) saved_given_;
};

// Types 3 and 4 are both unique, but just type 3 counts as given out. The entries close up over
// the gap, so type 4, third in the text, becomes entry 2. Entries count from 1, and numbers
// outside 1 to sell_count give null.
TEST_F(ShopTest, TheSaleListLeavesOutUniqueItemsAlreadyGiven) {
  const int n = add_sale_list("WEAPON", "T1 1.0 10 1\r\nT3 2.0 1 1\r\nT4 3.0 1 2\r\n");
  shop_->set_sell_list(n);
  ASSERT_EQ(shop_->sell_count(), 2);
  EXPECT_EQ(shop_->sell_entry(1)->item_type, 1);
  EXPECT_EQ(shop_->sell_entry(2)->item_type, 4);
  EXPECT_EQ(shop_->sell_entry(2)->level, 2);
  EXPECT_EQ(shop_->sell_entry(0), nullptr);
  EXPECT_EQ(shop_->sell_entry(3), nullptr);
  EXPECT_EQ(shop_->kind, SellItemEntry::KIND_WEAPON);
  EXPECT_FLOAT_EQ(shop_->price_factor, 1.5f);
  EXPECT_EQ(shop_->record, n);
  // No such list: the shop offers nothing.
  shop_->set_sell_list(n + 1);
  EXPECT_EQ(shop_->sell_count(), 0);
}

TEST_F(ShopTest, RestockingTakesAGameHourAndAddsHalfTheListedStock) {
  const int weapons = add_sale_list("WEAPON", "T1 1.0 10 1\r\n");
  shop_->set_sell_list(weapons);
  shop_->sell_entry(1)->stock = 2;
  // A weapon shop restocks only when switched on.
  frames(4, 1000000);
  EXPECT_EQ(shop_->sell_entry(1)->stock, 2);
  EXPECT_EQ(shop_->regen_ms, 0);
  shop_->can_regen = 1;
  // Three frames make 3599997 ms, just short of the 3600000 of a game hour. The next 4 ms reach
  // 3600001, so one restock happens and the 1 ms left over is carried on.
  frames(3, 1199999);
  EXPECT_EQ(shop_->sell_entry(1)->stock, 2);
  frames(1, 4);
  EXPECT_EQ(shop_->sell_entry(1)->stock, 7);  // 5 + 2
  EXPECT_EQ(shop_->regen_ms, 1);

  // A potion shop always restocks; unlimited stays unlimited, a full shelf stays at the listed stock.
  const int potions = add_sale_list("POTION", "T1 1.0 10 1\r\nT2 1.0 -1 1\r\nT3 1.0 4 1\r\n");
  Shop* potion = facility_array[facility_array.add(Facility::SHOP)]->as_shop();
  potion->set_sell_list(potions);
  // Half of the listed 10 would bring 8 to 13, so the result is cut to 10. Type 3 is missing from
  // this shop too, which is why three lines give two entries.
  potion->sell_entry(1)->stock = 8;
  frames(1, Shop::RESTOCK_MS);
  ASSERT_EQ(potion->sell_count(), 2);
  EXPECT_EQ(potion->sell_entry(1)->stock, 10);
  EXPECT_EQ(potion->sell_entry(2)->stock, -1);
  // One restock a frame, however long the frame.
  potion->sell_entry(1)->stock = 0;
  // Three hours pass in one frame: 5 is added once, and the other two hours stay in regen_ms for
  // later frames.
  frames(1, 3 * Shop::RESTOCK_MS);
  EXPECT_EQ(potion->sell_entry(1)->stock, 5);
  EXPECT_EQ(potion->regen_ms, 2 * Shop::RESTOCK_MS);
}

// Units as the workshop sees them: the player, engines made, spots taken.
struct FakeYard {
  int32_t player = 1;
  std::vector<UnitSpawn> made;
  std::vector<int32_t> deleted;
  // Holds every spot asked about in order, the accepted one included, and keeps growing until the
  // yard is reset.
  std::vector<D3DVECTOR> tried;
  int free_from = 0;  // the first spot that is free; -1 none
  int finished = 0;
  D3DVECTOR at{0, 0, 0};
  // Position and facing are written just for an accepted spot; -1 is none of the facings the tests
  // expect.
  float facing = -1.0f;
};
// The import hooks are lambdas without captures, so they reach the running test's yard through
// this pointer. It is null between tests.
FakeYard* yard = nullptr;

// Gives each test one workshop, a recruit list and a fake yard behind the eight unit imports. The
// tests drive everything through facility_array.process and then read what the hooks recorded in
// the yard.
class WorkshopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    yard = &yard_;
    saved_clock_ = frame_clock;
    frame_clock.game_ms = 1000;
    saved_.controlled = items_imports.controlled_unit.get();
    saved_.type = items_imports.unit_type.get();
    saved_.spawn = items_imports.spawn_unit.get();
    saved_.value = items_imports.unit_type_value.get();
    saved_.radius = items_imports.unit_footprint_radius.get();
    saved_.fits = items_imports.unit_fits_at.get();
    saved_.del = items_imports.delete_unit.get();
    saved_.finished = items_imports.workshop_finished.get();
    items_imports.controlled_unit = [] { return yard->player; };
    // Unit 1 is the one unit that exists; another number has type 0, which an order treats as a
    // unit that is gone.
    items_imports.unit_type = [](int32_t u) -> int16_t { return u == 1 ? 5 : 0; };
    items_imports.spawn_unit = [](const UnitSpawn& s) {
      yard->made.push_back(s);
      // The engine is recorded before the number is made, so the first one is unit 101.
      return int32_t(100 + yard->made.size());
    };
    items_imports.unit_type_value = [](int16_t t) -> int16_t { return int16_t(t * 10); };
    items_imports.unit_footprint_radius = [](int32_t) { return 50.0f; };
    items_imports.unit_fits_at = [](int32_t, const D3DVECTOR& at, float facing) {
      yard->tried.push_back(at);
      // The spot is already counted here: with free_from 3, the first three calls are refused and
      // the fourth is accepted.
      if (yard->free_from < 0 || int(yard->tried.size()) <= yard->free_from) return false;
      yard->at = at;
      yard->facing = facing;
      return true;
    };
    items_imports.delete_unit = [](int32_t u) { yard->deleted.push_back(u); };
    items_imports.workshop_finished = [] { ++yard->finished; };
    // Each line is a type, its build time in seconds and the crew it needs. The list has a type 0,
    // a second line for type 7 and a fifth distinct type, one for each rule of set_recruit_list.
    const std::string text =
        "Number: 1\r\nName: works\r\nValue: 1\r\nT7 40 0\r\nT8 2.5 0\r\nT9 1 2\r\nT0 1 0\r\nT7 30 0\r\n"
        "T6 1 0\r\nT5 1 0\r\nEnd\r\n";
    list_ = recruit_res.add_from_text(
        reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()), "RECRUIT", "works",
        [](const char* name) -> int16_t { return static_cast<int16_t>(std::strtol(name + 1, nullptr, 10)); });
    w_ = facility_array[facility_array.add(Facility::WORKSHOP)]->as_workshop();
    w_->set_placement(1000, 2000, 0, BBox{{900, 1900, -64}, {1100, 2100, 500}});
  }
  void TearDown() override {
    facility_array.deinit();
    recruit_res.deinit();
    items_imports.controlled_unit = saved_.controlled;
    items_imports.unit_type = saved_.type;
    items_imports.spawn_unit = saved_.spawn;
    items_imports.unit_type_value = saved_.value;
    items_imports.unit_footprint_radius = saved_.radius;
    items_imports.unit_fits_at = saved_.fits;
    items_imports.delete_unit = saved_.del;
    items_imports.workshop_finished = saved_.finished;
    frame_clock = saved_clock_;
    // Cleared last, after the facilities are gone and the imports restored, so that no hook runs
    // with a null yard.
    yard = nullptr;
  }
  void run(int frames, uint32_t ms) {
    for (int i = 0; i < frames; ++i) {
      // The clock moves before the frame is processed, so the first frame already sees the new
      // time. A step of 0 runs a frame at the time the test has set.
      frame_clock.game_ms += ms;
      facility_array.process();
    }
  }

  FakeYard yard_;
  Workshop* w_ = nullptr;
  int list_ = 0;
  FrameClock saved_clock_;
  struct {
    decltype(items_imports.controlled_unit.get()) controlled;
    decltype(items_imports.unit_type.get()) type;
    decltype(items_imports.spawn_unit.get()) spawn;
    decltype(items_imports.unit_type_value.get()) value;
    decltype(items_imports.unit_footprint_radius.get()) radius;
    decltype(items_imports.unit_fits_at.get()) fits;
    decltype(items_imports.delete_unit.get()) del;
    decltype(items_imports.workshop_finished.get()) finished;
  } saved_;
};

// The second T7 line changes 40 s to 30 s but keeps the first slot, so the order stays 7, 8, 9, 6.
// Type 5 finds all four slots taken.
TEST_F(WorkshopTest, ProductsComeFromTheRecruitList) {
  w_->set_recruit_list(list_);
  // Type 0 is skipped, a repeated type replaces its product, a fifth type is dropped.
  ASSERT_EQ(w_->product_count, 4);
  const int16_t types[] = {7, 8, 9, 6};
  const int32_t ms[] = {30000, 2500, 1000, 1000};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(w_->product_types[i], types[i]);
    EXPECT_EQ(w_->product_build_ms[i], ms[i]);
    EXPECT_EQ(w_->product_values[i], types[i] * 10);
  }
  EXPECT_EQ(w_->crew_needed[2], 2);
  EXPECT_EQ(w_->recruit_record, list_);
  // A record without units changes nothing.
  w_->set_recruit_list(list_ + 1);
  EXPECT_EQ(w_->product_count, 4);
}

// List and material names match in either case. An unknown list gives no products and an unknown
// material gives NORMAL, but the stock after them is still read. Each case takes a fresh workshop,
// so nothing carries over.
TEST_F(WorkshopTest, TheMapEntryNamesTheListTheMaterialAndTheStock) {
  struct Case {
    const char* text;
    int16_t products;
    int32_t material, stock;
  } cases[] = {
      {"RECRUIT_LIST works; WOOD; Stock: 30\r\n}", 4, Workshop::WOOD, 30},
      {"RECRUIT_LIST WORKS; iron; Stock: 5\r\n}", 4, Workshop::IRON, 5},
      {"RECRUIT_LIST nothing; STONE; Stock: 7\r\n}", 0, Workshop::NORMAL, 7},
      {"}\r\n", 0, Workshop::NORMAL, 0},
      {"", 0, Workshop::NORMAL, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Workshop& w = *facility_array[facility_array.add(Facility::WORKSHOP)]->as_workshop();
    FileTxt text(c.text, uint32_t(std::strlen(c.text)));
    EXPECT_TRUE(w.parse_extra(text));
    EXPECT_EQ(w.product_count, c.products);
    EXPECT_EQ(w.material, c.material);
    EXPECT_EQ(w.material_stock, c.stock);
  }
}

// The accepted order comes last, so the count must still be 0 after each refusal. Type 5 was
// dropped from the full product list, and type 9 needs a crew of two.
TEST_F(WorkshopTest, OrdersAreRefusedWithoutChangingAnything) {
  w_->set_recruit_list(list_);
  struct Case {
    const char* why;
    int32_t player;
    int16_t type;
    bool ok;
  } cases[] = {
      {"no player unit", 0, 7, false}, {"a player unit that is gone", 2, 7, false},
      {"no product", 1, 5, false},     {"a crew short", 1, 9, false},
      {"accepted", 1, 7, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    yard_.player = c.player;
    EXPECT_EQ(w_->order(c.type, 9999, "TEST", "TEST"), c.ok);
    EXPECT_EQ(w_->order_count, c.ok ? 1 : 0);
  }
  EXPECT_STREQ(w_->orders[0].name, "TEST");
  EXPECT_EQ(w_->orders[0].troop, 9999);
  // Twenty of one product, eighty in all.
  for (int i = 1; i < Workshop::MAX_PRODUCT_ORDERS; ++i) EXPECT_TRUE(w_->order(7, 1, "", ""));
  EXPECT_FALSE(w_->order(7, 1, "", ""));
  EXPECT_EQ(w_->product_waiting[0], 20);
  // Type 9 could not be ordered for want of crew, so its slot becomes a type 10 that needs none.
  // Four products with 20 orders each then fill all 80 places.
  w_->product_types[2] = 10;
  w_->crew_needed[2] = 0;
  const int16_t more[] = {8, 6, 10};
  for (int16_t t : more)
    for (int i = 0; i < Workshop::MAX_PRODUCT_ORDERS; ++i) EXPECT_TRUE(w_->order(t, 1, "", ""));
  EXPECT_EQ(w_->order_count, Workshop::MAX_ORDERS);
  // With its own waiting count back at 0, type 6 is below the product limit, so the refusal must
  // come from the total.
  w_->product_waiting[3] = 0;
  EXPECT_FALSE(w_->order(6, 1, "", ""));
  EXPECT_EQ(w_->order_count, Workshop::MAX_ORDERS);
}

TEST_F(WorkshopTest, OrdersOfOneFrameAreBuiltInStampOrderForTheirWholeTime) {
  w_->set_recruit_list(list_);
  ASSERT_TRUE(w_->order(8, 4, "A", "a"));
  ASSERT_TRUE(w_->order(7, 4, "B", "b"));
  EXPECT_EQ(w_->orders[1].stamp, w_->orders[0].stamp + 1);
  // 30 s do not fit the slot's 16 bits; the product's time holds.
  EXPECT_EQ(w_->orders[1].build_ms, int16_t(30000));
  yard_.free_from = 0;
  // The build time runs from the frame that starts the order, not from the order itself: 156 more
  // frames give 2496 ms, short of 2500, and the next gives 2512.
  run(1, 16);
  EXPECT_EQ(w_->building, 0);
  EXPECT_EQ(w_->bars_shown, 1);
  run(156, 16);  // 2496 ms
  EXPECT_TRUE(yard_.made.empty());
  run(1, 16);
  ASSERT_EQ(yard_.made.size(), 1u);
  EXPECT_EQ(yard_.made[0].unit_type, 8);
  EXPECT_EQ(yard_.made[0].troop, 4);
  EXPECT_EQ(yard_.finished, 1);
  EXPECT_EQ(w_->bars_shown, 0);
  EXPECT_EQ(w_->order_count, 1);
  EXPECT_EQ(w_->product_built[1], 1);
  EXPECT_EQ(w_->product_waiting[1], 0);
  // The ram's 30 s.
  run(1, 16);
  // The finished order was removed and the rest moved up, so the second order is now in slot 0.
  EXPECT_EQ(w_->orders[0].unit_type, 7);
  const uint32_t start = w_->orders[0].start_ms;
  // One ms before the end, progress is 29999 / 30000, within 1e-4 of 1, and nothing is made. At
  // exactly 30000 ms the engine appears.
  frame_clock.game_ms = start + 29999;
  run(1, 0);
  EXPECT_EQ(yard_.made.size(), 1u);
  EXPECT_NEAR(w_->progress(), 1.0f, 1e-4f);
  run(1, 1);
  ASSERT_EQ(yard_.made.size(), 2u);
  EXPECT_EQ(yard_.made[1].unit_type, 7);
  EXPECT_EQ(w_->order_count, 0);
  EXPECT_EQ(w_->building, -1);
  EXPECT_EQ(w_->progress(), 0.0f);
}

// The walk goes south, east, north, west, four spots a side. Corners come up twice with different
// facings: spots 3 and 4 are both at 1300, 1700, facing 3/2 pi and then 0. Spot 15 ends the round
// where spot 0 began.
TEST_F(WorkshopTest, TheEngineStandsOnTheFirstFreeSpotAroundTheBuilding) {
  w_->set_recruit_list(list_);
  // The box spans 900..1100 by 1900..2100; spots lie every 200 from 200 outside it, a radius of 50
  // still 200 away. South: x 700..1300 (4 spots), east: y 1700..2300 (4), north, west.
  struct Case {
    int free_from;
    D3DVECTOR at;
    float facing;
  } cases[] = {
      {0, {700, 1700, 0}, 4.712389f}, {3, {1300, 1700, 0}, 4.712389f},  {4, {1300, 1700, 0}, 0.0f},
      {5, {1300, 1900, 0}, 0.0f},     {8, {1300, 2300, 0}, 1.5707964f}, {15, {700, 1700, 0}, 3.1415927f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.free_from);
    // This assigns into the same object, so the global pointer stays valid while the counts start
    // again. The workshop is kept, so each case also needs the walk to begin again at spot 0 after
    // a success.
    yard_ = FakeYard();
    yard_.free_from = c.free_from;
    ASSERT_TRUE(w_->order(8, 1, "", ""));
    run(1, 16);
    // Spots are walked a bounded number a frame.
    run(200, 16);
    // An engine that found no spot this frame was deleted and is made again on the next.
    EXPECT_EQ(yard_.deleted.size(), size_t(c.free_from / Workshop::SPOTS_PER_FRAME));
    EXPECT_EQ(yard_.made.size(), yard_.deleted.size() + 1);
    EXPECT_EQ(yard_.at.x, c.at.x);
    EXPECT_EQ(yard_.at.y, c.at.y);
    EXPECT_EQ(yard_.facing, c.facing);
    EXPECT_EQ(int(yard_.tried.size()), c.free_from + 1);
    EXPECT_EQ(w_->order_count, 0);
  }
}

TEST_F(WorkshopTest, WithoutAFreeSpotTheEngineIsDeletedAndTheOrderWaits) {
  w_->set_recruit_list(list_);
  yard_.free_from = -1;
  ASSERT_TRUE(w_->order(8, 1, "", ""));
  run(1, 16);
  // One long frame ends the build and tries the first spots at once; the engine made for it, unit
  // 101, is deleted in the same frame.
  run(1, 5000);
  EXPECT_EQ(yard_.made.size(), 1u);
  EXPECT_EQ(yard_.deleted, (std::vector<int32_t>{101}));
  EXPECT_EQ(int(yard_.tried.size()), Workshop::SPOTS_PER_FRAME);
  EXPECT_EQ(w_->order_count, 1);
  // The walk goes on where it stopped; after the west side it fails and starts again.
  run(1, 16);
  ASSERT_EQ(yard_.tried.size(), 16u);
  EXPECT_EQ(yard_.tried[15].x, 700.0f);
  EXPECT_EQ(yard_.tried[15].y, 1700.0f);
  run(1, 16);
  EXPECT_EQ(yard_.deleted.size(), 3u);
  EXPECT_EQ(yard_.finished, 0);
  // Counted against all the spots tried in this test, not those of one frame.
  yard_.free_from = 17;
  run(1, 16);
  // Three engines were deleted and the fourth stays. The finished hook runs once, when an engine
  // is placed, not whenever one is made.
  EXPECT_EQ(yard_.made.size(), 4u);
  EXPECT_EQ(yard_.at.x, 900.0f);
  EXPECT_EQ(w_->order_count, 0);
  EXPECT_EQ(yard_.finished, 1);
}

}  // namespace
