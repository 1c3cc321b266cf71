// The searches of a unit over a one-sector scene: the combat fixture's soldiers get bodies in the
// sector (nations 1 and 2 at war), the search walks the sectors that meet its box. Ranges, citizens,
// the searcher drawn in no scene, behaviours, the ram's front crew, the interaction searches and the
// line of fire over a height grid.
#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "engine3d/scene.h"
#include "engine3d/scene_sector.h"
#include "models/actor.h"
#include "physics/path_space.h"
#include "physics/plasma.h"
#include "tests/support/one_sector_scene.h"
#include "tests/units/combat_fixture.h"
#include "tests/world/world_fixture.h"
#include "units/troop.h"

namespace {

using combat_fixture::CombatTest;
using combat_fixture::rec;

class UnitSearchTest : public CombatTest {
 protected:
  void SetUp() override {
    CombatTest::SetUp();
    unit_res[soldier_]->unit_class = UNIT_LIGHT_INFANTRY;
    area_ = std::make_unique<ActiveWorld>();
    scene_ = area_->add_scene("a", make_box(-4000, -4000, -5000, 4000, 4000, 5000));
    sector_ = one_sector_scene(*area_->world.engine_scene(), {-4000, -4000, -5000}, {4000, 4000, 5000});
  }
  void TearDown() override {
    forget_all();
    sector_->remove_all_actors();
    if (scene_) scene_->path_space_1 = nullptr;
    bodies_.clear();
    CombatTest::TearDown();
    area_.reset();
  }
  // The units leave the scene the test linked them into by hand, so that deleting them touches none
  // of it.
  void forget_all() {
    for (int32_t r = 1; r <= unit_array.size(); ++r)
      if (Unit* u = unit_array[r]) {
        u->actor = nullptr;
        u->scene_sector = nullptr;
        u->world_scene = nullptr;
        u->scene_links = SceneListLinks{};
        u->world = nullptr;
      }
  }
  // A soldier standing in the scene with a body in its sector; it faces +X.
  Unit& placed(int16_t nation, float x, float y, int16_t type = 0) {
    Unit& u = make(nation, x, y, 0.0f, type);
    u.world = &area_->world;
    u.world_scene = scene_;
    u.scene_links.scene = scene_;
    u.scene_sector = sector_;
    Actor& a = bodies_.emplace_back();
    a.kind = Actor::KIND_UNIT;
    a.owner = &u;
    sector_->add_actor(&a);
    u.actor = &a;
    return u;
  }
  int16_t add_type(const char* name, int16_t unit_class, int16_t kind = 0) {
    UnitType t;
    std::snprintf(t.name, sizeof t.name, "%s", name);
    t.hit_points = 100;
    t.unit_class = unit_class;
    t.kind = kind;
    t.trigger_mask = 0xFFFFFFFFu;
    return int16_t(unit_res.add(std::move(t)));
  }

  std::unique_ptr<ActiveWorld> area_;
  WorldScene* scene_ = nullptr;
  SceneSector* sector_ = nullptr;
  std::deque<Actor> bodies_;
};

TEST_F(UnitSearchTest, RangesAndTheCitizensShorterReach) {
  const int16_t citizen = add_type("PEASANT", UNIT_CITIZEN);
  struct Case {
    const char* what;
    int32_t range;
    bool is_citizen;
    float distance;
    bool found;
  } cases[] = {
      {"range 0 searches 1600", 0, false, 1500, true},
      {"range 0 stops at 1600", 0, false, 1700, false},
      {"a citizen at 1500 is beyond 1600 / 1.2", 1600, true, 1500, false},
      {"a citizen at 1300 is found", 1600, true, 1300, true},
      {"below 400 a citizen keeps the full range", 300, true, 290, true},
  };
  for (const Case& c : cases) {
    Unit& me = placed(1, 0, 0);
    Unit& other = placed(2, c.distance, 0, c.is_citizen ? citizen : 0);
    EXPECT_EQ(me.find_target("A", c.range, false, 0, 0, 0), c.found ? other.recno : 0) << c.what;
    forget_all();
    sector_->remove_all_actors();
    unit_array.clear();
  }
}

TEST_F(UnitSearchTest, ASearcherInNoSceneFindsNoEnemyAndDropsItsTarget) {
  Unit& me = placed(1, 0, 0);
  Unit& enemy = placed(2, 300, 0);
  EXPECT_EQ(me.find_target("E", 800, false, 0, 0, 0), enemy.recno);
  me.target_recno = enemy.recno;
  me.scene_sector = nullptr;
  me.world_scene = nullptr;
  for (int i = 0; i < 20; ++i) EXPECT_EQ(me.find_target("E", 800, false, 0, 0, 0), 0);
  EXPECT_EQ(me.target_recno, 0);
}

TEST_F(UnitSearchTest, BehavioursOutsideOneToFiveChooseNothing) {
  Unit& me = placed(1, 0, 0);
  const Unit& enemy = placed(2, 300, 0);
  for (int32_t b : {0, 6, -1}) {
    me.attack_behaviour = b;
    EXPECT_EQ(me.find_target("A", 800, false, 0, 0, 0), 0) << b;
  }
  for (int32_t b = 1; b <= 5; ++b) {
    me.attack_behaviour = b;
    EXPECT_EQ(me.find_target("A", 800, false, 0, 0, 0), enemy.recno) << b;
  }
}

TEST_F(UnitSearchTest, ARamsFrontCrewIsNeverChosenButItsRearCrewIs) {
  UnitType ram;
  std::snprintf(ram.name, sizeof ram.name, "RAM");
  ram.hit_points = 500;
  ram.unit_class = UNIT_SIEGE_WEAPON;
  ram.kind = UNIT_KIND_BATTERING_RAM;
  ram.crew.resize(2);
  ram.crew[0].role = CREW_F;
  ram.crew[1].role = CREW_B;
  const int16_t ram_type = int16_t(unit_res.add(std::move(ram)));
  Unit& me = placed(1, 0, 0);
  Unit& engine = placed(2, 400, 0, ram_type);
  Unit& pusher = placed(2, 300, 0);
  pusher.manned_engine = engine.recno;
  pusher.crew_position = 0;
  for (int i = 0; i < 20; ++i) EXPECT_EQ(me.find_target("E", 800, false, 0, 0, 0), 0);
  pusher.crew_position = 1;
  EXPECT_EQ(me.find_target("E", 800, false, 0, 0, 0), pusher.recno);
}

TEST_F(UnitSearchTest, InteractionSearchesTakeTheNearestInFront) {
  Unit& hero = placed(1, 0, 0);
  rec.controlled = 0;
  Unit& behind = placed(2, -100, 0);
  Unit& far = placed(2, 250, 0);
  Unit& near = placed(2, 150, 0);
  for (Unit* u : {&behind, &far, &near}) u->can_bribe = 1;
  // Hostility is measured against the player's unit: the hero.
  rec.controlled = hero.recno;
  EXPECT_EQ(hero.find_mercenary_ahead(300), near.recno);
  near.position.z = 150.0f;  // too high above the hero
  EXPECT_EQ(hero.find_mercenary_ahead(300), far.recno);
  EXPECT_EQ(hero.find_mercenary_ahead(200), 0);

  Unit& prisoner = placed(1, 100, 20);
  prisoner.prisoner = 1;
  EXPECT_EQ(hero.find_prisoner_ahead(300), prisoner.recno);
  prisoner.can_interact = 1;  // a script speaks for it
  EXPECT_EQ(hero.find_prisoner_ahead(300), 0);
  EXPECT_EQ(hero.find_interact_unit(300), prisoner.recno);
  hero.world_scene = nullptr;
  EXPECT_EQ(hero.find_interact_unit(300), 0);
}

TEST_F(UnitSearchTest, ARecruitNeedsRoomAndAnotherTeamOfTheNation) {
  Unit& hero = placed(1, 0, 0);
  hero.make_leader();
  hero.team_id = 5;
  Unit& soldier = placed(1, 100, 0);
  soldier.team_id = 6;
  Unit& captain = placed(1, 80, 0);
  captain.team_id = 7;
  captain.rank = RANK_CAPTAIN;
  Unit& stranger = placed(2, 60, 0);
  stranger.team_id = 8;
  EXPECT_EQ(hero.find_recruitable_unit(300), soldier.recno);
  soldier.team_id = 5;
  EXPECT_EQ(hero.find_recruitable_unit(300), 0);
  soldier.team_id = 6;
  hero.team_id = 0;
  EXPECT_EQ(hero.find_recruitable_unit(300), 0);
}

TEST_F(UnitSearchTest, TheLineOfFireReadsTheHeightGridInsideItOnly) {
  auto space = std::make_unique<PathSpace>();
  space->grid = std::make_unique<Plasma>();
  space->grid->init(10, 10, 0);  // cells of 64 from the scene's origin, -4000
  scene_->path_space_1 = space.get();
  const float ox = -4000.0f;
  struct Case {
    const char* what;
    float from_x, to_x;
    int hill_x;  // cell raised to 500, -1 none
    int32_t blocked;
  } cases[] = {
      {"flat ground", ox + 10, ox + 600, -1, 0},
      {"a hill between", ox + 10, ox + 600, 4, 1},
      {"a target nearer than 64", ox + 10, ox + 60, 0, 0},
      {"a hill behind the target", ox + 10, ox + 300, 8, 0},
      {"the grid's last cell", ox + 500, ox + 700, 9, 1},
      {"beyond the last cell nothing is read", ox + 650, ox + 900, 9, 0},
      {"just before the origin reads no cell 0", ox - 300, ox - 10, 0, 0},
  };
  for (const Case& c : cases) {
    for (int x = 0; x <= 10; ++x)
      for (int y = 0; y <= 10; ++y) space->grid->set_pix(x, y, x == c.hill_x ? 500 : 0);
    Unit& me = placed(1, c.from_x, -4000 + 100);
    Unit& target = placed(2, c.to_x, -4000 + 100);
    EXPECT_EQ(me.line_of_fire_blocked(target.recno), c.blocked) << c.what;
  }
  Unit& me = placed(1, ox + 10, -3900);
  EXPECT_EQ(me.line_of_fire_blocked(999), 1);  // a gone target
  scene_->path_space_1 = nullptr;
}

}  // namespace
