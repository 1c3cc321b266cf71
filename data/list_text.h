// Helpers of the item list readers: the line of the text a reader has reached.
#pragma once

#include <cstdint>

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
