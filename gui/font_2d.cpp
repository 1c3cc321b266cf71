/*
 * Builds bitmap fonts and uses them to measure, wrap, align and draw text. init_from_texture()
 * finds the glyph boxes by scanning a texture grid, while load() reads them from a FIN file; both
 * end in one glyph table indexed by character. The measuring and drawing methods share one advance
 * rule, scaled glyph width plus scaled spacing, with the blank's width for a character without a
 * glyph. A font keeps only its texture's name: the drawing calls take the texture by that name and
 * release it before they return. Box coordinates include both end pixels.
 */
#include "gui/font_2d.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine3d/texture.h"
#include "engine3d/texture_array.h"
#include "foundation/code_page.h"
#include "foundation/error_reporter.h"
#include "foundation/file.h"
#include "foundation/mem.h"
#include "foundation/misc.h"
#include "game/display_mode.h"
#include "gui/font_info.h"
#include "gui/quad_sprite.h"
#include "gui/renderer_2d.h"

// init_global_fonts() fills these objects through the two tables below and free_global_fonts()
// empties them; the objects themselves stay, so pointers to them remain good.
Font2D font_testfont;
Font2D font_verdana_10;
Font2D font_verdana_10_bold;
Font2D font_verdana_12;
Font2D font_verdana_12_bold;
Font2D font_verdana_10_regular;
Font2D font_verdana_12_regular_black_outline;
Font2D font_perrygothic_10_gold;
Font2D font_verdana_10_gold;
Font2D font_24pt_large_text;
Font2D font_18pt_attribute_numbers_out;
Font2D font_18pt_attribute_numbers_over;
Font2D font_18pt_dark_numbers;
Font2D font_18pt_light_numbers;
Font2D font_24pt_large_numbers_gold;
Font2D font_24pt_large_numbers_light;
Font2D font_goudy12_18_inner_emboss;
Font2D font_goudy12_18_black;
Font2D font_goudy12_18_yellow;
Font2D font_verdana_12_gold_black_outline;
Font2D font_celtic_10pt_english;
Font2D font_celtic_10pt_french;
Font2D font_celtic_18pt_black;
Font2D font_verdana_12_english;
Font2D font_verdana_12_french;
Font2D font_goudy18_27_white;
Font2D font_verdana12_reg_outline;
Font2D font_goudy14_22_white;
Font2D font_goudy12_bold_black;
Font2D font_goudy12_18_target_unit;

Font2D font_goudy_bold_24;
Font2D font_goudy_bold_gold_24;
Font2D font_goudy_bold_20;
Font2D font_goudy_bold_18;
Font2D font_goudy_bold_10;
Font2D font_times_10;
Font2D font_goudy_10;
Font2D font_goudy_bold_48;
Font2D font_goudy_18;
Font2D font_goudy_20;
Font2D font_goudy_bold_14;
Font2D font_goudy_bold_italic_12;
Font2D font_goudy_bold_italic_18;
Font2D font_goudy_bold_italic_24;
Font2D font_goudy_12;
Font2D font_goudy_italic_12;
Font2D font_dauphin_14_bold;

// The character ranges begin at 33 or 34, so the blank has no cell and takes its width from the
// "1", which each range covers. The loops over this table follow the font pointer unchecked, so
// GRID_FONT_COUNT must equal the number of rows.
const GridFontSpec grid_fonts[GRID_FONT_COUNT] = {
    {&font_testfont, "testfont", 16, 16, 37, 33, 126, 1},
    {&font_verdana_10, "font_verdana_10", 12, 12, 39, 33, 255, 1},
    {&font_verdana_10_bold, "font_verdana_10_bold", 12, 12, 39, 33, 255, 1},
    {&font_verdana_12, "font_verdana_12", 14, 14, 34, 33, 255, 1},
    {&font_verdana_12_bold, "font_verdana_12_bold", 14, 14, 34, 33, 255, 1},
    {&font_verdana_10_regular, "verdana_10_regular", 12, 12, 39, 33, 126, 1},
    {&font_verdana_12_regular_black_outline, "verdana_12_regular_black_outline", 14, 14, 34, 33, 126, 1},
    {&font_perrygothic_10_gold, "font_perrygothic_10_gold", 20, 20, 37, 33, 255, 0},
    {&font_verdana_10_gold, "font_verdana_10_gold", 20, 20, 37, 33, 255, 1},
    {&font_24pt_large_text, "24pt large text", 41, 41, 24, 33, 122, 1},
    {&font_18pt_attribute_numbers_out, "18pt attribute numbers out", 23, 23, 25, 34, 57, 1},
    {&font_18pt_attribute_numbers_over, "18pt attribute numbers over", 23, 23, 25, 34, 57, 1},
    {&font_18pt_dark_numbers, "18pt dark numbers", 23, 23, 25, 34, 57, 1},
    {&font_18pt_light_numbers, "18pt light numbers", 23, 23, 25, 34, 57, 1},
    {&font_24pt_large_numbers_gold, "24pt large numbers gold", 31, 31, 25, 33, 57, 1},
    {&font_24pt_large_numbers_light, "24pt large numbers light", 31, 31, 25, 33, 57, 1},
    {&font_goudy12_18_inner_emboss, "Goudy12(18) inner emboss", 17, 17, 14, 33, 255, 0},
    {&font_goudy12_18_black, "Goudy12(18) black", 17, 17, 14, 33, 255, 0},
    {&font_goudy12_18_yellow, "Goudy12(18) yellow", 17, 17, 14, 33, 255, 0},
    {&font_verdana_12_gold_black_outline, "verdana_12_gold_black_outline", 14, 14, 34, 33, 126, 1},
    {&font_celtic_10pt_english, "Celtic 10pt English", 17, 17, 28, 33, 122, 0},
    {&font_celtic_10pt_french, "Celtic 10pt French", 17, 17, 28, 33, 122, 0},
    {&font_celtic_18pt_black, "Celtic 18pt Black", 31, 31, 32, 33, 122, 0},
    {&font_verdana_12_english, "Verdana 12 English", 14, 14, 34, 33, 255, 0},
    {&font_verdana_12_french, "Verdana 12 french", 14, 14, 34, 33, 255, 0},
    {&font_goudy18_27_white, "Goudy18(27) white", 26, 26, 18, 33, 255, 0},
    {&font_verdana12_reg_outline, "verdana12_reg_outline", 16, 16, 60, 33, 255, 1},
    {&font_goudy14_22_white, "Goudy14(22) white", 26, 26, 18, 33, 255, 0},
    {&font_goudy12_bold_black, "Goudy12 Bold Black", 17, 17, 14, 33, 255, 0},
    {&font_goudy12_18_target_unit, "Goudy12(18) target unit", 17, 17, 14, 33, 255, 0},
};

// The name serves twice: load() builds the FIN path from it and also asks for a texture of that
// name.
const FinFontSpec fin_fonts[FIN_FONT_COUNT] = {
    {&font_goudy_bold_24, "Goudy_bold_24"},
    {&font_goudy_bold_gold_24, "Goudy_Bold_Gold_24"},
    {&font_goudy_bold_20, "Goudy_bold_20"},
    {&font_goudy_bold_18, "Goudy_bold_18"},
    {&font_goudy_bold_10, "Goudy_bold_10"},
    {&font_times_10, "Times_10"},
    {&font_goudy_10, "Goudy_10"},
    {&font_goudy_bold_48, "Goudy_bold_48"},
    {&font_goudy_18, "Goudy_18"},
    {&font_goudy_20, "Goudy_20"},
    {&font_goudy_bold_14, "goudy_bold_14"},
    {&font_goudy_bold_italic_12, "goudy_bold_italic_12"},
    {&font_goudy_bold_italic_18, "goudy_bold_italic_18"},
    {&font_goudy_bold_italic_24, "goudy_bold_italic_24"},
    {&font_goudy_12, "goudy_12"},
    {&font_goudy_italic_12, "goudy_italic_12"},
    {&font_dauphin_14_bold, "dauphin_14_bold"},
};

FontHoverHook font_hover_hook = nullptr;

namespace {

constexpr uint32_t BLEND = 3;
constexpr uint32_t DOT = '.';
constexpr uint32_t DIGIT_ONE = '1';
constexpr size_t MAX_FIN_SIZE = FontInfo::HEADER_SIZE + FontInfo::GLYPH_SIZE * 65536;

// Each part is rounded separately, so a text's width has to be summed from scaled parts; scaling
// the finished sum would not match the drawn positions.
int scaled(int v, float scale) {
  return scale == 1.0f ? v : Misc::round(double(v) * scale);
}

// Moves p past the whole character, which may take more than one byte. The case change touches
// only the returned value, so the text can be walked again.
CpChar next_char(const char*& p, int case_mode) {
  CpChar c = code_page_routines.get(p);
  p = code_page_routines.advance(p);
  return case_mode == Font2D::CASE_UPPER ? cp_toupper(c) : c;
}

bool is_break(CpChar c) {
  return c == ' ' || c == '\t' || c == '\n' || c == 0 || c == Font2D::END_MARK;
}

// END_MARK ends the text for the wrapped layouts only; text_width() and draw_text() stop at 0
// alone.
bool is_end(CpChar c) {
  return c == 0 || c == Font2D::END_MARK;
}

void cannot_initialize(const char* name) {
  error_reporter.fatal("Warning! Cannot initialize font \"%s\"!", name);
}

// The texture's top level, locked read-only for the alpha scan.
class LockedLevel {
 public:
  // On a failure the error is reported and locked_ stays false, so the caller needs only ok() and
  // the destructor leaves the texture alone.
  LockedLevel(Texture* t, const char* font_name) {
    texture_ = t && t->base ? dynamic_cast<GpuTexture*>(t->base) : nullptr;
    if (!texture_) {
      fail(D3DERR_INVALIDCALL, font_name);
      return;
    }
    GpuResult r = texture_->get_level_desc(0, &desc);
    if (!gpu_failed(r)) r = texture_->lock_rect(0, &rect, nullptr, D3DLOCK_READONLY);
    if (gpu_failed(r) || !rect.bits) {
      fail(r, font_name);
      return;
    }
    locked_ = true;
  }
  bool ok() const { return locked_; }
  ~LockedLevel() {
    if (locked_) texture_->unlock_rect(0);
  }
  // Clears locked_ first, so the destructor does not unlock a second time. Calling this by hand
  // lets the build see a failed unlock, which a destructor cannot return.
  bool unlock(const char* font_name) {
    locked_ = false;
    const GpuResult r = texture_->unlock_rect(0);
    if (!gpu_failed(r)) return true;
    fail(r, font_name);
    return false;
  }

  GpuSurfaceDesc desc;
  GpuLockedRect rect;

 private:
  static void fail(GpuResult r, const char* font_name) {
    const char* text = gpu_error_name(r);
    char message[160];
    std::snprintf(message, sizeof message, "%s (font \"%s\")", text ? text : "Texture lock failed",
                  font_name);
    error_reporter.fatal_at(message, "font2d", __LINE__);
  }

  GpuTexture* texture_ = nullptr;
  bool locked_ = false;
};

}  // namespace

int font_pixel_bytes(uint32_t format) {
  switch (format) {
    case D3DFMT_A8R8G8B8:
      return 4;
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8R3G3B2:
      return 2;
    case D3DFMT_A8:
      return 1;
    default:
      return 0;
  }
}

// Any alpha above 0 counts as set. The bytes are little-endian, so a 4-4-4-4 pixel 0x0FFF has p[1]
// = 0x0F and is empty, while 0x1FFF has 0x1F and is set.
bool font_pixel_alpha(uint32_t format, const uint8_t* p) {
  switch (format) {
    case D3DFMT_A8R8G8B8:
      return p[3] != 0;
    case D3DFMT_A1R5G5B5:
      return (p[1] & 0x80) != 0;
    case D3DFMT_A4R4G4B4:
      return (p[1] & 0xF0) != 0;
    case D3DFMT_A8:
      return p[0] != 0;
    case D3DFMT_A8R3G3B2:
      return p[1] != 0;
    default:
      return true;
  }
}

namespace {

// Shrinks the box from each side until it meets a set pixel. Rows go first, so columns are tested
// only between the new top and bottom. At least one pixel remains: an empty 12 by 12 cell ends as
// the single pixel 11,11, not as a box of width 0.
template <class Set>
void trim_box(Set set, int& left, int& top, int& right, int& bottom) {
  auto row = [&](int y) {
    for (int x = left; x <= right; ++x)
      if (set(x, y)) return true;
    return false;
  };
  auto column = [&](int x) {
    for (int y = top; y <= bottom; ++y)
      if (set(x, y)) return true;
    return false;
  };
  while (top < bottom && !row(top)) ++top;
  while (bottom > top && !row(bottom)) --bottom;
  while (left < right && !column(left)) ++left;
  while (right > left && !column(right)) --right;
}

}  // namespace

void Font2D::trim_glyph_box_by_format(const uint8_t* bits, int pitch, uint32_t format, int tex_w, int tex_h,
                                      int origin_x, int origin_y, int& left, int& top, int& right,
                                      int& bottom) {
  const int bytes = font_pixel_bytes(format);
  if (!bytes) return;  // no alpha to read: the whole cell
  trim_box(
      [&](int x, int y) {
        const int px = origin_x + x, py = origin_y + y;
        // A cell reaching outside the texture reads as empty there, so no byte beyond the locked
        // level is touched.
        if (px < 0 || py < 0 || px >= tex_w || py >= tex_h) return false;
        return font_pixel_alpha(format, bits + size_t(py) * pitch + size_t(px) * bytes);
      },
      left, top, right, bottom);
}

void Font2D::trim_glyph_box(const uint8_t* bits, int pitch, int bytes, int tex_w, int tex_h, int origin_x,
                            int origin_y, int& left, int& top, int& right, int& bottom) {
  trim_box(
      [&](int x, int y) {
        const int px = origin_x + x, py = origin_y + y;
        if (px < 0 || py < 0 || px >= tex_w || py >= tex_h) return false;
        const uint8_t* p = bits + size_t(py) * pitch + size_t(px) * bytes;
        for (int i = 0; i < bytes; ++i)
          if (p[i]) return true;
        return false;
      },
      left, top, right, bottom);
}

// The mip level count is a setting of the shared texture array, so it is changed for this request
// only and then put back. The result may be null; otherwise it has to go back through
// release_texture().
Texture* Font2D::take_texture() const {
  const int32_t saved = texture_array.get_mip_levels();
  texture_array.set_mip_levels(1);
  Texture* t = texture_array.get_texture(name, Texture::TWO_D, 0);
  texture_array.set_mip_levels(saved);
  return t;
}

void Font2D::release_texture(Texture* t) {
  if (t) texture_array.release(t);
}

// Scans each cell for its glyph box, then derives the line measures from all boxes together. The
// table grows in a local vector and is copied into glyphs at the end, so a failed build answers 0
// with glyphs null and loaded 0.
int Font2D::init_from_texture(const char* font_name, int cell_w, int cell_h, int columns, int first, int last,
                              int margin, int spacing_px, int trim_px) {
  free();
  if (!font_name) font_name = "";
  if (first < 0 || last < first || last > 0xFFFF || cell_w < 1 || cell_h < 1) {
    cannot_initialize(font_name);
    return 0;
  }
  std::strncpy(name, font_name, NAME_LIMIT);
  name[NAME_LIMIT] = 0;
  texture = take_texture();
  // The scan below needs the pixels, so pending loads are awaited before is_loaded() is asked.
  texture_array.wait_loads();
  if (!texture || !texture->is_loaded()) {
    release_texture(texture);
    texture = nullptr;
    cannot_initialize(name);
    return 0;
  }
  struct Held {  // gives the texture back however the build ends
    Font2D& f;
    ~Held() {
      release_texture(f.texture);
      f.texture = nullptr;
    }
  } held{*this};

  const int count = last - first + 1;
  std::vector<FontGlyph> table(static_cast<size_t>(count));
  {
    // The inner block ends the lock before held gives the texture back, on the early returns too.
    LockedLevel level(texture, name);
    if (!level.ok()) return 0;
    const auto* bits = static_cast<const uint8_t*>(level.rect.bits);
    const int tex_w = int(level.desc.width), tex_h = int(level.desc.height);
    // Cells are walked row by row. With 12-pixel cells, margin 1 and 39 columns, character 33
    // starts at 1,1, character 34 at 14,1, and character 72 opens the second row at 1,14, if the
    // texture is wide enough for 39 cells.
    int x = margin, y = margin, column = 0;
    int smallest_top = cell_h - 1, largest_bottom = 0;
    for (int i = 0; i < count; ++i) {
      int left = 0, top = 0, right = cell_w - 1, bottom = cell_h - 1;
      trim_glyph_box_by_format(bits, level.rect.pitch, level.desc.format, tex_w, tex_h, x, y, left, top,
                               right, bottom);
      FontGlyph& g = table[size_t(i)];
      g.y_offset = int16_t(top);
      g.x1 = int16_t(x + left);
      g.y1 = int16_t(y + top);
      g.x2 = int16_t(x + right);
      g.y2 = int16_t(y + bottom);
      g.width = int16_t(right - left + 1);
      g.height = int16_t(bottom - top + 1);
      max_width = std::max(max_width, g.width);
      max_height = std::max(max_height, g.height);
      smallest_top = std::min(smallest_top, top);
      largest_bottom = std::max(largest_bottom, bottom);
      x += cell_w + margin;
      ++column;
      if (x + cell_w > tex_w || column >= columns) {
        x = margin;
        y += cell_h + margin;
        column = 0;
      }
    }
    // Text height spans the highest top to the lowest bottom of all glyphs, while line height is
    // that of the tallest single glyph. Glyphs on cell rows 2..9 and 5..11 give a text height of
    // 11 - 2 + 1 = 10, a line height of 8 and y offsets of 0 and 3.
    text_height_px = int16_t(largest_bottom - smallest_top + 1);
    for (FontGlyph& g : table) g.y_offset = int16_t(g.y_offset - smallest_top);
    if (!level.unlock(name)) return 0;
  }
  first_char = uint16_t(first);
  last_char = uint16_t(last);
  line_height_px = max_height;
  spacing = int16_t(spacing_px);
  trim = int16_t(trim_px);
  // A blank is as wide as a "1" before the trim; a font without one (a font of letters only) takes
  // half its widest glyph.
  const bool has_one = first <= int(DIGIT_ONE) && int(DIGIT_ONE) <= last;
  space_width_px =
      has_one ? table[size_t(int(DIGIT_ONE) - first)].width : int16_t(std::max(1, (max_width + 1) / 2));
  // The trim narrows the advance and the drawn quad but leaves the source pixels x1..x2 alone. A
  // glyph of width 3 with a trim of 3 gets width 0, and glyph() then treats it as absent.
  if (trim)
    for (FontGlyph& g : table) g.width = int16_t(g.width - trim);
  glyphs = static_cast<FontGlyph*>(mem_get(sizeof(FontGlyph) * size_t(count)));
  std::memcpy(glyphs, table.data(), sizeof(FontGlyph) * size_t(count));
  loaded = 1;
  return 1;
}

// Takes boxes and measures from the FIN file; the texture is taken only to see that it exists. A
// file that cannot be opened or read gives 0 without a message from this method, while a bad size,
// bad content or a missing texture is reported.
int Font2D::load(const char* font_name, int spacing_px, int trim_px) {
  free();
  if (!font_name) font_name = "";
  char path[File::NAME_SIZE];
  std::snprintf(path, sizeof path, "FONT\\%s.FIN", font_name);
  FontInfo info;
  {
    File file;
    if (!file.open(path, 1)) return 0;
    const int64_t size = file.size();
    if (size < 0 || size_t(size) > MAX_FIN_SIZE) {
      error_reporter.fatal("Error reading file %s", path);
      return 0;
    }
    std::vector<uint8_t> image(static_cast<size_t>(size));
    if (size > 0 && !file.read(image.data(), image.size())) return 0;
    file.close();
    if (read_font_info(image.data(), image.size(), info) != FontInfoResult::ok) {
      error_reporter.fatal("Error reading file %s", path);
      return 0;
    }
  }
  std::strncpy(name, font_name, NAME_LIMIT);
  name[NAME_LIMIT] = 0;
  Texture* t = take_texture();
  const bool present = t != nullptr;
  release_texture(t);
  if (!present) {
    cannot_initialize(name);
    name[0] = 0;
    return 0;
  }
  first_char = info.first_char;
  last_char = info.last_char;
  max_width = info.max_width;
  max_height = info.max_height;
  text_height_px = info.text_height;
  space_width_px = info.space_width;
  line_height_px = max_height;
  spacing = int16_t(spacing_px);
  trim = int16_t(trim_px);
  if (trim)
    for (FontGlyph& g : info.glyphs) g.width = int16_t(g.width - trim);
  // glyph() indexes by the distance from first_char without looking at the table's size, so
  // info.glyphs must hold an entry for each code up to last_char.
  glyphs = static_cast<FontGlyph*>(mem_get(sizeof(FontGlyph) * info.glyphs.size()));
  std::memcpy(glyphs, info.glyphs.data(), sizeof(FontGlyph) * info.glyphs.size());
  loaded = 1;
  return 1;
}

// Works on an empty font too, as pointers are tested and then nulled. Both loaders call it first,
// so filling a font again gives back its old table. The name is left as it was.
int Font2D::free() {
  if (glyphs) mem_del(glyphs);
  glyphs = nullptr;
  release_texture(texture);
  texture = nullptr;
  loaded = 0;
  first_char = last_char = 0;
  max_width = max_height = text_height_px = line_height_px = space_width_px = spacing = trim = 0;
  return 1;
}

// Null means out of range, or trimmed to width 0 or less. The text methods then advance by a
// blank, or by eight for a tab.
const FontGlyph* Font2D::glyph(uint32_t c) const {
  if (!glyphs || c < first_char || c > last_char) return nullptr;
  const FontGlyph* g = &glyphs[c - first_char];
  return g->width > 0 ? g : nullptr;
}

int Font2D::space_width(float scale) const {
  return scaled(space_width_px, scale);
}

int Font2D::line_height(float scale) const {
  return scaled(line_height_px, scale);
}

// Sums the advances in cur, with word holding the part since the last blank, tab or newline.
// max_chars counts characters, not bytes, and a negative value takes the whole text; with wrap 0
// only newlines add lines. An unloaded font or null text gives width 0 and one line.
int Font2D::text_width(const char* text, int max_chars, int wrap, int case_mode, float scale,
                       int* lines) const {
  int count = 1;
  if (!loaded || !text) {
    if (lines) *lines = count;
    return 0;
  }
  const int sp = scaled(spacing, scale), space = scaled(space_width_px, scale);
  int cur = 0, widest = 0, word = 0, n = 0;
  bool last_newline = false;
  // The word carried to the next line keeps its width with the spacings inside it.
  auto break_line = [&] {
    // Tests whether the line without its trailing spacing has outgrown wrap. With wrap 20, spacing
    // 1, a blank of 4 and letters of 6, "ab cd" has cur 26 after the c; 25 is over 20, so the c
    // moves down with cur = 7. The answer is 20, with two lines.
    if (wrap && cur - 1 - sp > wrap - 1) {
      widest = wrap;
      cur = word;
      ++count;
    }
  };
  const char* p = text;
  while (max_chars < 0 || n < max_chars) {
    if (!code_page_routines.get(p)) break;
    const CpChar c = next_char(p, case_mode);
    ++n;
    break_line();
    if (c == '\n') {
      widest = std::max(widest, cur);
      cur = word = 0;
      ++count;
    } else if (c == ' ') {
      cur += space;
      word = 0;
    } else if (c == '\t') {
      cur += 8 * space;
      word = 0;
    } else if (const FontGlyph* g = glyph(c)) {
      const int w = scaled(g->width, scale);
      cur += w;
      word += w;
    } else {
      cur += space;
      word += space;
    }
    // A word wider than wrap is held at wrap, as draw_wrapped() drops the letters that do not fit,
    // so it takes one line however long it is.
    if (wrap && word > wrap) {
      cur -= word - wrap;
      word = wrap;
    }
    // A new line starts at 0: the spacing goes to the characters on it.
    if (c != '\n') cur += sp;
    if (word) word += sp;
    last_newline = c == '\n';
  }
  // The loop tests a character only when the next one arrives, so the last one is tested here.
  break_line();
  cur -= sp;
  // A newline that ends the text opens no further line.
  if (last_newline) --count;
  if (lines) *lines = count;
  return std::max(widest, cur);
}

// The gap lies only between lines: three lines of 12 with a gap of 2 make 3 * 12 + 2 * 2 = 40.
int Font2D::text_height(int lines, int gap, float scale) const {
  return lines * line_height(scale) + (lines - 1) * scaled(gap, scale);
}

// Draws one line up to and including the column right. A limit that is negative or reaches the
// screen's edge becomes the last screen column, where the text is simply cut; inside the screen, a
// text too wide ends in dots. After drawing it answers the last column used, including the spacing
// after the last character.
int Font2D::draw_text(int x, int y, int layer, const char* text, Colour colour, int right, int case_mode,
                      int16_t code1, int16_t code2, int16_t code3, float scale_x, float scale_y) {
  if (!loaded || !text) return x;
  const int sp = scaled(spacing, scale_x), space = scaled(space_width_px, scale_x);
  bool shorten = false;
  int limit = 0;
  if (right < 0 || right >= display_mode.width - 1) {
    right = display_mode.width - 1;
  } else if (text_width(text, -1, 0, case_mode, scale_x) > right - x + 1) {
    shorten = true;
    // A font without a "." is cut at the right limit, without dots.
    const FontGlyph* dot = glyph(DOT);
    // The last column ordinary glyphs may reach, leaving room for three dots. With right 60, a dot
    // of 3 and a spacing of 1 it is 60 - 3 * 4 = 48, so a glyph ending on 49 becomes the first
    // dot.
    limit = dot ? std::max(0, right - 3 * (scaled(dot->width, scale_x) + sp)) : right;
  }
  const bool with_dots = shorten && glyph(DOT);
  Texture* t = take_texture();
  const int start_x = x;
  int dots = 0;
  const char* p = text;
  while (code_page_routines.get(p) && x <= right) {
    CpChar c = next_char(p, case_mode);
    if (with_dots) {
      const FontGlyph* g = glyph(c);
      // Once one dot is out, each further character is replaced by a dot as well, and the one
      // after the third dot ends the loop.
      if (dots > 0 || x > limit || (g && x + scaled(g->width, scale_x) - 1 > limit)) {
        if (dots == 3) break;
        c = DOT;
        ++dots;
      }
    }
    if (c == ' ') {
      if (x + space - 1 > right) break;
      x += space;
    } else if (const FontGlyph* g = glyph(c)) {
      const int w = scaled(g->width, scale_x);
      if (x + w - 1 > right) break;
      // Without a texture nothing is drawn, but x still advances, so the answer stays the same.
      if (w > 0 && t) {
        const int h = scaled(g->height, scale_y), top = y + scaled(g->y_offset, scale_y);
        screen_2d.draw_quad(int16_t(x), int16_t(top), int16_t(x + w - 1), int16_t(top + h - 1), layer, colour,
                            t, BLEND, code1, code2, code3, g->x1, g->y1, g->x2, g->y2, 0);
      }
      x += w;
    } else {
      x += c == '\t' ? 8 * space : space;
    }
    x += sp;
  }
  // A text that ended before its three dots gets the rest of them.
  if (const FontGlyph* dot = with_dots ? glyph(DOT) : nullptr) {
    const int w = scaled(dot->width, scale_x);
    for (; dots > 0 && dots < 3 && x + w - 1 <= right; ++dots) {
      if (t) {
        const int h = scaled(dot->height, scale_y), top = y + scaled(dot->y_offset, scale_y);
        screen_2d.draw_quad(int16_t(x), int16_t(top), int16_t(x + w - 1), int16_t(top + h - 1), layer, colour,
                            t, BLEND, code1, code2, code3, dot->x1, dot->y1, dot->x2, dot->y2, 0);
      }
      x += w + sp;
    }
  }
  release_texture(t);
  // The hook gets the area given to the text and the whole unshortened text, on each such draw,
  // even when the font has no dot and the text was only cut.
  if (shorten && font_hover_hook)
    font_hover_hook(start_x, y, right, y + line_height(scale_y), text, nullptr, -1, -1);
  return x - 1;
}

// With a width of 40 and right_x 100 the text starts at 61 and its last pixel falls on 100, so it
// just fits the limit and is not shortened. Answers the left column, unlike draw_text().
int Font2D::draw_text_right(int right_x, int y, int layer, const char* text, Colour colour, int case_mode,
                            int16_t code1, int16_t code2, int16_t code3, float scale_x, float scale_y) {
  const int width = text_width(text, -1, 0, case_mode, scale_x);
  draw_text(right_x - width + 1, y, layer, text, colour, right_x, case_mode, code1, code2, code3, scale_x,
            scale_y);
  return right_x - width + 1;
}

int Font2D::draw_text_centred(int x1, int y1, int x2, int y2, int layer, const char* text, Colour colour,
                              int case_mode, int16_t code1, int16_t code2, int16_t code3, float scale_x,
                              float scale_y) {
  const int width = text_width(text, -1, 0, case_mode, scale_x);
  int x = x1 + ((x2 - x1 + 1) - width) / 2;
  const int y = y1 + ((y2 - y1 + 1) - line_height(scale_y)) / 2;
  // A text wider than the box would start left of x1; it is moved to x1 and draw_text() shortens
  // it at x2. The 0 keeps the start on the screen.
  x = std::max({x, x1, 0});
  return draw_text(x, y, layer, text, colour, x2, case_mode, code1, code2, code3, scale_x, scale_y);
}

int Font2D::draw_text_vcentred(int x, int y1, int y2, int layer, const char* text, Colour colour, int right,
                               int case_mode, int16_t code1, int16_t code2, int16_t code3, float scale_x,
                               float scale_y) {
  int lines = 1;
  text_width(text, -1, 0, case_mode, scale_x, &lines);
  const int y = y1 + ((y2 - y1 + 1) - text_height(lines, 0, scale_y)) / 2;
  return draw_text(x, y, layer, text, colour, right, case_mode, code1, code2, code3, scale_x, scale_y);
}

// Lays the text out word by word until it ends or the next line would cross y2. result receives
// the number of lines laid, skipped ones included, and the place to go on from, so a caller can
// page through a long text. With draw 0 the layout is the same but nothing is drawn. Answers 0,
// with zero lines in result, for an unloaded font, null text or a box too low for one line.
int Font2D::draw_wrapped(int x1, int y1, int x2, int y2, int layer, const char* text, Colour colour, int gap,
                         int first_line, int draw, int16_t code1, int16_t code2, int16_t code3, float scale_x,
                         float scale_y, int markup, int glyph_limit, WrapResult* result) {
  if (result) *result = WrapResult{0, text};
  const int lh = line_height(scale_y);
  if (!loaded || !text || y1 + lh - 1 > y2) return 0;
  const int step = Misc::round(double(line_height_px + gap) * scale_y);
  const int sp = scaled(spacing, scale_x), space = scaled(space_width_px, scale_x);
  int lines = 0, x = x1, y = y1;
  // A first_line of 0 leaves one empty line at the top, -1 leaves two; after that it counts as 1.
  while (first_line < 1) {
    y += step;
    ++first_line;
  }
  const Colour highlight(255, 51, 51, colour.a);
  bool highlighted = false;
  int glyphs_laid = 0;
  Texture* t = draw ? take_texture() : nullptr;
  auto new_line = [&] {
    if (lines >= first_line - 1) {
      y += step;
      if (y + lh - 1 > y2) return false;
    }
    x = x1;
    ++lines;
    return true;
  };
  auto advance_of = [&](CpChar c) {
    if (c == ' ') return space;
    if (c == '\t') return 8 * space;
    const FontGlyph* g = glyph(c);
    return g ? scaled(g->width, scale_x) : space;
  };
  const char* p = text;
  const char* stop = nullptr;
  while (!stop) {
    const char* word_start = p;
    // The word's width from x, up to the blank, tab, newline or end after it.
    int wx = x;
    for (const char* q = p; !is_break(code_page_routines.get(q));) {
      const CpChar c = next_char(q, 0);
      // This loop must skip the same characters as the drawing loop below, or words would wrap at
      // the wrong place.
      if (c == '\r' || (markup && c == '_')) continue;
      wx += advance_of(c) + sp;
    }
    // wx - 1 - sp is the word's last pixel: two letters of 6 from x 50 with spacing 1 give wx 64
    // and end on 62. A word at the start of a line stays, since a new line would give it no more
    // room.
    if (x > x1 && wx - 1 - sp > x2) {
      if (!new_line()) {
        stop = word_start;
        break;
      }
    }
    // The word and the blank or tab after it.
    bool dropping = false;
    for (;;) {
      const CpChar peek = code_page_routines.get(p);
      if (peek == '\n' || is_end(peek)) break;
      const CpChar c = next_char(p, 0);
      if (c == ' ' || c == '\t') {
        const int w = advance_of(c);
        // A blank that would cross x2 takes no room but is consumed, so it does not open the next
        // line.
        if (x + w - 1 <= x2) x += w + sp;
        break;
      }
      if (dropping || c == '\r') continue;
      if (markup && c == '_') {
        highlighted = !highlighted;
        continue;
      }
      if (const FontGlyph* g = glyph(c)) {
        const int w = scaled(g->width, scale_x);
        if (x2 >= 0 && x + w - 1 > x2) {
          dropping = true;  // the rest of a word wider than the box
          continue;
        }
        if (lines >= first_line - 1) {
          // Counted past glyph_limit too: the limit hides glyphs without changing the layout, so a
          // text revealed by raising it keeps its line breaks.
          ++glyphs_laid;
          if (t && w > 0 && (glyph_limit < 0 || glyphs_laid <= glyph_limit)) {
            const int h = scaled(g->height, scale_y), top = y + scaled(g->y_offset, scale_y);
            screen_2d.draw_quad(int16_t(x), int16_t(top), int16_t(x + w - 1), int16_t(top + h - 1), layer,
                                highlighted ? highlight : colour, t, BLEND, code1, code2, code3, g->x1, g->y1,
                                g->x2, g->y2, 0);
          }
        }
        x += w;
      } else {
        x += space;
      }
      x += sp;
    }
    const CpChar c = code_page_routines.get(p);
    if (c == '\n') {
      // The newline is passed before the test, so a following page starts with the text after it.
      p = code_page_routines.advance(p);
      if (!new_line()) stop = p;
    } else if (is_end(c)) {
      stop = p;
    }
  }
  release_texture(t);
  if (result) *result = WrapResult{lines + 1, stop};
  return 1;
}

// Runs draw_wrapped() without drawing, page after page, each from where the last one stopped. A
// text of 25 lines in a box for ten gives 10 + 10 + 5, so total 25 and first page 10. Empty or
// null text, an unloaded font or a box too low for one line gives 0 for both.
void Font2D::measure_wrapped(int x1, int y1, int x2, int y2, const char* text, int gap, int markup,
                             int* total_lines, int* first_page_lines, float scale_x, float scale_y) {
  int total = 0, first = 0;
  bool first_page = true;
  const char* p = text;
  while (p && !is_end(code_page_routines.get(p))) {
    WrapResult r;
    if (!draw_wrapped(x1, y1, x2, y2, 10, p, Colour(255, 255, 255, 255), gap, 1, 0, 1, 2, 0, scale_x, scale_y,
                      markup, -1, &r))
      break;
    if (first_page) first = r.lines;
    first_page = false;
    total += r.lines;
    // A page that consumed nothing would repeat forever.
    if (!r.stop || r.stop == p) break;
    p = r.stop;
  }
  if (total_lines) *total_lines = total;
  if (first_page_lines) *first_page_lines = first;
}

// Runs one layout twice: first without drawing, to learn where the last line falls, then from the
// y that centres the block. Unlike draw_wrapped(), it splits a word too wide for the box across
// lines instead of dropping its rest.
void Font2D::draw_wrapped_aligned(int x1, int y1, int x2, int y2, int layer, const char* text, Colour colour,
                                  int gap, int case_mode, int16_t code1, int16_t code2, int16_t code3,
                                  float scale_x, float scale_y, int alignment) {
  if (!loaded || !text) return;
  const int sp = scaled(spacing, scale_x), space = scaled(space_width_px, scale_x);
  const int lh = line_height(scale_y);
  const int step = Misc::round(double(line_height_px + gap) * scale_y);
  struct Line {
    const char* begin;
    const char* end;
  };
  // Lays the text out into lines; answers the y of the last line.
  auto layout = [&](int y, bool draw_lines) {
    std::string buffer;
    auto emit = [&](const char* b, const char* e) {
      if (draw_lines) {
        // draw_text() reads up to a 0, so the line is copied out of the text; a null begin stands
        // for an empty line.
        buffer.assign(b ? b : "", b ? size_t(e - b) : 0);
        const char* s = buffer.c_str();
        if (alignment == ALIGN_RIGHT) {
          draw_text_right(x2, y, layer, s, colour, case_mode, code1, code2, code3, scale_x, scale_y);
        } else {
          int x = x1;
          if (alignment == ALIGN_CENTRE) {
            // The line's end as the layout reached it: after the spacing of its last character.
            const int end_x = x1 + (*s ? text_width(s, -1, 0, case_mode, scale_x) + sp : 0);
            x = x1 + (x2 - end_x) / 2;
          }
          draw_text(x, y, layer, s, colour, x2, case_mode, code1, code2, code3, scale_x, scale_y);
        }
      }
      y += step;
      return y + lh <= y2;
    };
    int x = x1;
    Line line{nullptr, nullptr};
    const char* blank = nullptr;      // end of the line so far at its last blank
    const char* next_word = nullptr;  // start of the word after that blank
    int next_word_x = x1;
    bool after_blank = false;
    const char* p = text;
    for (;;) {
      const char* here = p;
      if (is_end(code_page_routines.get(p))) break;
      // The case is changed here as well, since capitals can differ in width and the breaks must
      // match what draw_text() draws.
      const CpChar c = next_char(p, case_mode);
      if (c == '\r') continue;
      if (c == '\n') {
        if (!emit(line.begin, here)) return y;
        line = Line{nullptr, nullptr};
        blank = next_word = nullptr;
        after_blank = false;
        x = x1;
        continue;
      }
      if (c == ' ') {
        if (!line.begin) continue;  // dropped at the start of a line
        // Only the first blank of a run marks the cut, so a line wrapped here carries no blanks at
        // its end.
        if (!after_blank) blank = here;
        after_blank = true;
        if (x + space <= x2) {
          next_word = p;
          x += space + sp;
          next_word_x = x;
        } else {
          if (!emit(line.begin, blank)) return y;
          line = Line{nullptr, nullptr};
          blank = next_word = nullptr;
          after_blank = false;
          x = x1;
        }
        continue;
      }
      after_blank = false;
      if (!line.begin) line.begin = here;
      const FontGlyph* g = glyph(c);
      const int w = (c == '\t' ? 8 * space : g ? scaled(g->width, scale_x) : space) + sp;
      if (x + w > x2) {
        if (blank && next_word) {
          if (!emit(line.begin, blank)) return y;
          line.begin = next_word;
          // The part of the word already laid out moves along: if it began at 60 and x has reached
          // 81, the new line continues at x1 + 21.
          x = x1 + (x - next_word_x);
        } else if (here != line.begin) {
          // Without a blank to break at, the word is split before this character. A single
          // character wider than the box stays on its line, as the test above avoids emitting an
          // empty one.
          if (!emit(line.begin, here)) return y;
          line.begin = here;
          x = x1;
        }
        blank = next_word = nullptr;
      }
      x += w;
    }
    if (line.begin) {
      emit(line.begin, p);
      y -= step;  // the last line's advance
    } else {
      // After a closing newline no line is open, so y goes back to the last one emitted.
      y -= step;
    }
    return y;
  };
  const int end_y = layout(y1, false);
  // Halves the room left under the last line. In a box from 0 to 99 with two lines, a step of 14
  // and a text height of 12, end_y is 14 and the text starts at (100 - 14 - 12) / 2 = 37. A text
  // that overfills the box starts at y1.
  const int y = std::max(y1, y1 + ((y2 + 1 - end_y) - scaled(text_height_px, scale_y)) / 2);
  layout(y, true);
}

// Draws unscaled, with the glyph placed as on a text line at y. The answer is 0 whether or not
// there was a glyph to draw.
int Font2D::draw_glyph(int x, int y, int layer, uint32_t c, Colour colour, int16_t code1, int16_t code2,
                       int16_t code3, int16_t turns, int16_t right, int16_t bottom) {
  const FontGlyph* g = loaded ? glyph(c) : nullptr;
  if (!g) return 0;
  Texture* t = take_texture();
  if (t)
    screen_2d.draw_texture(int16_t(x), int16_t(y + g->y_offset), layer, t, colour, code1, code2, code3, g->x1,
                           g->y1, g->x2, g->y2, turns, right, bottom);
  release_texture(t);
  return 0;
}

// Collects the glyphs as rectangles in the caller's sprite instead of drawing them through
// screen_2d. There is no right limit and no shortening, and the two unnamed parameters have no
// effect. Null text answers x - 1, as an empty one does.
int Font2D::draw_text_spaced(int x, int y, const char* text, QuadSprite& sprite, Colour colour, int case_mode,
                             int sprite_mode, int, int, float scale_x, float scale_y) {
  if (!loaded || !text) return x - 1;
  const int sp = scaled(spacing, scale_x), space = scaled(space_width_px, scale_x);
  Texture* t = take_texture();
  int32_t material = -1;
  for (const char* p = text; code_page_routines.get(p);) {
    const CpChar c = next_char(p, case_mode);
    const FontGlyph* g = c == ' ' ? nullptr : glyph(c);
    if (g && scaled(g->width, scale_x) > 0) {
      const int w = scaled(g->width, scale_x);
      const int h = scaled(g->height, scale_y), top = y + scaled(g->y_offset, scale_y);
      if (t) {
        // The glyphs share one texture, so the first sets up the material and the others are added
        // to it.
        if (material < 0)
          material = sprite.set_rect(int16_t(x), int16_t(top), int16_t(x + w - 1), int16_t(top + h - 1),
                                     colour, t, g->x1, g->y1, g->x2, g->y2, 0, sprite_mode);
        else
          sprite.add_rect(int16_t(x), int16_t(top), int16_t(x + w - 1), int16_t(top + h - 1), colour, t,
                          material, g->x1, g->y1, g->x2, g->y2, 0);
      }
      x += w;
    } else if (!g) {
      x += c == '\t' ? 8 * space : space;
    }
    x += sp;
  }
  release_texture(t);
  return x - 1;
}

int draw_text_with_font(QuadSprite& sprite, Font2D& font, int x, int y, const char* text, Colour colour,
                        int case_mode, int sprite_mode) {
  return font.draw_text_spaced(x, y, text, sprite, colour, case_mode, sprite_mode, 0, 0, 1.0f, 1.0f);
}

// Goes on past a font that fails and answers how many were built. Grid cells are read as one pixel
// apart, and no font is trimmed.
int init_global_fonts() {
  int built = 0;
  for (const GridFontSpec& f : grid_fonts)
    built +=
        f.font->init_from_texture(f.name, f.cell_w, f.cell_h, f.columns, f.first, f.last, 1, f.spacing, 0);
  for (const FinFontSpec& f : fin_fonts) built += f.font->load(f.name, 1, 0);
  return built;
}

// The emptied fonts can be filled again by init_global_fonts().
void free_global_fonts() {
  for (const GridFontSpec& f : grid_fonts) f.font->free();
  for (const FinFontSpec& f : fin_fonts) f.font->free();
}
