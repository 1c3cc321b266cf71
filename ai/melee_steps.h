// The guard, strike and dodge steps that the melee behaviour steps share.
#pragma once

#include <cstdint>

class Unit;

namespace unit_ai {

using React = int32_t (*)(Unit&);

// TURN towards the enemy at the turn priority, then the react routine; answers its result.
int32_t strike(Unit& u, int32_t enemy, int32_t turn_priority, React react);
// Heavy guard: true when the unit guards (the calling step then ends without striking).
bool heavy_guard(Unit& u, int32_t enemy, int32_t guard_priority);
// Counter guard of the special general: true when the unit guards; may lift the accuracy to 200.
bool counter_guard(Unit& u, int32_t enemy);
// Projectile guard of the special general; the calling step goes on in every case.
void projectile_guard(Unit& u);
// Dodge step aimed at `aim` (may be 0): true when the unit stepped aside (the calling step ends),
// false when the draw was 0.
bool dodge(Unit& u, int32_t aim);

}  // namespace unit_ai
