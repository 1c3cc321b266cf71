// A frame of the sample valley at 1024 x 768 through the camera manager's view camera, lit by the
// light system at noon, on the OpenGL backend (Mesa's software rasteriser when headless). The camera
// flies along the valley (the scenes stream around it before timing starts for each view), and the
// frame's time is split into culling (the scene's box tree and the front-to-back sort), terrain
// (the sector meshes: the frame drawn with and without them, the difference), objects (the rest of
// the world draw: the sky, scene objects, actors and sprites) and presenting (the swap, waiting for
// the rasteriser). Each draw ends with glFinish so that a part's time includes its rasterising.
//
// The baseline is plain OpenGL in a context and target of its own drawing the same eight views from
// the draws the device made for them (the same vertices, indices, textures, lights, fog and states)
// with hand-written programs; the program prints the ratio and fails when the two pictures differ
// (mean brightness, and pixel by pixel). Repetitions are interleaved. Run it from anywhere: it reads
// the sample data folder (TESS_DATA_DIR, else "data" beside it). Runs headless
// (SDL_VIDEODRIVER=offscreen); build a release tree for real numbers.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_arguments.h"
#include "bench/draw_capture.h"
#include "bench/frame_bench.h"
#include "bench/plain_replay.h"
#include "bench/ratio_reporter.h"
#include "engine3d/camera.h"
#include "engine3d/render_device.h"
#include "engine3d/scene.h"
#include "engine3d/scene_sector.h"
#include "engine3d/surface.h"
#include "engine3d/texture_array.h"
#include "flow/sys.h"
#include "flow/wiring.h"
#include "foundation/v3d_lib.h"
#include "game/config.h"
#include "platform/os/dynlib.h"
#include "world/camera_manager.h"
#include "world/light_system.h"
#include "world/world.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int WIDTH = 1024, HEIGHT = 768;
constexpr int VIEWS = 8;
// The frames of a run: twice over the views in a brief run.
const int FRAMES_PER_RUN = brief_run() ? 2 * VIEWS : 64;

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

World* world = nullptr;

// The last frame of each side, the same view: compared pixel by pixel when both ran.
std::vector<uint32_t> project_frame, plain_frame;

std::vector<uint32_t> read_frame(int width, int height) {
  std::vector<uint32_t> pixels(size_t(width) * size_t(height));
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

// Both frames hold the same picture: at most `share` of the pixels differ in a channel by more
// than `levels` (edges fall a little differently). Prints the comparison; true when either is missing.
bool same_frames(double share, int levels) {
  if (project_frame.empty() || plain_frame.empty()) return true;
  size_t differ = 0;
  for (size_t i = 0; i < project_frame.size(); ++i)
    for (int shift = 0; shift < 24; shift += 8) {
      const int a = int(project_frame[i] >> shift & 0xFF), b = int(plain_frame[i] >> shift & 0xFF);
      if (std::abs(a - b) > levels) {
        ++differ;
        break;
      }
    }
  const bool same = double(differ) <= share * double(project_frame.size());
  printf("pixels valley            %zu of %zu differ by more than %d levels: %s\n", differ,
         project_frame.size(), levels, same ? "same" : "DIFFERENT");
  return same;
}

// Eight views along the road, heading east and a little down, and then back.
CameraView view_at(uint64_t frame) {
  const int i = int(frame % VIEWS);
  CameraView v;
  v.target = D3DVECTOR{7000.0f + 2500.0f * float(i % 4), 15800.0f, 250.0f};
  v.heading = i < 4 ? 0.0f : 3.1415926f;
  v.pitch = 0.22f;
  v.distance = 1500.0f;
  return v;
}

bool ensure_world() {
  if (world) return true;
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  const char* bin = std::getenv("TESS_BIN_DIR");
  const std::string folder = bin ? std::string(bin) + "/" : executable_folder() + "../";
  if (!v3d_lib.is_loaded() && !v3d_lib.open(folder)) return false;
  const char* data = std::getenv("TESS_DATA_DIR");
  if (chdir(data ? data : (executable_folder() + "../data").c_str()) != 0) return false;
  wire_services();
  gpu_select_backend(GpuBackend::opengl);
  config.set_defaults();
  sys.fast_present = 1;
  if (!render_device.create(sys.video_options())) return false;
  texture_array.init(config.texture_detail);
  world = new World();
  world->init(1, "VALLEY\\VALLEY", "VALLEY\\VALLEY", nullptr);
  world->activate();
  main_camera.init();
  back_buffer.attach(render_device.back_surface);
  depth_buffer.attach(render_device.depth_surface);
  main_camera.set_viewport(&back_buffer, &depth_buffer, 0, 0, WIDTH - 1, HEIGHT - 1);
  camera_manager.world = world;
  camera_manager.init();
  // The activation lit the area at the calendar's time: noon for every run.
  light_system.apply_time(DayClock{720.0f, 0.0f, 1440.0f});
  return true;
}

void place(uint64_t frame) {
  const CameraView v = view_at(frame);
  world->update_visible_scenes_around(v.target);
  main_camera.set_view(v);
  main_camera.update_projection();
}

void BM_ValleyFrame(benchmark::State& state) {
  if (!ensure_world()) return state.SkipWithError("no OpenGL device or no sample data");
  for (uint64_t f = 0; f < VIEWS; ++f) {
    place(f);
    main_camera.render();
    render_device.present();
  }
  Scene& scene = *world->engine_scene();
  uint64_t frame = 0;
  double cull = 0, terrain = 0, objects = 0, present = 0, total = 0, sectors = 0;
  for (auto _ : state) {
    place(frame);
    // Culling alone.
    Clock::time_point t = Clock::now();
    int n = 0;
    SceneSector* const* list = scene.visible_sectors(main_camera, n);
    std::vector<SceneSector*> sorted(list, list + n);
    D3DVECTOR forward;
    matrix_get_z_axis(forward, main_camera.get_world_matrix());
    D3DXPLANE plane;
    plane_from_point_normal(plane, main_camera.eye_position(), forward);
    Scene::sort_sectors_by_plane(sorted.data(), n, plane);
    const double cull_s = seconds_since(t);
    sectors += n;
    // The whole frame, then its present. It comes first, so that it follows another view's drawing
    // as the baseline's frame does: the same view drawn just before runs faster.
    t = Clock::now();
    main_camera.render();
    glFinish();
    const double render_s = seconds_since(t);
    t = Clock::now();
    render_device.present();
    glFinish();
    const double present_s = seconds_since(t);
    // The world without the sector meshes: everything but the terrain.
    std::vector<SceneMesh*> meshes;
    for (int i = 1; i <= scene.sector_count(); ++i) {
      meshes.push_back(scene.sector(i)->mesh);
      scene.sector(i)->mesh = nullptr;
    }
    t = Clock::now();
    main_camera.render();
    glFinish();
    const double objects_s = seconds_since(t);
    for (int i = 1; i <= scene.sector_count(); ++i) scene.sector(i)->mesh = meshes[size_t(i - 1)];
    const double frame_s = render_s + present_s;
    state.SetIterationTime(frame_s);
    total += frame_s;
    cull += cull_s;
    objects += objects_s;
    terrain += render_s - objects_s;
    present += present_s;
    ++frame;
  }
  // The last view whole again for its pixels: the loop ended with the frame without the terrain.
  if (frame > 0) {
    place(frame - 1);
    main_camera.render();
    glFinish();
  }
  report_frame_pixels(state, read_frame_pixels(WIDTH, HEIGHT));
  project_frame = read_frame(WIDTH, HEIGHT);
  const double n = double(state.iterations());
  state.counters["fps"] = n / total;
  state.counters["cull_ms"] = cull / n * 1000;
  state.counters["terrain_ms"] = terrain / n * 1000;
  state.counters["objects_ms"] = objects / n * 1000;
  state.counters["present_ms"] = present / n * 1000;
  state.counters["sectors_drawn"] = sectors / n;
}
BENCHMARK(BM_ValleyFrame)->Iterations(FRAMES_PER_RUN)->UseManualTime()->Unit(benchmark::kMillisecond);

// The draws the device makes for view `frame`, taken while the frame is drawn through it.
CaptureDevice capture_view(uint64_t frame) {
  place(frame);
  CaptureDevice capture(render_device.device);
  GpuDevice* device = render_device.device;
  render_device.device = &capture;
  main_camera.render();
  render_device.device = device;
  render_device.present();
  return capture;
}

// Set when the baseline cannot draw the valley's frame (a draw it cannot read or has no program
// for): the program then fails, since the ratio would leave that work out.
std::string baseline_fault;

// The baseline's views, taken once: null when there is no plain context or a view cannot be drawn.
PlainReplay* plain_valley(std::string& fault) {
  static PlainReplay* const plain = new PlainReplay();
  static int state = 0;  // 0 not taken yet, 1 ready, -1 failed
  static std::string failed;
  if (state == 0) {
    state = -1;
    if (!plain->open(WIDTH, HEIGHT)) {
      failed = "no plain OpenGL context";
    } else {
      for (uint64_t v = 0; v < VIEWS && failed.empty(); ++v) {
        CaptureDevice c = capture_view(v);
        if (c.unreadable || !plain->add_view(c.draws, c.clear_colour))
          failed = baseline_fault = "a draw or texture the baseline cannot read";
      }
      // Every draw of the frame has its program: a draw left out would make the baseline cheaper.
      if (failed.empty() && plain->unsupported) {
        failed = "draws of a kind the baseline has no program for:";
        for (const auto& [why, n] : plain->unsupported_kinds)
          failed += " " + why + " (" + std::to_string(n) + ")";
        baseline_fault = failed;
      }
      if (failed.empty()) state = 1;
    }
  }
  fault = failed;
  return state == 1 ? plain : nullptr;
}

// The baseline: the same views drawn by plain OpenGL in a context and target of its own, from the
// device's own draws of them (the same vertices, indices, textures, lights, fog and states), with
// hand-written programs for the kinds of material the valley holds. The views are taken once; the
// scene's work (streaming, culling, sorting, the material states) is the project's side alone.
void BM_PlainGlBaseline(benchmark::State& state) {
  if (!ensure_world()) return state.SkipWithError("no OpenGL device or no sample data");
  std::string fault;
  PlainReplay* plain = plain_valley(fault);
  if (!plain) return state.SkipWithError(fault.c_str());
  SDL_GLContext device_context = SDL_GL_GetCurrentContext();
  SDL_Window* device_window = SDL_GL_GetCurrentWindow();
  plain->make_current();
  for (size_t v = 0; v < VIEWS; ++v) plain->draw_view(v);
  uint64_t frame = 0;
  double total = 0, draws = 0, primitives = 0;
  for (auto _ : state) {
    const size_t v = size_t(frame++ % VIEWS);
    const Clock::time_point t = Clock::now();
    primitives += double(plain->draw_view(v));
    const double s = seconds_since(t);
    state.SetIterationTime(s);
    total += s;
    draws += double(plain->draw_count(v));
  }
  report_frame_pixels(state, read_frame_pixels(WIDTH, HEIGHT));
  plain_frame = read_frame(WIDTH, HEIGHT);
  SDL_GL_MakeCurrent(device_window, device_context);
  const double n = double(state.iterations());
  state.counters["fps"] = n / total;
  state.counters["draws"] = draws / n;
  state.counters["triangles"] = primitives / n;
}
BENCHMARK(BM_PlainGlBaseline)->Iterations(FRAMES_PER_RUN)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args = bench_arguments(argc, argv, 5);
  int count = int(args.size());
  benchmark::Initialize(&count, args.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio("valley", "BM_PlainGlBaseline", "BM_ValleyFrame");
  bool same = reporter.same_pixels("valley", "BM_PlainGlBaseline", "BM_ValleyFrame", 0.01, 2.0);
  same = same_frames(0.01, 16) && same;
  if (!baseline_fault.empty())
    printf("baseline valley          cannot draw the frame: %s\n", baseline_fault.c_str());
  benchmark::Shutdown();
  if (world) {
    light_system.deinit();
    camera_manager.deinit();
    camera_manager.world = nullptr;
    main_camera.deinit();
    world->deinit();
    delete world;
  }
  back_buffer.release();
  depth_buffer.release();
  texture_array.deinit();
  render_device.release();
  return same && baseline_fault.empty() ? 0 : 1;
}
