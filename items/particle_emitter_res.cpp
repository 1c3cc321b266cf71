/*
 * Provides the single definition of the global particle_emitter_res object.
 */
#include "items/particle_emitter_res.h"

ParticleEmitterRes particle_emitter_res;
