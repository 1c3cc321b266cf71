#include "screens/message_array_interface.h"

#include <algorithm>

MessageArrayInterface message_array_interface;

void MessageArrayInterface::add_message(const char* text, int32_t, int32_t) {
  const std::string t = text ? text : "";
  if (std::find(queued.begin(), queued.end(), t) == queued.end()) queued.push_back(t);
}
