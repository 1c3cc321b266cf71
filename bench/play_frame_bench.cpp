// The play frame as a new player first sees it: New Game's start of scenario 1 in the valley with
// its units, 1024 x 768 on the OpenGL backend (Mesa's software rasteriser when headless), the main
// loop's passes run as `Sys::run_frame` runs them, 33 ms of game time a frame, the fog settled as it
// is after the part's first half minute. The part opens on its scripted arrival scene (black wipes,
// camera flights, the heroes' lines): that is skipped with Escape as a player can, once the scene
// stands steady, and run until the camera is back behind the hero, so every figure is of the settled
// play view. Two cases: standing still after New Game, and busy: the
// soldiers around the hero walking to and fro and two soldiers of nations at war fighting beside
// him. Each run is 600 frames after a warm-up; per case it reports the frame's median and 99th
// percentile split into the logic pass (input, units, items, scripts, collision), the draw pass
// (the display pass with its rasterising) and the present. Offscreen nothing shows the picture, so the
// present puts it through no gamma pass (the front image takes the ramp when read back); in a window
// the present also draws that pass, which these figures leave out.
//
// Baselines in the same run, per case: plain OpenGL (bench/plain_replay.h) drawing the draws the
// device made for frames of the case, recorded from them (the same vertices, textures, lights and
// states), and a plain replay of the (unit, phase) calls the scheduler made in recorded frames,
// followed by the collision step. The program prints the frame against the baselines' sum and the
// draw pass against plain OpenGL, and fails when the pictures differ or a draw cannot be replayed.
//
// Goals, pinned to two cores (`taskset -c 2,3 build/release/bench/play_frame_bench`): median frame
// at most 33 ms, 99th percentile at most 50 ms, the frame within 1.15x of the baselines' sum, the
// draw pass at least 0.93 of plain OpenGL. Repetitions run in order (the busy case moves the units
// the idle case stands still). Run it from anywhere: it reads the sample data folder (TESS_DATA_DIR,
// else "data" beside it) and the vector-math library (TESS_BIN_DIR, else beside it); build a release
// tree for real numbers.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/draw_capture.h"
#include "bench/frame_bench.h"
#include "bench/plain_replay.h"
#include "bench/ratio_reporter.h"
#include "control/cut_scene_interface.h"
#include "control/player_controller.h"
#include "engine3d/frame_gate.h"
#include "engine3d/render_device.h"
#include "flow/battle.h"
#include "flow/game.h"
#include "flow/sys.h"
#include "flow/wiring.h"
#include "foundation/frame_clock.h"
#include "foundation/v3d_lib.h"
#include "game/config.h"
#include "game/game_date.h"
#include "game/profile_array.h"
#include "game/profiler.h"
#include "nations/nation_array.h"
#include "physics/physis_sys.h"
#include "platform/gpu/gpu_gl.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"
#include "world/camera_manager.h"
#include "world/weather_system.h"
#include "world/world.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int WIDTH = 1024, HEIGHT = 768;
constexpr uint32_t FRAME_MS = 33;
int warm_up_frames = 60;
// The frames of a run: 600, or 10 in a brief run (a minimum time under a tenth of a second given on
// the command line, as the test run gives), which also warms up and records fewer frames.
int frames_per_run = 600;
int recorded_frames = 200;  // the logic baseline's frames, replayed in turn
size_t recorded_views = 8;  // the draw baseline's frames, drawn in turn
int frames_between_views = 4;
// The arrival scene's frames, in ms: a brief run passes it in fewer, longer frames that keep its
// clock.
uint32_t scene_frame_ms = FRAME_MS;
constexpr float SOLDIER_RADIUS = 7000.0f;
constexpr float WALK = 1200.0f;

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

fs::path exe_dir() {
  return fs::read_symlink("/proc/self/exe").parent_path();
}

std::string failure;

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t k = std::min(v.size() - 1, size_t(std::ceil(p * double(v.size()))) - (p > 0 ? 1 : 0));
  return v[k];
}

bool skip_arrival_scene();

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
  // As the program starts, then New Game.
  game.start_calendar();
  config.init();
  cpu_usage.measure_cpu_clock();
  config.set_defaults();
  wire_services();
  sys.fast_present = 1;
  if (sys.init(nullptr) != 1) {
    failure = "the program does not start";
    return false;
  }
  game.init();
  game.load_resources();
  game.load_world_arrays();
  profile_array.deinit();
  profile_array.init(0);
  battle.start(1, 1, 0);
  if (!battle.enter_part()) {
    failure = "the sample scenario does not start: " + battle.error;
    return false;
  }
  sys.change_state(AppState::playing);
  sys.set_game_speed(1.0f);
  sys.active = 1;
  sys.inactive = 0;
  // The fog as it stands after the part's first half minute.
  for (int i = 0; i < 2000; ++i)
    camera_manager.ease_view_distance(50, game_info.day_clock().time, weather_system.is_active(0));
  return skip_arrival_scene();
}

// The passes of one frame, timed.
struct FrameTimes {
  double logic = 0, draw = 0, present = 0;
  double total() const { return logic + draw + present; }
};

FrameTimes run_frame(uint32_t ms = FRAME_MS) {
  FrameTimes t;
  Clock::time_point start = Clock::now();
  sys.display();
  glFinish();
  t.draw = seconds_since(start);
  start = Clock::now();
  sys.input();
  sys.advance_clocks(ms);
  sys.logic();
  ++frame_clock.logic_frames;
  t.logic = seconds_since(start);
  start = Clock::now();
  if (sys.frame_drawn) sys.present();
  glFinish();
  t.present = seconds_since(start);
  return t;
}

// The part's arrival scene skipped as a player skips it: it starts half a second into play; Escape
// once it stands steady (the wipes and flights take no key), then frames until it has ended
// through black and the camera is back behind the hero. A part without the scene goes on at once.
bool skip_arrival_scene() {
  const CutSceneInterface& scene = cut_scene_interface;
  for (int f = 0; f < 60 && !scene.is_active(); ++f) run_frame();
  if (!scene.is_active()) return true;
  for (int f = 0; f < 600 && scene.is_active() && scene.state != CutSceneInterface::RUNNING; ++f)
    run_frame(scene_frame_ms);
  if (scene.is_active()) {
    if (scene.state != CutSceneInterface::RUNNING) {
      failure = "the arrival scene never stands steady";
      return false;
    }
    for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
      SDL_Event e{};
      e.type = type;
      e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
      e.key.keysym.sym = SDLK_ESCAPE;
      SDL_PushEvent(&e);
      // The main loop reads the window's events before its input pass; the benchmark's frame does not.
      sys.poll();
      run_frame(scene_frame_ms);
    }
  }
  for (int f = 0; f < 600 && scene.is_active(); ++f) run_frame(scene_frame_ms);
  if (scene.is_active()) {
    failure = "the arrival scene does not end on Escape";
    return false;
  }
  // The script turns the camera behind the hero in the pass after the scene.
  for (int f = 0; f < 5; ++f) run_frame();
  return true;
}

// The busy case: the soldiers of the hero's nation around him (the village's) walking between two places, two
// soldiers fighting.
struct Walk {
  int32_t recno;
  D3DVECTOR ends[2];
  int to;
};
std::vector<Walk> walks;
std::vector<int32_t> fighters;
bool busy = false;

bool send(Walk& w) {
  Unit* u = unit_array[w.recno];
  const D3DVECTOR& to = w.ends[w.to];
  return u && u->move_to(to.x, to.y, to.z, 2000);
}

// Turns back the walkers that arrived (outside the timing when `state` is given).
void keep_walking(benchmark::State* state) {
  for (Walk& w : walks) {
    const Unit* u = unit_array[w.recno];
    if (!u || u->path.size() > 0) continue;
    if (state) state->PauseTiming();
    w.to ^= 1;
    send(w);
    if (state) state->ResumeTiming();
  }
}

int16_t type_named(const char* name) {
  const int32_t t = unit_res.find(name);
  return t > 0 ? int16_t(t) : int16_t(0);
}

bool make_busy() {
  if (busy) return true;
  busy = true;
  const Unit* hero = player_controller.hero();
  if (!hero) {
    failure = "New Game gives the player no hero";
    return false;
  }
  const D3DVECTOR at = hero->position;
  for (int32_t recno = 1; recno <= unit_array.size(); ++recno) {
    Unit* u = unit_array[recno];
    if (!u || u == hero || u->is_dead() || u->nation_recno != hero->nation_recno) continue;
    const float dx = u->position.x - at.x, dy = u->position.y - at.y;
    if (dx * dx + dy * dy > SOLDIER_RADIUS * SOLDIER_RADIUS) continue;
    const float a = float(recno) * 2.4f;
    Walk w{
        recno, {u->position, {u->position.x + WALK * std::cos(a), u->position.y + WALK * std::sin(a), 0}}, 1};
    if (send(w)) walks.push_back(w);
  }
  // Two soldiers of nations at war, beside the hero, left to their fighting.
  const int16_t english = type_named("ENGLISH_LIGHT_INFANTRY"), french = type_named("FRENCH_LIGHT_INFANTRY");
  if (!english || !french) {
    failure = "a sample soldier type is missing";
    return false;
  }
  World* world = hero->world;
  const int16_t sides[2] = {1, 2};
  for (int k = 0; k < 2; ++k) {
    const int16_t type = k == 0 ? english : french;
    const float offset = k == 0 ? 300.0f : 380.0f;
    const int32_t recno = unit_array.add(type);
    if (!recno) {
      failure = "the unit array is full";
      return false;
    }
    Unit& u = *unit_array[recno];
    u.ai_controlled = 1;
    u.nation_recno = sides[k];
    u.position = D3DVECTOR{at.x + offset, at.y + 200.0f, at.z};
    u.set_world(world);
    u.update_sector();
    fighters.push_back(recno);
  }
  const int a = unit_array[fighters[0]]->nation_recno, b = unit_array[fighters[1]]->nation_recno;
  if (a != b && nation_array[a] && nation_array[b])
    nation_array[a]->set_relation_status(b, RELATION_WAR, true);
  std::printf("play_frame_bench: %d units, %zu walking, fighters of nations %d and %d\n", unit_array.size(),
              walks.size(), a, b);
  return true;
}

// The state a case's benchmarks run in: the units made busy once for the busy case (the idle case
// runs first, in registration order), then a warm-up.
bool enter_case(bool want_busy) {
  static bool ready = prepare();
  if (!ready) return false;
  if (want_busy && !make_busy()) return false;
  for (int f = 0; f < warm_up_frames; ++f) {
    run_frame();
    keep_walking(nullptr);
  }
  return true;
}

// Medians of each benchmark's repetitions, for the ratios printed at the end, and the pixels of each
// side's last frame.
std::map<std::string, std::vector<double>> figures;
std::map<std::string, FramePixels> pixels;

void keep_pixels(benchmark::State& state, const std::string& name) {
  const FramePixels f = read_frame_pixels(WIDTH, HEIGHT);
  report_frame_pixels(state, f);
  pixels[name] = f;
}

void report(benchmark::State& state, const std::string& name, const std::vector<double>& frames) {
  const double median = percentile(frames, 0.5), p99 = percentile(frames, 0.99);
  state.counters["median_ms"] = median * 1000;
  state.counters["p99_ms"] = p99 * 1000;
  figures[name + ".median"].push_back(median);
  figures[name + ".p99"].push_back(p99);
}

void BM_PlayFrame(benchmark::State& state) {
  const bool want_busy = state.range(0) != 0;
  if (!enter_case(want_busy)) return state.SkipWithError(failure.c_str());
  std::vector<double> frames, logic, draw, present;
  int attacking = 0;
  const GpuGlStats gl_before = gpu_gl_stats(render_device.device);
  for (auto _ : state) {
    const FrameTimes t = run_frame();
    state.SetIterationTime(t.total());
    frames.push_back(t.total());
    logic.push_back(t.logic);
    draw.push_back(t.draw);
    present.push_back(t.present);
    keep_walking(&state);
    for (int32_t f : fighters)
      if (const Unit* u = unit_array[f]; u && u->is_attack_action()) ++attacking;
  }
  const std::string name = want_busy ? "busy" : "idle";
  report(state, name + ".frame", frames);
  for (const auto& [part, v] :
       {std::pair{"logic", &logic}, std::pair{"draw", &draw}, std::pair{"present", &present}}) {
    state.counters[std::string(part) + "_median_ms"] = percentile(*v, 0.5) * 1000;
    state.counters[std::string(part) + "_p99_ms"] = percentile(*v, 0.99) * 1000;
    figures[name + "." + part + ".median"].push_back(percentile(*v, 0.5));
  }
  const GpuGlStats gl_after = gpu_gl_stats(render_device.device);
  const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["front_copies"] = double(gl_after.front_copies - gl_before.front_copies) / n;
  state.counters["ramp_passes"] = double(gl_after.ramp_passes - gl_before.ramp_passes) / n;
  state.counters["state_calls"] = double(gl_after.state_calls - gl_before.state_calls) / n;
  state.counters["programs"] = double(gl_after.programs_built);
  state.counters["units"] = unit_array.size();
  state.counters["walking"] = double(walks.size());
  state.counters["attack_frames"] = attacking;
  keep_pixels(state, name + ".frame");
}

// The draw baseline's frames of each case, recorded once: null when they cannot be replayed.
std::string baseline_fault;
// The device's pixels of each recorded frame, per case: the baseline's picture of it is compared.
std::map<bool, std::vector<FramePixels>> recorded_pixels;

PlainReplay* plain_frames(bool want_busy) {
  static std::map<bool, PlainReplay*> replays;
  auto it = replays.find(want_busy);
  if (it != replays.end()) return it->second;
  PlainReplay* plain = new PlainReplay();
  replays[want_busy] = nullptr;
  if (!plain->open(WIDTH, HEIGHT)) {
    baseline_fault = "no plain OpenGL context";
    return nullptr;
  }
  for (size_t v = 0; v < recorded_views; ++v) {
    // A few frames apart, each drawn through the capture in front of the device.
    for (int f = 0; f < frames_between_views; ++f) {
      run_frame();
      keep_walking(nullptr);
    }
    CaptureDevice capture(render_device.device);
    GpuDevice* device = render_device.device;
    render_device.device = &capture;
    frame_gate.invalidate();
    sys.display();
    render_device.device = device;
    glFinish();
    recorded_pixels[want_busy].push_back(read_frame_pixels(WIDTH, HEIGHT));
    sys.present();
    if (capture.unreadable || !plain->add_view(capture.draws, capture.clear_colour)) {
      baseline_fault = "a draw or texture the baseline cannot read";
      return nullptr;
    }
  }
  if (plain->unsupported) {
    baseline_fault = "draws of a kind the baseline has no program for:";
    for (const auto& [why, n] : plain->unsupported_kinds)
      baseline_fault += " " + why + " (" + std::to_string(n) + ")";
    return nullptr;
  }
  replays[want_busy] = plain;
  return plain;
}

void BM_PlainGlDraw(benchmark::State& state) {
  const bool want_busy = state.range(0) != 0;
  if (!enter_case(want_busy)) return state.SkipWithError(failure.c_str());
  PlainReplay* plain = plain_frames(want_busy);
  if (!plain) return state.SkipWithError(baseline_fault.c_str());
  SDL_GLContext device_context = SDL_GL_GetCurrentContext();
  SDL_Window* device_window = SDL_GL_GetCurrentWindow();
  plain->make_current();
  for (size_t v = 0; v < recorded_views; ++v) plain->draw_view(v);
  std::vector<double> frames;
  size_t frame = 0;
  double draws = 0;
  for (auto _ : state) {
    const size_t v = frame++ % recorded_views;
    const Clock::time_point t = Clock::now();
    plain->draw_view(v);
    const double s = seconds_since(t);
    state.SetIterationTime(s);
    frames.push_back(s);
    draws += double(plain->draw_count(v));
  }
  keep_pixels(state, std::string(want_busy ? "busy" : "idle") + ".plain_draw");
  if (frame > 0)
    pixels[std::string(want_busy ? "busy" : "idle") + ".recorded"] =
        recorded_pixels[want_busy][(frame - 1) % recorded_views];
  SDL_GL_MakeCurrent(device_window, device_context);
  report(state, std::string(want_busy ? "busy" : "idle") + ".plain_draw", frames);
  state.counters["draws"] = draws / double(state.iterations());
}

// The logic baseline: the scheduler's (unit, phase) calls of recorded frames replayed in a plain loop,
// then the collision step.
using PhaseRunner = void (*)(Unit&, int);
PhaseRunner scheduled_phase = nullptr;
std::vector<std::pair<Unit*, int>>* calls = nullptr;

void record_phase(Unit& unit, int phase) {
  calls->emplace_back(&unit, phase);
  scheduled_phase(unit, phase);
}

void BM_PlainLogic(benchmark::State& state) {
  const bool want_busy = state.range(0) != 0;
  if (!enter_case(want_busy)) return state.SkipWithError(failure.c_str());
  std::vector<std::vector<std::pair<Unit*, int>>> recorded(static_cast<size_t>(recorded_frames));
  scheduled_phase = unit_array.run_phase;
  unit_array.run_phase = &record_phase;
  for (auto& f : recorded) {
    calls = &f;
    run_frame();
    keep_walking(nullptr);
  }
  unit_array.run_phase = scheduled_phase;
  std::vector<double> frames;
  size_t f = 0;
  for (auto _ : state) {
    sys.advance_clocks(FRAME_MS);
    const Clock::time_point t = Clock::now();
    for (const auto& [unit, phase] : recorded[f]) scheduled_phase(*unit, phase);
    physis_sys.step();
    const double s = seconds_since(t);
    f = (f + 1) % recorded.size();
    state.SetIterationTime(s);
    frames.push_back(s);
    keep_walking(&state);
  }
  report(state, std::string(want_busy ? "busy" : "idle") + ".plain_logic", frames);
}

double median_of(const std::string& key) {
  auto it = figures.find(key);
  return it == figures.end() ? 0.0 : percentile(it->second, 0.5);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--benchmark_min_time=", 21) == 0 && std::atof(argv[i] + 21) < 0.1) {
      frames_per_run = 10;
      warm_up_frames = 2;
      recorded_frames = 10;
      recorded_views = 2;
      frames_between_views = 2;
      scene_frame_ms = 4 * FRAME_MS;
    }
  // Each case's benchmarks together, the idle case first.
  for (int busy_case : {0, 1})
    for (auto [name, fn] :
         {std::pair{"BM_PlayFrame", &BM_PlayFrame}, std::pair{"BM_PlainGlDraw", &BM_PlainGlDraw},
          std::pair{"BM_PlainLogic", &BM_PlainLogic}})
      benchmark::RegisterBenchmark(name, fn)
          ->ArgName("busy")
          ->Arg(busy_case)
          ->Iterations(frames_per_run)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
  // The cases run in order: the busy case's walkers would spoil the idle case.
  static char in_order[] = "--benchmark_enable_random_interleaving=false";
  std::vector<char*> given(argv, argv + argc);
  given.insert(given.begin() + 1, in_order);
  std::vector<char*> args = bench_arguments(int(given.size()), given.data(), 3);
  int count = int(args.size());
  benchmark::Initialize(&count, args.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  bool same = true;
  for (const char* c : {"idle", "busy"}) {
    const std::string n = c;
    const double frame = median_of(n + ".frame.median"), p99 = median_of(n + ".frame.p99");
    if (frame <= 0) continue;
    printf("play %-5s frame median %.1f ms, p99 %.1f ms (logic %.1f, draw %.1f, present %.1f)\n", c,
           frame * 1000, p99 * 1000, median_of(n + ".logic.median") * 1000,
           median_of(n + ".draw.median") * 1000, median_of(n + ".present.median") * 1000);
    const double plain_draw = median_of(n + ".plain_draw.median"),
                 plain_logic = median_of(n + ".plain_logic.median");
    if (plain_draw > 0 && plain_logic > 0)
      printf("ratio %-5s plain draw + plain logic / frame = %.3f\n", c, (plain_draw + plain_logic) / frame);
    if (plain_draw > 0)
      printf("ratio %-5s plain draw / draw pass = %.3f\n", c, plain_draw / median_of(n + ".draw.median"));
    if (plain_logic > 0)
      printf("ratio %-5s plain logic / logic pass = %.3f\n", c, plain_logic / median_of(n + ".logic.median"));
    // The baseline's last frame against the device's picture of the same recorded frame.
    if (pixels.count(n + ".recorded") && pixels.count(n + ".plain_draw")) {
      const FramePixels a = pixels[n + ".plain_draw"], b = pixels[n + ".recorded"];
      const bool alike = a.lit > 0 && std::fabs(a.lit - b.lit) <= 0.02 * a.lit &&
                         std::fabs(a.brightness - b.brightness) <= 4.0;
      printf("pixels %-5s plain / frame: lit %.0f / %.0f, brightness %.1f / %.1f: %s\n", c, a.lit, b.lit,
             a.brightness, b.brightness, alike ? "same" : "DIFFERENT");
      same = same && alike;
    }
  }
  if (!baseline_fault.empty()) printf("baseline play cannot draw the frame: %s\n", baseline_fault.c_str());
  benchmark::Shutdown();
  // The world's arrays go before the resources their units hold; the program is not closed, since
  // closing writes its options into the data folder.
  battle.end(0);
  game.unload_world_arrays(0);
  std::fflush(stdout);
  std::_Exit(same && baseline_fault.empty() && failure.empty() ? 0 : 1);
}
