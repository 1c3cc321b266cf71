/*
 * Defines the one shared barrack screen object that its header declares.
 */
#include "screens/barrack_interface.h"

BarrackInterface barrack_interface;
