// The scenario start screen of state 11 (its panel comes later).
#pragma once

class ScenarioStartInterface {
 public:
  void init() { is_ready = true; }
  void deinit() { is_ready = false; }
  void draw() {}
  int input() { return 0; }

  bool is_ready = false;
};

extern ScenarioStartInterface scenario_start_interface;
