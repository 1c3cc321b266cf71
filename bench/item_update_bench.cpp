// One frame of the item update with 5,000 items on the update list and 200 untargeted triggers,
// which the game's trigger pass delivers to the items whose footprints they reach before the update
// list steps every item; against a plain loop over the same items and triggers that tests the same
// footprints, calls the same reactions and steps the same items. Frames per second and the ratio.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/ratio_reporter.h"
#include "data/item_res.h"
#include "flow/game.h"
#include "flow/wiring.h"
#include "foundation/frame_clock.h"
#include "game/trigger_system.h"
#include "items/item_array.h"
#include "items/modify_item_array.h"

namespace {

constexpr int ITEMS = 5000, TRIGGERS = 200;
constexpr float SPACING = 100.0f, TRIGGER_RADIUS = 120.0f;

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

void BM_ItemUpdateWithTriggerPass(benchmark::State& state) {
  const std::vector<Spot> spots = set_up();
  for (auto _ : state) {
    add_triggers(spots);
    game.process_triggers();
    modify_item_array.process();
    frame_clock.game_ms += 16;
  }
  state.counters["frames_per_second"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  if (item_array.size() != ITEMS) state.SkipWithError("items were lost");
  tear_down();
}
BENCHMARK(BM_ItemUpdateWithTriggerPass)->Unit(benchmark::kMillisecond);

void BM_PlainLoopBaseline(benchmark::State& state) {
  const std::vector<Spot> spots = set_up();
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
BENCHMARK(BM_PlainLoopBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The trigger pass reaches the items as the program connects it.
  wire_services();
  return run_with_ratios(argc, argv, 5,
                         {{"item update", "BM_PlainLoopBaseline", "BM_ItemUpdateWithTriggerPass"}});
}
