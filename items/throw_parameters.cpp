#include "items/throw_parameters.h"

void load_throw_parameters() {}
