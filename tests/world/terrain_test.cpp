// Terrain: the ground lattice of a scene's sectors against hand values, detail cells, the terrain
// cache's bytes and its refusals, and the cache kept beside the user's other caches.
#include "world/terrain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "engine3d/render_device.h"
#include "engine3d/vertex_records.h"
#include "foundation/byte_io.h"
#include "models/plane.h"
#include "physics/plasma.h"
#include "tests/world/world_fixture.h"

namespace {

using build_data::GridFile;
using build_data::GridPoint;
using build_data::MapSector;

GridFile empty_grid(uint32_t columns, uint32_t rows, int16_t sector = 1) {
  GridFile g;
  g.columns = columns;
  g.rows = rows;
  g.texture_repeat = 4;
  g.sectors = {"east", "west", "north"};
  g.materials = {"grass", "rock"};
  for (uint32_t c = 0; c <= columns; ++c)
    for (uint32_t r = 0; r <= rows; ++r) {
      GridPoint p;
      p.sector = sector;
      p.material_1 = 1;
      p.red = 10, p.green = 20, p.blue = 30, p.blend = 55;
      g.points.push_back(p);
    }
  return g;
}

GridPoint& at(GridFile& g, uint32_t c, uint32_t r) {
  return g.points[c * (g.rows + 1) + r];
}

Plane* mesh_of(WorldScene* s, int sector) {
  return dynamic_cast<Plane*>(s->sector(sector)->mesh);
}

const Vertex36* vertex_at(const Plane& p, float x, float y) {
  const auto* v = reinterpret_cast<const Vertex36*>(p.get_vertices(nullptr));
  for (int32_t i = 0; i < p.vertex_count; ++i)
    if (v[i].position.x == x && v[i].position.y == y) return &v[i];
  return nullptr;
}

class TerrainTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_caps_ = render_device.caps.max_simultaneous_textures; }
  void TearDown() override {
    render_device.caps.max_simultaneous_textures = saved_caps_;
    grid_blocks.clear();
  }

  // A scene of columns x rows cells at (1000, 2000) with the sectors (scene coordinates).
  WorldScene* scene(uint32_t columns, uint32_t rows, const std::vector<MapSector>& sectors) {
    WorldScene* s = area_.add_scene(
        "s", make_box(1000, 2000, -5000, 1000 + 64.0f * float(columns), 2000 + 64.0f * float(rows), 5000));
    ActiveWorld::read_sectors(*s, int(columns), int(rows), sectors);
    return s;
  }

  // Reads the grid and builds the terrain; answers the cache's bytes. With `phases`, built step by
  // step, counting the steps of each phase.
  std::vector<uint8_t> build(WorldScene* s, const GridFile& g, std::vector<int>* phases = nullptr) {
    const build_data::Bytes gri = build_data::write_gri(g);
    std::vector<GridCell> cells(static_cast<size_t>(s->columns + 1) * (s->rows + 1));
    s->read_grid(gri.data(), gri.size(), "MAP\\T\\s.GRI", cells);
    Plasma heights, blend;
    heights.init(s->columns, s->rows, 0);
    blend.init(s->columns, s->rows, 0);
    for (int c = 0; c <= s->columns; ++c)
      for (int r = 0; r <= s->rows; ++r) {
        heights.set_pix(c, r, cells[size_t(c) * (s->rows + 1) + r].height());
        blend.set_pix(c, r, cells[size_t(c) * (s->rows + 1) + r].blend());
      }
    std::vector<uint8_t> pln;
    if (!phases) {
      s->build_terrain(heights, blend, cells, &pln);
      return pln;
    }
    phases->assign(terrain::GroundBuild::PHASES, 0);
    terrain::GroundBuild ground(*s, heights, blend, cells, true);
    for (int guard = 0; guard < 100000 && !ground.done(); ++guard) {
      ++(*phases)[size_t(ground.phase())];
      ground.step();
    }
    return ground.cache_bytes();
  }

  ActiveWorld area_;
  uint32_t saved_caps_ = 0;
};

TEST_F(TerrainTest, VerticesTextureCoordinatesAndDiagonalsFollowTheGrid) {
  WorldScene* s = scene(16, 8, {{"east", 0, 1024, 0, 512}});
  GridFile g = empty_grid(16, 8);
  // Blocks on columns 10..13, rows 0..3 and the cells (3, 5) and (2, 4); the ground a plane.
  for (uint32_t c = 0; c <= 16; ++c)
    for (uint32_t r = 0; r <= 8; ++r) {
      at(g, c, r).height = int16_t(10 * c + 3 * r);
      at(g, c, r).block = (c >= 10 && c <= 13 && r <= 3) || (c == 3 && r == 5) || (c == 2 && r == 4);
    }
  build(s, g);
  Plane* m = mesh_of(s, 1);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->vertex_format, 1);
  // One lattice over the group's columns 2..13 and rows 0..5: 13 x 7 points, two triangles a block.
  EXPECT_EQ(m->vertex_count, 13 * 7);
  EXPECT_EQ(m->triangle_count, 2 * 18);
  EXPECT_EQ(m->material_count, 1);  // equal cell materials are merged

  struct Point {
    int c, r;
    float tu, tv;
  };
  // Repeat 4 over rows 0..5 and columns 2..13: tu = (6 - r) / 4, tv = (14 - c) / 4.
  for (const Point& p : {Point{10, 0, 1.5f, 1.0f}, Point{14, 4, 0.5f, 0.0f}, Point{2, 6, 0.0f, 3.0f}}) {
    SCOPED_TRACE(testing::Message() << "point " << p.c << ", " << p.r);
    const Vertex36* v = vertex_at(*m, 1000.0f + 64 * p.c, 2000.0f + 64 * p.r);
    ASSERT_NE(v, nullptr);
    EXPECT_FLOAT_EQ(v->position.z, float(10 * p.c + 3 * p.r));
    EXPECT_FLOAT_EQ(v->tex.u, p.tu);
    EXPECT_FLOAT_EQ(v->tex.v, p.tv);
    EXPECT_EQ(v->diffuse, 0xC80A141Eu);  // alpha 255 - blend 55, then r, g, b
  }
  // Inside the lattice the normal leans against the slopes of 10 and 3 per cell.
  const Vertex36* inner = vertex_at(*m, 1000.0f + 64 * 11, 2000.0f + 64 * 2);
  ASSERT_NE(inner, nullptr);
  const float a = std::atan(10.0f / 64), b = std::atan(3.0f / 64);
  EXPECT_NEAR(inner->normal.x, -std::sin(a), 1e-5f);
  EXPECT_NEAR(inner->normal.y, -std::cos(a) * std::sin(b), 1e-5f);
  EXPECT_NEAR(inner->normal.z, std::cos(a) * std::cos(b), 1e-5f);

  // Each cell is cut along the diagonal of the checkerboard: from (c, r) to (c + 1, r + 1) when
  // c + r is even, from (c + 1, r) to (c, r + 1) when odd.
  std::set<std::pair<std::pair<int, int>, std::pair<int, int>>> edges;
  const auto* v = reinterpret_cast<const Vertex36*>(m->get_vertices(nullptr));
  const auto point = [&](uint16_t i) {
    return std::make_pair(int(v[i].position.x - 1000) / 64, int(v[i].position.y - 2000) / 64);
  };
  for (int32_t t = 0; t < m->triangle_count; ++t)
    for (int k = 0; k < 3; ++k) {
      auto p = point(m->triangles[3 * t + k]), q = point(m->triangles[3 * t + (k + 1) % 3]);
      if (q < p) std::swap(p, q);
      edges.insert({p, q});
    }
  struct Cell {
    int c, r;
    bool even;
  };
  // The checkerboard of the whole system (heights asked of the grid take the same diagonals):
  // (3, 5) has an even sum like (2, 4).
  for (const Cell& cell :
       {Cell{3, 5, true}, Cell{2, 4, true}, Cell{10, 0, true}, Cell{11, 0, false}, Cell{10, 1, false}}) {
    SCOPED_TRACE(testing::Message() << "cell " << cell.c << ", " << cell.r);
    const auto even_diagonal =
        std::make_pair(std::make_pair(cell.c, cell.r), std::make_pair(cell.c + 1, cell.r + 1));
    const auto odd_diagonal =
        std::make_pair(std::make_pair(cell.c, cell.r + 1), std::make_pair(cell.c + 1, cell.r));
    EXPECT_EQ(edges.count(even_diagonal), cell.even ? 1u : 0u);
    EXPECT_EQ(edges.count(odd_diagonal), cell.even ? 0u : 1u);
  }
}

// A wide sector's lattice is made over several steps of whole rows: every point of it once, as one
// step would make it.
TEST_F(TerrainTest, AWideLatticeIsMadeInStepsOfWholeRows) {
  constexpr uint32_t COLUMNS = 150, ROWS = 100;
  WorldScene* s = scene(COLUMNS, ROWS, {{"east", 0, 64 * COLUMNS, 0, 64 * ROWS}});
  GridFile g = empty_grid(COLUMNS, ROWS);
  for (uint32_t c = 0; c <= COLUMNS; ++c)
    for (uint32_t r = 0; r <= ROWS; ++r) {
      at(g, c, r).height = int16_t(10 * c + 3 * r);
      at(g, c, r).block = c < COLUMNS && r < ROWS;
    }
  std::vector<int> phases;
  const std::vector<uint8_t> stepped = build(s, g, &phases);
  constexpr int SPAN = COLUMNS + 1, LATTICE = 1;
  const int rows_a_step = terrain::GroundBuild::LATTICE_VERTICES_A_STEP / SPAN;
  ASSERT_GT(rows_a_step, 0);
  EXPECT_EQ(phases[LATTICE], (int(ROWS) + 1 + rows_a_step - 1) / rows_a_step);
  for (int p = 0; p + 1 < terrain::GroundBuild::PHASES; ++p) EXPECT_GT(phases[size_t(p)], 0) << "phase " << p;

  Plane* m = mesh_of(s, 1);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->vertex_count, SPAN * int(ROWS + 1));
  std::set<std::pair<int, int>> points;
  const auto* v = reinterpret_cast<const Vertex36*>(m->get_vertices(nullptr));
  int wrong = 0;
  for (int32_t i = 0; i < m->vertex_count; ++i) {
    const float x = (v[i].position.x - 1000) / 64, y = (v[i].position.y - 2000) / 64;
    const int c = int(x), r = int(y);
    points.insert({c, r});
    wrong += x != float(c) || y != float(r) || std::fabs(v[i].position.z - float(10 * c + 3 * r)) > 0.01f ||
             v[i].tex.u != float(int(ROWS) - r) / 4 || v[i].diffuse != 0xC80A141Eu;
  }
  // The blocks go a few a step, but the coarse lattice's merge (at the first block, a flat one)
  // takes a step of its own.
  constexpr int BLOCKS = 3, BLOCK_COUNT = int(COLUMNS * ROWS);
  EXPECT_EQ(phases[BLOCKS], 1 + (BLOCK_COUNT - 1 + terrain::GroundBuild::BLOCKS_A_STEP - 1) /
                                    terrain::GroundBuild::BLOCKS_A_STEP);
  EXPECT_EQ(points.size(), size_t(m->vertex_count)) << "a point made twice";
  EXPECT_EQ(wrong, 0);
  // The sector's cache record is written over steps of a few thousand vertices or triangles (the
  // head, the pieces, the tail), and is the record written whole.
  constexpr int SECTOR_END = 5;
  const auto pieces = [](int n) {
    return (n + terrain::GroundBuild::RECORD_ITEMS_A_STEP - 1) / terrain::GroundBuild::RECORD_ITEMS_A_STEP;
  };
  ASSERT_GT(m->triangle_count, terrain::GroundBuild::RECORD_ITEMS_A_STEP);
  EXPECT_EQ(phases[SECTOR_END], 2 + pieces(m->vertex_count) + 2 * pieces(m->triangle_count));
  std::vector<uint8_t> record;
  bytes::Writer whole(record);
  s->write_terrain_sector(whole, 1);
  ASSERT_LT(record.size(), stepped.size());
  EXPECT_TRUE(std::equal(record.begin(), record.end(), stepped.end() - std::ptrdiff_t(record.size())));
  // The cache is the one a build in one go writes.
  grid_blocks.clear();
  WorldScene* again = scene(COLUMNS, ROWS, {{"east", 0, 64 * COLUMNS, 0, 64 * ROWS}});
  EXPECT_EQ(build(again, g), stepped);
}

TEST_F(TerrainTest, DetailCellsBringTheirOwnLatticeAndHeights) {
  WorldScene* s = scene(4, 4, {{"east", 0, 256, 0, 256}});
  GridFile g = empty_grid(4, 4);
  for (uint32_t c = 0; c <= 4; ++c)
    for (uint32_t r = 0; r <= 4; ++r) at(g, c, r).block = c < 4 && r < 4 && r == 1 && (c == 1 || c == 2);
  for (uint32_t c : {1u, 2u}) {
    GridPoint& p = at(g, c, 1);
    p.detail_kind = 2;
    p.detail.assign(25, {200, 100, 50, 0, 0});
    // Entry (n + 1) j + i holds point (j, i): here (j, i) = (2, 3) is 7 units high.
    p.detail[5 * 2 + 3] = {200, 100, 50, 7, 0};
  }
  build(s, g);
  Plane* m = mesh_of(s, 1);
  ASSERT_NE(m, nullptr);
  // Every block has detail: no coarse lattice, 25 vertices and 32 triangles a cell.
  EXPECT_EQ(m->vertex_count, 50);
  EXPECT_EQ(m->triangle_count, 64);
  const Vertex36* raised = vertex_at(*m, 1000.0f + 64 + 2 * 16, 2000.0f + 64 + 3 * 16);
  ASSERT_NE(raised, nullptr);
  EXPECT_FLOAT_EQ(raised->position.z, 7.0f);
  EXPECT_EQ(raised->diffuse & 0xFFFFFF, 0xC86432u);
}

TEST_F(TerrainTest, TheCacheListsSectorsInTableOrderAndReadsBackTheSameMeshes) {
  const std::vector<MapSector> sectors = {
      {"east", 0, 256, 0, 128}, {"west", 0, 256, 128, 256}, {"north", 0, 256, 256, 384}};
  GridFile g = empty_grid(4, 6);
  for (uint32_t c = 0; c <= 4; ++c)
    for (uint32_t r = 0; r <= 6; ++r) {
      at(g, c, r).block = c < 4 && r < 6;
      // Blocks in grid order run north, west, east: the cache still lists east, west, north.
      at(g, c, r).sector = int16_t(r < 2 ? 1 : r < 4 ? 2 : 3);
      at(g, c, r).height = int16_t((c * 7 + r * 13) % 40);
    }
  WorldScene* first = scene(4, 6, sectors);
  const std::vector<uint8_t> pln = build(first, g);
  ASSERT_GT(pln.size(), terrain::PLN_HEADER + 4 * terrain::PLN_ENTRY);
  EXPECT_EQ(bytes::get_u32(pln.data()), 0u);
  EXPECT_EQ(bytes::get_u32(pln.data() + 4), 3u);
  EXPECT_EQ(bytes::get_u32(pln.data() + 8), 3u);
  EXPECT_EQ(bytes::get_u32(pln.data() + 12), 3u);
  terrain::PlnFile parsed;
  std::string fault;
  ASSERT_EQ(terrain::parse_pln(pln.data(), pln.size(), 0, parsed, fault), terrain::PlnStatus::ok);
  const char* const names[3] = {"east", "west", "north"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_STREQ(parsed.table[size_t(i)].name, names[i]);
    EXPECT_EQ(parsed.table[size_t(i)].number, i + 1);
  }
  EXPECT_EQ(parsed.table[3].offset, pln.size());

  // The same map gives the same bytes.
  WorldScene* again = scene(4, 6, sectors);
  EXPECT_EQ(build(again, g), pln);

  // A scene whose sectors were never built takes the cached meshes.
  WorldScene* cached = scene(4, 6, sectors);
  ASSERT_EQ(cached->read_terrain_cache(pln.data(), pln.size(), "s.PLN"), 1);
  for (int i = 1; i <= 3; ++i) {
    Plane* built = mesh_of(first, i);
    Plane* read = mesh_of(cached, i);
    ASSERT_TRUE(built && read);
    ASSERT_EQ(read->vertex_count, built->vertex_count);
    EXPECT_EQ(read->triangle_count, built->triangle_count);
    EXPECT_EQ(std::memcmp(read->get_vertices(nullptr), built->get_vertices(nullptr),
                          size_t(built->vertex_count) * sizeof(Vertex36)),
              0);
  }
}

TEST_F(TerrainTest, ACorruptOrForeignCacheIsRefused) {
  WorldScene* source = scene(2, 2, {{"east", 0, 128, 0, 128}});
  GridFile g = empty_grid(2, 2);
  for (GridPoint& p : g.points) p.block = 1;
  const std::vector<uint8_t> good = build(source, g);
  const size_t table = terrain::PLN_HEADER;
  const size_t name_end = terrain::PLN_ENTRY_NAME;
  struct Case {
    const char* what;
    void (*spoil)(std::vector<uint8_t>&, size_t, size_t);
    int answer;
    bool warned;
    bool meshed;
  };
  const Case cases[] = {
      {"as written", [](std::vector<uint8_t>&, size_t, size_t) {}, 1, false, true},
      {"built with lightmaps", [](std::vector<uint8_t>& b, size_t, size_t) { bytes::put_u32(b.data(), 1); },
       0, false, false},
      {"version 2", [](std::vector<uint8_t>& b, size_t, size_t) { bytes::put_u32(b.data() + 4, 2); }, 0, true,
       false},
      {"more entries used than there are",
       [](std::vector<uint8_t>& b, size_t, size_t) { bytes::put_u32(b.data() + 12, 2); }, 0, true, false},
      {"a table longer than the file",
       [](std::vector<uint8_t>& b, size_t, size_t) { bytes::put_u32(b.data() + 8, 0x7fffffff); }, 0, true,
       false},
      {"a record offset past the end",
       [](std::vector<uint8_t>& b, size_t t, size_t n) { bytes::put_u32(b.data() + t + n + 2, 0xfffffff0u); },
       0, true, false},
      {"records running backwards",
       [](std::vector<uint8_t>& b, size_t t, size_t n) {
         bytes::put_u32(b.data() + t + terrain::PLN_ENTRY + n + 2, uint32_t(t));
       },
       0, true, false},
      {"cut short inside the record",
       [](std::vector<uint8_t>& b, size_t, size_t) { b.resize(b.size() - 40); }, 0, true, false},
      {"a header only", [](std::vector<uint8_t>& b, size_t, size_t) { b.resize(10); }, 0, true, false},
      {"a record whose tag is not 1",
       [](std::vector<uint8_t>& b, size_t t, size_t) {
         bytes::put_u32(b.data() + t + 2 * terrain::PLN_ENTRY, 7);
       },
       1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> spoilt = good;
    c.spoil(spoilt, table, name_end);
    WorldScene* s = scene(2, 2, {{"east", 0, 128, 0, 128}});
    captured_boxes().clear();
    EXPECT_EQ(s->read_terrain_cache(spoilt.data(), spoilt.size(), "MAP\\T\\s.PLN"), c.answer);
    EXPECT_EQ(mesh_of(s, 1) != nullptr, c.meshed);
    ASSERT_EQ(!captured_boxes().empty(), c.warned);
    if (c.warned) {
      EXPECT_NE(captured_boxes()[0].text.find("invalid pln format"), std::string::npos);
      EXPECT_NE(captured_boxes()[0].text.find("s.PLN"), std::string::npos);
    }
  }
  // A device that draws three textures at once refuses a cache written without lightmaps.
  render_device.caps.max_simultaneous_textures = 4;
  WorldScene* s = scene(2, 2, {{"east", 0, 128, 0, 128}});
  EXPECT_EQ(s->read_terrain_cache(good.data(), good.size(), "s.PLN"), 0);
}

// The build's block order against the plain one: each block's sector looked up from the end of the
// table, then a stable sort on the position.
TEST(TerrainBlockOrderTest, BlocksGoBySectorPositionInTheirOwnOrder) {
  std::vector<SceneSector> owned(4);
  const SceneSector *a = &owned[0], *b = &owned[1], *c = &owned[2], *stray = &owned[3];
  struct Case {
    const char* what;
    std::vector<const SceneSector*> table;
    std::vector<const SceneSector*> blocks;
  } cases[] = {
      {"runs and interleaving", {a, b, c}, {c, c, a, b, a, a, c, b, b, a}},
      {"a sector listed twice takes its last place", {a, b, a, c}, {a, b, c, a, b, a}},
      {"blocks of no listed sector are left out", {b, c}, {a, b, stray, c, nullptr, b}},
      {"no blocks", {a, b}, {}},
      {"no sectors", {}, {a, b}},
      {"one sector", {a}, {a, a, a}},
  };
  for (const Case& k : cases) {
    std::vector<GridBlock> blocks(k.blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
      blocks[i].set_sector(const_cast<SceneSector*>(k.blocks[i]));
      blocks[i].column = int16_t(i);
    }
    std::vector<terrain::SectorBlock> expected;
    for (const GridBlock& g : blocks) {
      int s = 0;
      for (int i = int(k.table.size()); i >= 1 && !s; --i)
        if (k.table[size_t(i - 1)] == g.sector) s = i;
      if (s) expected.push_back({s, &g});
    }
    std::stable_sort(expected.begin(), expected.end(),
                     [](const terrain::SectorBlock& x, const terrain::SectorBlock& y) {
                       return terrain::compare_grid_block_sector(x.sector, y.sector) < 0;
                     });
    const std::vector<terrain::SectorBlock> got =
        terrain::order_grid_blocks(blocks.data(), blocks.size(), k.table);
    ASSERT_EQ(got.size(), expected.size()) << k.what;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].sector, expected[i].sector) << k.what << ", entry " << i;
      EXPECT_EQ(got[i].block, expected[i].block) << k.what << ", entry " << i;
    }
  }
}

TEST(TerrainLightmapTest, SectorsNarrowerThanACellSpanOneCell) {
  EXPECT_EQ(terrain::lightmap_cells(2816.0f), 44.0f);
  EXPECT_EQ(terrain::lightmap_cells(100.0f), 1.0f);
  EXPECT_EQ(terrain::lightmap_cells(10.0f), 1.0f);
  EXPECT_EQ(terrain::lightmap_cells(0.0f), 1.0f);
  EXPECT_EQ(terrain::lightmap_cells(-5.0f), 1.0f);
  EXPECT_EQ(terrain::lightmap_cells(std::nanf("")), 1.0f);
}

// A scene of one pack, grid and anti-portal file in a data folder, with its cache in a folder of
// its own.
class TerrainCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_CACHE_HOME");
    saved_ = old ? old : "";
    had_ = old != nullptr;
    setenv("XDG_CACHE_HOME", (cache_.path() / "cache").c_str(), 1);
    grid_ = empty_grid(4, 4);
    for (GridPoint& p : grid_.points) p.block = 1;
    write_map();
  }
  void TearDown() override {
    if (had_)
      setenv("XDG_CACHE_HOME", saved_.c_str(), 1);
    else
      unsetenv("XDG_CACHE_HOME");
  }

  void write_map() {
    const std::string stg = build_data::write_stg(4, 4, {{"east", 0, 256, 0, 256}}, {});
    stg_.assign(stg.begin(), stg.end());
    write_data_file(data_.path(), "MAP\\AREA\\AREA.res",
                    as_text(build_data::write_reslx(
                        {{"s_STG", build_data::to_bytes(stg)}, {"s_UNI", build_data::to_bytes("")}})));
    write_data_file(data_.path(), "MAP\\AREA\\s.GRI", as_text(build_data::write_gri(grid_)));
    write_data_file(data_.path(), "MAP\\AREA\\s.POR", "none\r\n");
  }

  // Loads the scene afresh; answers whether its sector got a ground mesh.
  bool load(ActiveWorld& area) {
    WorldScene* s = area.add_scene("s", make_box(0, 0, -5000, 256, 256, 5000));
    s->init("s", s->box, 0, 0);
    s->load(nullptr, 0);
    grid_path_ = terrain::cache_path(*s, gri().data(), gri().size(), stg_.data(), stg_.size());
    const bool meshed = s->sector(1) && s->sector(1)->mesh;
    s->release();
    area.world.delete_scene(area.world.scene_count());
    return meshed;
  }
  build_data::Bytes gri() const { return build_data::write_gri(grid_); }

  TempDir data_, cache_;
  std::string saved_;
  bool had_ = false;
  GridFile grid_;
  std::vector<uint8_t> stg_;
  std::string grid_path_;
};

TEST_F(TerrainCacheTest, TheCacheIsKeptForTheUserAndRebuiltWhenStaleOrSpoilt) {
  ScopedCwd cwd(data_.path());
  ActiveWorld area;
  ASSERT_TRUE(load(area));
  const std::string cache = grid_path_;
  ASSERT_EQ(cache.rfind((cache_.path() / "cache" / "tessarine" / "terrain").string(), 0), 0u) << cache;
  ASSERT_TRUE(std::filesystem::exists(cache));
  const auto written = std::filesystem::file_size(cache);

  // A cache that is newer than the grid is taken as it is: one without records leaves no ground.
  std::vector<uint8_t> empty(terrain::PLN_HEADER + 2 * terrain::PLN_ENTRY, 0);
  bytes::put_u32(empty.data() + 4, 3);
  bytes::put_u32(empty.data() + 8, 1);
  bytes::put_u32(empty.data() + terrain::PLN_HEADER + terrain::PLN_ENTRY_NAME + 2, uint32_t(empty.size()));
  const auto put = [&](const std::vector<uint8_t>& b) {
    std::ofstream(cache, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  };
  put(empty);
  EXPECT_FALSE(load(area));

  // Older than the grid: rebuilt and written again.
  put(empty);
  const auto grid_time = std::filesystem::last_write_time(data_.path() / "MAP" / "AREA" / "s.GRI");
  std::filesystem::last_write_time(cache, grid_time - std::chrono::hours(1));
  EXPECT_TRUE(load(area));
  EXPECT_EQ(std::filesystem::file_size(cache), written);

  // Spoilt: refused with a warning, rebuilt and written again.
  std::vector<uint8_t> spoilt(64, 0xEE);
  bytes::put_u32(spoilt.data(), 0);
  bytes::put_u32(spoilt.data() + 4, 3);
  put(spoilt);
  captured_boxes().clear();
  EXPECT_TRUE(load(area));
  ASSERT_EQ(captured_boxes().size(), 1u);
  EXPECT_NE(captured_boxes()[0].text.find(cache), std::string::npos);
  EXPECT_EQ(std::filesystem::file_size(cache), written);

  // Another grid (a changed map, or another data folder) never finds this cache.
  at(grid_, 1, 1).height = 300;
  write_map();
  put(empty);
  EXPECT_TRUE(load(area));
  EXPECT_NE(grid_path_, cache);
}

TEST_F(TerrainCacheTest, ACopyOfTheDataNamedAsTheOriginalFindsItsCache) {
  ActiveWorld area;
  {
    ScopedCwd cwd(data_.path());
    ASSERT_TRUE(load(area));
  }
  const std::string original = grid_path_;
  TempDir copy;
  std::filesystem::copy(data_.path(), copy.path(), std::filesystem::copy_options::recursive);
  ScopedCwd cwd(copy.path());
  ASSERT_TRUE(load(area));
  EXPECT_NE(grid_path_, original) << "another folder, another cache";
  terrain::cache_folder_name = data_.path().string();
  const bool meshed = load(area);
  terrain::cache_folder_name.clear();
  EXPECT_TRUE(meshed);
  EXPECT_EQ(grid_path_, original);
}

TEST(TerrainCacheFileTest, WritersOfOneCacheAtOnceLeaveOneWholeFile) {
  TempDir dir;
  const std::string cache = (dir.path() / "k" / "s.PLN").string();
  std::vector<std::vector<uint8_t>> contents;
  for (uint8_t fill : {0x11, 0x22, 0x33, 0x44}) contents.emplace_back(size_t(1) << 20, fill);
  std::vector<std::thread> writers;
  for (const std::vector<uint8_t>& bytes : contents)
    writers.emplace_back([&cache, &bytes] {
      for (int i = 0; i < 8; ++i) terrain::write_cache_file(cache, bytes);
    });
  for (std::thread& t : writers) t.join();
  std::vector<uint8_t> got;
  ASSERT_TRUE(terrain::read_whole_file(cache, got));
  EXPECT_TRUE(std::find(contents.begin(), contents.end(), got) != contents.end()) << "a mix of writers";
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path() / "k")) files += e.is_regular_file();
  EXPECT_EQ(files, 1u) << "no partial file is left";
}

}  // namespace
