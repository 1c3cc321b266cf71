// The workshop interface screen (global `workshop_interface`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class WorkshopInterface {
 public:
  void build() {}
  void free() {}
};

extern WorkshopInterface workshop_interface;
