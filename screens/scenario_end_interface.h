// The scenario end screen of state 13 (its panel comes later).
#pragma once

class ScenarioEndInterface {
 public:
  void init() { is_ready = true; }
  void deinit() { is_ready = false; }
  void draw() {}
  int input() { return 0; }

  bool is_ready = false;
};

extern ScenarioEndInterface scenario_end_interface;
