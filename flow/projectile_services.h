// What the collision world reaches of projectiles and items: the thrown item and the map item that
// own an actor, the projectiles' hits, and each projectile type's look-ahead.
#pragma once

struct PhysicsImports;

// Connects the collision world's projectile and item slots.
void connect_projectile_services(PhysicsImports& imports);
// Hands each projectile type's flight time and launch speed to the collision world's item cast
// (no row for the thrown stones, which no projectile is given).
void set_projectile_look_ahead();
