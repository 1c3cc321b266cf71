/*
 * Holds the program's one armory_interface object, whose build and free do nothing.
 */
#include "screens/armory_interface.h"

ArmoryInterface armory_interface;
