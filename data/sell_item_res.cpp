#include "data/sell_item_res.h"

SellItemRes sell_item_res;
