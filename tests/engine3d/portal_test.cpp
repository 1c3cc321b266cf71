// Portals: their quads and links, which side sees them, and the flood and narrowing of the visible
// sectors of a camera in portal mode.
#include "engine3d/portal.h"

#include <cstdio>
#include <string>
#include <vector>

#include "engine3d/scene.h"
#include "engine3d/scene_sector.h"
#include "tests/engine3d/scene_fixture.h"

namespace {

BBox make_box(D3DVECTOR lo, D3DVECTOR hi) {
  BBox b;
  b.min = lo;
  b.max = hi;
  return b;
}

// A sector mesh that logs how many extra clip planes the camera has while it is drawn.
class PlaneProbe : public TestMesh {
 public:
  using TestMesh::TestMesh;
  void render(Camera& camera, int type, int) override {
    if (type == 1) scene_log().push_back(name + " " + std::to_string(camera.clip_plane_count()));
  }
};

void expect_corner(const D3DVECTOR& got, const D3DVECTOR& want) {
  EXPECT_EQ(got.x, want.x);
  EXPECT_EQ(got.y, want.y);
  EXPECT_EQ(got.z, want.z);
}

class PortalTest : public RecordingSceneTest {
 protected:
  void SetUp() override {
    RecordingSceneTest::SetUp();
    camera.init();
    camera.set_viewport(nullptr, nullptr, 0, 0, 1023, 767);
    camera.set_scene(&scene);
    look_from(50);
  }
  void TearDown() override {
    scene.free_all();
    camera.deinit();
    RecordingSceneTest::TearDown();
  }
  // The view target at (x, 50, 50), the eye 50 units behind it, looking along +X.
  void look_from(float x, int projection = 0) {
    CameraView v;
    v.target = {x, 50, 50};
    v.distance = 50;
    v.projection = projection;
    camera.set_view(v);
  }
  // A row of n sectors of 100 along +X, each with a probe mesh.
  void row(int n) {
    for (int i = 0; i < n; ++i) {
      SceneSector* s = scene.add_sector();
      s->init(make_box({i * 100.0f, 0, 0}, {i * 100.0f + 100, 100, 100}));
      char name[16];
      std::snprintf(name, sizeof name, "s%d", i);
      s->set_mesh(new PlaneProbe(name));
    }
  }
  // A portal in the plane x = at over y0..y1, z 20..80 between two sectors.
  Portal* join(SceneSector* x, SceneSector* y, float at, float y0 = 20, float y1 = 80) {
    auto* p = new Portal();
    p->set_corners({at, y0, 20}, {at, y1, 20}, {at, y1, 80}, {at, y0, 80});
    EXPECT_TRUE(p->link(x, 1, y, 1));
    return p;
  }
  std::vector<std::string> draw() {
    scene_log().clear();
    camera.portal_mode = 1;
    scene.render(camera);
    return scene_log();
  }
  Scene scene;
  Camera camera;
};

TEST_F(PortalTest, CornersTurningBackAreSwapped) {
  Portal p;
  // The turn at b goes one way, the turn at c the other: b and c change places.
  p.set_corners({0, 0, 0}, {0, 10, 0}, {0, 0, 10}, {0, 10, 10});
  expect_corner(p.corners[1], {0, 0, 10});
  expect_corner(p.corners[2], {0, 10, 0});
  EXPECT_EQ(p.box.max.y, 10.0f);
  EXPECT_EQ(p.box.min.z, 0.0f);
  Portal q;
  q.set_corners({0, 0, 0}, {0, 10, 0}, {0, 10, 10}, {0, 0, 10});
  expect_corner(q.corners[1], {0, 10, 0});
  expect_corner(q.corners[2], {0, 10, 10});
  EXPECT_NEAR(std::fabs(q.plane.a), 1.0f, 1e-6f);
}

TEST_F(PortalTest, LinkingAndSides) {
  row(2);
  SceneSector* s0 = scene.sector(1);
  SceneSector* s1 = scene.sector(2);
  Portal* p = join(s0, s1, 100);
  // The plane's normal points to +X, so the far sector s1 is A.
  EXPECT_EQ(p->sector_a, s1);
  EXPECT_EQ(p->sector_b, s0);
  EXPECT_EQ(p->other_sector(s0), s1);
  EXPECT_EQ(p->other_sector(s1), s0);
  SceneSector stranger;
  EXPECT_EQ(p->other_sector(&stranger), nullptr);
  Portal loose;
  EXPECT_FALSE(loose.link(s0, 1, nullptr, 1));
  struct Case {
    const char* what;
    float target_x;
    SceneSector* from;
    bool visible;
  };
  const Case cases[] = {
      {"from s0, target in s0", 50, s0, true},
      {"from s0, target on s1's side", 150, s0, false},
      {"from s1, target in s1", 150, s1, true},
      {"from s1, target on s0's side", 50, s1, false},
  };
  for (const Case& c : cases) {
    look_from(c.target_x);
    EXPECT_EQ(p->is_visible(c.from, camera), c.visible) << c.what;
  }
  // A closed side is never seen through.
  look_from(50);
  p->enter_a = 0;
  EXPECT_FALSE(p->is_visible(s0, camera));
  // In front of planes.
  const D3DXPLANE behind{-1, 0, 0, 50};  // x <= 50
  EXPECT_FALSE(p->in_front(&behind, 1));
  const D3DXPLANE ahead{1, 0, 0, -50};
  EXPECT_TRUE(p->in_front(&ahead, 1));
}

TEST_F(PortalTest, ARowIsFloodedAndEachSectorNarrowedToItsChain) {
  row(3);
  join(scene.sector(1), scene.sector(2), 100);
  join(scene.sector(2), scene.sector(3), 200);
  EXPECT_EQ(draw(), (std::vector<std::string>{"s0 0", "s1 4", "s2 4"}));
  EXPECT_EQ(camera.current_sector, scene.sector(1));
  EXPECT_EQ(scene.visible_count(), 3);
  // The plane counts go back to 0 after the view.
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(scene.sector(i)->clip_plane_count, 0);
}

TEST_F(PortalTest, ASectorSeenThroughTwoPortalsGetsTheFullView) {
  row(2);
  join(scene.sector(1), scene.sector(2), 100, 10, 40);
  join(scene.sector(1), scene.sector(2), 100, 60, 90);
  EXPECT_EQ(draw(), (std::vector<std::string>{"s0 0", "s1 0"}));
}

TEST_F(PortalTest, SectorsBehindAClosedOrHiddenPortalAreNotDrawn) {
  row(3);
  join(scene.sector(1), scene.sector(2), 100);
  Portal* p = join(scene.sector(2), scene.sector(3), 200);
  p->enter_a = p->enter_b = 0;
  EXPECT_EQ(draw(), (std::vector<std::string>{"s0 0", "s1 4"}));
}

TEST_F(PortalTest, AnOrthographicCameraKeepsOnlyInputPlanes) {
  row(2);
  join(scene.sector(1), scene.sector(2), 100);
  // The camera's own plane z >= 30 cuts the portal's lower edge (z = 20).
  const D3DXPLANE above_30{0, 0, 1, -30};
  struct Case {
    int projection;
    std::vector<std::string> want;
  };
  // While s0 is drawn the camera has its own plane and s0's copy of it; afterwards the sectors'.
  const Case cases[] = {
      {1, {"s0 2", "s1 1"}},
      {0, {"s0 2", "s1 4"}},
  };
  for (const Case& c : cases) {
    look_from(50, c.projection);
    camera.clear_clip_planes();
    camera.add_clip_plane(above_30);
    EXPECT_EQ(draw(), c.want) << c.projection;
  }
}

TEST_F(PortalTest, WithoutASectorAroundTheTargetTheTreeIsUsed) {
  row(3);
  join(scene.sector(1), scene.sector(2), 100);
  look_from(-40);
  const std::vector<std::string> got = draw();
  EXPECT_EQ(camera.current_sector, nullptr);
  EXPECT_EQ(got, (std::vector<std::string>{"s0 0", "s1 0", "s2 0"}));
}

TEST_F(PortalTest, APortalCameraLooksThroughThePortal) {
  row(2);
  Portal* p = join(scene.sector(1), scene.sector(2), 100);
  Camera through;
  EXPECT_TRUE(p->setup_camera(scene.sector(1), camera, through));
  EXPECT_EQ(through.clip_plane_count(), 4);
  EXPECT_EQ(through.clear_target, 0);
  EXPECT_EQ(through.get_scene(), &scene);
  // The middle of the portal is inside all four planes, a point beside it is not.
  EXPECT_EQ(through.point_visible(D3DVECTOR{150, 50, 50}, 0.0f), 2);
  EXPECT_EQ(through.point_visible(D3DVECTOR{150, -20, 50}, 0.0f), 0);
  EXPECT_FALSE(p->setup_camera(scene.sector(2), camera, through));
}

}  // namespace
