#include "data/drop_item_res.h"

DropItemRes drop_item_res;
