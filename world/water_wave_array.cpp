#include "world/water_wave_array.h"

WaterWaveArray water_wave_array;
