// Bitmap fonts: one texture holding the glyph pictures and a table of glyph records (texel
// rectangle, drawn size, vertical offset) per character code. A font is built from a texture whose
// glyphs stand in a regular grid (the boxes found by scanning the texture's alpha) or read from a
// font information file "FONT\<name>.FIN". Text is measured and drawn with per-call scales as quads
// of the 2D renderer, shortened with an ellipsis, word-wrapped, aligned and paged.
//
// Results of measuring and wrapping are handed back to the caller (out parameters); no font
// routine keeps state between calls, so a frame drawn from inside another routine's work (the
// loading screen's nested display pass) cannot overwrite what the outer caller measured.
#pragma once

#include <cstdint>

#include "engine3d/colour.h"

class QuadSprite;
class Texture;

// One glyph record: seven 16-bit values in this order (14 bytes in a ".FIN" file).
struct FontGlyph {
  int16_t y_offset = 0;                    // top of the glyph below the font's top line
  int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // inclusive texel rectangle in the font texture
  int16_t width = 0;                       // drawn width and advance
  int16_t height = 0;                      // drawn height
};
static_assert(sizeof(FontGlyph) == 14);

// Where a wrapped drawing ended: the lines laid out and the start of the first word not drawn (or
// the end of the text).
struct WrapResult {
  int lines = 0;
  const char* stop = nullptr;
};

// The pixel formats whose alpha the grid scan reads; any other format counts every pixel as set.
// Values are the device format codes (A8R8G8B8 21, A1R5G5B5 25, A4R4G4B4 26, A8 28, A8R3G3B2 29).
// Answers whether the pixel at byte `p` has a non-zero alpha.
bool font_pixel_alpha(uint32_t format, const uint8_t* p);
// Bytes per pixel of the formats above, 0 for any other.
int font_pixel_bytes(uint32_t format);

// The hover help of a shortened text: the rectangle and the full text (as title, no second text).
// Set at start-up by the screen that shows hover help; null shows nothing.
using FontHoverHook = void (*)(int x1, int y1, int x2, int y2, const char* title, const char* text, int x3,
                               int y3);
extern FontHoverHook font_hover_hook;

class Font2D {
 public:
  static constexpr int NAME_SIZE = 37;  // 32 characters and a NUL, in 37 bytes
  static constexpr int NAME_LIMIT = 32;
  static constexpr int FIN_HEADER_SIZE = 48;
  static constexpr int FIN_GLYPH_SIZE = 14;
  static constexpr int CASE_UPPER = 1;
  static constexpr int ALIGN_LEFT = 1, ALIGN_CENTRE = 2, ALIGN_RIGHT = 3;
  static constexpr uint8_t END_MARK = 0x1A;

  Font2D() = default;
  ~Font2D() {}  // the owner calls free()
  Font2D(const Font2D&) = delete;
  Font2D& operator=(const Font2D&) = delete;

  // Builds the font from a grid texture of that name: cells of cell_w x cell_h pixels, `columns`
  // per row, `margin` pixels around each cell, codes first..last; 1 on success. A missing texture
  // is fatal. A blank is as wide as the glyph of "1", or half the widest glyph without one.
  int init_from_texture(const char* font_name, int cell_w, int cell_h, int columns, int first, int last,
                        int margin, int spacing_px, int trim_px);
  // Reads "FONT\<name>.FIN"; 1 on success. A missing file, a short read or a missing texture is
  // fatal.
  int load(const char* font_name, int spacing_px, int trim_px);
  // Frees the glyph table; not loaded afterwards. Answers 1.
  int free();

  // The glyph of a character, null when the code is out of range or its width is 0.
  const FontGlyph* glyph(uint32_t c) const;

  int space_width(float scale = 1.0f) const;
  int line_height(float scale = 1.0f) const;

  // Width in pixels of the widest line of at most max_chars characters (negative: all), wrapped
  // at `wrap` pixels (0: no wrapping); case mode 1 upper-cases. The number of lines goes to
  // *lines when given.
  int text_width(const char* text, int max_chars = -1, int wrap = 0, int case_mode = 0, float scale = 1.0f,
                 int* lines = nullptr) const;
  // Height of `lines` lines with `gap` pixels between them.
  int text_height(int lines, int gap = 0, float scale = 1.0f) const;

  // One line at x, y; stops at `right` (negative or off screen: the screen edge) and, when the
  // right limit is inside the screen and the text is wider, shortens it with "..." (a font without
  // "." just cuts it at the limit) and offers the full text as hover help. Answers the x of the last
  // pixel column used.
  int draw_text(int x, int y, int layer, const char* text, Colour colour, int right = -1, int case_mode = 0,
                int16_t code1 = 1, int16_t code2 = 2, int16_t code3 = 0, float scale_x = 1.0f,
                float scale_y = 1.0f);
  // Ends the text at right_x; answers the start x.
  int draw_text_right(int right_x, int y, int layer, const char* text, Colour colour, int case_mode = 0,
                      int16_t code1 = 1, int16_t code2 = 2, int16_t code3 = 0, float scale_x = 1.0f,
                      float scale_y = 1.0f);
  // Centred in the box x1..x2, y1..y2.
  int draw_text_centred(int x1, int y1, int x2, int y2, int layer, const char* text, Colour colour,
                        int case_mode = 0, int16_t code1 = 1, int16_t code2 = 2, int16_t code3 = 0,
                        float scale_x = 1.0f, float scale_y = 1.0f);
  // At x, centred between y1 and y2.
  int draw_text_vcentred(int x, int y1, int y2, int layer, const char* text, Colour colour, int right = -1,
                         int case_mode = 0, int16_t code1 = 1, int16_t code2 = 2, int16_t code3 = 0,
                         float scale_x = 1.0f, float scale_y = 1.0f);

  // Word-wraps into the box from line `first_line` (1-based; the lines before it are laid out but
  // not drawn, so line first_line lands at y1). Glyphs are added only with `draw`; with `markup`
  // the text between two "_" is drawn in the highlight colour; glyph_limit -1 draws all, n only
  // the first n glyphs of the shown lines. Answers 1, 0 when not loaded or not one line fits.
  int draw_wrapped(int x1, int y1, int x2, int y2, int layer, const char* text, Colour colour, int gap,
                   int first_line, int draw, int16_t code1, int16_t code2, int16_t code3, float scale_x,
                   float scale_y, int markup, int glyph_limit = -1, WrapResult* result = nullptr);
  // Lines of the whole wrapped text and of its first page (the box's height), without drawing.
  void measure_wrapped(int x1, int y1, int x2, int y2, const char* text, int gap, int markup,
                       int* total_lines, int* first_page_lines, float scale_x = 1.0f, float scale_y = 1.0f);
  // Word-wraps into the box, centred vertically, each line aligned (ALIGN_LEFT, ALIGN_CENTRE,
  // ALIGN_RIGHT).
  void draw_wrapped_aligned(int x1, int y1, int x2, int y2, int layer, const char* text, Colour colour,
                            int gap, int case_mode, int16_t code1, int16_t code2, int16_t code3,
                            float scale_x, float scale_y, int alignment);
  // One glyph at x, y (stretched to right, bottom when not -1). Answers 0.
  int draw_glyph(int x, int y, int layer, uint32_t c, Colour colour, int16_t code1, int16_t code2,
                 int16_t code3, int16_t turns = 0, int16_t right = -1, int16_t bottom = -1);
  // The glyph quads of the text into a quad sprite (the first through set_rect, the others
  // add_rect); no right limit. Answers the last x.
  int draw_text_spaced(int x, int y, const char* text, QuadSprite& sprite, Colour colour, int case_mode,
                       int sprite_mode, int unused1, int unused2, float scale_x = 1.0f, float scale_y = 1.0f);

  // Shrinks the inclusive box (relative to the cell at origin_x, origin_y of a locked level of
  // tex_w x tex_h pixels) to the pixels whose alpha is not 0 (per format); pixels outside the level
  // count as empty. An empty box collapses to its bottom-right pixel.
  static void trim_glyph_box_by_format(const uint8_t* bits, int pitch, uint32_t format, int tex_w, int tex_h,
                                       int origin_x, int origin_y, int& left, int& top, int& right,
                                       int& bottom);
  // The same on 8-bit data of `bytes` bytes a pixel, where a pixel counts when any byte is not 0.
  static void trim_glyph_box(const uint8_t* bits, int pitch, int bytes, int tex_w, int tex_h, int origin_x,
                             int origin_y, int& left, int& top, int& right, int& bottom);

  uint8_t loaded = 0;
  char name[NAME_SIZE] = {};
  Texture* texture = nullptr;  // held only while glyphs are added
  uint16_t first_char = 0, last_char = 0;
  int16_t max_width = 0, max_height = 0;
  int16_t text_height_px = 0;   // highest glyph top to lowest glyph bottom
  int16_t line_height_px = 0;   // always max_height
  int16_t space_width_px = 0;   // advance of a blank and of a character without glyph
  int16_t spacing = 0;          // pixels after every character
  int16_t trim = 0;             // taken off every glyph's width
  FontGlyph* glyphs = nullptr;  // last_char - first_char + 1 records, through Mem

 private:
  // The font texture taken for adding glyphs (mip levels 1), released by release_texture.
  Texture* take_texture() const;
  static void release_texture(Texture* t);
};

// `Font2D::draw_text_spaced` with scales 1.0.
int draw_text_with_font(QuadSprite& sprite, Font2D& font, int x, int y, const char* text, Colour colour,
                        int case_mode, int sprite_mode);

// Builds or reads the 47 fonts of the program in their fixed order (grid fonts first); answers the
// number built.
int init_global_fonts();
// Frees those 47 fonts.
void free_global_fonts();

// Grid fonts.
extern Font2D font_testfont;
extern Font2D font_verdana_10;
extern Font2D font_verdana_10_bold;
extern Font2D font_verdana_12;
extern Font2D font_verdana_12_bold;
extern Font2D font_verdana_10_regular;
extern Font2D font_verdana_12_regular_black_outline;
extern Font2D font_perrygothic_10_gold;
extern Font2D font_verdana_10_gold;
extern Font2D font_24pt_large_text;
extern Font2D font_18pt_attribute_numbers_out;
extern Font2D font_18pt_attribute_numbers_over;
extern Font2D font_18pt_dark_numbers;
extern Font2D font_18pt_light_numbers;
extern Font2D font_24pt_large_numbers_gold;
extern Font2D font_24pt_large_numbers_light;
extern Font2D font_goudy12_18_inner_emboss;
extern Font2D font_goudy12_18_black;
extern Font2D font_goudy12_18_yellow;
extern Font2D font_verdana_12_gold_black_outline;
extern Font2D font_celtic_10pt_english;
extern Font2D font_celtic_10pt_french;
extern Font2D font_celtic_18pt_black;
extern Font2D font_verdana_12_english;
extern Font2D font_verdana_12_french;
extern Font2D font_goudy18_27_white;
extern Font2D font_verdana12_reg_outline;
extern Font2D font_goudy14_22_white;
extern Font2D font_goudy12_bold_black;
extern Font2D font_goudy12_18_target_unit;

// Fonts read from ".FIN" files.
extern Font2D font_goudy_bold_24;
extern Font2D font_goudy_bold_gold_24;
extern Font2D font_goudy_bold_20;
extern Font2D font_goudy_bold_18;
extern Font2D font_goudy_bold_10;
extern Font2D font_times_10;
extern Font2D font_goudy_10;
extern Font2D font_goudy_bold_48;
extern Font2D font_goudy_18;
extern Font2D font_goudy_20;
extern Font2D font_goudy_bold_14;
extern Font2D font_goudy_bold_italic_12;
extern Font2D font_goudy_bold_italic_18;
extern Font2D font_goudy_bold_italic_24;
extern Font2D font_goudy_12;
extern Font2D font_goudy_italic_12;
extern Font2D font_dauphin_14_bold;

// The grid and ".FIN" font tables in start-up order.
struct GridFontSpec {
  Font2D* font;
  const char* name;
  int cell_w, cell_h, columns, first, last, spacing;
};
struct FinFontSpec {
  Font2D* font;
  const char* name;
};
constexpr int GRID_FONT_COUNT = 30;
constexpr int FIN_FONT_COUNT = 17;
extern const GridFontSpec grid_fonts[GRID_FONT_COUNT];
extern const FinFontSpec fin_fonts[FIN_FONT_COUNT];
