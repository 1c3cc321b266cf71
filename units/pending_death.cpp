// Temporary stand-ins for operations whose own work is not in yet.
#include "units/unit.h"

// The treasure a unit leaves where it falls.
void Unit::drop_treasure() {}
