// The light system of the played world: the time-of-day light sets and the sky's scattering values.
// Here only the current scattering block, which the scene hands to the shader cache.
#pragma once

#include "engine3d/scatter_params.h"

class LightSystem {
 public:
  // The scattering values of the current light set.
  ScatterParams& scatter_params() { return current_scatter_; }

 private:
  ScatterParams current_scatter_;
};

extern LightSystem light_system;
