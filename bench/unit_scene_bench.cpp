// A scene of 100 units becoming active (each unit builds its body, selection circle and two hand
// items and enters its sector) and inactive (everything released again), against the baseline of
// the same work on the actors alone: the same 100 bodies (with their collision objects), circles and
// hand-item actors of the same models made, placed in the same sectors and deleted. In both the models stay
// loaded (another reference is held, as the other units of a scene hold them), so neither side reads files.
// Data from TESS_DATA_DIR (else the data folder beside the program's folder), the vector-math library from
// TESS_BIN_DIR.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "bench/bench_arguments.h"
#include "bench/ratio_reporter.h"
#include "data/item_res.h"
#include "data/model_res.h"
#include "engine3d/frame.h"
#include "engine3d/scene_sector.h"
#include "flow/wiring.h"
#include "foundation/async_reader.h"
#include "foundation/file_txt.h"
#include "foundation/game_set.h"
#include "foundation/v3d_lib.h"
#include "items/item_array.h"
#include "models/actor.h"
#include "models/bone_name_table.h"
#include "physics/physis_sys.h"
#include "tools/build_data/map_writer.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"
#include "world/world.h"
#include "world/world_scene.h"

namespace fs = std::filesystem;

namespace {

constexpr int UNITS = 100;

fs::path exe_dir() {
  return fs::read_symlink("/proc/self/exe").parent_path();
}

// One scene of 4 x 4 sectors over 2048 units, with 100 units in a 10 x 10 grid.
struct Stage {
  World world;
  WorldScene* scene = nullptr;
  int16_t type = 0;
  std::vector<int32_t> units;
  std::vector<int32_t> held_models;
};
Stage* stage = nullptr;

bool setup() {
  static int ready = -1;
  if (ready >= 0) return ready == 1;
  ready = 0;
  const char* data = std::getenv("TESS_DATA_DIR");
  fs::current_path(data ? fs::path(data) : exe_dir().parent_path() / "data");
  const char* bin = std::getenv("TESS_BIN_DIR");
  if (!v3d_lib.open((bin ? fs::path(bin) : exe_dir().parent_path()).string() + "/")) return false;
  async_reader.init();
  bone_name_res.load_built_in();
  game_set.init();
  game_set.select(game_set.find("STD"));
  model_res.init();
  physis_sys.create();
  unit_array.init();

  stage = new Stage();
  BBox box;
  box.min = D3DVECTOR{0, 0, -5000};
  box.max = D3DVECTOR{2048, 2048, 5000};
  // Named after the sample valley, whose light files the activation reads; its scene is the bench's.
  stage->world.init(1, "VALLEY\\VALLEY", nullptr, &box);
  stage->world.nodes_read = 1;
  stage->world.activate();
  stage->scene = stage->world.scene(stage->world.add_scenes(1));
  std::snprintf(stage->scene->name, sizeof stage->scene->name, "s");
  stage->scene->box = box;
  std::vector<build_data::MapSector> sectors;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      sectors.push_back({"s" + std::to_string(r * 4 + c), c * 512, c * 512 + 512, r * 512, r * 512 + 512});
  const std::string stg = build_data::write_stg(32, 32, sectors, {});
  FileTxt text(stg.data(), static_cast<uint32_t>(stg.size()));
  stage->scene->read_sectors(text);
  stage->scene->state = WorldScene::LOADED;

  const auto item = [](const char* model, int16_t trail_points) {
    ItemInfo info;
    info.name = model;
    info.model_folder = "ITEM\\";
    info.main_model_file = model;
    info.main_model = static_cast<int16_t>(model_res.find_or_add("ITEM\\", model, 0));
    // The sample sword's trail: two points along the blade and its texture.
    info.blur_vertex_count = trail_points;
    std::snprintf(info.blur_texture, sizeof info.blur_texture, "%s", trail_points ? "SWORD_TRAIL" : "");
    info.blur_vertices[0][2] = 10.0f;
    info.blur_vertices[1][2] = 60.0f;
    return item_res.add(info);
  };
  UnitType t;
  std::snprintf(t.name, sizeof t.name, "BENCH_SOLDIER");
  t.models[0] = model_res.find_or_add("MODEL\\PROP\\", "BARREL", 0);
  t.hit_points = 100;
  t.hand_items[0] = item("SWORD", 2);
  t.hand_items[1] = item("SHIELD", 0);
  t.shape = SHAPE_CYLINDER;
  t.cylinder[3] = 30;
  t.cylinder[4] = 180;
  stage->held_models = {t.models[0], unit_array.circle_model(0), item_res[t.hand_items[0]]->main_model,
                        item_res[t.hand_items[1]]->main_model};
  for (const int32_t m : stage->held_models) model_res.acquire(m);
  stage->type = static_cast<int16_t>(unit_res.add(std::move(t)));
  for (int i = 0; i < UNITS; ++i) {
    Unit& u = *unit_array[unit_array.add(stage->type)];
    u.position = D3DVECTOR{100.0f + float(i % 10) * 190.0f, 100.0f + float(i / 10) * 190.0f, 0.0f};
    u.set_world(&stage->world);
    stage->units.push_back(u.recno);
  }
  // Listed in the scene, not shown: the scene starts inactive.
  stage->scene->state = WorldScene::UNLOADED;
  for (const int32_t recno : stage->units) unit_array[recno]->update_sector();
  stage->scene->state = WorldScene::LOADED;
  ready = 1;
  return true;
}

// The actors a shown unit has: body, circle and two hand items, each in the sector at its place.
struct PlainActors {
  std::vector<Actor*> actors;
  void make() {
    const ModelRecord* body = model_res[stage->held_models[0]];
    const ModelRecord* circle = model_res[stage->held_models[1]];
    const ModelRecord* sword = model_res[stage->held_models[2]];
    const ModelRecord* shield = model_res[stage->held_models[3]];
    for (const int32_t recno : stage->units) {
      const Unit& u = *unit_array[recno];
      WorldScene* s = stage->scene;
      SceneSector* sector = nullptr;
      stage->world.locate(s, sector, u.position);
      for (const ModelRecord* m : {body, circle, sword, shield}) {
        auto* a = new Actor();
        a->definition = m->model;
        a->init();
        a->set_position(u.position);
        if (sector) sector->add_actor(a);
        actors.push_back(a);
      }
      // The body's collision object, as a shown unit has (it goes with the actor).
      actors[actors.size() - 4]->collision = physis_sys.add(actors[actors.size() - 4], 60.0f, 1, 0, 2, 0);
    }
  }
  void free() {
    for (Actor* a : actors) delete a;
    actors.clear();
  }
};

void BM_SceneUnitsBecomeActive(benchmark::State& state) {
  if (!setup()) {
    state.SkipWithError("no sample data or vector-math library");
    return;
  }
  for (auto _ : state) {
    unit_array.show_scene_units(stage->scene);
    state.PauseTiming();
    unit_array.hide_scene_units(stage->scene);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SceneUnitsBecomeActive)->Unit(benchmark::kMillisecond);

void BM_SceneUnitsBecomeInactive(benchmark::State& state) {
  if (!setup()) {
    state.SkipWithError("no sample data or vector-math library");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    unit_array.show_scene_units(stage->scene);
    state.ResumeTiming();
    unit_array.hide_scene_units(stage->scene);
  }
}
BENCHMARK(BM_SceneUnitsBecomeInactive)->Unit(benchmark::kMillisecond);

void BM_ActorsAloneCreatedBaseline(benchmark::State& state) {
  if (!setup()) {
    state.SkipWithError("no sample data or vector-math library");
    return;
  }
  PlainActors plain;
  for (auto _ : state) {
    plain.make();
    state.PauseTiming();
    plain.free();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ActorsAloneCreatedBaseline)->Unit(benchmark::kMillisecond);

void BM_ActorsAloneDeletedBaseline(benchmark::State& state) {
  if (!setup()) {
    state.SkipWithError("no sample data or vector-math library");
    return;
  }
  PlainActors plain;
  for (auto _ : state) {
    state.PauseTiming();
    plain.make();
    state.ResumeTiming();
    plain.free();
  }
}
BENCHMARK(BM_ActorsAloneDeletedBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The layers' services are connected as the program connects them.
  wire_services();
  return run_with_ratios(argc, argv, 9,
                         {{"active", "BM_ActorsAloneCreatedBaseline", "BM_SceneUnitsBecomeActive"},
                          {"inactive", "BM_ActorsAloneDeletedBaseline", "BM_SceneUnitsBecomeInactive"}});
}
