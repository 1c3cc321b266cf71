// An interface bitmap table of the interface game set "INTERFAC": named sub-rectangles of textures,
// each with the quarter turns it is drawn with and a nominal size. Rows are read by position.
#pragma once

#include <cstdint>

#pragma pack(push, 1)
struct BmpEntry {
  char name[9];            // up to 8 characters, trailing blanks removed
  char texture[33];        // texture name, up to 32 characters
  int16_t x1, y1, x2, y2;  // inclusive texel rectangle; -1 = the texture's edge
  int16_t turns;           // quarter turns added to those of every drawing call
  int16_t width, height;   // nominal size in pixels
};
#pragma pack(pop)
static_assert(sizeof(BmpEntry) == 56);

class BmpRes {
 public:
  // Characters of one stored row after its deletion flag.
  static constexpr int ROW_SIZE = 65;

  BmpRes() = default;
  ~BmpRes();
  BmpRes(const BmpRes&) = delete;
  BmpRes& operator=(const BmpRes&) = delete;

  // Closes a loaded table first; answers 1 when the table was read, else 0 (not loaded).
  int open(const char* table_name);
  // Frees the entries and empties the table.
  void close();
  bool is_open() const { return loaded != 0; }
  // First entry named `name` regardless of case, or null.
  const BmpEntry* find(const char* name) const;
  // Entry i (1-based), null outside 1..count.
  const BmpEntry* operator[](int i) const { return i >= 1 && i <= count ? &entries[i - 1] : nullptr; }
  // Reads the table; 0 when the interface set has no such table. The open set is restored.
  int load(const char* table_name);
  // Fills an entry from one stored row of ROW_SIZE characters.
  static void read_row(BmpEntry& e, const uint8_t* row);

  // The interface set's number, shared with the game's interface loader (0: not looked up yet).
  static int interface_set;

  char table[9] = {};  // the name asked for by the last open, until closed
  uint8_t loaded = 0;
  int32_t count = 0;
  BmpEntry* entries = nullptr;
};
