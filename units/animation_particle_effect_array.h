// The particle effects that animations start (global `animation_particle_effect_array`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class AnimationParticleEffectArray {
 public:
  void init() {}
  void clear() {}
};

extern AnimationParticleEffectArray animation_particle_effect_array;
