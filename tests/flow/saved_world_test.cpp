// The sample scenario's worlds, places and map items in a saved game: the valley's place and items
// come from its map; a save, a resume from it and a second save give the same bytes, and the
// resumed game holds the saved items only.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "control/player_controller.h"
#include "data/item_res.h"
#include "flow/battle.h"
#include "flow/game.h"
#include "flow/sys.h"
#include "flow/wiring.h"
#include "foundation/byte_io.h"
#include "foundation/mem.h"
#include "game/config.h"
#include "game/game_date.h"
#include "game/game_file.h"
#include "game/place_array.h"
#include "game/profile_array.h"
#include "game/save_stream.h"
#include "game/territory_array.h"
#include "items/item.h"
#include "items/item_array.h"
#include "items/modify_item_array.h"
#include "items/world_item_stack.h"
#include "nations/nation_array.h"
#include "tests/flow/battle_folder_test.h"
#include "tests/support/temp_folder_test.h"
#include "tests/support/test_support.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "world/world.h"
#include "world/world_array.h"
#include "world/world_scene.h"

namespace {

// Where section 1 keeps the real time of the last save and the real play time that follows it:
// header, marker, record length, then the wall-clock mark's place in the record.
constexpr size_t LAST_SAVE_AT = GameFile::HEADER_SIZE + 6 + 2 + offsetof(GameInfoRecord, wall_clock_mark),
                 PLAY_SECONDS_AT = LAST_SAVE_AT + 4;

class SavedWorldTest : public BattleFolderTest {
 protected:
  SavedWorldTest() { put("no_save_preview_pict.sys", {}); }
  ~SavedWorldTest() override { battle.trace = nullptr; }
  // Enters the part without the units its script makes: saved games do not carry units yet, so
  // the tests keep to the map's own. The hero is let go first.
  static void enter_part_with_map_units_only() {
    static int32_t map_units = 0;
    battle.trace = [](const char* step) {
      if (std::string(step) == "run part script") map_units = unit_array.size();
    };
    ASSERT_EQ(battle.enter_part(), 1) << battle.error;
    battle.trace = nullptr;
    player_controller.set_controlled_unit(0);
    for (int32_t r = unit_array.size(); r > map_units; --r)
      if (unit_array[r]) unit_array.del(r);
  }
};

// The section and the offset inside it of byte `at`, for messages.
std::string where(const std::vector<uint8_t>& data, size_t at) {
  int section = 0;
  size_t start = GameFile::HEADER_SIZE;
  for (size_t i = GameFile::HEADER_SIZE; i + 6 <= data.size() && i < at; ++i)
    if (bytes::get_u16(&data[i]) == 4 && bytes::get_u32(&data[i + 2]) == GameFile::MARKER) {
      ++section;
      start = i + 6;
    }
  return "section " + std::to_string(section) + " at " + std::to_string(at - start);
}

// The map items the game keeps (those whose type has a world object and that no unit holds):
// record number, type name, position and stack count, in record order.
struct KeptItem {
  int32_t recno;
  std::string type;
  float x, y, z;
  int16_t stack_count;
  bool operator==(const KeptItem&) const = default;
};

std::vector<KeptItem> kept_items() {
  std::set<int32_t> held;
  for (int32_t n = 1; n <= unit_array.size(); ++n)
    if (const Unit* u = unit_array[n]) held.insert({u->right_hand_item, u->left_hand_item});
  std::vector<KeptItem> out;
  for (int32_t n = 1; n <= item_array.size(); ++n) {
    const Item* item = item_array[n];
    const ItemInfo* type = item ? item_res[item->item_type] : nullptr;
    if (!type || !type->has_world_object() || held.count(n)) continue;
    const SectorEntry* stack = item->get_stack();
    out.push_back({n, type->name, item->position.x, item->position.y, item->position.z,
                   stack ? stack->entry.count : int16_t(-1)});
  }
  return out;
}

// The first kept item whose type name holds the text, 0 none.
int32_t kept_item_named(const char* text) {
  for (const KeptItem& k : kept_items())
    if (k.type.find(text) != std::string::npos) return k.recno;
  return 0;
}

std::vector<uint8_t> file_bytes(const GameFile& slot) {
  const std::string s = read_file(std::string(slot.path).replace(0, 5, "SAVE/"));
  return {s.begin(), s.end()};
}

TEST_F(SavedWorldTest, TheValleyPlaceStandsInItsSceneWithItsSlotsAndEntrances) {
  battle.start(1, 1, 0);
  ASSERT_EQ(battle.enter_part(), 1) << battle.error;
  const int n = place_array.find_by_name("village");
  ASSERT_NE(n, 0);
  const Place& village = *place_array[n];
  EXPECT_EQ(village.type, Place::VILLAGE);
  EXPECT_EQ(village.world, world_array.current);
  EXPECT_EQ(village.population, 400);
  EXPECT_EQ(village.entrance_count, 2);
  EXPECT_EQ(village.slot_count, 1);
  EXPECT_TRUE(village.contains(village.get_position()));
  EXPECT_TRUE(village.contains(village.slot_position(1)));
  EXPECT_EQ(village.nation, nation_array.find_by_code("FRENCH")) << "its map names its owner";
  ASSERT_NE(village.scene_links, nullptr);
  const WorldScene* scene = village.scene_links->scene;
  ASSERT_NE(scene, nullptr);
  EXPECT_TRUE(scene->box.contains(village.get_position()));
  EXPECT_EQ(scene->first_place(), village.scene_links);
  EXPECT_EQ(place_array.find_by_position(village.slot_position(1), world_array.current), n);
  battle.end(0);
  EXPECT_EQ(place_array.size(), 0) << "the places go with the scenario";
}

TEST_F(SavedWorldTest, SaveResumeSaveGivesTheSameBytes) {
  battle.start(1, 1, 0);
  ASSERT_NO_FATAL_FAILURE(enter_part_with_map_units_only());
  // The part's script puts a chest on the square after the units stand with their hand items.
  ASSERT_NE(item_array.find_by_name("square_chest"), 0);
  ASSERT_GT(place_array.size(), 0);
  ASSERT_GT(territory_array.count(), 0);
  // A place the map did not make, then deleted: its slot stays free across the load.
  const int extra = place_array.add();
  place_array[extra]->set_name(0, Place::CASTLE, "Ruin");
  place_array.del(extra);
  place_array[1]->population = 123;
  place_array[1]->population_timer = 4567;
  // Saved in play, as the loaded game will be running, and with empty item lists that have room for
  // ten as a load leaves them (the game record keeps only whether the lists exist).
  sys.game_running = 1;
  ASSERT_EQ(game.unique_items, nullptr);
  ASSERT_EQ(game.known_items, nullptr);
  game.unique_items = static_cast<int16_t*>(mem_get_zero(20));
  game.known_items = static_cast<int16_t*>(mem_get_zero(20));
  game.unique_capacity = game.known_capacity = 10;
  GameFile slot;
  slot.set_path("SAVE\\world.SAV");
  slot.set_title("World");
  ASSERT_EQ(slot.save(), 1);
  const std::vector<uint8_t> first = file_bytes(slot);
  const int world_recno = world_array.current_recno;

  GameFile loaded;
  loaded.set_path(slot.path);
  ASSERT_EQ(battle.resume(&loaded), 1) << battle.error << " " << loaded.load_error;
  ASSERT_NE(world_array.current, nullptr);
  EXPECT_EQ(world_array.current_recno, world_recno);
  EXPECT_TRUE(world_array.current->is_active());
  EXPECT_TRUE(place_array.is_deleted(extra));
  ASSERT_NE(place_array[1], nullptr);
  EXPECT_EQ(place_array[1]->population, 123);
  EXPECT_EQ(place_array[1]->world, world_array.current);
  EXPECT_NE(place_array[1]->scene_links, nullptr) << "back in a scene of its world";
  EXPECT_EQ(place_array.add(), extra) << "the freed slot is taken first, as before the save";
  place_array.del(extra);

  SaveWriter w(true);
  ASSERT_TRUE(loaded.build(w));
  std::vector<uint8_t> second = w.bytes();
  ASSERT_EQ(second.size(), first.size());
  // The real clock's values: the play time grows by the seconds the resume took.
  EXPECT_GE(bytes::get_u32(&second[PLAY_SECONDS_AT]), bytes::get_u32(&first[PLAY_SECONDS_AT]));
  std::memcpy(&second[LAST_SAVE_AT], &first[LAST_SAVE_AT], 8);
  for (size_t i = 0; i < first.size(); ++i)
    ASSERT_EQ(second[i], first[i]) << "first difference at byte " << i << ", " << where(first, i);
}

TEST_F(SavedWorldTest, AResumedGameHoldsExactlyTheSavedMapItemsInTheirScenes) {
  battle.start(1, 1, 0);
  ASSERT_NO_FATAL_FAILURE(enter_part_with_map_units_only());
  // The valley's crates, keg, chest, torch, potions and gold bag.
  const int32_t crate = kept_item_named("CRATE");
  ASSERT_NE(crate, 0);
  ASSERT_NE(kept_item_named("KEG"), 0);
  const int32_t potion = kept_item_named("POTION");
  ASSERT_NE(potion, 0);
  ASSERT_NE(item_array[potion]->get_stack(), nullptr);
  // A destroyed crate, and potions of which some were taken.
  const D3DVECTOR crate_at = item_array[crate]->position;
  item_array.del(crate);
  int32_t saved_held_items = 0;
  for (int32_t n = 1; n <= unit_array.size(); ++n)
    if (const Unit* u = unit_array[n])
      saved_held_items += (u->right_hand_item != 0) + (u->left_hand_item != 0);
  ASSERT_GT(saved_held_items, 0) << "the village's units hold their weapons";
  item_array[potion]->get_stack()->entry.count = 2;
  const std::vector<KeptItem> saved = kept_items();
  GameFile slot;
  slot.set_path("SAVE\\items.SAV");
  slot.set_title("Items");
  ASSERT_EQ(slot.save(), 1);

  GameFile loaded;
  loaded.set_path(slot.path);
  ASSERT_EQ(battle.resume(&loaded), 1) << battle.error << " " << loaded.load_error;
  // Once each under their numbers: neither the map's items nor the units' hand items come twice,
  // and the destroyed crate stays destroyed.
  EXPECT_EQ(kept_items(), saved);
  const Item* in_crate_slot = item_array[crate];
  EXPECT_TRUE(!in_crate_slot || in_crate_slot->position.x != crate_at.x ||
              in_crate_slot->position.y != crate_at.y);
  int32_t held_items = 0;
  for (int32_t n = 1; n <= unit_array.size(); ++n)
    if (const Unit* u = unit_array[n]) held_items += (u->right_hand_item != 0) + (u->left_hand_item != 0);
  EXPECT_EQ(held_items, saved_held_items);
  int32_t live_items = 0;
  for (int32_t n = 1; n <= item_array.size(); ++n) live_items += item_array[n] != nullptr;
  EXPECT_EQ(live_items, int32_t(saved.size()) + held_items) << "no item that nothing holds or keeps";
  for (const KeptItem& k : kept_items()) {
    SCOPED_TRACE(k.type + " " + std::to_string(k.recno));
    const Item* item = item_array[k.recno];
    EXPECT_EQ(item->world, world_array.current);
    ASSERT_NE(item->scene_links.scene, nullptr) << "linked into the scene of its position";
    EXPECT_TRUE(item->scene_links.scene->box.contains(item->position));
  }
}

// The byte after the marker that opens each section, by section number.
std::vector<size_t> section_starts(const std::vector<uint8_t>& data) {
  std::vector<size_t> starts(1, 0);
  for (size_t i = GameFile::HEADER_SIZE; i + 6 <= data.size(); ++i)
    if (bytes::get_u16(&data[i]) == 4 && bytes::get_u32(&data[i + 2]) == GameFile::MARKER) {
      starts.push_back(i + 6);
      i += 5;
    }
  return starts;
}

TEST_F(SavedWorldTest, AnOlderSaveWithEmptyItemSectionsKeepsTheItemsItsMapMakes) {
  battle.start(1, 1, 0);
  // The map's items, before the part's script adds its own (the chest on the square).
  static std::vector<KeptItem> made;
  battle.trace = [](const char* step) {
    if (std::string(step) == "run part script") made = kept_items();
  };
  ASSERT_EQ(battle.enter_part(), 1) << battle.error;
  battle.trace = nullptr;
  EXPECT_NE(kept_items(), made) << "the script adds items";
  ASSERT_FALSE(made.empty());
  GameFile slot;
  slot.set_path("SAVE\\older.SAV");
  slot.set_title("Older");
  ASSERT_EQ(slot.save(), 1);
  // Sections 10 and 11 as older versions wrote them: no slots, and for the update list no free list.
  const std::vector<uint8_t> data = file_bytes(slot);
  const std::vector<size_t> at = section_starts(data);
  ASSERT_GT(at.size(), 12u);
  std::vector<uint8_t> older(data.begin(), data.begin() + std::ptrdiff_t(at[10]));
  older.insert(older.end(), 4, 0);
  older.insert(older.end(), data.begin() + std::ptrdiff_t(at[11] - 6), data.begin() + std::ptrdiff_t(at[11]));
  older.insert(older.end(), 8, 0);
  older.insert(older.end(), data.begin() + std::ptrdiff_t(at[12] - 6), data.end());
  put("SAVE/older.SAV", older);

  GameFile loaded;
  loaded.set_path(slot.path);
  ASSERT_EQ(battle.resume(&loaded), 1) << battle.error << " " << loaded.load_error;
  EXPECT_EQ(kept_items(), made) << "the map's items, made when the world came back";
  for (const KeptItem& k : kept_items()) {
    SCOPED_TRACE(k.type);
    const Item* item = item_array[k.recno];
    EXPECT_NE(item->scene_links.scene, nullptr);
    EXPECT_EQ(modify_item_array[item->update_number], item) << "still on the update list";
  }
}

TEST_F(SavedWorldTest, AFileWhoseCurrentWorldHasNoMapIsRefusedNamingTheMap) {
  battle.start(1, 1, 0);
  ASSERT_EQ(battle.enter_part(), 1) << battle.error;
  GameFile slot;
  slot.set_path("SAVE\\gone.SAV");
  ASSERT_EQ(slot.save(), 1);
  battle.end(0);
  std::filesystem::remove(dir_ / "MAP" / "VALLEY" / "VALLEY.WOR");
  os::Path::forget_listings();
  GameFile loaded;
  loaded.set_path(slot.path);
  testing::internal::CaptureStderr();
  EXPECT_EQ(loaded.load(), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_NE(loaded.load_error.find("section 3 (worlds): the world's map MAP\\VALLEY\\VALLEY.WOR is missing"),
            std::string::npos)
      << loaded.load_error;
}

}  // namespace
