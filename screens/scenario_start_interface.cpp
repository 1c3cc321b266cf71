#include "screens/scenario_start_interface.h"

ScenarioStartInterface scenario_start_interface;
