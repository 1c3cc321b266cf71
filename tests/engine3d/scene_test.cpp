// The scene: its box tree over the sectors and the queries it answers, the lists of actors, lights,
// sprites and anti-portals, and the flags.
#include "engine3d/scene.h"

#include <algorithm>
#include <set>
#include <vector>

#include "engine3d/scene_sector.h"
#include "engine3d/shader_cache.h"
#include "tests/engine3d/scene_fixture.h"

namespace {

// Builds small scenes whose right answers are known by arithmetic or can be worked out sector by
// sector, and compares them with what the scene answers. Sector queries go through a binary box
// tree that is built on demand by the first query and freed when a sector is added or removed, so
// a sector needs its box before the next query. The lists of actors, lights, sprites and
// anti-portals are checked for numbering, double adds and removal. Sectors and actors are numbered
// from 1, lights and anti-portals from 0.
BBox make_box(D3DVECTOR lo, D3DVECTOR hi) {
  BBox b;
  b.min = lo;
  b.max = hi;
  return b;
}

class SceneTest : public RecordingSceneTest {
 protected:
  // An n x n grid of 100 x 100 x 100 sectors from the origin.
  void grid(int n) {
    // Sectors are added row by row with x running fastest, so sector 1 lies at the origin.
    // Neighbours share a face exactly, which is why a box on x = 100 belongs to two columns.
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x)
        scene.add_sector()->init(
            make_box({x * 100.0f, y * 100.0f, 0}, {x * 100.0f + 100, y * 100.0f + 100, 100}));
  }
  // A set drops the order and any duplicates, so this helper suits counts only; tests that care
  // about order compare vectors. An empty answer comes as a null list with n = 0, which gives an
  // empty set.
  std::set<SceneSector*> in_box(const BBox& b) {
    int n = -1;
    SceneSector* const* list = scene.sectors_in_box(b, n);
    return std::set<SceneSector*>(list, list + n);
  }
  Scene scene;
};

// Walks the tree and checks its links and boxes; answers the number of nodes.
int check_node(const SceneTreeNode* node, const SceneTreeNode* parent, std::set<SceneSector*>& leaves) {
  if (!node) return 0;
  EXPECT_EQ(node->parent, parent);
  EXPECT_LT(node->axis, 3);
  // A node with a sector is a leaf: it has no children, and its sector must link back to it.
  if (node->sector) {
    EXPECT_EQ(node->left, nullptr);
    EXPECT_EQ(node->right, nullptr);
    EXPECT_EQ(node->sector->tree_leaf, node);
    leaves.insert(node->sector);
    return 1;
  }
  // An inner node must have both children; a single child would break the count of 2n - 1 nodes
  // for n leaves.
  for (const SceneTreeNode* child : {node->left, node->right}) {
    EXPECT_NE(child, nullptr);
    // The failed expectation above does not stop the walk, so a missing child is passed over
    // before its box is read.
    if (!child) continue;
    EXPECT_LE(node->box.min.x, child->box.min.x);
    EXPECT_GE(node->box.max.y, child->box.max.y);
  }
  return 1 + check_node(node->left, node, leaves) + check_node(node->right, node, leaves);
}

TEST_F(SceneTest, AnEmptySceneAnswersNothingAndBuildsNoTree) {
  // Starting from -1 shows that the query itself writes the 0, even when it has no list to answer.
  int n = -1;
  EXPECT_EQ(scene.sectors_in_box(make_box({0, 0, 0}, {1, 1, 1}), n), nullptr);
  EXPECT_EQ(n, 0);
  Camera camera;
  camera.init();
  camera.set_viewport(nullptr, nullptr, 0, 0, 99, 99);
  n = -1;
  EXPECT_EQ(scene.visible_sectors(camera, n), nullptr);
  EXPECT_EQ(n, 0);
  EXPECT_FALSE(scene.has_tree());
  EXPECT_EQ(scene.sector(0), nullptr);
  EXPECT_EQ(scene.sector(1), nullptr);
}

TEST_F(SceneTest, TreesOfSectors) {
  struct Case {
    const char* what;
    std::vector<BBox> boxes;
  };
  // Five equal boxes have the same centre, so no axis separates them; the tree must still end in
  // one leaf for each sector.
  const BBox same = make_box({0, 0, 0}, {10, 10, 10});
  std::vector<BBox> row, scattered;
  for (int i = 0; i < 7; ++i) row.push_back(make_box({i * 10.0f, 0, 0}, {i * 10.0f + 10, 10, 10}));
  for (int i = 0; i < 13; ++i) {
    // The products and remainders scatter the boxes in the same way on each run: i = 1 gives x = 4
    // * 50 = 200 and y = 4 * 80 = 320, i = 2 gives x = 400 and y = 80.
    const float x = static_cast<float>((i * 37) % 11) * 50, y = static_cast<float>((i * 53) % 7) * 80;
    scattered.push_back(make_box({x, y, i * 3.0f}, {x + 30, y + 20, i * 3.0f + 40}));
  }
  const Case cases[] = {
      {"one sector", {same}},
      {"coinciding centres", {same, same, same, same, same}},
      {"a row", row},
      {"scattered", scattered},
      {"a nearly flat pair", {make_box({0, 0, 0}, {1, 1, 1}), make_box({1e-7f, 0, 0}, {1 + 1e-7f, 1, 1})}},
  };
  for (const Case& c : cases) {
    Scene s;
    for (const BBox& b : c.boxes) s.add_sector()->init(b);
    s.build_tree();
    const int n = static_cast<int>(c.boxes.size());
    // Every inner node has two children, so n leaves need n - 1 inner nodes: the row of 7 gives 13
    // nodes, the 13 scattered boxes give 25.
    ASSERT_EQ(s.tree_node_count(), 2 * n - 1) << c.what;
    std::set<SceneSector*> leaves;
    EXPECT_EQ(check_node(s.tree_root(), nullptr, leaves), 2 * n - 1) << c.what;
    EXPECT_EQ(static_cast<int>(leaves.size()), n) << c.what;
    // With a single sector the root is itself the leaf.
    if (n == 1) {
      EXPECT_EQ(s.tree_root()->sector, s.sector(1)) << c.what;
    }
  }
}

TEST_F(SceneTest, BoxQueriesAnswerTheOverlappingSectors) {
  grid(4);
  struct Case {
    const char* what;
    BBox b;
    int count;
  };
  // Boxes that merely touch count as overlapping. The plane x = 100 belongs to two columns, and
  // the upright edge at (100, 100) to four sectors. A box starting at z = 101 misses the sectors,
  // which end at 100.
  const Case cases[] = {
      {"inside one", make_box({10, 10, 10}, {20, 20, 20}), 1},
      {"touching an edge", make_box({100, 10, 10}, {100, 20, 20}), 2},
      {"touching a corner", make_box({100, 100, 50}, {100, 100, 50}), 4},
      {"all", make_box({-1, -1, -1}, {401, 401, 101}), 16},
      {"a row", make_box({0, 150, 50}, {400, 150, 50}), 4},
      {"outside", make_box({500, 500, 0}, {600, 600, 10}), 0},
      {"above", make_box({0, 0, 101}, {400, 400, 200}), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(in_box(c.b).size(), static_cast<size_t>(c.count)) << c.what;
  // The tree's leaves left to right: an answer keeps this order (the unit search takes its
  // candidates in it).
  std::vector<SceneSector*> leaves;
  // A lambda cannot name itself, so it is handed to itself as the first argument in order to
  // recurse.
  const auto walk = [&leaves](const auto& self, const SceneTreeNode* node) -> void {
    if (!node) return;
    if (node->sector) leaves.push_back(node->sector);
    self(self, node->left);
    self(self, node->right);
  };
  // The queries above have already built the tree, so its root can be read here.
  walk(walk, scene.tree_root());
  ASSERT_EQ(leaves.size(), 16u);
  // Against every sector's own overlap test.
  for (int i = 0; i < 50; ++i) {
    // Sizes of zero are among the cases: i = 35 gives the single point (215, 145) in x and y,
    // while i = 1 gives x from 51 to 81 and y from 19 to 59, inside the first sector.
    const float x = static_cast<float>((i * 71) % 450) - 20, y = static_cast<float>((i * 29) % 430) - 10;
    const BBox q =
        make_box({x, y, 0}, {x + static_cast<float>(i % 7) * 30, y + static_cast<float>(i % 5) * 40, 50});
    // Collected in leaf order and compared as a vector, so a wrong order or a sector listed twice
    // fails too.
    std::vector<SceneSector*> want;
    for (SceneSector* s : leaves)
      if (s->box.overlaps(q)) want.push_back(s);
    int n = -1;
    SceneSector* const* list = scene.sectors_in_box(q, n);
    EXPECT_EQ(std::vector<SceneSector*>(list, list + n), want) << i;
  }
}

// The boxes of segments within a held query pick the sectors a query of their own answers, in its
// order; a box reaching out of the held one is no case (the caller queries the tree for it).
TEST_F(SceneTest, PickingFromAHeldAnswerAgreesWithTheTree) {
  grid(5);
  struct Case {
    const char* what;
    BBox held;
    D3DVECTOR from, to;
  };
  // Wider than the 500 x 500 x 100 grid on each side, so that the segments off and above the scene
  // still lie within the held box.
  const BBox all = make_box({-50, -50, -50}, {550, 550, 150});
  // Covers columns 1 to 3 and rows 0 to 3 counted from 0, so 12 of the 25 sectors are held.
  const BBox part = make_box({120, 80, 0}, {390, 330, 100});
  const Case cases[] = {
      {"along x", all, {10, 50, 50}, {480, 50, 50}},
      {"along y on a sector edge", all, {200, 10, 50}, {200, 490, 50}},
      {"upright", all, {250, 250, 0}, {250, 250, 100}},
      {"diagonal", all, {10, 10, 20}, {490, 490, 80}},
      {"diagonal backwards", all, {490, 30, 20}, {30, 470, 80}},
      {"zero length", all, {150, 150, 50}, {150, 150, 50}},
      {"zero length on a corner", all, {300, 200, 50}, {300, 200, 50}},
      {"off the scene", all, {-40, -40, 50}, {-10, -20, 50}},
      {"above the scene", all, {100, 100, 120}, {400, 300, 140}},
      {"within a part", part, {130, 90, 10}, {380, 320, 90}},
      {"within a part on its edge", part, {200, 80, 50}, {300, 80, 50}},
      {"a point of a part", part, {250, 250, 50}, {250, 250, 50}},
  };
  for (const Case& c : cases) {
    std::vector<SceneSector*> held, picked, want;
    scene.sectors_in_box(c.held, held);
    BBox b;
    // The box starts as one point and grows to take in the other, so the direction of the segment
    // does not matter: from x = 490 to x = 30 still gives 30 to 490.
    b.set_point(c.from);
    b.add_point(c.to);
    scene.sectors_in_box(b, want);
    Scene::pick_sectors_in_box(b, held, picked);
    EXPECT_EQ(picked, want) << c.what;
  }
}

TEST_F(SceneTest, SegmentQueries) {
  grid(3);
  Segment s{{-10, 50, 50}, {350, 50, 50}};
  int n = 0;
  scene.sectors_on_segment(s, n);
  EXPECT_EQ(n, 3);
  Segment diagonal{{-10, -10, 50}, {310, 310, 50}};
  scene.sectors_on_segment(diagonal, n);
  // Only a lower bound: the line crosses the three diagonal sectors and also passes exactly
  // through the corners at (100, 100) and (200, 200), where it touches their neighbours.
  EXPECT_GE(n, 3);
  Segment away{{-10, -10, 500}, {310, 310, 500}};
  scene.sectors_on_segment(away, n);
  EXPECT_EQ(n, 0);
}

TEST_F(SceneTest, ChangingTheSectorsFreesTheTree) {
  grid(2);
  scene.build_tree();
  EXPECT_TRUE(scene.has_tree());
  SceneSector* extra = scene.add_sector();
  EXPECT_FALSE(scene.has_tree());
  extra->init(make_box({1000, 0, 0}, {1100, 100, 100}));
  EXPECT_EQ(in_box(make_box({1050, 50, 50}, {1050, 50, 50})).size(), 1u);
  // The query above rebuilt the tree with the new sector in it: five leaves make 2 * 5 - 1 = 9
  // nodes.
  EXPECT_EQ(scene.tree_node_count(), 9);
  scene.remove_sector(extra);
  EXPECT_FALSE(scene.has_tree());
  EXPECT_EQ(scene.sector_count(), 4);
  EXPECT_EQ(in_box(make_box({1050, 50, 50}, {1050, 50, 50})).size(), 0u);
  // Freeing the tree clears the sectors' leaf links.
  scene.free_tree();
  for (int i = 1; i <= scene.sector_count(); ++i) EXPECT_EQ(scene.sector(i)->tree_leaf, nullptr);
}

TEST_F(SceneTest, VisibleSectorsAreTheActiveOnesInView) {
  grid(4);
  Camera camera;
  camera.init();
  camera.set_viewport(nullptr, nullptr, 0, 0, 1023, 767);
  CameraView v;
  // Above the grid's first column, looking along +Y.
  v.target = {50, 200, 50};
  v.heading = 3.14159265f / 2;
  v.distance = 250;
  camera.set_view(v);
  int n = 0;
  SceneSector* const* list = scene.visible_sectors(camera, n);
  std::set<SceneSector*> got(list, list + n);
  std::set<SceneSector*> want;
  for (int i = 1; i <= scene.sector_count(); ++i)
    if (camera.box_visible(scene.sector(i)->box)) want.insert(scene.sector(i));
  EXPECT_EQ(got, want);
  // The view must hold some sectors but not all 16, or the comparison above would prove little.
  EXPECT_GT(n, 0);
  EXPECT_LT(n, 16);
  // Inactive sectors are left out.
  for (SceneSector* s : want) s->set_active(0);
  scene.visible_sectors(camera, n);
  EXPECT_EQ(n, 0);
}

TEST_F(SceneTest, SortingSectorsByAPlane) {
  grid(3);
  // Reversed, the list begins with x = 200, 100, 0, so it is out of order until sorted.
  std::vector<SceneSector*> list(scene.sectors.rbegin(), scene.sectors.rend());
  const D3DXPLANE plane{1, 0, 0, 0};  // distance along +x
  Scene::sort_sectors_by_plane(list.data(), static_cast<int>(list.size()), plane);
  // Three sectors share each x, so equal neighbours are allowed and their order among themselves
  // is left open.
  for (size_t i = 1; i < list.size(); ++i) EXPECT_LE(list[i - 1]->box.min.x, list[i]->box.min.x);
}

TEST_F(SceneTest, ActorsOfTheSceneItself) {
  // These actors live on the stack while the scene belongs to the fixture, so both are unlinked
  // from it before the test ends.
  TestActor a("a"), b("b");
  scene.add_actor(&a);
  scene.add_actor(&b);
  // Adding a listed actor again changes nothing: the count stays 2 and a keeps number 1.
  scene.add_actor(&a);
  EXPECT_EQ(scene.actor_count(), 2);
  EXPECT_EQ(scene.actor(1), &a);
  EXPECT_EQ(scene.actor(0), nullptr);
  EXPECT_EQ(scene.actor(3), nullptr);
  EXPECT_EQ(a.scene, &scene);
  EXPECT_EQ(a.sector, nullptr);
  scene.remove_actor(&a);
  EXPECT_EQ(a.scene, nullptr);
  EXPECT_EQ(scene.actor(1), &b);
  scene.clear_actors();
  EXPECT_EQ(b.scene, nullptr);
  EXPECT_EQ(scene.actor_count(), 0);
}

TEST_F(SceneTest, LightsOfTheScene) {
  Light* a = scene.add_light();
  Light* b = scene.add_light();
  a->init(Light::DIRECTIONAL);
  b->init(Light::POINT);
  EXPECT_EQ(scene.light(0), a);
  EXPECT_EQ(scene.light(2), nullptr);
  EXPECT_EQ(scene.light(-1), nullptr);
  scene.enable_lights();
  EXPECT_EQ(a->device_index(), 0);
  EXPECT_EQ(b->device_index(), 1);
  scene.disable_lights();
  EXPECT_EQ(a->device_index(), -1);
  EXPECT_EQ(b->device_index(), -1);
  scene.remove_light(a);
  EXPECT_EQ(scene.light_count(), 1);
  // The lights after a removed one move down, so an index held from before may now mean another
  // light.
  EXPECT_EQ(scene.light(0), b);
}

TEST_F(SceneTest, SpritesAreListedOnce) {
  auto* s1 = new TestSprite();
  auto* s2 = new TestSprite();
  EXPECT_EQ(scene.add_sprite(s1), 1);
  EXPECT_EQ(scene.add_sprite(s2), 2);
  // The answer is the sprite's place in the list counted from 1; a sprite already listed gets its
  // old place back.
  EXPECT_EQ(scene.add_sprite(s1), 1);
  EXPECT_EQ(scene.sprite_count(), 2);
  scene.remove_sprite(s1);
  EXPECT_EQ(scene.sprite_count(), 1);
  // Removing a sprite only takes it off the list, so the test deletes s1 itself; s2 is left to
  // delete_sprites.
  delete s1;
  scene.delete_sprites();
  EXPECT_EQ(scene.sprite_count(), 0);
  EXPECT_EQ(log_count("sprite destroy 0"), 1);
}

TEST_F(SceneTest, ClearingAnAntiPortalBelowTheVisibleCount) {
  for (int i = 0; i < 4; ++i) EXPECT_EQ(scene.add_anti_portal(), i);
  scene.anti_portal(3).head.words[0] = 33;
  scene.visible_anti_portals = 2;
  // Each clear takes out one anti-portal. Index 3 is not below the visible count of 2, so that
  // count stays; index 0 is, so it drops to 1. Index 9 is out of range and changes nothing.
  scene.clear_anti_portals(3);
  EXPECT_EQ(scene.visible_anti_portal_count(), 2);
  scene.clear_anti_portals(0);
  EXPECT_EQ(scene.visible_anti_portal_count(), 1);
  EXPECT_EQ(scene.anti_portal_count(), 2);
  scene.clear_anti_portals(9);
  EXPECT_EQ(scene.anti_portal_count(), 2);
}

TEST_F(SceneTest, ShadowsByFlagOrByTheCutSceneOfScenarioOne) {
  EXPECT_FALSE(scene.shadows_enabled());
  scene.set_shadows(1);
  EXPECT_EQ(scene.get_flags(), Scene::FLAG_SHADOWS);
  EXPECT_TRUE(scene.shadows_enabled());
  // With the flag off again, only the cut scene rule can turn shadows on in the cases below.
  scene.set_shadows(0);
  struct Case {
    int bits, scenario;
    bool cut_scene, want;
  };
  // All three conditions must hold: enough stencil bits (8 and 4 do, 1 does not), scenario 1 and a
  // running cut scene. The failing cases each break just one of them.
  const Case cases[] = {
      {8, 1, true, true}, {4, 1, true, true}, {1, 1, true, false}, {8, 2, true, false}, {8, 1, false, false}};
  // Static, because a lambda without captures can read these but not ordinary locals.
  static int scenario;
  static bool cut_scene;
  engine_imports.scenario_number = [] { return scenario; };
  engine_imports.cut_scene_active = [] { return cut_scene; };
  for (const Case& c : cases) {
    render_device.stencil_bits = c.bits;
    scenario = c.scenario;
    cut_scene = c.cut_scene;
    EXPECT_EQ(scene.shadows_enabled(), c.want) << c.bits << " " << c.scenario << " " << c.cut_scene;
  }
}

TEST_F(SceneTest, TheBestDirectionalLightBecomesTheSun) {
  // The picked light is recorded in the shader cache, so one has to exist before the pick.
  if (!render_device.shader_cache) render_device.shader_cache = new ShaderCache();
  Camera camera;
  camera.init();
  camera.set_viewport(nullptr, nullptr, 0, 0, 99, 99);
  CameraView v;
  v.target = {100, 0, 0};
  camera.set_view(v);  // looking along +X
  struct Spec {
    float heading, pitch;
  };
  // Directions: along the view (score 1), across it (score 0), and half way.
  for (Spec s : {Spec{0, 0}, Spec{3.14159265f / 2, 0}, Spec{3.14159265f / 4, 0}}) {
    Light* l = scene.add_light();
    l->init(Light::DIRECTIONAL);
    l->heading = s.heading;
    l->pitch = s.pitch;
  }
  Light* ambient = scene.add_light();
  ambient->init(Light::AMBIENT);
  // Lights get their device index here, and the pick stores that index as the sun, so this has to
  // come first.
  scene.enable_lights();
  scene.pick_directional_lights(camera);
  const Scene::DirectionalPick& p = scene.directional_pick;
  // The lowest score wins: of 1, 0 and about 0.707 the light across the view, number 1, is best
  // and the half-way one second. The ambient light, number 3, does not take part.
  EXPECT_EQ(p.light_number, 1);
  EXPECT_NEAR(p.best, 0.0f, 1e-5f);
  EXPECT_NEAR(p.second, std::sqrt(0.5f), 1e-5f);
  EXPECT_EQ(render_device.shader_cache->sun_light, scene.light(1)->device_index());
  scene.disable_lights();
}

TEST_F(SceneTest, ClearKeepsTheBoundsWithoutANewBox) {
  const BBox b = make_box({1, 2, 3}, {4, 5, 6});
  scene.clear(&b);
  grid(2);
  scene.add_light()->init(Light::POINT);
  scene.set_base_mesh(new TestMesh("sky"));
  scene.clear(nullptr);
  // The grid's sectors reach z = 100, yet the bounds keep the 6 given to the first clear.
  EXPECT_EQ(scene.bounds.max.z, 6.0f);
  EXPECT_EQ(scene.sector_count(), 0);
  EXPECT_EQ(scene.light_count(), 0);
  EXPECT_EQ(scene.get_base_mesh(), nullptr);
  scene.reset();
  EXPECT_EQ(scene.get_flags(), 0u);
  EXPECT_EQ(scene.anti_portals_enabled, 1);
}

}  // namespace
