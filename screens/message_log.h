// The message log (global `message_log`): the texts shown in play, each kept once per scenario. Only
// the entries are kept; nothing shows or saves them yet.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class MessageLog {
 public:
  struct Entry {
    int16_t scenario = 0;
    int32_t kind = 0;  // 0 a dialog line, 1 a message box
    std::string text;
    uint32_t time = 0;    // game ms
    std::string speaker;  // portrait key
  };

  // Appends an entry unless the scenario already has that text (case ignored); answers its record
  // number, or 0 when refused.
  int add_message(int16_t scenario, int32_t kind, const char* text, uint32_t time, const char* speaker);
  void reset() { entries.clear(); }
  int count() const { return static_cast<int>(entries.size()); }

  std::vector<Entry> entries;
};

extern MessageLog message_log;
