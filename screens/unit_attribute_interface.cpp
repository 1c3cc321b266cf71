/*
 * Defines the global object, whose inline methods only count close requests.
 */
#include "screens/unit_attribute_interface.h"

UnitAttributeInterface unit_attribute_interface;
