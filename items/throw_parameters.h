// The projectile parameters, one set per projectile kind, read once at start-up from the section
// "THROWI" of the gameplay settings (global `projectile_params`), with the launch speed and flight
// time derived from them.
#pragma once

#include <cstdint>

#include "engine3d/math3d.h"

struct ProjectileParams {
  int32_t lifetime = 0;         // TL, ms; the flight time when GL is 0
  int32_t range = 0;            // DL, horizontal world units from the launch point
  float mass = 0.0f;            // M
  float max_distance = 0.0f;    // MXD
  float min_distance = 0.0f;    // MND
  float force = 0.0f;           // FC
  float trigger_radius = 0.0f;  // TR
  float average_speed = 0.0f;   // AV: the solver's flight time is the distance (world units) over it
  float gravity = 0.0f;         // GL
  float apex_height = 0.0f;     // ZE
  // Derived: the vertical launch speed that reaches the apex height, and the flight time (ms).
  float launch_speed = 0.0f;  // V0
  int32_t flight_time = 0;    // T

  // V0 and T from the values read.
  void derive();
};

inline constexpr int PROJECTILE_KINDS = 6;
// Key prefixes by kind.
inline constexpr const char* PROJECTILE_PREFIXES[PROJECTILE_KINDS] = {"ARW_", "PROJ_", "EXPL_",
                                                                      "STM_", "STC_",  "CAN_"};

extern ProjectileParams projectile_params[PROJECTILE_KINDS];

// Reads the sixty keys of "THROWI" and derives each kind's values. A missing section or key leaves
// the value 0, with one warning naming the settings file and the first key missing.
void load_throw_parameters();

// The launch impulse (metres per second x M x 1000) that carries a projectile from the launch point
// to the aim point, aim beyond MXD pulled back to MXD. MND is not used. Below 800 units of
// horizontal distance the required elevation falls from the minimum to -1.5 at distance 0; a first
// solution too flat is searched for longer flight times, 0.3 s on in 0.2 s steps, up to the
// lifetime TL (the last try is the answer). Without an average speed the shot goes straight at
// the aim with the force FC; an aim on the launch point answers the zero impulse.
D3DVECTOR ballistic_velocity(const D3DVECTOR& launch, const D3DVECTOR& aim, float mass, float max_distance,
                             float min_distance, float average_speed, float gravity, float min_elevation,
                             float force, int32_t lifetime_ms);
// The solver with a kind's parameter set and minimum elevation; any other kind leaves `out`
// untouched. Answers `out`.
D3DVECTOR& projectile_launch_vector(D3DVECTOR& out, const D3DVECTOR& launch, const D3DVECTOR& aim, int kind);
