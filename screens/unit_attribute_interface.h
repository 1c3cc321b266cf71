// The unit attribute interface screen (global `unit_attribute_interface`).
// Until its subsystem fills it in, the game object's loading only starts and frees it; it is never
// shown, and a close asked for is only counted.
#pragma once

#include <cstdint>

class UnitAttributeInterface {
 public:
  void build() {}
  void free() {}
  bool is_active() const { return false; }
  // Closes the screen and resumes the game, when it is shown.
  void close() { ++close_requests; }

  int32_t close_requests = 0;
};

extern UnitAttributeInterface unit_attribute_interface;
