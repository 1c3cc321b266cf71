// A pointer into a text that steps by whole characters of the code page in force.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/code_page.h"

class CharPtr {
 public:
  CharPtr() = default;
  CharPtr(std::nullptr_t) {}
  CharPtr(char* p) : p_(p) {}
  // Read-only texts: writing through such a position is the caller's fault.
  CharPtr(const char* p) : p_(const_cast<char*>(p)) {}

  char* ptr() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

  bool operator==(const CharPtr& o) const { return p_ == o.p_; }
  bool operator!=(const CharPtr& o) const { return p_ != o.p_; }
  bool operator<(const CharPtr& o) const { return address() < o.address(); }
  bool operator>(const CharPtr& o) const { return address() > o.address(); }
  bool operator<=(const CharPtr& o) const;
  bool operator>=(const CharPtr& o) const;

  // The character here; 0 at the terminator.
  CpChar operator*() const { return code_page_routines.get(p_); }
  CharPtr& operator++() {
    p_ = code_page_routines.advance(p_);
    return *this;
  }
  CharPtr operator++(int) {
    CharPtr old = *this;
    ++*this;
    return old;
  }
  // n characters further; n of 0 or less gives the same position.
  CharPtr operator+(int n) const;

  // Stores c here and answers the position after it.
  CharPtr put(CpChar c) { return CharPtr(code_page_routines.put(p_, c)); }

  int length() const { return code_page_routines.length(p_); }
  int byte_size() const { return code_page_routines.byte_size(p_); }
  int byte_size_z() const { return byte_size() + terminator_size; }

  CharPtr copy(CharPtr src) { return code_page_routines.copy(p_, src.p_); }
  CharPtr copy_n(CharPtr src, int n) { return code_page_routines.copy_n(p_, src.p_, n); }
  CharPtr copy_n_bytes(CharPtr src, int n) { return code_page_routines.copy_n_bytes(p_, src.p_, n); }
  CharPtr append(CharPtr src) { return code_page_routines.append(p_, src.p_); }
  CharPtr append_n(CharPtr src, int n) { return code_page_routines.append_n(p_, src.p_, n); }
  CharPtr append_n_bytes(CharPtr src, int n) { return code_page_routines.append_n_bytes(p_, src.p_, n); }
  // At most n bytes of src without the blanks that end them; always terminated, so the
  // destination holds n bytes and a terminator.
  CharPtr copy_trim(CharPtr src, int n);
  // The bytes from `from` up to `to` (the whole text when `to` is null), then a terminator;
  // answers the position of that terminator.
  CharPtr copy_range(CharPtr from, CharPtr to);

  CharPtr find_char(CpChar c) const { return code_page_routines.find_char(p_, c); }
  CharPtr find_last_char(CpChar c) const { return code_page_routines.find_last_char(p_, c); }
  CharPtr find_text(CharPtr text) const { return code_page_routines.find_text(p_, text.p_); }

  int compare(CharPtr o) const { return code_page_routines.compare(p_, o.p_); }
  int compare_n(CharPtr o, int n) const { return code_page_routines.compare_n(p_, o.p_, n); }
  int compare_n_bytes(CharPtr o, int n) const { return code_page_routines.compare_n_bytes(p_, o.p_, n); }
  int collate(CharPtr o) const { return code_page_routines.collate(p_, o.p_); }
  int collate_n(CharPtr o, int n) const { return code_page_routines.collate_n(p_, o.p_, n); }
  int collate_nocase(CharPtr o) const { return code_page_routines.collate_nocase(p_, o.p_); }
  int collate_n_nocase(CharPtr o, int n) const { return code_page_routines.collate_n_nocase(p_, o.p_, n); }

  CharPtr to_lower() { return code_page_routines.to_lower(p_); }
  CharPtr to_upper() { return code_page_routines.to_upper(p_); }

  // The first character that occurs in set, or null.
  CharPtr find_any(CharPtr set) const;
  // Number of leading characters not in set / in set.
  int span_not(CharPtr set) const;
  int span(CharPtr set) const;
  // The first character not in set, or null.
  CharPtr find_not_in(CharPtr set) const;
  // Tokenizer: answers the next token (terminated in place) and moves this position past the
  // delimiters behind it; null when no token is left.
  CharPtr next_token(CharPtr delimiters);

 private:
  uintptr_t address() const { return reinterpret_cast<uintptr_t>(p_); }

  char* p_ = nullptr;
};
