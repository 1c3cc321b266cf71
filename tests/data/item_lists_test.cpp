// The drop and sale lists: their texts, the weighted draw, the refused lines, and the sample's lists.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "data/drop_item_res.h"
#include "data/sell_item_res.h"
#include "foundation/misc.h"
#include "platform/os/os_path.h"
#include "tests/support/test_support.h"

namespace {

// Item types by name: SWORD 1 (lowest level 2), AXE 2 (lowest level 4).
ItemLookup lookup() {
  // Type 0 is how the lookup reports an unknown name, so real types start at 1. `min_level`
  // supplies the level when a record gives none.
  ItemLookup items;
  items.find = [](const char* name) -> int16_t {
    if (Misc::equal_nocase(name, "SWORD")) return 1;
    if (Misc::equal_nocase(name, "AXE")) return 2;
    return 0;
  };
  items.min_level = [](int16_t type) -> int16_t { return type == 1 ? 2 : type == 2 ? 4 : 0; };
  return items;
}

// The length is the string's size, so the terminating zero is not part of the text handed to the
// parser.
int add_drop(DropItemRes& res, const std::string& text) {
  return res.add_from_text(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()),
                           "DROP.RES", "test", lookup());
}

int add_sale(SellItemRes& res, const std::string& text) {
  return res.add_from_text(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()),
                           "SELL.RES", "test", lookup());
}

// The draw walks the records from last to first, using up weight. Of the total 1 + 3 = 4, rolls 1
// to 3 fall to AXE, the last record, and roll 4 is left for SWORD.
TEST(DropListTest, TheLastRecordIsTriedFirst) {
  DropItemRes res;
  const int n = add_drop(res, "Number: 1\r\nName: crate\r\nSWORD 1\r\nAXE 3\r\nEnd\r\n");
  ASSERT_EQ(n, 1);
  const DropItemEntry& list = res[1];
  EXPECT_STREQ(list.name, "crate");
  EXPECT_EQ(list.total_weight, 4);
  const struct { int r, type; } cases[] = {{1, 2}, {2, 2}, {3, 2}, {4, 1}};
  for (const auto& c : cases) {
    // Both start at -1, which no case expects, so an output left unwritten fails the checks.
    int16_t type = -1, level = -1;
    list.pick_at(c.r, type, level);
    EXPECT_EQ(type, c.type) << c.r;
    EXPECT_EQ(level, c.type == 1 ? 2 : 4) << c.r;  // no level in the text: the type's lowest
  }
  // Random draws stay within the list.
  for (int i = 0; i < 50; ++i) {
    int16_t type = 0, level = 0;
    list.pick(type, level);
    EXPECT_TRUE(type == 1 || type == 2);
  }
  EXPECT_EQ(res.find("CRATE"), 1);
  EXPECT_EQ(res.find("chest"), 0);
}

TEST(DropListTest, WeightTokensLevelsAndUnknownNames) {
  DropItemRes res;
  // The comma splits weight from level: `SWORD 5,7` weighs 5 at level 7. END in capitals closes
  // the list too, so the trailing `SWORD 9` adds no record and the total stays 5 + 5 + 2 = 12.
  add_drop(res, "Number: 1\r\nName: chest\r\nSWORD 5,7\r\nAXE 5\r\nSHIELD 2,1\r\nEND\r\nSWORD 9\r\n");
  const DropItemEntry& list = res[1];
  ASSERT_EQ(list.records.size(), 3u);
  EXPECT_EQ(list.records[0].weight, 5);
  EXPECT_EQ(list.records[0].level, 7);
  EXPECT_EQ(list.records[1].weight, 5);
  EXPECT_EQ(list.records[1].level, 4);
  EXPECT_EQ(list.records[2].item_type, 0);  // unknown: kept with type 0
  EXPECT_STREQ(list.records[2].item_name, "SHIELD");
  EXPECT_EQ(list.total_weight, 12);
}

TEST(DropListTest, BadWeightsAreLeftOutLineByLineAndZeroWeightsDrawNothing) {
  captured_boxes().clear();
  DropItemRes res;
  add_drop(res, "Number: 1\r\nName: bad\r\nSWORD -1\r\nAXE 2147483647\r\nSWORD 1\r\nAXE x\r\nEnd\r\n");
  const DropItemEntry& bad = res[1];
  ASSERT_EQ(bad.records.size(), 1u);
  EXPECT_EQ(bad.records[0].item_type, 2);
  EXPECT_EQ(bad.total_weight, 2147483647);
  ASSERT_EQ(captured_boxes().size(), 3u);
  EXPECT_NE(captured_boxes()[0].text.find("list bad, line 3"), std::string::npos) << captured_boxes()[0].text;
  EXPECT_NE(captured_boxes()[1].text.find("line 5"), std::string::npos) << captured_boxes()[1].text;
  EXPECT_NE(captured_boxes()[2].text.find("line 6"), std::string::npos) << captured_boxes()[2].text;
  captured_boxes().clear();

  // Both lists end with a total weight of 0, one from zero weights and one from having no records.
  // The draw must then answer type 0 rather than pick a record.
  add_drop(res, "Number: 2\r\nName: zero\r\nSWORD 0\r\nAXE 0\r\nEnd\r\n");
  add_drop(res, "Number: 3\r\nName: empty\r\nEnd\r\n");
  for (int n : {2, 3}) {
    int16_t type = -1, level = -1;
    res[n].pick(type, level);
    EXPECT_EQ(type, 0) << n;
  }
}

TEST(SaleListTest, KindPriceAndRecords) {
  SellItemRes res;
  // A sale record reads name, price factor, stock and level. The value -1 depends on its column:
  // as a stock it is kept, as a level it is replaced by the type's lowest.
  add_sale(res,
           "Number: 1\r\nName: WEAPONS_OF_THE_VILLAGE\r\nType: WEAPON\r\nPrice: 1.5\r\n"
           "SWORD 1.25 3 -1\r\nAXE 1 -1 6\r\nEnd\r\n");
  add_sale(res, "Number: 2\r\nName: potions\r\nPrice: 0.5\r\nAXE 2 1 1\r\nEnd\r\n");
  // An unknown word after `Type:` falls back to the same kind as a missing line.
  add_sale(res, "Number: 3\r\nName: odd\r\nType: CANDLES\r\nPrice: 1\r\nEnd\r\n");
  const SellItemEntry& weapons = res[1];
  EXPECT_STREQ(weapons.name, "WEAPONS_OF_THE_V");  // 16 characters kept
  EXPECT_EQ(weapons.kind, SellItemEntry::KIND_WEAPON);
  EXPECT_FLOAT_EQ(weapons.price_factor, 1.5f);
  ASSERT_EQ(weapons.records.size(), 2u);
  EXPECT_EQ(weapons.records[0].item_type, 1);
  EXPECT_FLOAT_EQ(weapons.records[0].price_factor, 1.25f);
  EXPECT_EQ(weapons.records[0].stock, 3);
  EXPECT_EQ(weapons.records[0].level, 2);  // -1: the type's lowest level
  EXPECT_EQ(weapons.records[1].stock, -1);
  EXPECT_EQ(weapons.records[1].level, 6);
  // Without a "Type" line the kind is 0 and the price factor still reads.
  EXPECT_EQ(res[2].kind, SellItemEntry::KIND_POTION);
  EXPECT_FLOAT_EQ(res[2].price_factor, 0.5f);
  ASSERT_EQ(res[2].records.size(), 1u);
  EXPECT_EQ(res[2].records[0].item_type, 2);
  EXPECT_EQ(res[3].kind, SellItemEntry::KIND_POTION);
  EXPECT_EQ(res.find("POTIONS"), 2);
}

// An "=" among the records: the word loops that skip empty words read past it and end.
TEST(ItemListsTest, AnEqualsSignInAListEndsTheRead) {
  for (const std::string& text :
       {std::string("N 2\nName: x\n="), std::string("N 2\r\nName: x\r\n=\r\n"),
        std::string("Number: 1\r\nName: x\r\nPrice: 1\r\n= SWORD 1 1 1\r\nEnd\r\n")}) {
    SCOPED_TRACE(text);
    DropItemRes drops;
    SellItemRes sales;
    // A normal return and a FatalError both pass; what fails is a read that stays on the `=`
    // without ending. Each list has its own try block, so a fatal drop list does not keep the sale
    // list from getting the same text.
    try {
      add_drop(drops, text);
    } catch (const FatalError&) {
    }
    try {
      add_sale(sales, text);
    } catch (const FatalError&) {
    }
  }
}

TEST(ItemListsSample, TheSampleListsRead) {
  ScopedCwd cwd(sample_data_dir());
  os::Path::forget_listings();
  DropItemRes drops;
  drops.init();
  for (const char* name : {"crate", "chest", "soldier", "unique_random_list"}) {
    const int n = drops.find(name);
    ASSERT_GT(n, 0) << name;
    EXPECT_FALSE(drops[n].records.empty()) << name;
    EXPECT_GT(drops[n].total_weight, 0) << name;
  }
  SellItemRes sales;
  sales.init();
  const int potions = sales.find("VILLAGE_POTIONS"), weapons = sales.find("VILLAGE_WEAPONS");
  // A missing name gives 0, so both numbers are asserted before they index the lists.
  ASSERT_GT(potions, 0);
  ASSERT_GT(weapons, 0);
  EXPECT_EQ(sales[potions].kind, SellItemEntry::KIND_POTION);
  EXPECT_EQ(sales[weapons].kind, SellItemEntry::KIND_WEAPON);
  os::Path::forget_listings();
}

}  // namespace
