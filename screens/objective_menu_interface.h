// The objective menu interface screen (global `objective_menu_interface`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class ObjectiveMenuInterface {
 public:
  void build() {}
  void free() {}
};

extern ObjectiveMenuInterface objective_menu_interface;
