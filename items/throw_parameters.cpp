/*
 * Loads the values of each projectile kind from the gameplay settings into one table and computes
 * from them the launch vector of a shot. `load_throw_parameters` has to run before
 * `projectile_launch_vector`, which picks a table entry and passes it to `ballistic_velocity`.
 * Positions and distances are in world units, while the solver works in metres and seconds, and
 * settings times are in milliseconds.
 */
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

// The `gravity` of a kind is a multiple of this, so 1 falls normally and 0 flies straight.
constexpr double GRAVITY = 9.81;
constexpr double UNITS_PER_METRE = 46.1;

}  // namespace

// Launch speed is what just reaches the apex height; flight time is the climb plus a fall of twice
// that height, ending one apex height below the start. With gravity 1 and apex 46.1 units (1 m),
// `rise` is 19.62, the speed 4.43 m/s and the time 1090 ms. Zero gravity would divide by zero,
// hence the early return.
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
      // Only the first missing key is kept, so one warning covers the whole load. The empty text
      // returned parses as 0.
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
    // Needs lifetime, gravity and apex height, so it comes after all the reads.
    p.derive();
  }
  if (!missing.empty())
    error_reporter.warn("%s: the section THROWI has no value %s; missing projectile values are 0.",
                        game_play_res.path[0] ? game_play_res.path : "the gameplay settings",
                        missing.c_str());
}

namespace {

// Step 4 of the solver: the velocity (m/s) that reaches the aim after t seconds.
D3DVECTOR velocity_for(const D3DVECTOR& d, float gravity, float t) {
  // The added `gravity * t * t / 2` makes up for the drop during the flight. For 461 units level,
  // gravity 1 and t = 1, the result is 10 m/s forward and 4.905 m/s up.
  const float k = 1.0f / float(UNITS_PER_METRE);
  return D3DVECTOR{d.x * k / t, d.y * k / t, (d.z * k + gravity * float(GRAVITY) * t * t / 2.0f) / t};
}

// The sine of the climb angle, from -1 straight down to 1 straight up.
float elevation(const D3DVECTOR& v) {
  const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return len > 0.0f ? v.z / len : 0.0f;
}

}  // namespace

D3DVECTOR ballistic_velocity(const D3DVECTOR& launch, const D3DVECTOR& aim, float mass, float max_distance,
                             float, float average_speed, float gravity, float min_elevation, float force,
                             int32_t lifetime_ms) {
  D3DVECTOR d = aim - launch;
  float dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (!(dist > 0.0f)) return D3DVECTOR{0.0f, 0.0f, 0.0f};
  const D3DVECTOR dir = d * (1.0f / dist);
  if (!(average_speed > 0.0f)) return dir * force;
  // A target beyond reach is replaced by the point at `max_distance` on the same line, so the shot
  // falls short in the right direction.
  if (dist > max_distance) {
    d = dir * max_distance;
    dist = max_distance;
  }
  float t = dist / average_speed;
  D3DVECTOR v = velocity_for(d, gravity, t);
  const float h = std::sqrt(d.x * d.x + d.y * d.y);
  // Near targets may be shot at downwards: at 400 units the limit is -0.75, and below about 267 it
  // is under -1, which any direction meets.
  const float required = h >= 800.0f ? min_elevation : 1.5f * h / 800.0f - 1.5f;
  if (elevation(v) < required) {
    // Higher arcs until the elevation is met; the lifetime bounds the flight time tried (and no
    // flight lasts above ten minutes, whatever the settings say).
    const float last = std::clamp(float(lifetime_ms) / 1000.0f, 0.3f, 600.0f);
    // The first time tried is 0.3 s, then steps of 0.2; longer flights slow the horizontal part
    // and raise the vertical one. If the limit is never met, the last velocity tried is used.
    t = 0.1f;
    do {
      t += 0.2f;
      v = velocity_for(d, gravity, t);
    } while (elevation(v) < required && t + 0.2f <= last);
  }
  // Scaled by mass, unlike the plain `force` push returned above when there is no average speed.
  return v * (mass * 1000.0f);
}

// Kind 2 borrows the values of entry 1, but the elevation is looked up by the kind itself. An
// unknown kind leaves `out` as the caller set it.
D3DVECTOR& projectile_launch_vector(D3DVECTOR& out, const D3DVECTOR& launch, const D3DVECTOR& aim, int kind) {
  // The explosive kind aims with the thrown set.
  static constexpr int SETS[PROJECTILE_KINDS] = {0, 1, 1, 3, 4, 5};
  static constexpr float ELEVATIONS[PROJECTILE_KINDS] = {0.0f, 0.25f, 0.25f, 0.0f, 0.25f, 0.1f};
  if (kind < 0 || kind >= PROJECTILE_KINDS) return out;
  const ProjectileParams& p = projectile_params[SETS[kind]];
  out = ballistic_velocity(launch, aim, p.mass, p.max_distance, p.min_distance, p.average_speed, p.gravity,
                           ELEVATIONS[kind], p.force, p.lifetime);
  return out;
}
