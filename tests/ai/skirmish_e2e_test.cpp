// One seed, one battle: the village troop and the keep's garrison, each with its captain, set down
// on the valley road and left to their AI for 2000 frames of the main loop at a fixed frame time.
// Two runs from the same seed give the same hash of every unit's position, hit points and orders.
#include <SDL.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "flow/battle.h"
#include "flow/game.h"
#include "flow/sys.h"
#include "foundation/misc.h"
#include "game/game_date.h"
#include "tests/support/escorted_hero.h"
#include "tests/support/program_run.h"
#include "tests/support/troops_on_road.h"
#include "units/unit.h"
#include "units/unit_action_queue.h"
#include "units/unit_array.h"

namespace {

class SkirmishRun : public ProgramRun {
 protected:
  ~SkirmishRun() override { battle.end(0); }

  struct Outcome {
    uint64_t hash = 1469598103934665603ull;
    int32_t hit_points_lost = 0;
  };

  // The part entered afresh, the troops set down and the seed set; 2000 frames.
  Outcome run(uint32_t seed) {
    Outcome out;
    battle.end(0);
    battle.start(1, 1, 0);
    EXPECT_EQ(battle.enter_part(), 1) << battle.error;
    sys.set_state(AppState::playing);
    EscortedHero escort;
    EXPECT_TRUE(escort.take_control());
    TroopsOnRoad troops;
    EXPECT_TRUE(troops.find());
    if (::testing::Test::HasFailure()) return out;
    EXPECT_TRUE(frames_until([&] { return troops.sides[0][0]->actor != nullptr; }, 300));
    troops.set_down(escort);
    std::vector<int32_t> fighters;
    int32_t before = 0;
    for (auto& side : troops.sides)
      for (Unit* u : side) fighters.push_back(u->recno), before += u->hit_point;
    misc.set_seed(seed);
    const auto mix = [&out](int64_t v) { out.hash = (out.hash ^ uint64_t(v)) * 1099511628211ull; };
    for (int f = 0; f < 2000; ++f) {
      frame();
      if (f % 50 != 49) continue;
      for (int32_t r = 1; r <= unit_array.size(); ++r) {
        const Unit* u = unit_array[r];
        if (!u) continue;
        mix(r), mix(std::lround(u->position.x * 4)), mix(std::lround(u->position.y * 4)), mix(u->hit_point);
        if (!u->action_queue) continue;
        const UnitAction& c = u->action_queue->current;
        mix(c.type), mix(c.p1), mix(c.p2), mix(c.p3);
        for (const UnitAction& a : u->action_queue->queued)
          mix(a.type), mix(a.priority), mix(a.p1), mix(a.p2);
      }
    }
    int32_t after = 0;
    for (int32_t r : fighters)
      if (const Unit* u = unit_array[r]) after += u->hit_point;
    out.hit_points_lost = before - after;
    return out;
  }
};

TEST_F(SkirmishRun, OneSeedGivesOneBattleOnTheValleyRoad) {
  ASSERT_NO_FATAL_FAILURE(start());
  game_info.time_of_day = 720.0f;
  const Outcome first = run(2024);
  ASSERT_FALSE(HasFailure());
  EXPECT_GT(first.hit_points_lost, 0) << "the troops met and fought";
  const Outcome second = run(2024);
  EXPECT_EQ(second.hash, first.hash);
  EXPECT_EQ(second.hit_points_lost, first.hit_points_lost);
}

}  // namespace
