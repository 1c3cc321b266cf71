// Scene sectors: the actor list as actors move between sectors, what a sector draws in each pass and
// group, the distance fade of far objects, projector passes and the actor shadow volumes.
#include "engine3d/scene_sector.h"

#include <string>
#include <vector>

#include "engine3d/portal.h"
#include "engine3d/projector.h"
#include "engine3d/scene.h"
#include "engine3d/texture_array.h"
#include "tests/engine3d/scene_fixture.h"

namespace {

BBox make_box(D3DVECTOR lo, D3DVECTOR hi) {
  BBox b;
  b.min = lo;
  b.max = hi;
  return b;
}

// The actors of a sector from the oldest, checked against the walk from the newest and the array.
std::vector<SceneActor*> actors_of(const SceneSector& s) {
  std::vector<SceneActor*> forward, backward;
  for (SceneActor* a = s.first_actor(); a; a = s.next_actor(a)) forward.push_back(a);
  for (SceneActor* a = s.last_actor(); a; a = s.prev_actor(a)) backward.insert(backward.begin(), a);
  EXPECT_EQ(forward, backward);
  EXPECT_EQ(s.actors_in_order(), forward);
  for (SceneActor* a : forward) EXPECT_EQ(a->sector, &s);
  return forward;
}

class SectorTest : public RecordingSceneTest {
 protected:
  void SetUp() override {
    RecordingSceneTest::SetUp();
    a = scene.add_sector();
    b = scene.add_sector();
    a->init(make_box({0, 0, 0}, {100, 100, 100}));
    b->init(make_box({100, 0, 0}, {200, 100, 100}));
    camera.init();
    camera.set_viewport(nullptr, nullptr, 0, 0, 1023, 767);
    CameraView v;
    v.target = {100, 50, 50};
    v.distance = 300;
    camera.set_view(v);
    camera.set_scene(&scene);
  }
  void TearDown() override {
    scene.free_all();
    for (TestActor* t : made) delete t;
    camera.deinit();
    RecordingSceneTest::TearDown();
  }
  TestActor* actor(const std::string& name, D3DVECTOR at = {50, 50, 50}, int kind = 0) {
    made.push_back(new TestActor(name));
    made.back()->place(at);
    made.back()->kind = kind;
    return made.back();
  }
  Scene scene;
  SceneSector* a = nullptr;
  SceneSector* b = nullptr;
  Camera camera;
  std::vector<TestActor*> made;
};

TEST_F(SectorTest, ActorsMovingBetweenSectorsKeepBothListsWhole) {
  TestActor* x = actor("x");
  TestActor* y = actor("y");
  TestActor* z = actor("z");
  for (TestActor* t : {x, y, z}) a->add_actor(t);
  EXPECT_EQ(actors_of(*a), (std::vector<SceneActor*>{x, y, z}));
  EXPECT_EQ(x->scene, &scene);
  struct Step {
    const char* what;
    TestActor* moved;
    std::vector<SceneActor*> in_a, in_b;
  };
  const Step steps[] = {
      {"the middle one", y, {x, z}, {y}},
      {"the oldest", x, {z}, {y, x}},
      {"the only one", z, {}, {y, x, z}},
      {"the newest back", z, {z}, {y, x}},
  };
  for (const Step& s : steps) {
    SceneSector* to = s.in_a.size() && s.in_a.back() == s.moved ? a : b;
    to->add_actor(s.moved);
    EXPECT_EQ(actors_of(*a), s.in_a) << s.what;
    EXPECT_EQ(actors_of(*b), s.in_b) << s.what;
  }
  // Adding an actor to its own sector changes no link but still records the sector's scene.
  z->scene = nullptr;
  a->add_actor(z);
  EXPECT_EQ(actors_of(*a), (std::vector<SceneActor*>{z}));
  EXPECT_EQ(z->scene, &scene);
  // Removal goes by the actor's own link, whichever sector is asked.
  a->remove_actor(x);
  EXPECT_EQ(actors_of(*b), (std::vector<SceneActor*>{y}));
  EXPECT_EQ(x->sector, nullptr);
  EXPECT_EQ(x->scene, nullptr);
  // An actor in no sector only has its links cleared.
  x->newer = y;
  b->remove_actor(x);
  EXPECT_EQ(x->newer, nullptr);
  EXPECT_EQ(actors_of(*b), (std::vector<SceneActor*>{y}));
  b->remove_all_actors();
  EXPECT_EQ(b->first_actor(), nullptr);
  EXPECT_TRUE(actors_of(*b).empty());
  EXPECT_EQ(y->sector, nullptr);
  EXPECT_EQ(y->older, nullptr);
}

// The count of actors that are not units follows adds, moves, removals and clearing; an actor added
// to its own sector again is counted once.
TEST_F(SectorTest, ASectorCountsItsActorsThatAreNotUnits) {
  TestActor* unit = actor("unit", {50, 50, 50}, SceneActor::KIND_UNIT);
  TestActor* rock = actor("rock");
  TestActor* tree = actor("tree");
  struct Step {
    const char* what;
    SceneSector* to;  // null: removed
    TestActor* moved;
    int in_a, in_b;
  };
  const Step steps[] = {
      {"a unit", a, unit, 0, 0},         {"a rock", a, rock, 1, 0},
      {"the rock again", a, rock, 1, 0}, {"a tree", a, tree, 2, 0},
      {"the rock moves", b, rock, 1, 1}, {"the tree goes", nullptr, tree, 0, 1},
      {"the unit moves", b, unit, 0, 1}, {"the tree in b", b, tree, 0, 2},
  };
  for (const Step& s : steps) {
    if (s.to)
      s.to->add_actor(s.moved);
    else
      a->remove_actor(s.moved);
    EXPECT_EQ(a->other_actor_count(), s.in_a) << s.what;
    EXPECT_EQ(b->other_actor_count(), s.in_b) << s.what;
  }
  b->remove_all_actors();
  EXPECT_EQ(b->other_actor_count(), 0);
  a->add_actor(rock);
  EXPECT_EQ(a->other_actor_count(), 1) << "counted afresh after the clearing";
}

TEST_F(SectorTest, ASectorIsActiveOnlyInAScene) {
  EXPECT_TRUE(a->is_active());
  a->set_active(0);
  EXPECT_FALSE(a->is_active());
  SceneSector loose;
  loose.init(make_box({0, 0, 0}, {1, 1, 1}));
  EXPECT_EQ(loose.active(), 1);
  EXPECT_FALSE(loose.is_active());
}

TEST_F(SectorTest, WhatEachPassAndGroupDraws) {
  auto* mesh = new TestMesh("main");
  a->set_mesh(mesh);
  TestActor* unit = actor("unit", {50, 50, 50}, SceneActor::KIND_UNIT);
  TestActor* near_thing = actor("near", {20, 50, 50});
  TestActor* far_thing = actor("far", {90, 50, 50});
  TestActor* effect = actor("effect", {50, 50, 50}, 16);
  TestActor* hidden = actor("hidden", {50, 50, 50});
  hidden->enabled = 0;
  for (TestActor* t : {unit, far_thing, near_thing, effect, hidden}) a->add_actor(t);
  Light* l = a->add_light();
  l->init(Light::DIRECTIONAL);
  for (int type : {1, 2}) {
    for (int group = 1; group <= 3; ++group) {
      scene_log().clear();
      a->render(camera, type, group);
      std::vector<std::string> want;
      if (group == 1) want = {"main render " + std::to_string(type), "unit render " + std::to_string(type)};
      if (group == 2 && type == 1) want = {"far render 1", "near render 1"};  // list order
      if (group == 2 && type == 2)
        want = {"far render 2", "near render 2"};  // back to front: the farther first
      if (group == 3) want = {"effect render " + std::to_string(type)};
      std::vector<std::string> got;
      for (const std::string& s : scene_log())
        if (s.find("actor mesh") == std::string::npos) got.push_back(s);
      EXPECT_EQ(got, want) << type << " " << group;
      EXPECT_EQ(l->device_index(), -1);
    }
  }
  // Type 2 sorts by depth, largest first, not by list order.
  a->remove_actor(far_thing);
  a->add_actor(far_thing);
  scene_log().clear();
  a->render(camera, 1, 2);
  a->render(camera, 2, 2);
  EXPECT_LT(log_index("near render 1"), log_index("far render 1"));
  EXPECT_LT(log_index("far render 2"), log_index("near render 2"));
}

TEST_F(SectorTest, MeshesAreLeftToTheQueueInTheOpaquePass) {
  a->set_mesh(new TestMesh("main"));
  camera.enable_render_queue(1);
  a->render(camera, 1, 1);
  a->render(camera, 2, 1);
  EXPECT_EQ(log_count("main render 1"), 0);
  EXPECT_EQ(log_count("main render 2"), 1);
  camera.enable_render_queue(0);
}

TEST_F(SectorTest, FarObjectsFadeWithTheHorizontalDistance) {
  auto* far_mesh = new TestMesh("far mesh");
  a->set_far_mesh(far_mesh);
  struct Case {
    float distance;
    bool drawn;
    int tint_on;
    uint32_t alpha;
  };
  const Case cases[] = {
      {0.0f, true, 0, 0},    {1450.0f, true, 0, 0},   {2261.0f, true, 1, 127},
      {3072.0f, true, 1, 0}, {3073.0f, false, -1, 0},
  };
  for (const Case& c : cases) {
    CameraView v = camera.current_view();
    // The sector's centre is (50, 50, 50); height does not count.
    v.target = {50 + c.distance, 50, 900};
    camera.set_view(v);
    far_mesh->tint_on = -1;
    far_mesh->material_flags = 0x0F0F;
    EXPECT_EQ(a->fade_far_mesh(camera), c.drawn) << c.distance;
    EXPECT_EQ(far_mesh->tint_on, c.tint_on) << c.distance;
    if (c.tint_on == 1) {
      EXPECT_EQ(far_mesh->tint, c.alpha << 24 | 0xFFFFFFu) << c.distance;
      EXPECT_EQ(far_mesh->material_flags, 0x000Fu);
    }
  }
  // Without the sector-extras switch neither the far mesh nor the far actor is drawn.
  scene_switches.draw_sector_extras = 0;
  CameraView v = camera.current_view();
  v.target = {50, 50, 50};
  camera.set_view(v);
  scene_log().clear();
  a->render(camera, 1, 1);
  EXPECT_EQ(log_count("far mesh render 1"), 0);
  scene_switches.draw_sector_extras = 1;
  a->render(camera, 1, 1);
  EXPECT_EQ(log_count("far mesh render 1"), 1);
}

TEST_F(SectorTest, ProjectorsAreDrawnInGroupsOfTheDeviceStages) {
  auto* mesh = new TestMesh("main");
  a->set_mesh(mesh);
  Texture* t = texture_array.new_texture_2d();
  for (int i = 0; i < 6; ++i) {
    auto* p = new Projector();
    p->width = p->height = 100;
    p->position = {50, 50, 300};
    p->pitch = 1.5707964f;
    p->set_texture(t);
    if (i == 2) p->disabled = 1;
    a->add_projector(p);
  }
  texture_array.release(t);  // the projectors hold their own references
  render_device.caps.max_texture_blend_stages = 8;
  render_device.caps.max_simultaneous_textures = 4;
  a->render(camera, 1, 1);
  // Five enabled projectors, four stages: one pass of four, one of one.
  EXPECT_EQ(log_count("main projected 1 4"), 1);
  EXPECT_EQ(log_count("main projected 1 1"), 1);
  EXPECT_EQ(mesh->last_override.render_mode, 19u);
  EXPECT_EQ(mesh->last_override.flags, 0x110u);
  EXPECT_EQ(mesh->last_override.stage_mode, 0x2000001u);
  EXPECT_EQ(mesh->last_override.textures[0], t);
  GpuMatrix stage3;
  dev()->get_transform(D3DTS_TEXTURE0 + 3, &stage3);
  EXPECT_NE(stage3.m[3][0], 0.0f);
}

TEST_F(SectorTest, AnAmbientLightCastsNoShadowVolume) {
  TestActor* t = actor("caster");
  t->shadow = 1;
  t->own_mesh.add_box({40, 40, 40}, {60, 60, 60});
  a->add_actor(t);
  static int option = 3;
  engine_imports.shadow_option = [] { return option; };
  Light ambient, sun;
  ambient.init(Light::AMBIENT);
  sun.init(Light::DIRECTIONAL);
  sun.update();
  int inside = -1;
  gpu_recorder.log.clear();
  EXPECT_FALSE(a->render_actor_shadows(camera, ambient, inside));
  EXPECT_EQ(inside, 0);
  EXPECT_TRUE(gpu_recorder.log.empty());
  EXPECT_TRUE(a->render_actor_shadows(camera, sun, inside));
  // Both sides of the volume: incremented with clockwise culling, decremented with the other.
  const std::string cull_cw =
      "SetRenderState " + std::to_string(D3DRS_CULLMODE) + " " + std::to_string(D3DCULL_CW);
  const std::string incr =
      "SetRenderState " + std::to_string(D3DRS_STENCILPASS) + " " + std::to_string(D3DSTENCILOP_INCRSAT);
  const std::string decr =
      "SetRenderState " + std::to_string(D3DRS_STENCILPASS) + " " + std::to_string(D3DSTENCILOP_DECRSAT);
  EXPECT_EQ(gpu_recorder.count("DrawIndexedPrimitive"), 2);
  EXPECT_EQ(gpu_recorder.count(incr), 1);
  EXPECT_EQ(gpu_recorder.count(decr), 1);
  EXPECT_EQ(gpu_recorder.log.back(), "SetRenderState " + std::to_string(D3DRS_ZBIAS) + " 0");
  // Shadow option 0: no dynamic volume; without a precomputed shadow mesh nothing at all.
  option = 0;
  EXPECT_FALSE(a->render_actor_shadows(camera, sun, inside));
  // A precomputed mesh is drawn twice with the shadow flag words, parented to the actor.
  TestMesh precomputed("shadow mesh");
  t->precomputed = &precomputed;
  scene_log().clear();
  EXPECT_TRUE(a->render_actor_shadows(camera, sun, inside));
  EXPECT_EQ(log_count("shadow mesh render 1"), 2);
  EXPECT_EQ(precomputed.material_flags, 17u);
  EXPECT_EQ(precomputed.frame.parent, nullptr);
  // An actor too high above the view target casts none.
  option = 3;
  t->place({50, 50, 50 + 120});
  EXPECT_FALSE(a->render_actor_shadows(camera, sun, inside));
  // The limit is the ground's under the actor: higher over open ground, none over a built floor.
  static float limit = 300.0f;
  engine_imports.shadow_height_limit = [](const SceneActor* asked) {
    EXPECT_NE(asked, nullptr);
    return limit;
  };
  EXPECT_TRUE(a->render_actor_shadows(camera, sun, inside));
  limit = 0.0f;
  t->place({50, 50, 50 + 10});
  EXPECT_FALSE(a->render_actor_shadows(camera, sun, inside));
  t->place({50, 50, 50});
  EXPECT_TRUE(a->render_actor_shadows(camera, sun, inside));
  t->place({50, 50, 50 + 120});
  // ... unless the player commands (mode 4).
  engine_imports.control_mode = [] { return 4; };
  EXPECT_TRUE(a->render_actor_shadows(camera, sun, inside));
  t->precomputed = nullptr;
}

TEST_F(SectorTest, PortalsGoWithTheirSectors) {
  auto* p = new Portal();
  p->set_corners({100, 0, 0}, {100, 100, 0}, {100, 100, 100}, {100, 0, 100});
  ASSERT_TRUE(p->link(a, 1, b, 1));
  EXPECT_EQ(a->portal_count(), 1);
  EXPECT_EQ(b->portal_count(), 1);
  scene.remove_sector(a);
  EXPECT_EQ(b->portal_count(), 0);
}

TEST_F(SectorTest, BakedVertexLighting) {
  TestMesh plane("baked");
  plane.add_quad({0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 1}, 0x80000000u);
  Light* amb = a->add_light();
  amb->init(Light::AMBIENT);
  amb->colour = Colour(100, 50, 0, 255);
  amb->intensity = 0.5f;
  amb->baked = 1;
  Light* unbaked = a->add_light();
  unbaked->init(Light::AMBIENT);
  // Only baked lights add; the base colour replaces r, g, b and keeps alpha.
  class Bakeable : public TestMesh {
   public:
    using TestMesh::TestMesh;
    bool visit_vertices(VertexVisitor& v) override {
      for (Vertex36& x : vertices) v.vertex(x.position, &x.normal, x.diffuse);
      return true;
    }
    void mark_changed(uint32_t flags) override { changed = flags; }
    uint32_t changed = 0;
  } bakeable("bakeable");
  bakeable.vertices = plane.vertices;
  a->bake_vertex_lighting(bakeable, 0x00102030u);
  EXPECT_EQ(bakeable.vertices[0].diffuse, 0x80423930u);
  EXPECT_EQ(bakeable.changed, 2u);
}

}  // namespace
