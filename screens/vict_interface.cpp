#include "screens/vict_interface.h"

VictInterface vict_interface;
