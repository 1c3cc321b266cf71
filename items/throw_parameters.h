// Reads the projectile parameters from the section THROWI of the gameplay settings, once at
// start-up. Until its subsystem fills it in, it reads nothing.
#pragma once

void load_throw_parameters();
