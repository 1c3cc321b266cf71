// The letter interface screen (global `letter_interface`).
// Until its subsystem fills it in, the game object's loading only starts and frees it; a letter asked
// for is recorded and never shown, so a script waiting for it to close goes on at once.
#pragma once

#include <cstdint>

class LetterInterface {
 public:
  void build() {}
  void free() {}
  void close() {}
  // The letter text of an item type, and the letter opened (not shown yet).
  void load_text(int32_t type) { loaded_type = type; }
  void open() { ++open_requests; }
  bool is_active() const { return false; }

  // The item type of the letter the player last dismissed; 0 after any other close.
  int16_t last_read = 0;
  int32_t loaded_type = 0;
  int32_t open_requests = 0;
};

extern LetterInterface letter_interface;
