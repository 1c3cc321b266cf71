// Dynamic grass: the cell range and budget, the dominant ground material, slopes, fades, the wind,
// and cells filled over a scene with a ground-material grid and a height grid.
#include "world/dynamic_grass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>

#include "engine3d/scene_sector.h"
#include "engine3d/vertex_records.h"
#include "foundation/misc.h"
#include "models/actor.h"
#include "models/plane.h"
#include "physics/path_space.h"
#include "physics/plasma.h"
#include "tests/support/test_imports.h"
#include "tests/world/world_fixture.h"
#include "tools/build_data/map_writer.h"
#include "world/world_imports.h"

namespace {

TEST(GrassRulesTest, CellRangeBudgetAndCapacity) {
  struct Case {
    float t, s;
    int lo, hi;
  };
  const Case ranges[] = {
      {0, 100, 0, 0},          // -1.56 -> -2 -> up to 0; 1.56 -> 1 -> down to 0
      {1000, 100, 15, 15},     // 14 -> 15; 17 -> 15
      {1000, 500, 9, 21},      // 7 -> 9; 23 -> 21
      {-1000, 300, -21, -12},  // -21 stays; -11 -> -12
      {192, 100, 3, 3},        // 1 -> 3; 4 -> 3
  };
  for (const Case& c : ranges) {
    SCOPED_TRACE(testing::Message() << "t " << c.t << " s " << c.s);
    int lo = 0, hi = 0;
    grass::cell_range(c.t, c.s, lo, hi);
    EXPECT_EQ(lo, c.lo);
    EXPECT_EQ(hi, c.hi);
  }

  EXPECT_EQ(grass::capacity(100), 26);  // (200 / 64 + 2)^2 = 26.3
  EXPECT_EQ(grass::capacity(640), 484);
  struct Budget {
    int cells;
    float s;
    int budget;
  };
  const Budget budgets[] = {{0, 100, 9}, {1, 100, 9}, {2, 100, 1}, {50, 2000, 1}, {0, 960, 144}};
  for (const Budget& b : budgets) {
    SCOPED_TRACE(testing::Message() << b.cells << " cells, s " << b.s);
    EXPECT_EQ(grass::budget(b.cells, b.s), b.budget);
  }
}

TEST(GrassRulesTest, DominantMaterialOfTheCountedPoints) {
  struct Case {
    const char* what;
    std::vector<int16_t> points;
    int materials;
    int dominant;
  };
  const Case cases[] = {
      {"one material everywhere", {2, 2, 2, 2, 2, 2, 2, 2, 2}, 3, 2},
      {"a tie keeps the lower number", {1, 1, 1, 1, 2, 2, 2, 2, 0}, 3, 1},
      {"four of nine reaches nine / 2", {1, 1, 1, 1, 2, 2, 2, 0, 0}, 3, 1},
      {"three of nine is below it", {1, 1, 1, 2, 2, 2, 0, 0, 3}, 4, -1},
      {"three of six is half", {1, 1, 1, 2, 2, 0}, 3, 1},
      {"no counted point takes material 0", {}, 3, 0},
      {"points without ground texture add to the total only", {-1, -1, -1, -1, -1, -1, 0, 0, 0}, 1, -1},
      {"a cell of no ground texture at all stays bare", {-1, -1, -1, -1, -1, -1, -1, -1, -1}, 2, -1},
      {"numbers past the scene's materials count toward nothing", {7, 7, 7, 7, 7, 7, 1, 1, 1}, 2, -1},
      {"numbers past the 256 counters count toward nothing",
       {300, 300, 300, 300, 300, 300, 0, 0, 0},
       400,
       -1},
      {"a scene with more than 256 materials still finds a low one",
       {5, 5, 5, 5, 5, 300, 300, 300, 300},
       400,
       5},
      {"a scene without materials has no dominant one", {0, 0, 0}, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(grass::dominant_material(c.points.data(), int(c.points.size()), c.materials), c.dominant);
  }
}

TEST(GrassRulesTest, SlopesDecideWhereACopyStands) {
  struct Case {
    float sx, sy;
    int rule;  // 0 placed, 1 lowered by 10, 2 skipped
  };
  // Cell size 64: limits 25.6 (skip) and 19.2 (lower).
  const Case cases[] = {{0, 0, 0},     {19.1f, 0, 0}, {19.2f, 0, 1},  {0, -19.2f, 1},
                        {25.5f, 0, 1}, {25.6f, 0, 2}, {0, -25.6f, 2}, {-30, 3, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sx << ", " << c.sy);
    EXPECT_EQ(grass::slope_rule(c.sx, c.sy, 64, 64), c.rule);
  }
  // Each direction has its own cell size.
  EXPECT_EQ(grass::slope_rule(20, 0, 64, 32), 1);
  EXPECT_EQ(grass::slope_rule(0, 20, 64, 32), 2);
}

TEST(GrassRulesTest, FadesWithTheDistanceToTheTarget) {
  struct Case {
    float d, s;
    bool shown, tinted;
    int alpha;
  };
  const Case cases[] = {
      {0, 600, true, false, 255},     {100, 600, true, false, 255}, {101, 600, true, true, 254},
      {350, 600, true, true, 191},    {600, 600, true, true, 127},  {600.5f, 600, false, false, 255},
      {5000, 600, false, false, 255}, {100, 100, true, false, 255}, {150, 100, false, false, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "d " << c.d << " s " << c.s);
    bool shown = false, tinted = false;
    int alpha = 0;
    grass::fade(c.d, c.s, shown, tinted, alpha);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(tinted, c.tinted);
    if (c.shown) {
      EXPECT_EQ(alpha, c.alpha);
    }
  }
}

TEST(GrassRulesTest, BlendWeightsKeepTheFootStill) {
  // The foot never moves; a 40-unit blade's top follows the wind fully; 80 units and taller never.
  EXPECT_FLOAT_EQ(grass::blend_weight(40, 0), 1.0f);
  EXPECT_FLOAT_EQ(grass::blend_weight(40, 40), 0.0f);
  EXPECT_FLOAT_EQ(grass::blend_weight(20, 20), 0.5f);
  EXPECT_FLOAT_EQ(grass::blend_weight(60, 60), 0.5f);
  EXPECT_FLOAT_EQ(grass::blend_weight(60, 30), 0.875f);
  EXPECT_FLOAT_EQ(grass::blend_weight(80, 80), 1.0f);
  EXPECT_FLOAT_EQ(grass::blend_weight(200, 150), 1.0f);
}

bool finite(const D3DVECTOR& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

TEST(GrassWindTest, StaysFiniteWithoutGameTimeAndBoundedOverALongRun) {
  misc_2.set_seed(7);
  GrassWind wind;
  EXPECT_EQ(wind.bend.x, 10.0f);
  // A running gust and a step of 0 ms: nothing moves and nothing becomes NaN.
  wind.gust = D3DVECTOR{20, 0, 0};
  wind.gust_time = 3.0f;
  const GrassWind before = wind;
  wind.step(0.0f);
  EXPECT_TRUE(finite(wind.bend) && finite(wind.bend_velocity));
  EXPECT_EQ(wind.bend.x, before.bend.x);
  EXPECT_EQ(wind.gust_time, before.gust_time);
  // A gust shorter than the step applies in proportion and ends.
  wind.gust_time = 0.01f;
  wind.step(33.0f);
  EXPECT_EQ(wind.gust_time, 0.0f);
  // Ten minutes of frames of every length the clock gives, pauses included.
  int gusts = 0;
  float last_gust = 0.0f;
  // The gusts draw from the effects' generator: the battle's stays where it was.
  const uint32_t battle_seed = misc.seed();
  for (int i = 0; i < 20000; ++i) {
    wind.step(float(i % 7 == 0 ? 0 : i % 5 == 0 ? 1000 : 33));
    ASSERT_TRUE(finite(wind.bend) && finite(wind.bend_velocity)) << "step " << i;
    ASSERT_LE(length(wind.bend), 10.0f + 1e-3f);
    if (wind.gust_time > 0.0f && last_gust <= 0.0f) ++gusts;
    last_gust = wind.gust_time;
  }
  EXPECT_GT(gusts, 3);
  EXPECT_EQ(misc.seed(), battle_seed);
}

TEST(DynamicGrassTest, FieldSizeAndTheArraysRoom) {
  DynamicGrass g;
  g.init(50, 1);
  EXPECT_EQ(g.field_size, 100.0f);
  EXPECT_EQ(g.capacity_now(), 26);
  g.set_field_size(640);
  EXPECT_EQ(g.field_size, 640.0f);
  EXPECT_EQ(g.capacity_now(), 484);
  // A smaller field keeps the room it has.
  g.set_field_size(99);
  EXPECT_EQ(g.field_size, 100.0f);
  EXPECT_EQ(g.capacity_now(), 484);
  g.deinit();
}

// A scene of 24 x 24 grid cells at (0, 0) with the ground-material grid of the test, a height grid
// of the same size and a grass type for "grass".
class GrassFieldTest : public ::testing::Test {
 protected:
  static constexpr uint32_t N = 24;

  void SetUp() override {
    misc_2.set_seed(11);
    // A triangle 30 units tall: its top sways.
    blade_.init(0, 0, 0, 1);
    blade_.add_materials(1);
    blade_.add_vertices(3);
    int32_t stride = 0;
    auto* v = reinterpret_cast<Vertex36*>(blade_.get_vertices(&stride));
    v[0] = Vertex36{{-3, 0, 0}, {0, -1, 0}, 0xFF00FF00, {0, 1}};
    v[1] = Vertex36{{3, 0, 0}, {0, -1, 0}, 0xFF00FF00, {1, 1}};
    v[2] = Vertex36{{0, 0, 30}, {0, -1, 0}, 0xFF00FF00, {0.5f, 0}};
    blade_.add_triangles(1);
    blade_.set_triangle(0, 0, 0, 1, 2);
    walk_.grid = std::make_unique<Plasma>();
    walk_.grid->init(int16_t(N), int16_t(N), 100);
    walk_.cell_size_x = walk_.cell_size_y = 64;

    type_.name[0] = 'g';
    type_.placements = {GrassPlacement{1, 4, 100, -1.0f, 0.0f}, GrassPlacement{1, 2, 100, 0.5f, 0.0f},
                        GrassPlacement{0, 9, 100, 0.0f, 0.0f}};
    current = this;
    WorldImports& w = world_imports;
    w.find_grass_type = [](const char* name, int32_t) -> const GrassType* {
      ++current->lookups;
      return Misc::equal_nocase(name, "grass") ? &current->type_ : nullptr;
    };
    w.grass_model = [](const GrassPlacement& p) -> const Plane* {
      ++current->references;
      return p.item_type >= 1 && p.item_type <= 1000 ? &current->blade_ : nullptr;
    };
    w.release_item_type = [](int16_t) { ++current->releases; };

    scene_ = area_.add_scene("s", make_box(0, 0, -5000, 64.0f * N, 64.0f * N, 5000));
    ActiveWorld::read_sectors(*scene_, int(N), int(N), {{"ground", 0, int(64 * N), 0, int(64 * N)}});
  }
  void TearDown() override {
    scene_->path_space_1 = nullptr;
    use_test_imports();
  }

  // Reads a grid whose points all take `material` (1-based, 0 none) except where `at` says.
  void read_grid(int material, int16_t (*at)(uint32_t, uint32_t) = nullptr) {
    build_data::GridFile g;
    g.columns = g.rows = N;
    g.sectors = {"ground"};
    g.materials = {"grass", "rock"};
    for (uint32_t c = 0; c <= N; ++c)
      for (uint32_t r = 0; r <= N; ++r) {
        build_data::GridPoint p;
        p.block = c < N && r < N;
        p.sector = 1;
        p.material_1 = int16_t(at ? at(c, r) : material);
        g.points.push_back(p);
      }
    const build_data::Bytes gri = build_data::write_gri(g);
    std::vector<GridCell> cells(static_cast<size_t>(N + 1) * (N + 1));
    scene_->read_grid(gri.data(), gri.size(), "MAP\\AREA\\s.GRI", cells);
    // A walk area to stand on: the grass reads only its height grid and cell size.
    scene_->path_space_1 = &walk_;
  }

  GrassCell cell_at(int x, int y) {
    GrassCell c;
    c.x = int16_t(x);
    c.y = int16_t(y);
    c.box = make_box(64.0f * x, 64.0f * y, -5000, 64.0f * x + 192, 64.0f * y + 192, 5000);
    c.scene = scene_;
    c.sector = scene_->sector(1);
    return c;
  }

  static GrassFieldTest* current;
  ActiveWorld area_;
  WorldScene* scene_ = nullptr;
  Plane blade_{1, 0};
  PathSpace walk_;
  GrassType type_;
  int lookups = 0, references = 0, releases = 0;
};

GrassFieldTest* GrassFieldTest::current = nullptr;

// A cell filled outside the field's list is the test's to clear.
void drop(GrassCell& c) {
  if (!c.actor) return;
  c.sector->remove_actor(c.actor);
  c.actor->deinit();
  delete c.actor;
  c.actor = nullptr;
}

TEST_F(GrassFieldTest, ACellPlantsItsPlacementsOnTheGroundAndEachModelIsReferencedOnce) {
  read_grid(1);
  DynamicGrass g;
  g.init(600, 1);
  g.density = 0;  // a density of 0 still plants one copy of each placement
  GrassCell c = cell_at(6, 6);
  g.fill_cell(c);
  ASSERT_NE(c.actor, nullptr);
  EXPECT_EQ(c.actor->sector, c.sector);
  ASSERT_NE(c.actor->plane, nullptr);
  // The actor's plane is an instance of the merged mesh.
  const Plane* mesh = c.actor->plane->source ? c.actor->plane->source : c.actor->plane;
  EXPECT_EQ(mesh->vertex_format, 8);
  EXPECT_EQ(mesh->vertex_count, 6);  // two copies of three vertices; item type 0 plants nothing
  EXPECT_EQ(c.actor->plane->frame_count, 2);
  int32_t stride = 0;
  const auto* v = reinterpret_cast<const Vertex40*>(mesh->get_vertices(&stride));
  for (int i = 0; i < mesh->vertex_count; ++i) {
    SCOPED_TRACE(i);
    EXPECT_GE(v[i].position.x, 384 - 4);
    EXPECT_LE(v[i].position.x, 384 + 192 + 4);
    // Flat ground at 100: feet at 100, tops 30 above with a weight of 0.
    EXPECT_NEAR(v[i].position.z, v[i].blend_weight > 0.5f ? 100.0f : 130.0f, 2.0f);
  }
  EXPECT_EQ(g.item_type_count, 1);
  EXPECT_EQ(g.find_item_type(1), 1);
  // Another cell takes no second reference on the same model.
  GrassCell d = cell_at(9, 9);
  g.fill_cell(d);
  EXPECT_NE(d.actor, nullptr);
  EXPECT_EQ(g.item_type_count, 1);
  drop(c);
  drop(d);
  g.deinit();
  EXPECT_EQ(releases, 1);
}

TEST_F(GrassFieldTest, BareCellsNeverIndexANoneMaterial) {
  // Columns from 10 on have no ground texture (-1 in the grid); the rest is rock, which has no grass.
  read_grid(0, [](uint32_t c, uint32_t) -> int16_t { return c < 10 ? 2 : 0; });
  DynamicGrass g;
  g.init(600, 1);
  struct Case {
    const char* what;
    int x;
    int lookups;
  };
  const Case cases[] = {{"rock: looked up, no grass type", 3, 1}, {"no ground texture: bare", 12, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GrassCell cell = cell_at(c.x, 3);
    g.fill_cell(cell);
    EXPECT_EQ(cell.actor, nullptr);
    EXPECT_EQ(lookups, c.lookups);
  }
  g.deinit();
}

TEST_F(GrassFieldTest, SteepGroundTakesNoCopies) {
  read_grid(1);
  // Every grid step climbs 40 units in x: beyond 0.4 cell sizes (25.6), so nothing stands.
  for (int x = 0; x <= int(N); ++x)
    for (int y = 0; y <= int(N); ++y) walk_.grid->set_pix(x, y, int16_t(40 * x));
  DynamicGrass g;
  g.init(600, 1);
  GrassCell c = cell_at(6, 6);
  g.fill_cell(c);
  EXPECT_EQ(c.actor, nullptr);
  // 20 a step lies between 0.3 and 0.4 cell sizes: the copies sit 10 units lower.
  for (int x = 0; x <= int(N); ++x)
    for (int y = 0; y <= int(N); ++y) walk_.grid->set_pix(x, y, int16_t(20 * x));
  g.density = 0;
  GrassCell d = cell_at(6, 6);
  g.fill_cell(d);
  ASSERT_NE(d.actor, nullptr);
  const Plane* mesh = d.actor->plane->source;
  int32_t stride = 0;
  const auto* v = reinterpret_cast<const Vertex40*>(mesh->get_vertices(&stride));
  for (int i = 0; i < mesh->vertex_count; ++i) {
    if (v[i].blend_weight < 1.0f) continue;  // feet only
    const float ground = walk_.grid->planar_height(v[i].position.x / 64.0f, v[i].position.y / 64.0f);
    EXPECT_NEAR(v[i].position.z, ground - 10.0f, 20.0f * 3.0f / 64.0f + 0.5f) << i;
  }
  drop(d);
  g.deinit();
}

TEST_F(GrassFieldTest, TheTableOfReferencedItemTypesIsBounded) {
  read_grid(1);
  type_.placements.clear();
  for (int i = 1; i <= 130; ++i) type_.placements.push_back(GrassPlacement{int16_t(i), 1, 100, -1.0f, 0.0f});
  DynamicGrass g;
  g.init(600, 1);
  GrassCell c = cell_at(6, 6);
  g.fill_cell(c);
  ASSERT_NE(c.actor, nullptr);
  EXPECT_EQ(g.item_type_count, grass::MAX_ITEM_TYPES);
  EXPECT_EQ(references, grass::MAX_ITEM_TYPES);
  EXPECT_EQ(g.find_item_type(100), 100);
  EXPECT_EQ(g.find_item_type(101), 0);
  drop(c);
  g.deinit();
  EXPECT_EQ(releases, grass::MAX_ITEM_TYPES);
  EXPECT_EQ(g.item_type_count, 0);
}

TEST_F(GrassFieldTest, TheFieldFollowsTheTargetOneNewCellAtATime) {
  read_grid(1);
  DynamicGrass g;
  g.init(300, 1);
  // The first update makes the whole field: 300 around (600, 600) is cells 6..12 in x and y.
  const D3DVECTOR at{600, 600, 100};
  g.update_at(at, &area_.world, 33);
  EXPECT_EQ(g.cell_total(), 9);
  std::set<std::pair<int, int>> seen;
  for (int i = 0; i < g.cell_total(); ++i) {
    const GrassCell& c = g.cell(i);
    EXPECT_EQ(c.x % 3, 0);
    EXPECT_TRUE(seen.insert({c.x, c.y}).second) << "a cell twice";
    EXPECT_EQ(c.scene, scene_);
    EXPECT_NE(c.actor, nullptr);
  }
  // Moving 200 east: the column at 6 leaves, the one at 15 enters one cell per update.
  const D3DVECTOR east{800, 600, 100};
  g.update_at(east, &area_.world, 33);
  EXPECT_EQ(g.cell_total(), 7);
  g.update_at(east, &area_.world, 33);
  EXPECT_EQ(g.cell_total(), 8);
  g.update_at(east, &area_.world, 33);
  g.update_at(east, &area_.world, 33);
  EXPECT_EQ(g.cell_total(), 9);
  for (int i = 0; i < g.cell_total(); ++i) EXPECT_GE(g.cell(i).x, 9);
  // The wind's bend reaches every mesh's second frame; near cells are untinted, far ones fade.
  for (int i = 0; i < g.cell_total(); ++i) {
    const GrassCell& c = g.cell(i);
    ASSERT_NE(c.actor, nullptr);
    EXPECT_EQ(c.actor->plane->get_frame(1)->local.m[3][0], g.wind.bend.x);
    D3DVECTOR centre;
    c.box.centre(centre);
    const float d = std::hypot(centre.x - east.x, centre.y - east.y);
    EXPECT_EQ(c.actor->plane->get_tint_enabled() != 0, d > 100.0f && d <= 300.0f);
    EXPECT_EQ(c.actor->is_visible() != 0, d <= 300.0f);
  }
  // A released scene's cells lose their meshes and stay bare while they are in range.
  g.remove_scene(scene_);
  for (int i = 0; i < g.cell_total(); ++i) EXPECT_EQ(g.cell(i).actor, nullptr);
  g.update_at(east, &area_.world, 33);
  for (int i = 0; i < g.cell_total(); ++i) EXPECT_EQ(g.cell(i).actor, nullptr);
  // Switching off empties the list; switched on again, the next update makes the field at once.
  g.enable(0);
  EXPECT_EQ(g.cell_total(), 0);
  g.enable(1);
  g.update_at(east, &area_.world, 33);
  EXPECT_EQ(g.cell_total(), 9);
  g.deinit();
}

}  // namespace
