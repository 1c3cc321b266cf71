// Two skirmishes in the valley from the same seed at a fixed frame length, one after the other in
// one process as a player starting the battle again: the village's guards with their captain
// against the keep's garrison, each side under its own AI, with an archer behind each line, an
// autobow of the village crewed by a firer, and villagers and a pig of the village beside them.
// Every frame the units' positions, hit points, tasks, queued actions, animations and targets are
// hashed; the two runs give the same hashes. Drawn by the recording device: what is drawn must not
// matter: the second run does not draw the archers, and draws only one frame in four (the others
// pass late, as on a machine that falls behind). The frame count is TESS_DETERMINISM_FRAMES
// when set (2000 by default, 1000 under the sanitizers).
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "flow/battle.h"
#include "flow/sys.h"
#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "game/game_date.h"
#include "items/throw_item.h"
#include "items/throw_item_array.h"
#include "models/actor.h"
#include "platform/gpu/gpu.h"
#include "tests/support/escorted_hero.h"
#include "tests/support/program_run.h"
#include "tests/support/troops_on_road.h"
#include "units/unit.h"
#include "units/unit_action_queue.h"
#include "units/unit_array.h"
#include "units/unit_crew.h"
#include "units/unit_res.h"
#include "world/camera_manager.h"

namespace {

constexpr uint32_t SEED = 0x5EED1234;

struct Fnv {
  uint64_t h = 1469598103934665603ull;
  void add(uint32_t v) {
    for (int i = 0; i < 4; ++i) h = (h ^ ((v >> (8 * i)) & 0xFF)) * 1099511628211ull;
  }
  void add(int32_t v) { add(uint32_t(v)); }
  void add(float v) { add(std::bit_cast<uint32_t>(v)); }
  void add(const UnitAction& a) {
    for (int32_t v : {a.type, int32_t(a.priority), a.p1, a.p2, a.p3, a.p4, a.p5, a.p6}) add(v);
    add(a.expiry);
  }
};

// The hash of every unit, each unit's own in `each`; with `texts`, what each unit stands for, for
// the message of the frame where the runs part.
uint64_t units_hash(std::vector<uint64_t>& each, std::vector<std::string>* texts = nullptr) {
  Fnv all;
  for (int32_t i = 1; i <= unit_array.size(); ++i) {
    const Unit* u = unit_array[i];
    if (!u) continue;
    Fnv f;
    f.add(i);
    f.add(u->position.x), f.add(u->position.y), f.add(u->position.z);
    f.add(u->hit_point);
    for (const UnitTask* t : {&u->task, &u->task_b})
      for (int32_t v : {t->code, int32_t(t->priority), t->param1, t->param2, t->param3, t->state}) f.add(v);
    if (const UnitActionQueue* q = u->action_queue.get()) {
      f.add(q->current);
      for (const UnitAction& a : q->queued) f.add(a);
    }
    f.add(u->anim_entry), f.add(u->target_recno), f.add(u->facing);
    f.add(u->actor ? u->actor->action_start : 0u);
    if (texts) {
      char text[300];
      std::snprintf(text, sizeof text,
                    "%s (%d) at %.3f %.3f %.3f hp %d task %d action %d queued %d anim %d start %u target %d "
                    "facing %.4f game %u",
                    u->get_name(), i, double(u->position.x), double(u->position.y), double(u->position.z),
                    u->hit_point, u->task.code, u->action_queue ? u->action_queue->current.type : -1,
                    u->action_queue ? u->action_queue->size() : -1, u->anim_entry,
                    u->actor ? u->actor->action_start : 0u, int(u->target_recno), double(u->facing),
                    frame_clock.game_ms);
      texts->emplace_back(text);
    }
    each.push_back(f.h);
    all.add(uint32_t(f.h)), all.add(uint32_t(f.h >> 32));
  }
  return all.h;
}

// Under the sanitizers two runs of 2000 frames take about a minute: 1000 there, which still
// reaches the first falls and what they leave for the next battle.
#if defined(__SANITIZE_ADDRESS__)
constexpr int DEFAULT_FRAMES = 1000;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int DEFAULT_FRAMES = 1000;
#else
constexpr int DEFAULT_FRAMES = 2000;
#endif
#else
constexpr int DEFAULT_FRAMES = 2000;
#endif

int frame_count() {
  const char* n = std::getenv("TESS_DETERMINISM_FRAMES");
  return n && std::atoi(n) > 0 ? std::atoi(n) : DEFAULT_FRAMES;
}

class ValleyDeterminismTest : public ProgramRun {
 protected:
  ValleyDeterminismTest() { gpu_select_backend(GpuBackend::recording); }
  ~ValleyDeterminismTest() override {
    gpu_select_backend(GpuBackend::opengl);
    battle.end(0);
    frame_clock.fixed_ms = 0;
    game_info.time_of_day = 0.0f;
  }

  // The troops' hit points together, looked up by name as a fallen unit's record may go (a gone
  // unit counts none).
  static int32_t troop_hit_points(const std::vector<std::string>& names) {
    int32_t sum = 0;
    for (const std::string& name : names)
      if (const Unit* u = unit_array[unit_array.find_by_name(name.c_str())]) sum += u->hit_point;
    return sum;
  }

  struct Run {
    std::vector<uint64_t> hashes;                 // by frame
    std::vector<std::vector<uint64_t>> each;      // by frame, each unit's
    std::vector<int32_t> hit_points;              // the troops' at the start and at the end
    size_t parted_at = 0;                         // the first frame (from 1) unlike the run compared with
    std::string parted;                           // the units that differ there
    std::vector<std::vector<std::string>> texts;  // by frame, what each unit stood for (first run)
    int flying = 0;                               // frames with a shot in flight
    int32_t autobow_range = 0;                    // the longest range of the autobow's shots
  };

  // The garrison's archer behind its line, and villagers and a pig beside the road, who scatter from
  // the fight (the offsets from the road point where the troops meet).
  struct Extra {
    const char* name;
    float dx, dy;
  };
  static constexpr Extra EXTRAS[] = {{"Archer Wyn", 650.0f, 0.0f},
                                     {"Villager Ada", -150.0f, -380.0f},
                                     {"Villager Bert", 150.0f, -380.0f},
                                     {"Pig", 0.0f, -450.0f}};

  // A unit of the type made for the run at the offset from the road point, of the unit's nation and
  // world, facing east; null when it cannot be made.
  static Unit* add_unit(const char* type, const Unit& like, const D3DVECTOR& road, float dx, float dy) {
    const int32_t recno = unit_array.add(int16_t(unit_res.find(type)));
    Unit* u = recno > 0 ? unit_array[recno] : nullptr;
    if (!u) return nullptr;
    u->nation_recno = like.nation_recno;
    u->set_world(like.world);
    u->set_position(road.x + dx, road.y + dy, road.z);
    u->set_facing(0.0f);
    return u;
  }

  // One skirmish from the seed, compared frame by frame with `against` when given.
  void skirmish(Run& run, const Run* against = nullptr) {
    misc.set_seed(SEED);
    misc_2.set_seed(SEED);
    game_info.time_of_day = 720.0f;
    battle.start(1, 1, 0);
    ASSERT_EQ(battle.enter_part(), 1) << battle.error;
    sys.set_state(AppState::playing);
    EscortedHero escort;
    ASSERT_TRUE(escort.take_control());
    TroopsOnRoad troops;
    ASSERT_TRUE(troops.find());
    ASSERT_TRUE(frames_until([&] { return troops.sides[0][0]->actor != nullptr; }, 300));
    troops.set_down(escort);
    for (const Extra& e : EXTRAS) {
      Unit* u = unit_array[unit_array.find_by_name(e.name)];
      ASSERT_NE(u, nullptr) << e.name;
      u->task = UnitTask{};
      u->set_position(troops.road.x + e.dx, troops.road.y + e.dy, troops.road.z);
    }
    // The village's archer and autobow behind its line, facing the garrison, and the autobow's firer
    // made beside it.
    const Unit* archer = add_unit("FRENCH_ARCHER", *troops.sides[0][0], troops.road, -650.0f, 0.0f);
    ASSERT_NE(archer, nullptr);
    const int32_t archers[] = {unit_array.find_by_name("Archer Wyn"), archer->recno};
    Unit* autobow = add_unit("AUTOBOW", *troops.sides[0][0], troops.road, -900.0f, 0.0f);
    ASSERT_NE(autobow, nullptr);
    Unit* firer = add_unit("FRENCH_LIGHT_INFANTRY", *troops.sides[0][0], troops.road, -900.0f, -200.0f);
    ASSERT_NE(firer, nullptr);
    ASSERT_TRUE(frames_until([&] { return autobow->actor && firer->actor && firer->is_idle(); }, 300));
    ASSERT_EQ(move_and_attach_unit(firer->recno, autobow->recno, "F"), 1);
    firer->task.code = UnitTask::LARGE_WEAPON_PUSH;
    firer->task.param1 = autobow->recno;
    firer->task.param2 = 1;
    std::vector<std::string> names;
    for (const auto& side : troops.sides)
      for (const Unit* u : side) names.emplace_back(u->name);
    run.hit_points.push_back(troop_hit_points(names));
    // The camera stands still over the road, so that the same scenes stream in each run.
    camera_manager.set_follow_unit(0);
    camera_manager.set_mode(CameraManager::FREE_MODE);
    CameraView view = main_camera.current_view();
    view.target = troops.road;
    view.distance = 1100.0f;
    camera_manager.camera(CameraManager::FREE_MODE).start(view, view, 0);
    const int n = frame_count();
    for (int i = 0; i < n; ++i) {
      // The second run does not draw the archers: where a shot leaves the hand must not depend on it.
      if (against)
        for (int32_t recno : archers)
          if (Unit* u = unit_array[recno]; u && u->actor) u->actor->set_visible(0);
      if (against)
        skim_frame(i);
      else
        frame();
      run.each.emplace_back();
      bool flying = false;
      for (int32_t t = 1; t <= throw_item_array.size(); ++t)
        if (const ThrowItem* shot = throw_item_array[t]; shot && shot->launch_time) {
          flying = true;
          if (shot->shooter == autobow->recno) run.autobow_range = std::max(run.autobow_range, shot->range);
        }
      run.flying += flying;
      if (!against) {
        run.texts.emplace_back();
        run.hashes.push_back(units_hash(run.each.back(), &run.texts.back()));
      } else {
        run.hashes.push_back(units_hash(run.each.back()));
      }
      const size_t k = size_t(i);
      if (!against || run.parted_at || k >= against->hashes.size() || run.hashes[k] == against->hashes[k])
        continue;
      run.parted_at = k + 1;
      std::vector<uint64_t> again;
      std::vector<std::string> texts;
      units_hash(again, &texts);
      const std::vector<uint64_t>& before = against->each[k];
      for (size_t u = 0; u < texts.size(); ++u)
        if (u >= before.size() || before[u] != again[u]) {
          // Beside what the first run had there and a frame before.
          run.parted += "\n  " + texts[u];
          if (k < against->texts.size() && u < against->texts[k].size())
            run.parted += "\n  (first run: " + against->texts[k][u] + ")";
          if (k > 0 && u < against->texts[k - 1].size())
            run.parted += "\n  (first run a frame before: " + against->texts[k - 1][u] + ")";
        }
    }
    run.hit_points.push_back(troop_hit_points(names));
    battle.end(0);
  }
};

TEST_F(ValleyDeterminismTest, TwoSkirmishesFromOneSeedAtAFixedFrameLengthStayTheSame) {
  ASSERT_NO_FATAL_FAILURE(start());
  frame_clock.fixed_ms = FRAME_MS;
  Run first, second;
  ASSERT_NO_FATAL_FAILURE(skirmish(first));
  ASSERT_NO_FATAL_FAILURE(skirmish(second, &first));
  ASSERT_EQ(second.hashes.size(), first.hashes.size());
  EXPECT_EQ(second.parted_at, 0u) << "the runs part at frame " << second.parted_at
                                  << "; in the second:" << second.parted;
  EXPECT_EQ(second.hit_points, first.hit_points);
  // The skirmish is a fight: someone was hurt.
  ASSERT_EQ(first.hit_points.size(), 2u);
  EXPECT_LT(first.hit_points[1], first.hit_points[0]);
  EXPECT_GT(first.flying, 0) << "the archers and the autobow shot";
  EXPECT_EQ(second.flying, first.flying);
  EXPECT_GT(first.autobow_range, 0) << "the autobow's arrows fly";
}

}  // namespace
