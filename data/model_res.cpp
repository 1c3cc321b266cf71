#include "data/model_res.h"

ModelRes model_res;
