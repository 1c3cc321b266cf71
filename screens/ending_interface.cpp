#include "screens/ending_interface.h"

EndingInterface ending_interface;
