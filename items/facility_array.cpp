#include "items/facility_array.h"

FacilityArray facility_array;
