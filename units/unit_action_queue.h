// The actions queued in a unit, owned by the unit. Until its subsystem fills it in, a queue holds
// nothing.
#pragma once

class UnitActionQueue {};
