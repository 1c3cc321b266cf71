// Reading walk areas: names, points, polygons, links, grids and detail grids; narrow polygons and
// connected groups; and the refusal of damaged files.
#include "physics/path_space.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/os/os_path.h"
#include "tests/physics/walk_area_fixtures.h"
#include "tests/support/test_support.h"

namespace {

using namespace walk_fixtures;
using build_data::Bytes;
using build_data::ByteWriter;
using build_data::PfdGrid;

TEST(PathSpaceTest, NameRecordsAreSizeTagged) {
  PfdImage image = squares_in_a_row(3, 100);
  for (uint32_t i = 0; i < 3; ++i) image.polygons[i].name = i + 1;
  // The name table by hand: a plain name, a full slot (byte count 0) and an over-long record
  // whose bytes beyond 128 are skipped.
  ByteWriter w;
  w.u32(3);
  w.u16(3);
  w.raw("DOG");
  w.u16(0);
  w.fixed("GATE_OF_THE_KEEP", 128);
  w.u16(200);
  w.fill(200, 'A');
  const Bytes rest = build_data::write_pfd(image);
  w.bytes.insert(w.bytes.end(), rest.begin() + 4, rest.end());
  PathSpace space;
  space.read(w.bytes.data(), w.bytes.size(), "NAMES.PFD");
  ASSERT_EQ(space.polygon_count(), 3);
  EXPECT_EQ(space.polygon_name(*space.polygon(1)), "DOG");
  EXPECT_EQ(space.polygon_name(*space.polygon(2)), "GATE_OF_THE_KEEP");
  EXPECT_EQ(space.polygon_name(*space.polygon(3)), std::string(128, 'A'));
  // The records after the names are read where they are.
  EXPECT_EQ(space.point_count(), 8);
  EXPECT_EQ(space.polygon(3)->vertex(2)->x, 300);
}

TEST(PathSpaceTest, PolygonsTakeTheirBoundsFromTheirVertices) {
  PfdImage image;
  image.points = {{0, 0, 5}, {40, -10, 7}, {10, 30, -2}};
  image.polygons.push_back(polygon_of({1, 2, 3}, 7));
  image.polygons[0].min = {-999, -999, -999};
  image.polygons[0].max = {999, 999, 999};
  PfdPolygon empty = polygon_of({});
  empty.min = {1, 2, 3};
  empty.max = {4, 5, 6};
  image.polygons.push_back(empty);
  PathSpace space;
  read_image(space, image);
  const PathPolygon& p = *space.polygon(1);
  EXPECT_EQ(p.min[0], 0);
  EXPECT_EQ(p.min[1], -10);
  EXPECT_EQ(p.min[2], -2);
  EXPECT_EQ(p.max[0], 40);
  EXPECT_EQ(p.max[1], 30);
  EXPECT_EQ(p.max[2], 7);
  EXPECT_EQ(p.index, 1);
  EXPECT_EQ(p.owner, &space);
  EXPECT_EQ(p.weight, 1);
  EXPECT_EQ(p.floor_kind, PathPolygon::FLOOR_GRID);  // a stored 7 reads as 0
  // Without vertices the stored bounds stay.
  const PathPolygon& q = *space.polygon(2);
  EXPECT_EQ(q.min[2], 3);
  EXPECT_EQ(q.max[0], 4);
  EXPECT_FALSE(space.polygon(2)->contains(4, 5, 0, false));
}

TEST(PathSpaceTest, LinksAreMutualOrOneWay) {
  PfdImage image = squares_in_a_row(3, 100);
  image.links = {{1, 2, 2, 4}, {2, 2, 3, 0}};
  PathSpace space;
  read_image(space, image);
  PathPolygon *a = space.polygon(1), *b = space.polygon(2), *c = space.polygon(3);
  EXPECT_EQ(a->neighbour(2), b);
  EXPECT_EQ(b->neighbour(4), a);
  EXPECT_EQ(b->neighbour(2), c);
  EXPECT_EQ(c->neighbour(4), nullptr);  // one way: the far side keeps its wall
  EXPECT_EQ(b->edge_to(c), 2);
  EXPECT_EQ(c->edge_to(b), 0);
  EXPECT_EQ(a->neighbour(0), nullptr);
  EXPECT_EQ(a->neighbour(5), nullptr);
}

TEST(PathSpaceTest, PolygonsWithShortLinkedEdgesAreNarrow) {
  struct Case {
    int32_t side;
    int count;
    int32_t expected_state;
  } cases[] = {
      {170, 2, PathPolygon::OPEN},    // linked edges exactly 170 on average
      {169, 2, PathPolygon::NARROW},  // one unit shorter
      {20, 1, PathPolygon::OPEN},     // no linked edge: never narrow
  };
  for (const Case& c : cases) {
    PathSpace space;
    read_image(space, squares_in_a_row(c.count, c.side));
    EXPECT_EQ(space.polygon(1)->state, c.expected_state) << c.side;
  }
  // A blocked polygon keeps its state.
  PathSpace space;
  read_image(space, squares_in_a_row(2, 50));
  space.polygon(1)->state = PathPolygon::BLOCKED;
  space.mark_narrow();
  EXPECT_EQ(space.polygon(1)->state, PathPolygon::BLOCKED);
  EXPECT_EQ(space.polygon(2)->state, PathPolygon::NARROW);
}

TEST(PathSpaceTest, GroupsAreSplitByBlockedPolygons) {
  PathSpace space;
  read_image(space, squares_in_a_row(5, 200));
  for (int n = 1; n <= 5; ++n) EXPECT_EQ(space.polygon(n)->group, 0);
  space.polygon(3)->state = PathPolygon::BLOCKED;
  space.mark_groups();
  // Numbering starts at the last polygon.
  EXPECT_EQ(space.polygon(5)->group, 0);
  EXPECT_EQ(space.polygon(4)->group, 0);
  EXPECT_EQ(space.polygon(3)->group, -1);
  EXPECT_EQ(space.polygon(2)->group, 1);
  EXPECT_EQ(space.polygon(1)->group, 1);
  space.polygon(3)->state = PathPolygon::OPEN;
  space.mark_groups();
  for (int n = 1; n <= 5; ++n) EXPECT_EQ(space.polygon(n)->group, 0);
}

// A 2 x 2-cell grid of 100-unit cells with a 2 x 2-cell detail grid in cell (1, 1).
PfdImage grid_image() {
  PfdImage image;
  image.points = {{0, 0, 0}, {200, 0, 0}, {200, 200, 0}, {0, 200, 0}};
  image.polygons.push_back(polygon_of({1, 2, 3, 4}, 0));
  image.has_grid = true;
  image.grid = PfdGrid{0, 0, 3, 3, 100, 100, {0, 10, 20, 30, 40, 50, 60, 70, 80}};
  image.details.push_back(PfdGrid{100, 100, 3, 3, 50, 50, {1, 2, 3, 4, 5, 6, 7, 8, 9}});
  return image;
}

TEST(PathSpaceTest, GridAndDetailHeights) {
  PathSpace space;
  read_image(space, grid_image());
  ASSERT_NE(space.grid, nullptr);
  EXPECT_EQ(space.cell_size_x, 100);
  EXPECT_EQ(space.grid->width(), 2);
  ASSERT_EQ(space.details.size(), 4u);
  ASSERT_NE(space.details[3], nullptr);
  EXPECT_EQ(space.details[0], nullptr);
  const PathPolygon& p = *space.polygon(1);
  struct Case {
    float x, y, expected;
  } cases[] = {
      {0, 0, 0},     {100, 100, 1},  // in cell (1, 1): its detail's first point, not the main grid's 40
      {50, 50, 20},                  // cell (0, 0): main grid, mode 1 (diagonal 0 - 40)
      {150, 150, 5},                 // the detail's middle point
      {200, 200, 9},                 // the far border: the last cell's detail
      {175, 125, 4},                 // detail (1.5, 0.5), mode 0: 2 + 0.5 x (3 - 2) + 0.5 x (5 - 2)
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(p.height_at(c.x, c.y), c.expected) << c.x << "," << c.y;
}

TEST(PathSpaceTest, LoadAnswersZeroForAMissingFile) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  PathSpace space;
  EXPECT_EQ(space.load("MAP\\NONE.PFD"), 0);
  EXPECT_EQ(space.polygon_count(), 0);
  EXPECT_EQ(space.polygon_at(0, 0, 0), 0);
  const Bytes bytes = build_data::write_pfd(squares_in_a_row(2, 100));
  std::filesystem::create_directories(dir / "MAP");
  write_file(dir / "MAP" / "TWO.PFD", std::string(bytes.begin(), bytes.end()));
  os::Path::forget_listings();  // made behind the program's back
  EXPECT_EQ(space.load("map\\two.pfd"), 1);
  EXPECT_EQ(space.polygon_count(), 2);
}

// Bytes of a file image with one 32-bit field replaced.
Bytes patched(Bytes bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + size_t(i)] = uint8_t(value >> (8 * i));
  return bytes;
}

TEST(PathSpaceTest, DamagedFilesAreRefusedNamingTheFile) {
  const Bytes good = build_data::write_pfd(squares_in_a_row(2, 100));
  // Layout: names at 0 (count 0), points at 4 (count 6, 72 bytes), polygons at 80: the first
  // record's name at 84 + 28, vertex count at 84 + 32, first point at 84 + 36; links at 188: a at
  // 192, edge 196, b 200, back 204; grid flag at 208.
  const Bytes gridded = build_data::write_pfd(grid_image());
  // Grid image: points at 4 (4 points), polygons at 56 (one of 4 vertices, 52 bytes), links at 112,
  // grid flag at 116, grid header 120..143: nx 128, ny 132, cell x 136, cell y 140; 9 values;
  // detail count at 180, the detail's x at 184.
  struct Case {
    const char* what;
    Bytes bytes;
    const char* message;
  } cases[] = {
      {"a point count beyond the file", patched(good, 4, 0x10000000),
       "268435456 points do not fit in the file"},
      {"a name count beyond the file", patched(good, 0, 0xffffffff),
       "4294967295 names do not fit in the file"},
      {"a name number beyond the table", patched(good, 84 + 28, 1), "polygon 1 has name 1 of 0"},
      {"point 0", patched(good, 84 + 36, 0), "polygon 1 has point 0 of 6"},
      {"a point beyond the table", patched(good, 84 + 36, 7), "polygon 1 has point 7 of 6"},
      {"a vertex count beyond the file", patched(good, 84 + 32, 1000000),
       "1000000 vertices do not fit in the file"},
      {"a link from polygon 0", patched(good, 192, 0), "link 1 joins polygons 0 and 2 of 2"},
      {"a link to a missing polygon", patched(good, 200, 3), "link 1 joins polygons 1 and 3 of 2"},
      {"a link across edge 0", patched(good, 196, 0), "link 1 names edge 0 of polygon 1, which has 4"},
      {"a link across edge 5", patched(good, 196, 5), "link 1 names edge 5 of polygon 1, which has 4"},
      {"a back edge beyond the polygon", patched(good, 204, 9),
       "link 1 names edge 9 of polygon 2, which has 4"},
      {"a grid with empty cells", patched(gridded, 136, 0), "the height grid's cells are 0 x 100 units"},
      {"a grid of one cell", patched(gridded, 128, 2), "the height grid of 2 x 3 points (3 to 32768 a side)"},
      {"a huge grid", patched(gridded, 132, 40000),
       "the height grid of 3 x 40000 points (3 to 32768 a side)"},
      {"a detail outside the grid", patched(gridded, 184, 200),
       "detail grid 1 at (200,100) lies outside the height grid"},
      {"a detail left of the grid", patched(gridded, 184, uint32_t(-1)),
       "detail grid 1 at (-1,100) lies outside the height grid"},
  };
  ASSERT_EQ(build_data::write_pfd(squares_in_a_row(2, 100)).size(), 212u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PathSpace space;
    const std::string message = std::string("Invalid walk area file MAP\\BAD.PFD: ") + c.message;
    EXPECT_FATAL(space.read(c.bytes.data(), c.bytes.size(), "MAP\\BAD.PFD"), message);
    // The checked read (used off the main thread) gives the same text back and ends nothing.
    PathSpace checked;
    std::string error;
    EXPECT_FALSE(checked.read_checked(c.bytes.data(), c.bytes.size(), "MAP\\BAD.PFD", error));
    EXPECT_EQ(error, message);
  }
}

TEST(PathSpaceTest, EveryTruncatedFileIsRefused) {
  for (const Bytes& whole :
       {build_data::write_pfd(squares_in_a_row(3, 100)), build_data::write_pfd(grid_image())}) {
    for (size_t n = 0; n < whole.size(); ++n) {
      SCOPED_TRACE(n);
      PathSpace space;
      EXPECT_FATAL_CONTAINS(space.read(whole.data(), n, "CUT.PFD"), "Invalid walk area file CUT.PFD: ");
    }
  }
}

}  // namespace
