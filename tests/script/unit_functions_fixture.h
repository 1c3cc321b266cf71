// Units for the script functions over units: the four nations of NationsTest with FRENCH and
// ENGLISH at war, one unit type per class (all of them struck by blows, siege weapons also by stones),
// a map area to stand in, and script calls compiled on the spot.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <string>
#include <utility>

#include "control/cut_scene_interface.h"
#include "engine3d/scene_sector.h"
#include "foundation/frame_clock.h"
#include "models/actor.h"
#include "script/script.h"
#include "script/script_calls.h"
#include "script/script_statements.h"
#include "tests/nations/nations_fixture.h"
#include "tests/script/script_test_support.h"
#include "tests/support/standing_scene.h"
#include "tests/support/test_imports.h"
#include "units/troop.h"
#include "units/unit.h"
#include "units/unit_action_queue.h"
#include "units/unit_array.h"
#include "units/unit_res.h"
#include "units/units_imports.h"
#include "world/world.h"
#include "world/world_scene.h"

class UnitFunctionsTest : public NationsTest {
 protected:
  static constexpr int16_t FRENCH = 1, ENGLISH = 2, MERCS = 3;

  void SetUp() override {
    NationsTest::SetUp();
    nation_array[FRENCH]->set_relation_status(ENGLISH, RELATION_WAR, false);
    frame_clock.game_ms = 1000;
    for (int16_t c = UNIT_CITIZEN; c <= UNIT_CART; ++c) {
      UnitType t;
      std::snprintf(t.name, sizeof t.name, "TYPE_%d", int(c));
      t.unit_class = c;
      t.hit_points = 100;
      t.trigger_mask = 0x1 | (c == UNIT_SIEGE_WEAPON ? 0x40 : 0);
      if (c == UNIT_SIEGE_WEAPON) t.kind = 11;  // a ram: it walks
      types[c] = int16_t(unit_res.add(std::move(t)));
    }
  }
  void TearDown() override {
    forget_scene();
    unit_array.clear();
    stage_.close();
    unit_res.deinit();
    cut_scene_interface.active = 0;
    frame_clock = FrameClock{};
    use_test_imports();
    NationsTest::TearDown();
  }

  Unit& make(int16_t nation = FRENCH, D3DVECTOR at = {}, int16_t unit_class = UNIT_LIGHT_INFANTRY) {
    Unit& u = *unit_array[unit_array.add(types[unit_class])];
    u.set_nation(nation);
    u.position = at;
    u.world = &world;
    // Searches find units by the bodies standing in the scene sectors around them.
    if (stage_.is_open()) stage_.stand(u);
    return u;
  }
  // The world becomes active with one scene whose single sector holds the units made from now on.
  void stand_in_scene() { stage_.open(); }
  // The bodies leave the sector before their units go.
  void forget_scene() { stage_.clear_bodies(); }
  // A leader of `members` soldiers of its nation.
  Unit& make_troop(int members, int16_t nation = FRENCH) {
    Unit& leader = make(nation);
    leader.set_leadership_base(100);
    leader.make_leader();
    for (int i = 0; i < members; ++i) make(nation).join_leader(leader.recno);
    return leader;
  }
  static Unit& member(Unit& leader, int n) { return *unit_array[leader.troop->members[size_t(n)]]; }

  // The answer of one call written as a script statement (FUNC or ACTION).
  static int32_t call(const std::string& statement) {
    CompiledScript c = compile_text("\"t\" {\n" + statement + "\n}", "units.SCE");
    EXPECT_EQ(c.answer, 1) << c.error();
    testing::internal::CaptureStderr();
    c.script->execute();
    testing::internal::GetCapturedStderr();
    return static_cast<CallStatement*>(c.script->statement(1))->call->value.integer;
  }
  static std::string q(const char* text) { return std::string("\"") + text + "\""; }
  static std::string n(int32_t v) { return std::to_string(v); }

  StandingScene stage_;
  World& world = stage_.world;
  int16_t types[UNIT_CART + 1] = {};
};
