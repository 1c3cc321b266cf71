// A whole text file in memory, handed out word by word or line by line. The tokenizer behind
// every text resource.
//
// Separators: blank, comma, colon, tab. Words end at a separator, a carriage return or "=".
// Lines end with a carriage return and an optional line feed. The text ends at its end mark
// 0x1A, or at the first 0x1A inside it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/file.h"

class FileTxt : public File {
 public:
  static constexpr int WORD_SIZE = 128;
  static constexpr uint8_t END_MARK = 0x1A;

  // Reads the data file whole (report errors on, untagged); a missing file is fatal.
  explicit FileTxt(const char* file_name);
  explicit FileTxt(const os::Path& path);
  // Reads length bytes (at most the rest of the file) from an open file at its position.
  FileTxt(File* file, uint32_t length);
  // Copies length bytes of memory.
  FileTxt(const void* memory, uint32_t length);
  ~FileTxt();

  // The next word, or null at the end of the text; advance 0 peeks. At an "=" the word is empty
  // and the "=" is passed, so every advancing read moves on.
  char* get_word(int advance = 1);
  // The next word for a reader that scans for keywords: as get_word, but the empty words of "="
  // signs are skipped.
  char* next_word();
  // The next word as a decimal number ("C" locale); 0 for a word that is not a number or
  // when no word is left.
  float get_float();
  // The rest of the current line, at most max characters (the buffer holds max + 1 bytes); the
  // rest of a longer line is skipped.
  void get_line(char* buffer, int max);
  // A text block up to "~", at most max - 1 characters; answers the characters stored plus one.
  int get_line_raw(char* buffer, int max);
  // The start of the next line, or null at the end of the text.
  char* next_line();
  // The next character that is not a line end, 0 at the end.
  char get_char(int advance = 1);
  // Moves after the next occurrence of text and its following separators; null when not found.
  char* find(const char* needle);
  void rewind() { cursor = text; }
  bool is_eof() const { return *cursor == END_MARK; }

  uint8_t* cursor;
  uint8_t* text;  // text_size bytes and the end mark, owned (from mem)
  char word[WORD_SIZE + 1];
  uint32_t text_size;

 private:
  void read_from(File& file, uint32_t length);
  void take_text(uint32_t length);
  void pass_separators();
};
