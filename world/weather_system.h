// The weather of the scenario (global `weather_system`).
// Until its subsystem fills it in, the game object's loading only starts and frees it, no
// lightning strikes and none is drawn.
#pragma once

class Camera;

class WeatherSystem {
 public:
  void reset(int /*mode*/) {}
  // A lightning strike is flashing or running.
  bool strike_active() const { return false; }
  // Draws the lightning bolts into a view.
  void draw_lightning(Camera& /*camera*/) {}
};

extern WeatherSystem weather_system;
