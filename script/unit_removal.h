// Deleting a unit as scripts delete it, shared by the families that remove units.
#pragma once

#include <cstdint>

// Clears the unit's tasks, deletes the horse it rides, leaves a general's or king's treasure
// behind, then deletes the unit. Nothing for an absent record.
void remove_unit_as_script(int32_t recno);
