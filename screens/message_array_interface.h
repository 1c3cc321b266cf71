// The message boxes with speaker portraits (global `message_array_interface`).
// Until its subsystem fills it in, the game object's loading only starts and frees it, and the boxes
// are kept as records that nothing shows yet.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class MessageArrayInterface {
 public:
  struct Message {
    std::string text;
    std::string speaker;       // a speaker name; empty none
    int32_t speaker_unit = 0;  // a speaker unit's record number; 0 none
    int32_t voice = 0;
  };

  void init() {}
  void deinit() {}
  void stop_sounds() {}
  void reset() { queued.clear(); }
  void set_pause(int paused) { this->paused = paused ? 1 : 0; }
  // Adds a box with the text, a speaker name (null none) and a voice: its record number, 0 when a box
  // with the same text (case ignored) is up.
  int32_t add_message(const char* text, const char* speaker, int32_t voice);
  // As add_message with a speaker unit.
  int32_t add_message_2(const char* text, int32_t unit, int32_t voice);
  // Box n (1-based), null outside.
  Message* message(int32_t n);
  // The record number of the box with that text (case ignored), 0 none.
  int32_t find(const char* text) const;
  // Removes box n; the boxes after it move up.
  void remove(int32_t n);

  std::vector<Message> queued;
  uint8_t paused = 0;
};

extern MessageArrayInterface message_array_interface;
