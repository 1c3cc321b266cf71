// The help box screen (global `help_box`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class HelpBox {
 public:
  void build() {}
  void free() {}
};

extern HelpBox help_box;
