// The projectile parameters: the sixty keys of "THROWI" and the launch speed and flight time derived
// from them.
#include "items/throw_parameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "game/game_play_res.h"
#include "platform/os/os_path.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/test_support.h"

namespace {

TEST(ThrowParametersTest, LaunchSpeedAndFlightTimeReachTheApexAndComeBack) {
  const struct {
    float gravity, apex;
    int32_t lifetime;
  } rows[] = {{1.0f, 60.0f, 4000},
              {1.5f, 120.0f, 4000},
              {2.0f, 600.0f, 8000},
              {0.0f, 60.0f, 2500},
              {1.0f, 0.0f, 4000}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.gravity << " " << r.apex);
    ProjectileParams p;
    p.gravity = r.gravity;
    p.apex_height = r.apex;
    p.lifetime = r.lifetime;
    p.derive();
    if (r.gravity == 0.0f) {
      EXPECT_EQ(p.launch_speed, 0.0f);
      EXPECT_EQ(p.flight_time, r.lifetime);
      continue;
    }
    // Rising at V0 against g stops at the apex; the flight lasts the rise and the fall from the apex
    // to as far below the launch as the apex is above it.
    const double g = 9.81 * r.gravity, apex = r.apex / 46.1, v0 = std::sqrt(2.0 * g * apex);
    EXPECT_NEAR(p.launch_speed, v0, 1e-5);
    EXPECT_NEAR(v0 * v0 / (2.0 * g), apex, 1e-6);
    const double rise = v0 / g, fall = std::sqrt(2.0 * (2.0 * apex) / g);
    EXPECT_NEAR(p.flight_time, (rise + fall) * 1000.0, 1.0);
  }
}

TEST(ThrowParametersTest, TheSampleSettingsGiveEachKindItsValues) {
  ScopedCwd cwd(sample_data_dir());
  os::Path::forget_listings();
  game_play_res.init("RESOURCE\\GAMEPLAY.RES", 0);
  captured_boxes().clear();
  load_throw_parameters();
  EXPECT_TRUE(captured_boxes().empty());
  for (int kind = 0; kind < PROJECTILE_KINDS; ++kind) {
    const std::string prefix = PROJECTILE_PREFIXES[kind];
    SCOPED_TRACE(prefix);
    const ProjectileParams& p = projectile_params[kind];
    auto key = [&](const char* suffix) { return (prefix + suffix); };
    EXPECT_EQ(p.lifetime, game_play_res.integer("THROWI", key("TL").c_str()));
    EXPECT_EQ(p.range, game_play_res.integer("THROWI", key("DL").c_str()));
    EXPECT_EQ(p.mass, game_play_res.real("THROWI", key("M").c_str()));
    EXPECT_EQ(p.max_distance, float(game_play_res.integer("THROWI", key("MXD").c_str())));
    EXPECT_EQ(p.trigger_radius, float(game_play_res.integer("THROWI", key("TR").c_str())));
    EXPECT_EQ(p.gravity, game_play_res.real("THROWI", key("GL").c_str()));
    EXPECT_EQ(p.apex_height, game_play_res.real("THROWI", key("ZE").c_str()));
    EXPECT_GT(p.flight_time, 0);
  }
  // Arrows: GL 1, ZE 60.
  EXPECT_NEAR(projectile_params[0].launch_speed, 5.0533f, 1e-4);
  EXPECT_EQ(projectile_params[0].flight_time, 1243);
  // An arrow reaches about 30 m; a cannon ball's longest arc takes seconds.
  const ProjectileParams& arrow = projectile_params[0];
  EXPECT_NEAR(float(arrow.range) / 46.1f, 30.0f, 2.0f);
  const ProjectileParams& ball = projectile_params[5];
  EXPECT_GT(ball.max_distance / ball.average_speed, 1.5f);
  game_play_res.free();
}

TEST(ThrowParametersTest, AMissingKeyIsZeroWithOneWarningNamingTheFile) {
  const std::string text = "{THROWI}\r\n[ARW_GL]0.0\r\n[ARW_TL]3000\r\n~\r\n";
  game_play_res.free();
  std::snprintf(game_play_res.path, sizeof(game_play_res.path), "%s", "RESOURCE\\GAMEPLAY.RES");
  game_play_res.parse(text.data(), uint32_t(text.size()), "THROWI");
  captured_boxes().clear();
  load_throw_parameters();
  ASSERT_EQ(captured_boxes().size(), 1u);
  EXPECT_NE(captured_boxes()[0].text.find("RESOURCE\\GAMEPLAY.RES"), std::string::npos);
  EXPECT_NE(captured_boxes()[0].text.find("ARW_DL"), std::string::npos) << captured_boxes()[0].text;
  // GL 0: the lifetime is the flight time.
  EXPECT_EQ(projectile_params[0].flight_time, 3000);
  EXPECT_EQ(projectile_params[0].mass, 0.0f);
  EXPECT_EQ(projectile_params[5].flight_time, 0);
  game_play_res.free();
  game_play_res.path[0] = 0;
}

}  // namespace

// The flight an answer describes: the time it takes to cover the horizontal distance, and the height
// (world units) the arc has reached then.
struct Flight {
  float seconds = 0.0f;
  float height = 0.0f;
  float elevation = 0.0f;
};

Flight flight_of(const D3DVECTOR& impulse, float mass, const D3DVECTOR& d, float gravity) {
  const D3DVECTOR v = impulse * (1.0f / (mass * 1000.0f));
  Flight f;
  const float hd = std::hypot(d.x, d.y) / 46.1f, hv = std::hypot(v.x, v.y);
  f.seconds = hd / hv;
  f.height = (v.z * f.seconds - 9.81f * gravity * f.seconds * f.seconds / 2.0f) * 46.1f;
  f.elevation = v.z / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return f;
}

TEST(BallisticVelocityTest, TheArcReachesTheAimAtTheRightTime) {
  const D3DVECTOR launch{100.0f, -50.0f, 30.0f};
  const struct {
    const char* what;
    D3DVECTOR aim;  // relative to the launch point
    float average_speed, gravity, min_elevation;
    int32_t lifetime;
    D3DVECTOR reached;     // where the arc ends, relative to the launch point
    float seconds;         // its flight time
    bool meets_elevation;  // the answer is at least as steep as required
  } rows[] = {
      // dist / AV is the flight time when it already climbs steeply enough.
      {"steep first solution",
       {1200.0f, 0.0f, 0.0f},
       400.0f,
       1.0f,
       0.25f,
       8000,
       {1200.0f, 0.0f, 0.0f},
       3.0f,
       true},
      // Beyond MXD 3000 the aim comes back along the line of fire to exactly 3000 units.
      {"pulled back",
       {6000.0f, 8000.0f, 0.0f},
       1000.0f,
       1.0f,
       0.1f,
       8000,
       {1800.0f, 2400.0f, 0.0f},
       3.0f,
       true},
      // Close by, a flat or falling first solution stands down to -1.5 at distance 0.
      {"close and falling",
       {400.0f, 0.0f, -300.0f},
       1000.0f,
       0.2f,
       0.25f,
       8000,
       {400.0f, 0.0f, -300.0f},
       0.5f,
       true},
      // Too flat at long range: 0.3 s, 0.5 s, ... until the arc is steep enough (1.07 s and more).
      {"searched", {1000.0f, 0.0f, 0.0f}, 10000.0f, 1.0f, 0.25f, 8000, {1000.0f, 0.0f, 0.0f}, 1.1f, true},
      // Without gravity the elevation never grows: the search ends at the lifetime, last try 0.9 s.
      {"bounded without gravity",
       {2000.0f, 0.0f, 0.0f},
       10000.0f,
       0.0f,
       0.25f,
       1000,
       {2000.0f, 0.0f, 0.0f},
       0.9f,
       false},
      {"bounded without lifetime",
       {2000.0f, 0.0f, 0.0f},
       10000.0f,
       0.0f,
       0.25f,
       0,
       {2000.0f, 0.0f, 0.0f},
       0.3f,
       false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const float mass = 3.0f;
    const D3DVECTOR impulse =
        ballistic_velocity(launch, launch + r.aim, mass, 3000.0f, 100.0f, r.average_speed, r.gravity,
                           r.min_elevation, 900.0f, r.lifetime);
    const Flight f = flight_of(impulse, mass, r.reached, r.gravity);
    EXPECT_NEAR(f.seconds, r.seconds, 1e-3f);
    EXPECT_NEAR(f.height, r.reached.z, 0.05f);
    const float h = std::hypot(r.reached.x, r.reached.y);
    const float required = h >= 800.0f ? r.min_elevation : 1.5f * h / 800.0f - 1.5f;
    EXPECT_EQ(f.elevation >= required, r.meets_elevation) << f.elevation;
    // The direction follows the aim.
    EXPECT_NEAR(std::atan2(impulse.y, impulse.x), std::atan2(r.aim.y, r.aim.x), 1e-5f);
  }
}

TEST(BallisticVelocityTest, DegenerateAimsAndUnusedValues) {
  const D3DVECTOR at{10.0f, 20.0f, 30.0f}, aim{310.0f, 20.0f, 430.0f};
  // An aim on the launch point: no impulse, never a division by zero.
  const D3DVECTOR none = ballistic_velocity(at, at, 2.0f, 3000.0f, 100.0f, 40.0f, 1.0f, 0.25f, 900.0f, 4000);
  EXPECT_EQ(none, (D3DVECTOR{0.0f, 0.0f, 0.0f}));
  // No average speed: the direct shot, direction x FC.
  const D3DVECTOR direct =
      ballistic_velocity(at, aim, 2.0f, 3000.0f, 100.0f, 0.0f, 1.0f, 0.25f, 900.0f, 4000);
  EXPECT_NEAR(direct.x, 0.6f * 900.0f, 1e-3f);
  EXPECT_NEAR(direct.y, 0.0f, 1e-3f);
  EXPECT_NEAR(direct.z, 0.8f * 900.0f, 1e-3f);
  // MND changes nothing.
  for (float mnd : {0.0f, 500.0f, 5000.0f})
    EXPECT_EQ(ballistic_velocity(at, aim, 2.0f, 3000.0f, mnd, 40.0f, 1.0f, 0.25f, 900.0f, 4000),
              ballistic_velocity(at, aim, 2.0f, 3000.0f, 100.0f, 40.0f, 1.0f, 0.25f, 900.0f, 4000));
}

TEST(BallisticVelocityTest, EachKindAimsWithItsSetAndElevation) {
  for (int kind = 0; kind < PROJECTILE_KINDS; ++kind) projectile_params[kind] = ProjectileParams{};
  // Distinct sets: the answer's scale names the set, its flight time the elevation.
  for (int kind = 0; kind < PROJECTILE_KINDS; ++kind) {
    ProjectileParams& p = projectile_params[kind];
    p.mass = float(kind + 1);
    p.max_distance = 5000.0f;
    p.average_speed = 10000.0f;
    p.gravity = 1.0f;
    p.lifetime = 10000;
  }
  const D3DVECTOR from{0.0f, 0.0f, 0.0f}, to{1000.0f, 0.0f, 0.0f};
  const struct {
    int kind;
    int set;
    float elevation;
  } rows[] = {{0, 0, 0.0f}, {1, 1, 0.25f}, {2, 1, 0.25f}, {3, 3, 0.0f}, {4, 4, 0.25f}, {5, 5, 0.1f}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.kind);
    D3DVECTOR out{};
    projectile_launch_vector(out, from, to, r.kind);
    const D3DVECTOR want = ballistic_velocity(from, to, float(r.set + 1), 5000.0f, 0.0f, 10000.0f, 1.0f,
                                              r.elevation, 0.0f, 10000);
    EXPECT_EQ(out, want);
  }
  D3DVECTOR untouched{7.0f, 8.0f, 9.0f};
  projectile_launch_vector(untouched, from, to, 6);
  EXPECT_EQ(untouched, (D3DVECTOR{7.0f, 8.0f, 9.0f}));
  for (int kind = 0; kind < PROJECTILE_KINDS; ++kind) projectile_params[kind] = ProjectileParams{};
}
