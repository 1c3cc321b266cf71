// The weather of the scenario (global `weather_system`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class WeatherSystem {
 public:
  void reset(int /*mode*/) {}
};

extern WeatherSystem weather_system;
