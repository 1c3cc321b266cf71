// Water: the lattice and texture coordinates of a water plane, the region lookup, the area water of
// a .WOR, and the lightning settings of the weather.
#include <gtest/gtest.h>

#include <cmath>

#include "engine3d/scene_sector.h"
#include "engine3d/vertex_records.h"
#include "game/game_play_res.h"
#include "models/plane.h"
#include "tests/world/world_fixture.h"
#include "world/water_array.h"
#include "world/weather_settings.h"

namespace {

TEST(WaterGridTest, StepColumnsAndRows) {
  struct Case {
    float w, l;
    int step, columns, rows;
  };
  const Case cases[] = {
      {1000, 600, 200, 7, 5},   // the smaller side / 3
      {4000, 2400, 800, 7, 5},  // 800 when both sides reach it
      {800, 800, 800, 3, 3},    //
      {3, 3, 1, 5, 5},          // the narrowest water the map may give
      {2, 40, 1, 4, 42},        // narrower than 3: still a step of one unit
      {0.5f, 0.5f, 1, 2, 2},    //
      {-10, 100, 1, 2, 102},    // a negative size counts as none
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.l);
    const WaterGrid g = water_grid(c.w, c.l);
    EXPECT_EQ(g.step, c.step);
    EXPECT_EQ(g.columns, c.columns);
    EXPECT_EQ(g.rows, c.rows);
  }
  // A lattice that would not fit 16-bit vertex numbers takes a wider step.
  const WaterGrid wide = water_grid(1e7f, 1e7f);
  EXPECT_LE(int64_t(wide.columns) * wide.rows, 65535);
}

TEST(WaterGridTest, TextureCoordinatesFollowTheRotation) {
  WaterEntry e;
  e.width = 4000, e.length = 2400, e.tile = 500;
  const WaterGrid g = water_grid(e.width, e.length);
  struct Corner {
    int j, k;
  };
  const Corner corners[4] = {{0, 0}, {0, g.columns - 1}, {g.rows - 1, 0}, {g.rows - 1, g.columns - 1}};
  // U = 8, V = 4; the corners first, end of the first row, start of the last row, last.
  const float expected[4][4][2] = {{{0, 0}, {8, 0}, {0, 4}, {8, 4}},
                                   {{4, 0}, {4, 8}, {0, 0}, {0, 8}},
                                   {{8, 4}, {0, 4}, {8, 0}, {0, 0}},
                                   {{0, 8}, {0, 0}, {4, 8}, {4, 0}}};
  for (int rot = 0; rot < 4; ++rot) {
    e.rotation = rot * 90;
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(testing::Message() << "rotation " << e.rotation << " corner " << i);
      float u, v;
      water_uv(e, g, corners[i].j, corners[i].k, u, v);
      EXPECT_FLOAT_EQ(u, expected[rot][i][0]);
      EXPECT_FLOAT_EQ(v, expected[rot][i][1]);
    }
  }
  // Between the corners: u along the row at rotation 0.
  e.rotation = 0;
  float u, v;
  water_uv(e, g, 2, 3, u, v);
  EXPECT_FLOAT_EQ(u, 4.0f);
  EXPECT_FLOAT_EQ(v, 2.0f);
  // A tile size of 0 does not divide by zero.
  e.tile = 0;
  water_uv(e, g, 4, 6, u, v);
  EXPECT_TRUE(std::isfinite(u) && std::isfinite(v));
}

TEST(WaterMeshTest, TheLatticeSpansTheRectangle) {
  WaterEntry e;
  e.x = 500, e.y = 300, e.z = -5;
  e.width = 1000, e.length = 600, e.tile = 100;
  std::unique_ptr<Plane> p(build_water_mesh(e));
  EXPECT_EQ(p->vertex_format, 2);
  EXPECT_EQ(p->vertex_count, 35);
  EXPECT_EQ(p->triangle_count, 48);
  const auto* v = reinterpret_cast<const Vertex60*>(p->get_vertices(nullptr));
  EXPECT_FLOAT_EQ(v[0].position.x, 0.0f);
  EXPECT_FLOAT_EQ(v[1].position.x, 1000.0f / 6);
  EXPECT_FLOAT_EQ(v[7].position.y, 150.0f);
  EXPECT_FLOAT_EQ(v[34].position.x, 1000.0f);
  EXPECT_FLOAT_EQ(v[34].position.y, 600.0f);
  EXPECT_EQ(v[0].position.z, -5.0f);
  EXPECT_EQ(v[0].diffuse, 0xB4413350u);
  // Even a 2-unit puddle makes a mesh without dividing by zero.
  e.width = e.length = 2;
  std::unique_ptr<Plane> puddle(build_water_mesh(e));
  const auto* q = reinterpret_cast<const Vertex60*>(puddle->get_vertices(nullptr));
  for (int32_t i = 0; i < puddle->vertex_count; ++i) EXPECT_TRUE(std::isfinite(q[i].position.x));
}

TEST(WaterRegionTest, TheNewestRegionHoldingThePointWithinTheMargin) {
  WaterArray regions;
  const int a = regions.add(0, make_box(0, 0, 10, 100, 100, 10), nullptr);
  EXPECT_EQ(regions.find_region(D3DVECTOR{110, 50, 0}, 10), regions[a]);
  EXPECT_EQ(regions.find_region(D3DVECTOR{110.5f, 50, 0}, 10), nullptr);
  EXPECT_EQ(regions.find_region(D3DVECTOR{-10, -10, 999}, 10), regions[a]);  // z is not tested
  const int b = regions.add(1, make_box(50, 50, 20, 200, 200, 20), nullptr);
  EXPECT_EQ(regions.find_region(D3DVECTOR{60, 60, 0}, 0), regions[b]);
  EXPECT_EQ(regions.find_region(D3DVECTOR{40, 40, 0}, 0), regions[a]);
  regions.del(b);
  EXPECT_EQ(regions.find_region(D3DVECTOR{60, 60, 0}, 0), regions[a]);
}

TEST(WorldWaterTest, AreaWaterComesBackWithEveryActivationInTheSameRegion) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  build_data::MapNode node;
  node.name = "s00";
  node.x = node.y = 1024;
  node.size_x = node.size_y = 2048;
  build_data::MapWater river;
  river.x = 1000, river.y = 500, river.z = -10;
  river.width = 1600, river.length = 400;
  write_data_file(dir.path(), "MAP\\AREA\\AREA.WOR", build_data::write_wor(1, 1, {node}, {river}));
  write_data_file(
      dir.path(), "MAP\\AREA\\AREA.res",
      as_text(build_data::write_reslx({{"s00_STG", build_data::to_bytes(build_data::write_stg(1, 1, {}, {}))},
                                       {"s00_UNI", build_data::to_bytes("")}})));
  water_array.deinit();
  World world;
  world.init(1, "AREA\\AREA", nullptr, nullptr);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(testing::Message() << "activation " << round + 1);
    world.activate();
    ASSERT_EQ(water_array.size(), 1);
    ASSERT_EQ(world.water_sector_count(), 1);
    WaterRegion* r = water_array.find_region(D3DVECTOR{1700, 600, 0}, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->sector, world.water_sector(1));
    EXPECT_EQ(r->box.min.x, 200.0f);
    EXPECT_EQ(r->box.max.y, 700.0f);
    ASSERT_NE(r->sector->mesh, nullptr);
    world.deactivate();
    EXPECT_EQ(r->sector, nullptr);  // the engine scene and its sectors are gone
  }
  world.deinit();
  water_array.deinit();
}

TEST(WeatherSettingsTest, LightningValuesComeFromTheirKeys) {
  const std::string text =
      "{WEFFECTS}\r\n[LG_MND]3000\r\n[LG_R]4000\r\n[LG_MNH]1500\r\n[LG_MXH]3000\r\n[LG_T]400\r\n"
      "[LG_LT]150\r\n[LG_ITV]9000\r\n[LG_V]0.3\r\n[LG_G]1.6\r\n~\r\n";
  game_play_res.free();
  game_play_res.parse(text.data(), uint32_t(text.size()), "WEATHER");
  read_weather_settings();
  EXPECT_EQ(lightning_settings.LG_MND, 3000);
  EXPECT_EQ(lightning_settings.LG_R, 4000);
  EXPECT_EQ(lightning_settings.LG_MNH, 1500);
  EXPECT_EQ(lightning_settings.LG_MXH, 3000);
  EXPECT_EQ(lightning_settings.LG_T, 400);
  EXPECT_EQ(lightning_settings.LG_LT, 150);
  EXPECT_EQ(lightning_settings.LG_ITV, 9000);
  EXPECT_FLOAT_EQ(lightning_settings.LG_V, 0.3f);
  EXPECT_FLOAT_EQ(lightning_settings.LG_G, 1.6f);
  // A key that is missing is fatal, naming it.
  const std::string short_text = "{WEFFECTS}\r\n[LG_MND]3000\r\n~\r\n";
  game_play_res.free();
  game_play_res.parse(short_text.data(), uint32_t(short_text.size()), "WEATHER");
  EXPECT_FATAL_CONTAINS(read_weather_settings(), "LG_R");
  game_play_res.free();
}

}  // namespace
