// The message boxes with speaker portraits (global `message_array_interface`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class MessageArrayInterface {
 public:
  void init() {}
  void deinit() {}
  void stop_sounds() {}
  void reset() {}
  void set_pause(int /*paused*/) {}
};

extern MessageArrayInterface message_array_interface;
