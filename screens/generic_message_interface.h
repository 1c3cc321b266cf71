// The generic message interface screen (global `generic_message_interface`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class GenericMessageInterface {
 public:
  void build() {}
  void free() {}
  void reset() {}
};

extern GenericMessageInterface generic_message_interface;
