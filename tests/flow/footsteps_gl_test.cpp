// Footsteps heard on the OpenGL backend: the sample scenario entered and played frame by frame with
// the sound on OpenAL's wave driver, which writes what the speakers get to a file. A soldier of the
// keep's garrison starting to run plays his surface step through a sound trigger; the steps are
// found in the wave output, one burst per start, with quiet between them while the music and
// ambience are silent. The frames are written as PNG beside the test output.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "control/player_controller.h"
#include "engine3d/camera.h"
#include "engine3d/render_device.h"
#include "flow/battle.h"
#include "flow/sound_start.h"
#include "flow/sys.h"
#include "foundation/byte_io.h"
#include "game/config.h"
#include "game/game_date.h"
#include "game/profile_array.h"
#include "game/trigger_system.h"
#include "media/ambient_music_player.h"
#include "media/music_player.h"
#include "media/sound_man.h"
#include "media/sound_res.h"
#include "models/actor.h"
#include "platform/gpu/gpu.h"
#include "tests/engine3d/pixel_space.h"
#include "tests/support/free_camera_view.h"
#include "tests/support/program_run.h"
#include "tests/support/unit_ai_asleep.h"
#include "units/action_codes.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "world/camera_manager.h"
#include "world/world_scene.h"

namespace {

constexpr int SCREEN_W = 1024, SCREEN_H = 768;
constexpr int RATE = 22050;
using Clock = std::chrono::steady_clock;

class FootstepsGlTest : public ProgramRun {
 protected:
  FootstepsGlTest() {
    gpu_select_backend(GpuBackend::opengl);
    out_ = dir.path() / "out.wav";
    write_file(dir.path() / "alsoft.conf",
               "[general]\nchannels = stereo\nfrequency = 22050\nperiod_size = 512\nsample-type = "
               "int16\ndither = false\n[wave]\nfile = " +
                   out_.string() + "\n");
    setenv("ALSOFT_CONF", (dir.path() / "alsoft.conf").c_str(), 1);
    setenv("ALSOFT_DRIVERS", "wave", 1);
  }
  ~FootstepsGlTest() override {
    battle.end(0);
    profile_array.discard();
    game_info.time_of_day = 0.0f;
    setenv("ALSOFT_DRIVERS", "null", 1);
    unsetenv("ALSOFT_CONF");
  }
  // Closes the sound device, so the file is complete, and reads its samples (stereo, 16 bits).
  void finish_sound(std::chrono::steady_clock::time_point* closed) {
    *closed = std::chrono::steady_clock::now();
    stop_sound_services();
    const std::string bytes = read_file(out_);
    bytes::Reader r(bytes.data(), bytes.size());
    ASSERT_EQ(r.fixed_string(4), "RIFF");
    r.skip(8);
    while (r.left() >= 8) {
      const std::string tag = r.fixed_string(4);
      const uint32_t length = r.u32();
      const size_t body = r.pos();
      if (tag == "data") {
        const size_t n = std::min<size_t>(length, r.left()) / 2;
        samples_.resize(n);
        for (size_t i = 0; i < n; ++i) samples_[i] = r.i16();
        break;
      }
      r.seek(body + length);
    }
  }
  double seconds() const { return double(samples_.size() / 2) / RATE; }
  // Loudness of both channels over [from, to) seconds of output.
  double rms(double from, double to) const {
    double sum = 0;
    size_t n = 0;
    for (size_t f = size_t(std::max(0.0, from) * RATE); f < size_t(to * RATE) && f * 2 + 1 < samples_.size();
         ++f, ++n) {
      const double l = samples_[f * 2], r = samples_[f * 2 + 1];
      sum += l * l + r * r;
    }
    return n ? std::sqrt(sum / double(n)) : 0.0;
  }
  // Onsets: 10 ms windows louder than `level` after at least 150 ms below it, in seconds.
  std::vector<double> onsets(double level) const {
    std::vector<double> out;
    double quiet = 1.0;
    for (double t = 0; t + 0.01 <= seconds(); t += 0.01) {
      if (rms(t, t + 0.01) > level) {
        if (quiet >= 0.15) out.push_back(t);
        quiet = 0;
      } else {
        quiet += 0.01;
      }
    }
    return out;
  }
  static void wait_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

  std::filesystem::path out_;
  std::vector<int16_t> samples_;
};

TEST_F(FootstepsGlTest, ASoldierStartingToRunIsHeardStepping) {
  ASSERT_NO_FATAL_FAILURE(start());
  profile_array.init(0);
  game_info.time_of_day = 720.0f;
  // Only the effects sound.
  config.music_volume = 0;
  config.ambient_volume = 0;
  music_player.set_volume(0);
  ambient_music_player.set_volume(0);
  battle.start(1, 1, 0);
  ASSERT_EQ(battle.enter_part(), 1) << battle.error;
  // The part's hero is let go: the free camera is this test's.
  player_controller.set_controlled_unit(0);
  sys.set_state(AppState::playing);
  // The soldiers keep to the test's orders.
  const UnitAiAsleep ai_asleep;
  Unit* soldier = unit_array[unit_array.find_by_name("Soldier Hale")];
  ASSERT_NE(soldier, nullptr);
  WorldScene* scene = soldier->world_scene;
  ASSERT_NE(scene, nullptr);
  // The camera, and with it the listener, on the soldier.
  free_camera_look_at(soldier->position, 500.0f, 0.9f);
  ASSERT_TRUE(frames_until([&] { return scene->state != WorldScene::UNLOADED && soldier->actor; }, 300));
  frames(3);
  const char* word = soldier->surface_word(true);
  const int16_t step = sound_res.find_index((std::string("TS_STEP_") + word).c_str());
  ASSERT_NE(step, 0) << word;

  // A second of quiet, then five starts of a run about a second apart. Each start's step is delivered
  // by the trigger system in the frame after it.
  const auto quiet_start = Clock::now();
  for (int i = 0; i < 10; ++i) frame(), wait_ms(70);
  struct Delivery {
    Clock::time_point from, to;
  };
  std::vector<Delivery> steps;
  for (int i = 0; i < 5; ++i) {
    soldier->stop(0, 1);
    frame();
    soldier->set_action(act::RUN, 0, 0);
    ASSERT_EQ(soldier->action, act::RUN);
    Delivery d;
    d.from = Clock::now();
    frame();
    d.to = Clock::now();
    steps.push_back(d);
    for (int k = 0; k < 8; ++k) frame(), wait_ms(90);
  }
  const std::vector<uint32_t> seen = read_front(render_device.device);
  Clock::time_point end;
  ASSERT_NO_FATAL_FAILURE(finish_sound(&end));
  ASSERT_GT(seconds(), 3.0);

  // The file ends as the device closes: each moment lies that long before its end.
  const auto at = [&](Clock::time_point t) {
    return seconds() - std::chrono::duration<double>(end - t).count();
  };
  const double quiet = rms(at(quiet_start) + 0.1, at(steps[0].from) - 0.2);
  EXPECT_LT(quiet, 30.0);
  // The steps' onsets: what sounded before the quiet second (the part's start) is not counted.
  std::vector<double> found;
  for (double f : onsets(std::max(200.0, 10 * quiet)))
    if (f > at(quiet_start)) found.push_back(f);
  std::string seen_at;
  for (double f : found) seen_at += " " + std::to_string(f);
  for (const Delivery& d : steps)
    seen_at += " [" + std::to_string(at(d.from)) + "," + std::to_string(at(d.to)) + "]";
  SCOPED_TRACE("onsets and deliveries:" + seen_at);
  ASSERT_EQ(found.size(), steps.size());
  // The steps keep the spacing of their deliveries, within the mixer's period and the frame's length.
  for (size_t i = 1; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    const double slack = 0.1 + std::chrono::duration<double>(steps[i].to - steps[i].from).count() +
                         std::chrono::duration<double>(steps[i - 1].to - steps[i - 1].from).count();
    const double expected = std::chrono::duration<double>(steps[i].from - steps[i - 1].from).count();
    EXPECT_NEAR(found[i] - found[i - 1], expected, slack);
  }
  save_test_frame("footsteps", contact_sheet({seen.data()}, SCREEN_W, SCREEN_H, 1, 1));
}

}  // namespace
