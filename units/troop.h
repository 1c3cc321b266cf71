// The troop a leading unit owns. Until its subsystem fills it in, a troop holds nothing: a unit
// that has one is a troop leader.
#pragma once

class Troop {};
