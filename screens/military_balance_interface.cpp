/*
 * Gives the extern screen object of the header its storage.
 */
#include "screens/military_balance_interface.h"

MilitaryBalanceInterface military_balance_interface;
