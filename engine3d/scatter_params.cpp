/*
 * Gives the scattering values their defaults; the constructor goes through reset(), so new and
 * reset objects hold the same 24 floats.
 */
#include "engine3d/scatter_params.h"

ScatterParams::ScatterParams() {
  reset();
}

void ScatterParams::reset() {
  auto set3 = [](float* v, float a, float b, float c) {
    v[0] = a;
    v[1] = b;
    v[2] = c;
  };
  set3(terrain_reflectance, 0.0138f, 0.0113f, 0.0080f);
  set3(beta_rayleigh, 6.95e-6f, 1.18e-5f, 2.44e-5f);
  set3(beta_mie, 2.0e-5f, 3.0e-5f, 4.0e-5f);
  set3(beta_mie_extra, 3.7e-5f, 4.4e-5f, 6.5e-5f);
  // Close to unit length: 0.0628 squared plus 0.998 squared is about 1.
  set3(sun_direction, 0.0f, 0.0628f, -0.998f);
  set3(sun_colour, 0.8764f, 0.8328f, 0.7375f);
  sun_intensity = 100.0f;
  rayleigh_multiplier = 0.2f;
  mie_multiplier = 0.01f;
  inscattering_multiplier = 0.3f;
  hg_g = 0.8f;
  distance_modifier = 1.0f;
}
