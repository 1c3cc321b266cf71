// The letter interface screen (global `letter_interface`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class LetterInterface {
 public:
  void build() {}
  void free() {}
  void close() {}
};

extern LetterInterface letter_interface;
