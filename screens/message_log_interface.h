// The message log interface screen (global `message_log_interface`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class MessageLogInterface {
 public:
  void build() {}
  void free() {}
};

extern MessageLogInterface message_log_interface;
