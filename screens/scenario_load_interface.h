// The scenario load screen of state 12 (its pictures and progress come later).
#pragma once

class ScenarioLoadInterface {
 public:
  void open() { is_open = true; }
  void close() { is_open = false; }
  void draw() {}
  int input() { return 0; }

  bool is_open = false;
};

extern ScenarioLoadInterface scenario_load_interface;
