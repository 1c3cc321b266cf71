// Player profiles: the profile file and section 14 round trips, several profiles of which only the
// current one is read fully, command points beyond 16 bits, and resets that must not wipe a file.
#include "game/profile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/byte_io.h"
#include "game/config.h"
#include "game/profile_array.h"
#include "game/save_stream.h"
#include "tests/support/temp_folder_test.h"
#include "tests/support/test_support.h"

namespace {

// A hero with every optional part: upgrades, equipment entries, grids with slots and free slots.
std::unique_ptr<StoredUnit> make_hero(uint8_t seed) {
  // Callers use the seed to tell heroes apart, since it runs through the image, attributes,
  // upgrades and equipment bytes.
  auto u = std::make_unique<StoredUnit>();
  // The cast keeps the low 8 bits, so with seed 10 the bytes run 10, 17, 24 and wrap past 255.
  for (size_t i = 0; i < u->image.size(); ++i) u->image[i] = static_cast<uint8_t>(seed + i * 7);
  for (size_t i = 0; i < u->attributes.size(); ++i) u->attributes[i] = static_cast<uint8_t>(seed ^ i);
  // This must follow the loop above, which would otherwise overwrite these four bytes with the
  // pattern.
  bytes::put_u32(&u->image[StoredUnit::EQUIPMENT_AT], 1);
  u->has_upgrades = true;
  u->upgrades.assign(2 * StoredUnit::UPGRADE_SIZE, seed);
  auto e = std::make_unique<StoredEquipment>();
  // The record starts as zeros, so only the parts marked below count as present.
  e->record.fill(0);
  bytes::put_u16(&e->record[0], 1);
  bytes::put_u32(&e->record[2], 1);   // hand 0
  bytes::put_u32(&e->record[14], 1);  // ammunition
  bytes::put_u32(&e->record[22], 1);  // main bag
  e->entries[0].assign(StoredEquipment::ENTRY_SIZE, static_cast<uint8_t>(seed + 1));
  e->entries[2].assign(StoredEquipment::ENTRY_SIZE, static_cast<uint8_t>(seed + 2));
  auto g = std::make_unique<StoredGrid>();
  g->rows.assign(8, std::vector<uint8_t>(6, seed));
  // The second of three slots is left empty and the free list holds the number 2, so the round
  // trip covers a gap between used slots.
  g->slots = {std::vector<uint8_t>(24, 3), {}, std::vector<uint8_t>(24, 4)};
  g->free_slots = {2};
  // The grid and then the equipment are handed over by move, so neither local pointer may be used
  // after its move.
  e->grids[1] = std::move(g);
  u->equipment = std::move(e);
  return u;
}

// Gives every test the same two entries, one with a full hero and one with a bare hero, so that a
// save must cope with both. Only the name and the seed vary.
void fill(Profile& p, const char* name, uint8_t seed) {
  p.init(name);
  HeroEntry* a = p.add_entry("ZERA_OF_VOL");
  a->hero = make_hero(seed);
  HeroEntry* b = p.add_entry("KORLEM");
  b->hero = std::make_unique<StoredUnit>();  // no upgrades, no equipment
  // The -1 between two positive numbers checks that the list keeps its order and its signed 16-bit
  // values.
  p.unique_items = {3, -1, 200};
  p.known_items = {7};
  p.gold = 1234;
  p.play_time = 99000;
  p.command_points = 70000;  // beyond 16 bits
}

// Gives the bytes of the profile file form, for which the writer is made with false. The section
// 14 form below uses true, and the two must not be mixed.
std::vector<uint8_t> file_bytes(const Profile& p) {
  SaveWriter w(false);
  p.write_file(w);
  return w.bytes();
}

std::vector<uint8_t> save_bytes(const Profile& p) {
  SaveWriter w(true);
  // This is an EXPECT because the ASSERT macros return without a value and so cannot be used in a
  // function that returns one.
  EXPECT_TRUE(p.write_save(w));
  return w.bytes();
}

// The tests share two globals, the player name in config and profile_array. The fixture empties
// the array before and after each test and puts the name back, so that no test sees another's
// profiles.
class Profiles : public TempFolderTest {
 protected:
  Profiles() {
    std::filesystem::create_directory(dir_ / "SAVE");
    std::memcpy(saved_name_, config.player_name, sizeof saved_name_);
    profile_array.discard();
  }
  ~Profiles() override {
    // Unlike deinit, discard does not write profiles back. This body also runs before the base
    // class destructor, so the array is empty before the temporary folder's own clean-up.
    profile_array.discard();
    std::memcpy(config.player_name, saved_name_, sizeof saved_name_);
  }
  void set_player(const char* name) {
    // A name that is too long is cut to the field and still ends in a zero.
    std::snprintf(config.player_name, sizeof config.player_name, "%s", name);
  }
  std::string file(const std::string& rel) { return read_file(dir_ / rel); }

  char saved_name_[Config::NAME_SIZE];
};

// Checks the file at fixed offsets first and then reads it back, so an error made alike in writing
// and reading still shows.
TEST_F(Profiles, TheProfileFileRoundTripsWithItsLayout) {
  Profile p;
  fill(p, "Alice", 10);
  ASSERT_TRUE(p.save());
  const std::string raw = file("SAVE/Alice.dat");
  ASSERT_EQ(std::vector<uint8_t>(raw.begin(), raw.end()), file_bytes(p));
  const uint8_t* b = reinterpret_cast<const uint8_t*>(raw.data());
  // Building the string from a bare pointer stops at the first zero byte, so this also checks that
  // the name is terminated.
  EXPECT_EQ(std::string(raw.data()), "Alice");
  EXPECT_EQ(bytes::get_i32(b + 32), 2);     // entries
  EXPECT_EQ(bytes::get_i32(b + 56), 1234);  // gold
  EXPECT_EQ(bytes::get_i32(b + 64), 70000) << "the record keeps all 32 bits";
  EXPECT_EQ(std::string(raw.data() + 72), "Alice");
  // The second name field starts at 72 and takes 32 bytes, which puts this count at 104 and the
  // first entry name at 108.
  EXPECT_EQ(bytes::get_u32(b + 104), 2u);
  EXPECT_EQ(std::string(raw.data() + 108), "ZERA_OF_VOL");
  // 70000 less 65536 leaves 4464 in the last two bytes.
  EXPECT_EQ(bytes::get_u16(b + raw.size() - 2), 70000 & 0xFFFF) << "the last item keeps 16 bits";

  Profile back;
  back.init("Alice");
  ASSERT_TRUE(back.load());
  // The last item holds only 4464, but the record's low 16 bits are also 4464, so the full 70000
  // from the record is taken.
  EXPECT_EQ(back.command_points, 70000);
  EXPECT_EQ(back.gold, 1234);
  EXPECT_EQ(back.play_time, 99000u);
  EXPECT_EQ(back.unique_items, (std::vector<int16_t>{3, -1, 200}));
  ASSERT_EQ(back.entries.size(), 2u);
  ASSERT_TRUE(back.find_entry("zera_of_vol")) << "entries match without regard to case";
  EXPECT_EQ(back.find_entry("zera_of_vol")->hero->equipment->grids[1]->free_slots, std::vector<int32_t>{2});
  // Writing the loaded profile again compares everything at once, including the hero bytes that
  // have no check of their own.
  EXPECT_EQ(file_bytes(back), file_bytes(p));
  EXPECT_EQ(save_bytes(back), save_bytes(p));
}

TEST_F(Profiles, CommandPointsComeFromTheLastItemWhenTheRecordDisagrees) {
  Profile p;
  fill(p, "Alice", 1);
  p.command_points = 300;
  std::vector<uint8_t> raw = file_bytes(p);
  // The record's low half becomes 299 while the last item says 300. As they differ, the high half
  // 5 is dropped too and the result is 300, not 327980.
  bytes::put_u32(&raw[64], 0x00050000 + 299);  // a record that does not match the 16-bit item
  put("SAVE/Alice.dat", raw);
  Profile back;
  back.init("Alice");
  ASSERT_TRUE(back.load());
  EXPECT_EQ(back.command_points, 300);
}

TEST_F(Profiles, OneProfileIsReadFullyAndTheOthersWriteWhatIsOnDisk) {
  Profile alice, bob;
  fill(alice, "Alice", 20);
  fill(bob, "Bob", 40);
  ASSERT_TRUE(alice.save());
  ASSERT_TRUE(bob.save());
  // The lower case name must still select the profile stored as Bob.
  set_player("bob");
  profile_array.init(1);
  ASSERT_EQ(profile_array.slot_count(), 2);
  Profile* cur = profile_array.current();
  ASSERT_TRUE(cur);
  EXPECT_STREQ(cur->name, "Bob");
  ASSERT_TRUE(cur->entries[0]->hero) << "the current profile is read fully";
  Profile* other = profile_array[profile_array.find("ALICE")];
  ASSERT_TRUE(other);
  ASSERT_EQ(other->entries.size(), 2u);
  EXPECT_FALSE(other->entries[0]->hero) << "the others are read up to their entry names";

  // Section 14 follows no missing hero: Alice is written as her file holds her.
  SaveWriter w(true);
  ASSERT_TRUE(profile_array.write(w));
  // The number is copied now because the discard below empties the array before the section is
  // read.
  const int16_t current_before = profile_array.current_number;
  profile_array.discard();
  SaveReader r(w.bytes().data(), w.bytes().size(), true);
  ASSERT_TRUE(profile_array.read(r)) << r.error();
  // Nothing may be left over, or whatever follows this section in a save would be read from the
  // wrong place.
  EXPECT_EQ(r.left(), 0u);
  EXPECT_EQ(profile_array.current_number, current_before);
  Profile* alice_back = profile_array[profile_array.find("Alice")];
  ASSERT_TRUE(alice_back);
  // The array held Alice without her heroes, yet the bytes match the full profile built above, so
  // the heroes must have come from her file during the write.
  EXPECT_EQ(save_bytes(*alice_back), save_bytes(alice));
  EXPECT_EQ(save_bytes(*profile_array.current()), save_bytes(bob));
  profile_array.discard();
}

TEST_F(Profiles, AResetThatSkipsTheFileDoesNotWipeIt) {
  Profile bob;
  fill(bob, "Bob", 5);
  ASSERT_TRUE(bob.save());
  // The file's bytes are kept as the reference for both write-backs below.
  const std::string before = file("SAVE/Bob.dat");
  set_player("Bob");
  profile_array.init(1);
  profile_array.deinit();  // written back as it was read
  EXPECT_EQ(file("SAVE/Bob.dat"), before);
  // The main menu's reset: the profile starts empty and is not read.
  profile_array.init(0);
  ASSERT_TRUE(profile_array.current());
  EXPECT_TRUE(profile_array.current()->entries.empty());
  profile_array.deinit();
  EXPECT_EQ(file("SAVE/Bob.dat"), before) << "the empty profile did not replace the file";
  // Once it holds something of its own it does replace it.
  profile_array.init(0);
  // One added entry is enough to make deinit write the profile.
  profile_array.current()->add_entry("MIRVALD")->hero = std::make_unique<StoredUnit>();
  profile_array.deinit();
  Profile back;
  back.init("Bob");
  ASSERT_TRUE(back.load());
  // The count is 1 and not 3, so the file was replaced and not merged with Bob's two old entries.
  ASSERT_EQ(back.entries.size(), 1u);
  EXPECT_STREQ(back.entries[0]->name, "MIRVALD");
}

TEST_F(Profiles, ANewPlayerGetsAnEmptyProfileWrittenWhenTheArrayIsFreed) {
  set_player("Carol");
  profile_array.init(1);
  ASSERT_TRUE(profile_array.current());
  EXPECT_EQ(profile_array.current()->gold, Profile::START_GOLD);
  // Starting a new profile writes nothing yet; the file appears only with deinit. Here the empty
  // profile is written, as there is no older file to keep.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "SAVE/Carol.dat"));
  profile_array.deinit();
  EXPECT_TRUE(std::filesystem::exists(dir_ / "SAVE/Carol.dat"));
}

// A player who never chose a name is "New Player"; one whose profile was written under the old
// default name keeps it, and a player who chose a name of their own does not take it.
TEST_F(Profiles, TheDefaultPlayerKeepsAProfileOfTheOldDefaultName) {
  Config defaults;
  defaults.set_defaults_for_clock(1000000000);
  EXPECT_STREQ(defaults.player_name, "New Player");

  set_player(defaults.player_name);
  profile_array.init(1);
  EXPECT_STREQ(profile_array.current()->name, "New Player") << "a first start";
  // A deinit here would write a file for New Player, and the next start would then find two
  // profiles instead of one.
  profile_array.discard();

  Profile old;
  fill(old, "Nouveau Joueur", 7);
  ASSERT_TRUE(old.save());
  set_player(defaults.player_name);
  profile_array.init(1);
  // One slot means the old profile was taken over and no second one was added beside it.
  ASSERT_EQ(profile_array.slot_count(), 1);
  EXPECT_STREQ(profile_array.current()->name, "Nouveau Joueur");
  ASSERT_TRUE(profile_array.current()->entries[0]->hero) << "read fully as the current profile";
  // The name in config must follow the profile, so that both agree from here on.
  EXPECT_STREQ(config.player_name, "Nouveau Joueur");
  profile_array.discard();

  // The old profile's file is still in the folder, so this shows that a chosen name wins over it.
  set_player("Dora");
  profile_array.init(1);
  EXPECT_STREQ(profile_array.current()->name, "Dora");
  profile_array.discard();
}

TEST_F(Profiles, PlayerNamesThatLeaveTheFolderAreNeverFiles) {
  // The names cover the parent folder, both kinds of path separator and a drive prefix.
  for (const char* bad : {"..", "a\\b", "../x", "C:evil"}) {
    SCOPED_TRACE(bad);
    set_player(bad);
    // The capture spans both init and deinit, so the message counts whichever of the two prints
    // it.
    testing::internal::CaptureStderr();
    profile_array.init(1);
    profile_array.deinit();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("the name cannot be a file name"), std::string::npos) << err;
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "SAVE"));
}

TEST_F(Profiles, ADamagedProfileIsReportedAndLeftAsItIs) {
  Profile bob;
  fill(bob, "Bob", 5);
  std::vector<uint8_t> raw = file_bytes(bob);
  // Half the bytes are cut off, so the file ends in the middle of its data.
  raw.resize(raw.size() / 2);
  put("SAVE/Bob.dat", raw);
  std::vector<uint8_t> huge = file_bytes(bob);
  // Offset 104 is the entry count checked in the layout test. The value is the largest signed
  // 32-bit number, so a reader must not reserve memory on its word.
  bytes::put_u32(&huge[104], 0x7FFFFFFF);  // an entry count the file cannot hold
  put("SAVE/Huge.dat", huge);
  set_player("Bob");
  testing::internal::CaptureStderr();
  profile_array.init(1);
  profile_array.deinit();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("The profile SAVE\\Bob.dat is damaged"), std::string::npos) << err;
  // Both files must be unchanged after deinit: the current player's, whose load failed, and the
  // other one, which is only read in part.
  EXPECT_EQ(file("SAVE/Bob.dat"), std::string(raw.begin(), raw.end()));
  EXPECT_EQ(file("SAVE/Huge.dat"), std::string(huge.begin(), huge.end()));
}

}  // namespace
