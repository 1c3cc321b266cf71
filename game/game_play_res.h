// The gameplay settings (global `game_play_res`): every entry of "RESOURCE\GAMEPLAY.RES" is a text of
// named sections holding named values. The whole pack is read once at start-up into sections sorted
// by name, each with its lines sorted by key; the section readers look their values up right after.
//
// Text syntax, line by line (a line ends at CR, LF or NUL; at most LINE_TEXT characters form one
// line): "{NAME}" opens or reopens a section, "[KEY]value" adds a line to the current section, "~"
// ends the text; empty lines and lines starting with TAB, blank or "/" are skipped. Names hold at
// most 8 characters and compare byte by byte, with case. A UTF-8 byte-order mark at the start of a
// text is skipped.
//
// Bad lines: a line cut at LINE_TEXT characters keeps its first part and loses the rest of the line;
// a line starting with any other character (a "#", a byte-order mark later in the text, the tail
// after a NUL) is skipped. Both are reported in one warning per text naming the file and the first such line,
// and the reading goes on. A key line before any section, a line without its closing bracket and a name
// longer than 8 characters are fatal with the file and line.
#pragma once

#include <cstdint>

// One line of a section: the key at offset 0, the value at offset VALUE_OFFSET.
struct GamePlayLine {
  static constexpr int SIZE = 265;
  static constexpr int VALUE_OFFSET = 9;
  static constexpr int MAX_VALUE = 255;

  char key[VALUE_OFFSET];
  char value[SIZE - VALUE_OFFSET];
};
static_assert(sizeof(GamePlayLine) == GamePlayLine::SIZE);

class GamePlaySection {
 public:
  static constexpr int MAX_NAME = 8;

  // The line with this key, or null; binary search over the sorted lines.
  const GamePlayLine* find_key(const char* key) const;
  // Appends a copy of `line`.
  void add_line(const GamePlayLine& line);
  void sort_lines();

  char name[MAX_NAME + 1];
  GamePlayLine** lines;
  uint16_t line_count;
};

class GamePlayRes {
 public:
  // Characters that make one line; a longer one is cut there.
  static constexpr int LINE_TEXT = 265;

  GamePlayRes() = default;
  ~GamePlayRes();
  GamePlayRes(const GamePlayRes&) = delete;
  GamePlayRes& operator=(const GamePlayRes&) = delete;

  // Reads every entry of the pack at `path` (a short-name pack when `long_names` is 0), from the
  // last entry to the first.
  void init(const char* path, int long_names);
  // Reads a plain text file the same way.
  void load_text_file(const char* path);
  // Adds the sections and lines of one text; `source` names it in messages.
  void parse(const char* text, uint32_t size, const char* source);
  void free();

  // The section with this name, or null; binary search over the sorted sections.
  GamePlaySection* find_section(const char* name) const;
  // The value text of a key; a missing section or key is fatal, naming both.
  const char* value(const char* section, const char* key) const;
  // The value as a decimal number (text that is no number gives 0); the integer truncates.
  float real(const char* section, const char* key) const;
  int32_t integer(const char* section, const char* key) const;

  int section_count() const { return section_count_; }
  GamePlaySection* section(int i) const { return i >= 0 && i < section_count_ ? sections_[i] : nullptr; }

  // The path given to init, for messages.
  char path[261] = {};

 private:
  GamePlaySection* find_or_add_section(const char* name);
  void sort_sections();

  GamePlaySection** sections_ = nullptr;
  uint16_t section_count_ = 0;
};

extern GamePlayRes game_play_res;
