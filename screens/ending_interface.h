// The ending interface screen (global `ending_interface`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class EndingInterface {
 public:
  void build() {}
  void free() {}
};

extern EndingInterface ending_interface;
