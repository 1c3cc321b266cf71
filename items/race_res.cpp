/*
 * Provides the single definition of the global race_res object.
 */
#include "items/race_res.h"

RaceRes race_res;
