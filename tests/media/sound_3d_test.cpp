// The 3D sound layer on OpenAL's null device: the buffer and source tables, reference counts,
// source settings as OpenAL holds them, the listener and the distance models, and the output held
// while the window is inactive and nothing sounds.
#include "media/sound_3d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "platform/audio/al_api.h"
#include "tests/media/sound_fixture.h"
#include "tools/build_data/wave_writer.h"

namespace {

using Sound3dTest = SoundLayerTest;

build_data::Bytes short_wave() {
  build_data::WaveSpec s;
  s.samples = build_data::synth_samples("tone", 440, 0, 20, 22050, 50, 1);
  return build_data::write_wave(s);
}

// Compares neighbours by OpenAL name. Equal names fail as well as falling ones, and a table of
// none or one passes without a comparison.
template <class T>
bool ascending(T* const* table, int16_t count) {
  for (int i = 1; i < count; ++i)
    if (!(table[i - 1]->name < table[i]->name)) return false;
  return true;
}

// Whether the device mixes: its clock moves on within a second (a busy machine may keep the mixing
// thread waiting for a while).
bool mixes() {
  const int64_t before = oal::device_clock_ns();
  // At most 40 waits of 25 ms make up the second; the first step forward ends them early.
  for (int waited = 0; waited < 1000; waited += 25) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    if (oal::device_clock_ns() > before) return true;
  }
  return false;
}

// Whether the device rests: its clock stands still over a short wait.
bool rests() {
  const int64_t before = oal::device_clock_ns();
  // Standing still cannot be proved early, so the full 150 ms are waited out.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  return oal::device_clock_ns() == before;
}

}  // namespace

TEST(Sound3dClosed, EveryOperationAnswersNothing) {
  ASSERT_FALSE(sound_3d.is_open());
  EXPECT_EQ(sound_3d.create_buffer(), nullptr);
  EXPECT_EQ(sound_3d.create_source(), nullptr);
  EXPECT_EQ(sound_3d.find_buffer(1), nullptr);
  EXPECT_EQ(sound_3d.listener, nullptr);
  const auto model = sound_3d.distance_model;
  const float doppler = sound_3d.doppler_factor;
  // The new model differs from the current one whichever that is, so a call that took effect while
  // closed would show.
  sound_3d.set_distance_model(model == 1 ? 2 : 1);
  sound_3d.set_doppler_factor(doppler + 2.0f);
  EXPECT_EQ(sound_3d.distance_model, model);
  EXPECT_EQ(sound_3d.doppler_factor, doppler);
  sound_3d.deinit();
  EXPECT_FALSE(sound_3d.is_open());
}

TEST_F(Sound3dTest, OpensWithListenerDistanceModelAndNoDoppler) {
  ASSERT_NE(sound_3d.listener, nullptr);
  EXPECT_EQ(sound_3d.distance_model, 2);
  EXPECT_EQ(oal::get_distance_model(), oal::DISTANCE_INVERSE_CLAMPED);
  EXPECT_EQ(oal::get_doppler_factor(), 0.0f);
  EXPECT_EQ(sound_3d.doppler_velocity, 343.0f);
}

TEST_F(Sound3dTest, DistanceModelsAreSentAndUnknownOnesOnlyKept) {
  const struct {
    uint8_t model;
    int sent;
  } cases[] = {{0, oal::DISTANCE_NONE}, {1, oal::DISTANCE_INVERSE}, {2, oal::DISTANCE_INVERSE_CLAMPED}};
  for (const auto& c : cases) {
    sound_3d.set_distance_model(c.model);
    EXPECT_EQ(sound_3d.distance_model, c.model);
    EXPECT_EQ(oal::get_distance_model(), c.sent);
  }
  // An unknown number is stored in the field but not passed on, so OpenAL stays at the last model
  // sent, which is 2 from the end of the table.
  sound_3d.set_distance_model(7);
  EXPECT_EQ(sound_3d.distance_model, 7);
  EXPECT_EQ(oal::get_distance_model(), oal::DISTANCE_INVERSE_CLAMPED);
}

TEST_F(Sound3dTest, WithAttenuationOffTheModelIsNone) {
  // The fixture has already opened the layer with its own settings, so it is closed here and
  // opened again after the settings are replaced.
  sound_3d.deinit();
  media_imports.sound_settings = [] {
    SoundSettings s;
    s.sound_3d = 0;
    return s;
  };
  sound_3d.init();
  EXPECT_EQ(sound_3d.distance_model, 0);
  EXPECT_EQ(oal::get_distance_model(), oal::DISTANCE_NONE);
}

TEST_F(Sound3dTest, TablesStaySortedAndGrowAndShrinkBySteps) {
  std::vector<Sound3dBuffer*> made;
  for (int i = 0; i < 64; ++i) made.push_back(sound_3d.create_buffer());
  ASSERT_EQ(sound_3d.buffer_count, 64);
  EXPECT_EQ(sound_3d.buffer_capacity, 64);
  EXPECT_TRUE(ascending(sound_3d.buffers, sound_3d.buffer_count));
  for (Sound3dBuffer* b : made) EXPECT_EQ(sound_3d.find_buffer(b->name), b);
  // Free every other one from the middle out, then the rest.
  for (int i = 0; i < 31; ++i) sound_3d.free_buffer(made[static_cast<size_t>(i) * 2]);
  // The loop freed made[0], made[2] and so on up to made[60]. The table is sized in steps of 32,
  // and 33 entries still need the second step, so the capacity stays at 64 until made[62] goes.
  EXPECT_EQ(sound_3d.buffer_count, 33);
  EXPECT_EQ(sound_3d.buffer_capacity, 64);
  sound_3d.free_buffer(made[62]);
  EXPECT_EQ(sound_3d.buffer_count, 32);
  EXPECT_EQ(sound_3d.buffer_capacity, 32);
  EXPECT_TRUE(ascending(sound_3d.buffers, sound_3d.buffer_count));
  for (int i = 0; i < 32; ++i) {
    Sound3dBuffer* b = made[static_cast<size_t>(i) * 2 + 1];
    EXPECT_EQ(sound_3d.find_buffer(b->name), b);
    sound_3d.free_buffer(b);
  }
  // Freeing the last buffer gives up the table itself; the next create starts again with one step
  // of 32.
  EXPECT_EQ(sound_3d.buffer_count, 0);
  EXPECT_EQ(sound_3d.buffer_capacity, 0);
  EXPECT_EQ(sound_3d.buffers, nullptr);
  ASSERT_NE(sound_3d.create_buffer(), nullptr);
  EXPECT_EQ(sound_3d.buffer_capacity, 32);
}

TEST_F(Sound3dTest, SourcesAreFoundByNameAfterOutOfOrderFrees) {
  std::vector<Sound3dSource*> made;
  for (int i = 0; i < 40; ++i) made.push_back(sound_3d.create_source());
  std::reverse(made.begin(), made.end());
  // Frees places 0, 3 and so on up to 39, leaving pointers in made that must not be followed. The
  // five new sources take places 40 to 44, so the check below accepts 42 although it divides by 3.
  for (size_t i = 0; i < made.size(); i += 3) sound_3d.free_source(made[i]);
  for (int i = 0; i < 5; ++i) made.push_back(sound_3d.create_source());
  EXPECT_TRUE(ascending(sound_3d.sources, sound_3d.source_count));
  for (size_t i = 0; i < made.size(); ++i)
    if (i >= 40 || i % 3 != 0) {
      EXPECT_EQ(sound_3d.find_source(made[i]->name), made[i]);
    }
}

TEST_F(Sound3dTest, NewSourcesGetTheDefaults) {
  Sound3dSource* s = sound_3d.create_source();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->reference_distance, 1000.0f);
  EXPECT_EQ(s->max_distance, 10000000.0f);
  // The field holds radians while OpenAL takes degrees: 6.2831855 is a full turn, 360. The
  // tolerance allows for rounding in the conversion.
  EXPECT_FLOAT_EQ(s->cone_inner_angle, 6.2831855f);
  EXPECT_NEAR(oal::get_source_float(s->name, oal::SourceParam::cone_inner_angle), 360.0f, 1e-3f);
  EXPECT_NEAR(oal::get_source_float(s->name, oal::SourceParam::cone_outer_angle), 360.0f, 1e-3f);
  EXPECT_EQ(oal::get_source_float(s->name, oal::SourceParam::reference_distance), 1000.0f);
  EXPECT_EQ(oal::get_source_float(s->name, oal::SourceParam::gain), 1.0f);
  EXPECT_EQ(s->state(), oal::STATE_INITIAL);
}

TEST_F(Sound3dTest, MutedSourcesSendSilenceAndKeepTheirGain) {
  Sound3dSource* s = sound_3d.create_source();
  s->set_gain(0.5f);
  s->mute(1);
  EXPECT_EQ(oal::get_source_float(s->name, oal::SourceParam::gain), 0.0f);
  // A gain set while muted is kept but not heard. Unmuting then sends 0.25, the latest value, not
  // the 0.5 in force when the mute began.
  s->set_gain(0.25f);
  EXPECT_EQ(oal::get_source_float(s->name, oal::SourceParam::gain), 0.0f);
  s->mute(0);
  EXPECT_EQ(oal::get_source_float(s->name, oal::SourceParam::gain), 0.25f);
  Sound3dListener& l = *sound_3d.listener;
  l.set_gain(0.75f);
  l.mute(1);
  EXPECT_EQ(oal::get_listener_gain(), 0.0f);
  l.mute(0);
  EXPECT_EQ(oal::get_listener_gain(), 0.75f);
}

TEST_F(Sound3dTest, ABufferOnTwoSourcesIsFreedByTheSecondUnqueue) {
  Sound3dBuffer* b = sound_3d.create_buffer();
  const build_data::Bytes wave = short_wave();
  ASSERT_EQ(b->load_memory(wave.data(), wave.size(), "test"), 1);
  EXPECT_EQ(b->format, oal::FORMAT_MONO16);
  EXPECT_EQ(oal::buffer_size(b->name), b->size);
  b->set_auto_free(1);
  // The name is copied because b no longer points to a live buffer after the second flush.
  const uint32_t name = b->name;
  Sound3dSource* s1 = sound_3d.create_source();
  Sound3dSource* s2 = sound_3d.create_source();
  // Each queueing adds a reference, and with auto-free set the buffer goes when the last one is
  // dropped: 2 here, 1 after the first flush, none after the second.
  s1->queue_buffer(b);
  s2->queue_buffer(b);
  EXPECT_EQ(b->ref_count, 2);
  // Zero and negative counts take nothing off the queue.
  s1->unqueue_buffers(0);
  s1->unqueue_buffers(-3);
  EXPECT_EQ(s1->buffers_queued(), 1);
  s1->flush();
  ASSERT_EQ(sound_3d.find_buffer(name), b);
  EXPECT_EQ(b->ref_count, 1);
  s2->flush();
  EXPECT_EQ(sound_3d.find_buffer(name), nullptr);
  EXPECT_EQ(s2->buffers_queued(), 0);
}

TEST_F(Sound3dTest, UploadPicksTheFormatFromChannelsAndBits) {
  Sound3dBuffer* b = sound_3d.create_buffer();
  // Sixteen bytes make whole frames in each of the four formats, whose frames are 1, 2 or 4 bytes
  // long. Three channels fall back to stereo.
  const uint8_t pcm[16] = {};
  const struct {
    int channels, bits;
    uint32_t format;
  } cases[] = {{1, 8, oal::FORMAT_MONO8},
               {2, 8, oal::FORMAT_STEREO8},
               {1, 16, oal::FORMAT_MONO16},
               {2, 16, oal::FORMAT_STEREO16},
               {3, 16, oal::FORMAT_STEREO16}};
  for (const auto& c : cases) {
    b->upload(pcm, 16, c.channels, 8000, c.bits);
    EXPECT_EQ(b->format, c.format) << c.channels << " channels, " << c.bits << " bits";
  }
  EXPECT_EQ(b->frequency, 8000);
  EXPECT_EQ(b->loaded, 1);
}

TEST_F(Sound3dTest, ListenerStandsBackFromTheViewAndFacesAlongIt) {
  float v[6];
  oal::get_listener_vector(oal::ListenerVector::position, v);
  EXPECT_FLOAT_EQ(v[0], -100.0f);
  EXPECT_NEAR(v[1], 0.0f, 1e-4f);
  EXPECT_NEAR(v[2], 0.0f, 1e-4f);
  oal::get_listener_orientation(v);
  // OpenAL's orientation is six floats, the facing direction and then the up direction: here +X
  // with +Z up. The starting position lies 100 units behind the origin against that facing.
  const float facing_x[6] = {1, 0, 0, 0, 0, 1};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(v[i], facing_x[i], 1e-6f) << i;

  // Heading 90 degrees, looking down 30 degrees, standing at the target.
  const float h = 1.5707964f, p = 0.5235988f;
  sound_3d.listener->set_from_camera(D3DVECTOR{10, 20, 30}, h, p, 0.0f);
  oal::get_listener_vector(oal::ListenerVector::position, v);
  EXPECT_FLOAT_EQ(v[0], 10.0f);
  EXPECT_FLOAT_EQ(v[1], 20.0f);
  EXPECT_FLOAT_EQ(v[2], 30.0f);
  oal::get_listener_orientation(v);
  // Turned to +Y and tilted down by p, facing is about (0, 0.866, -0.5) and up (0, 0.5, 0.866). Up
  // must tilt with the view so that the two stay at right angles.
  const float expected[6] = {0, std::cos(p), -std::sin(p), 0, std::sin(p), std::cos(p)};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(v[i], expected[i], 1e-6f) << i;
}

TEST_F(Sound3dTest, DeinitReleasesEverySourceAndBuffer) {
  // The buffers are still queued when deinit runs. OpenAL refuses to delete a buffer that a source
  // holds, so the sources have to let go of them first.
  for (int i = 0; i < 3; ++i) sound_3d.create_source()->queue_buffer(sound_3d.create_buffer());
  sound_3d.deinit();
  EXPECT_EQ(sound_3d.source_count, 0);
  EXPECT_EQ(sound_3d.buffer_count, 0);
  EXPECT_EQ(sound_3d.listener, nullptr);
  EXPECT_FALSE(oal::is_open());
  sound_3d.init();
}

TEST_F(Sound3dTest, QuietOutputRestsUntilASoundStartsOrTheWindowComesBack) {
  // Without a readable clock, mixes and rests could not tell the two states apart.
  if (oal::device_clock_ns() < 0) GTEST_SKIP() << "this OpenAL cannot tell its device clock";
  ASSERT_TRUE(mixes());
  // The window inactive and nothing playing: nothing is mixed.
  sound_3d.idle_output(true);
  EXPECT_TRUE(sound_3d.output_held());
  EXPECT_TRUE(rests());

  // A sound that starts is mixed at once and keeps the output going while it plays.
  Sound3dBuffer* b = sound_3d.create_buffer();
  const build_data::Bytes wave = short_wave();
  ASSERT_EQ(b->load_memory(wave.data(), wave.size(), "test"), 1);
  Sound3dSource* s = sound_3d.create_source();
  s->queue_buffer(b);
  // Looping keeps the short wave playing through the waits below; otherwise it could end and the
  // output would fall quiet.
  s->set_looping(1);
  s->play();
  // Starting the sound lifts the hold by itself, with no call to idle_output(false) in between.
  EXPECT_FALSE(sound_3d.output_held());
  EXPECT_TRUE(mixes());
  // Passing true is a request rather than an order: while an audible sound plays, the output is
  // not held.
  sound_3d.idle_output(true);
  EXPECT_FALSE(sound_3d.output_held());
  EXPECT_TRUE(mixes());
  EXPECT_EQ(s->state(), oal::STATE_PLAYING);

  // Silenced, it plays on unheard: the quiet output rests, and the sound clock stands still.
  s->set_gain(0.0f);
  sound_3d.idle_output(true);
  EXPECT_TRUE(sound_3d.output_held());
  // The clock is read once the hold has begun. The check that follows lets 150 ms pass, and the 20
  // ms limit shows that the sound clock did not follow them.
  const uint32_t clock = sound_3d.clock_ms();
  EXPECT_TRUE(rests());
  EXPECT_LE(sound_3d.clock_ms() - clock, 20u);
  EXPECT_EQ(s->state(), oal::STATE_PLAYING);
  sound_3d.idle_output(false);
  EXPECT_TRUE(mixes());
  // The device mixes in periods: the clock may pass the slept time a period late.
  for (int i = 0; i < 100 && sound_3d.clock_ms() - clock < 150u; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Measured from the reading made under the hold; the loop above allows up to 100 waits of 10 ms
  // for the difference to reach 150.
  EXPECT_GE(sound_3d.clock_ms() - clock, 150u);

  // Once it stops the quiet output rests again, until the window is active.
  s->stop();
  sound_3d.idle_output(true);
  EXPECT_TRUE(sound_3d.output_held());
  EXPECT_TRUE(rests());
  // No sound is playing here, so this call alone lifts the hold.
  sound_3d.idle_output(false);
  EXPECT_FALSE(sound_3d.output_held());
  EXPECT_TRUE(mixes());

  // Held when the device closes: the next opening mixes.
  sound_3d.idle_output(true);
  // Closing must drop the hold along with the device; carried over, it would leave the newly
  // opened device resting.
  sound_3d.deinit();
  sound_3d.init();
  ASSERT_TRUE(sound_3d.is_open());
  EXPECT_FALSE(sound_3d.output_held());
  EXPECT_TRUE(mixes());
}
