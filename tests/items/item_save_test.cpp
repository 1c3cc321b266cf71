// An item in a saved game: the 190-byte block with every pointer slot a presence word, the type's
// name, the stack and the world's number; loading finds the type by name, drops an item whose type
// is gone, clears the run-time links and effect records, and refuses names longer than the file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/item_res.h"
#include "foundation/byte_io.h"
#include "game/save_stream.h"
#include "items/item.h"
#include "items/world_item_stack.h"
#include "tests/support/test_support.h"
#include "world/world_scene.h"

namespace {

// A block written by hand at the offsets of the saved layout.
struct HandBlock {
  uint8_t b[190] = {};
  void u16(size_t at, uint32_t v) { bytes::put_u16(b + at, v); }
  void u32(size_t at, uint32_t v) { bytes::put_u32(b + at, v); }
  void f32(size_t at, float v) { bytes::put_f32(b + at, v); }
};

class ItemSaveTest : public ::testing::Test {
 protected:
  ~ItemSaveTest() override { item_res.deinit(); }
  static int16_t add_type(const char* name, int16_t class_code) {
    ItemInfo t;
    t.name = name;
    t.class_code = class_code;
    t.type_code = 9;
    return item_res.add(t);
  }
  // A crate placed by hand, its actor and effects standing in for the live ones.
  static void fill(Item& item, int16_t type) {
    item.init(type);
    item.recno = 4;
    item.update_number = 2;
    item.nation = 3;
    std::strcpy(item.name, "crate_1");
    item.part = 1;
    item.position = D3DVECTOR{100.5f, -20.0f, 7.0f};
    item.heading = 1.5f;
    item.pitch = 0.25f;
    item.roll = -0.5f;
    item.trigger_mask = 0x200;
    item.light_number = 5;
    item.glow_number = 6;
    item.emitter_effects[0] = 7;
    item.added_effects[1] = 8;
  }
};

TEST_F(ItemSaveTest, TheBlockHasItsOffsetsAndPresenceWords) {
  const int16_t type = add_type("ITEM\\CRATE", 8);
  Item item;
  fill(item, type);
  SaveWriter w(true);
  ASSERT_EQ(item.save(w), 1);

  HandBlock e;
  e.u16(0, 4);
  e.u16(2, 2);
  e.u16(4, 3);
  e.u16(6, uint32_t(type));
  std::memcpy(e.b + 8, "crate_1", 7);
  e.u16(74, 8);
  e.u16(76, 9);
  e.u32(78, 1);
  e.f32(82, 100.5f);
  e.f32(86, -20.0f);
  e.f32(90, 7.0f);
  e.f32(94, 1.5f);
  e.f32(98, 0.25f);
  e.f32(102, -0.5f);
  e.f32(106, 1.0f);
  e.u32(122, 0x200);
  e.u16(142, 5);
  e.u16(144, 6);
  e.u16(146, 7);
  e.u16(152, 8);
  std::vector<uint8_t> expected = {190, 0};
  expected.insert(expected.end(), e.b, e.b + 190);
  // The type's name: its length with the terminator, then a record of that many bytes.
  const std::string name = "ITEM\\CRATE";
  const uint8_t n = uint8_t(name.size() + 1);
  expected.insert(expected.end(), {n, 0, n, 0});
  expected.insert(expected.end(), name.begin(), name.end());
  expected.push_back(0);
  EXPECT_EQ(w.bytes(), expected);
}

TEST_F(ItemSaveTest, PointersBecomePresenceWordsAndTheStackAndWorldFollow) {
  const int16_t type = add_type("ITEM\\GOLD", 7);
  Item item;
  fill(item, type);
  auto stack = std::make_unique<SectorEntry>();
  stack->entry.init(type, 2, 50);
  stack->position = item.position;
  stack->item = 4;
  item.set_stack(std::move(stack));
  SaveWriter w(true);
  item.save(w);
  const std::vector<uint8_t>& out = w.bytes();
  ASSERT_GE(out.size(), 2u + 190u);
  const uint8_t* block = out.data() + 2;
  EXPECT_EQ(bytes::get_u32(block + 130), 0u);  // no actor
  EXPECT_EQ(bytes::get_u32(block + 158), 1u);  // a stack follows
  EXPECT_EQ(bytes::get_u32(block + 162), 0u);  // no world
  // Block, name (2 + 2 + 10), stack record (2 + 66) and nothing for a world.
  EXPECT_EQ(out.size(), 2u + 190u + 2u + 2u + 10u + 2u + 66u);

  // Save, load, save: the same bytes, apart from what only lives while the game runs.
  Item loaded;
  SaveReader r(out.data(), out.size(), true);
  ASSERT_EQ(loaded.load(r), 1);
  EXPECT_EQ(r.left(), 0u);
  EXPECT_EQ(loaded.item_type, type);
  ASSERT_NE(loaded.get_stack(), nullptr);
  EXPECT_EQ(loaded.get_stack()->entry.count, 50);
  EXPECT_EQ(loaded.get_stack()->entry.level, 2);
  // Effects are not saved: their records name nothing of this item any more.
  EXPECT_EQ(loaded.emitter_effects[0], 0);
  EXPECT_EQ(loaded.added_effects[1], 0);
  EXPECT_EQ(loaded.light_number, 0);
  EXPECT_EQ(loaded.glow_number, 0);
  SaveWriter again(true);
  loaded.save(again);
  std::vector<uint8_t> expected = out;
  for (size_t at : {142u, 144u, 146u, 148u, 150u, 152u}) bytes::put_u16(expected.data() + 2 + at, 0);
  EXPECT_EQ(again.bytes(), expected);
}

// Whether an item has newer or older neighbours in its scene's list depends on the order it was
// linked in, which a load does not keep (a reused record, items left out): the words are 0 either way,
// so that a save, a load and a save give the same bytes.
TEST_F(ItemSaveTest, TheSceneListsOrderIsNotWritten) {
  const int16_t type = add_type("ITEM\\CHEST", 10);
  const auto block = [&](const std::vector<int>& linked_before, const std::vector<int>& linked_after) {
    WorldScene scene;
    Item item, others[2];
    fill(item, type);
    for (int i : linked_before) WorldScene::move_item(&scene, others[i].scene_links);
    WorldScene::move_item(&scene, item.scene_links);
    for (int i : linked_after) WorldScene::move_item(&scene, others[i].scene_links);
    SaveWriter w(true);
    item.save(w);
    std::vector<uint8_t> out = w.bytes();
    for (Item* i : {&item, &others[0], &others[1]}) WorldScene::remove_item(i->scene_links);
    return out;
  };
  const std::vector<uint8_t> alone = block({}, {});
  EXPECT_EQ(bytes::get_u32(alone.data() + 2 + 166), 1u) << "in a scene";
  for (size_t at : {170u, 174u}) EXPECT_EQ(bytes::get_u32(alone.data() + 2 + at), 0u) << at;
  const struct {
    const char* what;
    std::vector<int> before, after;
  } orders[] = {{"newest", {0, 1}, {}}, {"oldest", {}, {0, 1}}, {"between", {0}, {1}}};
  for (const auto& o : orders) EXPECT_EQ(block(o.before, o.after), alone) << o.what;
}

TEST_F(ItemSaveTest, ATypeFoundByNameSurvivesAReorderedTable) {
  add_type("ITEM\\FIRST", 8);
  const int16_t crate = add_type("ITEM\\CRATE", 8);
  Item item;
  fill(item, crate);
  SaveWriter w(true);
  item.save(w);
  item_res.deinit();
  const int16_t moved = add_type("ITEM\\CRATE", 8);
  ASSERT_NE(moved, crate);
  Item loaded;
  SaveReader r(w.bytes().data(), w.bytes().size(), true);
  ASSERT_EQ(loaded.load(r), 1);
  EXPECT_EQ(loaded.item_type, moved);
}

TEST_F(ItemSaveTest, AnItemWhoseTypeIsGoneIsDroppedWithAWarningNamingIt) {
  const int16_t type = add_type("ITEM\\OLD_CRATE", 8);
  Item item;
  fill(item, type);
  SaveWriter w(true);
  item.save(w);
  w.raw_u16(0xBEEF);  // what the file holds next
  item_res.deinit();
  add_type("ITEM\\CRATE", 8);
  captured_boxes().clear();
  Item loaded;
  SaveReader r(w.bytes().data(), w.bytes().size(), true);
  EXPECT_EQ(loaded.load(r), -1);
  ASSERT_EQ(captured_boxes().size(), 1u);
  EXPECT_NE(captured_boxes()[0].text.find("\"ITEM\\OLD_CRATE\""), std::string::npos)
      << captured_boxes()[0].text;
  EXPECT_EQ(loaded.item_type, type);  // never made with type 0
  // The whole item was read: the file goes on after it.
  uint16_t next = 0;
  ASSERT_TRUE(r.raw_u16(&next));
  EXPECT_EQ(next, 0xBEEF);
}

TEST_F(ItemSaveTest, DamagedItemsAreRefused) {
  const int16_t type = add_type("ITEM\\CRATE", 8);
  Item item;
  fill(item, type);
  item.set_stack(std::make_unique<SectorEntry>());
  SaveWriter w(true);
  item.save(w);
  const std::vector<uint8_t> good = w.bytes();
  struct Case {
    const char* what;
    size_t keep;      // bytes kept
    size_t patch_at;  // where to write a u16 (0: nothing)
    uint16_t patch = 0;
  };
  const Case cases[] = {
      {"the block cut short", 100, 0},
      {"the name's length past the end", good.size(), 192, 60000},
      {"the name's record shorter than its length", good.size(), 192, 5},
      {"the stack missing", good.size() - SectorEntry::RECORD_SIZE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad(good.begin(), good.begin() + std::ptrdiff_t(c.keep));
    if (c.patch_at) bytes::put_u16(bad.data() + c.patch_at, c.patch);
    Item loaded;
    SaveReader r(bad.data(), bad.size(), true);
    EXPECT_EQ(loaded.load(r), 0);
    EXPECT_FALSE(r.ok());
    // The saved effect numbers name effects of others now: a refused item never deletes them.
    EXPECT_EQ(loaded.emitter_effects[0], 0);
    EXPECT_EQ(loaded.added_effects[1], 0);
  }
}

}  // namespace
