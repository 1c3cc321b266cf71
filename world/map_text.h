// Reading the map text entries by position: a label word before each value is skipped unchecked, a
// text line is the rest of a line with its last character dropped, and an angle is in radians
// unless its marker word says degrees.
#pragma once

#include <cmath>
#include <cstring>

#include "foundation/error_reporter.h"
#include "foundation/file_txt.h"
#include "foundation/misc.h"

namespace map_text {

inline const char* word(FileTxt& text) {
  const char* w = text.get_word();
  return w ? w : "";
}

inline void line(FileTxt& text, char* out, int max) {
  text.get_line(out, max);
  const size_t n = std::strlen(out);
  if (n) out[n - 1] = 0;
}

// A word, then a text line.
inline void word_line(FileTxt& text, char* out, int max) {
  text.get_word();
  line(text, out, max);
}

inline void skip_line(FileTxt& text) {
  char rest[256];
  text.get_line(rest, 255);
}

inline float pair_float(FileTxt& text) {
  text.get_word();
  return text.get_float();
}

inline int pair_int(FileTxt& text) {
  text.get_word();
  const char* w = text.get_word();
  if (!w) return 0;
  const double v = std::strtod(w, nullptr);
  if (!(v > -2147483648.0 && v < 2147483647.0)) return 0;
  return static_cast<int>(v);
}

// An angle after its marker word: `degrees_word` ("HD" or "VD") means degrees.
inline double angle(FileTxt& text, const char* degrees_word, double factor) {
  const bool degrees = Misc::equal_nocase(word(text), degrees_word);
  const double v = text.get_float();
  return degrees ? v * factor : v;
}

// A number read as a whole one: a value outside the int range, or not a number, refuses the file;
// where names the file and the entry, what the value.
inline int checked_int(double v, const char* where, const char* what) {
  if (v >= -2147483648.0 && v < 2147483648.0) return static_cast<int>(v);
  error_reporter.fatal("%s: %s %g is out of range.", where, what, v);
  return 0;
}

constexpr double DEGREE = 0.017453292519943295;
// Lights turn degrees with the single-precision factor.
constexpr float LIGHT_DEGREE = 0.017453292f;

// A light's angle: degrees times the single-precision factor, in single precision.
inline float light_angle(FileTxt& text, const char* degrees_word) {
  const bool degrees = Misc::equal_nocase(word(text), degrees_word);
  const float v = text.get_float();
  return degrees ? v * LIGHT_DEGREE : v;
}

}  // namespace map_text
