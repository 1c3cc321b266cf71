/*
 * Defines the global object, whose build and free do nothing.
 */
#include "screens/upgrade_interface.h"

UpgradeInterface upgrade_interface;
