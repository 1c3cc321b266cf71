// The option menu interface screen (global `option_menu_interface`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class OptionMenuInterface {
 public:
  void build() {}
  void free() {}
};

extern OptionMenuInterface option_menu_interface;
