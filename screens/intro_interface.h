// The intro screen of state 14: plays the intro movies, then asks for the boot state.
#pragma once

class IntroInterface {
 public:
  // Made at start-up and released at exit.
  void build() {}
  void free() {}
  void open();
  void close();
  void draw(int layer);
  int input();
  // Ends the intro when no movie is left (none are played yet).
  void animate();

  bool is_open = false;
};

extern IntroInterface intro_interface;
