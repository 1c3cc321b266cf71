// Writer of the bitmap fonts: grid textures whose glyphs stand in cells (found again by the game
// through their alpha) and font information files "FONT\<name>.FIN" with their textures, rasterised
// through FreeType from the DejaVu fonts for the characters of the game's code page.
//
// Source sample/fonts/FONTS.txt, one font a line ('#' starts a comment):
//   grid "NAME" CELL_W CELL_H COLUMNS FIRST LAST  FACE SIZE SLANT FORMAT FILL [OUTLINE]
//   fin  "NAME" FIRST LAST                       FACE SIZE SLANT FORMAT FILL [OUTLINE]
// FACE is a DejaVu face of fonts-dejavu-core (Sans, Sans-Bold, SansMono, SansMono-Bold, Serif,
// Serif-Bold); SIZE is the pixel size; SLANT the shear of a synthetic italic (0 for upright);
// FORMAT the DDS format of the texture; FILL and OUTLINE colours #RRGGBB.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/build_data/bytes.h"

namespace build_data {

struct FinGlyph {
  int16_t y_offset = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0, width = 0, height = 0;
};

struct FinFont {
  std::string name;  // at most 32 characters
  uint16_t first_char = 0, last_char = 0;
  int16_t max_width = 0, max_height = 0, text_height = 0, space_width = 0;
  std::vector<FinGlyph> glyphs;  // last_char - first_char + 1
};

// 48 bytes of header and 14 bytes per glyph.
Bytes write_fin(const FinFont& font);

struct FontStyle {
  std::string face = "Sans";
  int pixel_size = 12;
  float slant = 0.0f;
  std::array<uint8_t, 3> fill{255, 255, 255};
  bool outline = false;
  std::array<uint8_t, 3> outline_colour{0, 0, 0};
};

struct FontPicture {
  uint32_t width = 0, height = 0;
  std::vector<std::array<uint8_t, 4>> rgba;  // red, green, blue, alpha; top row first
};

// The ink box of one cell, relative to the cell; empty cells have none.
struct CellBox {
  bool empty = true;
  int left = 0, top = 0, right = 0, bottom = 0;
};

// Glyphs of the byte codes first..last of the code page, one per cell, laid out as the game reads
// a grid font: `margin` pixels around cells, a new row after `columns` cells or at the texture's
// edge. Alpha is cut to what the texture format keeps (`format`, a DDS format name). The ink box
// of each cell goes to *boxes when given.
FontPicture render_grid_font(const FontStyle& style, int cell_w, int cell_h, int columns, int first, int last,
                             int margin, uint32_t code_page, const std::string& format,
                             std::vector<CellBox>* boxes = nullptr);
// Glyphs of the byte codes first..last packed into a texture, with the glyph table.
FontPicture render_fin_font(const FontStyle& style, const std::string& name, int first, int last,
                            uint32_t code_page, const std::string& format, FinFont& info);

// The Unicode character of a byte of the code page (1252 or 28591), 0 for an unused byte.
uint32_t code_page_char(uint32_t code_page, uint8_t byte);

}  // namespace build_data
