// Atmospheric scattering values of the sky shader: 24 floats whose order is a file layout (the
// light sets store them byte for byte).
#pragma once

struct ScatterParams {
  float terrain_reflectance[3];
  float beta_rayleigh[3];
  float beta_mie[3];
  float beta_mie_extra[3];
  float sun_direction[3];
  float sun_colour[3];
  float sun_intensity;
  float rayleigh_multiplier;
  float mie_multiplier;
  float inscattering_multiplier;
  float hg_g;  // Henyey-Greenstein eccentricity
  float distance_modifier;

  ScatterParams();
  // Back to the defaults.
  void reset();
};

static_assert(sizeof(ScatterParams) == 96);
