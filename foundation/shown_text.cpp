/*
 * Escapes text byte by byte; limit counts input bytes, so the result may be over four times as
 * long.
 */
#include "foundation/shown_text.h"

std::string shown_text(const std::string& raw, size_t limit) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < raw.size() && i < limit; ++i) {
    // Unsigned, so that 0xE9 gives the digit indexes 14 and 9, not a negative one.
    const unsigned char c = static_cast<unsigned char>(raw[i]);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  if (raw.size() > limit) out += "...";
  return out;
}
