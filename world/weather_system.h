// The weather of the scenario (global `weather_system`).
// Until its subsystem fills it in, the game object's loading only starts and frees it, no
// lightning strikes and none is drawn.
#pragma once

#include <cstdint>

class Camera;

class WeatherSystem {
 public:
  // Stops every kind.
  void reset(int /*mode*/) { active_[0] = active_[1] = 0; }
  // Rain (kind 1) and snow (kind 2): the light system plans them and starts and stops them; until
  // the effects exist only whether each falls is kept.
  void create(int /*kind*/) {}
  void start(int kind) { set_active(kind, 1); }
  void stop(int kind) { set_active(kind, 0); }
  // Kind 1 rain, 2 snow; 0 asks whether either falls.
  bool is_active(int kind) const {
    return kind == 0 ? (active_[0] | active_[1]) != 0 : kind >= 1 && kind <= 2 && active_[kind - 1];
  }
  // A lightning strike is flashing or running.
  bool strike_active() const { return false; }
  // Draws the lightning bolts into a view.
  void draw_lightning(Camera& /*camera*/) {}

 private:
  void set_active(int kind, uint8_t on) {
    if (kind >= 1 && kind <= 2) active_[kind - 1] = on;
  }
  uint8_t active_[2] = {};
};

extern WeatherSystem weather_system;
