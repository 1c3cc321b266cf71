// Cameras: the view and its matrices, the view volume, the visibility tests as tables of shapes
// inside, outside and across each plane, projection of points, rays, clip planes and fog settings.
#include "engine3d/camera.h"

#include <cmath>
#include <string>

#include "engine3d/fog.h"
#include "engine3d/scene.h"
#include "engine3d/surface.h"
#include "tests/engine3d/scene_fixture.h"

namespace {

// Shared by the tests that turn the view; angles are in radians.
constexpr float PI = 3.14159265358979f;

// Half angles of the default 1024 x 768 view: tan 22.5 degrees vertically, 4/3 of it horizontally.
const float TAN_V = std::tan(std::atan(1.0f) / 2.0f);
// About 0.4142 and 0.5523. At 500 units ahead the view therefore reaches some 207 units up and
// down and 276 to each side, the numbers the visibility tests place their shapes by.
const float TAN_H = TAN_V * 1024.0f / 768.0f;

// Gives each test an initialised camera with a 1024 x 768 viewport and a view whose axes fall on
// world axes, so expected positions can be worked out by hand.
class CameraTest : public RecordingSceneTest {
 protected:
  void SetUp() override {
    // The base fixture is set up first and torn down last, so it stands for as long as the camera
    // is in use.
    RecordingSceneTest::SetUp();
    camera.init();
    // The right and bottom edges belong to the viewport: 0 to 1023 is 1024 columns. No surfaces
    // are given.
    camera.set_viewport(nullptr, nullptr, 0, 0, 1023, 767);
    // The eye at the origin looking along +X: screen right is -Y, screen down is -Z.
    CameraView v;
    // The eye stands the view's distance behind its target, so a target 100 units along X and a
    // distance of 100 put the eye at the origin.
    v.target = {100, 0, 0};
    v.distance = 100;
    camera.set_view(v);
  }
  void TearDown() override {
    camera.deinit();
    RecordingSceneTest::TearDown();
  }
  static Sphere sphere(float x, float y, float z, float r) {
    Sphere s;
    s.centre = {x, y, z};
    s.radius = r;
    return s;
  }
  static BBox box(D3DVECTOR lo, D3DVECTOR hi) {
    BBox b;
    b.min = lo;
    b.max = hi;
    return b;
  }
  Camera camera;
};

// Compares each axis by itself. A tolerance of 0 asks for equal values, which the clamping test
// makes use of.
void expect_near(const D3DVECTOR& a, const D3DVECTOR& b, float tol, const std::string& what = "") {
  EXPECT_NEAR(a.x, b.x, tol) << what;
  EXPECT_NEAR(a.y, b.y, tol) << what;
  EXPECT_NEAR(a.z, b.z, tol) << what;
}

TEST(CameraViewTest, DefaultsAndMovingInTheGroundPlane) {
  CameraView v;
  EXPECT_EQ(v.projection, 0);
  EXPECT_EQ(v.distance, 100.0f);
  EXPECT_EQ(v.field_of_view, 1.0f);
  EXPECT_EQ(v.orthographic_scale, 1.0f);
  EXPECT_EQ(v.heading, 0.0f);
  // With heading h the first argument moves to the right of the view and the second moves
  // backwards: x = a sin h - b cos h, y = -a cos h - b sin h. For h = PI / 2 and b = 10 this gives
  // (0, -10).
  struct Case {
    float heading, a, b;
    float x, y;
  };
  const Case cases[] = {
      {0.0f, 0.0f, 10.0f, -10.0f, 0.0f},
      {0.0f, 10.0f, 0.0f, 0.0f, -10.0f},
      {PI / 2, 0.0f, 10.0f, 0.0f, -10.0f},
      {PI / 2, 10.0f, 0.0f, 10.0f, 0.0f},
  };
  for (const Case& c : cases) {
    // A new view for each case, so every move starts from the default target at the origin.
    CameraView m;
    m.heading = c.heading;
    m.move(c.a, c.b);
    EXPECT_NEAR(m.target.x, c.x, 1e-4f) << c.heading << " " << c.a << " " << c.b;
    EXPECT_NEAR(m.target.y, c.y, 1e-4f) << c.heading << " " << c.a << " " << c.b;
    // Compared exactly: a move in the ground plane must leave the height untouched.
    EXPECT_EQ(m.target.z, 0.0f);
  }
}

TEST_F(CameraTest, InitDefaults) {
  EXPECT_EQ(camera.near_plane, 1.0f);
  EXPECT_EQ(camera.far_perspective, 8193.0f);
  EXPECT_EQ(camera.far_orthographic, 16385.0f);
  EXPECT_EQ(camera.clear_target, 1);
  EXPECT_EQ(camera.clear_depth, 1);
  EXPECT_EQ(camera.clear_colour, 0xFF000000u);
  EXPECT_EQ(camera.fog_colour, 0xFF000000u);
  EXPECT_EQ(camera.fog_end, 10000.0f);
  EXPECT_FLOAT_EQ(camera.height_fog_density, 0.005f);
  EXPECT_NE(camera.get_fog(), nullptr);
  // These two come from the viewport that SetUp set, not from init: 1023 - 0 + 1 and 767 - 0 + 1.
  EXPECT_EQ(camera.width, 1024);
  EXPECT_EQ(camera.height, 768);
}

// The eye is the target minus distance times forward. In the second case forward is (0, 1, 0) and
// the distance 50, so the eye lies at (0, -50, 0). A positive pitch looks down from above: the
// third eye is about 70.7 units up.
TEST_F(CameraTest, EyeAndAxesFollowTheView) {
  struct Case {
    float heading, pitch, distance;
    D3DVECTOR target, eye, forward, right;
  };
  // Sine and cosine of 45 degrees, for the pitched case.
  const float s = std::sqrt(0.5f);
  const Case cases[] = {
      {0, 0, 100, {100, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, -1, 0}},
      {PI / 2, 0, 50, {0, 0, 0}, {0, -50, 0}, {0, 1, 0}, {1, 0, 0}},
      {0, PI / 4, 100, {0, 0, 0}, {-100 * s, 0, 100 * s}, {s, 0, -s}, {0, -1, 0}},
      {PI, 0, 10, {5, 5, 5}, {15, 5, 5}, {-1, 0, 0}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    CameraView v;
    v.heading = c.heading;
    v.pitch = c.pitch;
    v.distance = c.distance;
    v.target = c.target;
    camera.set_view(v);
    const D3DMATRIX& w = camera.get_world_matrix();
    expect_near(camera.eye_position(), c.eye, 1e-3f, "eye");
    // The world matrix holds the camera's axes in its rows: row 2 is forward and row 0 is right.
    expect_near(D3DVECTOR{w.m[2][0], w.m[2][1], w.m[2][2]}, c.forward, 1e-5f, "forward");
    expect_near(D3DVECTOR{w.m[0][0], w.m[0][1], w.m[0][2]}, c.right, 1e-5f, "right");
    // The view matrix undoes the world matrix; the device's is the same with Y flipped.
    D3DMATRIX product;
    // A matrix times its inverse is the identity, so ones are expected on the diagonal and zeros
    // elsewhere, within rounding.
    matrix_multiply(product, w, camera.get_view_matrix());
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(product.m[r][k], r == k ? 1.0f : 0.0f, 1e-4f);
    const D3DMATRIX& dw = camera.get_d3d_world_matrix();
    // Only row 1 changes sign between the two matrices. The comparison is exact because a change
    // of sign loses no precision.
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(dw.m[0][k], w.m[0][k]);
      EXPECT_EQ(dw.m[1][k], -w.m[1][k]);
    }
    // The device's view matrix has to undo the device's own world matrix, so the flipped axis must
    // be carried through to it as well.
    matrix_multiply(product, dw, camera.get_d3d_view_matrix());
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(product.m[r][k], r == k ? 1.0f : 0.0f, 1e-4f);
  }
}

TEST_F(CameraTest, ProjectionsOfBothKinds) {
  D3DMATRIX want;
  // The field of view 1.0 stands for 45 degrees, which is atan(1), with an aspect ratio of 4 to 3.
  d3dx_matrix_perspective_fov_lh(&want, std::atan(1.0f), 1024.0f / 768.0f, 1.0f, 8193.0f);
  const D3DMATRIX& p = camera.get_projection_matrix();
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(p.m[r][k], want.m[r][k]);
  // far_plane is the one in force and follows the kind of projection: 8193 for perspective here,
  // 16385 for orthographic below.
  EXPECT_EQ(camera.far_plane, 8193.0f);
  CameraView v = camera.current_view();
  v.projection = 1;
  v.orthographic_scale = 2.0f;
  camera.set_view(v);
  // The volume is the viewport's size times the orthographic scale: 1024 * 2 = 2048 by 768 * 2 =
  // 1536.
  d3dx_matrix_ortho_lh(&want, 2048.0f, 1536.0f, 1.0f, 16385.0f);
  const D3DMATRIX& o = camera.get_d3d_projection_matrix();
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(o.m[r][k], want.m[r][k]);
  EXPECT_EQ(camera.far_plane, 16385.0f);
}

// Corners 0 to 3 belong to the near plane and those from 4 on to the far plane in the same order,
// so 0 and 2 are diagonal opposites, as are 4 and 6.
TEST_F(CameraTest, TheViewVolumeCornersAndPlanes) {
  camera.update_projection();
  const D3DVECTOR* c = camera.view_corners();
  // Near corners at x = 1, far corners at x = 8193; corner 0 is top left (screen -x is world +y).
  expect_near(c[0], {1, TAN_H, TAN_V}, 1e-4f, "corner 0");
  expect_near(c[2], {1, -TAN_H, -TAN_V}, 1e-4f, "corner 2");
  // The far corners have coordinates in the thousands, where neighbouring floats are up to about
  // 0.001 apart, hence the wider tolerance.
  expect_near(c[4], {8193, 8193 * TAN_H, 8193 * TAN_V}, 0.05f, "corner 4");
  expect_near(c[6], {8193, -8193 * TAN_H, -8193 * TAN_V}, 0.05f, "corner 6");
  // Every plane faces inward: the middle of the volume is on the positive side of all six.
  for (int i = 0; i < 6; ++i) {
    D3DXPLANE p;
    camera.get_frustum_plane(i, p);
    EXPECT_GT(plane_distance(p, D3DVECTOR{1000, 0, 0}), 0.0f) << i;
  }
  D3DXPLANE near_plane;
  camera.get_frustum_plane(0, near_plane);
  // Plane 0 is the near plane at x = 1 and has a unit normal, so the point at x = 11 is 10 units
  // from it whatever its y and z.
  EXPECT_NEAR(plane_distance(near_plane, D3DVECTOR{11, 3, 4}), 10.0f, 1e-4f);
}

// The answer is 0 for a sphere wholly outside at least one plane, 1 for one that a plane cuts and
// 2 for one wholly inside.
TEST_F(CameraTest, SphereVisibilityAcrossEachPlane) {
  struct Case {
    const char* what;
    Sphere s;
    int want;
  };
  // The half height and half width of the view at 500 units, about 207 and 276. A centre placed
  // exactly there lies on the plane, so the sphere is cut whatever its radius.
  const float x = 500.0f, top = x * TAN_V, side = x * TAN_H;
  const Case cases[] = {
      {"inside", sphere(x, 0, 0, 10), 2},
      {"behind the eye", sphere(-100, 0, 0, 10), 0},
      {"across the near plane", sphere(1, 0, 0, 5), 1},
      {"across the far plane", sphere(8193, 0, 0, 10), 1},
      {"beyond the far plane", sphere(9000, 0, 0, 10), 0},
      {"across the top plane", sphere(x, 0, top, 10), 1},
      {"above the top plane", sphere(x, 0, top + 50, 10), 0},
      {"across the bottom plane", sphere(x, 0, -top, 10), 1},
      {"below the bottom plane", sphere(x, 0, -top - 50, 10), 0},
      {"across the right plane", sphere(x, -side, 0, 10), 1},
      {"right of the right plane", sphere(x, -side - 50, 0, 10), 0},
      {"across the left plane", sphere(x, side, 0, 10), 1},
      {"left of the left plane", sphere(x, side + 50, 0, 10), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(camera.sphere_visible(c.s, 0.0f), c.want) << c.what;
  // The extra margin widens the sphere; a point is a sphere of radius 0.
  EXPECT_EQ(camera.sphere_visible(sphere(x, 0, top + 50, 10), 50.0f), 1);
  EXPECT_EQ(camera.point_visible(D3DVECTOR{x, 0, 0}, 0.0f), 2);
  // By the same slant 5 units above the edge is 4.6 from the plane, within the margin of 10, and
  // 20 units above is 18.5, outside it.
  EXPECT_EQ(camera.point_visible(D3DVECTOR{x, 0, top + 5}, 10.0f), 1);
  EXPECT_EQ(camera.point_visible(D3DVECTOR{x, 0, top + 20}, 10.0f), 0);
}

TEST_F(CameraTest, BoxVisibilityAcrossEachPlane) {
  struct Case {
    const char* what;
    BBox b;
    // The second answer leaves the near plane out. It differs only for the box between the eye and
    // the near plane: nothing of it lies beyond x = 1, yet it is inside the other five planes.
    int want, beyond_near;
  };
  // The box behind the eye is rejected even without the near plane. At x = -20 the view's half
  // width is -11.05, and with y = -10 the left plane still gives -11.05 + 10 = -1.05, which is
  // outside.
  const float x = 500.0f, top = x * TAN_V, side = x * TAN_H;
  const Case cases[] = {
      {"inside", box({490, -10, -10}, {510, 10, 10}), 2, 2},
      {"behind the eye", box({-50, -10, -10}, {-20, 10, 10}), 0, 0},
      {"around the eye", box({-5, -5, -5}, {5, 5, 5}), 1, 1},
      {"across the far plane", box({8000, -10, -10}, {8300, 10, 10}), 1, 1},
      {"beyond the far plane", box({8300, -10, -10}, {8400, 10, 10}), 0, 0},
      {"across the top plane", box({490, -10, top - 5}, {510, 10, top + 5}), 1, 1},
      {"above the top plane", box({490, -10, top + 30}, {510, 10, top + 40}), 0, 0},
      {"across the bottom plane", box({490, -10, -top - 5}, {510, 10, -top + 5}), 1, 1},
      {"across the right plane", box({490, -side - 5, -10}, {510, -side + 5, 10}), 1, 1},
      {"across the left plane", box({490, side - 5, -10}, {510, side + 5, 10}), 1, 1},
      {"left of the left plane", box({490, side + 30, -10}, {510, side + 40, 10}), 0, 0},
      {"between eye and near plane", box({0.2f, -0.05f, -0.05f}, {0.5f, 0.05f, 0.05f}), 0, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(camera.box_visible(c.b), c.want) << c.what;
    EXPECT_EQ(camera.box_visible_beyond_near(c.b), c.beyond_near) << c.what;
  }
}

TEST_F(CameraTest, ExtraClipPlanesNarrowTheTestsAndASeventhIsIgnored) {
  // The positive side is kept: x - 600 is -100 for the sphere at 500 and 100 for the one at 700.
  // The box from 590 to 610 is cut, so it gets 1.
  D3DXPLANE beyond_600{1, 0, 0, -600};
  camera.add_clip_plane(beyond_600);
  EXPECT_EQ(camera.sphere_visible(sphere(500, 0, 0, 10), 0.0f), 0);
  EXPECT_EQ(camera.sphere_visible(sphere(700, 0, 0, 10), 0.0f), 2);
  EXPECT_EQ(camera.box_visible(box({590, -1, -1}, {610, 1, 1})), 1);
  // With the plane already added these six make seven. Index 0 holds the first plane and indexes 1
  // to 5 take d = 1000 to 1004, so the plane with 1005 is the one dropped.
  for (int i = 0; i < 6; ++i) camera.add_clip_plane(D3DXPLANE{0, 0, 1, 1000.0f + i});
  EXPECT_EQ(camera.clip_plane_count(), 6);
  D3DXPLANE last;
  camera.get_clip_plane(5, last);
  EXPECT_EQ(last.d, 1004.0f);
  camera.clear_clip_planes();
  EXPECT_EQ(camera.clip_plane_count(), 0);
  // The sphere rejected above is wholly visible again, so clearing takes the planes out of the
  // tests and not just out of the count.
  EXPECT_EQ(camera.sphere_visible(sphere(500, 0, 0, 10), 0.0f), 2);
}

TEST_F(CameraTest, ProjectingPoints) {
  struct Case {
    const char* what;
    D3DVECTOR p;
    bool visible;
    int x, y;
  };
  const Case cases[] = {
      {"the target", {100, 0, 0}, true, 512, 384},
      {"right of the target", {100, -10, 0}, true, 512 + static_cast<int>(10 / (100 * TAN_H) * 512), 384},
      {"below the target", {100, 0, -10}, true, 512, 384 + static_cast<int>(10 / (100 * TAN_V) * 384)},
      {"at the left edge", {100, 100 * TAN_H, 0}, true, 0, 384},
      {"at the right edge (x = width)", {100, -100 * TAN_H * 1.00001f, 0}, false, 0, 0},
      {"beyond the far plane", {9000, 0, 0}, false, 0, 0},
      {"behind the eye", {-100, 0, 0}, false, 0, 0},
      {"in the eye plane", {0, 5, 5}, false, 0, 0},
      {"the eye itself", {0, 0, 0}, false, 0, 0},
  };
  for (const Case& c : cases) {
    int32_t x = -1, y = -1;
    float depth = -1;
    EXPECT_EQ(camera.project_point(c.p, x, y, &depth), c.visible) << c.what;
    // For points that are not visible only the answer counts; the zeros in their rows are not
    // compared.
    if (!c.visible) continue;
    // One pixel of tolerance leaves room for rounding at a pixel's edge.
    EXPECT_NEAR(x, c.x, 1) << c.what;
    EXPECT_NEAR(y, c.y, 1) << c.what;
    EXPECT_GE(depth, 0.0f);
    EXPECT_LT(depth, 1.0f);
  }
  // Fault: the far-plane point's answer was not checked. Depth 1.0 is the far plane (8193 units
  // ahead), and a point there is not visible, on the axis or off it; one inside it is.
  const Case far_cases[] = {
      {"on the far plane", {8193, 0, 0}, false, 0, 0},
      {"on the far plane, off the axis", {8193, 1000, -700}, false, 0, 0},
      {"inside the far plane", {8000, 0, 0}, true, 512, 384},
  };
  for (const Case& c : far_cases) {
    int32_t x = -1, y = -1;
    float depth = -1;
    EXPECT_EQ(camera.project_point(c.p, x, y, &depth), c.visible) << c.what;
    // Depth is far from linear: at 8000 units it is 8193 / 8192 * (1 - 1 / 8000), about 0.999997.
    // The visible point is therefore within the tolerance too, and only the strict comparison
    // below tells it from the far plane. The depth is expected even where the answer is no.
    EXPECT_NEAR(depth, 1.0f, 1e-5f) << c.what;
    if (c.visible) {
      EXPECT_LT(depth, 1.0f) << c.what;
    }
  }
}

TEST_F(CameraTest, ScreenAndViewportRectangles) {
  // A viewport away from the screen's corner, so that a forgotten offset shows. Its edges are
  // inclusive: 299 - 100 + 1 = 200 columns and 149 - 50 + 1 = 100 rows.
  camera.set_viewport(nullptr, nullptr, 100, 50, 299, 149);
  EXPECT_EQ(camera.width, 200);
  EXPECT_EQ(camera.height, 100);
  struct Case {
    int x, y;
    bool inside;
    int vx, vy;
  };
  const Case cases[] = {{100, 50, true, 0, 0},
                        {299, 149, true, 199, 99},
                        {99, 50, false, -1, 0},
                        {300, 60, false, 200, 10},
                        {150, 150, false, 50, 100}};
  for (const Case& c : cases) {
    int32_t vx, vy;
    // The converted position is written even for a point outside, so (99, 50) gives (-1, 0) along
    // with the answer no.
    EXPECT_EQ(camera.screen_to_viewport(c.x, c.y, vx, vy), c.inside) << c.x << "," << c.y;
    EXPECT_EQ(vx, c.vx);
    EXPECT_EQ(vy, c.vy);
    int32_t x, y;
    // The way back must give the same answer and the original point, outside positions included.
    EXPECT_EQ(camera.viewport_to_screen(c.vx, c.vy, x, y), c.inside);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
  }
}

TEST_F(CameraTest, PlanesTakeOnlyPositiveValues) {
  // The values are the near plane, the perspective far plane and the orthographic one. Each is
  // judged by itself: a zero or negative value keeps the old setting, while the others are still
  // taken, as the second call shows.
  camera.set_planes(0.0f, -5.0f, 0.0f);
  EXPECT_EQ(camera.near_plane, 1.0f);
  EXPECT_EQ(camera.far_perspective, 8193.0f);
  EXPECT_EQ(camera.far_orthographic, 16385.0f);
  camera.set_planes(4.0f, 0.0f, 100.0f);
  EXPECT_EQ(camera.near_plane, 4.0f);
  EXPECT_EQ(camera.far_perspective, 8193.0f);
  EXPECT_EQ(camera.far_orthographic, 100.0f);
}

TEST_F(CameraTest, ClampingAViewToTheLimits) {
  // The limits are the lowest x and y, the highest x and y, then the lowest and highest z of the
  // target.
  camera.set_limits(-100, -100, 100, 100, 0, 50);
  struct Case {
    const char* what;
    int projection;
    D3DVECTOR target;
    float pitch, roll;
    // The answer is 1 for a view that is fine as it stands, 2 for one that was corrected and 0 for
    // one that is refused. With clamp at 0 a target outside is refused and left as it was.
    int clamp, want;
    D3DVECTOR after;
  };
  // Only the target is clamped. A roll of 0.01, a pitch of 1.58 (90.5 degrees) or a projection of
  // 2 is refused even with clamping on; the pitch 1.5707 is just under 90 degrees and passes.
  const Case cases[] = {
      {"orthographic inside", 1, {0, 0, 10}, 0.5f, 0.0f, 0, 1, {0, 0, 10}},
      {"roll of 0.01", 1, {0, 0, 10}, 0.0f, 0.01f, 1, 0, {0, 0, 10}},
      {"pitch beyond 90.1 degrees", 0, {0, 0, 10}, 1.58f, 0.0f, 1, 0, {0, 0, 10}},
      {"pitch of 90 degrees", 0, {0, 0, 10}, 1.5707f, 0.0f, 1, 1, {0, 0, 10}},
      {"outside, not clamped", 0, {150, 0, 10}, 0.0f, 0.0f, 0, 0, {150, 0, 10}},
      {"outside, clamped", 0, {150, -300, 60}, 0.0f, 0.0f, 1, 2, {100, -100, 50}},
      {"unknown projection", 2, {0, 0, 10}, 0.0f, 0.0f, 1, 0, {0, 0, 10}},
  };
  for (const Case& c : cases) {
    CameraView v;
    v.projection = c.projection;
    v.target = c.target;
    v.pitch = c.pitch;
    v.roll = c.roll;
    EXPECT_EQ(camera.clamp_view(v, c.clamp), c.want) << c.what;
    // Compared with no tolerance: a refused view must keep its target, and a clamped one must land
    // on the limits themselves, (150, -300, 60) becoming (100, -100, 50).
    expect_near(v.target, c.after, 0.0f, c.what);
  }
}

TEST_F(CameraTest, DepthAndTheDistanceLimit) {
  // The distance is measured from the near plane at x = 1, not from the eye: 201 - 1 = 200. The 7
  // units aside do not count.
  EXPECT_NEAR(camera.plane_distance(D3DVECTOR{201, 7, 7}), 200.0f, 1e-3f);
  camera.distance_limit = 300.0f;
  // The sphere's nearest point decides, not its centre. At 305 with radius 10 it begins at 295 and
  // passes. Both spheres below begin at 301, which is 300 past the near plane, and neither passes.
  EXPECT_TRUE(camera.sphere_before_limit(sphere(305, 0, 0, 10)));
  EXPECT_FALSE(camera.sphere_before_limit(sphere(311, 0, 0, 10)));
  EXPECT_FALSE(camera.sphere_before_limit(sphere(351, 0, 0, 50)));
  // A box counts as the sphere around it.
  EXPECT_TRUE(camera.box_before_limit(box({300, -10, -10}, {320, 10, 10})));
  EXPECT_FALSE(camera.box_before_limit(box({330, -1, -1}, {340, 1, 1})));
}

TEST_F(CameraTest, ScreenRaysRunFromTheNearToTheFarPlane) {
  Segment s;
  // The middle pixel lies on the view's axis, so the ray follows the X axis from the near plane to
  // the far one.
  camera.screen_ray(512, 384, s);
  expect_near(s.start, {1, 0, 0}, 1e-4f, "centre start");
  expect_near(s.end, {8193, 0, 0}, 0.05f, "centre end");
  camera.screen_ray(0, 0, s);
  expect_near(s.start, {1, TAN_H, TAN_V}, 1e-4f, "corner start");
  CameraView v = camera.current_view();
  v.projection = 1;
  camera.set_view(v);
  // An orthographic ray runs parallel to the axis. Column 0 is half the width, 512 units, to the
  // left, and y stays 512 all the way to the orthographic far plane.
  camera.screen_ray(0, 384, s);
  expect_near(s.start, {1, 512, 0}, 1e-3f, "orthographic start");
  expect_near(s.end, {16385, 512, 0}, 0.05f, "orthographic end");
}

// The scene selects the walls that the camera sees, and the camera's occlusion tests then use
// them. cull_anti_portals is run after each change that its count is to reflect.
TEST_F(CameraTest, AntiPortalsOccludeWhatLiesBehindThem) {
  Scene scene;
  camera.set_scene(&scene);
  const int i = scene.add_anti_portal();
  SceneAntiPortal& ap = scene.anti_portal(i);
  // A 100 x 100 wall across the view 300 units ahead.
  ap.head.corners[0] = {300, 50, 50};
  ap.head.corners[1] = {300, -50, 50};
  ap.head.corners[2] = {300, -50, -50};
  ap.head.corners[3] = {300, 50, -50};
  scene.cull_anti_portals(camera);
  ASSERT_EQ(scene.visible_anti_portal_count(), 1);
  EXPECT_GE(scene.anti_portal(0).plane_count, 1);
  struct Case {
    const char* what;
    Sphere s;
    bool clipped;
  };
  // Seen from the eye, the wall's half width of 50 at 300 units becomes 100 at 600. The sphere at
  // y = 95 with radius 20 reaches 115 and sticks out, so it is not hidden.
  const Case cases[] = {
      {"behind the middle", sphere(600, 0, 0, 10), true},
      {"in front of it", sphere(200, 0, 0, 10), false},
      {"behind, beside it", sphere(600, 200, 0, 10), false},
      {"behind, across its edge", sphere(600, 95, 0, 20), false},
  };
  for (const Case& c : cases) EXPECT_EQ(camera.sphere_clipped(c.s, 0.0f), c.clipped) << c.what;
  EXPECT_TRUE(camera.box_occluded(box({500, -10, -10}, {520, 10, 10})));
  // The box reaches from 250 to 320, through the wall at 300, and so is partly in front of it.
  EXPECT_FALSE(camera.box_occluded(box({250, -10, -10}, {320, 10, 10})));
  // A wall entirely outside the view occludes nothing.
  ap.head.corners[0] = {-300, 50, 50};
  ap.head.corners[1] = {-300, -50, 50};
  ap.head.corners[2] = {-300, -50, -50};
  ap.head.corners[3] = {-300, 50, -50};
  scene.cull_anti_portals(camera);
  EXPECT_EQ(scene.visible_anti_portal_count(), 0);
  // Switched off: none.
  scene.set_anti_portals_enabled(0);
  scene.cull_anti_portals(camera);
  EXPECT_EQ(scene.visible_anti_portal_count(), 0);
  EXPECT_FALSE(camera.sphere_clipped(sphere(600, 0, 0, 10), 0.0f));
  // The wall ahead again: switched off it culls nothing, switched on it does.
  ap.head.corners[0] = {300, 50, 50};
  ap.head.corners[1] = {300, -50, 50};
  ap.head.corners[2] = {300, -50, -50};
  ap.head.corners[3] = {300, 50, -50};
  // The wall is put to the camera directly, without another run of cull_anti_portals, so the
  // scene's switch itself has to be honoured here.
  EXPECT_FALSE(camera.cull_by_anti_portal(ap));
  scene.set_anti_portals_enabled(1);
  EXPECT_TRUE(camera.cull_by_anti_portal(ap));
}

// Two forms of each plane are kept, one for fixed-function drawing and one for vertex shaders.
// They reach the device only through apply_device_clip_planes, and only when something has
// changed.
TEST_F(CameraTest, DeviceClipPlanesAreSentOncePerForm) {
  const D3DXPLANE ff{1, 0, 0, 0}, sh{0, 1, 0, 0};
  camera.apply_clip_planes(1, 1, ff, sh);
  camera.apply_clip_planes(7, 1, ff, sh);  // no such plane
  // Cleared after the planes are set, so the log shows just what the sending itself does.
  gpu_recorder.log.clear();
  // The enable state is a bit mask: plane 1 alone gives 1 << 1 = 2. Plane 7 must leave no trace in
  // it.
  camera.apply_device_clip_planes();
  EXPECT_EQ(gpu_recorder.log,
            (std::vector<std::string>{"SetClipPlane 1",
                                      "SetRenderState " + std::to_string(D3DRS_CLIPPLANEENABLE) + " 2"}));
  float got[4];
  dev()->get_clip_plane(1, got);
  EXPECT_EQ(got[0], 1.0f);
  gpu_recorder.log.clear();
  // Nothing has changed since the last call, so no call may reach the device.
  camera.apply_device_clip_planes();
  EXPECT_TRUE(gpu_recorder.log.empty());
  // While a vertex shader is in use the shader form is sent.
  render_device.shader_active = 1;
  camera.apply_device_clip_planes();
  dev()->get_clip_plane(1, got);
  EXPECT_EQ(got[1], 1.0f);
  // The render device is shared state, so the flag is put back before the test goes on.
  render_device.shader_active = 0;
  gpu_recorder.log.clear();
  camera.disable_device_clip_planes();
  // The second call finds the planes already off and must add nothing to the log.
  camera.disable_device_clip_planes();
  EXPECT_EQ(gpu_recorder.log,
            (std::vector<std::string>{"SetRenderState " + std::to_string(D3DRS_CLIPPLANEENABLE) + " 0"}));
}

TEST_F(CameraTest, FogSettingsAndFlags) {
  Scene scene;
  // The top of these bounds, 40, is what the height fog must take over as high_z; the scene is
  // therefore set on the camera before set_height_fog is called.
  scene.bounds = box({0, 0, 0}, {100, 100, 40});
  camera.set_scene(&scene);
  // The arguments are red, green, blue and alpha, but the packed colour has alpha at the top:
  // 0x44112233. One call sets the colour of both the plain and the height fog.
  camera.set_fog_colour(0x11, 0x22, 0x33, 0x44);
  EXPECT_EQ(camera.get_fog_colour(), 0x44112233u);
  EXPECT_EQ(camera.get_fog()->colour(), 0x44112233u);
  EXPECT_EQ(camera.get_fog()->height_colour, 0x44112233u);
  camera.set_fog_range(5.0f, 50.0f);
  EXPECT_EQ(camera.get_fog()->start, 5.0f);
  EXPECT_EQ(camera.get_fog()->end, 50.0f);
  camera.set_height_fog(0.5f, 30.0f, 10.0f);
  EXPECT_EQ(camera.get_fog()->top, 30.0f);
  EXPECT_EQ(camera.get_fog()->bottom, 10.0f);
  EXPECT_EQ(camera.get_fog()->high_z, 40.0f);
  struct Case {
    int on, mode, flag2;
    uint32_t flags;
  };
  // The mode counts only while fog is on; flag2 adds 0x20 either way. Mode 8 with flag2 gives 8 |
  // 0x20 = 0x28, and the same flag with fog off gives 0x20 alone.
  const Case cases[] = {{0, 2, 0, 0}, {1, 2, 0, 2}, {1, 8, 1, 0x28}, {0, 4, 1, 0x20}, {1, 4, 0, 4}};
  for (const Case& c : cases) {
    camera.set_fog_enabled(c.on);
    camera.set_fog_mode(c.mode);
    camera.set_fog_flag2(c.flag2);
    EXPECT_EQ(camera.fog_flags(), c.flags) << c.on << " " << c.mode << " " << c.flag2;
  }
}

TEST_F(CameraTest, FogIsAppliedOnlyToDrawsThatAskForIt) {
  // The device is said to have vertex fog, so the answers below turn on the flags alone.
  render_device.caps.raster_caps = D3DPRASTERCAPS_FOGVERTEX;
  camera.set_fog_enabled(1);
  camera.set_fog_mode(2);
  // applied_flags is the draw's side of the agreement and fog_flags the camera's; fog goes on only
  // where both hold the same kind. Render-state fog needs no texture stage, hence the -1.
  render_device.applied_flags = 2;
  camera.apply_fog(-1);
  EXPECT_EQ(camera.get_fog()->on, 1);
  render_device.applied_flags = 0;
  camera.apply_fog(-1);
  EXPECT_EQ(camera.get_fog()->on, 0);
  // Now the draw asks again, but the camera's fog is off, so the result is the same as when the
  // draw did not ask.
  camera.set_fog_enabled(0);
  render_device.applied_flags = 2;
  camera.apply_fog(-1);
  EXPECT_EQ(camera.get_fog()->on, 0);
}

// Range fog (4) and height fog (8) reach the fog object like render-state fog (2): with a device
// that has them their texture is bound to the stage, without them the stage is switched off.
TEST_F(CameraTest, EveryFogKindTheDrawAsksForIsApplied) {
  constexpr uint32_t PERSPECTIVE = 0x1;
  // What a case left behind, read from the fog object and from stage 1 after the call.
  enum Result { NOTHING, RENDER_STATE, RANGE_TEXTURE, HEIGHT_TEXTURE, STAGE_OFF };
  struct Case {
    int32_t mode;
    uint32_t applied;
    bool capable;
    Result result;
  } cases[] = {
      {2, 2, true, RENDER_STATE},
      {4, 4, true, RANGE_TEXTURE},
      {8, 8, true, HEIGHT_TEXTURE},
      {4, 4, false, STAGE_OFF},
      {8, 8 | 0x20, false, STAGE_OFF},
      // A draw that did not ask for the camera's kind gets none.
      {4, 2, true, NOTHING},
      {8, 4, true, NOTHING},
      {2, 8, true, NOTHING},
  };
  Fog* fog = camera.get_fog();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " / " + std::to_string(c.applied) +
                 (c.capable ? "" : " / incapable"));
    // All capabilities are granted or withheld together, so an incapable device lacks whatever a
    // fog kind might need.
    render_device.caps.raster_caps = c.capable ? static_cast<uint32_t>(D3DPRASTERCAPS_FOGVERTEX) : 0u;
    render_device.caps.vertex_shader_version = c.capable ? 0x101u : 0u;
    render_device.caps.texture_caps = c.capable ? PERSPECTIVE : 0u;
    camera.set_fog_enabled(1);
    camera.set_fog_mode(c.mode);
    // Fog off, no texture and MODULATE are the known start of each case; without this the result
    // of the case before could pass for this one's.
    fog->disable();
    render_device.applied_flags = c.applied;
    dev()->set_texture(1, nullptr);
    dev()->set_texture_stage_state(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    camera.apply_fog(1);
    GpuBaseTexture* bound = nullptr;
    dev()->get_texture(1, &bound);
    // get_texture hands out a reference of its own, which is given back at once. The pointer is
    // afterwards only compared, not read through.
    if (bound) bound->release();
    uint32_t colour_op = 0;
    dev()->get_texture_stage_state(1, D3DTSS_COLOROP, &colour_op);
    // A null binding is ruled out before the comparisons, since a fog texture that was not made
    // could be null too and would seem to match. With MODULATE still in place and no texture,
    // nothing was done.
    const Result result = fog->on                                 ? RENDER_STATE
                          : bound && bound == fog->range_texture  ? RANGE_TEXTURE
                          : bound && bound == fog->height_texture ? HEIGHT_TEXTURE
                          : colour_op == D3DTOP_DISABLE           ? STAGE_OFF
                                                                  : NOTHING;
    EXPECT_EQ(result, c.result);
  }
}

TEST_F(CameraTest, CanRenderNeedsEverythingInPlace) {
  Scene scene;
  Surface target, depth;
  target.surface_width = depth.surface_width = 1024;
  target.surface_height = depth.surface_height = 768;
  // The fixture gives the camera neither a scene nor surfaces, so drawing is refused at first.
  EXPECT_FALSE(camera.can_render());
  camera.set_scene(&scene);
  camera.set_viewport(&target, &depth, 0, 0, 1023, 767);
  EXPECT_TRUE(camera.can_render());
  // Column 1024 is one past the last column of a surface 1024 wide; the edge is inclusive, so the
  // rectangle does not fit. A left edge of -1 fails on the other side.
  camera.set_viewport(nullptr, nullptr, 0, 0, 1024, 767);
  EXPECT_FALSE(camera.can_render());
  camera.set_viewport(nullptr, nullptr, -1, 0, 1023, 767);
  EXPECT_FALSE(camera.can_render());
  camera.set_viewport(nullptr, nullptr, 0, 0, 1023, 767);
  dev()->simulate_device_loss();
  EXPECT_FALSE(camera.can_render());
}

}  // namespace
