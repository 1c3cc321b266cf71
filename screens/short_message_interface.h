// The short message interface screen (global `short_message_interface`).
// Until its subsystem fills it in, the game object's loading only starts and frees it, and a
// message added is only kept as the newest one (nothing shows it).
#pragma once

#include <cstdint>
#include <string>

class ShortMessageInterface {
 public:
  void build() {}
  void free() {}
  // Adds a message of `type` (2: a notice) and `kind` to the list shown over play.
  void add_message(const char* text, int32_t type, int32_t kind) {
    newest = text;
    newest_type = type;
    newest_kind = kind;
    ++added;
  }

  std::string newest;
  int32_t newest_type = 0;
  int32_t newest_kind = 0;
  int32_t added = 0;
};

extern ShortMessageInterface short_message_interface;
