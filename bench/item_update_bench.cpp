// One frame of the item update with 5,000 items on the update list and 200 untargeted triggers,
// which the game's trigger pass delivers to the items whose footprints they reach before the update
// list steps every item; against a plain loop over the same items and triggers that tests the same
// footprints, calls the same reactions and steps the same items. Frames per second and the ratio.
// The keep's mix adds 40 wall sections, a gate waiting to close while a ram stands 250 away (it asks
// to block every frame and is refused) and path blockers owned by wall sections, whose plain loop
// makes the same blocking calls; its goal is 1.3 times its plain loop at most.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "data/item_res.h"
#include "flow/game.h"
#include "flow/wiring.h"
#include "foundation/frame_clock.h"
#include "foundation/v3d_lib.h"
#include "game/trigger_system.h"
#include "items/gate.h"
#include "items/item_array.h"
#include "items/items_imports.h"
#include "items/modify_item_array.h"
#include "items/path_item.h"
#include "platform/os/dynlib.h"

namespace {

constexpr int ITEMS = 5000, TRIGGERS = 200;
constexpr float SPACING = 100.0f, TRIGGER_RADIUS = 120.0f;
constexpr int WALLS = 40, PATH_BLOCKERS = 10;
// The ram that keeps the gate open, 250 from it.
constexpr D3DVECTOR RAM_AT{5000.0f, -350.0f, 0.0f};

struct Spot {
  float x, y;
};

// Items on a 100 x 50 grid, 100 apart, each 60 by 40; trigger centres spread over it.
std::vector<Spot> set_up() {
  ItemInfo t;
  t.name = "ITEM\\CRATE";
  t.class_code = 8;  // on the update list
  t.width = 60;
  t.height = 40;
  const int16_t type = item_res.add(t);
  for (int i = 0; i < ITEMS; ++i) {
    Item* item = item_array[item_array.create(type)];
    item->position = D3DVECTOR{float(i % 100) * SPACING, float(i / 100) * SPACING, 0.0f};
    item->heading = float(i % 7) * 0.3f;
  }
  std::vector<Spot> spots;
  uint32_t state = 12345;
  for (int i = 0; i < TRIGGERS; ++i) {
    state = state * 1664525u + 1013904223u;
    const float x = float(state % 10000u);
    state = state * 1664525u + 1013904223u;
    spots.push_back(Spot{x, float(state % 5000u)});
  }
  return spots;
}

// The keep along the grid's south edge: wall sections 200 apart, the gate among them waiting to
// close, and path blockers each owned by a wall section. The gate asks the ram's distance as the
// game's unit scan would answer it.
void add_keep() {
  const float box[6] = {-100.0f, -20.0f, 0.0f, 100.0f, 20.0f, 150.0f};
  ItemInfo wall;
  wall.name = "WALL";
  wall.class_code = ItemArray::CLASS_WALL;
  wall.bounding_box = 1;
  std::copy(box, box + 6, wall.box_values);
  const int16_t wall_type = item_res.add(wall);
  ItemInfo gate = wall;
  gate.name = "GATE";
  gate.class_code = ItemArray::CLASS_GATE;
  const int16_t gate_type = item_res.add(gate);
  ItemInfo blocker = wall;
  blocker.name = "PATHBLOCK";
  blocker.class_code = ItemArray::CLASS_PATH_ITEM;
  const int16_t blocker_type = item_res.add(blocker);
  std::vector<int32_t> walls;
  for (int i = 0; i < WALLS; ++i) {
    const int32_t n = item_array.create(wall_type);
    item_array[n]->position = D3DVECTOR{float(i) * 200.0f + 1000.0f, -100.0f, 0.0f};
    item_array[n]->active = 1;  // standing in the world: it blocks its walk area once
    walls.push_back(n);
  }
  Gate* g = static_cast<Gate*>(item_array[item_array.create(gate_type)]->as_gate());
  g->position = D3DVECTOR{RAM_AT.x, -100.0f, 0.0f};
  g->state = Gate::WAITING_TO_CLOSE;
  items_imports.gate_kept_open = [](const Item& gate_item, float radius) {
    const float dx = RAM_AT.x - gate_item.position.x, dy = RAM_AT.y - gate_item.position.y;
    return dx * dx + dy * dy <= radius * radius;
  };
  for (int i = 0; i < PATH_BLOCKERS; ++i) {
    PathItem* p = static_cast<PathItem*>(item_array[item_array.create(blocker_type)]->as_path_item());
    p->position = D3DVECTOR{float(i) * 400.0f + 1000.0f, -60.0f, 200.0f};
    p->set_owner(PathItem::OWNER_ITEM, walls[size_t(i) * 4]);
  }
}

void tear_down() {
  trigger_system.clear();
  item_array.deinit();
  modify_item_array.deinit();
  item_res.deinit();
}

void add_triggers(const std::vector<Spot>& spots) {
  const uint32_t now = frame_clock.game_ms;
  for (const Spot& s : spots)
    trigger_system.add(TriggerSystem::PLAY_ANIMATION, TriggerSystem::TO_ITEMS, 0, 0, 0, 1, s.x, s.y, 0.0f,
                       TRIGGER_RADIUS, 0, now, now, 1, nullptr, 0);
}

// The game's frame: the trigger pass, then the update list.
void run_update(benchmark::State& state, const std::vector<Spot>& spots, int items) {
  for (auto _ : state) {
    add_triggers(spots);
    game.process_triggers();
    modify_item_array.process();
    frame_clock.game_ms += 16;
  }
  state.counters["frames_per_second"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  if (item_array.size() != items) state.SkipWithError("items were lost");
  tear_down();
}

// The same work as a plain loop: every trigger against every item's footprint, then every item
// stepped.
void run_plain_loop(benchmark::State& state, const std::vector<Spot>& spots) {
  std::vector<Item*> items;
  for (int n = 1; n <= item_array.size(); ++n) items.push_back(item_array[n]);
  for (auto _ : state) {
    add_triggers(spots);
    for (int t = trigger_system.count(); t >= 1; --t)
      for (auto it = items.rbegin(); it != items.rend(); ++it)
        if ((*it)->footprint_contains(spots[size_t(t - 1)].x, spots[size_t(t - 1)].y, 0.0f,
                                      int(TRIGGER_RADIUS)))
          (*it)->on_trigger(t);
    for (auto it = items.rbegin(); it != items.rend(); ++it)
      if (!(*it)->is_removable()) (*it)->process();
    trigger_system.clear();
    frame_clock.game_ms += 16;
  }
  state.counters["frames_per_second"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  tear_down();
}

void BM_ItemUpdateWithTriggerPass(benchmark::State& state) {
  const std::vector<Spot> spots = set_up();
  run_update(state, spots, ITEMS);
}
BENCHMARK(BM_ItemUpdateWithTriggerPass)->Unit(benchmark::kMillisecond);

void BM_PlainLoopBaseline(benchmark::State& state) {
  const std::vector<Spot> spots = set_up();
  run_plain_loop(state, spots);
}
BENCHMARK(BM_PlainLoopBaseline)->Unit(benchmark::kMillisecond);

void BM_KeepMixUpdate(benchmark::State& state) {
  const std::vector<Spot> spots = set_up();
  add_keep();
  run_update(state, spots, ITEMS + WALLS + 1 + PATH_BLOCKERS);
}
BENCHMARK(BM_KeepMixUpdate)->Unit(benchmark::kMillisecond);

void BM_KeepMixPlainLoop(benchmark::State& state) {
  const std::vector<Spot> spots = set_up();
  add_keep();
  run_plain_loop(state, spots);
}
BENCHMARK(BM_KeepMixPlainLoop)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The keep's structures place their walk-area boxes through the vector-math library: from
  // TESS_BIN_DIR, else from the folder above this program's.
  const char* bin = std::getenv("TESS_BIN_DIR");
  if (!v3d_lib.open(bin ? std::string(bin) + "/" : executable_folder() + "../")) {
    std::fprintf(stderr, "item_update_bench: the vector-math library is not found\n");
    return 1;
  }
  // The trigger pass reaches the items as the program connects it.
  wire_services();
  return run_with_ratios(argc, argv, 5,
                         {{"item update", "BM_PlainLoopBaseline", "BM_ItemUpdateWithTriggerPass"},
                          {"keep mix", "BM_KeepMixPlainLoop", "BM_KeepMixUpdate"}});
}
