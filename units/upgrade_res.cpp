#include "units/upgrade_res.h"

UpgradeRes upgrade_res;
