/*
 * Defines the global `nation_res` object, which starts out default-constructed.
 */
#include "ai/nation_res.h"

NationRes nation_res;
