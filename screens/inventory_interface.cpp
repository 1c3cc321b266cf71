/*
 * Defines the one shared inventory screen object, whose build and free do nothing.
 */
#include "screens/inventory_interface.h"

InventoryInterface inventory_interface;
