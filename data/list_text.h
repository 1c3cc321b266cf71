// Helpers of the list readers: the entries of a pack read as texts, and the line of the text a
// reader has reached.
#pragma once

#include <cstdint>
#include <functional>

#include "foundation/file_txt.h"

// Counts line ends as the reader moves on; `at` answers the 1-based line of the cursor.
class LineCounter {
 public:
  explicit LineCounter(const FileTxt& text) : text_(text), seen_(text.text) {}
  int at() {
    for (; seen_ < text_.cursor; ++seen_)
      if (*seen_ == '\r') ++line_;
    return line_;
  }

 private:
  const FileTxt& text_;
  const uint8_t* seen_;
  int line_ = 1;
};

// Hands each entry of the pack to `add` (its bytes, size and name); an entry that cannot be read is a
// fatal error naming the pack and the entry.
void for_each_text_entry(
    const char* pack_path,
    const std::function<void(const uint8_t* data, uint32_t size, const char* entry)>& add);
