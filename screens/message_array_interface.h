// The message boxes with speaker portraits (global `message_array_interface`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class MessageArrayInterface {
 public:
  void init() {}
  void deinit() {}
  void stop_sounds() {}
  void reset() { queued.clear(); }
  void set_pause(int /*paused*/) {}
  // Queues a message box with the text; a second box with a text already queued is refused. Nothing
  // shows the boxes yet.
  void add_message(const char* text, int32_t type, int32_t kind);
  std::vector<std::string> queued;
};

extern MessageArrayInterface message_array_interface;
