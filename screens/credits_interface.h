// The credits of state 15 (their scrolling pictures come later).
#pragma once

class CreditsInterface {
 public:
  // Made at start-up and released at exit.
  void build() {}
  void free() {}
  void open() { is_open = true; }
  void close() { is_open = false; }
  void draw() {}
  int input() { return 0; }
  void animate() {}

  bool is_open = false;
};

extern CreditsInterface credits_interface;
