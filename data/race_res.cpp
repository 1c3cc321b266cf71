#include "data/race_res.h"

RaceRes race_res;
