#include "items/item_array.h"

ItemArray item_array;
