// Whole saved games through the real sections: the golden file written by hand from the format's
// tables, save -> load -> save giving the same bytes, damaged files refused without a crash, and
// a failed load that leaves nothing of the half-read game running.
#include "flow/saved_game.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "control/player_controller.h"
#include "data/item_res.h"
#include "flow/battle.h"
#include "flow/game.h"
#include "flow/sys.h"
#include "flow/wiring.h"
#include "foundation/byte_io.h"
#include "foundation/date.h"
#include "foundation/frame_clock.h"
#include "foundation/mem.h"
#include "game/config.h"
#include "game/game_date.h"
#include "game/game_file.h"
#include "game/game_file_array.h"
#include "game/place_array.h"
#include "game/profile_array.h"
#include "game/save_file.h"
#include "game/save_stream.h"
#include "game/territory_array.h"
#include "items/explosive_keg.h"
#include "items/facility_array.h"
#include "items/item_array.h"
#include "items/modify_item_array.h"
#include "items/world_item_stack.h"
#include "screens/main_game_interface.h"
#include "tests/support/temp_folder_test.h"
#include "tests/support/test_support.h"
#include "units/troop.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"
#include "world/light_system.h"
#include "world/world.h"
#include "world/world_array.h"

namespace {

// Where section 1 keeps the real time of the last save: header, marker, record length, then the
// wall-clock mark's place in the record.
constexpr size_t LAST_SAVE_AT = GameFile::HEADER_SIZE + 6 + 2 + offsetof(GameInfoRecord, wall_clock_mark),
                 PLAY_SECONDS_AT = LAST_SAVE_AT + 4;

// A game loaded and saved again stamps the clock anew and counts the play time between the load
// and the save: at most one second here. Both words are then taken from `from`.
void take_clock(std::vector<uint8_t>& to, const std::vector<uint8_t>& from) {
  // The play seconds are the later of the two words, so room for them covers both. A failed ASSERT
  // leaves only this helper, and the calling test runs on.
  ASSERT_GE(to.size(), PLAY_SECONDS_AT + 4);
  ASSERT_GE(from.size(), PLAY_SECONDS_AT + 4);
  // The subtraction is unsigned, so a play time that went backwards fails too: 5 - 6 wraps to
  // 4294967295, far above 1.
  EXPECT_LE(bytes::get_u32(&to[PLAY_SECONDS_AT]) - bytes::get_u32(&from[PLAY_SECONDS_AT]), 1u);
  // Eight bytes take both words at once, as they lie side by side.
  std::memcpy(&to[LAST_SAVE_AT], &from[LAST_SAVE_AT], 8);
}

std::vector<uint8_t> fixture() {
  const std::string s = read_file(source_dir() / "tests/flow/fixtures/small_save.SAV");
  // Copies by iterators, so a zero byte inside the file does not end the data.
  return {s.begin(), s.end()};
}

// Puts the globals that a load fills back to blank, so that values seen after a load came from the
// file. It does not name unit_array, unit_res, place_array, facility_array or world_array, nor the
// calendar, sys and the frame clock: a test that fills those has to clean up after itself.
void reset_game() {
  territory_array.clear();
  light_system.current.clear();
  light_system.day_blend.clear();
  light_system.weather_blend.clear();
  const float no_weather[LightSystem::WEATHER_WORDS] = {};
  light_system.read_weather_words(no_weather);
  for (EndCondition& c : game.end_conditions) c.clear();
  // The lists are freed only if present, then pointers, counts and capacities all go to zero
  // together; a capacity left standing over a null pointer would let a later add write through it.
  if (game.unique_items) mem_del(game.unique_items);
  if (game.known_items) mem_del(game.known_items);
  game.unique_items = game.known_items = nullptr;
  game.unique_count = game.unique_capacity = game.known_count = game.known_capacity = 0;
  game.initialised = game.settings_read = game.resources_loaded = game.interface_loaded = game.world_loaded =
      0;
  game.profile_carry_over = game.autosave_request = 0;
  std::memset(game.bit_flag_backup, 0, sizeof game.bit_flag_backup);
  game.scenario.reset();
  // What a reset keeps: the times of the running part and the values carried between scenarios.
  game.scenario.part_start_time = 0;
  std::memset(game.scenario.count_time, 0, sizeof game.scenario.count_time);
  game.scenario.objective_count_time = game.scenario.rescue_count = game.scenario.rescue_limit = 0;
  game.scenario.reputation = 0;
  std::memset(game.challenge_restart, 0, sizeof game.challenge_restart);
  game.challenge_duration = 0;
  game.end_state = 0;
  game.end_condition_count = 0;
  game.stop_unit_processing = 0;
  game.gold = 0;
  game.victory_delay = game.victory_time = game.total_play_time = 0;
  game.cut_scene = 0;
  player_controller = PlayerController{};
  main_game_interface.objectives = {};
  battle.state = 0;
  profile_array.discard();
  item_array.deinit();
  modify_item_array.deinit();
  // The item types go too, after the items made from them, so a test that needs them calls
  // add_item_types() again after each reset.
  item_res.deinit();
}

// A crate, a keg and a potion as item types 1, 2 and 3.
void add_item_types() {
  // Record numbers follow the order of adding, so item_array.create(2) makes an item of class 18,
  // the one that later answers as_keg().
  const std::pair<const char*, int16_t> types[] = {
      {"ITEM\\CRATE", 8}, {"ITEM\\KEG", 18}, {"ITEM\\POTION", 7}};
  for (const auto& [name, class_code] : types) {
    ItemInfo t;
    t.name = name;
    t.class_code = class_code;
    item_res.add(t);
  }
}

// The state the golden file holds.
void set_golden_state() {
  // Begins with a reset, so a test adds its own objectives, item types or territories after this
  // call; anything set before it would be lost.
  reset_game();
  game_info.init(2002, 1, 17);
  // The day 17 and the time 630.5 are given again in golden_slot(), so the file's header and its
  // first section tell the same moment.
  game_info.time_of_day = 630.5f;
  sys.game_speed = 1.0f;
  sys.saved_game_speed = 0;
  sys.game_running = 1;
  frame_clock.game_ms = 123456;
  game.scenario.number = 3;
  game.gold = 250;
  // Empty item lists with room for ten, as a load leaves them.
  game.unique_items = static_cast<int16_t*>(mem_get_zero(20));
  game.known_items = static_cast<int16_t*>(mem_get_zero(20));
  // The capacity counts values, not bytes: 20 bytes are room for ten int16_t.
  game.unique_capacity = game.known_capacity = 10;
  battle.state = 10;
  player_controller.command_points = 5;
}

// Where each section of a saved game starts (after its marker), found by walking the markers:
// index n for section n, and the end of the end marker last.
std::vector<size_t> section_starts(const std::vector<uint8_t>& data) {
  // Index 0 is a filler, so that section n stands at index n with no shift.
  std::vector<size_t> starts(1, 0);
  // A marker is a record of its own: a 2-byte length of 4, then the 4-byte marker value, six bytes
  // in all. The walk tries every byte rather than skipping from record to record, so content that
  // happened to hold those six bytes would count as a marker; the tests check the number of starts
  // before they index by section.
  for (size_t i = GameFile::HEADER_SIZE; i + 6 <= data.size(); ++i)
    if (bytes::get_u16(&data[i]) == 4 && bytes::get_u32(&data[i + 2]) == GameFile::MARKER)
      starts.push_back(i + 6);
  return starts;
}

GameFile golden_slot() {
  GameFile f;
  f.set_path("SAVE\\small_save.SAV");
  f.saved_time = 0x01D9000012345678;
  // File times count units of 100 nanoseconds, so 36000000000 of them are 3600 seconds: the local
  // time stands one hour ahead.
  f.saved_local_time = f.saved_time + 36000000000ull;
  // 9 and 12 are the numbers that AppState::playing and AppState::scenario_loading are stored as,
  // which ASaveOnDiskIsListedAndLoadsBack reads back from a real save.
  f.state = 9;
  f.previous_state = 12;
  f.game_day = 17;
  f.time_of_day = 630.5f;
  f.set_title("Golden");
  f.scenario_number = 3;
  f.autosave = 1;
  return f;
}

std::vector<uint8_t> build(const GameFile& f) {
  SaveWriter w(true);
  // An ASSERT cannot stand in a function that returns a value, so a failed build is only recorded
  // and the bytes written so far go back; the callers compare sizes or contents after it.
  EXPECT_TRUE(f.build(w));
  return w.bytes();
}

// Runs each test in a temporary folder with its own SAVE folder, so relative names such as
// SAVE\Quest.SAV land under dir_. The player's name lives in the global config, so it is kept byte
// for byte and put back at the end. The cleanup sits in the destructor, which runs after a failed
// ASSERT as well.
class SavedGame : public TempFolderTest {
 protected:
  SavedGame() {
    wire_services();
    std::filesystem::create_directory(dir_ / "SAVE");
    std::memcpy(saved_name_, config.player_name, sizeof saved_name_);
    std::snprintf(config.player_name, sizeof config.player_name, "Bob");
    game_file_array.clear_message();
  }
  ~SavedGame() override {
    reset_game();
    game_file_array.clear_message();
    std::memcpy(config.player_name, saved_name_, sizeof saved_name_);
  }
  char saved_name_[Config::NAME_SIZE];
};

TEST_F(SavedGame, TheGoldenFileMatchesByteForByte) {
  set_golden_state();
  std::vector<uint8_t> written = build(golden_slot());
  const std::vector<uint8_t> expected = fixture();
  ASSERT_EQ(written.size(), expected.size());
  // The last-save time is the clock's: checked, then taken from the fixture.
  const uint32_t stamped = bytes::get_u32(&written[LAST_SAVE_AT]);
  EXPECT_NE(stamped, 0u);
  // Only the four bytes of the time stamp are taken over here, not the play seconds after them:
  // nothing was loaded before this save, so the play time has to match like any other byte.
  std::memcpy(&written[LAST_SAVE_AT], &expected[LAST_SAVE_AT], 4);
  // The ASSERT ends the test at the first byte that differs, which makes the message's position
  // the first one.
  for (size_t i = 0; i < expected.size(); ++i)
    ASSERT_EQ(written[i], expected[i]) << "first difference at byte " << i;
}

TEST_F(SavedGame, TheGoldenFileLoadsAndSavesAgainTheSame) {
  reset_game();
  // Turned off by hand, as reset_game() leaves sys alone; the 1 expected below can then only come
  // from the file.
  sys.game_running = 0;
  const std::vector<uint8_t> data = fixture();
  GameFile f;
  f.set_path("SAVE\\small_save.SAV");
  ASSERT_TRUE(f.read_from(data.data(), data.size())) << f.load_error;
  EXPECT_EQ(game.scenario.number, 3);
  EXPECT_EQ(game.gold, 250);
  EXPECT_EQ(battle.state, 10);
  EXPECT_EQ(player_controller.command_points, 5);
  EXPECT_EQ(sys.game_running, 1);
  EXPECT_EQ(frame_clock.game_ms, 123456u);
  EXPECT_EQ(f.scenario_number, 3);
  EXPECT_STREQ(f.title(), "Golden");
  EXPECT_EQ(game_info.day, 17);
  // Built from the slot that was just read, not from golden_slot(), so the header's fields have to
  // survive the round trip as well as the sections.
  std::vector<uint8_t> again = build(f);
  take_clock(again, data);
  ASSERT_EQ(again.size(), data.size());
  for (size_t i = 0; i < data.size(); ++i) ASSERT_EQ(again[i], data[i]) << "first difference at byte " << i;
}

TEST_F(SavedGame, ARicherGameSavesLoadsAndSavesTheSameBytes) {
  set_golden_state();
  game.end_condition_count = 2;
  // Both texts are given exactly the room they need with the terminator: "Hold!" takes 5 + 1 bytes
  // and "T12" takes 3 + 1.
  game.end_conditions[0].description = static_cast<char*>(mem_get(6));
  std::memcpy(game.end_conditions[0].description, "Hold!", 6);
  game.end_conditions[1].territory_link = static_cast<char*>(mem_get(4));
  std::memcpy(game.end_conditions[1].territory_link, "T12", 4);
  game.end_conditions[1].gold_award = 500;
  // A calendar some days on, with a later day start: every field of section 1 is in use.
  game_info.day_start = 360.0f;
  game_info.minutes_per_day = 1200.0f;
  // 400 days from 17 January 2002 lead to 21 February 2003, so the calendar passes one turn of the
  // year, and years_passed is expected as 1 after the load.
  for (int i = 0; i < 400; ++i) game_info.next_day();
  game.add_unique_item_given(12);
  // A negative number shows that the list keeps its sign through the file.
  game.add_unique_item_given(-4);
  game.add_known_item(7);
  // Lists read back with room for ten more: so they stand before the first save too.
  game.unique_items = static_cast<int16_t*>(mem_resize(game.unique_items, 12 * 2));
  game.unique_capacity = 12;
  game.known_items = static_cast<int16_t*>(mem_resize(game.known_items, 11 * 2));
  game.known_capacity = 11;
  main_game_interface.objectives.row_count = 3;
  // Index 39 lies far past the row count of 3, so finding the 37 again shows that the whole array
  // is saved and not just the rows in use.
  main_game_interface.objectives.row_objective[39] = 37;
  player_controller.mode = 4;
  player_controller.camera_values[39] = 9;
  profile_array.add("Bob");
  // Profile numbers start at 1, so this makes Bob's profile, added just above, the one that
  // current() returns.
  profile_array.current_number = 1;
  profile_array.current()->add_entry("KORLEM")->hero = std::make_unique<StoredUnit>();
  profile_array.current()->command_points = 123456;
  for (const char* name : {"Keep", "Village"}) {
    const int n = territory_array.add();
    std::snprintf(territory_array[n]->name, sizeof territory_array[n]->name, "%s", name);
    // add() answers 1 and then 2, so Keep gets nation -1 and a radius of 700, Village nation 3 and
    // a radius of 1400. The checks after the load look at the second.
    territory_array[n]->nation = n == 1 ? -1 : 3;
    territory_array[n]->shape_count = 1;
    territory_array[n]->shapes[0].kind = 1;
    territory_array[n]->shapes[0].radius = 700 * n;
  }
  territory_array[2]->occupied = 1;
  territory_array[2]->occupied_since = 4242;
  // The light section: the weather words, the current set with a full-width name, both blends.
  light_system.rain_chance = 20.0f;
  light_system.rain_left = 412.5f;
  light_system.snow_start = 700.0f;
  // 64 letters fill the name's field and leave no zero behind them, so name_text() has to stop at
  // the field's width.
  light_system.current.set_name(std::string(64, 'L'));
  // Nine is the highest light count a load accepts, and lights[8] is the last of them: the upper
  // edge of the record is in use.
  light_system.current.count = 9;
  light_system.current.lights[8].red = 99.0f;
  light_system.current.scatter.reset();
  light_system.day_blend.rates.set_name("Noon");
  light_system.day_blend.rates.count = 2;
  light_system.day_blend.rates.lights[1].heading = -0.25f;
  light_system.day_blend.minutes_left = 31.0f;
  light_system.day_blend.share = 0.4f;
  light_system.weather_blend.share = 0.6f;
  // Map items: a crate, a keg and potions lying on the ground, with a freed slot between them.
  add_item_types();
  ASSERT_EQ(item_array.create(1), 1);
  ASSERT_EQ(item_array.create(1), 2);
  ASSERT_EQ(item_array.create(2), 3);
  ASSERT_EQ(item_array.create(3), 4);
  // Frees number 2 after 3 and 4 are taken, which leaves a real gap: a load that packed the items
  // together would move the keg and the potions to other numbers.
  item_array.del(2);
  item_array[1]->position = D3DVECTOR{5.0f, 6.0f, 7.0f};
  auto potions = std::make_unique<SectorEntry>();
  // The last 4 is the count of potions, read back as entry.count; the 4 on the next line is
  // another thing, the number of the map item that carries the stack.
  potions->entry.init(3, 1, 4);
  potions->item = 4;
  // The stack is moved into the item, so potions is empty afterwards and must not be used again.
  item_array[4]->set_stack(std::move(potions));
  const GameFile slot = golden_slot();
  const std::vector<uint8_t> first = build(slot);

  // Everything set up above is dropped here, and from now on only the bytes in first hold it.
  reset_game();
  add_item_types();  // the game's tables, which a load finds loaded
  GameFile f;
  f.set_path(slot.path);
  ASSERT_TRUE(f.read_from(first.data(), first.size())) << f.load_error;
  ASSERT_EQ(game.end_condition_count, 2);
  EXPECT_STREQ(game.end_conditions[0].description, "Hold!");
  EXPECT_STREQ(game.end_conditions[1].territory_link, "T12");
  EXPECT_EQ(game.end_conditions[1].gold_award, 500);
  EXPECT_EQ(game_info.current_day, Date::julian(2002, 1, 17) + 400);
  EXPECT_EQ(game_info.years_passed, 1);
  EXPECT_EQ(game_info.day_start, 360.0f);
  ASSERT_EQ(game.unique_count, 2);
  EXPECT_EQ(game.unique_capacity, 12);
  EXPECT_EQ(game.unique_items[1], -4);
  EXPECT_EQ(main_game_interface.objectives.row_objective[39], 37);
  EXPECT_EQ(player_controller.mode, 4);
  ASSERT_TRUE(profile_array.current());
  EXPECT_EQ(profile_array.current()->command_points, 123456);
  ASSERT_EQ(territory_array.count(), 2);
  EXPECT_STREQ(territory_array[2]->name, "Village");
  EXPECT_EQ(territory_array[2]->recno, 2);
  EXPECT_EQ(territory_array[2]->nation, 3);
  EXPECT_EQ(territory_array[2]->shapes[0].radius, 1400);
  EXPECT_EQ(territory_array[2]->occupied_since, 4242u);
  EXPECT_EQ(light_system.rain_chance, 20.0f);
  EXPECT_EQ(light_system.rain_left, 412.5f);
  EXPECT_EQ(light_system.snow_start, 700.0f);
  EXPECT_EQ(light_system.current.name_text(), std::string(64, 'L'));
  EXPECT_EQ(light_system.current.lights[8].red, 99.0f);
  EXPECT_FLOAT_EQ(light_system.current.scatter.hg_g, 0.8f);
  EXPECT_EQ(light_system.day_blend.rates.name_text(), "Noon");
  EXPECT_EQ(light_system.day_blend.rates.lights[1].heading, -0.25f);
  EXPECT_EQ(light_system.day_blend.minutes_left, 31.0f);
  EXPECT_EQ(light_system.weather_blend.share, 0.6f);
  ASSERT_EQ(item_array.size(), 4);
  EXPECT_TRUE(item_array.is_deleted(2));
  EXPECT_EQ(item_array[1]->position.z, 7.0f);
  ASSERT_NE(item_array[3], nullptr);
  EXPECT_NE(item_array[3]->as_keg(), nullptr);
  ASSERT_NE(item_array[4]->get_stack(), nullptr);
  EXPECT_EQ(item_array[4]->get_stack()->entry.count, 4);
  // The keg is also reached through its update number. That list must point at the very object the
  // item array holds, or updates would go to something else than the item on the map.
  EXPECT_EQ(modify_item_array[item_array[3]->update_number], item_array[3]);
  std::vector<uint8_t> second = build(f);
  take_clock(second, first);
  ASSERT_EQ(second.size(), first.size());
  // EXPECT instead of ASSERT, so that one run lists every byte that differs.
  for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i], second[i]) << "at byte " << i;
  std::vector<uint8_t> third;
  {
    GameFile g;
    g.set_path(slot.path);
    // Read over the game that is already loaded, with no reset between: a section that added to
    // what it found instead of replacing it would make the third save differ from the second.
    ASSERT_TRUE(g.read_from(second.data(), second.size())) << g.load_error;
    third = build(g);
    take_clock(third, second);
  }
  EXPECT_EQ(third, second);
}

// Where the end-condition slots of section 4 start: after the game record, the scenario record and
// the own part record (the golden state has no parts and no part texts), each a tagged record.
size_t end_conditions_at(const std::vector<uint8_t>& data) {
  // Each size has 2 added for the length that stands before a record's bytes.
  return section_starts(data)[section_number(SaveSection::game)] + (2 + Game::RECORD_SIZE) +
         (2 + Scenario::RECORD_SIZE) + (2 + ScenarioPart::RECORD_SIZE);
}

// Two slots: the first with a description only, the second with both texts.
void set_two_objectives() {
  set_golden_state();
  ASSERT_EQ(game.add_end_condition(), 1);
  ASSERT_EQ(game.add_end_condition(), 2);
  // add_end_condition() answers numbers from 1, while the array is indexed from 0: number 1 is
  // end_conditions[0].
  EndCondition& gate = game.end_conditions[0];
  gate.set_description("Break the gate");
  gate.type = 2;
  gate.finish = 1;
  gate.para1 = -3;
  // All four bytes differ, so a value written in the wrong byte order or shifted by a byte cannot
  // pass for the right one.
  gate.gold_award = 0x01020304;
  gate.experience_award = 700;
  gate.awarded = 1;
  EndCondition& captain = game.end_conditions[1];
  captain.set_description("Defeat the captain");
  captain.set_territory_link("Keep");
  captain.para2 = 9;
  // A new slot starts enabled, as the first slot's expected bytes show, so it takes a 0 here to
  // prove that the field is saved.
  captain.enabled = 0;
}

TEST_F(SavedGame, EndConditionSlotsAreSavedEachWithItsTextsAfterIt) {
  set_two_objectives();
  const std::vector<uint8_t> data = build(golden_slot());
  // The slots as the record's table lays them out, each text a raw length (with the terminator)
  // and a tagged record of its bytes.
  std::vector<uint8_t> expect;
  bytes::Writer w(expect);
  // The length goes out twice, first as the raw length and then as the record's own: "Keep"
  // becomes 5, 5 and the five bytes K, e, e, p and zero.
  auto text = [&](const char* s) {
    const uint16_t n = static_cast<uint16_t>(std::strlen(s) + 1);
    w.u16(n);
    w.u16(n);
    w.bytes(s, n);
  };
  // The record's length is the sum of the fields below: 1 for the type, 4 + 4 for the two text
  // flags, four times 2, 4 + 4 for the awards and 1 for awarded make 26.
  w.u16(26);
  w.u8(2);            // type
  w.u32(1);           // a description follows
  w.u32(0);           // no territory link
  w.i16(1);           // finish: won
  w.i16(-3);          // parameter 1
  w.i16(0);           // parameter 2
  w.i16(1);           // enabled
  w.i32(0x01020304);  // gold award
  w.i32(700);         // experience award
  w.u8(1);            // awarded
  text("Break the gate");
  // The second slot starts only after the first slot's text, and its own two texts follow it in
  // the order of their flags, description first.
  w.u16(26);
  w.u8(0);
  w.u32(1);
  w.u32(1);
  w.i16(0);
  w.i16(0);
  w.i16(9);
  w.i16(0);
  w.i32(0);
  w.i32(0);
  w.u8(0);
  text("Defeat the captain");
  text("Keep");
  const size_t at = end_conditions_at(data);
  // Checked first, because the iterators built below would otherwise run past the end of the data.
  ASSERT_LE(at + expect.size(), data.size());
  EXPECT_EQ(std::vector<uint8_t>(data.begin() + static_cast<std::ptrdiff_t>(at),
                                 data.begin() + static_cast<std::ptrdiff_t>(at + expect.size())),
            expect);

  reset_game();
  GameFile f;
  f.set_path("SAVE\\small_save.SAV");
  ASSERT_TRUE(f.read_from(data.data(), data.size())) << f.load_error;
  ASSERT_EQ(game.end_condition_count, 2);
  EXPECT_STREQ(game.end_conditions[0].description, "Break the gate");
  // A flag of 0 loads as a null pointer, not as an empty text.
  EXPECT_EQ(game.end_conditions[0].territory_link, nullptr);
  EXPECT_EQ(game.end_conditions[0].awarded, 1);
  EXPECT_STREQ(game.end_conditions[1].territory_link, "Keep");
  EXPECT_EQ(game.end_conditions[1].enabled, 0);
  std::vector<uint8_t> again = build(f);
  take_clock(again, data);
  EXPECT_EQ(again, data);
}

TEST_F(SavedGame, DamagedEndConditionTextsAreRefusedNamingTheFile) {
  set_two_objectives();
  const std::vector<uint8_t> data = build(golden_slot());
  // The first slot's description: its raw length, then its record's length, then 15 bytes.
  const size_t length_at = end_conditions_at(data) + 2 + 26, record_at = length_at + 2,
               text_at = record_at + 2;
  // A length other than 0 overwrites two bytes at the offset, otherwise the single byte is
  // replaced. A length of 0 therefore cannot be a case of this table and is tried on its own after
  // the loop. "Break the gate" has 14 letters, so its stored length is 15, offset 5 is the first
  // space and offset 14 the terminator.
  struct Case {
    const char* what;
    size_t offset;
    uint16_t length;  // 0: the byte at offset becomes `byte`
    uint8_t byte;
    const char* reason;
  } cases[] = {
      {"length longer than its record", length_at, 0x8000, 0, "a text of length 32768 is stored in 15 bytes"},
      {"the largest length", length_at, 0xFFFF, 0, "is stored in 15 bytes"},
      {"record shorter than the length", record_at, 14, 0, "a text of length 15 is stored in 14 bytes"},
      {"terminator inside", text_at + 5, 0, 0, "a text of length 15 does not end at its terminator"},
      {"terminator missing", text_at + 14, 0, 'x', "a text of length 15 does not end at its terminator"},
      {"record past the end of the file", record_at, 0xFFF0, 0, "section 4 (game)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case damages a fresh copy, so only one fault is in the file at a time.
    std::vector<uint8_t> bad = data;
    if (c.length)
      bytes::put_u16(&bad[c.offset], c.length);
    else
      bad[c.offset] = c.byte;
    // The failed load before this one may have read sections 1 to 3 and part of section 4 into the
    // globals.
    reset_game();
    GameFile f;
    f.set_path("SAVE\\bad.SAV");
    // A refusal is also printed to stderr; capturing it keeps the test's output readable. Captures
    // cannot be nested, so each one is closed before the next load.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(f.read_from(bad.data(), bad.size()));
    testing::internal::GetCapturedStderr();
    EXPECT_NE(f.load_error.find("Cannot load the saved game SAVE\\bad.SAV: section 4 (game): "),
              std::string::npos)
        << f.load_error;
    EXPECT_NE(f.load_error.find(c.reason), std::string::npos) << f.load_error;
  }
  std::vector<uint8_t> zero = data;
  // A length of 0 has no room even for the terminator, so it is refused with a reason of its own.
  bytes::put_u16(&zero[length_at], 0);
  reset_game();
  GameFile f;
  f.set_path("SAVE\\bad.SAV");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(f.read_from(zero.data(), zero.size()));
  testing::internal::GetCapturedStderr();
  EXPECT_NE(f.load_error.find("a text's length is 0"), std::string::npos) << f.load_error;
}

TEST_F(SavedGame, ASaveOnDiskIsListedAndLoadsBack) {
  set_golden_state();
  // These go into the file's header and are listed below as 9 and 12; sys is not part of
  // reset_game(), so the test sets both back itself.
  sys.current_state = AppState::playing;
  sys.previous_state = AppState::scenario_loading;
  game_file_array.init();
  const std::string name = game_file_array.new_file_name("Quick", 0);
  ASSERT_EQ(name, "SAVE\\Quick0000.SAV");
  const int16_t n = game_file_array.add(nullptr);
  GameFile* slot = game_file_array[n];
  slot->set_path(name.c_str());
  slot->set_title("Before the bridge");
  slot->scenario_number = 3;
  // Taken before the save, so the stored time may not be earlier than this.
  const uint64_t before = save_file::now_filetime();
  ASSERT_TRUE(slot->save());
  // Once the save has succeeded, no file with the .tmp ending may be left beside it.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "SAVE/Quick0000.SAV.tmp"));

  // Lists the folder anew, so what follows is read from the file on disk and not from the slot in
  // memory, which is not used after this point.
  game_file_array.init();
  ASSERT_EQ(game_file_array.size(), 1);
  GameFile* listed = game_file_array[1];
  EXPECT_STREQ(listed->title(), "Before the bridge");
  EXPECT_EQ(listed->state, 9);
  EXPECT_EQ(listed->previous_state, 12);
  EXPECT_EQ(listed->game_day, 17);
  EXPECT_EQ(listed->time_of_day, 630.5f);
  EXPECT_GE(listed->saved_time, before);
  // 600000000 units of 100 nanoseconds are 60 seconds.
  EXPECT_LT(listed->saved_time - before, 600000000ull) << "within a minute";
  reset_game();
  ASSERT_TRUE(listed->load()) << listed->load_error;
  EXPECT_EQ(game.scenario.number, 3);
  EXPECT_EQ(game.gold, 250);
  sys.current_state = sys.previous_state = AppState::none;
  game_file_array.deinit();
}

TEST_F(SavedGame, TheGameSavesUnderAScriptNameInsideTheSaveFolderOnly) {
  set_golden_state();
  game_file_array.init();
  // A new slot under "SAVE\", then the same slot again by its last name, keeping its first title.
  EXPECT_EQ(game.save_game("Quest", "At the gate", 0), 1);
  ASSERT_EQ(game_file_array.size(), 1);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "SAVE/Quest.SAV"));
  game.scenario.number = 4;
  // The name matches without regard to case, so no second slot appears. The title stays the first
  // one, while the scenario number and the autosave flag are renewed.
  EXPECT_EQ(game.save_game("QUEST", "Another title", 1), 1);
  ASSERT_EQ(game_file_array.size(), 1);
  EXPECT_STREQ(game_file_array[1]->title(), "At the gate");
  EXPECT_EQ(game_file_array[1]->scenario_number, 4);
  EXPECT_EQ(game_file_array[1]->autosave, 1);
  // A third spelling, with the folder and in the first case, still leads to slot 1.
  EXPECT_EQ(game.save_game("SAVE\\Quest", "x", 0), 1) << "found by its whole path";
  EXPECT_EQ(game_file_array.size(), 1);

  // Names that would reach outside the folder or make no file save nothing and answer 0.
  const std::string long_name(300, 'a');
  // Covers climbing with either kind of slash, a drive letter, an empty name, a path that goes
  // down before it climbs out, and a name of 300 letters. The count of slots is checked after
  // each, so a refused name may not leave an empty slot either.
  for (const char* bad :
       {"..\\..\\CONFIG", "../up", "C:\\x", "", "..", "sub\\..\\..\\x", long_name.c_str()}) {
    SCOPED_TRACE(bad);
    testing::internal::CaptureStderr();
    EXPECT_EQ(game.save_game(bad, "t", 0), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(game_file_array.size(), 1);
  }
  EXPECT_EQ(game.save_game(nullptr, "t", 0), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "CONFIG.SAV"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "up.SAV"));

  // A save that fails (a folder stands where the file would go) answers 0 and leaves no slot.
  std::filesystem::create_directory(dir_ / "SAVE/Blocked.SAV");
  testing::internal::CaptureStderr();
  EXPECT_EQ(game.save_game("Blocked", "t", 0), 0);
  testing::internal::GetCapturedStderr();
  // Still only the first slot: the one meant for the new save is not in the list after the
  // failure.
  EXPECT_EQ(game_file_array.size(), 1);
  game_file_array.clear_message();
  game_file_array.deinit();
}

TEST_F(SavedGame, TruncatedAndBitFlippedFilesAreRefusedWithoutACrash) {
  const std::vector<uint8_t> data = fixture();
  testing::internal::CaptureStderr();
  int refused = 0;
  // Tries every length short of the whole file, from 0 bytes up, so each possible cut is covered.
  for (size_t n = 0; n < data.size(); ++n) {
    GameFile f;
    f.set_path("SAVE\\cut.SAV");
    // The comparison counts as 1 when the load is refused, so the sum must reach the number of
    // lengths tried.
    refused += f.read_from(data.data(), n) == 0;
  }
  EXPECT_EQ(refused, static_cast<int>(data.size())) << "every cut file is refused";
  for (size_t at = 0; at < data.size(); ++at) {
    // The lowest and the highest bit of each byte: a small change of a value, and one that can
    // turn a count huge or negative.
    for (uint8_t bit : {0x01, 0x80}) {
      std::vector<uint8_t> flipped = data;
      flipped[at] ^= bit;
      GameFile f;
      f.set_path("SAVE\\flip.SAV");
      // The answer is not checked: a flipped bit in a plain value such as the gold still makes a
      // readable file. What is tested is that the load comes back at all.
      f.read_from(flipped.data(), flipped.size());
      // Some of the flipped files may load, and each has to start from a blank game.
      reset_game();
    }
  }
  testing::internal::GetCapturedStderr();
}

TEST_F(SavedGame, DamagedCountsAreRefusedNamingTheSectionAndTheReason) {
  const std::vector<uint8_t> data = fixture();
  // The value replaces four bytes at the offset within the section. Most are far too large, so a
  // reader has to compare the count with its limit before it makes room for the objects; the light
  // count of 10 sits just one above the highest allowed.
  struct Case {
    const char* what;
    SaveSection section;
    size_t offset;  // from the section's start (after its marker)
    uint32_t value;
    const char* reason;
  } cases[] = {
      {"units", SaveSection::units, 18, 0x40000000,
       "section 13 (units): the unit slot count 1073741824 is above its limit of 32767"},
      {"places", SaveSection::places, 0, 0x40000000,
       "section 8 (places): the place slots count 1073741824 is above"},
      {"territories", SaveSection::territories, 0, 0x40000000,
       "section 18 (territories): the territories count 1073741824 is above"},
      {"profiles", SaveSection::player_profiles, 6, 0x7FFFFFFF,
       "section 14 (player profiles): the profile counts disagree"},
      {"unique items", SaveSection::game, 2 + 1820 + 4, 0x7FFFFFFF,
       "section 4 (game): the unique item count"},
      // Eight 4-byte weather records, then the current set's record: its light count at 64.
      {"light count", SaveSection::light_system, 8 * 6 + 2 + 64, 10,
       "a light set's light count is outside 0 to 9"},
      {"news", SaveSection::news, 0, 0x40000000,
       "section 6 (news): the news items count 1073741824 is above"},
      {"nations", SaveSection::nations, 4, 21, "section 7 (nations): the nation slots count 21 is above"},
      {"facilities", SaveSection::facilities, 0, 0x40000000,
       "section 9 (facilities): the facility slots count 1073741824 is above"},
      // The other sections whose objects are not kept yet: one object is enough to refuse the file.
      {"map items", SaveSection::map_items, 0, 0x40000000,
       "section 10 (map items): the item slots count 1073741824 is above"},
      {"animated items", SaveSection::animated_items, 0, 0x40000000,
       "section 11 (animated items): the animated item slots count 1073741824 is above"},
      {"thrown projectiles", SaveSection::thrown_projectiles, 0, 0x40000000,
       "section 12 (thrown projectiles): the thrown projectile slots count 1073741824 is above"},
  };
  const std::vector<size_t> starts = section_starts(data);
  // 22 entries are the filler at index 0, twenty sections and the end marker. An ASSERT, because
  // the loop writes to places taken from this list.
  ASSERT_EQ(starts.size(), 22u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad = data;
    bytes::put_u32(&bad[starts[section_number(c.section)] + c.offset], c.value);
    GameFile f;
    f.set_path("SAVE\\bad.SAV");
    // Cleared for every case, so the message found after the load was set by this load and not by
    // the one before.
    game_file_array.clear_message();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(f.read_from(bad.data(), bad.size()));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_STREQ(game_file_array.message, "Error loading file.");
    EXPECT_NE(f.load_error.find("Cannot load the saved game SAVE\\bad.SAV: "), std::string::npos)
        << f.load_error;
    EXPECT_NE(f.load_error.find(c.reason), std::string::npos) << f.load_error;
    // The same text must reach both the slot's load_error and stderr.
    EXPECT_NE(err.find(f.load_error), std::string::npos);
    reset_game();
  }
}

// Every section's reader stops at the end of the file with the reason, and the refusal names the
// section it stopped in: the file is cut right after each section's marker, and inside the end marker.
TEST_F(SavedGame, AFileCutInsideASectionIsRefusedNamingThatSection) {
  const std::vector<uint8_t> data = fixture();
  const std::vector<size_t> starts = section_starts(data);
  ASSERT_EQ(starts.size(), 22u);
  std::set<std::string> names;
  testing::internal::CaptureStderr();
  // One round more than there are sections; the last round cuts the end marker instead.
  for (int n = 1; n <= GameFile::SECTIONS + 1; ++n) {
    SCOPED_TRACE(n);
    const bool end = n > GameFile::SECTIONS;
    std::string where = "the end marker";
    if (!end) {
      const std::string name = saved_game::section_name(static_cast<SaveSection>(n));
      EXPECT_FALSE(name.empty());
      // insert() answers false in second when the name is already in the set, so two sections
      // sharing a name fail here.
      EXPECT_TRUE(names.insert(name).second) << "a second section named " << name;
      where = "section " + std::to_string(n) + " (" + name + ")";
    }
    GameFile f;
    f.set_path("SAVE\\cut.SAV");
    // starts[n] as the length leaves the marker of section n whole and not one byte of its
    // content, so the reader has to fail at its first read. For the end marker only its last byte
    // is cut off.
    EXPECT_FALSE(f.read_from(data.data(), end ? data.size() - 1 : starts[n]));
    EXPECT_NE(
        f.load_error.find("Cannot load the saved game SAVE\\cut.SAV: " + where + ": the file ends early"),
        std::string::npos)
        << f.load_error;
    reset_game();
  }
  testing::internal::GetCapturedStderr();
}

// The sections whose objects are not kept yet read a file's objects through, bounded by their own
// lengths, and refuse it with the reason; a damaged list stops before reading past its room.
TEST_F(SavedGame, NationsAndMessageLogEntriesAreReadThroughThenRefused) {
  // Writes a message log section by hand: 21 leading words, two slots of which the first is free,
  // one 31-byte entry and the texts that belong to it.
  auto log_section = [](int16_t text_length, int16_t speaker_length) {
    SaveWriter w(true);
    for (int i = 0; i < 21; ++i) w.raw_u32(static_cast<uint32_t>(i));
    // The slot count is followed by one flag for each slot: 0 for the free first slot, 1 for the
    // second, whose record comes next. The free list at the end names slot 1 to match.
    w.raw_u32(2);
    w.raw_u16(0);
    w.raw_u16(1);
    uint8_t entry[31] = {};
    bytes::put_u16(entry + 19, static_cast<uint16_t>(text_length));
    bytes::put_u16(entry + 21, static_cast<uint16_t>(speaker_length));
    w.record(entry, sizeof entry);
    // The lengths leave out the terminator, so one byte is added: "Hold the ford" is 13 letters
    // and 14 bytes. A text is written even at length 0, but a speaker only above 0; at -2 no text
    // follows, and the reader has to refuse before it uses the length.
    if (text_length >= 0) w.record("Hold the ford", static_cast<size_t>(text_length) + 1);
    if (speaker_length > 0) w.record("M0009", static_cast<size_t>(speaker_length) + 1);
    w.free_list({1});
    return w.bytes();
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> section;
    SaveSection n;
    const char* reason;
  } cases[] = {
      {"an entry with a speaker", log_section(13, 5), SaveSection::message_log,
       "the file holds message log entries"},
      {"an entry without a speaker", log_section(13, 0), SaveSection::message_log,
       "the file holds message log entries"},
      {"a negative length", log_section(-2, 0), SaveSection::message_log,
       "a negative text or speaker length"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SaveReader r(c.section.data(), c.section.size(), true);
    EXPECT_EQ(saved_game::read_section(r, c.n), 0);
    EXPECT_NE(r.error().find(c.reason), std::string::npos) << r.error();
    // Only the two whole entries are read to the end of their data before the refusal. The one
    // with the negative length stops early, so nothing is asked of its rest.
    if (std::string(c.reason).find("holds") != std::string::npos) {
      EXPECT_EQ(r.left(), 0u) << "read through to the end";
    }
  }
  // A nation whose place list claims more values than its room.
  SaveWriter w(true);
  w.raw_u32(1);
  w.raw_u32(1);
  w.raw_u16(1);
  std::vector<uint8_t> nation(5445, 0);
  // The last fields of the 5445 bytes describe the place list: 9 values in use at 5437, room for 8
  // at 5439, and at 5441 the mark that a list follows.
  bytes::put_u16(&nation[5437], 9);
  bytes::put_u16(&nation[5439], 8);
  bytes::put_u32(&nation[5441], 1);
  w.record(nation);
  for (int i = 0; i < 20; ++i) w.record(std::vector<uint8_t>(244, 0));
  // All nine values really stand in the file, so the refusal comes from comparing the count with
  // the room and not from the data running out.
  for (int i = 0; i < 9; ++i) w.raw_u16(static_cast<uint32_t>(i));
  w.free_list({});
  SaveReader r(w.bytes().data(), w.bytes().size(), true);
  EXPECT_EQ(saved_game::read_section(r, SaveSection::nations), 0);
  EXPECT_NE(r.error().find("a nation's place list holds 9 values in room for 8"), std::string::npos)
      << r.error();
}

TEST_F(SavedGame, WorldsComeBackWithTheirNumbersAndABadMapNameRefusesTheFile) {
  // Writes a world section with three slots, of which only the second is filled; current is the
  // number of the world in use, 0 for none.
  auto worlds_section = [](const char* name, uint32_t current) {
    SaveWriter w(true);
    w.raw_u32(1);
    w.raw_u32(current);
    w.raw_u32(3);
    w.raw_u16(0);
    w.raw_u16(1);
    std::vector<uint8_t> world(146, 0);
    // The terminator is not copied, and need not be: the record was filled with zeros.
    std::memcpy(&world[6], name, std::strlen(name));
    bytes::put_u32(&world[114], 2);  // two scenes, their records follow
    w.record(world);
    for (int i = 0; i < 2; ++i) w.record(std::vector<uint8_t>(172, 0));
    w.raw_u16(0);
    // The order matters: the list is used from its end, so 1 is handed out before 3, which the
    // call of add() below checks.
    w.free_list({3, 1});
    return w.bytes();
  };
  const std::vector<uint8_t> good = worlds_section("HILLS\\HILLS", 0);
  SaveReader r(good.data(), good.size(), true);
  // This passes although the temporary folder holds no map, because no world is marked as current
  // and so no map has to be opened.
  ASSERT_EQ(saved_game::read_section(r, SaveSection::worlds), 1) << r.error();
  EXPECT_EQ(r.left(), 0u);
  ASSERT_EQ(world_array.size(), 3);
  EXPECT_TRUE(world_array.is_deleted(1));
  ASSERT_NE(world_array[2], nullptr);
  EXPECT_STREQ(world_array[2]->name, "HILLS\\HILLS");
  EXPECT_EQ(world_array[2]->recno, 2);
  EXPECT_EQ(world_array.current, nullptr) << "no current world was saved";
  EXPECT_EQ(world_array.add(), 1) << "the last freed slot first";
  // reset_game() does not empty the worlds, so each read is followed by its own cleanup.
  world_array.deinit();

  // The same bytes except for the current world, now number 2: its map is needed at once, and the
  // temporary folder does not hold it.
  const std::vector<uint8_t> missing = worlds_section("HILLS\\HILLS", 2);
  SaveReader r2(missing.data(), missing.size(), true);
  EXPECT_EQ(saved_game::read_section(r2, SaveSection::worlds), 0);
  EXPECT_NE(r2.error().find("the world's map MAP\\HILLS\\HILLS.WOR is missing"), std::string::npos)
      << r2.error();
  world_array.deinit();

  // With no current world no map would be opened, so this refusal has to come from checking the
  // name itself.
  const std::vector<uint8_t> bad = worlds_section("..\\..\\HOME", 0);
  SaveReader r3(bad.data(), bad.size(), true);
  EXPECT_EQ(saved_game::read_section(r3, SaveSection::worlds), 0);
  EXPECT_NE(r3.error().find("world 2 has the bad map name ..\\..\\HOME"), std::string::npos) << r3.error();
  world_array.deinit();
}

TEST_F(SavedGame, AFailedResumeKeepsNothingOfTheFileAndReadsTheProfilesAgain) {
  // Bob's profile on disk, with a hero.
  {
    Profile bob;
    bob.init("Bob");
    bob.add_entry("KORLEM")->hero = std::make_unique<StoredUnit>();
    bob.gold = 777;
    // Written to disk and then dropped with the block: from here on Bob's 777 gold exists only in
    // his file.
    ASSERT_TRUE(bob.save());
  }
  std::vector<uint8_t> data = fixture();
  data.resize(data.size() - 100);  // the file ends inside section 20
  put("SAVE/broken.SAV", data);
  reset_game();
  profile_array.init(1);
  GameFile slot;
  slot.set_path("SAVE\\broken.SAV");
  testing::internal::CaptureStderr();
  EXPECT_EQ(battle.resume(&slot), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(
      err.find("Cannot load the saved game SAVE\\broken.SAV: section 20 (message log): the file ends early"),
      std::string::npos)
      << err;
  EXPECT_STREQ(game_file_array.message, "Error loading file.");
  // The file holds 10 here, 3 for the scenario number and 5 for the command points, all in
  // sections before the cut. Zeros show that the failed resume cleared what had been read already.
  EXPECT_EQ(battle.state, 0);
  EXPECT_EQ(game.scenario.number, 0) << "section 4 was read, then dropped";
  EXPECT_EQ(player_controller.command_points, 0);
  ASSERT_TRUE(profile_array.current());
  EXPECT_EQ(profile_array.current()->gold, 777) << "the profile comes back from its file";
  ASSERT_EQ(profile_array.current()->entries.size(), 1u);

  // The whole file loads, but its scenario has no file here to rebuild the part from: the resume
  // names it and keeps nothing (the battle's tests resume the sample scenario).
  put("SAVE/good.SAV", fixture());
  GameFile good;
  good.set_path("SAVE\\good.SAV");
  // Emptied first, so the single box counted below is the one this resume shows.
  captured_boxes().clear();
  EXPECT_EQ(battle.resume(&good), 0);
  // The name is made from the saved scenario number, 3 written with two digits.
  EXPECT_NE(battle.error.find("SCENARIO\\scenario_03.SCR"), std::string::npos) << battle.error;
  EXPECT_EQ(captured_boxes().size(), 1u);
  EXPECT_EQ(battle.state, 0);
  EXPECT_EQ(game.scenario.number, 0);
  profile_array.discard();
}

}  // namespace

// ---- units in saved games ------------------------------------------------------------------------

// A captain leading two guards with a free slot between them, and an officer that fell, kept by
// the scenario: both come back from the file with their record numbers, and the game saves the
// same bytes again. Damaged counts of either are refused naming the section.
TEST_F(SavedGame, UnitsAndFallenOfficersSaveLoadAndSaveTheSame) {
  set_golden_state();
  // The types get the numbers 1 and 2 in this order, which the calls of unit_array.add() below
  // pass.
  for (const char* name : {"CAPTAIN", "GUARD"}) {
    UnitType t;
    std::snprintf(t.name, sizeof t.name, "%s", name);
    t.hit_points = 100;
    unit_res.add(std::move(t));
  }
  Unit& captain = *unit_array[unit_array.add(1)];
  captain.position = D3DVECTOR{300.0f, 400.0f, 5.0f};
  // Done before the guards join, since they join by the captain's record number and become members
  // of his troop.
  captain.make_leader();
  // The captain holds number 1, so these are 2, 3 and 4 in the order written. Number 2 is deleted
  // only after 3 and 4 are taken; otherwise it could be handed out again and there would be no
  // gap.
  const int32_t gone = unit_array.add(2), first = unit_array.add(2), second = unit_array.add(2);
  unit_array[first]->join_leader(captain.recno);
  unit_array[second]->join_leader(captain.recno);
  unit_array.del(gone);
  auto fallen = std::make_unique<StoredUnit>();
  // Copies the first guard into a record while he stays alive in the array, so the record's number
  // is his, as the check after the load expects.
  unit_array[first]->store_record(*fallen);
  game.scenario.fallen_generals.push_back(std::move(fallen));
  const GameFile slot = golden_slot();
  const std::vector<uint8_t> saved = build(slot);

  // reset_game() does not touch the units, so they are cleared here. Their types stay, because a
  // load looks up each saved unit's type in unit_res.
  unit_array.clear();
  reset_game();
  GameFile f;
  f.set_path(slot.path);
  ASSERT_TRUE(f.read_from(saved.data(), saved.size())) << f.load_error;
  ASSERT_EQ(unit_array.size(), 4);
  EXPECT_EQ(unit_array[gone], nullptr);
  ASSERT_NE(unit_array[1], nullptr);
  ASSERT_NE(unit_array[1]->troop, nullptr);
  // The members must come back in the order in which they joined.
  EXPECT_EQ(unit_array[1]->troop->members, (std::vector<int32_t>{first, second}));
  EXPECT_EQ(unit_array[1]->position.y, 400.0f);
  EXPECT_EQ(unit_array[second]->leader_recno, 1);
  ASSERT_EQ(game.scenario.fallen_generals.size(), 1u);
  EXPECT_EQ(game.scenario.fallen_generals[0]->fields().i16(unit_image::RECNO), first);
  std::vector<uint8_t> again = build(f);
  take_clock(again, saved);
  EXPECT_EQ(again, saved);

  const std::vector<size_t> starts = section_starts(saved);
  // The count is the last field of the scenario record, 647 bytes into it. The fallen officer's
  // case below steps on from here: 2 for the count, then the part record with its length, then the
  // length of the officer's own record.
  const size_t fallen_count = starts[section_number(SaveSection::game)] + 2 + Game::RECORD_SIZE + 2 + 647;
  // Proves that the offset points at the count before anything is written there.
  ASSERT_EQ(bytes::get_u16(&saved[fallen_count]), 1u);
  // Only 16 bits are replaced. For the unit slots that is the upper half of a 32-bit count at
  // offset 18, which turns 4 into 0x7FFF0004. The first unit's record starts at 26: 18, then 4 for
  // the count, 2 for the slot's flag and 2 for the record's length. The types 77 and 9 lie outside
  // the two that exist.
  struct Case {
    const char* what;
    size_t at;
    uint16_t value;
    const char* reason;
  } cases[] = {
      {"fallen count", fallen_count, 0xFFFF, "section 4 (game): the fallen general count"},
      {"a fallen officer of no type",
       fallen_count + 2 + 2 + ScenarioPart::RECORD_SIZE + 2 + unit_image::UNIT_TYPE.at, 77,
       "section 4 (game): a unit has the unit type 77"},
      {"unit slots", starts[section_number(SaveSection::units)] + 18 + 2, 0x7FFF,
       "section 13 (units): the unit slot count"},
      {"a unit of no type", starts[section_number(SaveSection::units)] + 26 + unit_image::UNIT_TYPE.at, 9,
       "section 13 (units): a unit has the unit type 9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad = saved;
    bytes::put_u16(&bad[c.at], c.value);
    GameFile g;
    g.set_path("SAVE\\bad.SAV");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(g.read_from(bad.data(), bad.size()));
    testing::internal::GetCapturedStderr();
    EXPECT_NE(g.load_error.find(c.reason), std::string::npos) << g.load_error;
    reset_game();
  }
  unit_array.clear();
  unit_res.deinit();
}

// A ram's crew (one man at his point, one on his way to another) and a bound, bribed prisoner with
// the fields the scripts set come back from a whole save and load as they were.
TEST_F(SavedGame, ACrewAndAPrisonerKeepTheirFieldsThroughASaveAndALoad) {
  set_golden_state();
  UnitType ram_type;
  std::snprintf(ram_type.name, sizeof ram_type.name, "RAM");
  ram_type.unit_class = UNIT_SIEGE_WEAPON;
  ram_type.kind = UNIT_KIND_BATTERING_RAM;
  ram_type.hit_points = 100;
  // Two crew places in the type give each unit made from it two entries in crew and in crew_b.
  for (const uint8_t role : {CREW_M, CREW_F}) {
    CrewSlot slot;
    slot.role = role;
    ram_type.crew.push_back(slot);
  }
  const int16_t ram_t = int16_t(unit_res.add(std::move(ram_type)));
  UnitType soldier_type;
  std::snprintf(soldier_type.name, sizeof soldier_type.name, "SOLDIER");
  soldier_type.hit_points = 100;
  const int16_t soldier_t = int16_t(unit_res.add(std::move(soldier_type)));
  const int32_t ram = unit_array.add(ram_t), crewman = unit_array.add(soldier_t),
                walker = unit_array.add(soldier_t), captive = unit_array.add(soldier_t);
  {
    Unit& e = *unit_array[ram];
    ASSERT_EQ(e.crew.size(), 2u);
    // The man at his point stands in crew, the one still walking in crew_b, each at the index of
    // his place: 0 and 1.
    e.crew[0] = crewman;
    e.crew_b[1] = walker;
    Unit& c = *unit_array[crewman];
    // The link is kept on both sides, in the ram's crew list and in the man's own fields, and a
    // load has to bring back both in agreement.
    c.manned_engine = ram, c.engine_slot = 0, c.crew_position = 0, c.mood = 13;
    // He has a place to go to but no engine yet, and a load may not give him one: manned_engine is
    // expected to be 0.
    unit_array[walker]->crew_position = 1;
    Unit& p = *unit_array[captive];
    p.prisoner = 1, p.tied = 1, p.prisoner_can_be_attacked = 1;
    p.can_bribe = 2, p.retreat = 1, p.interact_stage = 3, p.interact_unit = int16_t(crewman);
    p.can_interact = 1, p.team_id = 31, p.control_flag = 1, p.vision_range = 1500;
    p.hide_in_command_interface = 1;
  }
  const GameFile slot = golden_slot();
  const std::vector<uint8_t> saved = build(slot);

  unit_array.clear();
  reset_game();
  GameFile f;
  f.set_path(slot.path);
  ASSERT_TRUE(f.read_from(saved.data(), saved.size())) << f.load_error;
  ASSERT_NE(unit_array[ram], nullptr);
  const Unit& e = *unit_array[ram];
  EXPECT_EQ(e.has_crew, 1);
  // The empty places come back as 0 and the lists keep their length, so an index still means the
  // same crew place.
  EXPECT_EQ(e.crew, (std::vector<int32_t>{crewman, 0}));
  EXPECT_EQ(e.crew_b, (std::vector<int32_t>{0, walker}));
  ASSERT_NE(unit_array[crewman], nullptr);
  const Unit& c = *unit_array[crewman];
  EXPECT_EQ(c.manned_engine, ram);
  EXPECT_EQ(c.engine_slot, 0);
  EXPECT_EQ(c.crew_position, 0);
  EXPECT_EQ(c.mood, 13);
  ASSERT_NE(unit_array[walker], nullptr);
  EXPECT_EQ(unit_array[walker]->crew_position, 1);
  EXPECT_EQ(unit_array[walker]->manned_engine, 0);
  ASSERT_NE(unit_array[captive], nullptr);
  const Unit& p = *unit_array[captive];
  EXPECT_EQ(p.prisoner, 1);
  EXPECT_EQ(p.tied, 1);
  EXPECT_EQ(p.prisoner_can_be_attacked, 1);
  EXPECT_EQ(p.can_bribe, 2);
  EXPECT_EQ(p.retreat, 1);
  EXPECT_EQ(p.interact_stage, 3);
  EXPECT_EQ(p.interact_unit, crewman);
  EXPECT_EQ(p.can_interact, 1);
  EXPECT_EQ(p.team_id, 31);
  EXPECT_EQ(p.control_flag, 1);
  EXPECT_EQ(p.vision_range, 1500);
  EXPECT_EQ(p.hide_in_command_interface, 1);
  std::vector<uint8_t> again = build(f);
  take_clock(again, saved);
  EXPECT_EQ(again, saved);
  unit_array.clear();
  unit_res.deinit();
}

// The saved game holds no facilities: a load leaves none of the game it replaces, and a place that
// dies never leaves a facility pointing at it.
TEST_F(SavedGame, ALoadKeepsNoFacilityOfTheGameItReplaces) {
  // Only at the start: the load below runs over a game that still holds a place and a facility,
  // which is the case under test.
  reset_game();
  const std::vector<uint8_t> data = fixture();
  const int place = place_array.add();
  place_array[place]->set_name(0, Place::VILLAGE, "Bree");
  const int n = facility_array.add(Facility::BARRACK);
  place_array[place]->attach_facility(facility_array[n]->links);
  GameFile f;
  f.set_path("SAVE\\small_save.SAV");
  ASSERT_TRUE(f.read_from(data.data(), data.size())) << f.load_error;
  EXPECT_EQ(facility_array.find_by_name(""), 0);
  // The number that was in use before the load now leads to nothing.
  EXPECT_EQ(facility_array[n], nullptr);
  // A facility outliving its place stands in none.
  const int p2 = place_array.add();
  const int n2 = facility_array.add(Facility::RECRUIT);
  place_array[p2]->attach_facility(facility_array[n2]->links);
  // The facility is still alive here, so clearing the places has to undo its link; otherwise
  // place() would return the address of a place that is gone.
  place_array.clear();
  EXPECT_EQ(facility_array[n2]->place(), nullptr);
  // reset_game() does not empty the facilities, so the one made last is removed here.
  facility_array.deinit();
}
