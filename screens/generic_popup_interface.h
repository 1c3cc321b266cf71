// The generic popup interface screen (global `generic_popup_interface`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class GenericPopupInterface {
 public:
  void build() {}
  void free() {}
};

extern GenericPopupInterface generic_popup_interface;
