/*
 * Defines the single buy screen object shared through its header.
 */
#include "screens/buy_interface.h"

BuyInterface buy_interface;
