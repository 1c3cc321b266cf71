// The item array's classes, names, interaction mask, update list and searches, and the per-frame
// update that deletes finished items from the top down.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data/item_res.h"
#include "items/explosive_keg.h"
#include "items/gate.h"
#include "items/item_array.h"
#include "items/modify_item_array.h"

namespace {

// Adds a type to the global table and answers its number. Each call makes a new type, even for a
// class that already has one.
int16_t type_of_class(int16_t class_code, const char* name = "THING", const char* display = "") {
  ItemInfo t;
  t.class_code = class_code;
  t.name = name;
  t.display_name = display;
  return item_res.add(t);
}

class ItemArrayClassesTest : public ::testing::Test {
 protected:
  // The arrays and the type table are global. Emptying them lets the next test count its records
  // from 1 again.
  ~ItemArrayClassesTest() override {
    item_array.deinit();
    modify_item_array.deinit();
    item_res.deinit();
  }
};

// Creates one item of each class and checks what the class number decides: the object made, the
// name taken over, the trigger mask and the place on the update list.
TEST_F(ItemArrayClassesTest, TheClassIdChoosesTheObjectTheNameTheMaskAndTheUpdateList) {
  struct Case {
    int16_t class_code;
    bool keg;
    bool listed;
    bool named;
    uint32_t mask;
  };
  // The columns are class, keg, listed, named and mask. A false under listed proves nothing by
  // itself; those rows are held only to what the type table says.
  const Case cases[] = {
      {18, true, false, false, 0},  {1, false, true, false, 0x200},  {4, false, true, false, 0},
      {10, false, true, false, 0},  {11, false, true, false, 0x200}, {13, false, true, false, 0},
      {15, false, false, true, 0},  {19, false, false, true, 0},     {5, false, false, false, 0},
      {12, false, false, false, 0}, {16, false, false, false, 0},    {17, false, false, false, 0},
      {2, false, true, false, 0},   {3, false, true, false, 0},      {14, false, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.class_code);
    const ItemInfo* info = item_res[type_of_class(c.class_code, "ITEM\\THING", "A thing")];
    // Read from the type table before the item exists, so the later check compares two separate
    // sources: the table's answer and what creation really did.
    const bool on_list = info->has_world_object();
    const int32_t n = item_array.create(info->id);
    Item* item = item_array[n];
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->as_keg() != nullptr, c.keg);
    EXPECT_EQ(item->as_gate() != nullptr, c.class_code == ItemArray::CLASS_GATE);
    if (c.class_code == ItemArray::CLASS_GATE) {
      // The accessor returns a plain Item pointer, so the cast proves that the object really is a
      // Gate.
      EXPECT_NE(dynamic_cast<Gate*>(item), nullptr);
    }
    EXPECT_EQ(item->as_barricade() != nullptr, c.class_code == ItemArray::CLASS_BARRICADE);
    EXPECT_EQ(item->as_blast_obstacle() != nullptr, c.class_code == ItemArray::CLASS_BLAST_OBSTACLE);
    EXPECT_EQ(item->as_box() != nullptr, c.class_code == ItemArray::CLASS_BOX);
    EXPECT_EQ(item->as_switch() != nullptr, c.class_code == ItemArray::CLASS_SWITCH);
    EXPECT_EQ(item->as_path_item() != nullptr, c.class_code == ItemArray::CLASS_PATH_ITEM);
    EXPECT_EQ(item->class_code, c.class_code);
    // Every type here has the display name "A thing", but only classes 15 and 19 copy it into the
    // item. The others must start with an empty name.
    EXPECT_EQ(std::string(item->name), c.named ? "A thing" : "");
    EXPECT_EQ(item->trigger_mask, c.mask);
    // The list follows what the type table says of the class.
    EXPECT_EQ(item->update_number != 0, on_list);
    if (c.listed) {
      EXPECT_NE(item->update_number, 0);
    }
    if (on_list) {
      EXPECT_EQ(modify_item_array[item->update_number], item);
    }
  }
}

// Fixes these three classes by number, without asking the type table, so a change in the table
// shows up here.
TEST_F(ItemArrayClassesTest, ClassesFiveTwelveAndSixteenStayOffTheUpdateList) {
  for (int16_t c : {5, 12, 16}) {
    const int32_t n = item_array.create(type_of_class(c));
    EXPECT_EQ(item_array[n]->update_number, 0) << c;
  }
  EXPECT_EQ(modify_item_array.size(), 0);
}

TEST_F(ItemArrayClassesTest, RecordThreeIsReusedAndTheUpdateSlotGoesWithIt) {
  const int16_t gate = type_of_class(1);
  for (int i = 0; i < 5; ++i) item_array.create(gate);
  // Kept before the deletion, since the item cannot be asked for its slot afterwards.
  const int16_t slot = item_array[3]->update_number;
  item_array.del(3);
  EXPECT_TRUE(modify_item_array.is_deleted(slot));
  // Both numbers come back together: the new gate is record 3 again and takes the update slot that
  // the old one left.
  EXPECT_EQ(item_array.create(gate), 3);
  EXPECT_EQ(item_array[3]->update_number, slot);
}

// Records are searched from the top and without regard to case. Of the crates 1 and 3, number 3
// wins until it is deleted, and then 1 is found.
TEST_F(ItemArrayClassesTest, SearchesAnswerTheHighestMatchingRecord) {
  const int16_t crate = type_of_class(8, "ITEM\\CRATE");
  const int16_t keg = type_of_class(18, "ITEM\\KEG");
  const int32_t a = item_array.create(crate);
  const int32_t b = item_array.create(keg);
  const int32_t c = item_array.create(crate);
  // The types have no display name, so the names are written straight into the records. They
  // differ in case to test the comparison too.
  std::strcpy(item_array[a]->name, "door");
  std::strcpy(item_array[c]->name, "DOOR");
  EXPECT_EQ(item_array.find_by_name("Door"), c);
  EXPECT_EQ(item_array.find_by_name("window"), 0);
  EXPECT_EQ(item_array.find_by_code("item\\crate"), c);
  EXPECT_EQ(item_array.find_by_code("ITEM\\KEG"), b);
  item_array.del(c);
  EXPECT_EQ(item_array.find_by_name("door"), a);
  EXPECT_EQ(item_array.find_by_code("ITEM\\CRATE"), a);
}

// Finishes after a number of updates.
class CountdownItem final : public Item {
 public:
  // The item does not own the list it writes to, so the list must outlive it.
  explicit CountdownItem(int left, std::vector<int>* processed) : left_(left), processed_(processed) {}
  // The update asks this before it processes an item. An item that starts at 0 is therefore
  // deleted without a single process call.
  bool is_removable() override { return left_ <= 0; }
  void process() override {
    processed_->push_back(recno);
    --left_;
  }

 private:
  int left_;
  std::vector<int>* processed_;
};

// The items 1, 2 and 3 have 0, 1 and 2 updates left. The first pass runs 3 and 2 and deletes 1,
// the second runs 3 and deletes 2, the third only deletes 3. The record is therefore 3, 2, 3.
TEST_F(ItemArrayClassesTest, TheUpdateDeletesFinishedItemsWithoutProcessingThem) {
  const int16_t gate = type_of_class(1);
  std::vector<int> processed;
  // Three listed items that finish after 0, 1 and 2 updates.
  for (int left : {0, 1, 2}) {
    auto item = std::make_unique<CountdownItem>(left, &processed);
    item->init(gate);
    // The array takes over the object and gives it a number; here the test puts it on the update
    // list itself.
    const int32_t n = item_array.adopt(std::move(item));
    modify_item_array.add(item_array, n);
  }
  modify_item_array.process();
  EXPECT_TRUE(item_array.is_deleted(1));
  EXPECT_EQ(processed, (std::vector<int>{3, 2}));
  modify_item_array.process();
  EXPECT_TRUE(item_array.is_deleted(2));
  EXPECT_EQ(processed, (std::vector<int>{3, 2, 3}));
  modify_item_array.process();
  EXPECT_TRUE(item_array.is_deleted(3));
  // Deleted entries still count in the size, so each slot is checked to be empty.
  for (int n = 1; n <= modify_item_array.size(); ++n) EXPECT_TRUE(modify_item_array.is_deleted(n));
}

}  // namespace
