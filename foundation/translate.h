// Fixed-text translations read from "RESOURCE\TRANSLAT.RES", and the remapping of texts read from
// dBASE tables from code page 850 to Windows-1252.
//
// File: entries "key|value~", one a line (CR LF); whatever follows the "~" on its line is ignored.
#pragma once

#include <cstdint>

struct TranslEntry {
  char* key;
  char* value;
};

class Transl {
 public:
  static constexpr const char* FILE_NAME = "RESOURCE\\TRANSLAT.RES";

  Transl() = default;
  ~Transl() { free(); }
  Transl(const Transl&) = delete;
  Transl& operator=(const Transl&) = delete;

  // Reads the file when it exists; otherwise the table stays unloaded.
  void load(const char* file_name = FILE_NAME);
  // The value of the entry whose key equals key exactly; key itself when there is none.
  const char* lookup(const char* key) const;
  // Releases the text and the entries (the loaded flag stays; lookups then answer the key).
  void free();

  uint8_t loaded = 0;
  int32_t count = 0;
  char* text = nullptr;
  TranslEntry* entries = nullptr;
  // For each first byte of a key: 1 + the position of the first entry beginning with it, or 0.
  uint32_t first_index[256] = {};
};

extern Transl transl;

// Converts the bytes 0x80 and above of a code-page-850 text to Windows-1252, in place, for at
// most max_length bytes or up to the terminator.
void remap_high_chars(char* text, int max_length);
