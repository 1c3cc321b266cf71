// The short message interface screen (global `short_message_interface`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class ShortMessageInterface {
 public:
  void build() {}
  void free() {}
};

extern ShortMessageInterface short_message_interface;
