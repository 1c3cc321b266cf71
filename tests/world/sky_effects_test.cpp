// Glow lights (distance fade, fading, the round-robin occlusion test), the lens flare's layout,
// lightning bolts with their gamma flashes, the indoor test and the rain kept around the hero.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "engine3d/camera.h"
#include "engine3d/engine_imports.h"
#include "engine3d/render_device.h"
#include "engine3d/scene.h"
#include "engine3d/scene_actor.h"
#include "engine3d/scene_sector.h"
#include "engine3d/scene_sprite.h"
#include "engine3d/vertex_records.h"
#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "models/actor.h"
#include "models/actor_def.h"
#include "models/plane.h"
#include "tests/models/gl_scene.h"
#include "tests/support/one_sector_scene.h"
#include "tests/support/test_imports.h"
#include "tests/support/test_support.h"
#include "world/cloud_layer.h"
#include "world/glowing_light_array.h"
#include "world/light_occlusion.h"
#include "world/particle_emitter_res.h"
#include "world/weather_settings.h"
#include "world/weather_system.h"
#include "world/world_imports.h"

namespace {

constexpr float PI = 3.14159265f;

// A sprite without a mesh: the glow lights only need one to exist.
class FakeSprite : public SceneSprite {
 public:
  void update(Camera&) override {}
  D3DVECTOR offset_position(Camera&, float) override { return {}; }
  SceneMesh* plane() override { return nullptr; }
  D3DVECTOR world_position() const override { return {}; }
  float half_width() const override { return 1.0f; }
  float half_height() const override { return 1.0f; }
  void destroy(int) override {}
};

// A camera at the origin looking along +X (the view's target is the eye).
class ViewCamera : public Camera {
 public:
  ViewCamera() {
    init();
    set_viewport(nullptr, nullptr, 0, 0, 1023, 767);
    CameraView v;
    v.target = D3DVECTOR{0, 0, 0};
    v.distance = 0.0f;
    set_view(v);
    update_projection();
  }
};

class SkyEffectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    use_test_imports();
    world_imports.create_effect_sprite = [](const SpriteDesc&) -> SceneSprite* { return new FakeSprite(); };
    glowing_light_array.init();
  }
  void TearDown() override {
    glowing_light_array.deinit();
    weather_system.reset(0);
    particle_emitter_res.deinit();
    use_test_imports();
  }
};

// A large actor (a keep, a tower) between the sun and the eye hides it by its own mesh, not by its
// sphere; a see-through pane of it does not.
TEST_F(SkyEffectsTest, ALargeActorsMeshHidesTheSunButNotThroughItsSeeThroughPane) {
  Scene scene;
  SceneSector* sector = one_sector_scene(scene, D3DVECTOR{-5000, -5000, -1000}, D3DVECTOR{5000, 5000, 1000});
  ViewCamera camera;
  const struct {
    uint32_t render_mode;
    D3DVECTOR sun;
    bool seen;
  } rows[] = {
      {0, {800, 0, 0}, false}, {0, {800, 280, 0}, false}, {0, {800, 700, 0}, true}, {1, {800, 0, 0}, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.render_mode << " " << r.sun.y);
    // A wall 600 wide at x = 400 facing the sun (the test runs from the sun to the eye at the
    // origin): its sphere reaches past its edge.
    PlaneActor keep(
        wall_plane(D3DVECTOR{400, 0, 0}, D3DVECTOR{0, 300, 0}, D3DVECTOR{0, 0, 300}, r.render_mode), sector);
    EXPECT_EQ(sun_point_seen(camera, &scene, r.sun), r.seen);
    keep.actor.deinit();
  }
  scene.free_all();
}

TEST_F(SkyEffectsTest, DistanceFadeTable) {
  const struct {
    float distance, fade;
  } rows[] = {{0, 1}, {1000, 1}, {1750, 0.5f}, {2499, 1.0f / 1500}, {2500, 0}, {2501, 0}, {9000, 0}};
  for (const auto& r : rows) EXPECT_NEAR(glow_distance_fade(r.distance), r.fade, 1e-5f) << r.distance;
}

// Three lights in range take the occlusion test in turn, one per tick; a free slot and a light out
// of range are passed over.
TEST_F(SkyEffectsTest, RoundRobinTestsOneLightInRangePerTick) {
  ViewCamera camera;
  const int a = glowing_light_array.add(1, 500, 0, 0, 0, 0, 0, 40, "glow2dlight");
  const int gone = glowing_light_array.add(1, 500, 10, 0, 0, 0, 0, 40, "glow2dlight");
  const int far = glowing_light_array.add(1, 3000, 0, 0, 0, 0, 0, 40, "glow2dlight");
  const int b = glowing_light_array.add(1, 600, 50, 0, 0, 0, 0, 40, "glow2dlight");
  const int c = glowing_light_array.add(1, 700, -50, 20, 0, 0, 0, 40, "glow2dlight");
  glowing_light_array.remove(gone);
  ASSERT_TRUE(glowing_light_array.is_free(gone));
  GlowLight* lights[] = {glowing_light_array[a], glowing_light_array[b], glowing_light_array[c]};
  const struct {
    int seen[3];
    int cursor;
  } rows[] = {{{1, 0, 0}, 2}, {{1, 1, 0}, 5}, {{1, 1, 1}, 1}, {{1, 1, 1}, 2}};
  uint32_t now = 1000;
  for (size_t t = 0; t < std::size(rows); ++t) {
    SCOPED_TRACE(t);
    now += 20;
    glowing_light_array.update(now, camera, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(lights[i]->seen, rows[t].seen[i]) << "light " << i;
    EXPECT_EQ(glowing_light_array.cursor, rows[t].cursor);
    EXPECT_EQ(glowing_light_array[far]->seen, 0);
  }
  // Seen lights rise at 0.007 per ms to their fade of 1 and stay there.
  for (int i = 0; i < 10; ++i) glowing_light_array.update(now += 33, camera, nullptr);
  for (GlowLight* g : lights) EXPECT_FLOAT_EQ(g->alpha, 1.0f);
  // The record freed earlier is reused.
  EXPECT_EQ(glowing_light_array.add(1, 0, 0, 0, 0, 0, 0, 10, "glow2dlight"), gone);
}

// Removing a light twice is refused (it used to pass without a word); the slot stays listed once.
TEST_F(SkyEffectsTest, RemovingALightTwiceIsRefused) {
  const int a = glowing_light_array.add(1, 0, 0, 0, 0, 0, 0, 10, "glow2dlight");
  glowing_light_array.remove(a);
  captured_boxes().clear();
  EXPECT_FATAL(glowing_light_array.remove(a), "GlowingLightArray[]");
  ASSERT_EQ(captured_boxes().size(), 1u);
  EXPECT_EQ(captured_boxes()[0].text, "GlowingLightArray[]\nRecord 1 is already free.");
  EXPECT_EQ(glowing_light_array.add(1, 0, 0, 0, 0, 0, 0, 10, "glow2dlight"), a);
  EXPECT_EQ(glowing_light_array.add(1, 0, 0, 0, 0, 0, 0, 10, "glow2dlight"), 2);
}

TEST_F(SkyEffectsTest, AHaloFadesToItsDistanceFadeAndOutBeyondRange) {
  ViewCamera camera;
  const int n = glowing_light_array.add(1, 1750, 0, 0, 0, 0, 0, 40, "glow2dlight");
  GlowLight* g = glowing_light_array[n];
  uint32_t now = 0;
  for (int i = 0; i < 20; ++i) glowing_light_array.update(now += 33, camera, nullptr);
  EXPECT_FLOAT_EQ(g->fade, 0.5f);
  EXPECT_FLOAT_EQ(g->alpha, 0.5f);
  EXPECT_EQ(g->seen, 1);
  // Beyond 2500 a light that is not seen gets no test and sinks by 0.007 per ms: 0.15 after 50 ms.
  g->position.x = 2600;
  g->seen = 0;
  glowing_light_array.update(now += 50, camera, nullptr);
  EXPECT_NEAR(g->alpha, 0.15f, 1e-5f);
  glowing_light_array.update(now += 50, camera, nullptr);
  EXPECT_FLOAT_EQ(g->alpha, 0.0f);
  // Behind the eye it is out of view: the test clears the seen flag, and from the next tick on the
  // halo fades.
  g->position = D3DVECTOR{-500, 0, 0};
  g->alpha = 1.0f;
  g->seen = 1;
  glowing_light_array.update(now += 100, camera, nullptr);
  EXPECT_EQ(g->seen, 0);
  glowing_light_array.update(now += 100, camera, nullptr);
  EXPECT_NEAR(g->alpha, 0.3f, 1e-5f);
}

TEST_F(SkyEffectsTest, LensFlareFadesBeyondTheEdgeAndMirrorsNegativePositions) {
  LensFlare flare;
  flare.init(100, 0.0f, 1.0f, 512, 384);
  flare.add_element(Colour{170, 170, 170, 200}, 40, 1.0f, "sun01a");
  flare.add_element(Colour{170, 170, 170, 200}, 20, -0.2f, "len01a");
  const struct {
    int32_t x, y;
    int alpha;
    size_t drawn;
  } rows[] = {{700, 300, 200, 2}, {1024 + 50, 384, 100, 1}, {512, -25, 150, 1}, {1024 + 100, 384, 0, 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.x << "," << r.y);
    const std::vector<LensFlareQuad> quads = flare.layout(r.x, r.y, 1.0f, 1024, 768);
    ASSERT_EQ(quads.size(), r.drawn);
    if (quads.empty()) continue;
    // The sun's own element leaves the screen with the sun; the mirrored one stays.
    for (const LensFlareQuad& q : quads) EXPECT_EQ(q.colour.a, r.alpha);
    EXPECT_EQ(quads.back().element->bitmap, "len01a");
  }
  // The element at -0.2 stands on the far side of the centre, a fifth of the sun's distance away.
  const std::vector<LensFlareQuad> q = flare.layout(712, 484, 1.0f, 1024, 768);
  EXPECT_EQ(q[1].left, 512 - 40 - 10);
  EXPECT_EQ(q[1].top, 384 - 20 - 10);
  EXPECT_EQ(q[0].left, 712 - 20);
  EXPECT_EQ(q[0].right - q[0].left + 1, 40);
  // No fade distance: no division, the flare is cut at the edge.
  LensFlare sharp;
  sharp.init(0, 0.0f, 1.0f, 512, 384);
  sharp.add_element(Colour{255, 255, 255, 255}, 10, 0.5f, "len02a");
  EXPECT_EQ(sharp.layout(500, 300, 1.0f, 1024, 768).size(), 1u);
  EXPECT_TRUE(sharp.layout(1030, 300, 1.0f, 1024, 768).empty());
}

TEST_F(SkyEffectsTest, IndoorTestTurnsThePointIntoThePlacesFrame) {
  IndoorPlace hall;
  hall.position = D3DVECTOR{1000, 2000, 0};
  hall.box.min = D3DVECTOR{-100, -20, -10};
  hall.box.max = D3DVECTOR{100, 20, 300};
  const struct {
    float angle;
    D3DVECTOR point;
    bool inside;
  } rows[] = {
      // Angle 0: the world position itself is tested against the box.
      {0.0f, {50, 10, 0}, true},
      {0.0f, {1050, 2010, 0}, false},
      // Turned: the point is brought into the place's frame.
      {PI / 2, {1000 + 10, 2000 + 90, 5}, true},  // 90 along the turned long side
      {PI / 2, {1000 + 90, 2000 + 10, 5}, false},
      {PI, {1000 - 90, 2000 + 10, 0}, true},
      {PI / 2, {1000 + 10, 2000 + 90, 400}, false},  // above the roof
  };
  for (const auto& r : rows) {
    hall.angle = r.angle;
    EXPECT_EQ(point_in_place(r.point, hall), r.inside)
        << r.angle << " " << r.point.x << "," << r.point.y << "," << r.point.z;
  }
}

class LightningTest : public SkyEffectsTest {
 protected:
  void SetUp() override {
    SkyEffectsTest::SetUp();
    saved_ = lightning_settings;
    lightning_settings.LG_MND = 3000;
    lightning_settings.LG_R = 4000;
    lightning_settings.LG_MNH = 1500;
    lightning_settings.LG_MXH = 3000;
    lightning_settings.LG_T = 400;
    lightning_settings.LG_LT = 150;
    lightning_settings.LG_ITV = 1000;
    lightning_settings.LG_V = 0.0f;
    lightning_settings.LG_G = 2.0f;
    render_device.gamma = 1.0f;
    main_camera.init();
  }
  void TearDown() override {
    lightning_settings = saved_;
    main_camera.deinit();
    SkyEffectsTest::TearDown();
  }
  LightningSettings saved_;
};

// A series of three: each bolt flashes in turn (one at a time), the gamma comes back at the end of
// each flash, and the bolts go at their end times.
TEST_F(LightningTest, ASeriesOfThreeFlashesOneAfterTheOther) {
  misc_2.set_seed(11);
  frame_clock.game_ms = 10000;
  weather_system.thunder(3);
  ASSERT_EQ(weather_system.bolt_count(), 3);
  // Without variation: 400 ms bolts, 150 ms flashes, 1000 ms between a bolt's end and the next.
  const uint32_t starts[] = {10000, 11400, 12800};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(weather_system.bolt(i)->start, starts[i]);
    EXPECT_EQ(weather_system.bolt(i)->end, starts[i] + 400);
    EXPECT_EQ(weather_system.bolt(i)->flash_end, starts[i] + 150);
  }
  ViewCamera camera;
  const struct {
    uint32_t now;
    float gamma;
    int bolts;
  } rows[] = {{10000, 2.0f, 3}, {10100, 2.0f, 3}, {10151, 1.0f, 3}, {10401, 1.0f, 2}, {11400, 2.0f, 2},
              {11551, 1.0f, 2}, {11801, 1.0f, 1}, {12800, 2.0f, 1}, {12951, 1.0f, 1}, {13201, 1.0f, 0}};
  int flashes = 0;
  bool was_flashing = false;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.now);
    frame_clock.game_ms = r.now;
    weather_system.draw_bolts(camera);
    weather_system.update_thunder();
    // The display pass of the same frame draws the next flash after the update.
    weather_system.draw_bolts(camera);
    EXPECT_FLOAT_EQ(render_device.gamma, r.gamma);
    EXPECT_EQ(weather_system.bolt_count(), r.bolts);
    const bool flashing = weather_system.strike_active();
    if (flashing && !was_flashing) ++flashes;
    was_flashing = flashing;
    int lit = 0;
    for (int i = 0; i < weather_system.bolt_count(); ++i) lit += weather_system.bolt(i)->flashing;
    EXPECT_LE(lit, 1);
  }
  EXPECT_EQ(flashes, 3);
}

TEST_F(LightningTest, TwoBoltsInARowNeverShareATextureAndStandAheadOfTheEye) {
  misc_2.set_seed(3);
  lightning_settings.LG_V = 0.3f;
  CameraView v;
  v.target = D3DVECTOR{100, 200, 50};
  v.distance = 0.0f;
  main_camera.set_view(v);
  std::set<int> used;
  int last = 0;
  for (int i = 0; i < 40; ++i) {
    LightningBolt* b = weather_system.create_bolt(0);
    ASSERT_NE(weather_system.last_bolt_texture(), last);
    last = weather_system.last_bolt_texture();
    used.insert(last);
    // The bolt lasts LG_T and flashes LG_LT, both times the same factor of 0.85 to 1.15.
    EXPECT_GE(b->end, 340u);
    EXPECT_LE(b->end, 460u);
    EXPECT_NEAR(double(b->flash_end) / b->end, 150.0 / 400.0, 0.01);
  }
  EXPECT_EQ(used, (std::set<int>{1, 2, 3, 4}));
  // Stopping the flashes takes every flashing bolt away and restores the gamma.
  ViewCamera camera;
  frame_clock.game_ms = 0;
  weather_system.draw_bolts(camera);
  EXPECT_FLOAT_EQ(render_device.gamma, 2.0f);
  weather_system.stop_flashes();
  EXPECT_FLOAT_EQ(render_device.gamma, 1.0f);
  EXPECT_EQ(weather_system.flashing_bolt(), nullptr);
  EXPECT_EQ(weather_system.bolt_count(), 39);
  weather_system.reset(0);
  EXPECT_EQ(weather_system.bolt_count(), 0);
}

// A body the weather follows.
class Body : public SceneActor {
 public:
  void render(Camera&, int) override {}
  Sphere get_sphere(bool) override { return Sphere{}; }
};

TEST_F(SkyEffectsTest, RainJoinsTheHerosSectorOutdoorsAndHidesIndoors) {
  // The rain's particle script comes from the data folder.
  ScopedCwd cwd(sample_data_dir());
  particle_emitter_res.init();
  static Body body;
  static SceneSector sector;
  static bool inside = false;
  BBox box;
  box.min = D3DVECTOR{-5000, -5000, -100};
  box.max = D3DVECTOR{5000, 5000, 1000};
  sector.init(box);
  sector.add_actor(&body);
  world_imports.controlled_unit = [] { return int32_t{1}; };
  world_imports.weather_hero = [](int32_t recno, WeatherHero& out) {
    if (recno != 1) return false;
    out.position = D3DVECTOR{100, 200, 30};
    out.floor_z = 20;
    out.has_floor = true;
    out.body = &body;
    return true;
  };
  world_imports.hero_indoors = [](const D3DVECTOR&) { return inside; };
  ViewCamera camera;
  weather_system.create();
  weather_system.start(WeatherSystem::RAIN);
  ASSERT_TRUE(weather_system.is_active(WeatherSystem::RAIN));
  ASSERT_NE(weather_system.rain().actor(), nullptr);

  const struct {
    bool indoors;
    bool visible;
  } rows[] = {{false, true}, {true, false}, {false, true}};
  for (const auto& r : rows) {
    inside = r.indoors;
    weather_system.update(0.033f, camera, WeatherSystem::RAIN);
    Actor* rain = weather_system.rain().actor();
    EXPECT_EQ(rain->enabled != 0, r.visible) << "indoors " << r.indoors;
    EXPECT_EQ(rain->sector, &sector);
    // Placed 250 above the floor under the hero.
    EXPECT_FLOAT_EQ(weather_system.rain().position()[0], 100.0f);
    EXPECT_FLOAT_EQ(weather_system.rain().position()[2], 270.0f);
  }
  // Snow starts at the floor under the hero outdoors and hides indoors.
  weather_system.start(WeatherSystem::SNOW);
  inside = false;
  weather_system.update(0.033f, camera, WeatherSystem::SNOW);
  EXPECT_EQ(weather_system.snow().actor()->sector, &sector);
  EXPECT_EQ(weather_system.snow().actor()->enabled, 1);
  EXPECT_FLOAT_EQ(weather_system.snow().position()[2], 20.0f);
  inside = true;
  weather_system.update(0.033f, camera, WeatherSystem::SNOW);
  EXPECT_EQ(weather_system.snow().actor()->enabled, 0);
  // In the command mode both follow the camera, whatever the hero does: the rain at the eye, the
  // snow 250 below it, and neither is hidden.
  engine_imports.control_mode = [] { return int32_t{4}; };
  weather_system.update(0.033f, camera, WeatherSystem::RAIN);
  weather_system.update(0.033f, camera, WeatherSystem::SNOW);
  EXPECT_EQ(weather_system.rain().actor()->enabled, 1);
  EXPECT_EQ(weather_system.snow().actor()->enabled, 1);
  EXPECT_FLOAT_EQ(weather_system.snow().position()[2], camera.eye_position().z - 250.0f);
  EXPECT_FLOAT_EQ(weather_system.rain().position()[2], camera.eye_position().z);
  weather_system.stop(WeatherSystem::SNOW);
  // Stopped rain leaves the sector at the next tick's emitter step.
  weather_system.stop(WeatherSystem::RAIN);
  weather_system.update_emitters();
  EXPECT_EQ(weather_system.rain().actor()->sector, nullptr);
  weather_system.reset(0);
  EXPECT_FALSE(weather_system.is_created());
  sector.remove_actor(&body);
  sector.free();
}

}  // namespace

namespace {

// The cloud grid: 42 x 42 vertices 50 apart around the eye, transparent at 1000 and beyond, 20 and
// 50 above it; nothing without the scattering shader.
TEST_F(SkyEffectsTest, CloudLayersFadeToTheirEdgesAndNeedTheScatteringShader) {
  ASSERT_EQ(render_device.shader_cache, nullptr);
  CloudLayer clouds;
  clouds.build("cloud01", "cloud02");
  EXPECT_FALSE(clouds.is_built());
  clouds.build("cloud01", "cloud02", true);
  ASSERT_TRUE(clouds.is_built());
  const struct {
    int index;
    float x, y;
    uint32_t alpha;
  } rows[] = {{20 + 42 * 20, 0, 0, 255},    {0, -1000, -1000, 0},        {41 + 42 * 41, 1050, 1050, 0},
              {20 + 42 * 10, 0, -500, 127}, {30 + 42 * 20, 500, 0, 127}, {20 + 42 * 1, 0, -950, 12}};
  for (int layer = 0; layer < 2; ++layer) {
    Plane* p = clouds.layer(layer);
    ASSERT_EQ(p->vertex_count, 42 * 42);
    ASSERT_EQ(p->triangle_count, 41 * 41 * 2);
    auto* v = reinterpret_cast<const Vertex36*>(p->get_vertices(nullptr));
    for (const auto& r : rows) {
      SCOPED_TRACE(r.index);
      const Vertex36& q = v[r.index];
      EXPECT_FLOAT_EQ(q.position.x, r.x);
      EXPECT_FLOAT_EQ(q.position.y, r.y);
      EXPECT_FLOAT_EQ(q.position.z, layer == 0 ? 20.0f : 50.0f);
      EXPECT_EQ(q.diffuse >> 24, r.alpha);
      EXPECT_EQ(q.diffuse & 0xFFFFFF, 0xF0F0F0u);
    }
    // Texture coordinates: 5 repeats across, 10 along.
    EXPECT_FLOAT_EQ(v[41].tex.u, 5.0f);
    EXPECT_FLOAT_EQ(v[42 * 41].tex.v, 10.0f);
  }
  clouds.free();
  EXPECT_FALSE(clouds.is_built());
}

}  // namespace
