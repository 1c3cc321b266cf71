// The US keyboard's key codes and key names by scan code.
#pragma once

#include <cstdint>

struct KeyCode {
  uint16_t plain;    // the key alone
  uint16_t shifted;  // with Shift
  uint16_t caps;     // with Caps Lock
  uint8_t keypad;    // 1 for a keypad key
};

// The codes of a scan code; all 0 for a key without a code.
const KeyCode& key_code_of(int scan);
// The key's name (the keypad name while Num Lock is on); null for a key without a name.
const char* key_name_of(int scan, bool num_lock);
// 1 for a keypad key.
int is_keypad_key(int scan);
