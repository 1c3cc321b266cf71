// The searches of a unit over a one-sector scene: the combat fixture's soldiers get bodies in the
// sector (nations 1 and 2 at war), the search walks the sectors that meet its box. Ranges, citizens,
// the searcher drawn in no scene, behaviours, the ram's front crew, the interaction searches and the
// line of fire over a height grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <set>
#include <vector>

#include "engine3d/scene.h"
#include "engine3d/scene_sector.h"
#include "items/item.h"
#include "items/item_array.h"
#include "models/actor.h"
#include "physics/path_space.h"
#include "physics/plasma.h"
#include "tests/models/gl_scene.h"
#include "tests/support/one_sector_scene.h"
#include "tests/units/combat_fixture.h"
#include "tests/world/world_fixture.h"
#include "units/troop.h"
#include "units/unit_queries.h"
#include "world/light_occlusion.h"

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

  // The scene cut into n x n sectors of `size` from (origin, origin), its tree built; `placed` puts
  // the bodies in the first until `stand` moves them into the sector under them.
  struct Grid {
    std::vector<SceneSector*> cells;
    int n = 0;
    float size = 0.0f, origin = 0.0f;
    SceneSector* under(const D3DVECTOR& p) const {
      const int cx = std::clamp(int((p.x - origin) / size), 0, n - 1);
      const int cy = std::clamp(int((p.y - origin) / size), 0, n - 1);
      return cells[size_t(cy * n + cx)];
    }
  };
  Grid grid_scene(int n, float size, float origin) {
    Scene& scene = *area_->world.engine_scene();
    scene.clear(&BOUNDS);
    Grid g{{}, n, size, origin};
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        BBox cell;
        cell.min = {float(x) * size + origin, float(y) * size + origin, BOUNDS.min.z};
        cell.max = {float(x + 1) * size + origin, float(y + 1) * size + origin, BOUNDS.max.z};
        g.cells.push_back(scene.add_sector());
        g.cells.back()->init(cell);
      }
    scene.build_tree();
    sector_ = g.cells[0];
    return g;
  }
  void stand(Unit& u, const Grid& g) {
    SceneSector* in = g.under(u.position);
    sector_->remove_actor(u.actor);
    in->add_actor(u.actor);
    u.scene_sector = in;
  }
  // Every unit and body gone from the grid's sectors, for the next case.
  void clear_grid(const Grid& g) {
    forget_all();
    for (SceneSector* cell : g.cells) cell->remove_all_actors();
    bodies_.clear();
    unit_array.clear();
    sector_ = g.cells[0];
  }
  // The scene of one sector again, as the fixture made it.
  void one_sector_again() {
    sector_ = one_sector_scene(*area_->world.engine_scene(), BOUNDS.min, BOUNDS.max);
  }

  static constexpr BBox BOUNDS{{-4000, -4000, -5000}, {4000, 4000, 5000}};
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

// An enemy search over a scene of 4 x 4 sectors tests its sight line to every candidate, and that
// test queries the scene's sectors too: the search still walks each of its own sectors once. Nearest
// archer first, the one archer among the soldiers is the answer wherever he stands.
TEST_F(UnitSearchTest, ASearchsSightTestsLeaveItsOwnSectorListAlone) {
  const Grid g = grid_scene(4, 500.0f, 0.0f);
  const int16_t archer = add_type("ARCHER", UNIT_ARCHER);
  for (int spot = 0; spot < 16; ++spot) {
    if (spot == 5 || spot == 6 || spot == 9 || spot == 10) continue;  // the searcher's own four
    SCOPED_TRACE(testing::Message() << "archer in sector " << spot);
    Unit& me = placed(1, 1000, 1000);
    me.attack_behaviour = 4;
    stand(me, g);
    // A soldier in every sector along the edges but the archer's: none so much nearer that he would
    // be taken before the archer.
    for (int cell : {1, 2, 4, 7, 8, 11, 13, 14}) {
      const float x = float(cell % 4) * 500.0f + 250.0f, y = float(cell / 4) * 500.0f + 250.0f;
      if (cell != spot) stand(placed(2, x, y), g);
    }
    const float ax = float(spot % 4) * 500.0f + 250.0f, ay = float(spot / 4) * 500.0f + 250.0f;
    Unit& a = placed(2, ax, ay, archer);
    stand(a, g);
    // The archer is walked wherever the sight tests took the scene's query.
    EXPECT_EQ(me.find_target("E", 1200, false, 0, 0, 0), a.recno);
    clear_grid(g);
  }
  one_sector_again();
}

// A wall standing in one sector of a scene of 4 x 4 hides the enemies behind it from a search whose
// sight tests pick their sectors from the search's own answer: each enemy alone, found exactly when
// the line to it is clear, as the scene's own sight test says.
TEST_F(UnitSearchTest, AWallHidesTheEnemiesBehindItFromTheSearch) {
  const Grid g = grid_scene(4, 500.0f, 0.0f);
  Scene& scene = *area_->world.engine_scene();
  // 600 across y 800..1400 and 600 high at x = 1000, in the sector from (1000, 1000).
  PlaneActor wall(wall_plane({1000, 1100, 0}, {0, 300, 0}, {0, 0, 300}), g.cells[10]);
  const struct {
    float x, y;
    bool seen;
  } cases[] = {
      {800, 1100, true},    // before the wall
      {1400, 1100, false},  // behind it, in its own sector
      {1900, 1300, false},  // behind it, two sectors on
      {1400, 1900, true},   // past its end
      {1400, 300, true},    // past its other end
      {1200, 1100, false},  // just behind it
      {250, 1900, true},    // aside, away from it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "enemy at " << c.x << ", " << c.y);
    g.cells[10]->add_actor(&wall.actor);
    Unit& me = placed(1, 250, 1100);
    stand(me, g);
    Unit& enemy = placed(2, c.x, c.y);
    stand(enemy, g);
    const D3DVECTOR eye{me.position.x, me.position.y, me.position.z}, at{c.x, c.y, enemy.position.z};
    EXPECT_EQ(scene_line_clear(&scene, eye, at), c.seen);
    EXPECT_EQ(me.find_target("E", 2000, false, 0, 0, 0), c.seen ? enemy.recno : 0);
    clear_grid(g);
  }
  wall.actor.deinit();
  one_sector_again();
}

// The bearing and elevation limits decide a unit clearly on one side without measuring its angle,
// and a unit near a limit by the angle itself: either way the answer is the angle test's. Units
// just inside, at and just outside each limit, straight above and on the searcher.
TEST_F(UnitSearchTest, UnitsAtTheAngleLimitsAreJudgedByTheirAngles) {
  constexpr float TO_RADIANS = 3.14159265f / 180.0f;
  const struct {
    float bearing, elevation, distance;  // degrees off the facing, degrees up, horizontal distance
    int32_t max_bearing, max_elevation;
    bool found;
  } cases[] = {
      {9.9f, 0, 1000, 10, 0, true},     {10.1f, 0, 1000, 10, 0, false},    {-9.9f, 0, 1000, 10, 0, true},
      {-10.1f, 0, 1000, 10, 0, false},  {9.999f, 0, 2000, 10, 0, true},    {10.002f, 0, 2000, 10, 0, false},
      {-9.999f, 0, 2000, 10, 0, true},  {-10.002f, 0, 2000, 10, 0, false}, {170, 0, 1000, 10, 0, false},
      {0, 64.9f, 800, 0, 65, true},     {0, 65.1f, 800, 0, 65, false},     {0, -64.9f, 800, 0, 65, true},
      {0, -65.1f, 800, 0, 65, false},   {0, 64.999f, 800, 0, 65, true},    {0, 65.002f, 800, 0, 65, false},
      {0, -65.002f, 800, 0, 65, false}, {40, 64.9f, 800, 45, 65, true},    {50, 30, 800, 45, 65, false},
      {0, 100, 0, 0, 65, false},        {0, 0, 0, 0, 65, false},           {0, 0, 0, 10, 0, true},
      {89.5f, 0, 1000, 89, 0, false},   {88.5f, 0, 1000, 89, 0, true},     {0, 89.5f, 20, 0, 89, false},
      {0, 88.5f, 20, 0, 89, true},      {30, 0, 1000, 90, 0, true},        {0, 80, 200, 0, 90, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bearing << " off, " << c.elevation << " up at " << c.distance
                                    << ", limits " << c.max_bearing << " and " << c.max_elevation);
    Unit& me = placed(1, 0, 0);
    me.facing = 30.0f * TO_RADIANS;
    const float a = (30.0f - c.bearing) * TO_RADIANS;
    Unit& other = placed(2, c.distance * std::cos(a), c.distance * std::sin(a));
    other.position.z = c.distance * std::tan(c.elevation * TO_RADIANS);
    if (c.distance == 0) other.position.z = c.elevation;
    // The angle tests' own answer, which the search must give.
    const float b = me.bearing_to_unit(other.recno), e = me.elevation_to_unit(other.recno);
    const bool by_angles = (!c.max_bearing || std::fabs(b) <= float(c.max_bearing)) &&
                           (!c.max_elevation || std::fabs(e) <= float(c.max_elevation));
    EXPECT_EQ(by_angles, c.found) << "bearing " << b << ", elevation " << e;
    EXPECT_EQ(me.find_target("A", 3000, false, 0, c.max_bearing, c.max_elevation), c.found ? other.recno : 0);
    forget_all();
    sector_->remove_all_actors();
    bodies_.clear();
    unit_array.clear();
  }
}

// A search with a bearing limit walks only the sectors of the wedge ahead: over a scene of 8 x 8
// sectors, a unit far off just inside the limit is found and one just outside is not, whatever the
// facing (across the turn through 0 too), while units all around behind and beside never count.
TEST_F(UnitSearchTest, ABearingLimitFindsTheUnitAtTheWedgesEdgeWhereverItFaces) {
  const Grid g = grid_scene(8, 1000.0f, -4000.0f);
  constexpr float TO_RADIANS = 3.14159265f / 180.0f;
  struct Case {
    float facing, offset, distance;  // degrees; the unit's direction from the facing
    bool found;
  } cases[] = {
      {0, 9.5f, 2900, true},   {0, -9.5f, 2900, true},   {0, 10.5f, 2900, false},  {0, -10.5f, 2900, false},
      {90, 9.5f, 2900, true},  {90, -9.5f, 2900, true},  {180, 9.5f, 2900, true},  {180, -9.5f, 2900, true},
      {270, 9.5f, 2900, true}, {355, 9.5f, 2900, true},  {355, -9.5f, 2900, true}, {45, 9.5f, 2900, true},
      {45, -9.5f, 2900, true}, {135, 0, 2990, true},     {5, -9.9f, 1500, true},   {300, 12, 2900, false},
      {0, 9.5f, 3100, false},  {225, -9.5f, 2900, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "facing " << c.facing << ", " << c.offset << " off, at "
                                    << c.distance);
    Unit& me = placed(1, 0, 0);
    me.facing = c.facing * TO_RADIANS;
    stand(me, g);
    // Units behind and beside, out of the wedge.
    for (float side : {60.0f, 120.0f, 180.0f, 240.0f, 300.0f}) {
      const float a = (c.facing + side) * TO_RADIANS;
      stand(placed(2, 1500.0f * std::cos(a), 1500.0f * std::sin(a)), g);
    }
    const float a = (c.facing + c.offset) * TO_RADIANS;
    Unit& other = placed(2, c.distance * std::cos(a), c.distance * std::sin(a));
    stand(other, g);
    EXPECT_EQ(me.find_target("A", 3000, false, 0, 10, 0), c.found ? other.recno : 0);
    clear_grid(g);
  }
  one_sector_again();
}

// The searcher stands at (990, 990), 10 inside the corner of its sector of 1000 x 1000, so that
// the units about it stand in the three neighbouring sectors as well as in its own.
class SectorGridSearchTest : public UnitSearchTest {
 protected:
  void SetUp() override {
    UnitSearchTest::SetUp();
    grid_ = grid_scene(8, 1000.0f, -4000.0f);
  }
  void TearDown() override {
    forget_all();
    for (SceneSector* cell : grid_.cells) cell->remove_all_actors();
    UnitSearchTest::TearDown();
  }
  // A unit of the nation at `offset` from the searcher's spot, its body in the sector under it.
  Unit& stood(int16_t nation, const D3DVECTOR& offset) {
    Unit& u = placed(nation, SPOT + offset.x, SPOT + offset.y);
    u.position.z = offset.z;
    stand(u, grid_);
    return u;
  }
  void clear() { clear_grid(grid_); }

  static constexpr float SPOT = 990.0f;
  Grid grid_;
};

// The walk over every unit that the sector walk must answer as.
bool knocked_down_ahead_of_every_unit(const Unit& u) {
  for (int32_t r = 1; r <= unit_array.size(); ++r) {
    const Unit* o = unit_array[r];
    if (!o || o == &u || o->action < act::KNOCKDN || o->action > act::KNOCKDN3 || !u.is_hostile_to(r))
      continue;
    const float b = u.bearing_to_unit(r);
    const D3DVECTOR d = o->position - u.position;
    if (b >= -90.0f && b <= 90.0f && d.x * d.x + d.y * d.y + d.z * d.z <= 3600.0f) return true;
  }
  return false;
}

TEST_F(SectorGridSearchTest, AKnockedDownEnemyAheadIsFoundInAnyNeighbouringSector) {
  struct Case {
    const char* what;
    D3DVECTOR at;
    int16_t nation, action;
    bool facing;
  } cases[] = {
      {"ahead in the next sector east", {30, 0, 0}, 2, act::KNOCKDN, true},
      {"exactly 60 at the side, in the sector north", {0, 60, 0}, 2, act::KNOCKDN2, true},
      {"59.4 away across the corner", {42, 42, 0}, 2, act::KNOCKDN3, true},
      {"at the other side in its own sector", {0, -60, 0}, 2, act::KNOCKDN, true},
      {"just over 60 in the next sector", {60.01f, 0, 0}, 2, act::KNOCKDN, false},
      {"just over 60 across the corner", {42.5f, 42.5f, 0}, 2, act::KNOCKDN, false},
      {"60 above", {0, 0, 60}, 2, act::KNOCKDN, true},
      {"behind", {-30, 0, 0}, 2, act::KNOCKDN, false},
      {"a friend", {30, 0, 0}, 1, act::KNOCKDN, false},
      {"standing", {30, 0, 0}, 2, act::IDLE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unit& me = stood(1, {0, 0, 0});
    // Enemies lying about just out of reach, and one standing close ahead.
    for (const D3DVECTOR& far : {D3DVECTOR{70, 10, 0}, D3DVECTOR{10, -75, 0}, D3DVECTOR{-50, 50, 0}})
      stood(2, far).action = act::KNOCKDN;
    stood(2, {20, 5, 0});
    stood(c.nation, c.at).action = c.action;
    EXPECT_EQ(is_facing_knock_down_enemy(me.recno), c.facing);
    EXPECT_EQ(is_facing_knock_down_enemy(me.recno), knocked_down_ahead_of_every_unit(me));
    clear();
  }
}

// The one enemy within reach of an enemy search is its answer wherever it stands about the searcher:
// in each of the neighbouring sectors, just inside the range or just beyond it, among friends within
// reach and enemies just out of it.
TEST_F(SectorGridSearchTest, TheOneEnemyWithinReachIsFoundAsAWalkOverEveryUnitFindsIt) {
  constexpr float TO_RADIANS = 3.14159265f / 180.0f;
  constexpr int32_t RANGE = 300;
  for (int direction = 0; direction < 360; direction += 45)
    for (float distance : {float(RANGE) - 0.5f, float(RANGE) + 0.5f, 20.0f}) {
      SCOPED_TRACE(testing::Message() << "at " << distance << " toward " << direction);
      Unit& me = stood(1, {0, 0, 0});
      for (int side = 0; side < 360; side += 45) {
        const float a = float(side + 20) * TO_RADIANS;
        stood(1, {150.0f * std::cos(a), 150.0f * std::sin(a), 0});
        stood(2, {310.0f * std::cos(a), 310.0f * std::sin(a), 0});
      }
      const float a = float(direction) * TO_RADIANS;
      Unit& enemy = stood(2, {distance * std::cos(a), distance * std::sin(a), 0});
      int32_t plain = 0;
      for (int32_t r = 1; r <= unit_array.size(); ++r) {
        const Unit* o = unit_array[r];
        const D3DVECTOR d = o->position - me.position;
        if (o != &me && me.is_hostile_to(r) && d.x * d.x + d.y * d.y + d.z * d.z <= float(RANGE * RANGE)) {
          ASSERT_EQ(plain, 0) << "more than one enemy within reach";
          plain = r;
        }
      }
      EXPECT_EQ(plain, distance < float(RANGE) ? enemy.recno : 0);
      EXPECT_EQ(me.find_target("E", RANGE, false, 0, 0, 0), plain);
      clear();
    }
}

// From the leader the reach is measured from him: an enemy about him, in any of the sectors around
// his spot, is found within the range and not beyond it, and one beside the searcher is not.
TEST_F(SectorGridSearchTest, FromTheLeaderTheReachIsMeasuredFromHim) {
  constexpr float TO_RADIANS = 3.14159265f / 180.0f;
  constexpr int32_t RANGE = 300;
  const D3DVECTOR leader_at{2000, 0, 0};  // 10 inside the corner of his sector too
  for (int direction = 0; direction < 360; direction += 90)
    for (float distance : {float(RANGE) - 0.5f, float(RANGE) + 0.5f}) {
      SCOPED_TRACE(testing::Message() << "at " << distance << " from the leader toward " << direction);
      Unit& me = stood(1, {0, 0, 0});
      const Unit& leader = stood(1, leader_at);
      me.leader_recno = leader.recno;
      stood(2, {100, 0, 0});  // beside the searcher, far from the leader
      const float a = float(direction + 45) * TO_RADIANS;
      Unit& enemy = stood(2, {leader_at.x + distance * std::cos(a), distance * std::sin(a), 0});
      EXPECT_EQ(me.find_target("E", RANGE, true, 0, 0, 0), distance < float(RANGE) ? enemy.recno : 0);
      clear();
    }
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

namespace {

// Gates and walls whose state and hit points the test sets; the real ones come with their items.
class StandInStructure final : public Item {
 public:
  explicit StandInStructure(int kind) : kind_(kind) {}
  Item* as_gate() override { return kind_ == 1 ? this : nullptr; }
  Item* as_wall() override { return kind_ == 4 ? this : nullptr; }
  int8_t gate_state() const override { return kind_ == 1 ? state : -1; }
  int32_t structure_hit_points() const override { return hit_points; }
  int8_t state = 0;
  int32_t hit_points = 100;

 private:
  int kind_;
};

class ItemSearchTest : public UnitSearchTest {
 protected:
  // An item of the class (1 gate, 4 wall, 18 keg, else plain) of the nation at (x, 0), listed in the
  // scene's sector.
  StandInStructure& item(int16_t class_code, int16_t nation, float x) {
    auto made = std::make_unique<StandInStructure>(class_code);
    StandInStructure& i = *made;
    item_array.adopt(std::move(made));
    i.class_code = class_code;
    i.nation = nation;
    i.position = {x, 0.0f, 0.0f};
    Actor& a = bodies_.emplace_back();
    a.kind = Actor::KIND_ITEM;
    a.owner = &i;
    sector_->add_actor(&a);
    return i;
  }
  Actor* actor_of(const Item& i) {
    for (Actor& a : bodies_)
      if (a.owner == &i) return &a;
    return nullptr;
  }
};

}  // namespace

TEST_F(ItemSearchTest, EveryFilterLetterChoosesItsItems) {
  StandInStructure& closed = item(1, 2, 100);
  StandInStructure& open = item(1, 2, 200);
  open.state = 1;
  StandInStructure& broken = item(1, 2, 300);
  broken.hit_points = 0;
  StandInStructure& wall = item(4, 2, 400);
  StandInStructure& fallen = item(4, 2, 450);
  fallen.hit_points = 0;
  StandInStructure& keg = item(18, 2, 500);
  StandInStructure& crate = item(7, 2, 600);
  StandInStructure& own_gate = item(1, 1, 700);
  StandInStructure& own_wall = item(4, 1, 800);
  struct Case {
    const char* filter;
    std::vector<const Item*> qualify;
  } cases[] = {
      {"E", {&closed, &open, &broken, &wall, &fallen, &keg}},
      {"EG", {&closed, &open, &broken}},
      {"EGC", {&closed}},
      {"EGO", {&open}},
      {"EC", {&closed, &wall}},
      {"EW", {&wall}},
      {"EK", {&keg}},
      {"F", {&own_gate, &own_wall}},
      {"FG", {&own_gate}},
      {"FW", {&own_wall}},
      {"A", {&closed, &open, &broken, &wall, &fallen, &keg, &crate, &own_gate, &own_wall}},
  };
  Unit& me = placed(1, 0, 0);
  std::vector<StandInStructure*> all = {&closed, &open,  &broken,   &wall,    &fallen,
                                        &keg,    &crate, &own_gate, &own_wall};
  for (const Case& c : cases)
    for (StandInStructure* i : all) {
      // The item alone in the sector: found exactly when it qualifies.
      sector_->remove_all_actors();
      sector_->add_actor(actor_of(*i));
      me.search_item = 0;
      const bool qualifies = std::find(c.qualify.begin(), c.qualify.end(), i) != c.qualify.end();
      EXPECT_EQ(me.search_for_item(c.filter, 2000, false), qualifies ? i->recno : 0)
          << c.filter << " item " << i->recno;
    }
  // "T" answers the kept item while it exists.
  me.search_item = int16_t(keg.recno);
  EXPECT_EQ(me.search_for_item("T", 10, false), keg.recno);
  me.search_item = 999;
  EXPECT_EQ(me.search_for_item("T", 10, false), 0);
}

TEST_F(ItemSearchTest, RangeKeepingAndRemembering) {
  StandInStructure& near = item(1, 2, 300);
  StandInStructure& far = item(1, 2, 900);
  Unit& me = placed(1, 0, 0);
  // Within range means at most the range; the nearer of two wins only on a draw, the first found
  // otherwise stays.
  EXPECT_EQ(me.search_for_item("EG", 299, false), 0);
  EXPECT_EQ(me.search_for_item("EG", 300, false), near.recno);
  std::set<int32_t> found;
  for (int draw = 0; draw < 100; ++draw) found.insert(me.search_for_item("A", 1000, false));
  EXPECT_EQ(found.count(near.recno), 1u);
  // A kept closed gate stays for "EGC" only strictly within range, whatever lies nearer.
  me.search_item = int16_t(far.recno);
  EXPECT_EQ(me.search_for_item("EGC", 1000, false), far.recno);
  EXPECT_EQ(me.search_item, far.recno);
  me.search_item = int16_t(far.recno);
  EXPECT_EQ(me.search_for_item("EGO", 1000, false), 0) << "no open gate, the closed one not kept";
  // Out of range a kept gate gives way to the one in range.
  me.search_item = int16_t(far.recno);
  EXPECT_EQ(me.search_for_item("EGC", 899, false), near.recno);
  // An "E" search remembers a found item on about half of the calls, and never forgets a kept one
  // for nothing.
  int remembered = 0;
  for (int draw = 0; draw < 200; ++draw) {
    me.search_item = 0;
    remembered += me.search_for_item("EGC", 1000, false) != 0 && me.search_item != 0;
  }
  EXPECT_GT(remembered, 50);
  EXPECT_LT(remembered, 150);
  for (int draw = 0; draw < 50; ++draw) {
    me.search_item = int16_t(far.recno);
    far.hit_points = 0;  // no longer kept, and nothing else qualifies
    near.hit_points = 0;
    EXPECT_EQ(me.search_for_item("EGC", 1000, false), 0);
    EXPECT_EQ(me.search_item, far.recno);
  }
  // A unit in no world searches nothing.
  Unit& lost = make(1, 0, 0, 0);
  EXPECT_EQ(lost.search_for_item("A", 1000, false), 0);
}

TEST_F(ItemSearchTest, FromTheLeaderTheBoxIsHisAndTheRankingTheUnitsOwn) {
  StandInStructure& by_leader = item(7, 2, 2500);
  Unit& leader = placed(1, 2400, 0);
  leader.make_leader();
  Unit& me = placed(1, 0, 0);
  me.join_leader(leader.recno);
  EXPECT_EQ(me.search_for_item("A", 200, false), 0);
  EXPECT_EQ(me.search_for_item("A", 200, true), by_leader.recno);
}
