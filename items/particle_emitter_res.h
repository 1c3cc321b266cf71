// The particle emitter table (global `particle_emitter_res`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class ParticleEmitterRes {
 public:
  void init() {}
  void deinit() {}
};

extern ParticleEmitterRes particle_emitter_res;
