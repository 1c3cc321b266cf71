/*
 * Provides the single definition of the global sell_item_res object.
 */
#include "items/sell_item_res.h"

SellItemRes sell_item_res;
