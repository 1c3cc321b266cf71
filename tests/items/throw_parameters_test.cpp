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
