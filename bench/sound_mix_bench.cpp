// The sound work of one frame with twelve effects playing, the music and three ambience streams:
// the effect mixer, both music players' updates and the channel reaping, on OpenAL's null device
// in the sample data (TESS_DATA_DIR, or the current folder). The baseline is the same frame with
// nothing playing. Run with ALSOFT_DRIVERS=null.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "bench/bench_arguments.h"
#include "foundation/frame_clock.h"
#include "foundation/game_set.h"
#include "media/ambient_music_player.h"
#include "media/audio.h"
#include "media/media_imports.h"
#include "media/music_player.h"
#include "media/sound_3d.h"
#include "media/sound_effects.h"
#include "media/sound_man.h"
#include "media/sound_res.h"
#include "platform/os/os_path.h"

namespace {

uint32_t& clock_ms = frame_clock.real_ms;

void start() {
  if (const char* dir = std::getenv("TESS_DATA_DIR")) std::filesystem::current_path(dir);
  os::Path::forget_listings();
  clock_ms = 1000;
  frame_clock.elapsed_ms = 2;
  media_imports.sound_settings = [] { return SoundSettings{}; };
  media_imports.app_state = [] { return 0; };
  media_imports.music_count = [] { return int32_t{4}; };
  media_imports.music_file = [](int32_t id) -> const char* {
    static const char* files[] = {"MENU.WMA", "BATTLE.WMA", "WIND.WMA", "BIRDS.WMA"};
    return files[id - 1];
  };
  audio.init();
  sound_3d.init();
  game_set.init();
  game_set.select(game_set.find("STD"));
  sound_res.init();
  sound_man.init();
  music_player.init();
  ambient_music_player.init();
  se.init();
}

void stop() {
  se.deinit();
  music_player.deinit();
  ambient_music_player.deinit();
  sound_man.deinit();
  sound_res.deinit();
  game_set.free();
  sound_3d.deinit();
  audio.deinit();
}

void frame() {
  clock_ms += 2;
  se.request("CLICK.WAV", 60, 0);
  se.mix();
  music_player.update();
  ambient_music_player.update();
  sound_man.reap_channels();
}

void BM_SoundFrameBusy(benchmark::State& state) {
  start();
  for (int i = 0; i < SoundMan::CHANNELS; ++i)
    sound_man.play_sound_at("FIRE_LOOP", D3DVECTOR{float(i) * 100, 0, 0});
  music_player.play(1, MUSIC_LOOP);
  for (int t = 0; t < 3; ++t) ambient_music_player.play(t == 0 ? 3 : 4, t, t == 0 ? MUSIC_LOOP : MUSIC_ONCE);
  for (auto _ : state) frame();
  stop();
}

void BM_SoundFrameIdle(benchmark::State& state) {
  start();
  for (auto _ : state) frame();
  stop();
}

}  // namespace

// Two seconds each, or as briefly as the command line asks in a brief run.
BENCHMARK(BM_SoundFrameBusy)->Unit(benchmark::kMicrosecond)->MinTime(brief_run() ? 0.01 : 2.0);
BENCHMARK(BM_SoundFrameIdle)->Unit(benchmark::kMicrosecond)->MinTime(brief_run() ? 0.01 : 2.0);
BENCHMARK_MAIN();
