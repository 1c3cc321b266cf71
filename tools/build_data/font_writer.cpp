/*
 * Renders DejaVu faces into font textures and, for one of the two kinds of font, a table of glyph
 * boxes. step_fonts takes the code page from the text sources, then reads the font list line by
 * line: a grid line goes through render_grid_font, which puts characters in equal cells, a fin
 * line through render_fin_font, which packs them in rows and fills the FinFont that write_fin
 * stores. Both draw characters with render_char and put_pixel and take their codes from
 * code_page_char.
 */
#include "tools/build_data/font_writer.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>

#include "tools/build_data/builder.h"
#include "tools/build_data/code_page_writer.h"
#include "tools/build_data/texture_writer.h"

namespace build_data {

namespace {

const char* const DEJAVU_DIR = "/usr/share/fonts/truetype/dejavu/";

// Windows-1252 bytes 0x80..0x9F; 0 where the page has no character.
const uint16_t cp1252_high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

class FreeType {
 public:
  FreeType() {
    if (FT_Init_FreeType(&library_)) throw BuildError("FreeType could not start");
  }
  ~FreeType() { FT_Done_FreeType(library_); }
  FreeType(const FreeType&) = delete;
  FreeType& operator=(const FreeType&) = delete;
  FT_Library get() const { return library_; }

 private:
  FT_Library library_ = nullptr;
};

// Owns a face at its size and slant. Declare it after its FreeType, as the render functions do,
// because destruction runs backwards and the face must go before the library.
class Face {
 public:
  Face(const FreeType& ft, const FontStyle& style) {
    const std::string path = std::string(DEJAVU_DIR) + "DejaVu" + style.face + ".ttf";
    if (!std::filesystem::exists(path))
      throw BuildError("font face " + path + " is missing (Debian package fonts-dejavu-core)");
    if (FT_New_Face(ft.get(), path.c_str(), 0, &face_)) throw BuildError("FreeType cannot read " + path);
    if (FT_Set_Pixel_Sizes(face_, 0, FT_UInt(std::max(style.pixel_size, 1))))
      throw BuildError("FreeType cannot size " + path);
    // The matrix is in 16.16 fixed point, where 0x10000 is 1: x grows by slant times y, so a slant
    // of 0.25 moves a point 8 pixels above the baseline 2 to the right.
    FT_Matrix shear{0x10000, FT_Fixed(style.slant * 0x10000), 0, 0x10000};
    FT_Set_Transform(face_, &shear, nullptr);
    // FreeType gives 1/64 pixels, rounded up here: 848 is 13.25 pixels and becomes 14. The
    // descender is negative below the baseline, hence the sign.
    ascent = int((face_->size->metrics.ascender + 63) >> 6);
    descent = int((-face_->size->metrics.descender + 63) >> 6);
  }
  ~Face() { FT_Done_Face(face_); }
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;
  FT_Face get() const { return face_; }

  int ascent = 0, descent = 0;

 private:
  FT_Face face_ = nullptr;
};

// One rendered character: its coverage and, with an outline, the coverage grown by a pixel.
struct GlyphImage {
  bool present = false;
  int left = 0, top = 0, w = 0, h = 0, advance = 0;
  std::vector<uint8_t> fill, outline;
  uint8_t fill_at(int x, int y) const { return fill[size_t(y) * w + x]; }
  uint8_t outline_at(int x, int y) const { return outline.empty() ? 0 : outline[size_t(y) * w + x]; }
};

// An image with present false comes back for code 0, for a character the face lacks and for an
// empty bitmap. In the last case the advance is already set, and render_fin_font takes the width
// of the blank from it.
GlyphImage render_char(const Face& face, const FontStyle& style, uint32_t ch) {
  GlyphImage g;
  FT_Face f = face.get();
  const FT_UInt index = ch ? FT_Get_Char_Index(f, ch) : 0;
  if (!index || FT_Load_Glyph(f, index, FT_LOAD_RENDER)) return g;
  const FT_Bitmap& bm = f->glyph->bitmap;
  g.advance = int((f->glyph->advance.x + 32) >> 6);
  if (bm.pixel_mode != FT_PIXEL_MODE_GRAY || bm.width == 0 || bm.rows == 0) return g;
  g.present = true;
  // The outline reaches a pixel past the glyph on each side, so the box grows by 2 and its corner
  // moves left and up; top counts upwards from the baseline and therefore rises.
  const int grow = style.outline ? 1 : 0;
  g.w = int(bm.width) + 2 * grow;
  g.h = int(bm.rows) + 2 * grow;
  g.left = f->glyph->bitmap_left - grow;
  g.top = f->glyph->bitmap_top + grow;
  g.fill.assign(size_t(g.w) * g.h, 0);
  for (unsigned y = 0; y < bm.rows; ++y)
    for (unsigned x = 0; x < bm.width; ++x)
      g.fill[size_t(y + grow) * g.w + x + grow] = bm.buffer[size_t(y) * std::abs(bm.pitch) + x];
  if (style.outline) {
    g.outline.assign(g.fill.size(), 0);
    for (int y = 0; y < g.h; ++y)
      for (int x = 0; x < g.w; ++x) {
        // The largest coverage among the pixel and its eight neighbours, so the outline is never
        // weaker than the fill.
        uint8_t m = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int sx = x + dx, sy = y + dy;
            if (sx >= 0 && sy >= 0 && sx < g.w && sy < g.h) m = std::max(m, g.fill_at(sx, sy));
          }
        g.outline[size_t(y) * g.w + x] = m;
      }
  }
  return g;
}

// Reduces alpha to what the texture format can store, so that put_pixel and the ink boxes go by
// the pixels that stay visible. With A4R4G4B4, 0x9C keeps its 9 and becomes 153; with A1R5G5B5 it
// becomes 255. Other formats keep it as it is.
uint8_t keep_alpha(const std::string& format, uint8_t a) {
  if (format == "A1R5G5B5") return a >= 128 ? 255 : 0;
  if (format == "A4R4G4B4") return uint8_t((a >> 4) * 17);
  return a;
}

// Puts pixel (x, y) of the glyph at (px, py) of the picture, fill over outline.
void put_pixel(FontPicture& pic, const FontStyle& style, const std::string& format, const GlyphImage& g,
               int x, int y, int px, int py) {
  const uint8_t fa = g.fill_at(x, y), oa = g.outline_at(x, y);
  const uint8_t a = keep_alpha(format, std::max(fa, oa));
  if (!a) return;
  std::array<uint8_t, 4>& c = pic.rgba[size_t(py) * pic.width + px];
  // Full coverage gives the fill colour and none the outline colour; an outline of 0, a fill of
  // 200 and a coverage of 128 give 100. Without an outline both ends are the fill colour, so that
  // soft edges differ only in alpha.
  for (int i = 0; i < 3; ++i) {
    const int o = style.outline ? style.outline_colour[size_t(i)] : style.fill[size_t(i)];
    c[size_t(i)] = uint8_t(o + (style.fill[size_t(i)] - o) * fa / 255);
  }
  c[3] = a;
}

uint32_t power_of_two(uint32_t v) {
  uint32_t p = 1;
  while (p < v) p <<= 1;
  return p;
}

std::string where_font(const std::string& name) {
  return "font \"" + name + "\"";
}

}  // namespace

// Returns 0 for bytes without a printable character: controls, 127, the gaps of 1252 and, in
// 28591, all of 0x80 to 0x9F. render_char turns that 0 into an empty image. Outside 0x80 to 0x9F a
// printable byte is its own Unicode number.
uint32_t code_page_char(uint32_t code_page, uint8_t byte) {
  if (code_page != 1252 && code_page != 28591)
    throw BuildError("the font writer knows code pages 1252 and 28591, not " + std::to_string(code_page));
  if (byte < 32 || byte == 127) return 0;
  if (code_page == 1252 && byte >= 0x80 && byte < 0xA0) return cp1252_high[byte - 0x80];
  if (byte >= 0x80 && byte < 0xA0) return 0;
  return byte;
}

Bytes write_fin(const FinFont& font) {
  if (font.name.size() > 32)
    throw BuildError(where_font(font.name) + ": the name is longer than 32 characters");
  // There must be one glyph for each code, both ends included: 32 to 126 needs 95.
  if (font.last_char < font.first_char || font.glyphs.size() != size_t(font.last_char) - font.first_char + 1)
    throw BuildError(where_font(font.name) + ": the glyph table does not match the code range");
  ByteWriter out;
  out.fixed(font.name, 32, 0, false);
  out.u16(font.first_char);
  out.u16(font.last_char);
  out.i16(font.max_width);
  out.i16(font.max_height);
  out.i16(font.text_height);
  out.i16(font.space_width);
  out.u32(0);
  for (const FinGlyph& g : font.glyphs) {
    out.i16(g.y_offset);
    out.i16(g.x1);
    out.i16(g.y1);
    out.i16(g.x2);
    out.i16(g.y2);
    out.i16(g.width);
    out.i16(g.height);
  }
  return std::move(out.bytes);
}

FontPicture render_grid_font(const FontStyle& style, int cell_w, int cell_h, int columns, int first, int last,
                             int margin, uint32_t code_page, const std::string& format,
                             std::vector<CellBox>* boxes) {
  if (cell_w < 1 || cell_h < 1 || columns < 1 || first < 0 || last > 255 || last < first || margin < 0)
    throw BuildError("grid font: bad cell layout");
  FreeType ft;
  const Face face(ft, style);
  const int count = last - first + 1;
  FontPicture pic;
  // 16 columns of 8 pixels with a margin of 1 need 145 pixels and get 256. When the limit of 1024
  // cuts the width, the walk below puts fewer cells in a row.
  pic.width = std::min(1024u, power_of_two(uint32_t(margin + std::min(columns, count) * (cell_w + margin))));
  // The cell origins as the game walks them.
  std::vector<std::pair<int, int>> origins;
  int x = margin, y = margin, column = 0;
  for (int i = 0; i < count; ++i) {
    origins.emplace_back(x, y);
    x += cell_w + margin;
    ++column;
    if (x + cell_w > int(pic.width) || column >= columns) {
      x = margin;
      y += cell_h + margin;
      column = 0;
    }
  }
  pic.height = power_of_two(uint32_t(origins.back().second + cell_h + margin));
  pic.rgba.assign(size_t(pic.width) * pic.height, {0, 0, 0, 0});
  // The line height is centred in the cell: a cell of 16 with ascent 11 and descent 3 has its
  // baseline at 12. A line taller than the cell starts at the top edge, and what sticks out below
  // is cut off.
  const int baseline = std::max(0, (cell_h - (face.ascent + face.descent)) / 2) + face.ascent;
  if (boxes) boxes->assign(size_t(count), CellBox{});
  for (int i = 0; i < count; ++i) {
    const GlyphImage g = render_char(face, style, code_page_char(code_page, uint8_t(first + i)));
    if (!g.present) continue;
    const auto [cx, cy] = origins[size_t(i)];
    // Keeps the character's own offset while it fits, else shifts it back into the cell; an image
    // wider than the cell starts at 0 and loses its right side.
    const int ox = std::clamp(g.left, 0, std::max(0, cell_w - g.w));
    const int oy = baseline - g.top;
    CellBox box;
    for (int gy = 0; gy < g.h; ++gy)
      for (int gx = 0; gx < g.w; ++gx) {
        const int px = ox + gx, py = oy + gy;
        if (px < 0 || py < 0 || px >= cell_w || py >= cell_h) continue;
        put_pixel(pic, style, format, g, gx, gy, cx + px, cy + py);
        // Only pixels that really took colour widen the box, as put_pixel skips those without
        // alpha.
        if (!pic.rgba[size_t(cy + py) * pic.width + cx + px][3]) continue;
        if (box.empty) box = CellBox{false, px, py, px, py};
        box.left = std::min(box.left, px);
        box.top = std::min(box.top, py);
        box.right = std::max(box.right, px);
        box.bottom = std::max(box.bottom, py);
      }
    if (boxes) (*boxes)[size_t(i)] = box;
  }
  return pic;
}

// All characters are rendered first, then placed, and drawn only at the end, because the picture
// height and the offsets from the highest glyph are known only when every place is set. info is
// reset, so nothing the caller put in it remains.
FontPicture render_fin_font(const FontStyle& style, const std::string& name, int first, int last,
                            uint32_t code_page, const std::string& format, FinFont& info) {
  if (first < 0 || last > 255 || last < first) throw BuildError(where_font(name) + ": bad code range");
  FreeType ft;
  const Face face(ft, style);
  info = FinFont{};
  info.name = name;
  info.first_char = uint16_t(first);
  info.last_char = uint16_t(last);
  info.glyphs.assign(size_t(last - first + 1), FinGlyph{});
  info.space_width = int16_t(std::max(1, render_char(face, style, ' ').advance));
  std::vector<GlyphImage> images;
  for (int c = first; c <= last; ++c)
    images.push_back(render_char(face, style, code_page_char(code_page, uint8_t(c))));
  // Rows of glyph boxes, a pixel apart.
  FontPicture pic;
  pic.width = style.pixel_size > 24 ? 512 : 256;
  struct Place {
    int x, y, w, ink_x;
  };
  std::vector<Place> places(images.size(), Place{0, 0, 0, 0});
  int x = 1, y = 1, row_h = 0, lowest_top = 1 << 30, highest_bottom = -(1 << 30);
  for (size_t i = 0; i < images.size(); ++i) {
    const GlyphImage& g = images[i];
    // The blank and characters without ink get no place; their width stays 0 and their record in
    // the table all zeros.
    if (!g.present || uint8_t(first + i) == ' ') continue;
    // A glyph that starts left of its origin is moved to 0. The box spans the advance and the ink:
    // an offset of 2, 7 pixels of ink and an advance of 8 give 9.
    const int ink_x = std::max(0, g.left);
    const int w = std::max(g.advance, ink_x + g.w);
    if (w + 2 > int(pic.width)) throw BuildError(where_font(name) + ": a glyph is wider than the texture");
    if (x + w + 1 > int(pic.width)) {
      x = 1;
      y += row_h + 1;
      row_h = 0;
    }
    places[i] = Place{x, y, w, ink_x};
    x += w + 1;
    row_h = std::max(row_h, g.h);
    // Rows are counted down from the ascent line, so the smallest top belongs to the highest
    // glyph, which gets the y_offset 0 below.
    lowest_top = std::min(lowest_top, face.ascent - g.top);
    highest_bottom = std::max(highest_bottom, face.ascent - g.top + g.h - 1);
  }
  pic.height = power_of_two(uint32_t(y + row_h + 1));
  pic.rgba.assign(size_t(pic.width) * pic.height, {0, 0, 0, 0});
  for (size_t i = 0; i < images.size(); ++i) {
    const GlyphImage& g = images[i];
    const Place& p = places[i];
    if (!p.w) continue;
    FinGlyph& r = info.glyphs[i];
    r.y_offset = int16_t(face.ascent - g.top - lowest_top);
    r.x1 = int16_t(p.x);
    r.y1 = int16_t(p.y);
    r.width = int16_t(p.w);
    r.height = int16_t(g.h);
    r.x2 = int16_t(p.x + p.w - 1);
    r.y2 = int16_t(p.y + g.h - 1);
    info.max_width = std::max(info.max_width, r.width);
    info.max_height = std::max(info.max_height, r.height);
    for (int gy = 0; gy < g.h; ++gy)
      for (int gx = 0; gx < g.w; ++gx) put_pixel(pic, style, format, g, gx, gy, p.x + p.ink_x + gx, p.y + gy);
  }
  // From the highest top to the lowest bottom of all placed glyphs; with none placed the start
  // values are still crossed, which gives 0.
  info.text_height = int16_t(highest_bottom >= lowest_top ? highest_bottom - lowest_top + 1 : 0);
  return pic;
}

namespace {

std::array<uint8_t, 3> colour(const std::string& s, const std::string& where) {
  if (s.size() != 7 || s[0] != '#') throw BuildError(where + ": colour \"" + s + "\" is not #RRGGBB");
  std::array<uint8_t, 3> c{};
  for (size_t i = 0; i < 3; ++i) {
    char* end = nullptr;
    const std::string part = s.substr(1 + 2 * i, 2);
    c[i] = uint8_t(std::strtol(part.c_str(), &end, 16));
    if (*end) throw BuildError(where + ": colour \"" + s + "\" is not hexadecimal");
  }
  return c;
}

// The words of a line; "quoted words" may hold blanks.
std::vector<std::string> words_of(const std::string& line, const std::string& where) {
  // A closing quotation mark ends the word even when no blank follows, and "" gives an empty word.
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    if (std::isspace(static_cast<unsigned char>(line[i]))) {
      ++i;
      continue;
    }
    // A comment is a '#' word of its own (colours are '#' followed by hex digits).
    if (line[i] == '#' && (i + 1 == line.size() || std::isspace(static_cast<unsigned char>(line[i + 1]))))
      break;
    if (line[i] == '"') {
      const size_t end = line.find('"', i + 1);
      if (end == std::string::npos) throw BuildError(where + ": unclosed quotation mark");
      words.push_back(line.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    size_t end = i;
    while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end]))) ++end;
    words.push_back(line.substr(i, end - i));
    i = end;
  }
  return words;
}

int number(const std::string& s, const std::string& where) {
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (*end || s.empty() || v < 0 || v > 4096) throw BuildError(where + ": \"" + s + "\" is not a number");
  return int(v);
}

// at is the index of FACE. The format at at + 3 is left to the caller, who can read it without a
// check because the number of words is tested here.
FontStyle style_of(const std::vector<std::string>& w, size_t at, const std::string& where) {
  if (w.size() != at + 5 && w.size() != at + 6)
    throw BuildError(where + ": expected FACE SIZE SLANT FORMAT FILL [OUTLINE]");
  FontStyle s;
  s.face = w[at];
  s.pixel_size = number(w[at + 1], where);
  s.slant = std::strtof(w[at + 2].c_str(), nullptr);
  s.fill = colour(w[at + 4], where);
  if (w.size() == at + 6) {
    s.outline = true;
    s.outline_colour = colour(w[at + 5], where);
  }
  return s;
}

}  // namespace

void step_fonts(Builder& b) {
  // The code page is the same for all fonts and decides which character each code from FIRST to
  // LAST shows.
  const std::string cp_src = "text/CODEPAGE.txt";
  const uint32_t code_page = parse_code_page_source(b.read_source(cp_src), cp_src).code_page;
  const std::string src = "fonts/FONTS.txt";
  std::istringstream in(b.read_source(src));
  std::string line;
  int line_no = 0;
  while (std::getline(in, line)) {
    ++line_no;
    const std::string where = src + ":" + std::to_string(line_no);
    const std::vector<std::string> w = words_of(line, where);
    if (w.empty()) continue;
    if (w.size() < 2) throw BuildError(where + ": expected grid or fin and a name");
    const std::string& name = w[1];
    if (name.empty() || name.size() > 32) throw BuildError(where + ": a font name has 1 to 32 characters");
    if (w[0] == "grid") {
      if (w.size() < 7) throw BuildError(where + ": expected CELL_W CELL_H COLUMNS FIRST LAST");
      const FontStyle style = style_of(w, 7, where);
      const std::string& format = w[10];
      const FontPicture pic =
          render_grid_font(style, number(w[2], where), number(w[3], where), number(w[4], where),
                           number(w[5], where), number(w[6], where), 1, code_page, format);
      b.write("INT8X6\\" + name + ".DDS", write_dds_image(pic.width, pic.height, pic.rgba, format, where));
    } else if (w[0] == "fin") {
      if (w.size() < 4) throw BuildError(where + ": expected FIRST LAST");
      const FontStyle style = style_of(w, 4, where);
      const std::string& format = w[7];
      FinFont info;
      const FontPicture pic =
          render_fin_font(style, name, number(w[2], where), number(w[3], where), code_page, format, info);
      const Bytes fin = write_fin(info);
      b.write("FONT\\" + name + ".FIN", fin);
      b.seed("font_info", name + ".FIN", fin);
      b.write("INT8X6\\" + name + ".DDS", write_dds_image(pic.width, pic.height, pic.rgba, format, where));
    } else {
      throw BuildError(where + ": \"" + w[0] + "\" is neither grid nor fin");
    }
  }
}

}  // namespace build_data
