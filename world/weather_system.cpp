#include "world/weather_system.h"

WeatherSystem weather_system;
