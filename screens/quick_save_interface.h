// The quick save interface screen (global `quick_save_interface`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class QuickSaveInterface {
 public:
  void build() {}
  void free() {}
};

extern QuickSaveInterface quick_save_interface;
