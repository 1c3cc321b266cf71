// The unit attribute interface screen (global `unit_attribute_interface`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class UnitAttributeInterface {
 public:
  void build() {}
  void free() {}
};

extern UnitAttributeInterface unit_attribute_interface;
