// Scenes: sector boxes, the sector grid with its checks, ground materials, anti-portals, the walk-area
// choice, the object lists, and the water regions and triggers that a scene owns.
#include "world/world_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine3d/vertex_records.h"
#include "foundation/async_reader.h"
#include "foundation/byte_io.h"
#include "foundation/misc.h"
#include "game/trigger_system.h"
#include "models/actor.h"
#include "models/actor_def.h"
#include "models/model.h"
#include "models/morph.h"
#include "models/plane.h"
#include "physics/path_space.h"
#include "physics/physis_sys.h"
#include "platform/os/os_completion.h"
#include "tests/physics/walk_area_fixtures.h"
#include "tests/world/world_fixture.h"
#include "tools/build_data/morph_writer.h"
#include "tools/build_data/pfd_writer.h"
#include "world/water_array.h"
#include "world/world_imports.h"
#include "world/world_scene_objects.h"

namespace {

using build_data::GridFile;
using build_data::GridPoint;
using build_data::MapSector;

TEST(WorldSceneSectorTest, ExactAndDrawingBoxes) {
  ActiveWorld area;
  WorldScene* s = area.add_scene("s", make_box(4096, 1000, -5000, 8192, 5000, 5000));
  ActiveWorld::read_sectors(
      *s, 64, 62, {{"North Gate", 0, 512, 16, 48, -100, 900}, {"Default scene sector", 512, 4096, 0, 4000}});
  EXPECT_EQ(s->columns, 64);
  EXPECT_EQ(s->rows, 62);
  ASSERT_EQ(s->sector_count(), 2);
  const BBox* exact = s->sector_exact_box(1);
  EXPECT_EQ(exact->min.x, 4096.0f);
  EXPECT_EQ(exact->max.x, 4608.0f);
  EXPECT_EQ(exact->min.y, 1016.0f);
  EXPECT_EQ(exact->max.z, 900.0f);
  EXPECT_EQ(s->sector(1)->box.min.x, 3968.0f);
  EXPECT_EQ(s->sector(1)->box.max.x, 4736.0f);
  EXPECT_EQ(s->sector(1)->box.min.z, -100.0f);
  EXPECT_STREQ(s->sector_name(1), "North Gate");
  EXPECT_EQ(s->find_sector("north gate"), s->sector(1));
  EXPECT_EQ(s->find_sector("default SCENE sector"), s->sector(2));
  EXPECT_EQ(s->find_sector("none"), nullptr);
  EXPECT_EQ(s->sector(0), nullptr);
  EXPECT_EQ(s->sector(3), nullptr);
  s->remove_sector(1);
  EXPECT_EQ(s->sector_count(), 1);
  EXPECT_STREQ(s->sector_name(1), "Default scene sector");
  EXPECT_EQ(area.world.engine_scene()->sector_count(), 1);
}

// A grid of columns x rows cells, every point in sector 1 with the block flag where a block fits.
GridFile small_grid(uint32_t columns, uint32_t rows) {
  GridFile g;
  g.columns = columns;
  g.rows = rows;
  g.sectors = {"ground"};
  g.materials = {"grass", "rock"};
  for (uint32_t c = 0; c <= columns; ++c)
    for (uint32_t r = 0; r <= rows; ++r) {
      GridPoint p;
      p.block = c < columns && r < rows;
      p.sector = 1;
      p.material_1 = 1;
      g.points.push_back(p);
    }
  return g;
}

GridPoint& point_at(GridFile& g, uint32_t c, uint32_t r) {
  return g.points[c * (g.rows + 1) + r];
}

class GridTest : public ::testing::Test {
 protected:
  WorldScene* scene(uint32_t columns, uint32_t rows) {
    WorldScene* s =
        area_.add_scene("s", make_box(1000, 2000, -5000, 1000 + 64.0f * columns, 2000 + 64.0f * rows, 5000));
    ActiveWorld::read_sectors(*s, int(columns), int(rows),
                              {{"ground", 0, int(64 * columns), 0, int(64 * rows)}});
    return s;
  }
  void read(WorldScene* s, const build_data::Bytes& gri) {
    cells_.assign(static_cast<size_t>(s->columns + 1) * (s->rows + 1), GridCell());
    s->read_grid(gri.data(), gri.size(), "MAP\\T\\s.GRI", cells_);
  }

  ActiveWorld area_;
  std::vector<GridCell> cells_;
};

TEST_F(GridTest, BlocksHeightsAndGroundMaterials) {
  WorldScene* s = scene(3, 4);
  GridFile g = small_grid(3, 4);
  g.texture_repeat = 0;
  point_at(g, 2, 3).height = 10;
  point_at(g, 3, 3).height = 40;
  point_at(g, 2, 4).height = 25;
  point_at(g, 3, 4).height = 5;
  // Blend weights 255, 255, 0, 0 with both materials: a mean of 0.5 keeps the first.
  point_at(g, 0, 0).material_2 = 2;
  point_at(g, 0, 0).blend = point_at(g, 1, 0).blend = 255;
  point_at(g, 0, 1).blend = point_at(g, 1, 1).blend = 0;
  // 255, 0, 0, 0: the second wins.
  point_at(g, 1, 1).material_2 = 2;
  point_at(g, 1, 1).blend = 255;
  point_at(g, 2, 1).blend = point_at(g, 1, 2).blend = point_at(g, 2, 2).blend = 0;
  // A point without a block keeps no material of its own: none for a point without a first one.
  point_at(g, 0, 3).material_1 = 0;
  point_at(g, 2, 0).detail_kind = 1;
  point_at(g, 2, 0).detail.assign(9, {1, 2, 3, 4, 5});
  read(s, build_data::write_gri(g));
  EXPECT_EQ(s->texture_repeat, 1);  // a repeat below 1 becomes 1
  ASSERT_EQ(grid_blocks.size(), 12u);
  const GridBlock* block = nullptr;
  for (const GridBlock& b : grid_blocks)
    if (b.column == 2 && b.row == 3) block = &b;
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->box.min.x, 1128.0f);
  EXPECT_EQ(block->box.min.y, 2192.0f);
  EXPECT_EQ(block->box.max.x, 1192.0f);
  EXPECT_EQ(block->box.max.y, 2256.0f);
  EXPECT_EQ(block->box.min.z, -995.0f);
  EXPECT_EQ(block->box.max.z, 1040.0f);
  EXPECT_EQ(block->sector, s->sector(1));
  EXPECT_STREQ(s->ground_material_at(0, 0), "grass");
  EXPECT_STREQ(s->ground_material_at(1, 1), "rock");
  EXPECT_EQ(s->ground_material_at(0, 3), nullptr);
  EXPECT_EQ(cells_[2 * 5 + 0].detail.size(), 9u);
  EXPECT_EQ(cells_[2 * 5 + 0].detail[8][4], 5);
  EXPECT_STREQ(cells_[1 * 5 + 1].second_material, "rock");
  // Positions: the cell under the point, and the nearest edge point far outside.
  EXPECT_STREQ(s->ground_material(1000 + 64 + 10, 2000 + 64 + 63), "rock");
  EXPECT_STREQ(s->ground_material(-1e30f, -5e9f), "grass");
  EXPECT_STREQ(s->ground_material(1e30f, 2000 + 64 * 3), "grass");
}

TEST_F(GridTest, BadGridsAreRefusedNamingTheFile) {
  const auto plain = [] { return small_grid(3, 4); };
  struct Case {
    const char* what;
    build_data::Bytes bytes;
    const char* message;
    bool reduced_too = true;  // the ground-material read refuses it as well
  };
  std::vector<Case> cases;
  cases.push_back({"a size other than the sector list's", build_data::write_gri(small_grid(4, 4)),
                   "its grid of 4 x 4 cells is not the 3 x 4 of the scene's sector list"});
  {
    GridFile g = plain();
    point_at(g, 1, 2).sector = 2;
    cases.push_back({"a sector number beyond the names", build_data::write_gri(g),
                     "grid point (1, 2) names sector 2 of 1", false});
  }
  {
    GridFile g = plain();
    point_at(g, 3, 4).material_2 = 3;
    cases.push_back({"a material number beyond the table", build_data::write_gri(g),
                     "grid point (3, 4) names materials 1 and 3 of 2"});
  }
  {
    GridFile g = plain();
    point_at(g, 0, 0).material_1 = -1;
    cases.push_back({"a negative material number", build_data::write_gri(g),
                     "grid point (0, 0) names materials -1 and 0 of 2"});
  }
  {
    GridFile g = plain();
    point_at(g, 1, 1).detail_kind = 3;
    cases.push_back({"an unknown detail kind", build_data::write_gri(g),
                     "the detail kind 3 of grid point (1, 1) is not supported", false});
  }
  {
    build_data::Bytes b = build_data::write_gri(plain());
    b.resize(b.size() - 3);
    cases.push_back({"a plane cut short", b, "a byte plane does not decode to the grid's size"});
  }
  {
    // The first plane holds one point more than the grid: 21 bytes where 20 fit.
    build_data::Bytes b = build_data::write_gri(plain());
    const size_t planes = 12 + 4 + 32 + 4 + 128;
    b.insert(b.begin() + long(planes), {255, 1, 7});
    cases.push_back({"a plane longer than the grid", b, "a byte plane does not decode to the grid's size"});
  }
  {
    build_data::Bytes b = build_data::write_gri(plain());
    b.resize(20);
    cases.push_back({"sector names cut short", b, "its sector names are cut short"});
  }
  {
    build_data::Bytes b = build_data::write_gri(plain());
    bytes::put_u32(b.data() + 12 + 4 + 32, 0x7fffffff);
    cases.push_back({"a material count beyond the file", b, "its ground materials are cut short"});
  }
  cases.push_back({"an empty file", {}, "the file is cut short"});
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorldScene* s = scene(3, 4);
    const std::string message = std::string("Error reading sector grid MAP\\T\\s.GRI: ") + c.message + ".";
    EXPECT_FATAL(read(s, c.bytes), message);
    if (c.reduced_too)
      EXPECT_FATAL(s->read_ground_materials(c.bytes.data(), c.bytes.size(), "MAP\\T\\s.GRI"), message);
    else
      EXPECT_EQ(s->read_ground_materials(c.bytes.data(), c.bytes.size(), "MAP\\T\\s.GRI"), 1);
    // Decoded off the main thread, the reduced read hands the same error back instead.
    const GroundMaterialGrid decoded =
        WorldScene::decode_ground_materials(c.bytes.data(), c.bytes.size(), "MAP\\T\\s.GRI", 3, 4);
    EXPECT_EQ(decoded.error, c.reduced_too ? message : "");
  }
}

TEST_F(GridTest, TheReducedReadTakesGridsOfAnySizeTheSectorListGives) {
  // 300 columns: beyond a table of 257 x 257 points.
  WorldScene* full = scene(300, 2);
  GridFile g = small_grid(300, 2);
  for (uint32_t c = 0; c <= 300; ++c) {
    point_at(g, c, 1).material_2 = 2;
    point_at(g, c, 1).blend = c % 2 ? 0 : 255;
  }
  const build_data::Bytes bytes = build_data::write_gri(g);
  read(full, bytes);
  WorldScene* reduced = scene(300, 2);
  reduced->read_ground_materials(bytes.data(), bytes.size(), "MAP\\T\\s.GRI");
  EXPECT_EQ(reduced->material_count(), 2);
  // Where blocks are, both reads agree.
  for (int c = 0; c < 300; ++c)
    for (int r = 0; r < 2; ++r) {
      SCOPED_TRACE(testing::Message() << c << ", " << r);
      ASSERT_STREQ(reduced->ground_material_at(c, r), full->ground_material_at(c, r));
    }
  EXPECT_NE(reduced->ground_material_at(300, 2), nullptr);
  EXPECT_EQ(reduced->ground_material_at(301, 0), nullptr);
}

TEST(WorldScenePortalTest, LinesGiveCorners0132AndQuadsBlockSegments) {
  ActiveWorld area;
  WorldScene* s = area.add_scene("s", make_box(1000, 2000, -5000, 5000, 6000, 5000));
  WorldScene* other = area.add_scene("o", make_box(5000, 2000, -5000, 9000, 6000, 5000));
  const std::string por =
      build_data::write_por("s", {{{{0, 0, 0}, {100, 0, 0}, {100, 0, 50}, {0, 0, 50}}},
                                  {{{0, 500, 0}, {100, 500, 0}, {100, 500, 50}, {0, 500, 50}}}});
  // The file's third line is corner 3.
  EXPECT_NE(por.find("((0.0, 0.0, 0.0),\r\n(100.0, 0.0, 0.0),\r\n(0.0, 0.0, 50.0),\r\n(100.0, 0.0, 50.0)),"),
            std::string::npos);
  {
    FileTxt text(por.data(), static_cast<uint32_t>(por.size()));
    s->read_anti_portals(text);
    FileTxt again(por.data(), static_cast<uint32_t>(por.size()));
    other->read_anti_portals(again);
  }
  ASSERT_EQ(s->portal_record_count(), 2);
  const AntiPortal* q = s->portal_record(0);
  EXPECT_EQ(q->corners[2].x, 1100.0f);
  EXPECT_EQ(q->corners[2].z, 50.0f);
  EXPECT_EQ(q->corners[3].x, 1000.0f);
  EXPECT_EQ(q->corners[3].y, 2000.0f);
  EXPECT_EQ(area.world.engine_scene()->anti_portal_count(), 4);
  EXPECT_EQ(area.world.engine_scene()->anti_portal(0).head.corners[2].x, 1100.0f);
  struct Case {
    D3DVECTOR from, to;
    int height;
    bool blocked;
  };
  const Case cases[] = {
      {{1050, 1900, 10}, {1050, 2100, 10}, 0, true},
      {{1050, 1900, 10}, {1050, 2100, 10}, 50, true},  // raised to 60: still crosses below 50 at y 2000
      {{1050, 1900, 60}, {1050, 2100, 60}, 0, false},  // over the quad
      {{1150, 1900, 10}, {1150, 2100, 10}, 0, false},  // beside it
      {{1050, 2100, 10}, {1050, 2400, 10}, 0, false},  // between the two
      {{1050, 2100, 10}, {1050, 2600, 10}, 0, true},   // through the second
      {{1050, 1900, 10}, {1050, 1999, 10}, 0, false},  // short of it
  };
  for (const Case& c : cases)
    EXPECT_EQ(s->segment_hits_anti_portal(c.from.x, c.from.y, c.from.z, c.to.x, c.to.y, c.to.z, c.height),
              c.blocked)
        << c.from.x << " " << c.from.y << " " << c.from.z << " h " << c.height;
  // The release takes only the scene's own engine anti-portals.
  s->state = WorldScene::LOADED;
  s->release();
  EXPECT_EQ(area.world.engine_scene()->anti_portal_count(), 2);
  EXPECT_EQ(area.world.engine_scene()->anti_portal(0).head.corners[0].x, 5000.0f);
  // The scene's own quads outlive the release.
  EXPECT_EQ(s->portal_record_count(), 2);
}

struct FakeSpace {};

TEST(WorldScenePathSpaceTest, TheWalkAreaChoice) {
  WorldScene s;
  FakeSpace first, second;
  auto* a = reinterpret_cast<PathSpace*>(&first);
  auto* b = reinterpret_cast<PathSpace*>(&second);
  struct Case {
    PathSpace* one;
    PathSpace* two;
    int flags;
    PathSpace* first_wanted;
    PathSpace* second_wanted;
  };
  const Case cases[] = {
      {nullptr, nullptr, 0, nullptr, nullptr},
      {a, a, 1, a, a},  // no m.PFD: the second is the first
      {a, b, 3, a, b},
      {nullptr, b, 2, b, b},
  };
  for (const Case& c : cases) {
    s.path_space_1 = c.one;
    s.path_space_2 = c.two;
    EXPECT_EQ(s.path_space_flags(), c.flags);
    EXPECT_EQ(s.path_space(1), c.first_wanted);
    EXPECT_EQ(s.path_space(0), c.second_wanted);
  }
  s.path_space_1 = s.path_space_2 = nullptr;
}

TEST(WorldSceneListTest, ObjectsMoveBetweenSceneLists) {
  WorldScene s1, s2;
  SceneListLinks a, b, c;
  for (SceneListLinks* u : {&a, &b, &c}) WorldScene::move_unit(&s1, *u);
  EXPECT_EQ(s1.first_unit(), &c);
  EXPECT_EQ(WorldScene::next(c), &b);
  EXPECT_EQ(WorldScene::next(b), &a);
  EXPECT_EQ(WorldScene::next(a), nullptr);
  EXPECT_EQ(s1.last_unit(), &a);
  EXPECT_EQ(WorldScene::prev(a), &b);
  WorldScene::move_unit(&s1, b);  // already there: nothing changes
  EXPECT_EQ(s1.first_unit(), &c);
  EXPECT_EQ(WorldScene::next(c), &b);
  WorldScene::move_unit(&s2, b);
  EXPECT_EQ(b.scene, &s2);
  EXPECT_EQ(WorldScene::next(c), &a);
  EXPECT_EQ(WorldScene::prev(a), &c);
  EXPECT_EQ(s2.first_unit(), &b);
  EXPECT_EQ(s2.last_unit(), &b);
  WorldScene::move_unit(nullptr, c);  // into none: only unlinked
  EXPECT_EQ(c.scene, nullptr);
  EXPECT_EQ(s1.first_unit(), &a);
  EXPECT_EQ(s1.last_unit(), &a);
  s1.remove_all_units();
  EXPECT_EQ(s1.first_unit(), nullptr);
  EXPECT_EQ(a.scene, nullptr);
  // Items are listed apart from units.
  WorldScene::move_item(&s1, a);
  EXPECT_EQ(s1.first_item(), &a);
  EXPECT_EQ(s1.first_unit(), nullptr);
  s1.remove_all_items();
  EXPECT_EQ(a.scene, nullptr);
  WorldScene::remove_unit(b);
  EXPECT_EQ(s2.first_unit(), nullptr);
}

// Items and their stacks may outlive the scene they stand in (a world freed before the items): a
// freed scene used to leave them pointing at it, and their later unlinking wrote into freed memory.
TEST(WorldSceneOwnershipTest, AFreedSceneLeavesNoItemOrStackPointingAtIt) {
  SceneListLinks item, stack, other_item;
  WorldScene kept;
  {
    WorldScene gone;
    WorldScene::move_item(&gone, item);
    WorldScene::move_item(&gone, other_item);
    WorldScene::move_stack(&gone, stack);
  }
  for (const SceneListLinks* l : {&item, &stack, &other_item}) {
    EXPECT_EQ(l->scene, nullptr);
    EXPECT_EQ(l->newer, nullptr);
    EXPECT_EQ(l->older, nullptr);
  }
  // Unlinking and moving them on is safe.
  WorldScene::remove_item(item);
  WorldScene::remove_stack(stack);
  WorldScene::move_item(&kept, other_item);
  EXPECT_EQ(kept.first_item(), &other_item);
}

TEST(WorldSceneOwnershipTest, AReleaseLeavesNoPointerToItsSectors) {
  ActiveWorld area;
  water_array.deinit();
  trigger_system.clear();
  WorldScene* s = area.add_scene("s", make_box(0, 0, -5000, 4096, 4096, 5000));
  WorldScene* other = area.add_scene("o", make_box(4096, 0, -5000, 8192, 4096, 5000));
  const auto load = [&](WorldScene* scene) {
    ActiveWorld::read_sectors(*scene, 64, 64, {{"land", 0, 2048, 0, 4096}, {"Water", 2048, 4096, 0, 4096}});
    scene->state = WorldScene::LOADED;
    const BBox lake = make_box(scene->box.min.x + 2100, 100, 0, scene->box.min.x + 4000, 4000, 0);
    scene->register_water_region(1, lake, scene->sector(2));
    scene->add_sector_trigger(TriggerSystem::FADEOUT, scene->box.min.x + 100, 100, 0, 300, scene->sector(1));
    scene->add_sector_trigger(TriggerSystem::FOG, scene->box.min.x + 100, 100, 0, 300, scene->sector(2));
  };
  load(s);
  load(other);
  trigger_system.add(0x20, 1, 0, 0, 0, 1, 0, 0, 0, 10, 0, 0, 0, 0, nullptr, 0);  // a gate trigger of no scene
  ASSERT_EQ(water_array.size(), 2);
  ASSERT_EQ(trigger_system.count(), 5);
  s->release();
  WaterRegion* region = water_array.find_region(D3DVECTOR{3000, 1000, 0}, 0);
  ASSERT_NE(region, nullptr);  // still found by position while the scene is released
  EXPECT_EQ(region->sector, nullptr);
  EXPECT_NE(water_array.find_region(D3DVECTOR{7000, 1000, 0}, 0)->sector, nullptr);
  ASSERT_EQ(trigger_system.count(), 3);
  for (int i = 1; i <= trigger_system.count(); ++i) {
    SceneSector* target = trigger_system[i]->payload;
    EXPECT_TRUE(target == nullptr || target == other->sector(1) || target == other->sector(2));
  }
  // Loading again reuses the scene's region.
  load(s);
  EXPECT_EQ(water_array.size(), 2);
  EXPECT_EQ(water_array.find_region(D3DVECTOR{3000, 1000, 0}, 0)->sector, s->sector(2));
  EXPECT_EQ(trigger_system.count(), 5);
  s->release();
  other->release();
  EXPECT_EQ(trigger_system.count(), 1);
  water_array.deinit();
  trigger_system.clear();
}

}  // namespace

namespace {

// A quad of format 1 with one material of the colour, facing +x.
Plane* make_quad(uint32_t colour) {
  auto* p = new Plane(1, 0);
  p->init(0, 0, 1, 1);
  p->material(0).stage_mode = 0;
  p->material(0).render_mode = 5;
  const int32_t v = p->add_vertices(4);
  auto* q = reinterpret_cast<Vertex36*>(p->get_vertices(nullptr)) + v;
  const D3DVECTOR n{1, 0, 0};
  q[0] = Vertex36{{0, -10, 0}, n, colour, {0, 0}};
  q[1] = Vertex36{{0, 10, 0}, n, colour, {1, 0}};
  q[2] = Vertex36{{0, -10, 20}, n, colour, {0, 1}};
  q[3] = Vertex36{{0, 10, 20}, n, colour, {1, 1}};
  const int32_t t = p->add_triangles(2);
  p->set_triangle(t, 0, 0, 1, 2);
  p->set_triangle(t + 1, 0, 2, 1, 3);
  return p;
}

TEST(WorldSceneMergeTest, StaticModelsAreCopiedIntoTheirSectorsMergedMesh) {
  ActiveWorld area;
  WorldScene* s = area.add_scene("s", make_box(0, 0, -5000, 4096, 4096, 5000));
  ActiveWorld::read_sectors(*s, 64, 64, {{"west", 0, 2048, 0, 4096}, {"east", 2048, 4096, 0, 4096}});
  std::unique_ptr<Plane> quad(make_quad(0xFF102030));
  // A quarter turn about z, then to (3000, 1000, 50): it lands in the eastern sector.
  D3DMATRIX placed;
  matrix_rotation_z(placed, 1.5707964f);
  placed.m[3][0] = 3000;
  placed.m[3][1] = 1000;
  placed.m[3][2] = 50;
  s->merge_static_mesh(*quad, nullptr, placed);
  EXPECT_EQ(s->sector(1)->far_mesh, nullptr);
  auto* merged = dynamic_cast<Plane*>(s->sector(2)->far_mesh);
  ASSERT_NE(merged, nullptr);
  ASSERT_EQ(merged->vertex_count, 4);
  const auto* v = reinterpret_cast<const Vertex36*>(merged->get_vertices(nullptr));
  EXPECT_NEAR(v[1].position.x, 2990, 0.01);  // (0, 10, 0) turned to (-10, 0, 0)
  EXPECT_NEAR(v[1].position.y, 1000, 0.01);
  EXPECT_NEAR(v[3].position.z, 70, 0.01);
  EXPECT_NEAR(v[0].normal.y, 1, 1e-5);  // +x turned to +y
  EXPECT_NEAR(v[0].normal.x, 0, 1e-5);
  // A second copy shares the material and its triangles point at its own vertices.
  placed.m[3][0] = 3500;
  s->merge_static_mesh(*quad, nullptr, placed);
  EXPECT_EQ(merged->vertex_count, 8);
  EXPECT_EQ(merged->material_count, 1);
  ASSERT_EQ(merged->triangle_count, 4);
  std::multiset<int> indices(merged->triangles, merged->triangles + 12);
  for (int i = 0; i < 8; ++i) EXPECT_GE(indices.count(i), 1u) << i;
  // Another colour is a material of its own.
  std::unique_ptr<Plane> red(make_quad(0xFFFF0000));
  red->material(0).diffuse = 0xFFFF0000;
  s->merge_static_mesh(*red, s->sector(2), placed);
  EXPECT_EQ(merged->material_count, 2);
  // Outside every sector: nothing; a full mesh takes no more.
  placed.m[3][0] = 9000;
  s->merge_static_mesh(*quad, nullptr, placed);
  EXPECT_EQ(merged->vertex_count, 12);
  placed.m[3][0] = 3000;
  while (merged->vertex_count <= WorldScene::MERGE_VERTEX_CAP) s->merge_static_mesh(*quad, nullptr, placed);
  const int32_t full = merged->vertex_count;
  s->merge_static_mesh(*quad, nullptr, placed);
  EXPECT_EQ(merged->vertex_count, full);
  EXPECT_LE(full, WorldScene::MERGE_VERTEX_CAP + 4);
}

// The morph of the quad: its top corners (2 and 3) move; WAVE pushes corner 3 5 units along -x.
build_data::MorphDesc quad_morph() {
  build_data::MorphDesc d;
  d.path = "MODEL\\PROP\\FLAG";
  d.parts.push_back({4, {{2, {0, -10, 20}, {1, 0, 0}}, {3, {0, 10, 20}, {1, 0, 0}}}});
  d.targets.push_back({"WAVE", {{{3, {-5, 10, 20}, {1, 0, 0}}}}});
  d.length = 1000;
  d.tracks.push_back({"WAVE", {{0, 0}, {500, 1}, {1000, 0}}});
  return d;
}

TEST(WorldSceneMergeTest, MorphingModelsAreCopiedIntoTheirSectorsMorphActor) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  const build_data::MorphDesc morph = quad_morph();
  write_data_file(dir.path(), "MODEL\\PROP\\FLAG.MDA", as_text(build_data::write_mda(morph)));
  write_data_file(dir.path(), "MODEL\\PROP\\ANIM\\FLAG.MA", as_text(build_data::write_ma(morph)));
  ActiveWorld area;
  WorldScene* s = area.add_scene("s", make_box(0, 0, -5000, 4096, 4096, 5000));
  ActiveWorld::read_sectors(*s, 64, 64, {{"west", 0, 2048, 0, 4096}, {"east", 2048, 4096, 0, 4096}});
  std::unique_ptr<Plane> quad(make_quad(0xFF102030));
  const MapMorph flag{"FLAG", "FLAG", "FLAG"};
  MapItemType type;
  type.id = 1;
  type.kind = MapItemType::KIND_STATIC_MESH;
  type.mesh = quad.get();
  type.model_path = "MODEL\\PROP\\";
  type.morph_count = 1;
  type.morphs = &flag;

  // A quarter turn about z, then to (3000, 1000, 50): the eastern sector gets a morphing actor.
  D3DMATRIX placed;
  matrix_rotation_z(placed, 1.5707964f);
  placed.m[3][0] = 3000;
  placed.m[3][1] = 1000;
  placed.m[3][2] = 50;
  s->merge_morph_mesh(type, nullptr, placed);
  EXPECT_EQ(s->sector(1)->far_actor, nullptr);
  EXPECT_EQ(s->sector(2)->far_mesh, nullptr);  // not the static merge
  auto* actor = dynamic_cast<Actor*>(s->sector(2)->far_actor);
  ASSERT_NE(actor, nullptr);
  ASSERT_TRUE(actor->definition && actor->definition->model);
  auto merged = [&] { return actor->definition->model->plane; };
  ASSERT_NE(merged(), nullptr);
  ASSERT_EQ(merged()->vertex_count, 4);
  // The bounding sphere: the centre of the drawing box, half the way from its corner.
  const BBox& box = s->sector(2)->box;
  const Sphere& sphere = actor->definition->model->sphere;
  EXPECT_NEAR(sphere.centre.x, (box.min.x + box.max.x) / 2, 0.01);
  const D3DVECTOR half = sphere.centre - box.min;
  EXPECT_NEAR(sphere.radius, 0.5f * std::sqrt(half.x * half.x + half.y * half.y + half.z * half.z), 0.5);
  Morph* m = actor->find_morph("flag");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->vertex_indices, (std::vector<int32_t>{2, 3}));
  // Corner 3 (0, 10, 20) turned to (-10, 0, 20) and moved; WAVE's (-5, 10, 20) to (-10, -5, 20).
  EXPECT_NEAR(m->base_positions[1].x, 2990, 0.01);
  EXPECT_NEAR(m->base_positions[1].z, 70, 0.01);
  ASSERT_EQ(m->find_target("WAVE"), 1);
  EXPECT_NEAR(m->targets[0].positions[1].y, 995, 0.01);
  EXPECT_NE(m->animation, nullptr);
  EXPECT_EQ(m->animation_on, 1);

  // A second copy: its vertices follow the first's, and the same morph takes them.
  placed.m[3][0] = 3500;
  s->merge_morph_mesh(type, nullptr, placed);
  EXPECT_EQ(s->sector(2)->far_actor, actor);
  ASSERT_EQ(merged()->vertex_count, 8);
  EXPECT_EQ(merged()->material_count, 1);
  EXPECT_EQ(merged()->triangle_count, 4);
  EXPECT_EQ(actor->get_morph_count(), 1);
  EXPECT_EQ(m->vertex_indices, (std::vector<int32_t>{2, 3, 6, 7}));
  EXPECT_NEAR(m->targets[0].positions[3].x, 3490, 0.01);
  EXPECT_NEAR(m->targets[0].positions[3].y, 995, 0.01);
  // The actor's instance draws the grown mesh.
  ASSERT_NE(actor->plane, nullptr);
  EXPECT_EQ(actor->plane->is_instance ? actor->plane->source->vertex_count : actor->plane->vertex_count, 8);

  // A model whose morph the actor lacks adds it over its own vertices; the next copy of the first
  // model takes the vertices after those.
  const MapMorph other{"OTHER", "FLAG", ""};
  MapItemType second = type;
  second.morphs = &other;
  s->merge_morph_mesh(second, nullptr, placed);
  ASSERT_EQ(actor->get_morph_count(), 2);
  EXPECT_EQ(actor->find_morph("OTHER")->vertex_indices, (std::vector<int32_t>{10, 11}));
  EXPECT_EQ(actor->find_morph("OTHER")->animation, nullptr);
  s->merge_morph_mesh(type, nullptr, placed);
  EXPECT_EQ(m->vertex_indices, (std::vector<int32_t>{2, 3, 6, 7, 14, 15}));

  // Outside every sector: nothing; a full actor takes no more.
  placed.m[3][0] = 9000;
  s->merge_morph_mesh(type, nullptr, placed);
  EXPECT_EQ(merged()->vertex_count, 16);
  placed.m[3][0] = 3000;
  while (merged()->vertex_count <= WorldScene::MORPH_VERTEX_CAP) s->merge_morph_mesh(type, nullptr, placed);
  const int32_t full = merged()->vertex_count;
  const int32_t morphed = m->vertex_count;
  s->merge_morph_mesh(type, nullptr, placed);
  EXPECT_EQ(merged()->vertex_count, full);
  EXPECT_EQ(m->vertex_count, morphed);
  // The western sector gets an actor of its own; the sectors free both with the scene.
  placed.m[3][0] = 1000;
  s->merge_morph_mesh(type, nullptr, placed);
  ASSERT_NE(s->sector(1)->far_actor, nullptr);
  EXPECT_NE(s->sector(1)->far_actor, actor);
}

// An "=" between words stops a word without being one; the keyword scans of a scene's texts step
// over it, so a text that has one reads on instead of stalling.
std::string with_equals_in(std::string text, const std::string& before) {
  const size_t at = text.find(before);
  text.insert(at == std::string::npos ? text.size() : at, "Editor = 2 ==\r\nFlag= x =\r\n");
  return text;
}

TEST(WorldSceneTextTest, AnEqualsSignInTheSceneTextsDoesNotStopTheirScans) {
  ActiveWorld area;
  WorldScene* s = area.add_scene("s", make_box(0, 0, -5000, 4096, 4096, 5000));
  const std::string stg =
      with_equals_in(
          build_data::write_stg(64, 64, {{"west", 0, 2048, 0, 4096}, {"east", 2048, 4096, 0, 4096}}, {}),
          "CreateSceneSector") +
      "Tail = 1\r\n";
  {
    FileTxt text(stg.data(), static_cast<uint32_t>(stg.size()));
    s->read_sectors(text);
  }
  EXPECT_EQ(s->sector_count(), 2);
  {
    FileTxt text(stg.data(), static_cast<uint32_t>(stg.size()));
    EXPECT_EQ(s->read_objects(text, 0), 1);
  }
  const std::string por = with_equals_in(
      build_data::write_por("s", {{{{0, 0, 0}, {100, 0, 0}, {100, 0, 50}, {0, 0, 50}}}}), "Anti-Portal");
  {
    FileTxt text(por.data(), static_cast<uint32_t>(por.size()));
    s->read_anti_portals(text);
  }
  EXPECT_EQ(s->portal_record_count(), 1);
  const std::string units = with_equals_in(build_data::write_uni({}), "") + "Tail = 1\r\n";
  {
    FileTxt text(units.data(), static_cast<uint32_t>(units.size()));
    EXPECT_EQ(s->read_units(text, "s_UNI"), 1);
  }
  const std::string places = with_equals_in(build_data::write_pla({}, {}), "") + "Tail = 1\r\n";
  {
    FileTxt text(places.data(), static_cast<uint32_t>(places.size()));
    EXPECT_EQ(s->read_places(text, "s_PLA"), 1);
  }
}

// A whole number of a unit or a place outside the integer range refuses the entry, naming it.
TEST(WorldSceneTextTest, NumbersOutsideTheIntegerRangeRefuseTheEntry) {
  ActiveWorld area;
  WorldScene* s = area.add_scene("s", make_box(0, 0, -5000, 4096, 4096, 5000));
  build_data::MapUnit unit;
  unit.name = "u1";
  unit.type = "Footman";
  unit.range = 7;
  unit.treasure_level = 8;
  unit.level = 9;
  const std::string units = build_data::write_uni({unit});
  build_data::MapPlace place;
  place.name = "p1";
  place.kingdom = "K";
  const std::string places = build_data::write_pla({place}, {});
  struct Case {
    bool unit;
    const char *from, *to, *message;
  } cases[] = {
      {true, "Range 7", "Range 1e30", "A.res, s_UNI, unit u1: Range 1e+30 is out of range."},
      {true, "Range 7", "Range -3e9", "A.res, s_UNI, unit u1: Range -3e+09 is out of range."},
      {true, "TreasureLevel 8", "TreasureLevel 2147483648",
       "A.res, s_UNI, unit u1: TreasureLevel 2.14748e+09 is out of range."},
      {true, "UnitLevel 9", "UnitLevel nan", "A.res, s_UNI, unit u1: UnitLevel nan is out of range."},
      {false, "Kingdom: K;", "NATION 1e30", "A.res, s_PLA, place p1: NATION 1e+30 is out of range."},
      {false, "Kingdom: K;", "NATION_ID -1e20", "A.res, s_PLA, place p1: NATION_ID -1e+20 is out of range."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    std::string t = c.unit ? units : places;
    const size_t at = t.find(c.from);
    ASSERT_NE(at, std::string::npos);
    t.replace(at, std::strlen(c.from), c.to);
    FileTxt text(t.data(), static_cast<uint32_t>(t.size()));
    if (c.unit)
      EXPECT_FATAL(s->read_units(text, "A.res, s_UNI"), c.message);
    else
      EXPECT_FATAL(s->read_places(text, "A.res, s_PLA"), c.message);
  }
}

// A scene's walk areas load with it, become the collision world's walkable block while it is
// loaded, and go with it.
TEST(WorldSceneWalkAreaTest, TheSecondWalkAreaIsReadAndFreedWithTheScene) {
  struct Case {
    const char* what;
    bool first, second;
    int flags;
  };
  const Case cases[] = {
      {"both", true, true, 3}, {"no m.PFD", true, false, 1}, {"only m.PFD", false, true, 2}};
  const std::string walk = as_text(build_data::write_pfd(walk_fixtures::squares_in_a_row(2, 100)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ScopedCwd cwd(dir.path());
    write_data_file(
        dir.path(), "MAP\\AREA\\AREA.res",
        as_text(build_data::write_reslx(
            {{"s_STG", build_data::to_bytes(build_data::write_stg(4, 4, {{"all", 0, 256, 0, 256}}, {}))},
             {"s_UNI", build_data::to_bytes("")}})));
    write_data_file(dir.path(), "MAP\\AREA\\s.POR", "none\r\n");
    if (c.first) write_data_file(dir.path(), "MAP\\AREA\\s.PFD", walk);
    if (c.second) write_data_file(dir.path(), "MAP\\AREA\\sm.PFD", walk);
    physis_sys.create();
    {
      ActiveWorld area;
      WorldScene* s = area.add_scene("s", make_box(0, 0, -5000, 256, 256, 5000));
      s->init("s", s->box, 0, 0);
      const BBox none = make_box(0, 0, 0, 0, 0, 0);
      s->load(&none, 1);
      EXPECT_EQ(s->path_space_flags(), c.flags);
      EXPECT_EQ(s->path_space_1 != nullptr, c.first);
      // The second walk area is the m.PFD's, or the first when there is none.
      EXPECT_EQ(s->path_space_2 != s->path_space_1, c.second);
      EXPECT_EQ(s->path_space(0), s->path_space_2);
      EXPECT_EQ(s->path_space(1), c.first ? s->path_space_1 : s->path_space_2);
      ASSERT_EQ(physis_sys.block_count, 1);
      EXPECT_EQ(physis_sys.blocks[0].path_space, c.first ? s->path_space_1 : s->path_space_2);
      EXPECT_EQ(physis_sys.blocks[0].alt_path_space, s->path_space_2);
      s->release();
      EXPECT_EQ(s->path_space_flags(), 0);
      EXPECT_EQ(physis_sys.block_count, 0);
    }
    physis_sys.destroy();
  }
}

// A damaged walk area refuses its scene's load with an error naming the file, whether the scene
// loads whole or in steps, and while its files come through the file reader's worker (which
// builds them off the main thread).
TEST(WorldSceneWalkAreaTest, ADamagedWalkAreaIsReportedNamingItsFile) {
  const build_data::Bytes sound = build_data::write_pfd(walk_fixtures::squares_in_a_row(2, 100));
  const std::string cut = as_text(build_data::Bytes(sound.begin(), sound.begin() + 30));
  struct Case {
    const char* what;
    bool damaged_first;
    bool in_steps;
    bool worker;
  };
  const Case cases[] = {{"first, whole", true, false, false},
                        {"first, in steps", true, true, false},
                        {"first, on the worker", true, true, true},
                        {"second, whole", false, false, false},
                        {"second, on the worker", false, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ScopedCwd cwd(dir.path());
    write_data_file(
        dir.path(), "MAP\\AREA\\AREA.res",
        as_text(build_data::write_reslx(
            {{"s_STG", build_data::to_bytes(build_data::write_stg(4, 4, {{"all", 0, 256, 0, 256}}, {}))},
             {"s_UNI", build_data::to_bytes("")}})));
    write_data_file(dir.path(), "MAP\\AREA\\s.POR", "none\r\n");
    write_data_file(dir.path(), "MAP\\AREA\\s.PFD", c.damaged_first ? cut : as_text(sound));
    write_data_file(dir.path(), "MAP\\AREA\\sm.PFD", c.damaged_first ? as_text(sound) : cut);
    const std::string file = c.damaged_first ? "MAP\\AREA\\s.PFD" : "MAP\\AREA\\sm.PFD";
    if (c.worker) async_reader.init();
    physis_sys.create();
    {
      ActiveWorld area;
      WorldScene* s = area.add_scene("s", make_box(0, 0, -5000, 256, 256, 5000));
      s->init("s", s->box, 0, 0);
      const BBox none = make_box(0, 0, 0, 0, 0, 0);
      const auto load = [&] {
        if (!c.in_steps) return s->load(&none, 1);
        s->begin_load(&none, 1);
        while (!s->continue_load(0)) os::sleep_alertable(1);
      };
      EXPECT_FATAL_CONTAINS(load(), "Invalid walk area file " + file + ": ");
      // Nothing of the refused load stays in the collision world.
      EXPECT_EQ(physis_sys.block_count, 0);
      s->release();
    }
    physis_sys.destroy();
    if (c.worker) async_reader.shutdown();
  }
}

}  // namespace
