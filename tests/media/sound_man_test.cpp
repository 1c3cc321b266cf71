// The sound table read from the sample data, and the sound manager's channels on OpenAL's null
// device.
#include "media/sound_man.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "foundation/game_set.h"
#include "media/sound_3d.h"
#include "media/sound_res.h"
#include "platform/audio/al_api.h"
#include "platform/os/os_path.h"
#include "tests/media/sound_fixture.h"
#include "tests/support/test_support.h"
#include "tools/build_data/db_writer.h"
#include "tools/build_data/game_set_writer.h"
#include "tools/build_data/resx_writer.h"

namespace {

// The sample data's sound table, opened on the null device.
class SoundTableTest : public SoundLayerTest {
 protected:
  // The directory changes in the constructor, which runs before SetUp(), so the game set is looked
  // for in the sample data. It changes back after TearDown(), when the fixture is destroyed.
  SoundTableTest() : cwd_(sample_data_dir()) {}
  // Each step needs the one before. Cached directory listings are dropped before the game sets are
  // searched for, or a listing from an earlier test's directory could be used. The set must be
  // selected before sound_res.init(), which reads its table from it.
  void SetUp() override {
    SoundLayerTest::SetUp();
    os::Path::forget_listings();
    game_set.init();
    game_set.select(game_set.find("STD"));
    sound_res.init();
  }
  // This closes things in the reverse order of opening: channels, then the rows' buffers, then the
  // game set, and the sound layer last. Some tests never open sound_man and others close sound_man
  // or sound_res themselves, so both must accept a deinit() with nothing left to close.
  void TearDown() override {
    sound_man.deinit();
    sound_res.deinit();
    game_set.free();
    SoundLayerTest::TearDown();
  }

  ScopedCwd cwd_;
};

using SoundManTest = SoundTableTest;

// Polls about every 5 ms, up to 400 times, so it gives up after some two seconds. The state is
// read once more at the end, so running out of time answers false. A looping sound would use up
// the whole wait.
bool wait_until_stopped(Sound3dSource* s) {
  for (int i = 0; i < 400 && s->state() != oal::STATE_STOPPED; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return s->state() == oal::STATE_STOPPED;
}

// Asks OpenAL for the gain instead of reading the source's own copy, which shows that a change was
// really sent. Channels are numbered from 1.
float sent_gain(int16_t channel) {
  return oal::get_source_float(sound_man.channel(channel)->source->name, oal::SourceParam::gain);
}

// Stands in for the sound settings hook; just the effect volume differs from the defaults.
SoundSettings quiet_effects() {
  SoundSettings s;
  s.effect_volume = 40;
  return s;
}

}  // namespace

TEST_F(SoundTableTest, RowsAreSortedByNameAndNumbered) {
  // The place in this list, counted from 1, is the id that the row must get. A name sorts before
  // longer names that begin with it, as GUARD before GUARDARR and HIT before HIT_B. A row added to
  // the sample data shifts the ids of all rows after it, and the fixed numbers below with them.
  const char* names[] = {"ARROW",
                         "BEEP",
                         "BELL",
                         "BUTTON_SLIDE_MANY",
                         "CANNONHH",
                         "CANNONHL",
                         "CANNONHM",
                         "CHEST_CLOSE",
                         "CHEST_OPEN",
                         "CRITATT",
                         "CRITKILL",
                         "END_BAD_1",
                         "END_BAD_2",
                         "END_BAD_3",
                         "END_BAD_4",
                         "END_BAD_5",
                         "END_BAD_6",
                         "END_BAD_7",
                         "END_GOOD_1",
                         "END_GOOD_2",
                         "END_GOOD_3",
                         "END_GOOD_4",
                         "END_GOOD_5",
                         "END_GOOD_6",
                         "END_GOOD_7",
                         "EXPLOSIVEHIT1",
                         "EXPLOSIVEHIT2",
                         "EXPLOSIVEHIT3",
                         "EXPUP",
                         "FIRE_LOOP",
                         "GATE_BREAK",
                         "GATE_HIT",
                         "GATE_MOVE",
                         "GUARD",
                         "GUARDARR",
                         "HIT",
                         "HIT_B",
                         "HIT_C",
                         "LEVELUP",
                         "MENU_SLIDE_IN",
                         "MENU_SLIDE_OUT",
                         "OBJECTIVE_ADD",
                         "OBJECTIVE_FINISH",
                         "OBJECTIVE_UPDATE",
                         "PICKUP",
                         "RTS_ARCHER_001",
                         "RTS_ARCHER_005",
                         "RTS_ARCHER_008",
                         "RTS_ARCHER_009",
                         "RTS_ARCHER_010",
                         "RTS_ARCHER_011",
                         "RTS_ARCHER_012",
                         "RTS_ARCHER_013",
                         "RTS_BELMORS_001",
                         "RTS_BELMORS_002",
                         "RTS_BELMORS_003",
                         "RTS_BELMORS_005",
                         "RTS_BELMORS_008",
                         "RTS_BELMORS_012",
                         "RTS_BELMORS_013",
                         "RTS_BELMORS_014",
                         "RTS_BELMORS_015",
                         "RTS_HVINF_001",
                         "RTS_HVINF_005",
                         "RTS_HVINF_008",
                         "RTS_HVINF_009",
                         "RTS_HVINF_010",
                         "RTS_HVINF_011",
                         "RTS_HVINF_012",
                         "RTS_HVINF_013",
                         "RTS_KORLEM_001",
                         "RTS_KORLEM_002",
                         "RTS_KORLEM_003",
                         "RTS_KORLEM_005",
                         "RTS_KORLEM_008",
                         "RTS_KORLEM_012",
                         "RTS_KORLEM_013",
                         "RTS_KORLEM_014",
                         "RTS_KORLEM_015",
                         "RTS_KOVS_001",
                         "RTS_KOVS_002",
                         "RTS_KOVS_003",
                         "RTS_KOVS_005",
                         "RTS_KOVS_008",
                         "RTS_KOVS_012",
                         "RTS_KOVS_013",
                         "RTS_KOVS_014",
                         "RTS_KOVS_015",
                         "RTS_LTINF_001",
                         "RTS_LTINF_002",
                         "RTS_LTINF_003",
                         "RTS_LTINF_004",
                         "RTS_LTINF_005",
                         "RTS_LTINF_006",
                         "RTS_LTINF_007",
                         "RTS_LTINF_008",
                         "RTS_LTINF_009",
                         "RTS_LTINF_010",
                         "RTS_LTINF_011",
                         "RTS_LTINF_012",
                         "RTS_LTINF_013",
                         "RTS_MIRVALD_001",
                         "RTS_MIRVALD_002",
                         "RTS_MIRVALD_003",
                         "RTS_MIRVALD_005",
                         "RTS_MIRVALD_008",
                         "RTS_MIRVALD_012",
                         "RTS_MIRVALD_013",
                         "RTS_MIRVALD_014",
                         "RTS_MIRVALD_015",
                         "RTS_NARRATOR_001",
                         "RTS_OTHER_NARRATOR_001",
                         "RTS_QUARMELIN_001",
                         "RTS_QUARMELIN_002",
                         "RTS_QUARMELIN_003",
                         "RTS_QUARMELIN_005",
                         "RTS_QUARMELIN_008",
                         "RTS_QUARMELIN_012",
                         "RTS_QUARMELIN_013",
                         "RTS_QUARMELIN_014",
                         "RTS_QUARMELIN_015",
                         "RTS_SIEGE_001",
                         "RTS_SIEGE_002",
                         "RTS_SIEGE_003",
                         "RTS_SIEGE_004",
                         "RTS_SIEGE_005",
                         "RTS_SIEGE_006",
                         "RTS_SIEGE_007",
                         "RTS_SIEGE_008",
                         "RTS_SIEGE_009",
                         "RTS_SIEGE_011",
                         "RTS_SIEGE_012",
                         "RTS_SIEGE_013",
                         "RTS_TOVRAND_001",
                         "RTS_TOVRAND_002",
                         "RTS_TOVRAND_003",
                         "RTS_TOVRAND_005",
                         "RTS_TOVRAND_008",
                         "RTS_TOVRAND_012",
                         "RTS_TOVRAND_013",
                         "RTS_TOVRAND_014",
                         "RTS_TOVRAND_015",
                         "RTS_ZERA_001",
                         "RTS_ZERA_002",
                         "RTS_ZERA_003",
                         "RTS_ZERA_005",
                         "RTS_ZERA_008",
                         "RTS_ZERA_012",
                         "RTS_ZERA_013",
                         "RTS_ZERA_014",
                         "RTS_ZERA_015",
                         "STEP",
                         "SWING",
                         "THUNDER1",
                         "THUNDER2",
                         "THUNDER3",
                         "TS_STEP_GRASS",
                         "TS_STEP_GROUND",
                         "TS_STEP_SNOW",
                         "TS_STEP_WATER",
                         "TS_STEP_WET",
                         "TS_WIND"};
  // This has to be an ASSERT: the loop below indexes names by the table's count, and a larger
  // table would read past the end of the array.
  ASSERT_EQ(sound_res.count, 162);
  for (int16_t i = 1; i <= sound_res.count; ++i) {
    EXPECT_STREQ(sound_res[i]->name, names[i - 1]);
    EXPECT_EQ(sound_res[i]->sound_id, i);
  }
  // Lookups ignore case but need the whole name, so HITS does not find HIT. Ids start at 1, which
  // leaves 0 free to mean not found; find() answers null instead.
  EXPECT_EQ(sound_res.find_index("hit_b"), 37);
  EXPECT_EQ(sound_res.find("Hit"), sound_res[36]);
  EXPECT_EQ(sound_res.find("NOPE"), nullptr);
  EXPECT_EQ(sound_res.find_index("HITS"), 0);
}

TEST_F(SoundTableTest, ColumnsAreReadByPosition) {
  const SoundInfo& hit = *sound_res.find("HIT");
  // The file name is a pattern: %1d stands for the number of the variant, here 1 to 3.
  EXPECT_STREQ(hit.file_name, "HIT%1d.WAV");
  EXPECT_EQ(hit.variants, 3);
  EXPECT_FLOAT_EQ(hit.gain, 1.0f);
  EXPECT_FLOAT_EQ(hit.reference_distance, 100.0f);
  EXPECT_FLOAT_EQ(hit.max_distance, 4000.0f);
  EXPECT_EQ(hit.repeat_delay, 200);
  // A variant count of 0 or blank is read as 1, so a row has at least one wave. Case matters for
  // the loop column, where a small y is not accepted, but not for the controlled-unit column.
  const struct {
    const char* name;
    uint8_t variants, loops, second_flag, controlled;
  } rows[] = {
      {"HIT_B", 1, 0, 0, 0},      // variant count 0
      {"HIT_C", 1, 0, 0, 0},      // variant count blank
      {"FIRE_LOOP", 1, 1, 0, 0},  // "Y" loops
      {"TS_WIND", 1, 0, 0, 0},    // "y" does not
      {"SWING", 1, 0, 1, 0},      // second flag "Y"
      {"STEP", 1, 0, 0, 1},       // controlled-unit "y" counts
  };
  for (const auto& r : rows) {
    const SoundInfo& s = *sound_res.find(r.name);
    EXPECT_EQ(s.variants, r.variants) << r.name;
    EXPECT_EQ(s.loops(), r.loops) << r.name;
    // The second flag is kept in two bits of flags, starting at bit 2.
    EXPECT_EQ((s.flags >> 2) & 3, r.second_flag) << r.name;
    EXPECT_EQ(s.controlled_unit, r.controlled) << r.name;
  }
  // The prefix is TS with its underscore, in either case; TSWIND lacks the underscore and does not
  // count.
  EXPECT_TRUE(SoundRes::is_ts_name("ts_Wind"));
  EXPECT_FALSE(SoundRes::is_ts_name("TSWIND"));
  EXPECT_TRUE(SoundRes::is_no_sound(-99));
}

TEST_F(SoundTableTest, FileNamePatternsTakeOnlyCheckedArguments) {
  SoundInfo& hit = *sound_res.find("HIT");
  // Without an argument the pattern is filled with variant 1; format_file_name_with() takes the
  // number from its caller.
  EXPECT_STREQ(hit.wave_name(), "HIT1.WAV");
  EXPECT_STREQ(hit.format_file_name_with(3), "HIT3.WAV");
  // A copy is changed, so the table's own row keeps its pattern for the rest of the test.
  SoundInfo odd = hit;
  odd.loaded_buffer = nullptr;
  // The pattern comes from data, so it is not simply handed to a printf call: %1s would take a
  // number for a pointer, and %2d would read an argument that was not passed. Each such specifier
  // turns into <?> and the text around it is kept.
  std::strcpy(odd.file_name, "HIT%1s%2d.WAV");
  EXPECT_STREQ(odd.wave_name(), "HIT<?><?>.WAV");
  std::strcpy(odd.file_name, "PLAIN.WAV");
  EXPECT_STREQ(odd.wave_name(), "PLAIN.WAV");
}

TEST_F(SoundTableTest, WavesLoadOnFirstUseUnderTheirPatternInUpperCase) {
  SoundInfo& bell = *sound_res.find("BELL");
  EXPECT_EQ(bell.loaded_buffer, nullptr);
  // The first call loads the wave and stores the buffer in the row; later calls return that same
  // buffer, as the second call below checks.
  Sound3dBuffer* b = bell.buffer();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->loaded, 1);
  // 800 ms at 22050 samples a second are 17640 samples, and at 2 bytes each they make 35280 bytes.
  EXPECT_EQ(b->size, 22050 * 800 / 1000 * 2);
  EXPECT_EQ(bell.buffer(), b);
  // Two rows naming the same wave load separate buffers.
  Sound3dBuffer* fire = sound_res.find("FIRE_LOOP")->buffer();
  Sound3dBuffer* wind = sound_res.find("TS_WIND")->buffer();
  EXPECT_NE(fire, wind);
  EXPECT_EQ(fire->size, wind->size);
  // The loop setting is held by the buffer. FIRE_LOOP loops and TS_WIND does not, so the two rows
  // could not share one buffer even though their wave is the same.
  EXPECT_EQ(fire->loop, 1);
  // Closing the table releases the buffers of its rows. The sound layer is still open at this
  // point, so its count can show that none is left.
  sound_res.deinit();
  EXPECT_EQ(sound_3d.buffer_count, 0);
}

// Every row's wave (its first variant) is in the pack, among them the items' "<type>_<action>"
// sounds.
TEST_F(SoundTableTest, EveryRowsWaveIsInThePack) {
  for (int16_t i = 1; i <= sound_res.count; ++i) {
    SoundInfo& s = *sound_res[i];
    // Adds the row's name to the message of any check that fails in this pass of the loop.
    SCOPED_TRACE(s.name);
    Sound3dBuffer* b = s.buffer();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->loaded, 1);
    EXPECT_GT(b->size, 0);
  }
}

TEST_F(SoundTableTest, AWaveMissingFromThePackLeavesTheBufferEmpty) {
  Sound3dBuffer* b = sound_res.find("SWING")->buffer();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->loaded, 1);
  // SWING has been loaded by now, so the copy carries a pointer to its buffer. Without clearing
  // that pointer, buffer() would return the loaded wave and the new file name would not be tried.
  SoundInfo missing = *sound_res.find("SWING");
  missing.loaded_buffer = nullptr;
  std::strcpy(missing.file_name, "NOSUCH%1d.WAV");
  // A missing wave still gives a buffer object, so a null check does not tell whether there is
  // sound in it; loaded does.
  ASSERT_NE(missing.buffer(), nullptr);
  EXPECT_EQ(missing.buffer()->loaded, 0);
}

TEST(SoundTableFiles, EmptyAndNarrowTables) {
  TempDir dir;
  // Declared after dir, so it is destroyed first: the test leaves the temporary directory before
  // that is removed.
  ScopedCwd cwd(dir.path());
  std::filesystem::create_directories(dir / "RESOURCE");
  build_data::DbTable empty;
  // The widths add up to 48 + 107 = 155, exactly what the columns need, so this table passes the
  // width check and is empty merely for want of rows.
  empty.fields = {{"NAME", 'C', 48, 0}, {"REST", 'C', 107, 0}};
  build_data::DbTable narrow;
  // Two columns of 48 make records of 96 characters. The columns are read by position, so a
  // shorter record would be read past its end; it is refused when the table is opened.
  narrow.fields = {{"NAME", 'C', 48, 0}, {"FILE", 'C', 48, 0}};
  narrow.rows = {{"A", "A.WAV"}};
  // Writes the table into a game set under the same file name each time and selects it. Old
  // listings are dropped so that the search sees the file just written.
  const auto make_set = [&](const build_data::DbTable& t) {
    write_file(dir / "RESOURCE/STD.SET", [&] {
      const auto b = build_data::write_game_set(
          {{"HEADER", build_data::write_db(build_data::game_set_header("STD", "Standard"))},
           {"SOUND", build_data::write_db(t)}});
      return std::string(b.begin(), b.end());
    }());
    os::Path::forget_listings();
    game_set.init();
    game_set.select(game_set.find("STD"));
  };
  make_set(empty);
  sound_res.init();
  EXPECT_EQ(sound_res.count, 0);
  EXPECT_EQ(sound_res.find_index("A"), 0);
  // The first set is freed before make_set() overwrites its file and opens the game sets again.
  game_set.free();
  make_set(narrow);
  EXPECT_FATAL(sound_res.init(), "The table SOUND has records of 96 characters; its columns need 155.");
  game_set.free();
  sound_res.deinit();
}

TEST_F(SoundManTest, ChannelsAreTakenInOrderWithTheSoundsSettings) {
  // The hook has to be in place before sound_man.init(), which takes its volume from it.
  media_imports.sound_settings = quiet_effects;
  sound_man.init();
  EXPECT_EQ(sound_man.volume, 40);
  EXPECT_EQ(sound_3d.source_count, 16);
  // A sound played without a position is placed at the listener, so the x of 5 turns up again in
  // the bell's source below.
  sound_3d.listener->set_position(D3DVECTOR{5, 6, 7});
  EXPECT_EQ(sound_man.play_sound("bell"), 1);
  const int16_t fire = sound_man.play_sound_at("FIRE_LOOP", D3DVECTOR{100, 0, 0});
  EXPECT_EQ(fire, 2);
  Sound3dSource* bell = sound_man.channel(1)->source;
  EXPECT_EQ(sound_man.channel(1)->sound_id(), sound_res.find_index("BELL"));
  EXPECT_FLOAT_EQ(bell->position[0], 5.0f);
  // The options volume is a percentage and scales the row's own gain: 40 * 0.8 * 0.01 = 0.32. The
  // next check reads the same value back from OpenAL.
  EXPECT_FLOAT_EQ(bell->gain, 40 * 0.8f * 0.01f);
  EXPECT_FLOAT_EQ(sent_gain(1), 40 * 0.8f * 0.01f);
  EXPECT_EQ(bell->reference_distance, 200.0f);
  EXPECT_EQ(bell->looping, 0);
  EXPECT_EQ(sound_man.channel(2)->source->looping, 1);
  EXPECT_EQ(sound_man.channel(2)->source->rolloff, 1.5f);
  EXPECT_TRUE(sound_man.is_sound_playing("FIRE_LOOP"));
  // An unknown name and id 0 both answer 0, which is not a channel number.
  EXPECT_EQ(sound_man.play_sound("NOPE"), 0);
  EXPECT_EQ(sound_man.play_sound_id(0), 0);
}

TEST_F(SoundManTest, WithEveryChannelBusyPlayAnswersZero) {
  sound_man.init();
  // FIRE_LOOP loops, so none of these channels can come free before the next sound is tried.
  for (int16_t i = 1; i <= SoundMan::CHANNELS; ++i) EXPECT_EQ(sound_man.play_sound("FIRE_LOOP"), i);
  EXPECT_EQ(sound_man.play_sound("BEEP"), 0);
  EXPECT_FALSE(sound_man.is_sound_playing("BEEP"));
  // Only the sounds that were started count.
  EXPECT_EQ(sound_res.find("FIRE_LOOP")->starts, uint32_t(SoundMan::CHANNELS));
  EXPECT_EQ(sound_res.find("BEEP")->starts, 0u);
}

TEST_F(SoundManTest, AnEndedOneShotKeepsItsChannelUntilReaped) {
  sound_man.init();
  ASSERT_EQ(sound_man.play_sound("STEP"), 1);
  ASSERT_EQ(sound_man.play_sound("FIRE_LOOP"), 2);
  ASSERT_TRUE(wait_until_stopped(sound_man.channel(1)->source));
  // Channel 1 has gone silent but still carries its sound id, and a channel is judged free by that
  // rather than by its source. The search therefore goes on to 3.
  EXPECT_EQ(sound_man.find_free_channel(), 3);
  // Reaping marks the ended channel with id -1 and leaves the looping one alone. Without this
  // call, one-shots would use up the channels one after another.
  sound_man.reap_channels();
  EXPECT_EQ(sound_man.channel(1)->sound_id(), -1);
  EXPECT_EQ(sound_man.channel(2)->sound_id(), sound_res.find_index("FIRE_LOOP"));
  EXPECT_EQ(sound_man.find_free_channel(), 1);
  // The ended sound still counts as started.
  EXPECT_EQ(sound_res.find("STEP")->starts, 1u);
}

TEST_F(SoundManTest, StopPauseAndResumeActOnTheFirstMatchingChannel) {
  sound_man.init();
  const int32_t fire = sound_res.find_index("FIRE_LOOP");
  ASSERT_EQ(sound_man.play_sound_id(fire), 1);
  ASSERT_EQ(sound_man.play_sound_id(fire), 2);
  // Two channels play the same sound, and the search goes upward from 1, so the second keeps
  // playing. resume_sound() finds channel 1 in the same way.
  sound_man.pause_sound(fire);
  EXPECT_EQ(sound_man.channel(1)->source->state(), oal::STATE_PAUSED);
  EXPECT_EQ(sound_man.channel(2)->source->state(), oal::STATE_PLAYING);
  sound_man.resume_sound(fire);
  EXPECT_EQ(sound_man.channel(1)->source->state(), oal::STATE_PLAYING);
  // Stopping frees the channel at once, with no reap needed. Since channel 1 no longer carries the
  // id, the next stop_sound() reaches channel 2.
  sound_man.stop_sound(fire);
  EXPECT_EQ(sound_man.channel(1)->sound_id(), -1);
  EXPECT_EQ(sound_man.channel(2)->source->state(), oal::STATE_PLAYING);
  EXPECT_TRUE(sound_man.is_sound_id_playing(fire));
  sound_man.stop_sound(fire);
  EXPECT_FALSE(sound_man.is_sound_id_playing(fire));
}

TEST_F(SoundManTest, DuringScenarioLoadingOnlyListenerSoundsPlay) {
  // State 12 stands for the loading of a scenario. The hook is put back by the fixture's
  // TearDown().
  media_imports.app_state = [] { return 12; };
  sound_man.init();
  EXPECT_EQ(sound_man.play_sound_at("BEEP", D3DVECTOR{1, 2, 3}), 0);
  EXPECT_EQ(sound_man.play_sound_id_at(1, D3DVECTOR{1, 2, 3}), 0);
  // It gets channel 1, so the two refused sounds above have not used up any channel.
  EXPECT_EQ(sound_man.play_sound("BEEP"), 1);
  EXPECT_EQ(sound_man.play_interface_sound("BEEP"), 2);
}

TEST_F(SoundManTest, SoundIdsAboveTheTableAreNotTableSounds) {
  // Ids above the voice base name dialog voices, never a record of the sound table.
  sound_man.init();
  EXPECT_EQ(sound_man.play_sound_id(16385), 0);
  // The refused id leaves channel 1 at 0; a channel that was stopped or reaped reads -1 instead.
  EXPECT_EQ(sound_man.channel(1)->sound_id(), 0);
  sound_man.deinit();
}

TEST_F(SoundManTest, PausingKeepsEachSoundsOwnGain) {
  sound_man.init();
  const int16_t bell = sound_man.play_sound("BELL");             // gain 0.8
  const int16_t fire = sound_man.play_sound("FIRE_LOOP");        // gain 0.6
  const int16_t click = sound_man.play_interface_sound("STEP");  // gain 0.5, at the options volume
  // The manager's volume scales the first two sounds but not the interface sound, which stays at
  // 0.5. An interface sound started while the volume is 0 is heard at its full gain as well.
  sound_man.set_volume(0);
  EXPECT_EQ(sent_gain(bell), 0.0f);
  EXPECT_EQ(sent_gain(fire), 0.0f);
  EXPECT_FLOAT_EQ(sent_gain(click), 0.5f);
  EXPECT_EQ(sound_man.play_interface_sound("BEEP"), 4);
  EXPECT_FLOAT_EQ(sent_gain(4), 1.0f);
  // The gains are worked out again from each row's own gain. Scaling what was last sent would not
  // do, because after volume 0 that is 0 for both sounds and the difference between 0.8 and 0.6
  // would be lost.
  sound_man.set_volume(100);
  EXPECT_FLOAT_EQ(sent_gain(bell), 0.8f);
  EXPECT_FLOAT_EQ(sent_gain(fire), 0.6f);
  EXPECT_FLOAT_EQ(sent_gain(click), 0.5f);
}

namespace {

// Trigger numbers start at 1, so record n is at index n - 1.
SoundTriggerInfo trigger_table[4];

// The trigger records' owner: plays record n as it is in the table.
bool play_trigger(int16_t n) {
  // The number goes along with the record because the channel keeps it as its tag.
  return sound_man.play_trigger_sound(n, trigger_table[n - 1]);
}

}  // namespace

TEST_F(SoundManTest, TriggerSoundsStealTheFarthestChannel) {
  sound_man.init();
  sound_3d.listener->set_position(D3DVECTOR{0, 0, 0});
  const int16_t fire = sound_res.find_index("FIRE_LOOP");
  for (int i = 0; i < SoundMan::CHANNELS; ++i) {
    // Channels 5 and 10 sit at 500, the others between 0 and 150, so these two tie for the
    // farthest from the listener at the origin. The sound loops, which keeps every channel busy
    // and forces a trigger to steal one.
    const float x = i == 4 ? 500.0f : (i == 9 ? 500.0f : 10.0f * static_cast<float>(i));
    ASSERT_EQ(sound_man.play_sound_id_at(fire, D3DVECTOR{x, 0, 0}), i + 1);
  }
  // The fields are the sound id, the position, the radius within which it is heard and the expiry.
  trigger_table[0] = {sound_res.find_index("BELL"), D3DVECTOR{1, 1, 0}, 0.0f, 0};
  EXPECT_TRUE(play_trigger(1));
  // Channels 5 and 10 are equally far; the higher number wins.
  EXPECT_EQ(sound_man.channel(10)->sound_id(), sound_res.find_index("BELL"));
  EXPECT_EQ(sound_man.channel(10)->tag(), 1);
  EXPECT_FLOAT_EQ(sound_man.channel(10)->position().x, 1.0f);
  EXPECT_EQ(sound_man.channel(5)->sound_id(), fire);
  EXPECT_TRUE(sound_man.is_playing_at(D3DVECTOR{1, 1, 0}));
  // Already playing there without expiry: settled, nothing stolen.
  EXPECT_TRUE(play_trigger(1));
  EXPECT_EQ(sound_man.channel(5)->sound_id(), fire);
  // Out of reach: settled, nothing played.
  trigger_table[1] = {sound_res.find_index("BELL"), D3DVECTOR{0, 900, 0}, 100.0f, 0};
  // True means that the trigger is settled, not that something was started. The listener is 900
  // away and the radius is 100, so the sound is skipped and the answer is still true.
  EXPECT_TRUE(play_trigger(2));
  EXPECT_EQ(sound_man.channel(5)->sound_id(), fire);
  // Radius 0 reaches everywhere.
  trigger_table[2] = {sound_res.find_index("BEEP"), D3DVECTOR{0, 9000, 0}, 0.0f, 5};
  EXPECT_TRUE(play_trigger(3));
  // Channel 10 now holds the bell, less than 2 from the listener, so channel 5 at 500 is the
  // farthest left and is the one taken.
  EXPECT_EQ(sound_man.channel(5)->sound_id(), sound_res.find_index("BEEP"));
  // A sound that does not exist.
  EXPECT_FALSE(sound_man.play_trigger_sound(7, SoundTriggerInfo{999, D3DVECTOR{0, 0, 0}, 0.0f, 0}));
}

TEST(SoundManClosed, WithoutTheDeviceNothingPlays) {
  // This test uses no fixture and relies on the earlier ones having closed the sound layer behind
  // them.
  ASSERT_FALSE(sound_3d.is_open());
  // Opening the manager without a device must not fail. Each play then answers 0 or false, and the
  // queries find nothing playing, so callers need not ask first whether there is sound.
  sound_man.init();
  EXPECT_EQ(sound_man.play_sound("BEEP"), 0);
  EXPECT_EQ(sound_man.play_interface_sound("BEEP"), 0);
  EXPECT_EQ(sound_man.play_sound_at("BEEP", D3DVECTOR{}), 0);
  EXPECT_EQ(sound_man.play_sound_id(1), 0);
  EXPECT_FALSE(sound_man.play_trigger_sound(1, SoundTriggerInfo{1, D3DVECTOR{}, 0.0f, 0}));
  EXPECT_FALSE(sound_man.is_sound_id_playing(1));
  EXPECT_FALSE(sound_man.is_playing_at(D3DVECTOR{}));
  sound_man.deinit();
}
