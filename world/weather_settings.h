// Reads the lightning and cloud settings from the sections WEFFECTS and CLOUDSYS of the gameplay settings,
// once at start-up. Until its subsystem fills it in, it reads nothing.
#pragma once

void read_weather_settings();
