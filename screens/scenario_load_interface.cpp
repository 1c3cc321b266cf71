#include "screens/scenario_load_interface.h"

ScenarioLoadInterface scenario_load_interface;
