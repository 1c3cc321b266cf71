// Bitmap fonts without a device: measuring, shortening with an ellipsis, wrapping from a first
// line, markup, glyph limits and aligned wrapping, read from the quads added to the 2D layers of a
// font whose glyph table is made here.
#include "gui/font_2d.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine3d/texture.h"
#include "engine3d/texture_array.h"
#include "engine3d/vertex_records.h"
#include "foundation/mem.h"
#include "game/display_mode.h"
#include "gui/quad_sprite.h"
#include "gui/renderer_2d.h"
#include "models/plane.h"
#include "tests/support/test_support.h"

namespace {

const Colour WHITE(255, 255, 255, 255);
constexpr int LAYER = 4;
Font2D* nested_font = nullptr;

// Glyph widths: "i" and "." 2, "m" 8, "W" 10, every other letter, digit, "_" and "," 6, the E
// acutes 7; "q" and every other code have none. Height 10, blank 4, spacing 1, line height 12.
int width_of(int c) {
  if (c == 'i' || c == '.') return 2;
  if (c == 'm') return 8;
  if (c == 'W') return 10;
  if (c == 'q') return 0;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == ',')
    return 6;
  if (c == 0xC9 || c == 0xE9) return 7;  // E acute
  return 0;
}

class Font2DTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = display_mode;
    display_mode.width = 1024;
    display_mode.height = 768;
    ASSERT_EQ(screen_2d.init(), 1);
    texture_ = texture_array.new_texture_2d();
    texture_->set_name("TEST_FONT");
    texture_->width = texture_->height = 256;
    texture_->kind = Texture::TWO_D;
    texture_->base = reinterpret_cast<GpuBaseTexture*>(&fake_);
    make_font(font_, "TEST_FONT", 1);
    hovers_.clear();
    font_hover_hook = [](int x1, int y1, int x2, int y2, const char* title, const char* text, int, int) {
      hovers_.push_back(Hover{x1, y1, x2, y2, title ? title : "", text ? text : ""});
    };
  }
  void TearDown() override {
    font_hover_hook = nullptr;
    font_.free();
    screen_2d.deinit();
    texture_->base = nullptr;
    const int32_t keep = texture_array.keep_cache;
    texture_array.keep_cache = 0;
    texture_array.trim_cache(0);
    while (texture_array.find("TEST_FONT")) texture_array.release(texture_);
    texture_array.keep_cache = keep;
    display_mode = saved_;
  }

  static void make_font(Font2D& f, const char* name, int spacing) {
    f.free();
    f.loaded = 1;
    std::strcpy(f.name, name);
    f.first_char = 32;
    f.last_char = 255;
    f.glyphs = static_cast<FontGlyph*>(mem_get_zero(sizeof(FontGlyph) * 224));
    for (int c = 32; c <= 255; ++c) {
      FontGlyph& g = f.glyphs[c - 32];
      g.width = int16_t(width_of(c));
      g.height = 10;
      g.y_offset = c == ',' ? 6 : 1;
      g.x1 = int16_t((c % 16) * 16);
      g.y1 = int16_t((c / 16) * 16);
      g.x2 = int16_t(g.x1 + g.width - 1);
      g.y2 = int16_t(g.y1 + 9);
    }
    f.max_width = 10;
    f.max_height = 12;
    f.line_height_px = 12;
    f.text_height_px = 12;
    f.space_width_px = 4;
    f.spacing = int16_t(spacing);
  }

  struct Quad {
    float left, top, right, bottom;
    uint32_t colour;
  };
  // The quads of the layer in screen pixels (inclusive).
  static std::vector<Quad> quads(int layer = LAYER) {
    Plane& p = *screen_2d.layer_plane(layer);
    const auto* v = reinterpret_cast<const Vertex24*>(p.get_vertices(nullptr));
    std::vector<Quad> out;
    for (int i = 0; i + 3 < p.vertex_count; i += 4)
      out.push_back(Quad{v[i].position.x + 512.5f, v[i].position.y + 384.5f, v[i + 2].position.x + 511.5f,
                         v[i + 2].position.y + 383.5f, v[i].diffuse});
    return out;
  }
  static std::vector<int> lefts(const std::vector<Quad>& q) {
    std::vector<int> out;
    for (const Quad& x : q) out.push_back(int(x.left));
    return out;
  }

  struct Hover {
    int x1, y1, x2, y2;
    std::string title, text;
  };
  static inline std::vector<Hover> hovers_;

  DisplayMode saved_;
  Texture* texture_ = nullptr;
  int fake_ = 0;
  Font2D font_;
};

TEST_F(Font2DTest, TextWidthOfLinesAndCharacters) {
  struct Case {
    const char* text;
    int max_chars, wrap, case_mode;
    float scale;
    int width, lines;
  } cases[] = {
      {"", -1, 0, 0, 1.0f, 0, 1},         {"A", -1, 0, 0, 1.0f, 6, 1},
      {"A\n", -1, 0, 0, 1.0f, 7, 1},  // the letter and one spacing
      {"A\nB", -1, 0, 0, 1.0f, 7, 2},     {"AB", -1, 0, 0, 1.0f, 13, 1},
      {"A B", -1, 0, 0, 1.0f, 18, 1},     {"A\tB", -1, 0, 0, 1.0f, 46, 1},  // a tab is 8 blanks
      {"\x1F", -1, 0, 0, 1.0f, 4, 1},  // below the first code: the blank width
      {"q", -1, 0, 0, 1.0f, 4, 1},     // zero width: missing
      {"ABC", 2, 0, 0, 1.0f, 13, 1},      {"ABC", 0, 0, 0, 1.0f, 0, 1},
      {"mi", -1, 0, 0, 1.0f, 11, 1},      {"mi", -1, 0, 1, 1.0f, 13, 1},  // upper case: "MI"
      {"q", -1, 0, 1, 1.0f, 6, 1},                                        // "Q" has a glyph
      {"\xE9", -1, 0, 1, 1.0f, 7, 1},                                     // code-page upper case
      {"AB", -1, 0, 0, 2.0f, 26, 1},      {"AB", -1, 0, 0, 0.5f, 7, 1},  // round(6 x 0.5) = 3, round(0.5) = 1
      {"iiii\nW", -1, 0, 0, 1.0f, 12, 2},
  };
  for (const Case& c : cases) {
    int lines = -1;
    EXPECT_EQ(font_.text_width(c.text, c.max_chars, c.wrap, c.case_mode, c.scale, &lines), c.width) << c.text;
    EXPECT_EQ(lines, c.lines) << c.text;
  }
}

TEST_F(Font2DTest, TextWidthWrapsAtTheWrapWidth) {
  struct Case {
    const char* text;
    int wrap, width, lines;
  } cases[] = {
      {"AAA AAA", 0, 46, 1},     {"AAA AAA", 20, 20, 2},  // each word is exactly 20 pixels
      {"AAA AAA", 19, 19, 2},                             // too wide: each word counts as the wrap width
      {"AAA AAA", 46, 46, 1},    {"AAA AAA", 45, 45, 2}, {"AAA AAA AAA", 30, 30, 3},
      {"WWWWWWWW", 30, 30, 1},  // a word wider than the wrap width counts as exactly the wrap width
      {"A\nAAA AAA", 20, 20, 3},
  };
  for (const Case& c : cases) {
    int lines = 0;
    EXPECT_EQ(font_.text_width(c.text, -1, c.wrap, 0, 1.0f, &lines), c.width) << c.text << " / " << c.wrap;
    EXPECT_EQ(lines, c.lines) << c.text << " / " << c.wrap;
  }
  EXPECT_EQ(font_.text_height(1, 0, 1.0f), 12);
  EXPECT_EQ(font_.text_height(3, 2, 1.0f), 40);
  EXPECT_EQ(font_.text_height(2, 2, 1.5f), 2 * 18 + 3);
}

TEST_F(Font2DTest, AFontNotLoadedMeasuresAndDrawsNothing) {
  Font2D empty;
  int lines = 0;
  EXPECT_EQ(empty.text_width("ABC", -1, 0, 0, 1.0f, &lines), 0);
  EXPECT_EQ(empty.draw_text(10, 10, LAYER, "ABC", WHITE), 10);
  EXPECT_EQ(empty.draw_wrapped(0, 0, 100, 100, LAYER, "ABC", WHITE, 0, 1, 1, 1, 2, 0, 1, 1, 0), 0);
  EXPECT_EQ(empty.glyph('A'), nullptr);
  EXPECT_TRUE(quads().empty());
}

TEST_F(Font2DTest, DrawTextPlacesGlyphsWhereTheWidthSays) {
  const int last = font_.draw_text(100, 50, LAYER, "Ai m", WHITE);
  const std::vector<Quad> q = quads();
  ASSERT_EQ(q.size(), 3u);
  // A at 100..105, spacing, i at 107..108, spacing, blank 4, spacing, m at 115..122.
  EXPECT_EQ(lefts(q), (std::vector<int>{100, 107, 115}));
  EXPECT_EQ(q[2].right, 122.0f);
  EXPECT_EQ(q[0].top, 51.0f);  // y_offset 1
  EXPECT_EQ(q[0].bottom, 60.0f);
  EXPECT_EQ(last, 123);  // the spacing after the last glyph, minus one
  EXPECT_EQ(last - 100 + 1, font_.text_width("Ai m") + 1);
  EXPECT_TRUE(hovers_.empty());
  // The texel rectangle of the glyph.
  Plane& p = *screen_2d.layer_plane(LAYER);
  const auto* v = reinterpret_cast<const Vertex24*>(p.get_vertices(nullptr));
  EXPECT_FLOAT_EQ(v[0].tex.u, float(('A' % 16) * 16) / 256.0f);
  EXPECT_EQ(p.material_count, 1) << "the glyphs of one font share one material";
  EXPECT_EQ(p.material(0).textures[0], texture_);
  EXPECT_EQ(p.material(0).stage_mode, 0x10000u + 1u + 16u * 0u);
}

TEST_F(Font2DTest, ScaledGlyphs) {
  font_.draw_text(0, 0, LAYER, "A,", WHITE, -1, 0, 1, 2, 0, 2.0f, 1.5f);
  const std::vector<Quad> q = quads();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0].right, 11.0f);
  EXPECT_EQ(q[0].top, 2.0f);      // round(1 x 1.5)
  EXPECT_EQ(q[0].bottom, 16.0f);  // 15 rows
  EXPECT_EQ(q[1].left, 14.0f);
  EXPECT_EQ(q[1].top, 9.0f);
}

TEST_F(Font2DTest, ShortenedTextEndsInThreeDotsAndOffersTheWholeText) {
  struct Case {
    const char* text;
    int right;
    std::vector<int> lefts;  // of the glyphs drawn
    int dots;
    bool hover;
  } cases[] = {
      // Fits: drawn whole, no help.
      {"AAAA", 126, {100, 107, 114, 121}, 0, false},
      // 27 pixels wide, 26 allowed: dot advance d = 3, limit L = 126 - 9 = 117: "AA" then "...".
      {"AAAA", 125, {100, 107, 114, 117, 120}, 3, true},
      // Exactly three dots, whatever follows.
      {"AAAAAAAAAAAA", 140, {100, 107, 114, 121, 128, 131, 134}, 3, true},
      // A limit so small that only dots fit.
      {"WWWW", 108, {100, 103, 106}, 3, true},
  };
  for (const Case& c : cases) {
    screen_2d.clear_layers();
    hovers_.clear();
    font_.draw_text(100, 20, LAYER, c.text, WHITE, c.right);
    const std::vector<Quad> q = quads();
    EXPECT_EQ(lefts(q), c.lefts) << c.text << " / " << c.right;
    int dots = 0;
    for (const Quad& x : q) dots += x.right - x.left == 1.0f;
    EXPECT_EQ(dots, c.dots) << c.text;
    for (const Quad& x : q) EXPECT_LE(x.right, float(c.right)) << c.text;
    ASSERT_EQ(hovers_.size(), c.hover ? 1u : 0u) << c.text;
    if (c.hover) {
      EXPECT_EQ(hovers_[0].title, c.text);
      EXPECT_EQ(hovers_[0].x1, 100);
      EXPECT_EQ(hovers_[0].y1, 20);
      EXPECT_EQ(hovers_[0].x2, c.right);
      EXPECT_EQ(hovers_[0].y2, 32);
    }
  }
}

TEST_F(Font2DTest, AFontWithoutADotCutsTheTextAtTheLimit) {
  font_.glyphs['.' - 32].width = 0;
  struct Case {
    const char* text;
    int right;
    std::vector<int> lefts;
  } cases[] = {
      {"AAAA", 126, {100, 107, 114, 121}},  // fits
      {"AAAA", 125, {100, 107, 114}},       // the fourth would end at 126
      {"A AAAA", 117, {100, 112}},          // the blank counts too
      {"WWWW", 108, {}},                    // not even one glyph fits
  };
  for (const Case& c : cases) {
    screen_2d.clear_layers();
    hovers_.clear();
    font_.draw_text(100, 20, LAYER, c.text, WHITE, c.right);
    EXPECT_EQ(lefts(quads()), c.lefts) << c.text << " / " << c.right;
    // Shortened all the same: the whole text is offered.
    ASSERT_EQ(hovers_.size(), c.lefts.size() == 4 ? 0u : 1u) << c.text;
    if (!hovers_.empty()) {
      EXPECT_EQ(hovers_[0].title, c.text);
    }
  }
}

TEST_F(Font2DTest, WithoutARightLimitTheScreenEdgeStopsTheText) {
  std::string text(200, 'A');  // 1400 pixels
  const int last = font_.draw_text(0, 0, LAYER, text.c_str(), WHITE, -1);
  const std::vector<Quad> q = quads();
  ASSERT_FALSE(q.empty());
  EXPECT_LE(q.back().right, 1023.0f);
  EXPECT_EQ(q.size(), 146u);  // 146 x 7 = 1022: the next glyph would end at 1027
  EXPECT_LE(last, 1023);
  EXPECT_TRUE(hovers_.empty()) << "never shortened";
  // A right limit at or beyond the screen edge counts as none.
  screen_2d.clear_layers();
  font_.draw_text(0, 0, LAYER, text.c_str(), WHITE, 5000);
  EXPECT_EQ(quads().size(), 146u);
  EXPECT_TRUE(hovers_.empty());
}

TEST_F(Font2DTest, RightAlignedAndCentredText) {
  EXPECT_EQ(font_.draw_text_right(200, 10, LAYER, "AB", WHITE), 188);
  std::vector<Quad> q = quads();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0].left, 188.0f);
  EXPECT_EQ(q[1].right, 200.0f);
  screen_2d.clear_layers();
  // Box 100..199 x 0..99: x = 100 + (100 - 13) / 2 = 143; y = (100 - 12) / 2 = 44.
  font_.draw_text_centred(100, 0, 199, 99, LAYER, "AB", WHITE);
  q = quads();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0].left, 143.0f);
  EXPECT_EQ(q[0].top, 45.0f);
  // Wider than the box: starts at the box's left, shortened at its right.
  screen_2d.clear_layers();
  font_.draw_text_centred(100, 0, 119, 99, LAYER, "AAAAAAAA", WHITE);
  q = quads();
  ASSERT_FALSE(q.empty());
  EXPECT_EQ(q[0].left, 100.0f);
  EXPECT_LE(q.back().right, 119.0f);
}

TEST_F(Font2DTest, WrappedTextStartsAtItsFirstLine) {
  // Box 0..30 wide: "AAA" is 20 pixels with its spacings, so each word has a line of its own.
  const char* text = "AAA BBB CCC DDD";
  struct Case {
    int first_line;
    std::vector<int> tops;  // of the first glyph on each drawn line
    int lines;
  } cases[] = {
      {1, {1, 15, 29, 43}, 4},
      {3, {1, 15}, 4},           // line 3 ("CCC") at y1
      {0, {15, 29, 43, 57}, 4},  // first line 0 starts a line lower
  };
  for (const Case& c : cases) {
    screen_2d.clear_layers();
    WrapResult r;
    ASSERT_EQ(
        font_.draw_wrapped(0, 0, 30, 200, LAYER, text, WHITE, 2, c.first_line, 1, 1, 2, 0, 1, 1, 0, -1, &r),
        1);
    const std::vector<Quad> q = quads();
    std::vector<int> tops;
    for (size_t i = 0; i < q.size(); i += 3) tops.push_back(int(q[i].top));
    EXPECT_EQ(tops, c.tops) << c.first_line;
    EXPECT_EQ(r.lines, c.lines) << c.first_line;
    EXPECT_EQ(*r.stop, 0);
  }
}

TEST_F(Font2DTest, WrappedTextStopsAtTheBoxBottomAndPages) {
  const char* text = "AAA BBB CCC DDD EEE";
  WrapResult r;
  // Room for two lines of 12 with a gap of 2: 0..25.
  ASSERT_EQ(font_.draw_wrapped(0, 0, 30, 25, LAYER, text, WHITE, 2, 1, 1, 1, 2, 0, 1, 1, 0, -1, &r), 1);
  EXPECT_EQ(quads().size(), 6u);
  EXPECT_EQ(r.lines, 2);
  EXPECT_STREQ(r.stop, "CCC DDD EEE");
  int total = 0, first = 0;
  font_.measure_wrapped(0, 0, 30, 25, text, 2, 0, &total, &first);
  EXPECT_EQ(total, 5);
  EXPECT_EQ(first, 2);
  // Not one line fits.
  EXPECT_EQ(font_.draw_wrapped(0, 0, 30, 10, LAYER, text, WHITE, 2, 1, 1, 1, 2, 0, 1, 1, 0, -1, &r), 0);
  font_.measure_wrapped(0, 0, 30, 10, text, 2, 0, &total, &first);
  EXPECT_EQ(total, 0);
  EXPECT_EQ(first, 0);
  // A newline forces a line; NUL and the end mark end the text.
  font_.measure_wrapped(0, 0, 300, 500,
                        "A\nB\n\nC\x1A"
                        "D\nE",
                        0, 0, &total, &first);
  EXPECT_EQ(total, 4);
  EXPECT_EQ(first, 4);
}

TEST_F(Font2DTest, AWordWiderThanTheBoxIsCutAtItsRightEdge) {
  WrapResult r;
  font_.draw_wrapped(0, 0, 30, 200, LAYER, "AB WWWWWWWW CD", WHITE, 0, 1, 1, 1, 2, 0, 1, 1, 0, -1, &r);
  const std::vector<Quad> q = quads();
  // "AB" on line 1; W at 0 and 11 (the third would end at 31) on line 2; "CD" on line 3.
  ASSERT_EQ(q.size(), 6u);
  EXPECT_EQ(lefts(q), (std::vector<int>{0, 7, 0, 11, 0, 7}));
  EXPECT_EQ(q[2].top, 13.0f);
  EXPECT_EQ(q[4].top, 25.0f);
  for (const Quad& x : q) EXPECT_LE(x.right, 30.0f);
}

TEST_F(Font2DTest, MarkupHighlightsTheWordBetweenUnderscores) {
  font_.draw_wrapped(0, 0, 500, 100, LAYER, "AB _CD_ EF", Colour(10, 20, 30, 200), 0, 1, 1, 1, 2, 0, 1, 1, 1);
  const std::vector<Quad> q = quads();
  ASSERT_EQ(q.size(), 6u) << "the underscores are not drawn";
  const uint32_t plain = 0xC80A141Eu, highlight = 0xC8FF3333u;
  EXPECT_EQ(q[0].colour, plain);
  EXPECT_EQ(q[1].colour, plain);
  EXPECT_EQ(q[2].colour, highlight);
  EXPECT_EQ(q[3].colour, highlight);
  EXPECT_EQ(q[4].colour, plain);
  EXPECT_EQ(q[5].colour, plain);
  // No gap where the underscores were: C follows the blank after "AB".
  EXPECT_EQ(lefts(q), (std::vector<int>{0, 7, 19, 26, 38, 45}));
  // Without the markup flag the underscores are ordinary glyphs.
  screen_2d.clear_layers();
  font_.draw_wrapped(0, 0, 500, 100, LAYER, "AB _CD_ EF", WHITE, 0, 1, 1, 1, 2, 0, 1, 1, 0);
  EXPECT_EQ(quads().size(), 8u);
}

TEST_F(Font2DTest, GlyphLimitDrawsTheFirstGlyphsOfTheShownLines) {
  struct Case {
    int limit, first_line;
    size_t drawn;
  } cases[] = {{-1, 1, 12}, {0, 1, 0}, {5, 1, 5}, {5, 2, 5}, {100, 2, 9}, {3, 4, 3}};
  for (const Case& c : cases) {
    screen_2d.clear_layers();
    font_.draw_wrapped(0, 0, 30, 200, LAYER, "AAA BBB CCC DDD", WHITE, 0, c.first_line, 1, 1, 2, 0, 1, 1, 0,
                       c.limit);
    EXPECT_EQ(quads().size(), c.drawn) << c.limit << " from line " << c.first_line;
  }
  // The draw flag off lays out without drawing.
  screen_2d.clear_layers();
  font_.draw_wrapped(0, 0, 30, 200, LAYER, "AAA BBB", WHITE, 0, 1, 0, 1, 2, 0, 1, 1, 0);
  EXPECT_TRUE(quads().empty());
}

TEST_F(Font2DTest, AlignedWrapping) {
  // Box 100..199 x 0..99, text height 12, gap 2.
  struct Case {
    int alignment;
    const char* text;
    std::vector<int> lefts_of_lines;  // the left of each line's first glyph
    std::vector<int> rights_of_lines;
    std::vector<int> tops;
  } cases[] = {
      // One line, centred both ways: the line ends at 100 + 13 + 1 (after its last spacing), so
      // x = 100 + (199 - 114) / 2 = 142; y = (100 - 12) / 2.
      {Font2D::ALIGN_CENTRE, "AB", {142}, {154}, {44}},
      {Font2D::ALIGN_CENTRE, "AAAA BBBB CCCC DDDD", {102, 135}, {194, 161}, {37, 51}},
      {Font2D::ALIGN_LEFT, "AB", {100}, {112}, {44}},
      {Font2D::ALIGN_RIGHT, "AB", {187}, {199}, {44}},
      // Two lines: "AAAA BBBB CCCC" is 27 + 6 + 27 + 6 + 27 = 93 wide, "DDDD" moves down; the
      // block starts at (100 - 14 - 12) / 2.
      {Font2D::ALIGN_LEFT, "AAAA BBBB CCCC DDDD", {100, 100}, {192, 126}, {37, 51}},
      {Font2D::ALIGN_RIGHT, "AAAA BBBB CCCC DDDD", {107, 173}, {199, 199}, {37, 51}},
      // A newline ends a line; leading blanks of a line are dropped.
      {Font2D::ALIGN_LEFT, "AA\n  BB", {100, 100}, {112, 112}, {37, 51}},
  };
  for (const Case& c : cases) {
    screen_2d.clear_layers();
    font_.draw_wrapped_aligned(100, 0, 199, 99, LAYER, c.text, WHITE, 2, 0, 1, 2, 0, 1.0f, 1.0f, c.alignment);
    const std::vector<Quad> q = quads();
    std::vector<int> l, r, t;
    for (size_t i = 0; i < q.size(); ++i) {
      if (i == 0 || q[i].top != q[i - 1].top) {
        if (i) r.push_back(int(q[i - 1].right));
        l.push_back(int(q[i].left));
        t.push_back(int(q[i].top) - 1);
      }
    }
    if (!q.empty()) r.push_back(int(q.back().right));
    EXPECT_EQ(l, c.lefts_of_lines) << c.text << " / " << c.alignment;
    EXPECT_EQ(r, c.rights_of_lines) << c.text << " / " << c.alignment;
    EXPECT_EQ(t, c.tops) << c.text << " / " << c.alignment;
    for (const Quad& x : q) EXPECT_LE(x.right, 199.0f);
  }
}

TEST_F(Font2DTest, GlyphsOfCodesOutsideTheFont) {
  EXPECT_EQ(font_.glyph(31), nullptr);
  EXPECT_EQ(font_.glyph(256), nullptr);
  EXPECT_EQ(font_.glyph('q'), nullptr);
  ASSERT_NE(font_.glyph('A'), nullptr);
  EXPECT_EQ(font_.glyph('A')->width, 6);
  // A code below the first code advances by the blank width and draws nothing.
  font_.draw_text(0, 0, LAYER,
                  "A\x01"
                  "A",
                  WHITE);
  EXPECT_EQ(lefts(quads()), (std::vector<int>{0, 12}));
  EXPECT_EQ(font_.space_width(2.0f), 8);
  EXPECT_EQ(font_.line_height(0.5f), 6);
}

TEST_F(Font2DTest, TextIntoAQuadSprite) {
  QuadSprite s;
  s.create(0, 0, 0, 1, 1, nullptr, 0, WHITE, 0, 0, 0, 0, 3, 1, 0);
  // A at 0, i at 7, a blank, m at 15: no right limit, no shortening.
  EXPECT_EQ(font_.draw_text_spaced(0, 0, "Ai m", s, Colour(255, 0, 0, 255), 0, 1, 0, 0), 23);
  SpritePlane* p = s.plane();
  ASSERT_EQ(p->vertex_count, 4 + 3 * 4);
  ASSERT_EQ(p->Plane::material_count, 2) << "one material for all the glyphs";
  EXPECT_EQ(p->material(1).textures[0], texture_);
  EXPECT_EQ(p->material(1).stage_mode, 0x20001u);
  const auto* v = reinterpret_cast<const Vertex24*>(p->get_vertices(nullptr));
  EXPECT_FLOAT_EQ(v[4].position.y, -0.5f);
  EXPECT_FLOAT_EQ(v[8].position.y, 6.5f);
  EXPECT_FLOAT_EQ(v[12].position.y, 14.5f);
  EXPECT_FLOAT_EQ(v[12].position.z, -0.5f);  // y_offset 1
  EXPECT_EQ(v[12].diffuse, 0xFFFF0000u);
  // The same through draw_text_with_font, upper-cased and wider than any screen.
  QuadSprite wide;
  wide.create(0, 0, 0, 1, 1, nullptr, 0, WHITE, 0, 0, 0, 0, 3, 1, 0);
  const std::string text(300, 'a');
  EXPECT_EQ(draw_text_with_font(wide, font_, 0, 0, text.c_str(), WHITE, 1, 0), 300 * 7 - 1);
  EXPECT_EQ(wide.plane()->vertex_count, 4 + 300 * 4);
  EXPECT_TRUE(quads().empty()) << "nothing on the 2D layers";
}

// A frame drawn from inside a caller's work (the loading screen redraws inside the input pass) must
// not change what the caller measured or where its wrapped text stopped.
TEST_F(Font2DTest, ANestedFrameLeavesTheCallersMeasurementsAlone) {
  Font2D other;
  make_font(other, "TEST_FONT", 0);
  auto nested_frame = [&] {
    int total = 0, first = 0, lines = 0;
    other.text_width("X\nY\nZ\nW", -1, 0, 0, 1.0f, &lines);
    other.measure_wrapped(0, 0, 40, 40, "ONE TWO THREE FOUR FIVE SIX", 0, 1, &total, &first);
    font_.draw_wrapped(0, 0, 40, 40, 9, "NESTED TEXT HERE", WHITE, 0, 1, 1, 1, 2, 0, 1, 1, 0);
    font_.draw_wrapped_aligned(0, 0, 40, 40, 9, "AND MORE NESTED", WHITE, 0, 0, 1, 2, 0, 1, 1, 2);
    font_.draw_text(0, 0, 9, "SHORTENED BY THE LIMIT", WHITE, 20);
  };
  const char* text = "AAA BBB CCC DDD EEE FFF";
  // Without nesting.
  int lines_a = 0, total_a = 0, first_a = 0;
  const int width_a = font_.text_width("A\nB\nC", -1, 0, 0, 1.0f, &lines_a);
  font_.measure_wrapped(0, 0, 30, 25, text, 2, 0, &total_a, &first_a);
  WrapResult page_a;
  font_.draw_wrapped(0, 0, 30, 25, LAYER, text, WHITE, 2, 1, 1, 1, 2, 0, 1, 1, 0, -1, &page_a);
  const std::vector<Quad> drawn_a = quads();
  screen_2d.clear_layers();

  // The same with a nested frame between each measurement and its use; the hover help of a
  // shortened text also runs one from inside the drawing.
  font_hover_hook = [](int, int, int, int, const char*, const char*, int, int) {
    Font2D* f = nested_font;
    int lines = 0;
    f->text_width("P\nQ\nR\nS\nT", -1, 0, 0, 1.0f, &lines);
    f->draw_wrapped_aligned(0, 0, 40, 40, 9, "HOVER NESTED", WHITE, 0, 0, 1, 2, 0, 1, 1, 3);
  };
  nested_font = &other;
  int lines_b = 0, total_b = 0, first_b = 0;
  const int width_b = font_.text_width("A\nB\nC", -1, 0, 0, 1.0f, &lines_b);
  nested_frame();
  EXPECT_EQ(font_.text_height(lines_b, 0, 1.0f), font_.text_height(lines_a, 0, 1.0f));
  font_.measure_wrapped(0, 0, 30, 25, text, 2, 0, &total_b, &first_b);
  WrapResult page_b;
  font_.draw_wrapped(0, 0, 30, 25, LAYER, text, WHITE, 2, 1, 1, 1, 2, 0, 1, 1, 0, -1, &page_b);
  nested_frame();
  font_.draw_text(0, 100, 9, "SHORTENED AGAIN", WHITE, 30);  // runs the hook
  EXPECT_EQ(width_b, width_a);
  EXPECT_EQ(lines_b, 3);
  EXPECT_EQ(lines_b, lines_a);
  EXPECT_EQ(total_b, total_a);
  EXPECT_EQ(first_b, first_a);
  EXPECT_EQ(page_b.lines, page_a.lines);
  EXPECT_EQ(page_b.stop, page_a.stop);
  // The next page continues where this one stopped.
  WrapResult next;
  font_.draw_wrapped(0, 0, 30, 25, 8, page_b.stop, WHITE, 2, 1, 1, 1, 2, 0, 1, 1, 0, -1, &next);
  EXPECT_STREQ(page_b.stop, "CCC DDD EEE FFF");
  const std::vector<Quad> drawn_b = quads();
  ASSERT_EQ(drawn_b.size(), drawn_a.size());
  for (size_t i = 0; i < drawn_a.size(); ++i) EXPECT_EQ(drawn_b[i].left, drawn_a[i].left);
  other.free();
  nested_font = nullptr;
}

}  // namespace
