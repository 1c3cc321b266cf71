/*
 * Holds the storage for the global grass_res object.
 */
#include "items/grass_res.h"

GrassRes grass_res;
