// The dialog boxes of the event scripts (global `dialog_box_manager`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class DialogBoxManager {
 public:
  void stop_voices() {}
  void del_all() {}
};

extern DialogBoxManager dialog_box_manager;
