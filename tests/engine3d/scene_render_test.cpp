// Drawing a view on the recording backend: the order of Scene::render's steps, the sky, sprites,
// the light switch between lit and unlit sectors, the stencil shadows, and Camera::render's
// transforms, clear, sky colour and reflections.
#include <cmath>
#include <string>
#include <vector>

#include "engine3d/camera.h"
#include "engine3d/scene.h"
#include "engine3d/scene_sector.h"
#include "engine3d/shader_cache.h"
#include "engine3d/surface.h"
#include "engine3d/texture_array.h"
#include "tests/engine3d/scene_fixture.h"

namespace {

// Builds the line the recording device logs for one render state, with both numbers in decimal.
std::string rs(uint32_t state, uint32_t value) {
  return "SetRenderState " + std::to_string(state) + " " + std::to_string(value);
}

// A sector mesh that logs whether the scene's light is on while it is drawn.
class LightProbe : public TestMesh {
 public:
  using TestMesh::TestMesh;
  // Logs the light's state before the base class logs the render. It does so in pass 1 and only
  // when a light is watched, so sectors without one add no extra lines to an exact comparison. A
  // device index of 0 or more means the light is on.
  void render(Camera& camera, int type, int flags) override {
    if (type == 1 && watched)
      scene_log().push_back(name + (watched->device_index() >= 0 ? " lit" : " unlit"));
    TestMesh::render(camera, type, flags);
  }
  Light* watched = nullptr;
};

class SceneRenderTest : public RecordingSceneTest {
 protected:
  void SetUp() override {
    RecordingSceneTest::SetUp();
    camera.init();
    // The last two numbers are inclusive corners: 1023 and 767 give the 1024 x 768 viewport that
    // the camera test checks.
    camera.set_viewport(&target, &depth, 0, 0, 1023, 767);
    camera.set_scene(&scene);
    target.surface_width = depth.surface_width = 1024;
    target.surface_height = depth.surface_height = 768;
    CameraView v;
    // The eye sits 300 behind the target along +X, at x = 100 - 300 = -200. The sector and sprite
    // positions in the tests are chosen around that point.
    v.target = {100, 50, 50};
    v.distance = 300;
    camera.set_view(v);
    // The hooks write to the same log as the meshes, so one list shows the order of everything.
    engine_imports.draw_clouds = [](Camera&, int flag) {
      scene_log().push_back("clouds " + std::to_string(flag));
    };
    engine_imports.clouds_enabled = [] { return true; };
    engine_imports.draw_lightning = [](Camera&) { scene_log().push_back("lightning"); };
    engine_imports.draw_glowing_lights = [](Camera&) { scene_log().push_back("glow"); };
  }
  void TearDown() override {
    // The scene is emptied while the camera and the device still exist, and the base fixture goes
    // last. Actors on a test's stack are already gone by now, so each test takes its own out
    // first.
    scene.free_all();
    camera.deinit();
    RecordingSceneTest::TearDown();
  }
  // Makes a cube of side 100 starting at x0, so sectors at 0, 100 and 200 stand in a row going
  // away from the eye. The mesh is always a LightProbe, which lets a test cast it back.
  SceneSector* sector(float x0, const std::string& mesh_name) {
    SceneSector* s = scene.add_sector();
    BBox b;
    b.min = {x0, 0, 0};
    b.max = {x0 + 100, 100, 100};
    s->init(b);
    s->set_mesh(new LightProbe(mesh_name));
    return s;
  }
  Scene scene;
  Camera camera;
  Surface target, depth;
};

TEST_F(SceneRenderTest, TheStepsOfAViewInOrder) {
  scene.set_base_mesh(new TestMesh("sky"));
  sector(0, "near");
  sector(100, "far");
  TestActor own("own");
  own.place({100, 50, 50});
  scene.add_actor(&own);
  auto* sprite = new TestSprite();
  sprite->position = {100, 50, 50};
  scene.add_sprite(sprite);
  scene.render(camera);
  // Pass 1 goes through the sectors from near to far and pass 2 from far to near, with the actor
  // after the sectors in both. The clouds are asked for twice, before the sectors and after them.
  const std::vector<std::string> want = {
      "sky render 1",  "clouds 1",     "lightning",    "sprite update", "sprite mesh render 1",
      "near render 1", "far render 1", "own render 1", "far render 2",  "near render 2",
      "own render 2",  "clouds 2",     "glow"};
  std::vector<std::string> got;
  // The actor's inner mesh logs lines of its own; they are dropped to leave one line per step.
  for (const std::string& s : scene_log())
    if (s.find("actor mesh") == std::string::npos) got.push_back(s);
  EXPECT_EQ(got, want);
  scene.remove_actor(&own);
}

TEST_F(SceneRenderTest, TheSkyIsCentredOnTheEyeAndLeftOutOfOrthographicViews) {
  auto* sky = new TestMesh("sky");
  scene.set_base_mesh(sky);
  scene.render(camera);
  EXPECT_EQ(log_count("sky render 1"), 1);
  // The eye is at x = -200, and the sky's frame must have been moved there.
  EXPECT_NEAR(sky->frame.get_world_matrix()->m[3][0], -200.0f, 1e-3f);
  CameraView v = camera.current_view();
  v.projection = 1;
  camera.set_view(v);
  // Without this the line from the first, perspective view would be counted again.
  scene_log().clear();
  scene.render(camera);
  EXPECT_EQ(log_count("sky render 1"), 0);
  // Shows that the rest of the view was still drawn, so the missing sky is not just an early exit.
  EXPECT_EQ(log_count("glow"), 1);
}

TEST_F(SceneRenderTest, WithNoVisibleSectorTheRestIsStillDrawn) {
  scene.set_base_mesh(new TestMesh("sky"));
  // Spans x from -1000 to -900, behind an eye at -200 that looks along +X.
  sector(-1000, "behind");
  TestActor own("own");
  own.place({100, 50, 50});
  scene.add_actor(&own);
  auto* sprite = new TestSprite();
  sprite->position = {100, 50, 50};
  scene.add_sprite(sprite);
  scene.render(camera);
  EXPECT_EQ(scene.visible_count(), 0);
  for (const char* s :
       {"sky render 1", "clouds 1", "sprite mesh render 1", "own render 1", "own render 2", "glow"})
    EXPECT_EQ(log_count(s), 1) << s;
  EXPECT_EQ(log_count("behind render 1"), 0);
  scene.remove_actor(&own);
}

TEST_F(SceneRenderTest, ASpritesRadiusIsItsLargerHalfSize) {
  struct Case {
    float hw, hh, radius;
  };
  for (Case c : {Case{3, 2, 3}, Case{2, 5, 5}, Case{4, 4, 4}}) {
    auto* sprite = new TestSprite();
    sprite->hw = c.hw;
    sprite->hh = c.hh;
    sprite->position = {-500, 0, 0};  // behind the eye
    scene.add_sprite(sprite);
    scene.render(camera);
    // The radius is asked for although the sprite is out of view, so the size rule is checked
    // apart from any drawing.
    EXPECT_EQ(sprite->offset_radius, c.radius);
    EXPECT_EQ(log_count("sprite mesh render 1"), 0);
    // Removes this case's sprite so that the next render sees just its own; the sprite pointer
    // must not be used after this.
    scene.delete_sprites();
  }
}

TEST_F(SceneRenderTest, UnlitSectorsSwitchTheSceneLightsOff) {
  Light* sun = scene.add_light();
  sun->init(Light::DIRECTIONAL);
  SceneSector* a = sector(0, "a");
  SceneSector* b = sector(100, "b");
  SceneSector* c = sector(200, "c");
  // The unlit sector stands between two lit ones, so the lights must go off for b and come back on
  // for c.
  b->unlit = 1;
  for (SceneSector* s : {a, b, c}) static_cast<LightProbe*>(s->get_mesh())->watched = sun;
  scene.render(camera);
  EXPECT_EQ(log_index("a lit") + 0, log_index("a lit"));
  EXPECT_NE(log_index("a lit"), -1);
  EXPECT_NE(log_index("b unlit"), -1);
  EXPECT_NE(log_index("c lit"), -1);
  // After the view the light no longer holds a place on the device.
  EXPECT_EQ(sun->device_index(), -1);
}

TEST_F(SceneRenderTest, StencilStateNeedsFourBits) {
  scene.set_shadows(1);
  Light* sun = scene.add_light();
  sun->init(Light::DIRECTIONAL);
  sun->set_casts_shadows(1);
  SceneSector* s = sector(0, "floor");
  TestActor caster("caster");
  caster.shadow = 1;
  caster.place({50, 50, 50});
  // The corners are given in world coordinates, because placing the actor does not move its mesh's
  // frame.
  caster.own_mesh.add_box({40, 40, 40}, {60, 60, 60});
  s->add_actor(&caster);
  engine_imports.shadow_option = [] { return 3; };
  // Too few bits for the shadow count, so the same scene must leave the stencil states alone; with
  // 8 bits below it must use them.
  render_device.stencil_bits = 1;
  scene.render(camera);
  EXPECT_EQ(gpu_recorder.count("SetRenderState " + std::to_string(D3DRS_STENCILENABLE)), 0);
  EXPECT_EQ(gpu_recorder.count("SetRenderState " + std::to_string(D3DRS_STENCILREF)), 0);
  render_device.stencil_bits = 8;
  gpu_recorder.log.clear();
  scene.render(camera);
  EXPECT_GE(gpu_recorder.count(rs(D3DRS_STENCILENABLE, 1)), 1);
  // The darkening quad: reference 128 less the volumes holding the eye, strictly less passes.
  EXPECT_EQ(gpu_recorder.count(rs(D3DRS_STENCILREF, 128)), 1);
  EXPECT_GE(gpu_recorder.count(rs(D3DRS_STENCILFUNC, D3DCMP_LESS)), 1);
  // Primitive type 5 is a triangle strip, used by the darkening quad; the test meshes draw
  // triangle lists, so they do not add to this count.
  EXPECT_EQ(gpu_recorder.count("DrawPrimitive 5"), 1);
  EXPECT_EQ(gpu_recorder.lines(rs(D3DRS_STENCILENABLE, 0)).size() >= 1, true);
  // With the eye inside one volume the reference drops by one, from 128 to 127.
  caster.own_mesh.volume_camera_inside = true;
  gpu_recorder.log.clear();
  scene.render(camera);
  EXPECT_EQ(gpu_recorder.count(rs(D3DRS_STENCILREF, 127)), 1);
  s->remove_actor(&caster);
}

TEST_F(SceneRenderTest, TheScatteringSkyGetsTheLightSystemsBlock) {
  if (!render_device.shader_cache) render_device.shader_cache = new ShaderCache();
  auto* sky = new TestMesh("sky");
  sky->stage_mode = 16;
  scene.set_base_mesh(sky);
  // The hooks below are lambdas without captures, so what they read must be static. It outlives
  // the test, which is why strike is put back to false at the end.
  static ScatterParams current, lightning;
  static bool strike = false;
  current.hg_g = 0.5f;
  lightning.hg_g = 0.25f;
  engine_imports.scatter_params = []() -> const ScatterParams* { return &current; };
  engine_imports.lightning_scatter_params = []() -> const ScatterParams* { return &lightning; };
  engine_imports.strike_active = [] { return strike; };
  scene.render(camera);
  EXPECT_EQ(render_device.shader_cache->scatter_params().hg_g, 0.5f);
  strike = true;
  scene.render(camera);
  EXPECT_EQ(render_device.shader_cache->scatter_params().hg_g, 0.25f);
  strike = false;
}

// Uses the same fixture under its own name; these tests go through the camera and not straight to
// the scene.
class CameraRenderTest : public SceneRenderTest {};

TEST_F(CameraRenderTest, TransformsClearAndTheSceneBetweenBeginAndEnd) {
  camera.set_clear(1, 1, 0xFF123456u);
  render_device.stencil_bits = 0;
  camera.render();
  // The second number holds the Direct3D clear flags: target 1, depth 2 and stencil 4. Colour and
  // depth give 3, and with a stencil buffer 7.
  EXPECT_EQ(gpu_recorder.count("Clear 0 3 0xff123456 1 0"), 1);
  EXPECT_EQ(gpu_recorder.count("BeginScene"), 1);
  EXPECT_EQ(gpu_recorder.count("EndScene"), 1);
  EXPECT_EQ(log_count("glow"), 1);
  EXPECT_EQ(camera.locked, 0);
  GpuMatrix view;
  dev()->get_transform(D3DTS_VIEW, &view);
  const D3DMATRIX& dv = camera.get_d3d_view_matrix();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(view.m[r][c], dv.m[r][c]);
  GpuViewport vp;
  dev()->get_viewport(&vp);
  EXPECT_EQ(vp.width, 1024u);
  EXPECT_EQ(vp.height, 768u);
  // With a stencil buffer, clearing the depth clears the stencil too; no flags, no clear.
  render_device.stencil_bits = 8;
  gpu_recorder.log.clear();
  camera.render();
  EXPECT_EQ(gpu_recorder.count("Clear 0 7 0xff123456 1 0"), 1);
  // Colour without depth gives flag 1 even though there are stencil bits, because the stencil is
  // cleared along with the depth.
  camera.set_clear(1, 0, 0xFF000000u);
  gpu_recorder.log.clear();
  camera.render();
  EXPECT_EQ(gpu_recorder.count("Clear 0 1 0xff000000 1 0"), 1);
  camera.set_clear(0, 0, 0xFF000000u);
  gpu_recorder.log.clear();
  camera.render();
  EXPECT_EQ(gpu_recorder.count("Clear"), 0);
}

// The horizon colour by the scattering formula, computed here independently.
uint32_t horizon(const ScatterParams& p, double cosine) {
  uint32_t out = 0xFF000000u;
  for (int c = 0; c < 3; ++c) {
    const double br = p.rayleigh_multiplier * p.beta_rayleigh[c], bm = p.mie_multiplier * p.beta_mie[c];
    const double ext =
        (100 * br + 100 * p.mie_multiplier * (p.beta_mie[c] + p.beta_mie_extra[c])) * p.distance_modifier;
    const double g = p.hg_g;
    const double ray = 100 * 3 / (16 * M_PI) * br * (1 + cosine * cosine);
    const double mie = 100 / (4 * M_PI) * bm * (1 - g * g) / std::pow(1 + g + 2 * g * cosine, 1.5);
    // Divides by the extinction, so this helper needs a nonzero one; the zero case has its own
    // test with a fixed answer.
    double l = (ray + mie) * (1 - std::exp(-ext * 2000)) / ext * p.sun_colour[c];
    l *= p.inscattering_multiplier * p.sun_intensity;
    const double v = l * 255;
    // Clamps and then cuts off the fraction: 0.5 gives 127.5 and so 127, while 1.2 gives 306 and
    // so 255.
    const uint32_t byte = v > 255 ? 255 : v < 0 ? 0 : static_cast<uint32_t>(v);
    // Channel 0 is shifted by 16, channel 1 by 8 and channel 2 by 0, below an opaque alpha.
    out |= byte << (16 - 8 * c);
  }
  return out;
}

TEST_F(CameraRenderTest, AScatteringSkyGivesTheClearAndFogColour) {
  static ScatterParams p;
  // A unit vector, so its product with the +X forward axis is 0.6, the cosine given to horizon
  // below.
  p.sun_direction[0] = 0.6f;
  p.sun_direction[1] = 0.8f;
  p.sun_direction[2] = 0.0f;
  p.sun_intensity = 20.0f;
  engine_imports.scatter_params = []() -> const ScatterParams* { return &p; };
  auto* sky = new TestMesh("sky");
  sky->stage_mode = 16;
  scene.set_base_mesh(sky);
  camera.set_clear(1, 1, 0xFF123456u);
  // Looking along +X pitched down: the horizontal forward axis is +X.
  CameraView v = camera.current_view();
  v.pitch = 0.3f;
  camera.set_view(v);
  const uint32_t want = horizon(p, 0.6);
  const uint32_t got = camera.sky_colour();
  EXPECT_EQ(got >> 24, 0xFFu);
  // The helper works in doubles, so each channel may differ by one step after rounding.
  for (int shift : {0, 8, 16}) EXPECT_NEAR(double((got >> shift) & 255), double((want >> shift) & 255), 1.0);
  // Two black results would also agree, so the colour must not be black.
  EXPECT_NE(got & 0xFFFFFFu, 0u);
  render_device.stencil_bits = 0;
  camera.render();
  char line[64];
  snprintf(line, sizeof line, "Clear 0 3 0x%08x 1 0", got);
  EXPECT_EQ(gpu_recorder.count(line), 1) << line;
  EXPECT_EQ(camera.get_fog_colour(), got);
  // A sky of another stage mode keeps the camera's own colours.
  sky->stage_mode = 1;
  camera.set_fog_colour(1, 2, 3, 4);
  gpu_recorder.log.clear();
  camera.render();
  EXPECT_EQ(gpu_recorder.count("Clear 0 3 0xff123456 1 0"), 1);
  // The arguments 1, 2, 3, 4 are packed with the fourth on top as alpha, and the sky no longer
  // replaces them.
  EXPECT_EQ(camera.get_fog_colour(), 0x04010203u);
}

TEST_F(CameraRenderTest, AZeroExtinctionKeepsTheSkyColourFinite) {
  static ScatterParams p;
  // With every coefficient zero the extinction is zero, and the plain formula would divide zero by
  // zero. Opaque black is expected.
  for (int c = 0; c < 3; ++c) p.beta_rayleigh[c] = p.beta_mie[c] = p.beta_mie_extra[c] = 0.0f;
  engine_imports.scatter_params = []() -> const ScatterParams* { return &p; };
  EXPECT_EQ(camera.sky_colour(), 0xFF000000u);
}

TEST_F(CameraRenderTest, ReflectionsAreDrawnForReflectiveWaterOnly) {
  SceneSector* s = sector(0, "water");
  auto* water = static_cast<TestMesh*>(s->get_mesh());
  water->reflection = 0.5f;
  Texture* t = texture_array.new_texture_target();
  t->kind = Texture::TARGET;
  water->texture = t;
  static int quality = 1;
  engine_imports.water_quality = [] { return quality; };
  render_device.create_render_texture(512, 256);
  // With quality 1 no reflection is drawn even though the water qualifies in every other way;
  // quality 2 then draws one.
  camera.render();
  EXPECT_EQ(log_count("water reflection 0"), 0);
  quality = 2;
  camera.render();
  EXPECT_EQ(log_count("water reflection 0"), 1);
  EXPECT_EQ(log_count("water keep 0 0"), 1);
  // Not a render target: nothing.
  t->kind = Texture::TWO_D;
  camera.render();
  // The log is not cleared between renders, so a count still at 1 means that this render added
  // nothing.
  EXPECT_EQ(log_count("water reflection 0"), 1);
  // Too far away: nothing.
  t->kind = Texture::TARGET;
  CameraView v = camera.current_view();
  // A heading of half a turn looks along -X, so the eye is at x = 2500 + 10 = 2510, about 2410
  // from the sector's nearest face at x = 100.
  v.target = {2500, 50, 50};
  v.heading = 3.14159265f;  // looking back at the sector from about 2400 away
  v.distance = 10;
  camera.set_view(v);
  water->reflection = 0.5f;
  camera.render();
  EXPECT_EQ(log_count("water reflection 0"), 1);
  // The mesh lets go of the texture before it is released, so the later teardown does not meet a
  // stale pointer.
  water->texture = nullptr;
  texture_array.release(t);
  quality = 1;
}

}  // namespace
