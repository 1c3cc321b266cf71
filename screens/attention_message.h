// One message box of the message array: here its speaker and the portrait key chosen for it.
#pragma once

#include <cstdint>
#include <string>

class AttentionMessage {
 public:
  static constexpr int PORTRAIT_SIZE = 9;

  // The portrait of a speaker given by name ("" or null: the speakerless icon).
  void set_speaker(const char* name);
  // The portrait of a speaking unit, by its unit type (a free record: the speakerless icon).
  void set_speaker_unit(int32_t unit);

  std::string speaker;
  char portrait[PORTRAIT_SIZE] = {};
};
