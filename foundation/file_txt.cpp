/*
 * Loads a text into one owned buffer and walks it with a single cursor. The constructors fill the
 * buffer through take_text, which puts an end mark after the last byte, so the scanning loops stop
 * on that byte and need no length check. The readers share the cursor, and get_word and its
 * callers share the one word buffer, so a returned word lasts until the next word is read. Steps
 * over a line end go through next_line, which also passes the separators that begin the following
 * line.
 */
#include "foundation/file_txt.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "foundation/mem.h"

namespace {
bool is_separator(uint8_t c) {
  return c == ' ' || c == ',' || c == ':' || c == '\t';
}
bool is_word_end(uint8_t c) {
  return is_separator(c) || c == '\r' || c == '=';
}
}  // namespace

void FileTxt::take_text(uint32_t length) {
  text_size = length;
  text = static_cast<uint8_t*>(mem_get(static_cast<size_t>(length) + 1));
  text[length] = END_MARK;
  cursor = text;
}

void FileTxt::read_from(File& file, uint32_t length) {
  take_text(length);
  // A failed read fills the buffer with end marks, so the text reads as empty.
  if (!file.read(text, length)) std::memset(text, END_MARK, length);
}

FileTxt::FileTxt(const char* file_name) : cursor(nullptr), text(nullptr), text_size(0) {
  word[0] = 0;
  if (open(file_name, 1, 0)) {
    const int64_t size = File::size();
    // A negative size becomes 0, and the upper limit keeps the size from being cut when it narrows
    // to 32 bits.
    read_from(*this, static_cast<uint32_t>(std::clamp<int64_t>(size, 0, UINT32_MAX - 1)));
  } else {
    take_text(0);
  }
  close();
}

FileTxt::FileTxt(const os::Path& path) : cursor(nullptr), text(nullptr), text_size(0) {
  word[0] = 0;
  if (open(path, 1, 0)) {
    const int64_t size = File::size();
    read_from(*this, static_cast<uint32_t>(std::clamp<int64_t>(size, 0, UINT32_MAX - 1)));
  } else {
    take_text(0);
  }
  close();
}

FileTxt::FileTxt(File* file, uint32_t length) : cursor(nullptr), text(nullptr), text_size(0) {
  word[0] = 0;
  if (!file || !file->is_open()) {
    take_text(0);
    return;
  }
  std::snprintf(name, sizeof(name), "%s", file->name);
  // A negative position counts as 0, and one past the end leaves nothing to read. With size 100,
  // position 90 and length 50, rest is 10 and 10 bytes are read.
  const int64_t rest = std::max<int64_t>(file->size() - std::max<int64_t>(file->tell(), 0), 0);
  read_from(*file, static_cast<uint32_t>(std::min<int64_t>(length, rest)));
}

FileTxt::FileTxt(const void* memory, uint32_t length) : cursor(nullptr), text(nullptr), text_size(0) {
  word[0] = 0;
  take_text(memory ? length : 0);
  if (text_size) std::memcpy(text, memory, text_size);
}

FileTxt::~FileTxt() {
  if (text) mem_del(text);
  text = cursor = nullptr;
}

void FileTxt::pass_separators() {
  while (is_separator(*cursor)) ++cursor;
}

char* FileTxt::next_line() {
  while (*cursor != '\r' && *cursor != END_MARK) ++cursor;
  if (*cursor == '\r') {
    ++cursor;
    if (*cursor == '\n') ++cursor;
  }
  pass_separators();
  return *cursor == END_MARK ? nullptr : reinterpret_cast<char*>(cursor);
}

char* FileTxt::get_word(int advance) {
  uint8_t* const start = cursor;
  pass_separators();
  while (*cursor == '\r') {
    if (!next_line()) {
      if (!advance) cursor = start;
      return nullptr;
    }
  }
  int n = 0;
  while (!is_word_end(*cursor) && *cursor != END_MARK) {
    // Characters past the 128th are dropped but still passed, so the tail of a long word does not
    // come back as the next word.
    if (n < WORD_SIZE) word[n++] = static_cast<char>(*cursor);
    ++cursor;
  }
  word[n] = 0;
  if (*cursor == END_MARK) {
    // A word that runs into the end of the text is not a word.
    if (!advance) cursor = start;
    return nullptr;
  }
  // An empty word stands at an "=": step over it, so that a caller reading word after word always
  // moves on.
  if (n == 0 && *cursor == '=') ++cursor;
  pass_separators();
  if (!advance) cursor = start;
  return word;
}

char* FileTxt::next_word() {
  for (;;) {
    char* w = get_word(1);
    // Only an "=" gives an empty word, and get_word has already stepped over it, so the loop moves
    // on.
    if (!w || *w) return w;
  }
}

float FileTxt::get_float() {
  const char* w = get_word(1);
  if (!w) return 0.0f;
  // std::from_chars takes a minus sign but no plus.
  if (*w == '+') ++w;
  double value = 0.0;
  auto result = std::from_chars(w, w + std::strlen(w), value);
  if (result.ec != std::errc()) return 0.0f;
  return static_cast<float>(value);
}

void FileTxt::get_line(char* buffer, int max) {
  pass_separators();
  // After the last word of a line the cursor rests on the line end; this step makes the following
  // line the one that is read.
  if (*cursor == '\r') next_line();
  int n = 0;
  while (*cursor != '\r' && *cursor != END_MARK && n < max) buffer[n++] = static_cast<char>(*cursor++);
  buffer[n] = 0;
  next_line();
}

int FileTxt::get_line_raw(char* buffer, int max) {
  pass_separators();
  if (*cursor == '\r') next_line();
  if (max < 1) return 0;
  int n = 0;
  while (n < max - 1) {
    const uint8_t c = *cursor;
    if (c == END_MARK) break;
    ++cursor;
    if (c == '~') break;
    if (c == '\r') {
      // A full line end becomes one blank, which joins the lines of a block; a lone carriage
      // return is kept.
      if (*cursor == '\n') {
        ++cursor;
        buffer[n++] = ' ';
      } else {
        buffer[n++] = '\r';
      }
    } else if (c == 11) {
      // A forced line break.
      buffer[n++] = '\n';
      if (*cursor == '\r') ++cursor;
      if (*cursor == '\n') ++cursor;
    } else {
      buffer[n++] = static_cast<char>(c);
    }
  }
  buffer[n] = 0;
  return n + 1;
}

char FileTxt::get_char(int advance) {
  while (*cursor == '\r') {
    if (!next_line()) return 0;
  }
  if (*cursor == END_MARK) return 0;
  const char c = static_cast<char>(*cursor);
  if (advance) ++cursor;
  return c;
}

char* FileTxt::find(const char* needle) {
  const size_t len = std::strlen(needle);
  // The search stops at the first end mark from the cursor on, even one inside the text.
  const uint8_t* end =
      static_cast<const uint8_t*>(std::memchr(cursor, END_MARK, text + text_size + 1 - cursor));
  const uint8_t* found =
      std::search(static_cast<const uint8_t*>(cursor), end, reinterpret_cast<const uint8_t*>(needle),
                  reinterpret_cast<const uint8_t*>(needle) + len);
  if (found == end && len > 0) {
    // A failed search leaves the cursor at the end, so later reads find nothing until rewind.
    cursor = text + (end - text);
    return nullptr;
  }
  cursor = text + (found - text) + len;
  pass_separators();
  return reinterpret_cast<char*>(cursor);
}
