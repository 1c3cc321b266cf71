// Loading the sample texture tree through the texture manager, at once and in the background.
// Reports bytes per second and seconds per megabyte of texture files (recording device: reading,
// decoding and filling the textures, no GPU upload).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine3d/render_device.h"
#include "engine3d/tex_dir.h"
#include "engine3d/texture.h"
#include "engine3d/texture_array.h"
#include "foundation/async_reader.h"
#include "platform/gpu/gpu_recording.h"
#include "platform/os/os_path.h"

namespace {

namespace fs = std::filesystem;

// TESS_DATA_DIR wins when set; otherwise an executable at /x/bin/bench gives /x/data.
fs::path data_dir() {
  if (const char* env = std::getenv("TESS_DATA_DIR")) return env;
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "data";
}

struct Tree {
  std::vector<std::pair<std::string, int>> names;  // name and kind
  // Total file size of one pass over the names, not of the whole run.
  double bytes = 0;
};

// Every texture name the index knows, once, with the kind its file holds.
Tree list_tree() {
  Tree tree;
  for (int32_t g = 0; g < tex_dir.group_count; ++g) {
    const TexGroup& group = tex_dir.groups[g];
    for (int32_t i = 0; i < group.file_count; ++i) {
      // A group with an empty name adds no prefix, so its files go by their bare names.
      std::string name =
          group.name[0] ? std::string(group.name) + "\\" + group.files[i].name : group.files[i].name;
      const char* path = tex_dir.find(name.c_str());
      // A name the index cannot resolve is left out of both the byte total and the list, so the
      // two stay in step.
      if (!path) continue;
      const std::string native = os::Path::data(path).native();
      tree.bytes += double(fs::file_size(native));
      tree.names.emplace_back(name, name.find("_cube") != std::string::npos ? 2 : 1);
    }
  }
  return tree;
}

class Setup {
 public:
  Setup() {
    fs::current_path(data_dir());
    gpu_recorder.reset();
    d3d_ = gpu_create_recording_direct3d();
    GpuPresentParams params;
    params.back_buffer_width = 1024;
    params.back_buffer_height = 768;
    params.back_buffer_format = D3DFMT_X8R8G8B8;
    params.back_buffer_count = 1;
    d3d_->create_device(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &dev_);
    render_device.device = dev_;
  }
  // The textures go while the device is still set, then the global pointer is cleared before the
  // device it refers to is released.
  ~Setup() {
    texture_array.deinit();
    render_device.device = nullptr;
    if (dev_) dev_->release();
    if (d3d_) d3d_->release();
  }

 private:
  GpuDirect3D* d3d_ = nullptr;
  GpuDevice* dev_ = nullptr;
};

// Setup is declared first so that it is destroyed last. Listing the tree and reading file sizes
// happen before the timed loop.
void load_tree(benchmark::State& state, bool background) {
  Setup setup;
  if (background) async_reader.init();
  texture_array.init(1);
  const Tree tree = list_tree();
  for (auto _ : state) {
    texture_array.init(1);
    texture_array.keep_cache = 0;
    std::vector<Texture*> loaded;
    for (const auto& [name, kind] : tree.names)
      loaded.push_back(texture_array.get_texture(name.c_str(), kind, background ? 1 : 0));
    // The wait is inside the timed loop, so a background pass counts the finished loads and not
    // just the requests.
    if (background) texture_array.wait_loads();
    for (Texture* t : loaded) texture_array.release(t);
    benchmark::DoNotOptimize(loaded.data());
  }
  texture_array.deinit();
  if (background) async_reader.shutdown();
  state.SetBytesProcessed(int64_t(tree.bytes) * int64_t(state.iterations()));
  state.counters["files"] = double(tree.names.size());
  // The rate flag multiplies by the iterations and divides by the time, and kInvert turns the
  // result over: 50 MB at 0.5 s a pass is 100 MB/s, shown as 0.01 s per MB.
  state.counters["s_per_MB"] = benchmark::Counter(
      tree.bytes / 1e6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_LoadTextureTreeAtOnce(benchmark::State& state) {
  load_tree(state, false);
}
void BM_LoadTextureTreeInBackground(benchmark::State& state) {
  load_tree(state, true);
}

// Rates are taken from wall-clock time, since the main thread's CPU time would miss work done on
// other threads.
BENCHMARK(BM_LoadTextureTreeAtOnce)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadTextureTreeInBackground)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
