#include "items/modify_item_array.h"

ModifyItemArray modify_item_array;
