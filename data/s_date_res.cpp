#include "data/s_date_res.h"

SDateRes s_date_res;
