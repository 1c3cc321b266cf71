// Texture projectors: the texture transform that maps the projected area onto 0..1, its rotation
// with the game clock, and references on the texture.
#include "engine3d/projector.h"

#include <cmath>

#include "engine3d/engine_imports.h"
#include "engine3d/texture.h"
#include "engine3d/texture_array.h"
#include "foundation/frame_clock.h"
#include "tests/engine3d/scene_fixture.h"

namespace {

constexpr float PI = 3.14159265358979f;

// The frame clock's game time.
uint32_t& clock_now = frame_clock.game_ms;

// Texture coordinates (u, v) of a camera-space point.
void uv(const D3DMATRIX& m, const D3DVECTOR& p, float& u, float& v) {
  u = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0];
  v = p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1];
}

class ProjectorTest : public RecordingSceneTest {
 protected:
  void SetUp() override {
    RecordingSceneTest::SetUp();
    clock_now = 0;
    // Straight down from 300 above (500, 500), a 200 x 100 area.
    p.position = {500, 500, 300};
    p.pitch = PI / 2;
    p.width = 200;
    p.height = 100;
    matrix_identity(camera_to_world);
  }
  Projector p;
  D3DMATRIX camera_to_world;
};

TEST_F(ProjectorTest, TheAreaBelowMapsOntoTheTexture) {
  D3DMATRIX m;
  p.update_matrix(camera_to_world, m);
  float u, v;
  uv(m, {500, 500, 0}, u, v);
  EXPECT_NEAR(u, 0.5f, 1e-5f);
  EXPECT_NEAR(v, 0.5f, 1e-5f);
  // Height does not matter to a straight-down orthographic projection.
  uv(m, {500, 500, 250}, u, v);
  EXPECT_NEAR(u, 0.5f, 1e-5f);
  // The projection's right axis (world -Y at heading 0) spans the width, its down axis (world -X
  // when looking straight down) the height.
  struct Case {
    D3DVECTOR p;
    float u, v;
  };
  const Case cases[] = {{{500, 400, 0}, 1.0f, 0.5f},
                        {{500, 600, 0}, 0.0f, 0.5f},
                        {{450, 500, 0}, 0.5f, 1.0f},
                        {{550, 500, 0}, 0.5f, 0.0f}};
  for (const Case& c : cases) {
    uv(m, c.p, u, v);
    EXPECT_NEAR(u, c.u, 1e-4f) << c.p.x << "," << c.p.y;
    EXPECT_NEAR(v, c.v, 1e-4f) << c.p.x << "," << c.p.y;
  }
}

TEST_F(ProjectorTest, WithoutRotationTheMatrixStaysTheSameEveryFrame) {
  D3DMATRIX a, b;
  p.update_matrix(camera_to_world, a);
  clock_now = 123456;
  p.update_matrix(camera_to_world, b);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(a.m[r][c], b.m[r][c]);
}

TEST_F(ProjectorTest, RotationFollowsTheGameClock) {
  // Half a turn per 1000 ms.
  p.rotation_speed = static_cast<float>(Projector::SPEED_PER_PERIOD / 2.0);
  struct Case {
    const char* what;
    uint32_t clock;
    float u;  // of the point that maps to u = 1 without rotation
  };
  const Case cases[] = {
      {"no time", 0, 1.0f},
      {"half a turn", 1000, 0.0f},
      {"a whole turn", 2000, 1.0f},
      {"three halves", 3000, 0.0f},
  };
  for (const Case& c : cases) {
    clock_now = c.clock;
    D3DMATRIX m;
    p.update_matrix(camera_to_world, m);
    float u, v;
    uv(m, {500, 400, 0}, u, v);
    EXPECT_NEAR(u, c.u, 1e-3f) << c.what;
    uv(m, {500, 500, 0}, u, v);
    EXPECT_NEAR(u, 0.5f, 1e-4f) << c.what;
  }
}

// An item's projector turns from the start of the item's state: at clock 4000 with a state that
// began at 3000 the angle is 1000 x speed; without the item's state, with the clock.
TEST_F(ProjectorTest, AnItemsProjectorTurnsFromTheStartOfTheItemsState) {
  p.rotation_speed = static_cast<float>(Projector::SPEED_PER_PERIOD / 2.0);  // half a turn per 1000 ms
  p.item = 3;
  static bool item_has_state = true;
  engine_imports.item_state_start = [](int32_t n, uint32_t& start) {
    if (n != 3 || !item_has_state) return false;
    start = 3000;
    return true;
  };
  const struct {
    const char* what;
    bool state;
    uint32_t clock;
    float u;  // of the point that maps to u = 1 without rotation
  } cases[] = {{"1000 ms into the state: half a turn", true, 4000, 0.0f},
               {"at the state's start", true, 3000, 1.0f},
               {"no state: two turns by the clock", false, 4000, 1.0f},
               {"no state: two and a half", false, 5000, 0.0f}};
  for (const auto& c : cases) {
    item_has_state = c.state;
    clock_now = c.clock;
    D3DMATRIX m;
    p.update_matrix(camera_to_world, m);
    float u, v;
    uv(m, {500, 400, 0}, u, v);
    EXPECT_NEAR(u, c.u, 1e-3f) << c.what;
  }
}

TEST_F(ProjectorTest, TheCameraSpaceIsTakenBackToTheWorldFirst) {
  D3DMATRIX shifted;
  matrix_translation(shifted, D3DVECTOR{100, 0, 0});
  D3DMATRIX m;
  p.update_matrix(shifted, m);
  float u, v;
  uv(m, {400, 500, 0}, u, v);  // camera space (400, ...) is world (500, ...)
  EXPECT_NEAR(u, 0.5f, 1e-5f);
  EXPECT_NEAR(v, 0.5f, 1e-5f);
}

TEST_F(ProjectorTest, ADisabledProjectorWritesNothing) {
  p.disabled = 1;
  D3DMATRIX m;
  for (auto& row : m.m)
    for (float& f : row) f = 42.0f;
  p.update_matrix(camera_to_world, m);
  EXPECT_EQ(m.m[2][3], 42.0f);
}

TEST_F(ProjectorTest, TheTextureIsReferencedWhileKept) {
  Texture* a = texture_array.new_texture_2d();
  Texture* b = texture_array.new_texture_2d();
  {
    Projector q;
    q.set_texture(a);
    EXPECT_EQ(a->ref_count, 2);
    q.set_texture(a);
    EXPECT_EQ(a->ref_count, 2);
    q.set_texture(b);
    EXPECT_EQ(a->ref_count, 1);
    EXPECT_EQ(b->ref_count, 2);
  }
  EXPECT_EQ(b->ref_count, 1);
  texture_array.release(a);
  texture_array.release(b);
}

}  // namespace
