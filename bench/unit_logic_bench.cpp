// The units' share of the playing state's logic pass with 500 units spread over the sample valley:
// the scheduler (`UnitArray::process`, every update tier, troops in formation, a tenth of the units
// walking planned paths) followed by the collision world's step, as the main loop runs them. The
// baseline replays, in a plain loop over the same units, the (unit, phase) calls the scheduler made
// in the 200 frames before, a recorded frame each time round, followed by the same step: the
// difference is the scheduler's own cost. Walkers that arrive turn back, outside the measured time.
// Run it from anywhere: it reads the sample data folder (TESS_DATA_DIR, else "data" beside it) and
// the vector-math library (TESS_BIN_DIR, else beside it).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bench/ratio_reporter.h"
#include "control/player_controller.h"
#include "flow/battle.h"
#include "flow/game.h"
#include "flow/sys.h"
#include "flow/wiring.h"
#include "foundation/frame_clock.h"
#include "foundation/v3d_lib.h"
#include "game/config.h"
#include "game/profiler.h"
#include "physics/path_space.h"
#include "physics/physis_sys.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"
#include "world/world.h"
#include "world/world_array.h"

namespace fs = std::filesystem;

namespace {

constexpr int UNITS = 500;
constexpr int TROOP = 10;  // a leader and nine members
constexpr float COARSE = 32.0f;
constexpr uint32_t FRAME_MS = 16;

fs::path exe_dir() {
  return fs::read_symlink("/proc/self/exe").parent_path();
}

using PhaseRunner = void (*)(Unit&, int);
PhaseRunner scheduled_phase = nullptr;
// The (unit, phase) calls of each recorded frame. The round robin reaches different units from frame
// to frame, so enough frames are kept for it to come round: a single frame replayed over and over
// would keep its few units in the cache, which the scheduler's frames do not. A brief run keeps 20.
const int RECORDED_FRAMES = brief_run() ? 20 : 200;
std::vector<std::vector<std::pair<Unit*, int>>> frames(RECORDED_FRAMES);
std::vector<std::pair<Unit*, int>>* calls = nullptr;

void record_phase(Unit& unit, int phase) {
  calls->emplace_back(&unit, phase);
  scheduled_phase(unit, phase);
}

void next_frame() {
  frame_clock.real_ms += FRAME_MS;
  frame_clock.game_ms += FRAME_MS;
  frame_clock.elapsed_ms = FRAME_MS;
  frame_clock.game_elapsed_ms = FRAME_MS;
  ++frame_clock.logic_frames;
}

// The centre of a coarse walk-area polygon, in world units.
D3DVECTOR polygon_centre(const PathPolygon& p) {
  float x = 0, y = 0;
  for (int k = 1; k <= p.vertex_count(); ++k) {
    x += p.vertex(k)->x;
    y += p.vertex(k)->y;
  }
  x /= float(p.vertex_count());
  y /= float(p.vertex_count());
  return D3DVECTOR{x * COARSE, y * COARSE, p.height_at(x, y) * COARSE};
}

int16_t type_named(const char* name) {
  const int32_t t = unit_res.find(name);
  if (t <= 0) std::fprintf(stderr, "unit_logic_bench: no unit type %s\n", name);
  return static_cast<int16_t>(t);
}

std::string failure;

// The walkers and the two places each walks between: one that arrives turns back, so that a tenth
// of the units walk in every measured frame.
struct Walk {
  int32_t recno;
  D3DVECTOR ends[2];
  int to;
};
std::vector<Walk> walks;

bool send(Walk& w) {
  Unit* u = unit_array[w.recno];
  const D3DVECTOR& to = w.ends[w.to];
  return u && u->move_to(to.x, to.y, to.z, 2000);
}

// Turns back the walkers that arrived, outside the measured time.
void keep_walking(benchmark::State& state) {
  for (Walk& w : walks) {
    const Unit* u = unit_array[w.recno];
    if (!u || u->path.size() > 0) continue;
    state.PauseTiming();
    w.to ^= 1;
    send(w);
    state.ResumeTiming();
  }
}

bool prepare() {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  const char* data = std::getenv("TESS_DATA_DIR");
  fs::current_path(data ? fs::path(data) : exe_dir().parent_path() / "data");
  const char* bin = std::getenv("TESS_BIN_DIR");
  if (!v3d_lib.open((bin ? fs::path(bin) : exe_dir().parent_path()).string() + "/")) {
    failure = "no vector-math library";
    return false;
  }
  // As the program starts, then the sample scenario's first part. The main loop measures the
  // processor clock, by which the scheduler's quotas follow what its passes cost.
  game.start_calendar();
  config.init();
  cpu_usage.measure_cpu_clock();
  config.set_defaults();
  wire_services();
  if (sys.init(nullptr) != 1) {
    failure = "the program does not start";
    return false;
  }
  game.init();
  game.load_resources();
  game.load_world_arrays();
  battle.start(1, 1, 0);
  if (!battle.enter_part()) {
    failure = "the sample scenario does not start: " + battle.error;
    return false;
  }
  World* world = world_array.current;
  if (!world || !world->path_space || world->path_space->polygon_count() == 0) {
    failure = "the sample valley has no coarse walk area";
    return false;
  }
  const int16_t hero = type_named("BELMOR"), captain = type_named("ENGLISH_CAPTAIN"),
                infantry = type_named("ENGLISH_LIGHT_INFANTRY"), archer = type_named("FRENCH_ARCHER"),
                french = type_named("FRENCH_LIGHT_INFANTRY");
  if (!hero || !captain || !infantry || !archer || !french) {
    failure = "a sample unit type is missing";
    return false;
  }
  // The player's hero in the middle of the valley: the units around him fall in every tier.
  PathSpace& area = *world->path_space;
  const int polygons = area.polygon_count();
  const int32_t player = unit_array.add(hero);
  Unit& p = *unit_array[player];
  p.position = polygon_centre(*area.polygon(polygons / 2));
  p.set_world(world);
  player_controller.set_controlled_unit(player);

  int32_t leader = 0;
  for (int i = 0; i < UNITS; ++i) {
    const bool leads = i % TROOP == 0;
    const int16_t type = leads ? captain : i % 5 == 1 ? archer : i % 2 ? infantry : french;
    const int32_t recno = unit_array.add(type);
    if (!recno) {
      failure = "the unit array is full";
      return false;
    }
    Unit& u = *unit_array[recno];
    u.ai_controlled = 1;
    u.position = polygon_centre(*area.polygon(1 + (i * 7919) % polygons));
    u.set_world(world);
    u.update_sector();
    if (leads) {
      u.make_leader();
      leader = recno;
    } else if (unit_array[leader]->nation_recno == u.nation_recno) {
      u.join_leader(static_cast<int16_t>(leader));
    }
  }
  // A tenth of them walk to a far place of the valley.
  int walking = 0;
  for (int32_t recno = 1; recno <= unit_array.size() && walking < UNITS / 10; ++recno) {
    Unit* u = unit_array[recno];
    if (!u || recno == player || recno % 10 != 3) continue;
    Walk w{recno, {u->position, polygon_centre(*area.polygon(1 + (recno * 104729) % polygons))}, 1};
    if (send(w)) {
      walks.push_back(w);
      ++walking;
    }
  }
  std::printf("unit_logic_bench: %d units, %d walking\n", unit_array.size(), walking);
  // Settle the bodies and the quotas before measuring.
  for (int f = 0; f < 30; ++f) {
    next_frame();
    unit_array.process();
    physis_sys.step();
  }
  scheduled_phase = unit_array.run_phase;
  return true;
}

int walking_now() {
  int walking = 0;
  for (int32_t recno = 1; recno <= unit_array.size(); ++recno)
    if (const Unit* u = unit_array[recno]; u && u->path.size() > 0) ++walking;
  return walking;
}

// Frames of the scheduler, with the (unit, phase) calls each made recorded; answers how many calls a
// frame made on the average.
double record_frames() {
  size_t made = 0;
  unit_array.run_phase = &record_phase;
  for (auto& frame : frames) {
    frame.clear();
    calls = &frame;
    next_frame();
    unit_array.process();
    physis_sys.step();
    made += frame.size();
  }
  unit_array.run_phase = scheduled_phase;
  return double(made) / RECORDED_FRAMES;
}

void BM_LogicPass(benchmark::State& state) {
  const double phases = record_frames();
  for (auto _ : state) {
    next_frame();
    unit_array.process();
    physis_sys.step();
    keep_walking(state);
  }
  state.counters["phases"] = phases;
  // What the pass ran over: the units by tier and those walking a path.
  int tiers[5] = {};
  for (int32_t recno = 1; recno <= unit_array.size(); ++recno)
    if (const Unit* u = unit_array[recno]) ++tiers[std::clamp<int32_t>(u->update_tier, 0, 4)];
  for (int t = 1; t <= 4; ++t) state.counters["tier" + std::to_string(t)] = tiers[t];
  state.counters["walking"] = walking_now();
}
BENCHMARK(BM_LogicPass)->Unit(benchmark::kMillisecond);

void BM_PlainPhaseLoop(benchmark::State& state) {
  const double phases = record_frames();
  size_t f = 0;
  for (auto _ : state) {
    next_frame();
    for (const auto& [unit, phase] : frames[f]) scheduled_phase(*unit, phase);
    f = (f + 1) % frames.size();
    physis_sys.step();
    keep_walking(state);
  }
  state.counters["walking"] = walking_now();
  state.counters["phases"] = phases;
}
BENCHMARK(BM_PlainPhaseLoop)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!prepare()) {
    std::fprintf(stderr, "unit_logic_bench: %s\n", failure.c_str());
    return 1;
  }
  const int result = run_with_ratios(argc, argv, 9, {{"scheduler", "BM_PlainPhaseLoop", "BM_LogicPass"}});
  // The world's arrays go before the resources their units hold; the program is not closed, since
  // closing writes its options into the data folder.
  battle.end(0);
  game.unload_world_arrays(0);
  std::fflush(stdout);
  std::_Exit(result);
}
