// Text tables: files of numbered texts, each with a section name and an index, formatted on
// request by the positional formatter. The texts of every table share one set of text pools.
//
// File (".TXR", CR LF lines): line 1 ignored; line 2 the number of texts; lines up to and
// including the first one beginning with "#" ignored; then one line per text:
//   number|SECTION|index|text
// The text is the rest of the line (it may hold "|" itself); a line holds at most 511 characters
// and a section name at most 8.
#pragma once

#include <cstdint>
#include <span>

#include "foundation/text_format.h"

class FileTxt;

struct TxtResRecord {
  int32_t number;
  int32_t id;
  char name[9];
  char* text;
};

class TxtRes {
 public:
  static constexpr int TEXT_LINE_MAX = 511;
  static constexpr int SECTION_NAME_MAX = 8;
  static constexpr int POOL_SIZE = 4096;

  TxtRes() = default;
  ~TxtRes();
  TxtRes(const TxtRes&) = delete;
  TxtRes& operator=(const TxtRes&) = delete;

  // Reads a table; a file that does not agree with itself is fatal, naming the file.
  void load(const char* file_name);
  // Reads a table from an opened text; file_name names it in errors.
  void load(FileTxt& file, const char* file_name);
  // Releases the records; the shared pools go when the last loaded table is freed.
  void free();

  // The text of (section, index) formatted with the arguments. A text without directives comes
  // back as the stored text. A pair the table lacks answers a visible "[SECTION index]".
  template <class... A>
  const char* get_text(const char* name, int index, const A&... args) {
    const std::array<TxtArg, sizeof...(A)> list{TxtArg(args)...};
    return get_text_args(name, index, list);
  }
  const char* get_text_args(const char* name, int index, std::span<const TxtArg> args);
  const char* get_raw(const char* name, int index);

  // By number (binary search; the file lists numbers in ascending order). A number no record has
  // answers the text of the last record probed.
  template <class... A>
  const char* get_text_by_number(int number, const A&... args) {
    const std::array<TxtArg, sizeof...(A)> list{TxtArg(args)...};
    return get_text_by_number_args(number, list);
  }
  const char* get_text_by_number_args(int number, std::span<const TxtArg> args);
  const char* get_raw_by_number(int number);

  uint8_t loaded = 0;
  int32_t count = 0;
  TxtResRecord* records = nullptr;

 private:
  const TxtResRecord* find(const char* name, int index) const;
  const TxtResRecord* find_number(int number) const;
};
