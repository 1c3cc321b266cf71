/*
 * Turns a list of shape lines into an RGBA pixel buffer. paint_picture reads the source line by
 * line, checks the arguments of each shape, and blends its pixels onto one Canvas, so later lines
 * cover earlier ones. Lettering goes through draw_text, which looks up its cells in the glyph
 * table. Canvas::blend does the bounds check for single pixels, while clip only spares the loops
 * needless work. A bad line throws BuildError, so no half-painted picture is returned.
 */
#include "tools/build_data/picture_painter.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>

#include "tools/build_data/builder.h"
#include "tools/build_data/colours.h"

namespace build_data {

namespace {

// Block letters, 7 rows of 5 cells each ('#' filled).
struct Glyph {
  char c;
  const char* rows[7];
};
// Capitals only, since find_glyph folds case before the search. Each row string must hold 5
// characters, because draw_text reads columns 0 to 4 without checking the length.
const Glyph glyphs[] = {
    {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "}},
    {'C', {" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "}},
    {'D', {"#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "}},
    {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
    {'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
    {'G', {" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####"}},
    {'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'I', {" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'J', {"  ###", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  "}},
    {'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
    {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
    {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
    {'N', {"#   #", "##  #", "# # #", "#  ##", "#   #", "#   #", "#   #"}},
    {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
    {'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
    {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
    {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
    {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'V', {"#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "}},
    {'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "# # #", " # # "}},
    {'X', {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"}},
    {'Y', {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'Z', {"#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"}},
    {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
    {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
    {'3', {"#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "}},
    {'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "}},
    {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "}},
    {'6', {"  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "}},
    {'7', {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "}},
    {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "}},
    {'9', {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "}},
    {'.', {"     ", "     ", "     ", "     ", "     ", " ##  ", " ##  "}},
    {',', {"     ", "     ", "     ", "     ", " ##  ", "  #  ", " #   "}},
    {'\'', {"  #  ", "  #  ", " #   ", "     ", "     ", "     ", "     "}},
    {'-', {"     ", "     ", "     ", "#####", "     ", "     ", "     "}},
    {':', {"     ", " ##  ", " ##  ", "     ", " ##  ", " ##  ", "     "}},
    {'!', {"  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "     ", "  #  "}},
};
constexpr int GLYPH_W = 5, GLYPH_H = 7;

// Gives null for a character without block letters, the space among them. Callers must test for
// that.
const Glyph* find_glyph(char c) {
  const char u = char(std::toupper(static_cast<unsigned char>(c)));
  for (const Glyph& g : glyphs)
    if (g.c == u) return &g;
  return nullptr;
}

class Canvas {
 public:
  Canvas(uint32_t w, uint32_t h) : w_(w), h_(h), px_(size_t(w) * h, Rgba{0, 0, 0, 0}) {}

  // Source over destination.
  void blend(int x, int y, const Rgba& c) {
    // Shapes may reach past the canvas, so pixels outside are dropped here. Dropping alpha 0 also
    // keeps oa above zero for the division below.
    if (x < 0 || y < 0 || x >= int(w_) || y >= int(h_) || c[3] == 0) return;
    Rgba& d = px_[size_t(y) * w_ + size_t(x)];
    // Colours are stored without alpha multiplied in, hence the division by the resulting alpha
    // oa. White at alpha 128 over opaque black has sa = 0.502 and oa = 1, giving grey 128. Over a
    // fully transparent pixel da is 0, so the source colour and alpha come through unchanged.
    const double sa = c[3] / 255.0, da = d[3] / 255.0;
    const double oa = sa + da * (1 - sa);
    for (int i = 0; i < 3; ++i) d[i] = uint8_t(std::lround((c[i] * sa + d[i] * da * (1 - sa)) / oa));
    d[3] = uint8_t(std::lround(oa * 255));
  }
  void fill(const Rgba& c) { std::fill(px_.begin(), px_.end(), c); }
  uint32_t width() const { return w_; }
  uint32_t height() const { return h_; }
  // Handed out as a mutable reference so that paint_picture can move the pixels out at the end.
  std::vector<Rgba>& pixels() { return px_; }

 private:
  uint32_t w_, h_;
  // Row after row from the top, w_ pixels each, so pixel (x, y) is at y * w_ + x.
  std::vector<Rgba> px_;
};

// Cuts an inclusive rectangle down to the canvas. On a canvas 100 wide, columns -10 to 200 become
// 0 to 99. A rectangle wholly outside ends up with its start past its end, so the callers' loops
// run zero times.
void clip(Canvas& c, int& x1, int& y1, int& x2, int& y2) {
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, int(c.width()) - 1);
  y2 = std::min(y2, int(c.height()) - 1);
}

// Draws text with its top left corner at (x, y), each glyph cell becoming a square of scale x
// scale pixels. The scale must be at least 1, which paint_picture ensures.
void draw_text(Canvas& c, int x, int y, int scale, const Rgba& top, const Rgba& bottom, int shadow,
               const std::string& text) {
  const int height = GLYPH_H * scale;
  auto paint = [&](int ox, int oy, bool is_shadow) {
    int pen = ox;
    for (char ch : text) {
      const Glyph* g = find_glyph(ch);
      if (g) {
        for (int r = 0; r < GLYPH_H; ++r)
          for (int col = 0; col < GLYPH_W; ++col) {
            if (g->rows[r][col] != '#') continue;
            for (int py = 0; py < scale; ++py)
              for (int px = 0; px < scale; ++px) {
                // Pixel row within the whole letter, not within the cell, so the gradient runs
                // smoothly down the letter. At scale 2 the height is 14 and yy goes from 0 to 13,
                // which takes the mix from 0 to 1.
                const int yy = r * scale + py;
                Rgba colour =
                    is_shadow ? Rgba{0, 0, 0, 160} : mix(top, bottom, double(yy) / std::max(1, height - 1));
                // A bevel: the top and left edge of each cell lighter, the bottom and right darker.
                if (!is_shadow && scale >= 4) {
                  // The bevel needs cells of at least 4 pixels to leave some plain face between
                  // its edges. The top right and bottom left pixels of a cell lie on both kinds of
                  // edge and are lightened first, then darkened.
                  if (px == 0 || py == 0) colour = mix(colour, Rgba{255, 255, 255, colour[3]}, 0.35);
                  if (px == scale - 1 || py == scale - 1)
                    colour = mix(colour, Rgba{0, 0, 0, colour[3]}, 0.35);
                }
                c.blend(pen + col * scale + px, oy + yy, colour);
              }
          }
      }
      // The pen moves on even without a glyph, which is what makes a space: five cells plus one
      // cell of gap.
      pen += (GLYPH_W + 1) * scale;
    }
  };
  // The shadow of the whole text is painted before any face, so that no letter's shadow falls on
  // its neighbour's face.
  if (shadow > 0) paint(x + shadow, y + shadow, true);
  paint(x, y, false);
}

// Six cells per character, less the gap after the last one. "AB" at scale 2 is 2 * 6 * 2 - 2 = 22
// pixels wide.
int text_width(const std::string& text, int scale) {
  return text.empty() ? 0 : int(text.size()) * (GLYPH_W + 1) * scale - scale;
}

}  // namespace

PaintedPicture paint_picture(uint32_t width, uint32_t height, const std::string& source,
                             const std::string& where) {
  Canvas canvas(width, height);
  std::istringstream in(source);
  std::string line;
  int line_no = 0;
  while (std::getline(in, line)) {
    // Counted before empty lines are skipped, so that error messages give the line's true place in
    // the source.
    ++line_no;
    const std::string at = where + ":" + std::to_string(line_no);
    const std::vector<std::string> w = words_of_line(line);
    if (w.empty()) continue;
    const std::string& op = w[0];
    // The word list includes the shape's own name, hence n + 1.
    auto need = [&](size_t n) {
      if (w.size() != n + 1) throw BuildError(at + ": " + op + " takes " + std::to_string(n) + " arguments");
    };
    auto need_at_least = [&](size_t n) {
      if (w.size() < n + 1)
        throw BuildError(at + ": " + op + " takes at least " + std::to_string(n) + " arguments");
    };
    // The whole word must be a decimal number: a leftover character leaves *end non-zero, and an
    // empty word is caught by itself. The range limit makes the narrowing to int lossless and
    // keeps sums and differences of coordinates far from overflow.
    auto num = [&](size_t i) {
      char* end = nullptr;
      const long v = std::strtol(w[i].c_str(), &end, 10);
      if (*end || w[i].empty() || v < -100000 || v > 100000)
        throw BuildError(at + ": \"" + w[i] + "\" is not a number");
      return int(v);
    };
    auto colour = [&](size_t i) { return parse_colour(w[i], at); };
    if (op == "fill") {
      need(1);
      canvas.fill(colour(1));
    } else if (op == "vgradient" || op == "hgradient" || op == "rect") {
      need(op == "rect" ? 5 : 6);
      int x1 = num(1), y1 = num(2), x2 = num(3), y2 = num(4);
      // The corners as given, kept from before clipping, so that the gradient spans the requested
      // rectangle and not just its visible part. For rows -10 to 10, canvas row 0 gets t = 10 / 20
      // = 0.5 rather than 0.
      const int ox1 = x1, oy1 = y1, ox2 = x2, oy2 = y2;
      const Rgba c1 = colour(5), c2 = op == "rect" ? c1 : colour(6);
      clip(canvas, x1, y1, x2, y2);
      for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) {
          double t = 0;
          // A gradient one pixel long has no span to divide by and takes the first colour.
          if (op == "vgradient") t = oy2 > oy1 ? double(y - oy1) / (oy2 - oy1) : 0;
          if (op == "hgradient") t = ox2 > ox1 ? double(x - ox1) / (ox2 - ox1) : 0;
          canvas.blend(x, y, mix(c1, c2, t));
        }
    } else if (op == "frame") {
      need(6);
      // Not clipped beforehand; blend drops what lies outside. With x1 = 0, x2 = 9 and t = 2 the
      // side bars are columns 0, 1 and 8, 9.
      const int x1 = num(1), y1 = num(2), x2 = num(3), y2 = num(4), t = num(5);
      const Rgba c = colour(6);
      for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
          if (x < x1 + t || x > x2 - t || y < y1 + t || y > y2 - t) canvas.blend(x, y, c);
    } else if (op == "ellipse") {
      need(6);
      // Radii below 1 are raised to 1, since both are divisors below.
      const int cx = num(1), cy = num(2), rx = std::max(1, num(3)), ry = std::max(1, num(4));
      const Rgba c1 = colour(5), c2 = colour(6);
      int x1 = cx - rx, y1 = cy - ry, x2 = cx + rx, y2 = cy + ry;
      clip(canvas, x1, y1, x2, y2);
      for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) {
          // Distance scaled by the radii: 0 at the centre, 1 on the edge. With RX 10, a pixel 5 to
          // the right of the centre has d = 0.5.
          const double d = std::hypot(double(x - cx) / rx, double(y - cy) / ry);
          if (d <= 1.0) canvas.blend(x, y, mix(c1, c2, d));
        }
    } else if (op == "noise") {
      need(8);
      int x1 = num(1), y1 = num(2), x2 = num(3), y2 = num(4);
      const int seed = num(5), cell = std::max(1, num(6));
      const Rgba c1 = colour(7), c2 = colour(8);
      clip(canvas, x1, y1, x2, y2);
      for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) {
          // A coarse and a fine layer, the fine one with the next seed and a quarter of the cell
          // size (16 gives 4, never below 1). The weights add up to 1, so n is a weighted average
          // of the two. Clipping has already removed negative coordinates, which the unsigned
          // casts rely on.
          const double n = 0.65 * value_noise(uint32_t(x), uint32_t(y), uint32_t(seed), uint32_t(cell)) +
                           0.35 * value_noise(uint32_t(x), uint32_t(y), uint32_t(seed) + 1,
                                              uint32_t(std::max(1, cell / 4)));
          canvas.blend(x, y, mix(c1, c2, n));
        }
    } else if (op == "polygon") {
      // One colour and at least three corner pairs.
      need_at_least(7);
      if ((w.size() - 2) % 2) throw BuildError(at + ": polygon takes pairs of coordinates");
      const Rgba c = colour(1);
      std::vector<double> xs, ys;
      for (size_t i = 2; i + 1 < w.size(); i += 2) xs.push_back(num(i)), ys.push_back(num(i + 1));
      const int y1 = std::max(0, int(*std::min_element(ys.begin(), ys.end())));
      const int y2 = std::min(int(canvas.height()) - 1, int(*std::max_element(ys.begin(), ys.end())));
      for (int y = y1; y <= y2; ++y) {
        // Rows are sampled at pixel centres. Corners have whole coordinates, so sy never meets a
        // corner exactly and no crossing is ambiguous.
        const double sy = y + 0.5;
        std::vector<double> cross;
        // j trails i by one and starts at the last corner, which closes the outline.
        for (size_t i = 0, j = xs.size() - 1; i < xs.size(); j = i++) {
          // Only an edge with its ends on opposite sides of the row counts. This skips horizontal
          // edges, so the divisor is never zero.
          if ((ys[i] > sy) != (ys[j] > sy))
            cross.push_back(xs[i] + (sy - ys[i]) / (ys[j] - ys[i]) * (xs[j] - xs[i]));
        }
        // A closed outline crosses a row an even number of times, so the sorted crossings pair up
        // into filled spans. A pixel is painted when its centre lies in the span: crossings at 2.0
        // and 5.0 fill columns 2 to 4. The right and bottom edges are thus not inclusive as they
        // are for rect.
        std::sort(cross.begin(), cross.end());
        for (size_t k = 0; k + 1 < cross.size(); k += 2)
          for (int x = int(std::ceil(cross[k] - 0.5)); x <= int(std::floor(cross[k + 1] - 0.5)); ++x)
            canvas.blend(x, y, c);
      }
    } else if (op == "text" || op == "ctext") {
      need_at_least(7);
      int x = num(1);
      const int y = num(2), scale = std::max(1, num(3)), shadow = num(6);
      std::string text;
      for (size_t i = 7; i < w.size(); ++i) text += (i > 7 ? " " : "") + w[i];
      // Checked before drawing, because draw_text would silently leave a gap for an unknown
      // character.
      for (char ch : text)
        if (ch != ' ' && !find_glyph(ch))
          throw BuildError(at + ": no block letter for \"" + std::string(1, ch) + "\"");
      // Moves from the centre to the left edge: "AB" at scale 2 centred on 50 starts at 50 - 11 =
      // 39.
      if (op == "ctext") x -= text_width(text, scale) / 2;
      draw_text(canvas, x, y, scale, colour(4), colour(5), shadow, text);
    } else {
      throw BuildError(at + ": unknown shape \"" + op + "\"");
    }
  }
  PaintedPicture out;
  out.width = width;
  out.height = height;
  out.rgba = std::move(canvas.pixels());
  return out;
}

}  // namespace build_data
