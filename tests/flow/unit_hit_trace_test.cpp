// A fight of 200 frames through the game's own trigger pass: the player's soldier swings every 18
// frames at a soldier of a nation at war, who guards for a while in the middle. Each frame's hit
// points, event count, action, balance and the player's hit count are compared with a trace written
// by hand from the rules (only the frames where something changes are listed).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flow/game.h"
#include "tests/units/combat_fixture.h"

namespace {

using namespace combat_fixture;
using namespace act;

class UnitHitTraceTest : public CombatTest {};

struct Row {
  int frame;
  int32_t hit_point;
  int16_t events;
  int16_t action;
  int16_t balance;
  int32_t hit_count;
  bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Row& r) {
  return out << "frame " << r.frame << ": " << r.hit_point << " hp, " << r.events << " events, action "
             << r.action << ", balance " << r.balance << ", hit count " << r.hit_count;
}

// Each landed blow: attack 60 (the swing's 66 x 10/11 without its upgrade) against defence 50 from
// the front takes 30 + 5 = 35; the knock-back's 3000 + 500 costs 3500 / F_FALLR 1000 = 3 balance.
// Guarding from frame 100 the defender blocks (GUARDR) until he idles again at frame 150.
const std::vector<Row> EXPECTED = {
    {10, 965, 1, ATTACKED, 97, 1},  {28, 930, 2, ATTACKED, 94, 2},  {46, 895, 3, ATTACKED, 91, 3},
    {64, 860, 4, ATTACKED, 88, 4},  {82, 825, 5, ATTACKED, 85, 5},  {100, 825, 5, GUARDR, 85, 5},
    {150, 825, 5, IDLE, 85, 5},     {154, 790, 6, ATTACKED, 82, 6}, {172, 755, 7, ATTACKED, 79, 7},
    {190, 720, 8, ATTACKED, 76, 8},
};

TEST_F(UnitHitTraceTest, TwoSoldiersFightFrameByFrameAsTheRulesSay) {
  unit_constants::f_fallr = 1000;
  Unit& hero = make(1, 0, 0, 0);
  pose(hero, ATTACK);
  hero.ai_controlled = 0;
  rec.controlled = hero.recno;
  Unit& enemy = make(2, 100, 0, 180);
  enemy.defense_base = 50;

  std::vector<Row> trace;
  Row last{0, enemy.hit_point, enemy.think_now, enemy.action, enemy.balance, rec.hit_count};
  for (int frame = 0; frame < 200; ++frame) {
    frame_clock.game_ms = START_MS + uint32_t(frame) * 40;
    if (frame == 100) pose(enemy, GUARD1);
    if (frame == 150) pose(enemy, IDLE);
    if (frame % 18 == 10)
      trigger_system.add(TriggerSystem::ATTACK, TriggerSystem::TO_UNITS, 0, TriggerSystem::FROM_UNIT,
                         hero.recno, 1, hero.position.x, hero.position.y, hero.position.z, 300.0f, 0,
                         frame_clock.game_ms, frame_clock.game_ms, 1, nullptr, 0);
    game.process_triggers();
    const Row now{frame, enemy.hit_point, enemy.think_now, enemy.action, enemy.balance, rec.hit_count};
    Row a = now, b = last;
    a.frame = b.frame = 0;
    if (!(a == b)) trace.push_back(now);
    last = now;
  }
  EXPECT_EQ(trace, EXPECTED);
  EXPECT_EQ(hero.hit_point, 1000);
  EXPECT_EQ(enemy.target_recno, hero.recno);
}

}  // namespace
