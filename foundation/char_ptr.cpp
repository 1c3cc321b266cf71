/*
 * Builds trimming, range copies, set searches and tokenizing on the character steps of the code
 * page in force, so a multibyte character is stepped over whole. The set searches share find_char
 * on the set, and next_token combines two of them to bound a token.
 */
#include "foundation/char_ptr.h"

#include <cstring>

bool CharPtr::operator<=(const CharPtr& o) const {
  if (!p_ || !o.p_) return !p_ && !o.p_;
  return address() <= o.address();
}

bool CharPtr::operator>=(const CharPtr& o) const {
  if (!p_ || !o.p_) return !p_ && !o.p_;
  return address() >= o.address();
}

CharPtr CharPtr::operator+(int n) const {
  CharPtr p = *this;
  for (int i = 0; i < n; ++i) ++p;
  return p;
}

CharPtr CharPtr::copy_trim(CharPtr src, int n) {
  CharPtr blanks;
  CharPtr s = src;
  // blanks marks the start of the current run of spaces and is cleared by any other character, so
  // after the loop it is set only if the run reaches the end: "a b  " is cut at offset 3.
  while (*s && s.p_ - src.p_ < n) {
    if (*s == ' ') {
      if (!blanks) blanks = s;
    } else {
      blanks = CharPtr();
    }
    ++s;
  }
  if (!blanks) {
    copy_n_bytes(src, n);
    if (n > 0 && s.p_ - src.p_ >= n) memset(p_ + n, 0, static_cast<size_t>(terminator_size));
    return *this;
  }
  copy_range(src, blanks);
  return *this;
}

CharPtr CharPtr::copy_range(CharPtr from, CharPtr to) {
  if (!to) {
    int size = from.byte_size();
    memmove(p_, from.p_, static_cast<size_t>(size + terminator_size));
    return CharPtr(p_ + size);
  }
  size_t size = static_cast<size_t>(to.p_ - from.p_);
  memmove(p_, from.p_, size);
  memset(p_ + size, 0, static_cast<size_t>(terminator_size));
  return CharPtr(p_ + size);
}

CharPtr CharPtr::find_any(CharPtr set) const {
  for (CharPtr p = *this; *p; ++p)
    if (set.find_char(*p)) return p;
  return CharPtr();
}

int CharPtr::span_not(CharPtr set) const {
  int n = 0;
  for (CharPtr p = *this; *p && !set.find_char(*p); ++p) ++n;
  return n;
}

int CharPtr::span(CharPtr set) const {
  int n = 0;
  for (CharPtr p = *this; *p && set.find_char(*p); ++p) ++n;
  return n;
}

CharPtr CharPtr::find_not_in(CharPtr set) const {
  for (CharPtr p = *this; *p; ++p)
    if (!set.find_char(*p)) return p;
  return CharPtr();
}

CharPtr CharPtr::next_token(CharPtr delimiters) {
  if (!p_) return CharPtr();
  CharPtr start = find_not_in(delimiters);
  if (!start) {
    p_ = nullptr;
    return CharPtr();
  }
  CharPtr end = start.find_any(delimiters);
  if (!end) {
    p_ = nullptr;
    return start;
  }
  *this = end.find_not_in(delimiters);
  // The terminator goes in only after the next token is found, because a search from end would
  // otherwise stop at once.
  end.put(0);
  return start;
}
