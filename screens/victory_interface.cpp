#include "screens/victory_interface.h"

VictoryInterface victory_interface;
