// Freezing the battle under the victory notice and the game-over screen: every unit stopped, the
// others' action queues ended and replaced by an idle task of the highest priority.
#pragma once

#include <cstdint>

// The idle task the frozen units are given: code 7, priority 127, parameters 1, 0, 0, no expiry.
struct UnitTask;
UnitTask freeze_task();

// Every unit from the highest record number down: with `end_orders`, its action queue's current
// action ended and the queue deleted, then the idle task; then stopped. The unit `skip` (0 none)
// is left out.
void freeze_units(bool end_orders, int32_t skip);
