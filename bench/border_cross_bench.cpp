// A viewer crosses every scene border of the sample valley at twice the hero's running speed (660
// units a second), 33 ms a frame, along the three rows of scenes and between them, three passes,
// the first with an empty terrain cache. Each frame runs the camera manager's logic step, where
// scenes are built within the streaming budget and released, while the file reader's worker reads
// their files; between frames the benchmark waits as the main loop does (a millisecond, in which
// finished reads are handed over), untimed. Then the camera manager draws the frame, 1024 x 768 on
// the OpenGL backend offscreen (Mesa's software rasteriser when headless), and presents it; the draw
// reads nothing. Per pass it reports the largest frame's streaming work, the frames whose work
// passes 50 ms, and the mean work a frame, and the same for the main thread's processor time; the
// draw beside it: its largest frame in wall and processor time and its frames over 50 ms, and the
// state combinations first drawn in play. The first frame's load ends with the load screen's
// warm-up (CameraManager::warm_up_step, each step within the streaming budget where it can be),
// reported apart: its time, its steps (the longest, those over 4 ms), the resident memory it added
// and the combinations it drew. Mesa's disk
// cache of compiled shaders is kept in the benchmark's own folder, empty at the start. Goals:
// after the first pass no frame over 50 ms and at most 4 ms of work a frame; the first pass no
// frame over 100 ms of streaming, and no draw over 50 ms in any pass. A brief run (a minimum time
// under a tenth of a second on the command line, as the test run gives) draws every eighth frame
// of the first pass only, makes one warm pass, and follows the southern row only (two borders).
// It reads the sample data folder (TESS_DATA_DIR, else "data" beside it) and keeps its terrain
// cache in a folder of its own; build a release tree for real numbers.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine3d/camera.h"
#include "engine3d/render_device.h"
#include "engine3d/surface.h"
#include "engine3d/texture_array.h"
#include "flow/sys.h"
#include "flow/wiring.h"
#include "foundation/async_reader.h"
#include "foundation/frame_clock.h"
#include "foundation/v3d_lib.h"
#include "game/config.h"
#include "platform/gpu/gpu_gl.h"
#include "platform/os/dynlib.h"
#include "platform/os/os_completion.h"
#include "platform/os/os_time.h"
#include "world/camera_manager.h"
#include "world/cloud_layer.h"
#include "world/light_system.h"
#include "world/map_prop_types.h"
#include "world/world.h"
#include "world/world_imports.h"
#include "world/world_scene.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr float SPEED = 660.0f;  // units a second
constexpr uint32_t FRAME_MS = 33;
constexpr float SIDE = 30720.0f, SCENE = 10240.0f, MARGIN = 1000.0f;
constexpr int WIDTH = 1024, HEIGHT = 768;
// Every frame is drawn, or every eighth of the first pass in a brief run.
int draw_every = 1;
// The passes: the cold one, then warm ones.
int pass_count = 3;
// The rows of scenes the way follows.
int row_count = 3;

// The way: west to east along the southern row, north to the middle row, back west, north again,
// east along the northern row.
std::vector<D3DVECTOR> way() {
  std::vector<D3DVECTOR> corners;
  for (int row = 0; row < row_count; ++row) {
    const float y = SCENE * float(row) + SCENE / 2;
    const bool east = row % 2 == 0;
    corners.push_back(D3DVECTOR{east ? MARGIN : SIDE - MARGIN, y, 0});
    corners.push_back(D3DVECTOR{east ? SIDE - MARGIN : MARGIN, y, 0});
  }
  std::vector<D3DVECTOR> points;
  const float step = SPEED * float(FRAME_MS) / 1000.0f;
  for (size_t i = 0; i + 1 < corners.size(); ++i) {
    const D3DVECTOR a = corners[i], b = corners[i + 1];
    const float length = std::hypot(b.x - a.x, b.y - a.y);
    for (float d = 0; d < length; d += step)
      points.push_back(D3DVECTOR{a.x + (b.x - a.x) * d / length, a.y + (b.y - a.y) * d / length, 0});
  }
  points.push_back(corners.back());
  return points;
}

struct Pass {
  double largest_ms = 0, total_ms = 0, largest_cpu_ms = 0, longest_step_ms = 0;
  const char* longest_step = "";
  int over_4 = 0, over_50 = 0, over_100 = 0, cpu_over_4 = 0, frames = 0;
  double draw_largest_ms = 0, draw_largest_cpu_ms = 0, draw_total_ms = 0;
  double draw_largest_at[2] = {0, 0};
  int draw_over_50 = 0, draw_cpu_over_50 = 0, draws = 0;
  // Programs the device linked in the pass's draws, and in its largest one.
  uint64_t programs = 0, programs_in_largest = 0, programs_in_over_50 = 0;
  // State combinations first drawn in the pass's draws (the rasteriser builds code for each).
  uint64_t variants = 0, variants_in_largest = 0;
  // The warm-up behind the load screen: wall and processor time, and the combinations it drew.
  double warm_up_ms = 0, warm_up_cpu_ms = 0;
  // Its steps (the load screen is redrawn between them), the longest, those over 4 ms, and the
  // most resident memory it added.
  int warm_up_steps = 0, warm_up_over_4 = 0;
  double warm_up_longest_ms = 0, warm_up_resident_mb = 0;
  uint64_t warm_up_variants = 0;
  // The load steps by kind, and the frames whose work passed 4 ms of wall time.
  std::vector<WorldScene::LoadStepKind> step_kinds;
  struct SlowFrame {
    size_t index;
    float x, y;
    double ms, cpu_ms, step_ms;
    const char* step;
  };
  std::vector<SlowFrame> slow_frames;
};

// The calling thread's processor time: on a loaded machine the wall time of a frame also counts
// the time the thread waited for a processor.
double thread_cpu_ms() {
  return double(os::thread_cpu_us()) / 1000.0;
}

// The process's resident memory in megabytes.
double resident_mb() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void BM_BorderCrossing(benchmark::State& state) {
  const char* bin = std::getenv("TESS_BIN_DIR");
  const std::string folder = bin ? std::string(bin) + "/" : executable_folder() + "../";
  if (!v3d_lib.is_loaded() && !v3d_lib.open(folder)) return state.SkipWithError("no vector-math library");
  const char* data = std::getenv("TESS_DATA_DIR");
  if (chdir(data ? data : (executable_folder() + "../data").c_str()) != 0)
    return state.SkipWithError("no sample data");
  // A terrain cache of its own, empty for the first pass.
  const std::filesystem::path cache =
      std::filesystem::temp_directory_path() / ("tess_border_cross_" + std::to_string(getpid()));
  std::filesystem::remove_all(cache);
  setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  // Mesa's disk cache of compiled shaders in it too, so that the first pass builds every one.
  setenv("MESA_SHADER_CACHE_DIR", (cache / "mesa").c_str(), 1);
  wire_services();
  // The render device as the program makes it, offscreen.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  gpu_select_backend(GpuBackend::opengl);
  config.set_defaults();
  sys.fast_present = 1;
  if (!render_device.create(sys.video_options())) return state.SkipWithError("no OpenGL device");
  back_buffer.attach(render_device.back_surface);
  depth_buffer.attach(render_device.depth_surface);
  texture_array.init(config.texture_detail);
  // Only the streaming is timed: no load screen, and every map unit of a known type.
  world_imports.set_load_scenes = [](int32_t, int32_t) {};
  world_imports.set_load_stages = [](int32_t, int32_t) {};
  world_imports.show_load_progress = [] {};
  world_imports.find_unit_type = [](const char*) -> int16_t { return 1; };
  const std::vector<D3DVECTOR> points = way();
  async_reader.init();
  std::vector<Pass> passes;
  for (auto _ : state) {
    passes.clear();
    for (int p = 0; p < pass_count; ++p) {
      World world;
      world.init(1, "VALLEY\\VALLEY", nullptr, nullptr);
      world.activate();
      main_camera.init();
      main_camera.set_viewport(&back_buffer, &depth_buffer, 0, 0, WIDTH - 1, HEIGHT - 1);
      camera_manager.world = &world;
      camera_manager.init();
      frame_clock.real_ms = 1000;
      CameraView view = camera_manager.camera(camera_manager.mode()).get_saved();
      Pass pass;
      WorldScene::take_longest_load_step();
      WorldScene::take_load_step_kinds();
      for (size_t i = 0; i < points.size(); ++i) {
        view.target = points[i];
        camera_manager.camera(camera_manager.mode()).start(view, view, 0);
        frame_clock.real_ms += FRAME_MS;
        os::sleep_alertable(1);
        const Clock::time_point t = Clock::now();
        const double cpu_start = thread_cpu_ms();
        camera_manager.update();
        const double cpu = thread_cpu_ms() - cpu_start;
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t).count();
        // The first frame loads the scenes under the viewer behind the load screen.
        const char* step = "";
        const double step_ms = double(WorldScene::take_longest_load_step(&step)) / 1000.0;
        if (i == 0) {
          // The load screen ends with the warm-up.
          const GpuGlStats before = gpu_gl_stats(render_device.device);
          const Clock::time_point w = Clock::now();
          const double warm_cpu_start = thread_cpu_ms();
          const double resident_before = resident_mb();
          camera_manager.begin_warm_up();
          for (;;) {
            const Clock::time_point t0 = Clock::now();
            const bool more = camera_manager.warm_up_step(camera_manager.stream_budget_us);
            const double step_ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            if (!more) break;
            ++pass.warm_up_steps;
            pass.warm_up_over_4 += step_ms > 4.0;
            pass.warm_up_longest_ms = std::max(pass.warm_up_longest_ms, step_ms);
            pass.warm_up_resident_mb = std::max(pass.warm_up_resident_mb, resident_mb() - resident_before);
          }
          pass.warm_up_cpu_ms = thread_cpu_ms() - warm_cpu_start;
          pass.warm_up_ms = std::chrono::duration<double, std::milli>(Clock::now() - w).count();
          pass.warm_up_variants = gpu_gl_stats(render_device.device).variants_drawn - before.variants_drawn;
          WorldScene::take_longest_load_step();
          WorldScene::take_load_step_kinds();
          continue;
        }
        if (ms > 4.0) pass.slow_frames.push_back({i, points[i].x, points[i].y, ms, cpu, step_ms, step});
        if (step_ms > pass.longest_step_ms) {
          pass.longest_step_ms = step_ms;
          pass.longest_step = step;
        }
        pass.largest_ms = std::max(pass.largest_ms, ms);
        pass.total_ms += ms;
        pass.over_4 += ms > 4.0;
        pass.over_50 += ms > 50.0;
        pass.over_100 += ms > 100.0;
        pass.largest_cpu_ms = std::max(pass.largest_cpu_ms, cpu);
        pass.cpu_over_4 += cpu > 4.0;
        ++pass.frames;
        if (i % size_t(draw_every) != 0 || (draw_every > 1 && p > 0)) continue;
        const GpuGlStats stats_before = gpu_gl_stats(render_device.device);
        const Clock::time_point d = Clock::now();
        const double draw_cpu_start = thread_cpu_ms();
        camera_manager.draw();
        render_device.present();
        const double draw_cpu = thread_cpu_ms() - draw_cpu_start;
        const double draw_ms = std::chrono::duration<double, std::milli>(Clock::now() - d).count();
        const GpuGlStats stats_after = gpu_gl_stats(render_device.device);
        const uint64_t programs = stats_after.programs_built - stats_before.programs_built;
        const uint64_t variants = stats_after.variants_drawn - stats_before.variants_drawn;
        pass.programs += programs;
        pass.variants += variants;
        if (draw_ms > pass.draw_largest_ms) {
          pass.draw_largest_ms = draw_ms;
          pass.programs_in_largest = programs;
          pass.variants_in_largest = variants;
          pass.draw_largest_at[0] = points[i].x;
          pass.draw_largest_at[1] = points[i].y;
        }
        pass.draw_largest_cpu_ms = std::max(pass.draw_largest_cpu_ms, draw_cpu);
        if (draw_cpu > 50.0) {
          ++pass.draw_cpu_over_50;
          pass.programs_in_over_50 += programs;
        }
        pass.draw_over_50 += draw_ms > 50.0;
        pass.draw_total_ms += draw_ms;
        ++pass.draws;
      }
      pass.step_kinds = WorldScene::take_load_step_kinds();
      camera_manager.deinit();
      camera_manager.world = nullptr;
      main_camera.deinit();
      world.deinit();
      passes.push_back(pass);
    }
  }
  async_reader.shutdown();
  // The map props' models and the cloud layer hold textures: they go before the textures do.
  light_system.deinit();
  free_prop_types();
  cloud_layer.free();
  for (uint32_t s = 0; s < 8; ++s) render_device.device->set_texture(s, nullptr);
  texture_array.deinit();
  depth_buffer.release();
  back_buffer.release();
  render_device.release();
  std::filesystem::remove_all(cache);
  for (size_t p = 0; p < passes.size(); ++p) {
    const Pass& s = passes[p];
    const std::string n = "pass" + std::to_string(p + 1) + "_";
    state.counters[n + "largest_ms"] = s.largest_ms;
    state.counters[n + "over_4ms"] = s.over_4;
    state.counters[n + "largest_cpu_ms"] = s.largest_cpu_ms;
    state.counters[n + "over_50ms"] = s.over_50;
    state.counters[n + "mean_ms"] = s.frames ? s.total_ms / s.frames : 0.0;
    state.counters[n + "longest_step_ms"] = s.longest_step_ms;
    state.counters[n + "draw_largest_ms"] = s.draw_largest_ms;
    state.counters[n + "draw_largest_cpu_ms"] = s.draw_largest_cpu_ms;
    state.counters[n + "draw_over_50ms"] = s.draw_over_50;
    state.counters[n + "draw_cpu_over_50ms"] = s.draw_cpu_over_50;
    state.counters[n + "warm_up_ms"] = s.warm_up_ms;
    std::printf(
        "pass %zu load screen warm-up: %.1f ms (processor %.1f ms), %llu state combinations first drawn; "
        "%llu first drawn in play, %llu in the largest draw\n",
        p + 1, s.warm_up_ms, s.warm_up_cpu_ms, static_cast<unsigned long long>(s.warm_up_variants),
        static_cast<unsigned long long>(s.variants), static_cast<unsigned long long>(s.variants_in_largest));
    std::printf(
        "pass %zu warm-up steps: %d, longest %.1f ms, %d over 4 ms; resident memory up to %.1f MB more\n",
        p + 1, s.warm_up_steps, s.warm_up_longest_ms, s.warm_up_over_4, s.warm_up_resident_mb);
    std::printf(
        "pass %zu%s: %d frames, largest %.1f ms, %d over 4 ms, %d over 50 ms, %d over 100 ms, mean %.3f ms "
        "a frame; processor time: largest %.1f ms, %d over 4 ms; longest load step %.1f ms (%s)\n",
        p + 1, p == 0 ? " (cold terrain cache)" : "", s.frames, s.largest_ms, s.over_4, s.over_50, s.over_100,
        s.frames ? s.total_ms / s.frames : 0.0, s.largest_cpu_ms, s.cpu_over_4, s.longest_step_ms,
        s.longest_step);
    std::printf(
        "pass %zu draw: %d frames drawn, largest %.1f ms (at x %.0f y %.0f, %llu programs linked in it), %d "
        "over 50 "
        "ms, mean %.2f ms; processor time: largest %.1f ms, %d over 50 ms (%llu programs linked in them); "
        "%llu "
        "programs linked in the pass\n",
        p + 1, s.draws, s.draw_largest_ms, s.draw_largest_at[0], s.draw_largest_at[1],
        static_cast<unsigned long long>(s.programs_in_largest), s.draw_over_50,
        s.draws ? s.draw_total_ms / s.draws : 0.0, s.draw_largest_cpu_ms, s.draw_cpu_over_50,
        static_cast<unsigned long long>(s.programs_in_over_50), static_cast<unsigned long long>(s.programs));
    for (const WorldScene::LoadStepKind& k : s.step_kinds)
      std::printf("pass %zu step %-20s %6d steps, longest %.2f ms (processor %.2f ms), %d over 4 ms\n", p + 1,
                  k.name, k.count, double(k.longest_us) / 1000.0, double(k.longest_cpu_us) / 1000.0,
                  k.over_4ms);
    for (const Pass::SlowFrame& f : s.slow_frames)
      std::printf(
          "pass %zu frame %zu at x %.0f y %.0f: %.1f ms (processor %.1f ms), longest step %.2f ms (%s)\n",
          p + 1, f.index, double(f.x), double(f.y), f.ms, f.cpu_ms, f.step_ms, f.step);
  }
}
BENCHMARK(BM_BorderCrossing)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--benchmark_min_time=", 21) == 0 && std::atof(argv[i] + 21) < 0.1) {
      draw_every = 8;
      pass_count = 2;
      row_count = 1;
    }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
