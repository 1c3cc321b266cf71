#include "screens/kill_interface.h"

KillInterface kill_interface;
