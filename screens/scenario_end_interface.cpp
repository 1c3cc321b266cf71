#include "screens/scenario_end_interface.h"

ScenarioEndInterface scenario_end_interface;
