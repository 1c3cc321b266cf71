#include "items/throw_parameters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/error_reporter.h"
#include "game/game_play_res.h"

ProjectileParams projectile_params[PROJECTILE_KINDS];

namespace {

constexpr double GRAVITY = 9.81;
constexpr double UNITS_PER_METRE = 46.1;

}  // namespace

void ProjectileParams::derive() {
  if (gravity == 0.0f) {
    launch_speed = 0.0f;
    flight_time = lifetime;
    return;
  }
  const double rise = 2.0 * double(gravity) * GRAVITY * double(apex_height) / UNITS_PER_METRE;
  launch_speed = float(std::sqrt(rise));
  const double v0 = double(launch_speed);
  flight_time = int32_t((std::sqrt(v0 * v0 + rise) + v0) / double(gravity) / GRAVITY * 1000.0);
}

void load_throw_parameters() {
  const GamePlaySection* section = game_play_res.find_section("THROWI");
  std::string missing;
  for (int kind = 0; kind < PROJECTILE_KINDS; ++kind) {
    ProjectileParams& p = projectile_params[kind];
    p = ProjectileParams{};
    auto text = [&](const char* suffix) -> const char* {
      const std::string key = std::string(PROJECTILE_PREFIXES[kind]) + suffix;
      const GamePlayLine* line = section ? section->find_key(key.c_str()) : nullptr;
      if (!line && missing.empty()) missing = key;
      return line ? line->value : "";
    };
    auto integer = [&](const char* suffix) {
      return int32_t(std::clamp<long>(std::strtol(text(suffix), nullptr, 10), INT32_MIN, INT32_MAX));
    };
    auto real = [&](const char* suffix) { return std::strtof(text(suffix), nullptr); };
    p.lifetime = integer("TL");
    p.range = integer("DL");
    p.mass = real("M");
    p.max_distance = float(integer("MXD"));
    p.min_distance = float(integer("MND"));
    p.force = real("FC");
    p.trigger_radius = float(integer("TR"));
    p.average_speed = real("AV");
    p.gravity = real("GL");
    p.apex_height = real("ZE");
    p.derive();
  }
  if (!missing.empty())
    error_reporter.warn("%s: the section THROWI has no value %s; missing projectile values are 0.",
                        game_play_res.path[0] ? game_play_res.path : "the gameplay settings",
                        missing.c_str());
}
