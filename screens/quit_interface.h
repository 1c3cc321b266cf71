// The quit confirmation. Until its dialog exists, opening it confirms at once.
#pragma once

class QuitInterface {
 public:
  // Made at start-up and released at exit.
  void build() {}
  void free() {}
  void open(int mode);
  void draw() {}
  void animate() {}

  bool is_shown = false;
};

extern QuitInterface quit_interface;
