/*
 * Defines the one global workshop screen, whose start and free do nothing.
 */
#include "screens/workshop_interface.h"

WorkshopInterface workshop_interface;
