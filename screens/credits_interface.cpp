#include "screens/credits_interface.h"

CreditsInterface credits_interface;
