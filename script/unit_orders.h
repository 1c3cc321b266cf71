// The scripts' side of the orders: when a scripted order counts as done. The orders and tasks
// themselves are the units' (units/unit_orders.h).
#pragma once

#include <cstdint>

#include "units/unit_orders.h"

// 1 once the scripted order of that type counts as done. Outside a cut scene (or while one closes)
// the order is withdrawn and counts as done; inside one it is done when the queue no longer holds it.
int32_t order_finished(int32_t unit, int32_t type);
