// 200 blows in one frame among 500 soldiers of two nations at war standing on a grid: the trigger
// system offers each blow to every soldier in its sphere, and each one it reaches takes the hit
// (reach, swing sector, guard, damage, reaction, knock-back). The baseline delivers the same blows
// to the same soldiers through the same trigger pass, with a handler that only counts.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <numbers>
#include <string>

#include "bench/ratio_reporter.h"
#include "flow/wiring.h"
#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "game/trigger_system.h"
#include "nations/nation_array.h"
#include "units/action_codes.h"
#include "units/anim_res.h"
#include "units/anim_scr_res.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_constants.h"
#include "units/unit_res.h"

namespace {

constexpr int UNITS = 500;
constexpr int BLOWS = 200;
constexpr int COLUMNS = 25;
constexpr float SPACING = 120.0f;
constexpr float REACH = 150.0f;

// What the trigger pass reaches; `count_only` answers every hit as handled without handling it.
class Receivers final : public TriggerReceivers {
 public:
  explicit Receivers(bool count_only) : count_only_(count_only) {}
  uint32_t now() override { return frame_clock.game_ms; }
  bool hero_position(D3DVECTOR&) override { return false; }
  void set_sector_active(SceneSector*, int) override {}
  void set_fog_distance(float) override {}
  int unit_count() override { return unit_array.size(); }
  bool unit(int recno, TriggerUnit& out) override {
    const Unit* u = unit_array[recno];
    if (!u) return false;
    out = TriggerUnit();
    out.position = u->position;
    out.trigger_mask = TriggerSystem::ATTACK;
    // The frame's swingers count as swinging throughout the pass, though a blow they take changes
    // their action: both runs deliver the same blows.
    const bool swinger = recno <= BLOWS;
    out.action = swinger ? act::ATTACK : u->action;
    out.action_start = u->anim_start_time;
    out.attacking = swinger || u->is_attack_action();
    out.knocked_down = u->fallen_time != 0;
    return true;
  }
  void unit_spots(int first, int n, TriggerUnitSpot* out) override { unit_array.spots(first, n, out); }
  bool unit_moves(uint32_t& mark) override {
    mark = unit_array.moves;
    return true;
  }
  D3DVECTOR to_unit_space(int, const D3DVECTOR& point) override { return point; }
  int hit_unit(int recno, int trigger) override {
    ++hits;
    if (count_only_) return 1;
    Unit* u = unit_array[recno];
    return u ? u->hit_by_trigger(int16_t(trigger)) : 0;
  }
  int item_count() override { return 0; }
  bool item_exists(int) override { return false; }
  bool item_in_footprint(int, const D3DVECTOR&, int) override { return false; }
  void hit_item(int, int) override {}
  bool item_position(int, D3DVECTOR&) override { return false; }
  void play_trigger_sound(int) override {}

  int64_t hits = 0;

 private:
  bool count_only_;
};

struct Field {
  AnimGroup group;
  Field() {
    wire_services();
    namespace uc = unit_constants;
    uc::def_rat = 100, uc::mor_nor = 50, uc::f_attack = 100, uc::f_defend = 100, uc::blockang = 60;
    uc::t_fallf = 8000, uc::v_fallf = 4000, uc::f_fallr = 100, uc::wp_damg = 0, uc::str_dam = 0;
    frame_clock.game_ms = 100000;
    misc.set_seed(7);
    nation_array.create_empty(1);
    nation_array.create_empty(2);
    nation_array[1]->set_hostile(2, true);
    nation_array[2]->set_hostile(1, true);
    const std::string text =
        "EventScript 1\r\nCode: SWING\r\nStartTime: 0\r\nRange: 150\r\nStartHorizontalAngle: -90\r\n"
        "EndHorizontalAngle: 90\r\nEND\r\n";
    const int32_t swing =
        animation_script_res.add(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()));
    for (int16_t code :
         {act::IDLE, act::ATTACK, act::ATTACKED, act::ATTKED2, act::LATTKED, act::RATTKED, act::BATTKED}) {
      AnimGroupEntry e;
      e.action = code;
      e.stance = 0;
      e.mood = 0;
      e.damage = 1;
      e.event_script = swing;
      group.records.push_back(e);
    }
    UnitType t;
    std::snprintf(t.name, sizeof t.name, "SOLDIER");
    t.hit_points = 1000000000;  // nobody falls however long the benchmark runs
    const int16_t type = int16_t(unit_res.add(std::move(t)));
    for (int i = 0; i < UNITS; ++i) {
      Unit& u = *unit_array[unit_array.add(type)];
      u.nation_recno = int16_t(i % 2 + 1);
      u.position = D3DVECTOR{float(i % COLUMNS) * SPACING, float(i / COLUMNS) * SPACING, 0.0f};
      u.facing = float(i % 4) * float(std::numbers::pi / 2);
      u.in_scene = 1;
      u.ai_controlled = 1;
      u.morale = 50;
      u.anim_group = &group;
      u.action = i < BLOWS ? act::ATTACK : act::IDLE;
      u.anim_entry = group.find_action(u.action);
    }
  }
};

Field& field() {
  static Field f;
  return f;
}

// The frame's blows: each of the first 200 soldiers swings once.
void add_blows() {
  for (int s = 1; s <= BLOWS; ++s) {
    const Unit* u = unit_array[s];
    trigger_system.add(TriggerSystem::ATTACK, TriggerSystem::TO_UNITS, 0, TriggerSystem::FROM_UNIT,
                       int16_t(s), 1, u->position.x, u->position.y, u->position.z, REACH, 0,
                       frame_clock.game_ms, frame_clock.game_ms, 1, nullptr, 0);
  }
}

void run(benchmark::State& state, bool count_only) {
  field();
  Receivers receivers(count_only);
  for (auto _ : state) {
    add_blows();
    trigger_system.process(receivers);
    trigger_system.clear();
    // The attackers strike again next frame whatever the blows they took did to them.
    for (int s = 1; s <= BLOWS; ++s) unit_array[s]->action = act::ATTACK;
  }
  state.counters["deliveries"] = benchmark::Counter(double(receivers.hits) / double(state.iterations()));
}

void BM_HitHandling(benchmark::State& state) {
  run(state, false);
}
BENCHMARK(BM_HitHandling)->Unit(benchmark::kMicrosecond);

void BM_CountingHandlers(benchmark::State& state) {
  run(state, true);
}
BENCHMARK(BM_CountingHandlers)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio("hit handling", "BM_HitHandling", "BM_CountingHandlers");
  // The units go before the tables they read.
  unit_array.clear();
  nation_array.deinit();
  benchmark::Shutdown();
  return 0;
}
