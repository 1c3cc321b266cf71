/*
 * Defines the one item_res object that other code shares.
 */
#include "items/item_res.h"

ItemRes item_res;
