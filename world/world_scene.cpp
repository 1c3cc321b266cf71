#include "world/world_scene.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>

#include "engine3d/scene.h"
#include "engine3d/scene_actor.h"
#include "engine3d/scene_sector.h"
#include "foundation/async_reader.h"
#include "foundation/error_reporter.h"
#include "foundation/file_mem.h"
#include "foundation/file_txt.h"
#include "foundation/misc.h"
#include "foundation/reslx.h"
#include "game/trigger_system.h"
#include "physics/path_space.h"
#include "physics/physis_sys.h"
#include "physics/track_res.h"
#include "platform/os/os_completion.h"
#include "platform/os/os_path.h"
#include "platform/os/os_time.h"
#include "world/dynamic_grass.h"
#include "world/follow_camera.h"
#include "world/terrain.h"
#include "world/water_array.h"
#include "world/weather_system.h"
#include "world/world.h"
#include "world/world_imports.h"
#include "world/world_record.h"

std::vector<GridBlock> grid_blocks;

namespace {

// The walk area in `file`; null when the file does not exist. A damaged file is fatal naming it.
PathSpace* load_walk_area(const char* file) {
  auto space = std::make_unique<PathSpace>();
  if (!space->load(file)) return nullptr;
  return space.release();
}

// Work on a thread of its own that touches only what it was given; the main thread takes its
// results once it no longer runs. Where no thread can be made the work runs at once. Dropping it
// waits for the thread.
class SceneWork {
 public:
  SceneWork() = default;
  SceneWork(const SceneWork&) = delete;
  SceneWork& operator=(const SceneWork&) = delete;
  ~SceneWork() { join(); }

  void start(std::function<void()> work) {
    join();
    started_ = true;
    finished_.store(false, std::memory_order_relaxed);
    try {
      thread_ = std::thread([this, work] {
        work();
        finished_.store(true, std::memory_order_release);
      });
    } catch (const std::system_error&) {
      work();
      finished_.store(true, std::memory_order_release);
    }
  }
  bool started() const { return started_; }
  bool running() const { return started_ && !finished_.load(std::memory_order_acquire); }
  void join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
  std::atomic<bool> finished_{false};
  bool started_ = false;
};

void copy_name(char* out, size_t size, const char* text) {
  size_t n = 0;
  if (text)
    while (n + 1 < size && text[n]) ++n;
  if (n) std::memcpy(out, text, n);
  out[n] = 0;
}

// A pack entry as text; a missing entry is fatal naming the pack.
bool read_entry(Reslx& pack, const std::string& pack_file, const std::string& entry,
                std::vector<uint8_t>& out, bool required) {
  const int i = pack.find(entry.c_str());
  if (!i) {
    if (required)
      error_reporter.fatal("Error reading file %s: it has no entry %s.", pack_file.c_str(), entry.c_str());
    return false;
  }
  const uint8_t* data = pack.load(i);
  const uint32_t size = pack.size(i);
  if (!data && size) {
    error_reporter.fatal("Error reading file %s: its entry %s cannot be read.", pack_file.c_str(),
                         entry.c_str());
    return false;
  }
  out.assign(data, data + size);
  return true;
}

}  // namespace

WorldImports world_imports;

WorldScene::WorldScene() {
  static int32_t last_owner = 0;
  portal_owner_ = ++last_owner;
}

WorldScene::~WorldScene() {
  release();
  free_files();
  // The items and item stacks listed here may outlive the scene (a world freed before the items):
  // each is told that it stands in no scene now.
  remove_all_stacks();
  remove_all_items();
  for (SectorRecord& s : sectors_) s.sector = nullptr;
  sectors_.clear();
}

std::string WorldScene::pack_name() const {
  std::string prefix = owner ? owner->directory_prefix() : std::string();
  if (!prefix.empty()) prefix.pop_back();
  // A world name without a directory gives "MAP\.res".
  std::string path = prefix.empty() ? std::string("MAP\\.res") : "MAP\\" + prefix + "\\" + prefix + ".res";
  check_map_name(path, path.c_str());
  return path;
}

std::string WorldScene::file_name(const char* ext) const {
  std::string path = "MAP\\" + (owner ? owner->directory_prefix() : std::string()) + name + ext;
  check_map_name(path, path.c_str());
  return path;
}

void WorldScene::init(const char* scene_name, const BBox& scene_box, int32_t x, int32_t y) {
  copy_name(name, sizeof(name), scene_name);
  box = scene_box;
  origin_x = x;
  origin_y = y;
  // Every file name of the scene is checked once here, before anything is read.
  file_name(".PFD");
  const std::string pack_file = pack_name();
  Reslx pack(pack_file.c_str(), 0, 0);
  std::vector<uint8_t> entry;
  read_entry(pack, pack_file, std::string(name) + "_STG", entry, true);
  if (const int i = pack.find((std::string(name) + "_STG").c_str())) {
    stg_offset_ = pack.entry(i)->offset;
    stg_size_ = pack.size(i);
  }
  {
    FileTxt text(entry.data(), static_cast<uint32_t>(entry.size()));
    read_objects(text, 0);
  }
  read_entry(pack, pack_file, std::string(name) + "_UNI", entry, true);
  {
    FileTxt text(entry.data(), static_cast<uint32_t>(entry.size()));
    read_units(text, pack_file + ", entry " + name + "_UNI");
  }
  if (read_entry(pack, pack_file, std::string(name) + "_PLA", entry, false)) {
    FileTxt text(entry.data(), static_cast<uint32_t>(entry.size()));
    read_places(text, pack_file + ", entry " + name + "_PLA");
  }
  state = UNLOADED;
}

// A load under way: the file reads queued at its start and the step it is at.
struct SceneLoad {
  enum Step : uint8_t {
    WALK_AREAS,
    TRACKS,
    SECTORS,
    GROUND,
    GROUND_CACHE,
    GROUND_RECORDS,
    GROUND_MATERIALS,
    OBJECTS,
    PORTALS,
    SHOW_OBJECTS,
    DONE
  };

  // One file of the load, read by the file reader's worker. A file that did not exist when the
  // load began is not read (its step does what it did without it); a read that failed is read
  // again at its step, where a fault is reported as it always is.
  struct Read {
    std::string file;
    AsyncReadRequest request;
    bool queued = false;

    void start(const std::string& name, int32_t offset = 0, int32_t size = -1) {
      file = name;
      if (!Misc::file_exists(name.c_str())) return;
      request.set_path(name.c_str());
      request.submit(nullptr, offset, size);
      queued = true;
    }
    // A file outside the data folder, read only when it is there.
    void start_host(const std::string& path) {
      file = path;
      if (!request.set_host_path(path.c_str())) return;
      request.submit(nullptr, 0, -1);
      queued = true;
    }
    // A request the reader withdrew (it was shut down) counts as arrived, unread.
    bool arrived() const { return !queued || request.is_done() || request.state == AsyncReadRequest::IDLE; }
    // The bytes read, null when the file is to be read at its step.
    const uint8_t* bytes() const {
      return queued && request.is_done() && request.succeeded() ? static_cast<const uint8_t*>(request.buffer)
                                                                : nullptr;
    }
    size_t size() const { return size_t(request.bytes_read > 0 ? request.bytes_read : 0); }
    void done() {
      request.cancel();
      queued = false;
    }
  };

  // What each kind of step (a ground build's pieces by their phase) took the last time it ran, in
  // microseconds.
  static inline int64_t last_cost_us[DONE + terrain::GroundBuild::PHASES] = {};
  // The longest step of a budgeted load since it was last asked for, and its kind.
  static inline int64_t longest_us = 0;
  static inline int longest_kind = 0;
  static inline WorldScene::LoadStepKind kinds[DONE + terrain::GroundBuild::PHASES] = {};
  static constexpr const char* KIND_NAMES[DONE + terrain::GroundBuild::PHASES] = {
      "walk areas",          "tracks",           "sectors",        "ground",        "ground cache",
      "ground cache record", "ground materials", "object",         "anti-portals",  "shown objects",
      "ground sector",       "ground lattice",   "lattice blocks", "ground blocks", "ground sector mesh",
      "ground sector end",   "ground end"};

  // A walk area read on a thread of its own, or the error that refused its file.
  struct WalkArea {
    std::unique_ptr<PathSpace> space;
    std::string error;
    bool parsed = false;
  };

  ~SceneLoad() {
    // The threads end before the reads whose buffers they use go.
    walk_work.join();
    grid_work.join();
    materials_work.join();
    if (cache_write.started()) {
      cache_write.join();
      os::Path::forget_listings();
    }
  }

  uint8_t step = WALK_AREAS;
  bool progress = true;
  Read walk, second_walk, track, stg, grid, portals, cache_read;
  // The walk areas (.PFD and m.PFD) built from their bytes off the main thread.
  WalkArea walk_areas[2];
  SceneWork walk_work;
  // The grid of a ground to be built, decoded off the main thread.
  DecodedGrid decoded_grid;
  SceneWork grid_work;
  // Its cells once taken, for the build that starts in the next step.
  std::vector<GridCell> cells;
  bool grid_taken = false;
  // The ground materials of a ground from its cache, decoded off the main thread.
  GroundMaterialGrid materials;
  SceneWork materials_work;
  // A built ground's cache, joined from its pieces and written off the main thread.
  std::vector<std::vector<uint8_t>> cache_pieces;
  std::vector<uint8_t> cache_bytes;
  SceneWork cache_write;
  std::vector<uint8_t> stg_bytes;
  // The ground from its cache, one sector's mesh a step, or built in steps.
  terrain::CacheLoad cache;
  bool from_cache = false;
  bool cache_checked = false;  // the cache looked for, and queued when there is one
  std::unique_ptr<terrain::GroundBuild> ground;
  // The scene's objects, one a step, and the item types they hold until the last.
  std::unique_ptr<FileTxt> objects;
  std::vector<int16_t> models;

  // Whether the step's file is still being read.
  bool waiting() const {
    switch (step) {
      case WALK_AREAS:
        return !walk.arrived() || !second_walk.arrived() || walk_work.running();
      case TRACKS:
        return !track.arrived();
      case SECTORS:
        return !stg.arrived();
      case GROUND:
        return !grid.arrived();
      case GROUND_CACHE:
        return !cache_read.arrived() || grid_work.running();
      case GROUND_MATERIALS:
        return materials_work.running();
      case PORTALS:
        return !portals.arrived();
      case SHOW_OBJECTS:
        return cache_write.running();
      default:
        return false;
    }
  }
};

void WorldScene::load(const BBox* boxes, int n) {
  begin_load(boxes, n);
  continue_load(-1);
}

void WorldScene::begin_load(const BBox* /*boxes*/, int /*n*/) {
  // The load screen counts three stages: the files, the map items, the units and item stacks.
  world_imports.set_load_stages(3, 0);
  if (state != UNLOADED || loading_) return;
  // What an earlier release left to free goes before the scene is made again.
  continue_release(-1);
  state = LOADED;
  loading_ = std::make_unique<SceneLoad>();
  SceneLoad& job = *loading_;
  job.progress = !owner || owner->show_progress;
  world_imports.set_load_stages(3, 1);
  if (job.progress) world_imports.show_load_progress();
  // Every file of the scene is queued at once; the worker reads them in this order.
  job.walk.start(file_name(".PFD"));
  job.second_walk.start(file_name("m.PFD"));
  job.track.start(file_name(".trk"));
  job.stg.start(pack_name(), int32_t(stg_offset_), int32_t(stg_size_));
  job.grid.start(file_name(".GRI"));
  job.portals.start(file_name(".POR"));
}

int WorldScene::continue_load(int64_t budget_us) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point until = Clock::now() + std::chrono::microseconds(budget_us < 0 ? 0 : budget_us);
  bool first = true;
  while (loading_) {
    SceneLoad& job = *loading_;
    start_ground_cache_read(job);
    start_walk_areas(job);
    if (job.waiting()) {
      // A load waits for its file, a budgeted one while its budget lasts (a wait of a millisecond
      // never runs past it); the reader hands finished reads over in this wait.
      if (budget_us >= 0 && Clock::now() + std::chrono::milliseconds(1) > until) return 0;
      os::sleep_alertable(1);
      continue;
    }
    // Past the first step of a call, a step that took longer the last time than the budget has
    // left, though no longer than a whole budget, waits for the next call. The pieces of a ground
    // build are told apart by their phase.
    const int kind = job.step == SceneLoad::GROUND_RECORDS && job.ground
                         ? SceneLoad::DONE + job.ground->phase()
                         : job.step;
    const Clock::time_point started = Clock::now();
    const int64_t cpu_started = budget_us >= 0 ? os::thread_cpu_us() : 0;
    const int64_t expected_us = SceneLoad::last_cost_us[kind];
    if (budget_us >= 0 && !first && expected_us <= budget_us &&
        started + std::chrono::microseconds(expected_us) > until)
      return 0;
    first = false;
    bool step_done = true;
    switch (job.step) {
      case SceneLoad::WALK_AREAS:
        load_walk_areas(job);
        break;
      case SceneLoad::TRACKS:
        load_tracks(job);
        make_follow_camera();
        break;
      case SceneLoad::SECTORS:
        load_sectors(job);
        break;
      case SceneLoad::GROUND:
        load_ground_step(job);
        break;
      case SceneLoad::GROUND_CACHE:
        // A ground built from a grid decoded off the main thread takes the grid in one step and
        // starts its build in the next.
        load_ground_cache(job);
        step_done = !job.grid_taken;
        break;
      case SceneLoad::GROUND_RECORDS:
        if (job.from_cache)
          step_done = !read_ground_cache_record(job.cache, budget_us >= 0 ? ground_piece_work : 0);
        else if (job.ground)
          step_done = !job.ground->step();
        break;
      case SceneLoad::GROUND_MATERIALS:
        if (job.from_cache) take_decoded_ground_materials(job);
        if (job.ground) start_ground_cache_write(job);
        job.ground.reset();
        job.grid.done();
        job.cache = terrain::CacheLoad();
        job.cache_read.done();
        break;
      case SceneLoad::OBJECTS:
        step_done = load_objects(job);
        break;
      case SceneLoad::PORTALS:
        load_portals(job);
        break;
      case SceneLoad::SHOW_OBJECTS:
        show_objects(job);
        break;
      default:
        break;
    }
    const int64_t cost =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started).count();
    SceneLoad::last_cost_us[kind] = cost;
    if (budget_us >= 0) {
      if (cost > SceneLoad::longest_us) {
        SceneLoad::longest_us = cost;
        SceneLoad::longest_kind = kind;
      }
      LoadStepKind& k = SceneLoad::kinds[kind];
      ++k.count;
      k.over_4ms += cost > 4000;
      k.longest_us = std::max(k.longest_us, cost);
      k.longest_cpu_us = std::max(k.longest_cpu_us, os::thread_cpu_us() - cpu_started);
    }
    pump_music();
    if (step_done && ++job.step >= SceneLoad::DONE) {
      end_load();
      return 1;
    }
    if (budget_us >= 0 && Clock::now() >= until) return 0;
  }
  return 1;
}

int64_t WorldScene::take_longest_load_step(const char** kind) {
  const int64_t us = SceneLoad::longest_us;
  if (kind) *kind = SceneLoad::KIND_NAMES[SceneLoad::longest_kind];
  SceneLoad::longest_us = 0;
  SceneLoad::longest_kind = 0;
  return us;
}

std::vector<WorldScene::LoadStepKind> WorldScene::take_load_step_kinds() {
  std::vector<LoadStepKind> out;
  for (size_t i = 0; i < std::size(SceneLoad::kinds); ++i) {
    LoadStepKind& k = SceneLoad::kinds[i];
    if (k.count) {
      k.name = SceneLoad::KIND_NAMES[i];
      out.push_back(k);
    }
    k = LoadStepKind();
  }
  return out;
}

void WorldScene::end_load() {
  loading_.reset();
}

void WorldScene::load_walk_areas(SceneLoad& job) {
  // The walk areas: the .PFD, and the m.PFD when there is one (else the second is the first).
  job.walk_work.join();
  const auto take = [](SceneLoad::Read& read, SceneLoad::WalkArea& built) -> PathSpace* {
    if (!read.queued) return nullptr;
    PathSpace* space = nullptr;
    if (built.parsed) {
      // A damaged file is reported here, on the main thread, as a whole read reports it.
      if (!built.error.empty()) {
        error_reporter.fatal("%s", built.error.c_str());
        std::abort();
      }
      space = built.space.release();
    } else if (const uint8_t* data = read.bytes()) {
      auto made = std::make_unique<PathSpace>();
      made->read(data, read.size(), read.file.c_str());
      space = made.release();
    } else {
      space = load_walk_area(read.file.c_str());
    }
    read.done();
    return space;
  };
  path_space_1 = take(job.walk, job.walk_areas[0]);
  path_space_2 = take(job.second_walk, job.walk_areas[1]);
  if (!path_space_2) path_space_2 = path_space_1;
  if (path_space_1 || path_space_2) {
    const float walk_box[6] = {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z};
    physis_sys.attach_path_spaces(path_space_1 ? path_space_1 : path_space_2, path_space_2, origin_x,
                                  origin_y, walk_box, job.walk.file.c_str());
  }
}

void WorldScene::start_walk_areas(SceneLoad& job) {
  // Once both walk-area files are in, they are built on a thread of their own; each stays apart
  // from the world until its step takes it.
  if (job.walk_work.started() || job.step > SceneLoad::WALK_AREAS || !job.walk.arrived() ||
      !job.second_walk.arrived())
    return;
  struct Input {
    const uint8_t* data;
    size_t size;
    const char* file;
    SceneLoad::WalkArea* out;
  };
  std::vector<Input> inputs;
  SceneLoad::Read* reads[2] = {&job.walk, &job.second_walk};
  for (int i = 0; i < 2; ++i)
    if (const uint8_t* data = reads[i]->bytes())
      inputs.push_back({data, reads[i]->size(), reads[i]->file.c_str(), &job.walk_areas[i]});
  if (inputs.empty()) return;
  for (const Input& in : inputs) in.out->parsed = true;
  job.walk_work.start([inputs] {
    for (const Input& in : inputs) {
      in.out->space = std::make_unique<PathSpace>();
      if (!in.out->space->read_checked(in.data, in.size, in.file, in.out->error)) in.out->space.reset();
    }
  });
}

void WorldScene::load_tracks(SceneLoad& job) {
  // The track graph (.trk), in world coordinates from the scene's origin.
  SceneLoad::Read& read = job.track;
  if (!read.queued) return;
  track_res = new TrackRes();
  track_res->offset_x = float(origin_x);
  track_res->offset_y = float(origin_y);
  if (const uint8_t* data = read.bytes())
    track_res->load_text(data, uint32_t(read.size()), read.file.c_str());
  else
    track_res->load(read.file.c_str());
  read.done();
}

void WorldScene::make_follow_camera() {
  // The camera tracks (.cm), when the scene has them, in world coordinates from its origin.
  follow_camera = std::make_unique<FollowCamera>();
  follow_camera->init();
  if (const std::string cm = file_name(".cm"); Misc::file_exists(cm.c_str())) {
    follow_camera->origin = D3DVECTOR{float(origin_x), float(origin_y), 0.0f};
    follow_camera->load_tracks(cm.c_str());
  }
}

void WorldScene::load_sectors(SceneLoad& job) {
  SceneLoad::Read& read = job.stg;
  if (const uint8_t* data = read.bytes(); data && read.size() == stg_size_) {
    job.stg_bytes.assign(data, data + read.size());
  } else {
    const std::string pack_file = pack_name();
    Reslx pack(pack_file.c_str(), 0, 0);
    read_entry(pack, pack_file, std::string(name) + "_STG", job.stg_bytes, true);
  }
  read.done();
  FileTxt text(job.stg_bytes.data(), static_cast<uint32_t>(job.stg_bytes.size()));
  read_sectors(text);
}

void WorldScene::load_ground_step(SceneLoad& job) {
  // The .GRI stays with the load until the ground materials are read from it. The terrain cache,
  // when there is one to take, is read on the file reader's worker too.
  SceneLoad::Read& read = job.grid;
  if (const uint8_t* grid = read.bytes()) {
    start_ground_cache_read(job);
    // Without a cache the ground is built: its grid is decoded off the main thread meanwhile.
    if (job.cache_checked && !job.cache_read.queued) {
      const size_t size = read.size();
      const char* file = read.file.c_str();
      const int16_t c = columns, r = rows;
      DecodedGrid* out = &job.decoded_grid;
      job.grid_work.start(
          [grid, size, file, c, r, out] { *out = WorldScene::decode_grid(grid, size, file, c, r); });
    }
  } else if (read.queued) {
    read.done();
    load_ground(job.stg_bytes);
  }
}

void WorldScene::start_ground_cache_read(SceneLoad& job) {
  // As soon as the grid and the "_STG" entry are in, so that the cache arrives while the steps
  // before the ground run. The sectors step keeps the entry's bytes; before it, the read's are the
  // same when it read the whole entry.
  if (job.cache_checked || !job.grid.bytes()) return;
  const uint8_t* stg = nullptr;
  size_t stg_size = 0;
  if (job.step > SceneLoad::SECTORS) {
    stg = job.stg_bytes.data();
    stg_size = job.stg_bytes.size();
  } else if (job.stg.bytes() && job.stg.size() == stg_size_) {
    stg = job.stg.bytes();
    stg_size = job.stg.size();
  } else {
    return;
  }
  job.cache_checked = true;
  if (find_ground_cache(stg, stg_size, job.grid.bytes(), job.grid.size(), job.cache))
    job.cache_read.start_host(job.cache.file);
}

void WorldScene::load_ground_cache(SceneLoad& job) {
  const uint8_t* grid = job.grid.bytes();
  if (!grid) return;  // no ground, or it was loaded whole
  if (job.grid_taken) {
    job.grid_taken = false;
    job.ground = begin_ground_build(std::move(job.cells), !job.cache.file.empty());
    return;
  }
  // The cache's bytes stay in the reader's buffer until the ground is in place.
  if (const uint8_t* data = job.cache_read.bytes()) {
    job.cache.view = data;
    job.cache.view_size = job.cache_read.size();
  }
  const bool read = job.cache_read.queued;
  job.from_cache = read && take_ground_cache(job.cache);
  if (!job.from_cache) job.cache_read.done();
  if (!job.from_cache) {
    const bool keep = !job.cache.file.empty();
    job.grid_work.join();
    if (!job.grid_work.started()) {
      job.ground = begin_ground_build(grid, job.grid.size(), keep);
      return;
    }
    if (!job.decoded_grid.error.empty()) {
      error_reporter.fatal("%s", job.decoded_grid.error.c_str());
      std::abort();
    }
    job.cells.clear();
    take_grid(job.decoded_grid, job.cells);
    job.grid_taken = true;
    return;
  }
  // The ground materials of a cached ground are decoded while its meshes go in place.
  if (job.from_cache) {
    const size_t size = job.grid.size();
    const char* file = job.grid.file.c_str();
    const int16_t c = columns, r = rows;
    GroundMaterialGrid* out = &job.materials;
    job.materials_work.start([grid, size, file, c, r, out] {
      *out = WorldScene::decode_ground_materials(grid, size, file, c, r);
    });
  }
}

void WorldScene::take_decoded_ground_materials(SceneLoad& job) {
  job.materials_work.join();
  if (!job.materials_work.started()) {
    read_ground_materials(job.grid.bytes(), job.grid.size(), job.grid.file.c_str());
    return;
  }
  if (!job.materials.error.empty()) {
    error_reporter.fatal("%s", job.materials.error.c_str());
    std::abort();
  }
  take_ground_materials(job.materials);
}

void WorldScene::start_ground_cache_write(SceneLoad& job) {
  // The file is written off the main thread; the load ends once it is.
  const std::string& file = job.cache.file;
  job.cache_pieces = job.ground->take_cache_pieces();
  if (file.empty() || job.cache_pieces.empty()) return;
  const std::string path = file;
  std::vector<std::vector<uint8_t>>* pieces = &job.cache_pieces;
  std::vector<uint8_t>* bytes = &job.cache_bytes;
  job.cache_write.start([path, pieces, bytes] {
    size_t size = 0;
    for (const std::vector<uint8_t>& p : *pieces) size += p.size();
    bytes->reserve(size);
    for (std::vector<uint8_t>& p : *pieces) {
      bytes->insert(bytes->end(), p.begin(), p.end());
      std::vector<uint8_t>().swap(p);
    }
    terrain::write_cache_file(path, *bytes);
  });
}

bool WorldScene::load_objects(SceneLoad& job) {
  if (!job.objects) {
    job.objects =
        std::make_unique<FileTxt>(job.stg_bytes.data(), static_cast<uint32_t>(job.stg_bytes.size()));
    begin_objects(*job.objects, 1);
    return false;
  }
  if (read_next_object(*job.objects, 1, job.models)) return false;
  end_objects(job.models);
  job.objects.reset();
  grid_blocks.clear();
  return true;
}

void WorldScene::load_portals(SceneLoad& job) {
  SceneLoad::Read& read = job.portals;
  if (const uint8_t* data = read.bytes()) {
    FileTxt portals(data, uint32_t(read.size()));
    read_anti_portals(portals);
  } else {
    FileTxt portals(read.file.c_str());
    read_anti_portals(portals);
  }
  read.done();
}

void WorldScene::show_objects(SceneLoad& job) {
  // Stage 2 the map items (with the stacks of those lying on the ground), stage 3 the units.
  world_imports.set_load_stages(3, 2);
  world_imports.show_scene_items(this);
  if (job.progress) world_imports.show_load_progress();
  world_imports.set_load_stages(3, 3);
  world_imports.show_scene_units(this);
  if (job.progress) world_imports.show_load_progress();
}

void WorldScene::release() {
  begin_release();
  continue_release(-1);
}

void WorldScene::begin_release() {
  if (state == UNLOADED) return;
  // A load under way ends here: its reads are withdrawn and what it made goes below.
  if (loading_) {
    end_objects(loading_->models);
    loading_.reset();
    grid_blocks.clear();
  }
  // Nothing may keep a sector that goes: the rain, snow and splashes that follow the hero through
  // this scene leave it, then its units.
  if (weather_system.in_scene(*this)) weather_system.detach_all();
  // Not built yet: the thrown projectiles of the scene (and those aimed at its items) go here, with
  // the projectile array.
  world_imports.hide_scene_units(this);
  world_imports.hide_scene_items(this);
  dynamic_grass.remove_scene(this);
  detach_files();
  state = UNLOADED;
}

int WorldScene::continue_release(int64_t budget_us) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point until = Clock::now() + std::chrono::microseconds(budget_us < 0 ? 0 : budget_us);
  // The memory of the sectors, walk areas and track graph that nothing reaches any more; the
  // sectors in the order a whole release frees them, the last first.
  while (is_releasing()) {
    if (!dying_sectors_.empty()) {
      delete dying_sectors_.back();
      dying_sectors_.pop_back();
    } else if (!dying_walk_areas_.empty()) {
      delete dying_walk_areas_.back();
      dying_walk_areas_.pop_back();
    } else {
      delete dying_tracks_;
      dying_tracks_ = nullptr;
    }
    if (budget_us >= 0 && Clock::now() >= until) break;
  }
  return is_releasing() ? 0 : 1;
}

void WorldScene::free_files() {
  detach_files();
  continue_release(-1);
}

void WorldScene::detach_files() {
  Scene* engine = owner ? owner->engine_scene() : nullptr;
  if (engine) {
    for (int i = engine->anti_portal_count() - 1; i >= 0; --i) {
      const SceneAntiPortal& p = engine->anti_portal(i);
      if (p.head.words[0] == portal_owner_ && p.head.words[1] == 1) engine->clear_anti_portals(i);
    }
  }
  // Nothing may keep a sector that goes now: the scene's water regions lose theirs, and the
  // triggers that act on one of them go.
  for (int recno : water_regions_)
    if (WaterRegion* r = water_array[recno]) r->sector = nullptr;
  water_loaded_ = 0;
  release_loaded_objects();
  for (int i = trigger_system.count(); i >= 1; --i) {
    SceneSector* target = trigger_system[i]->payload;
    for (const SectorRecord& s : sectors_) {
      if (target && s.sector == target) {
        trigger_system.remove(i);
        break;
      }
    }
  }
  // The sectors leave the table and the engine scene now; their memory goes with the release's
  // later steps.
  for (const SectorRecord& s : sectors_) {
    if (!s.sector) continue;
    if (engine) {
      if (engine->detach_sector(s.sector)) dying_sectors_.push_back(s.sector);
    }
  }
  sectors_.clear();
  if (path_space_1 || path_space_2)
    physis_sys.detach_path_spaces(path_space_1 ? path_space_1 : path_space_2, path_space_2);
  if (path_space_2 && path_space_2 != path_space_1) dying_walk_areas_.push_back(path_space_2);
  if (path_space_1) dying_walk_areas_.push_back(path_space_1);
  if (track_res) {
    delete dying_tracks_;
    dying_tracks_ = track_res;
  }
  follow_camera.reset();
  path_space_1 = path_space_2 = nullptr;
  track_res = nullptr;
}

// Sector table.

int WorldScene::add_sector() {
  if (sector_count() >= sector_capacity_) sector_capacity_ += SECTOR_GROWTH;
  Scene* engine = owner ? owner->engine_scene() : nullptr;
  if (!engine) {
    error_reporter.fatal("WorldScene::add_sector: the world of %s is not active.", name);
    return 0;
  }
  SectorRecord record;
  record.sector = engine->add_sector();
  sectors_.push_back(record);
  return sector_count();
}

void WorldScene::remove_sector(int index) {
  if (index < 1 || index > sector_count()) return;
  SceneSector* s = sectors_[static_cast<size_t>(index - 1)].sector;
  if (owner && owner->engine_scene()) owner->engine_scene()->remove_sector(s);
  sectors_.erase(sectors_.begin() + (index - 1));
}

bool WorldScene::holds_sector(const SceneSector* s) const {
  return s &&
         std::any_of(sectors_.begin(), sectors_.end(), [s](const SectorRecord& r) { return r.sector == s; });
}

SceneSector* WorldScene::sector(int index) const {
  return index >= 1 && index <= sector_count() ? sectors_[static_cast<size_t>(index - 1)].sector : nullptr;
}

const char* WorldScene::sector_name(int index) const {
  return index >= 1 && index <= sector_count() ? sectors_[static_cast<size_t>(index - 1)].name.data()
                                               : nullptr;
}

void WorldScene::set_sector_name(int index, const char* text) {
  if (index < 1 || index > sector_count() || !text) return;
  auto& n = sectors_[static_cast<size_t>(index - 1)].name;
  copy_name(n.data(), n.size(), text);
}

SceneSector* WorldScene::find_sector(const char* text) const {
  if (!text) return nullptr;
  for (const SectorRecord& s : sectors_)
    if (Misc::equal_nocase(s.name.data(), text)) return s.sector;
  return nullptr;
}

// Water regions and triggers.

int WorldScene::register_water_region(uint8_t ripple, const BBox& region_box, SceneSector* water_sector) {
  // A reload reuses the regions of the earlier loads in the order they are registered.
  if (water_loaded_ < water_region_count()) {
    int& recno = water_regions_[static_cast<size_t>(water_loaded_++)];
    if (WaterRegion* r = water_array[recno]) {
      r->ripple = ripple;
      r->box = region_box;
      r->sector = water_sector;
    } else {
      recno = water_array.add(ripple, region_box, water_sector);
    }
    return recno;
  }
  water_regions_.push_back(water_array.add(ripple, region_box, water_sector));
  water_loaded_ = water_region_count();
  return water_regions_.back();
}

int WorldScene::add_sector_trigger(uint32_t type, float x, float y, float z, float radius,
                                   SceneSector* target) {
  return trigger_system.add(type, 1, 0, 0, 0, 1, x, y, z, radius, 0, 0, 0, 1, target, 0);
}

// Object lists.

void WorldScene::move_to(WorldScene* scene, ListField list, SceneListLinks& object) {
  if (object.scene == scene) return;
  if (object.scene) {
    SceneObjectList& old = object.scene->*list;
    if (object.newer)
      object.newer->older = object.older;
    else
      old.newest = object.older;
    if (object.older)
      object.older->newer = object.newer;
    else
      old.oldest = object.newer;
    object.newer = object.older = nullptr;
    object.scene = nullptr;
  }
  if (!scene) return;
  SceneObjectList& l = scene->*list;
  object.scene = scene;
  object.older = l.newest;
  object.newer = nullptr;
  if (l.newest)
    l.newest->newer = &object;
  else
    l.oldest = &object;
  l.newest = &object;
}

void WorldScene::remove_from(ListField list, SceneListLinks& object, bool with_actor) {
  if (with_actor && object.actor && object.actor->sector) object.actor->sector->remove_actor(object.actor);
  move_to(nullptr, list, object);
}

void WorldScene::clear_list(SceneObjectList& list) {
  for (SceneListLinks* o = list.newest; o;) {
    SceneListLinks* older = o->older;
    o->scene = nullptr;
    o->newer = o->older = nullptr;
    o = older;
  }
  list = SceneObjectList();
}

void WorldScene::remove_all_units() {
  while (units.newest) remove_unit(*units.newest);
}

void WorldScene::remove_all_places() {
  while (places.newest) remove_place(*places.newest);
}

// Walk areas.

int WorldScene::path_space_flags() const {
  int flags = 0;
  if (path_space_1) flags |= 1;
  if (path_space_2 && path_space_2 != path_space_1) flags |= 2;
  return flags;
}

PathSpace* WorldScene::path_space(int16_t first_wanted) const {
  PathSpace* second = path_space_2 != path_space_1 ? path_space_2 : nullptr;
  if (first_wanted) return path_space_1 ? path_space_1 : second;
  return second ? second : path_space_1;
}

// The saved record.

using namespace world_record;

void WorldScene::write_record(uint8_t* out) const {
  std::memset(out, 0, RECORD_SIZE);
  put_flag(out + 0, owner);
  put_flag(out + 4, tree_leaf);
  put_box(out + 8, box);
  std::memcpy(out + 32, name, NAME_SIZE);
  out[67] = state;
  put_i32(out + 68, origin_x);
  put_i32(out + 72, origin_y);
  put_i16(out + 76, columns);
  put_i16(out + 78, rows);
  put_i32(out + 80, texture_repeat);
  put_flag(out + 84, path_space_1);
  put_flag(out + 88, path_space_2);
  // 92 and 96: the track graph and camera tracks, none yet.
  put_i32(out + 100, sector_count());
  put_i32(out + 104, sector_capacity_);
  put_i32(out + 108, sector_capacity_ ? 1 : 0);
  put_i32(out + 112, sector_capacity_ ? 1 : 0);
  put_i32(out + 116, portal_capacity_ ? 1 : 0);
  put_i32(out + 120, portal_record_count());
  put_i32(out + 124, portal_capacity_);
  put_i32(out + 128, material_count());
  put_i32(out + 132, material_names_.empty() ? 0 : 1);
  put_i32(out + 136, material_grid_.empty() ? 0 : 1);
  const SceneObjectList* lists[4] = {&units, &items, &stacks, &places};
  for (int i = 0; i < 4; ++i) {
    put_flag(out + 140 + 8 * i, lists[i]->oldest);
    put_flag(out + 144 + 8 * i, lists[i]->newest);
  }
}

void WorldScene::read_record(const uint8_t* in) {
  // The owner stays the running one; everything that pointed elsewhere is rebuilt by later loads.
  box = get_box(in + 8);
  std::memcpy(name, in + 32, NAME_SIZE);
  name[NAME_SIZE - 1] = 0;
  state = UNLOADED;
  origin_x = get_i32(in + 68);
  origin_y = get_i32(in + 72);
  columns = get_i16(in + 76);
  rows = get_i16(in + 78);
  texture_repeat = std::max(1, get_i32(in + 80));
  tree_leaf = nullptr;
  path_space_1 = path_space_2 = nullptr;
}
