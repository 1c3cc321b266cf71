#include "nations/nation_array.h"

NationArray nation_array;
