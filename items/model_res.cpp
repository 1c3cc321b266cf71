/*
 * Provides the single definition of the global model_res object.
 */
#include "items/model_res.h"

ModelRes model_res;
