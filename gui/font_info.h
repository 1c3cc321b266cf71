// The font information file "FONT\<name>.FIN": a 48-byte little-endian header (name, code range,
// largest glyph, text height, blank width) followed by one 14-byte glyph record per code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gui/font_2d.h"

struct FontInfo {
  static constexpr size_t HEADER_SIZE = 48;
  static constexpr size_t GLYPH_SIZE = 14;
  static constexpr size_t NAME_SIZE = 32;

  char name[NAME_SIZE + 1] = {};
  uint16_t first_char = 0, last_char = 0;
  int16_t max_width = 0, max_height = 0;
  int16_t text_height = 0;
  int16_t space_width = 0;
  std::vector<FontGlyph> glyphs;  // last_char - first_char + 1 records in code order
};

enum class FontInfoResult { ok, short_file, bad_range };

// Reads the file image. A file that ends before its glyph records is short; a last code below the
// first is a bad range. Bytes after the records are ignored.
FontInfoResult read_font_info(const uint8_t* data, size_t size, FontInfo& out);
