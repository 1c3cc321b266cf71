#include "data/nation_res.h"

NationRes nation_res;
