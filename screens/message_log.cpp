/*
 * Adds a text to the log after a linear scan of its entries; a null text or speaker is stored as
 * empty.
 */
#include "screens/message_log.h"

#include "foundation/misc.h"

MessageLog message_log;

int MessageLog::add_message(int16_t scenario, int32_t kind, const char* text, uint32_t time,
                            const char* speaker) {
  const char* shown = text ? text : "";
  for (const Entry& e : entries)
    if (e.scenario == scenario && Misc::equal_nocase(e.text.c_str(), shown)) return 0;
  entries.push_back(Entry{scenario, kind, shown, time, speaker ? speaker : ""});
  return count();
}
