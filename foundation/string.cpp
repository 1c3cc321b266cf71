/*
 * Edits a text in a fixed array, cutting it at 400 characters and keeping it terminated. Texts and
 * numbers are set through assign and appended through the const char* form of +=. mid, upper,
 * lower and repeat share one static scratch, so a result must be copied before the next of these
 * calls.
 */
#include "foundation/string.h"

#include <cctype>
#include <cstring>

#include "foundation/misc.h"

namespace {
char scratch[String::MAX_LEN + 1];
}

void String::assign(const char* text) {
  if (!text) {
    text_[0] = 0;
    return;
  }
  if (text == text_) return;
  const size_t n = strnlen(text, MAX_LEN);
  // The source may lie inside text_ itself, as a pointer from mid can, so the ranges may overlap.
  std::memmove(text_, text, n);
  text_[n] = 0;
}

String& String::operator=(const char* text) {
  assign(text);
  return *this;
}

String& String::operator=(const String& other) {
  assign(other.text_);
  return *this;
}

String& String::operator=(int value) {
  assign(Misc::format_number(value, 1));
  return *this;
}

String& String::operator+=(int value) {
  return *this += Misc::format_number(value, 1);
}

String& String::operator+=(const char* text) {
  if (!text) return *this;
  const int len = length();
  const size_t n = strnlen(text, MAX_LEN - len);
  std::memmove(text_ + len, text, n);
  text_[len + n] = 0;
  return *this;
}

String& String::operator+=(const String& other) {
  if (&other == this) {
    char copy[MAX_LEN + 1];
    std::memcpy(copy, text_, sizeof(copy));
    return *this += copy;
  }
  return *this += other.text_;
}

String& String::operator+=(char c) {
  const int len = length();
  if (len < MAX_LEN) {
    text_[len] = c;
    text_[len + 1] = 0;
  }
  return *this;
}

int String::length() const {
  return static_cast<int>(strnlen(text_, MAX_LEN));
}

const char* String::mid(int start, int count) const {
  scratch[0] = 0;
  const int len = length();
  if (start < 0) start = 0;
  if (start >= len) return scratch;
  const int rest = len - start;
  // For "abcdef", mid(2, 9) points at "cdef" in the string itself, while mid(2, 3) copies "cde"
  // and mid(2, 0) copies all of "cdef" to the scratch.
  if (count > 0 && count > rest) return text_ + start;
  const int n = count > 0 ? count : rest;
  std::memcpy(scratch, text_ + start, n);
  scratch[n] = 0;
  return scratch;
}

const char* String::upper() const {
  std::memcpy(scratch, text_, sizeof(scratch));
  // std::toupper is undefined for negative values, hence the unsigned cast.
  for (char* p = scratch; *p; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  return scratch;
}

const char* String::lower() const {
  std::memcpy(scratch, text_, sizeof(scratch));
  for (char* p = scratch; *p; ++p) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  return scratch;
}

int String::find(const char* text) const {
  if (!text) return -1;
  const char* p = std::strstr(text_, text);
  return p ? static_cast<int>(p - text_) : -1;
}

void String::repeat(int n) {
  const int len = length();
  if (n <= 1 || len == 0) return;
  std::memcpy(scratch, text_, len + 1);
  int total = len;
  for (int i = 1; i < n && total < MAX_LEN; ++i) {
    // The last copy is cut to fit: 150 characters repeated 3 times grow to 300, then take only 100
    // more.
    const int take = total + len > MAX_LEN ? MAX_LEN - total : len;
    std::memcpy(scratch + total, text_, take);
    total += take;
  }
  scratch[total] = 0;
  assign(scratch);
}
