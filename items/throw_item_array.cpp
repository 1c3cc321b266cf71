#include "items/throw_item_array.h"

ThrowItemArray throw_item_array;
