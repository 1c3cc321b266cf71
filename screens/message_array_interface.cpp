/*
 * Keeps the boxes in a list where a box's number is its position plus one, leaving 0 for none;
 * both add calls ask find first, so equal texts are not queued together.
 */
#include "screens/message_array_interface.h"

#include "foundation/misc.h"

MessageArrayInterface message_array_interface;

int32_t MessageArrayInterface::find(const char* text) const {
  // Null is stored as empty too, so a second null text is refused.
  const char* t = text ? text : "";
  for (size_t i = 0; i < queued.size(); ++i)
    if (Misc::equal_nocase(queued[i].text.c_str(), t)) return int32_t(i + 1);
  return 0;
}

int32_t MessageArrayInterface::add_message(const char* text, const char* speaker, int32_t voice) {
  if (find(text)) return 0;
  queued.push_back(Message{text ? text : "", speaker ? speaker : "", 0, voice});
  return int32_t(queued.size());
}

int32_t MessageArrayInterface::add_message_2(const char* text, int32_t unit, int32_t voice) {
  if (find(text)) return 0;
  queued.push_back(Message{text ? text : "", "", unit, voice});
  return int32_t(queued.size());
}

MessageArrayInterface::Message* MessageArrayInterface::message(int32_t n) {
  // Adding or removing a box can invalidate this pointer.
  return n >= 1 && size_t(n) <= queued.size() ? &queued[size_t(n - 1)] : nullptr;
}

void MessageArrayInterface::remove(int32_t n) {
  if (n >= 1 && size_t(n) <= queued.size()) queued.erase(queued.begin() + (n - 1));
}
