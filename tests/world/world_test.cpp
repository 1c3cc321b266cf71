// Map areas: the .WOR header and nodes, territories, the scene tree and its queries, locate, the
// streaming of the sample valley, map file names and their data-folder checks, the world array and
// the saved records.
#include "world/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "engine3d/scene.h"
#include "engine3d/scene_sector.h"
#include "foundation/byte_io.h"
#include "game/territory_array.h"
#include "models/plane.h"
#include "physics/path_space.h"
#include "tests/support/test_imports.h"
#include "tests/support/test_support.h"
#include "tests/world/world_fixture.h"
#include "world/world_array.h"
#include "world/world_imports.h"

namespace {

using build_data::MapNode;

struct NodeCase {
  const char* what;
  std::string node_text;  // the entry after "CreateNode"
  // The expected scene box in world coordinates; its z range stays -5000 to 5000 whatever Z and
  // SizeZ the node carries.
  BBox box;
};

// Numbers go in as text, so a case can hold values such as 1e38 whose scaled result no longer fits
// a float. The angle's key word is a parameter too, because the word decides whether the angle is
// read as degrees or radians.
std::string node_entry(const char* x, const char* y, const char* angle_word, const char* angle,
                       const char* sx, const char* sy) {
  return std::string("CreateNode {\r\n  Id: 1\r\n  Name: s01;\r\n  Comment: -\r\n  Comment: -\r\n  X: ") + x +
         "\r\n  Y: " + y + "\r\n  Z: 7\r\n  " + angle_word + " " + angle + "\r\n  SizeX: " + sx +
         "\r\n  SizeY: " + sy + "\r\n  SizeZ: 1\r\n}\r\n";
}

// Worked for "plain": the centre is 100 * 32 = 3200 and half the width is 10 * 32 / 2 = 160, so x
// runs from 3040 to 3360; y is 1600 with a half size of 64. Turned by 90 degrees the halves swap,
// giving 3200 +/- 64 and 1600 +/- 160. At 45 degrees a square of half size 32 reaches 32 * sqrt(2)
// = 45.2548 each way.
TEST(WorldNodesTest, HeaderAndNodeBoxes) {
  // Node positions and sizes are in units of 32; the box is the axis-aligned box of the rotated
  // rectangle and spans the whole height of the area.
  const NodeCase cases[] = {
      {"plain", node_entry("100", "50", "HD", "0", "10", "4"), make_box(3040, 1536, -5000, 3360, 1664, 5000)},
      {"HD 90 swaps the sizes", node_entry("100", "50", "HD", "90", "10", "4"),
       make_box(3136, 1440, -5000, 3264, 1760, 5000)},
      {"radians without HD", node_entry("100", "50", "A", "1.5707963", "10", "4"),
       make_box(3136, 1440, -5000, 3264, 1760, 5000)},
      {"45 degrees", node_entry("0", "0", "hd", "45", "2", "2"),
       make_box(-45.254834f, -45.254834f, -5000, 45.254834f, 45.254834f, 5000)},
  };
  for (const NodeCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // Map paths are relative, so the working directory has to be the temporary folder before
    // anything is opened. Being declared after dir, cwd is also destroyed before it.
    ScopedCwd cwd(dir.path());
    write_data_file(dir.path(), "MAP\\AREA\\AREA.WOR",
                    "World Area TilesX: 3\r\nTilesY: 2\r\nNodes\r\n" + c.node_text);
    // The pack holds its entries under the node's name plus a suffix, so these two must keep the
    // "s01" prefix that node_entry writes.
    write_data_file(dir.path(), "MAP\\AREA\\AREA.res",
                    as_text(build_data::write_reslx(
                        {{"s01_STG", build_data::to_bytes(build_data::write_stg(1, 1, {}, {}))},
                         {"s01_UNI", build_data::to_bytes("")}})));
    World world;
    // With a null box the area takes its size from the .WOR header: 3 tiles give 6144 and 2 give
    // 4096, so a tile is 2048 wide. The nodes themselves are read later, by activate().
    world.init(1, "AREA\\AREA", nullptr, nullptr);
    EXPECT_EQ(world.box.min.x, 0.0f);
    EXPECT_EQ(world.box.max.x, 6144.0f);
    EXPECT_EQ(world.box.max.y, 4096.0f);
    EXPECT_EQ(world.box.min.z, -5000.0f);
    EXPECT_EQ(world.box.max.z, 5000.0f);
    world.activate();
    ASSERT_EQ(world.scene_count(), 1);
    const WorldScene* s = world.scene(1);
    EXPECT_STREQ(s->name, "s01");
    // min and max are each walked as three consecutive floats x, y, z. The tolerance absorbs the
    // rounded pi/2 of the radians case and the square root in the 45 degree one.
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR((&s->box.min.x)[i], (&c.box.min.x)[i], 0.01f) << "min " << i;
      EXPECT_NEAR((&s->box.max.x)[i], (&c.box.max.x)[i], 0.01f) << "max " << i;
    }
    // The cast cuts toward zero: -45.254834 gives an origin of -45, where rounding down would give
    // -46.
    EXPECT_EQ(s->origin_x, static_cast<int32_t>(c.box.min.x));
    EXPECT_EQ(s->origin_y, static_cast<int32_t>(c.box.min.y));
    EXPECT_EQ(world.nodes_read, 1);
    world.deinit();
  }
}

// Scene origins are 32-bit integers, so a corner must fit one. 1e30 * 32 is 3.2e31, far too large.
// A SizeX of 1e38 times 32 overflows a float to infinity, and 3200 minus infinity is -inf.
// 67108864 * 32 is exactly 2^31, one more than the largest int32; subtracting the half size of 32
// in single precision rounds back to 2^31, as floats just below it lie 128 apart.
TEST(WorldNodesTest, ACornerOutsideTheIntegerRangeRefusesTheFile) {
  struct Case {
    std::string node_text;
    const char* message;
  } cases[] = {
      {node_entry("1e30", "50", "HD", "0", "10", "4"),
       "MAP\\AREA\\AREA.WOR, node s01: corner x 3.2e+31 is out of range."},
      {node_entry("100", "-1e30", "HD", "0", "10", "4"),
       "MAP\\AREA\\AREA.WOR, node s01: corner y -3.2e+31 is out of range."},
      {node_entry("100", "50", "HD", "0", "1e38", "4"),
       "MAP\\AREA\\AREA.WOR, node s01: corner x -inf is out of range."},
      {node_entry("67108864", "50", "HD", "0", "2", "4"),
       "MAP\\AREA\\AREA.WOR, node s01: corner x 2.14748e+09 is out of range."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node_text);
    TempDir dir;
    ScopedCwd cwd(dir.path());
    write_data_file(dir.path(), "MAP\\AREA\\AREA.WOR",
                    "World Area TilesX: 3\r\nTilesY: 2\r\nNodes\r\n" + c.node_text);
    World world;
    world.init(1, "AREA\\AREA", nullptr, nullptr);
    EXPECT_FATAL(world.activate(), c.message);
    // deinit() is called on a world whose activation was refused halfway, so it must cope with
    // that state.
    world.deinit();
  }
}

// A small deterministic generator for the random cases.
struct Lcg {
  uint32_t state;
  float next(float lo, float hi) {
    // Unsigned arithmetic wraps at 2^32 by definition, so a given seed yields the same sequence on
    // every platform.
    state = state * 1664525u + 1013904223u;
    // The top 24 bits are used because a float holds them exactly; divided by 2^24 they give a
    // fraction from 0 up to but not including 1, which is then stretched over lo to hi.
    return lo + float(state >> 8) / float(1u << 24) * (hi - lo);
  }
};

// Checks the tree against a plain overlap test over every scene. The seed is the scene count, so a
// failing size can be run again with the same boxes and queries.
TEST(WorldSceneTreeTest, QueriesMatchBruteForce) {
  for (int n : {1, 2, 3, 7, 16, 41}) {
    SCOPED_TRACE(n);
    World world;
    Lcg rng{static_cast<uint32_t>(n)};
    const int first = world.add_scenes(n);
    EXPECT_EQ(first, 1);
    for (int i = 1; i <= n; ++i) {
      // For n = 41 the scenes 5, 10, up to 40 are all centred on (100, 100), eight in all, so no
      // split by centre can part them; for n below 5 there are none.
      WorldScene* s = world.scene(i);
      // Every fifth scene shares its centre with the first: the tree splits them in the middle.
      const float x = i % 5 == 0 ? 100 : rng.next(-20000, 20000),
                  y = i % 5 == 0 ? 100 : rng.next(-20000, 20000);
      // w and h are half sizes. They are separate declarators, which are evaluated in order;
      // calling rng.next twice among one call's arguments would leave the order, and so the boxes,
      // to the compiler.
      const float w = rng.next(10, 6000), h = rng.next(10, 6000);
      s->box = make_box(x - w, y - h, -5000, x + w, y + h, 5000);
    }
    for (int q = 0; q < 200; ++q) {
      // Every third query has r = 0 and so tests a single point. Positions reach 26000, beyond the
      // 20000 limit of the centres, so queries at the rim of the area are covered too.
      const float x = rng.next(-26000, 26000), y = rng.next(-26000, 26000), r = q % 3 ? rng.next(0, 9000) : 0;
      // The query is flat at z = 0, which lies inside every scene's -5000 to 5000, so only x and y
      // decide the result.
      const BBox query = make_box(x - r, y - r, 0, x + r, y + r, 0);
      // Multisets ignore the order of the results but still count them, so a scene returned twice
      // by the tree fails the comparison, which a plain set would hide.
      std::multiset<const WorldScene*> expected, got;
      for (int i = 1; i <= n; ++i)
        if (world.scene(i)->box.overlaps(query)) expected.insert(world.scene(i));
      // Starting at -1 shows whether the call writes the count: an untouched value would leave the
      // loop below empty and make any query with expected hits fail.
      int count = -1;
      WorldScene* const* list = world.get_scenes_in_box(query, count);
      for (int i = 0; i < count; ++i) got.insert(list[i]);
      ASSERT_EQ(got, expected) << "query " << q;
    }
    // Every scene knows its leaf once the tree exists; deleting a scene drops the tree.
    for (int i = 1; i <= n; ++i) EXPECT_NE(world.scene(i)->tree_leaf, nullptr);
    world.delete_scene(1);
    // One scene fewer is left, hence i < n. The remaining scenes must not keep pointers into the
    // dropped tree.
    for (int i = 1; i < n; ++i) EXPECT_EQ(world.scene(i)->tree_leaf, nullptr);
  }
  World empty;
  int count = -1;
  EXPECT_EQ(empty.get_scenes_in_box(make_box(0, 0, 0, 1, 1, 1), count), nullptr);
  EXPECT_EQ(count, 0);
}

// The two scenes overlap over x 800 to 1000, and scene a has ground only up to x = 600, so a point
// can lie in two scenes, or in a scene without lying in a sector.
TEST(WorldLocateTest, FindsTheSceneAndSectorHoldingAPoint) {
  ActiveWorld area;
  WorldScene* a = area.add_scene("a", make_box(0, 0, -5000, 1000, 1000, 5000));
  WorldScene* b = area.add_scene("b", make_box(800, 0, -5000, 2000, 1000, 5000));
  // a: one sector over x 0..600; b: sectors over x 800..1200 and 1200..2000 (scene coordinates).
  ActiveWorld::read_sectors(*a, 15, 15, {{"a1", 0, 600, 0, 1000}});
  // Sector boxes count from the scene's origin: b starts at x = 800, so its 0 to 400 becomes 800
  // to 1200 in the world.
  ActiveWorld::read_sectors(*b, 18, 15, {{"b1", 0, 400, 0, 1000}, {"b2", 400, 1200, 0, 1000}});
  SceneSector* a1 = a->sector(1);
  SceneSector* b1 = b->sector(1);
  SceneSector* b2 = b->sector(2);
  ASSERT_TRUE(a1 && b1 && b2);
  // A marker value, not a sector: it shows whether locate wrote to its sector argument, which null
  // could not, as null might also be a result. It must only be compared, never followed.
  SceneSector* const unchanged = reinterpret_cast<SceneSector*>(&area);

  struct Case {
    const char* what;
    WorldScene* scene_in;
    SceneSector* sector_in;
    D3DVECTOR point;
    // 1 means the sector passed in still holds the point, 2 that another one was found, and 0 that
    // no sector holds it.
    int answer;
    WorldScene* scene_out;
    SceneSector* sector_out;
  };
  // For the stale hint, x = 1000 is past a1's end at 600 but inside b1's 800 to 1200, so both
  // outputs change to b. At x = 700 only scene a holds the point and none of its sectors does: the
  // answer is 0, yet the scene is still filled in. Outside every scene, the scene is set to null
  // and the sector is not touched.
  const Case cases[] = {
      {"the given sector still holds the point", a, a1, {100, 100, 0}, 1, a, a1},
      {"found without a hint", nullptr, nullptr, {1500, 500, 0}, 2, b, b2},
      {"a stale hint is replaced", a, a1, {1000, 500, 0}, 2, b, b1},
      {"the given scene is searched first", b, nullptr, {900, 500, 0}, 2, b, b1},
      {"in a scene but no sector: the scene, the sector left",
       nullptr,
       unchanged,
       {700, 500, 0},
       0,
       a,
       unchanged},
      {"the given scene holding the point is the fall-back", b, unchanged, {1999, 999, 4000}, 2, b, b2},
      {"outside every scene", a, unchanged, {5000, 5000, 0}, 0, nullptr, unchanged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // locate changes both arguments in place, so each case works on copies and the table keeps its
    // inputs.
    WorldScene* s = c.scene_in;
    SceneSector* sector = c.sector_in;
    EXPECT_EQ(area.world.locate(s, sector, c.point), c.answer);
    EXPECT_EQ(s, c.scene_out);
    EXPECT_EQ(sector, c.sector_out);
  }
}

TEST(WorldFileNamesTest, NamesFollowTheWorldDirectory) {
  const BBox b = make_box(0, 0, 0, 1, 1, 1);
  World world;
  // A box is passed in, so init needs no .WOR on disk; no file is written in this test.
  world.init(1, "area1\\north", nullptr, &b);
  world.add_scenes(1);
  WorldScene* s = world.scene(1);
  std::snprintf(s->name, sizeof(s->name), "s01");
  EXPECT_EQ(world.file_name(".WOR"), "MAP\\area1\\north.WOR");
  // The pack takes its name from the directory, not from the map: "area1\north" uses area1.res.
  // For a map with no directory that part is empty, which leaves "MAP\.res" below.
  EXPECT_EQ(s->pack_name(), "MAP\\area1\\area1.res");
  for (const char* ext : {".PFD", "m.PFD", ".trk", ".cm", ".GRI", ".PLN", ".POR"})
    EXPECT_EQ(s->file_name(ext), std::string("MAP\\area1\\s01") + ext);
  World plain;
  plain.init(1, "north", nullptr, &b);
  plain.add_scenes(1);
  std::snprintf(plain.scene(1)->name, sizeof(plain.scene(1)->name), "s01");
  EXPECT_EQ(plain.scene(1)->pack_name(), "MAP\\.res");
  EXPECT_EQ(plain.scene(1)->file_name(".GRI"), "MAP\\s01.GRI");
}

TEST(WorldFileNamesTest, NamesThatLeaveTheDataFolderAreRefused) {
  // Names come from scenario records, the .WOR and saved games: none may reach outside the data.
  const BBox b = make_box(0, 0, 0, 1, 1, 1);
  {
    World world;
    // The name is refused in init itself, even though the box is given and no file has to be read.
    EXPECT_FATAL(world.init(1, "..\\..\\etc\\passwd", nullptr, &b),
                 "Bad map name MAP\\..\\..\\etc\\passwd.WOR: \"..\" leaves the data folder.");
  }
  {
    TempDir dir;
    ScopedCwd cwd(dir.path());
    MapNode node{"..\\..\\x", 160, 160, 320, 320, 0};
    write_data_file(dir.path(), "MAP\\AREA\\AREA.WOR", build_data::write_wor(1, 1, {node}));
    World world;
    world.init(1, "AREA\\AREA", nullptr, nullptr);
    // Here the area's own name is fine and the bad one comes from a node, so init passes and the
    // refusal comes from activate(), when the scene's file names are built.
    EXPECT_FATAL(world.activate(), "Bad map name MAP\\AREA\\..\\..\\x.PFD: \"..\" leaves the data folder.");
    world.deinit();
  }
  {
    // A saved record naming a world outside.
    World saved;
    saved.init(1, "AREA\\AREA", nullptr, &b);
    uint8_t record[World::RECORD_SIZE];
    saved.write_record(record);
    // The name field starts at offset 6. The 8 bytes are the seven characters of the new name and
    // its terminator, which cuts off what is left of the longer "AREA\AREA".
    std::memcpy(record + 6, "..\\AREA", 8);
    World back;
    EXPECT_FATAL(back.read_record(record), "Bad map name MAP\\..\\AREA.WOR: \"..\" leaves the data folder.");
  }
}

// An "=" between words stops a word without being one; the keyword scans step over it, so a map text
// that has one reads on instead of stalling.
std::string with_equals(std::string text, const std::string& before) {
  // The stray words go in ahead of the first match only; when the keyword is missing they are
  // appended, so the text carries them in either case.
  const size_t at = text.find(before);
  text.insert(at == std::string::npos ? text.size() : at, "Editor = 2 ==\r\nFlag= x =\r\n");
  return text;
}

TEST(WorldTextTest, AnEqualsSignInTheAreaFilesDoesNotStopTheirScans) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  MapNode node{"s01", 160, 160, 320, 320, 0};
  build_data::MapWater water;
  water.x = water.y = 1000;
  water.width = water.length = 512;
  write_data_file(dir.path(), "MAP\\AREA\\AREA.WOR",
                  with_equals(build_data::write_wor(1, 1, {node}, {water}), "CreateNode") + "Tail = 1\r\n");
  build_data::MapTerritory t;
  t.name = "Field";
  t.rectangles = {{0, 0, 100, 100}};
  write_data_file(dir.path(), "MAP\\AREA\\AREA.TER",
                  with_equals(build_data::write_ter({t, t}), "CreateTerritory"));
  write_data_file(
      dir.path(), "MAP\\AREA\\AREA.res",
      as_text(build_data::write_reslx({{"s01_STG", build_data::to_bytes(build_data::write_stg(1, 1, {}, {}))},
                                       {"s01_UNI", build_data::to_bytes("")}})));
  // World::init adds the area's territories to this global array, so the array must be set up
  // first. It is cleared at the end so that later tests don't find these entries.
  territory_array.init();
  World world;
  world.init(1, "AREA\\AREA", nullptr, nullptr);
  EXPECT_EQ(territory_array.count(), 2);
  world.activate();
  EXPECT_EQ(world.scene_count(), 1);
  EXPECT_EQ(world.water_sector_count(), 1);
  world.deinit();
  territory_array.clear();
}

TEST(WorldTerritoriesTest, TheSampleValleysTerritoriesAreReadAndSorted) {
  ScopedCwd cwd(sample_data_dir());
  territory_array.init();
  World world;
  world.init(1, "VALLEY\\VALLEY", "VALLEY\\VALLEY", nullptr);
  EXPECT_EQ(world.box.max.x, 30720.0f);
  ASSERT_EQ(territory_array.count(), 2);
  // Indexing starts at 1 and follows the sorted order, "VALLEY" before "Village"; a territory's
  // recno matches its place in that order.
  const Territory* valley = territory_array[1];
  const Territory* village = territory_array[2];
  EXPECT_STREQ(valley->name, "VALLEY");
  EXPECT_STREQ(village->name, "Village");
  EXPECT_EQ(village->recno, 2);
  EXPECT_EQ(village->type, 1);  // town
  EXPECT_EQ(village->nation, -1);
  EXPECT_EQ(valley->shape_count, 1);
  EXPECT_EQ(valley->shapes[0].kind, 0);
  EXPECT_EQ(valley->shapes[0].values[2], 30720);
  // The centre of the rectangle: half of 30720.
  EXPECT_EQ(valley->positions[0], 15360);
  territory_array.clear();
}

// The scenes that must be loaded after the point moved: those the load box reaches, and those
// loaded before that the keep box still reaches.
std::set<std::string> expected_loaded(World& world, const std::set<std::string>& before, const D3DVECTOR& p) {
  std::set<std::string> out;
  // The gap between the two boxes keeps scenes from flickering: one that only the keep box reaches
  // stays as it was, loaded or not. The result therefore depends on the previous set, and a walker
  // turning back at a border doesn't make the scenes reload.
  const BBox load = World::box_around(p, 8000), keep = World::box_around(p, 16000);
  for (int i = 1; i <= world.scene_count(); ++i) {
    const WorldScene* s = world.scene(i);
    if (s->box.overlaps(load) || (before.count(s->name) && s->box.overlaps(keep))) out.insert(s->name);
  }
  return out;
}

TEST(WorldStreamingTest, CrossingTheValleyLoadsAheadAndReleasesBehind) {
  ScopedCwd cwd(sample_data_dir());
  World world;
  world.init(1, "VALLEY\\VALLEY", nullptr, nullptr);
  world.activate();
  ASSERT_EQ(world.scene_count(), 9);
  std::set<std::string> loaded;
  std::set<std::string> ever_released;
  // Twenty-one steps, from 2000 to exactly 30000; all the values are whole numbers that a float
  // holds exactly, so the last step isn't lost to rounding.
  for (float x = 2000; x <= 30000; x += 1400) {
    // The path slants from y = 11160 to y = 19560, so different rows of scenes come into reach on
    // the way.
    const D3DVECTOR p{x, 15360 + (x - 16000) * 0.3f, 0};
    const std::set<std::string> expected = expected_loaded(world, loaded, p);
    const BBox load = World::box_around(p, 8000), keep = World::box_around(p, 16000);
    // Asked before the update, needs_update must foresee whether the set will change; asked again
    // after it with the same boxes, it must answer 0.
    EXPECT_EQ(world.needs_update(&load, &keep, 1), expected != loaded ? 1 : 0) << "x " << x;
    world.update_visible_scenes_around(p);
    std::set<std::string> now;
    int sectors = 0;
    for (int i = 1; i <= world.scene_count(); ++i) {
      const WorldScene* s = world.scene(i);
      // Once the update returns, no scene may be left in a state between loaded and unloaded.
      EXPECT_TRUE(s->state == WorldScene::LOADED || s->state == WorldScene::UNLOADED);
      if (s->state == WorldScene::LOADED) {
        now.insert(s->name);
        // Sixteen ground sectors, and one more for the lake's water in the scene that holds it.
        EXPECT_EQ(s->sector_count(), s->find_sector("Water") ? 17 : 16);
        sectors += s->sector_count();
      } else {
        EXPECT_EQ(s->sector_count(), 0);
      }
    }
    for (const std::string& n : loaded)
      if (!now.count(n)) ever_released.insert(n);
    ASSERT_EQ(now, expected) << "x " << x;
    // The river's water belongs to the area: its sectors stay while the scenes come and go.
    EXPECT_EQ(world.engine_scene()->sector_count(), sectors + world.water_sector_count());
    EXPECT_EQ(world.needs_update(&load, &keep, 1), 0);
    loaded = now;
  }
  // The western column went behind the walker; the eastern one is loaded at the end.
  EXPECT_TRUE(ever_released.count("s00") && ever_released.count("s01") && ever_released.count("s02"));
  EXPECT_TRUE(loaded.count("s21"));
  EXPECT_FALSE(loaded.count("s01"));
  world.deinit();
  // The area's scenes and its own water sectors must all be gone from the shared engine scene, or
  // they would leak into the next area.
  EXPECT_EQ(main_scene.sector_count(), 0);
}

TEST(WorldStreamingTest, LoadingTwiceGivesTheSameScene) {
  ScopedCwd cwd(sample_data_dir());
  World world;
  world.init(1, "VALLEY\\VALLEY", nullptr, nullptr);
  world.activate();
  // The lookup ignores case: the scene is stored as "s11".
  WorldScene* s = world.find_scene("S11", 0);
  ASSERT_NE(s, nullptr);
  // Holds copies of names and numbers, not pointers, because releasing the scene removes the
  // sectors it describes. The default comparison is exact, floats included, so a reload must
  // reproduce every value bit for bit or at least as an equal number.
  struct Snapshot {
    std::vector<std::string> names;
    std::vector<float> boxes;
    std::vector<std::string> materials;
    int portals;
    int anti_portals;
    bool operator==(const Snapshot&) const = default;
  };
  const auto snapshot = [&] {
    Snapshot shot;
    for (int i = 1; i <= s->sector_count(); ++i) {
      shot.names.push_back(s->sector_name(i));
      for (const BBox* b : {static_cast<const BBox*>(&s->sector(i)->box), s->sector_exact_box(i)})
        shot.boxes.insert(shot.boxes.end(), {b->min.x, b->min.y, b->min.z, b->max.x, b->max.y, b->max.z});
    }
    // Samples the scene's square, 10240 to 20480 each way, every 500 units: 21 by 21 points.
    for (float y = 10240; y < 20480; y += 500)
      for (float x = 10240; x < 20480; x += 500) {
        const char* m = s->ground_material(x, y);
        shot.materials.push_back(m ? m : "(none)");
      }
    shot.portals = s->portal_record_count();
    shot.anti_portals = world.engine_scene()->anti_portal_count();
    return shot;
  };
  // An empty box at the valley's corner, which this scene does not touch; load() loads the scene
  // all the same.
  const BBox none = make_box(0, 0, 0, 0, 0, 0);
  s->load(&none, 1);
  ASSERT_EQ(s->state, WorldScene::LOADED);
  const Snapshot first = snapshot();
  EXPECT_EQ(first.names.size(), 16u);
  // Equal contents alone would not reveal a needless reload, so the sector's address is compared
  // as well.
  SceneSector* const kept = s->sector(1);
  s->load(&none, 1);  // already loaded: nothing changes
  EXPECT_EQ(s->sector(1), kept);
  EXPECT_EQ(snapshot(), first);
  s->release();
  EXPECT_EQ(s->sector_count(), 0);
  EXPECT_EQ(world.engine_scene()->anti_portal_count(), 0);
  s->load(&none, 1);
  EXPECT_EQ(snapshot(), first);
  // The village lies in this scene: its ground is mud, the road's is road.
  EXPECT_STREQ(s->ground_material(10500, 12500), "mud");
  world.deinit();
}

// What the load screen is told while scenes stream in: the scenes of the pass (outer counters), and
// for each its three stages (inner counters), the bar shown at each step.
std::vector<std::string>* load_calls = nullptr;

TEST(WorldStreamingTest, TheLoadScreenCountsTheScenesAndTheirStages) {
  ScopedCwd cwd(sample_data_dir());
  std::vector<std::string> calls;
  // The hooks below capture nothing, so they reach this local list through the global pointer,
  // which must stay set for as long as they can be called.
  load_calls = &calls;
  // The hook receives the total first, while the recorded text puts the current number first, as
  // in "scenes 1/4".
  world_imports.set_load_scenes = [](int32_t total, int32_t current) {
    load_calls->push_back("scenes " + std::to_string(current) + "/" + std::to_string(total));
  };
  world_imports.set_load_stages = [](int32_t total, int32_t current) {
    load_calls->push_back("stages " + std::to_string(current) + "/" + std::to_string(total));
  };
  world_imports.show_load_progress = [] { load_calls->push_back("show"); };
  World world;
  world.init(1, "VALLEY\\VALLEY", nullptr, nullptr);
  world.activate();
  // Around the corner of four scenes: all four load.
  world.update_visible_scenes_around(D3DVECTOR{10240, 10240, 0});
  // One opening entry and ten per scene, 41 in all. Each scene first clears the stage counters and
  // shows the bar, so it does not start out with the previous scene's 3/3.
  std::vector<std::string> expected = {"scenes 0/4"};
  for (int k = 1; k <= 4; ++k) {
    const std::vector<std::string> scene = {"scenes " + std::to_string(k) + "/4",
                                            "stages 0/0",
                                            "show",
                                            "stages 0/3",
                                            "stages 1/3",
                                            "show",
                                            "stages 2/3",
                                            "show",
                                            "stages 3/3",
                                            "show"};
    expected.insert(expected.end(), scene.begin(), scene.end());
  }
  EXPECT_EQ(calls, expected);
  // Nothing new to load: only the outer counters are cleared.
  calls.clear();
  world.update_visible_scenes_around(D3DVECTOR{10300, 10300, 0});
  EXPECT_EQ(calls, (std::vector<std::string>{"scenes 0/0"}));
  world.deinit();
  // Cleared only after deinit, and followed by use_test_imports, which replaces the hooks; from
  // here on they would write through a null pointer.
  load_calls = nullptr;
  use_test_imports();
}

TEST(WorldStreamingTest, ALoadedSceneHasItsWalkAreaUntilItIsReleased) {
  ScopedCwd cwd(sample_data_dir());
  {
    World world;
    world.init(1, "VALLEY\\VALLEY", nullptr, nullptr);
    world.activate();
    WorldScene* s = world.find_scene("S11", 0);
    ASSERT_NE(s, nullptr);
    const BBox none = make_box(0, 0, 0, 0, 0, 0);
    s->load(&none, 1);
    ASSERT_EQ(s->state, WorldScene::LOADED);
    EXPECT_EQ(s->path_space_flags() & 1, 1);
    PathSpace* walk = s->path_space(1);
    ASSERT_NE(walk, nullptr);
    EXPECT_GT(walk->polygon_count(), 1);
    // In the scene's own coordinates: open ground is walkable, the first house of the village
    // (at 11580, 12500 in the valley) is not.
    EXPECT_GT(walk->polygon_at(5000, 5000, 0), 0);
    EXPECT_EQ(walk->polygon_at(11580 - 10240, 12500 - 10240, 0), 0);
    // The river crosses the scene: its bed and its steep dry banks are cut out, but the road's ford
    // (where the road crosses it, at 17559, 16061) is walkable, so both banks are one ground.
    struct Spot {
      const char* what;
      float x, y;
      bool walkable;
    };
    const Spot spots[] = {{"the river, downstream of the ford", 18500, 14480, false},
                          {"the river, upstream of the ford", 16000, 19800, false},
                          {"the steep foot of a bank, past the bed", 18912, 14725, false},
                          {"the ford", 17559, 16061, true},
                          {"the road west of the river", 16500, 15618, true},
                          {"the road east of the river", 19500, 16873, true}};
    int ford = 0, west = 0, east = 0;
    for (const Spot& spot : spots) {
      SCOPED_TRACE(spot.what);
      // The walk area counts from the scene's origin at (10240, 10240), so valley coordinates are
      // shifted first. The result is 0 where no polygon holds the point.
      const int polygon = walk->polygon_at(spot.x - 10240, spot.y - 10240, 0);
      EXPECT_EQ(polygon > 0, spot.walkable);
      // Comparing floats with == works here because these x values are whole numbers taken
      // unchanged from the table.
      if (spot.x == 17559) ford = polygon;
      if (spot.x == 16500) west = polygon;
      if (spot.x == 19500) east = polygon;
    }
    // Floors follow the ground one sees: the sector meshes hit straight down (away from the ford,
    // whose stones lie over the bed).
    Scene* scene = world.engine_scene();
    ASSERT_NE(scene, nullptr);
    const Spot ground_spots[] = {{"the road west of the river", 16500, 15618, true},
                                 {"the road east of the river", 19500, 16873, true},
                                 {"open ground in the south-west", 12000, 11000, true},
                                 {"open ground in the north", 14000, 19500, true}};
    float highest = -1e9f;
    for (const Spot& spot : ground_spots) {
      SCOPED_TRACE(spot.what);
      // The segment drops 10000 units from z = 5000, so a hit at fraction t lies at 5000 - 10000 *
      // t: t = 0.49 means a height of 100.
      const Segment down{{spot.x, spot.y, 5000.0f}, {spot.x, spot.y, -5000.0f}};
      int count = 0;
      SceneSector* const* list = scene->sectors_on_segment(down, count);
      const std::vector<SceneSector*> sectors(list, list + count);
      float ground = -1e9f;
      for (SceneSector* sector : sectors) {
        auto* mesh = dynamic_cast<Plane*>(sector->get_mesh());
        float t = 0.0f;
        // Several sectors can lie under one point; the highest hit is the ground seen from above.
        // Meshes that are not a Plane are passed over.
        if (mesh && mesh->hit_test(t, down)) ground = std::max(ground, 5000.0f - 10000.0f * t);
      }
      ASSERT_GT(ground, -1e9f);
      const int polygon = walk->polygon_at(spot.x - 10240, spot.y - 10240, 0);
      ASSERT_GT(polygon, 0);
      EXPECT_NEAR(walk->polygon(polygon)->height_at(spot.x - 10240, spot.y - 10240), ground, 2.0f);
      highest = std::max(highest, ground);
    }
    // Guards the height check itself: with at least one spot above 30, floors left flat at zero
    // could not pass the 2 unit tolerance.
    EXPECT_GT(highest, 30.0f);
    // Groups must be marked before they are read; polygons that can be reached from one another
    // then share a number, which is how the two banks are shown to be joined by the ford.
    walk->mark_groups();
    ASSERT_TRUE(ford && west && east);
    EXPECT_EQ(walk->polygon(west)->group, walk->polygon(ford)->group);
    EXPECT_EQ(walk->polygon(east)->group, walk->polygon(ford)->group);
    s->release();
    EXPECT_EQ(s->path_space_flags(), 0);
    world.deinit();
  }
}

TEST(WorldArrayTest, RecordsCurrentWorldAndNames) {
  WorldArray worlds;
  worlds.init();
  const BBox b = make_box(0, 0, -5000, 100, 100, 5000);
  const int a = worlds.add(), c = worlds.add(), d = worlds.add();
  EXPECT_EQ(a, 1);
  EXPECT_EQ(worlds[c]->recno, 2);
  worlds[a]->init(1, "X\\same", nullptr, &b);
  worlds[c]->init(1, "X\\other", nullptr, &b);
  worlds[d]->init(1, "x\\SAME", nullptr, &b);
  // Names are compared without regard to case, so records 1 and 3 both match; the later one wins.
  EXPECT_EQ(worlds.find_by_name("x\\same"), d);
  EXPECT_EQ(worlds.find_by_name("none"), 0);
  // These worlds have no map files on disk, so their nodes are marked as read before set_current
  // activates them.
  worlds[a]->nodes_read = worlds[c]->nodes_read = 1;
  worlds.set_current(a);
  EXPECT_TRUE(worlds[a]->is_active());
  EXPECT_EQ(worlds.current, worlds[a]);
  // Only one world is active at a time: choosing another deactivates the one before.
  worlds.set_current(c);
  EXPECT_FALSE(worlds[a]->is_active());
  EXPECT_TRUE(worlds[c]->is_active());
  worlds.del(c);  // the current one: deactivated first
  EXPECT_EQ(worlds.current, nullptr);
  EXPECT_EQ(worlds.current_recno, 0);
  EXPECT_TRUE(worlds.is_deleted(c));
  EXPECT_FATAL(worlds.del(c), "WorldArray[]");
  EXPECT_EQ(worlds.add(), c);  // the freed record is filled again
  // Record numbers start at 1, so 0 is no record; numbers past the end also give null instead of
  // failing.
  EXPECT_EQ(worlds[0], nullptr);
  EXPECT_EQ(worlds[9], nullptr);
  worlds.deinit();
  EXPECT_EQ(worlds[a], nullptr);
}

// A double delete is refused with the fatal text worlds always had; the box names the record, and
// the freed record stays listed once.
TEST(WorldArrayTest, ADoubleDeleteIsRefused) {
  WorldArray worlds;
  worlds.init();
  worlds.add();
  const int b = worlds.add();
  worlds.del(b);
  // Emptied first, so that the count of one below covers this refusal alone.
  captured_boxes().clear();
  EXPECT_FATAL(worlds.del(b), "WorldArray[]");
  ASSERT_EQ(captured_boxes().size(), 1u);
  EXPECT_EQ(captured_boxes()[0].text, "WorldArray[]\nRecord 2 is already free.");
  EXPECT_EQ(worlds.add(), b);
  // Had the second delete listed record 2 again, this call would hand it out twice; a new record 3
  // shows it was listed once.
  EXPECT_EQ(worlds.add(), 3);
  worlds.deinit();
}

TEST(WorldRecordTest, SavedLayoutsHaveTheirFixedOffsets) {
  static_assert(World::RECORD_SIZE == 146 && WorldScene::RECORD_SIZE == 172);
  const BBox b = make_box(1, 2, -5000, 4, 5, 5000);
  World world;
  // A negative number checks that the 16-bit field keeps its sign.
  world.init(-7, "DIR\\NAME", "SECOND", &b);
  world.recno = 3;
  world.add_scenes(2);
  uint8_t w[World::RECORD_SIZE];
  world.write_record(w);
  EXPECT_EQ(w[0], 1);
  EXPECT_EQ(w[1], 0);
  EXPECT_EQ(bytes::get_i16(w + 2), 3);
  EXPECT_EQ(bytes::get_i16(w + 4), -7);
  EXPECT_STREQ(reinterpret_cast<const char*>(w + 6), "DIR\\NAME");
  // The first name field spans offsets 6 to 38, 33 bytes with the terminator, and the second has
  // the same size, ending where the box begins at 72.
  EXPECT_STREQ(reinterpret_cast<const char*>(w + 39), "SECOND");
  EXPECT_EQ(bytes::get_f32(w + 72), 1.0f);
  // The box is six floats from offset 72, so its last one, max.z, sits at 72 + 5 * 4 = 92.
  EXPECT_EQ(bytes::get_f32(w + 92), 5000.0f);
  EXPECT_EQ(bytes::get_i32(w + 114), 2);
  EXPECT_EQ(bytes::get_i32(w + 118), 18);
  EXPECT_EQ(bytes::get_i32(w + 110), 0);  // no engine scene while inactive
  World back;
  back.read_record(w);
  uint8_t again[World::RECORD_SIZE];
  // Only the first 114 bytes can match, as the scene count follows them: 2 in the saved world,
  // while the scenes of the new one have not been read back. The buffers are not cleared here, so
  // write_record has to fill every compared byte.
  back.write_record(again);
  // What a record stores comes back; the scene list is rebuilt from the scene records.
  EXPECT_EQ(std::memcmp(w, again, 114), 0);

  WorldScene* s = world.scene(2);
  std::snprintf(s->name, sizeof(s->name), "s12");
  s->box = make_box(10240, 0, -5000, 20480, 10240, 5000);
  s->origin_x = 10240;
  s->columns = 160;
  s->rows = -2;
  s->texture_repeat = 4;
  s->state = WorldScene::LOADED;
  uint8_t r[WorldScene::RECORD_SIZE];
  s->write_record(r);
  EXPECT_EQ(bytes::get_i32(r + 0), 1);  // the owner slot: set
  EXPECT_EQ(bytes::get_f32(r + 8), 10240.0f);
  EXPECT_EQ(bytes::get_f32(r + 28), 5000.0f);
  EXPECT_STREQ(reinterpret_cast<const char*>(r + 32), "s12");
  EXPECT_EQ(r[65], 0);
  EXPECT_EQ(r[67], 1);
  EXPECT_EQ(bytes::get_i32(r + 68), 10240);
  EXPECT_EQ(bytes::get_i16(r + 76), 160);
  EXPECT_EQ(bytes::get_i16(r + 78), -2);
  EXPECT_EQ(bytes::get_i32(r + 80), 4);
  // Read into the other scene, whose fields were never set to these values, so each match must
  // come from the record.
  WorldScene* other = world.scene(1);
  other->read_record(r);
  EXPECT_STREQ(other->name, "s12");
  EXPECT_EQ(other->state, WorldScene::UNLOADED);  // saved scenes come back unloaded
  EXPECT_EQ(other->rows, -2);
  EXPECT_EQ(other->box.max.x, 20480.0f);
}

}  // namespace
