#include "world/weather_settings.h"

void read_weather_settings() {}
