// Building fonts: the alpha scan of grid cells per texture format, grid textures rasterised by the
// sample-data writer and found again by the game, the font information files by round trip through
// the reader, the fatal errors of missing fonts, files and glyphs, and every font of the sample data.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/render_device.h"
#include "engine3d/tex_dir.h"
#include "engine3d/texture_array.h"
#include "foundation/async_reader.h"
#include "gui/font_2d.h"
#include "gui/font_info.h"
#include "platform/os/os_path.h"
#include "tests/engine3d/recording_device.h"
#include "tests/engine3d/texture_folder_test.h"
#include "tests/support/test_support.h"
#include "tools/build_data/font_writer.h"
#include "tools/build_data/texture_writer.h"

namespace {

namespace fs = std::filesystem;
using build_data::Bytes;

// Checks font building from single pixels up to whole fonts. The first tests need no files: they
// give hand-made pixels to the alpha scan and a byte image to the font information reader. The
// FontLoadTest cases write textures and .FIN files into the fixture's folder, call init_textures,
// load into font_ and compare the result with what the writer reported. Files have to be in place
// before the init_textures call that is to find them, and texture_array and tex_dir are shut down
// before a second one. The last test loads the global fonts from the sample data instead.
TEST(FontAlphaScan, PixelAlphaPerFormat) {
  // Pixels are given low byte first. For A1R5G5B5 the bytes FF 7F make 0x7FFF, every colour bit
  // set and the alpha bit clear, while 00 80 makes 0x8000, alpha alone. The formats with both
  // colour and alpha get such a pair, so a mask that takes in colour bits or drops the lowest
  // alpha bit fails.
  struct Case {
    uint32_t format;
    std::vector<uint8_t> pixel;
    bool set;
    // Expected from font_pixel_bytes: the pixel size for a format with alpha, and 0 for one
    // without, whatever its real size. R5G6B5 takes two bytes and still expects 0.
    int bytes;
  } cases[] = {
      {D3DFMT_A8R8G8B8, {0xFF, 0xFF, 0xFF, 0x00}, false, 4},
      {D3DFMT_A8R8G8B8, {0x00, 0x00, 0x00, 0x01}, true, 4},
      {D3DFMT_A1R5G5B5, {0xFF, 0x7F}, false, 2},
      {D3DFMT_A1R5G5B5, {0x00, 0x80}, true, 2},
      {D3DFMT_A4R4G4B4, {0xFF, 0x0F}, false, 2},
      {D3DFMT_A4R4G4B4, {0x00, 0x10}, true, 2},
      {D3DFMT_A8, {0x00}, false, 1},
      {D3DFMT_A8, {0x01}, true, 1},
      {D3DFMT_A8R3G3B2, {0xFF, 0x00}, false, 2},
      {D3DFMT_A8R3G3B2, {0x00, 0x01}, true, 2},
      // Formats without alpha count every pixel as set.
      {D3DFMT_R5G6B5, {0x00, 0x00}, true, 0},
      {D3DFMT_X8R8G8B8, {0x00, 0x00, 0x00, 0x00}, true, 0},
      {D3DFMT_DXT5, {0x00}, true, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(font_pixel_alpha(c.format, c.pixel.data()), c.set) << c.format;
    EXPECT_EQ(font_pixel_bytes(c.format), c.bytes) << c.format;
  }
}

// A 16 x 8 level holding two 8 x 8 cells; the first has ink at (2..4, 1..5), the second none.
std::vector<uint8_t> two_cells(uint32_t format, int bytes) {
  std::vector<uint8_t> level(size_t(16) * 8 * size_t(bytes), 0);
  for (int y = 1; y <= 5; ++y)
    for (int x = 2; x <= 4; ++x) {
      // Rows are packed without padding, which is why the callers pass 16 * bytes as the row size.
      // Row 3, column 2 of a two-byte format starts at (3 * 16 + 2) * 2 = byte 100.
      uint8_t* p = &level[(size_t(y) * 16 + size_t(x)) * size_t(bytes)];
      // In the formats with alpha the ink is alpha without colour, so a scan that looked at colour
      // would miss it. The 0x30 of A4R4G4B4 is alpha 3 of 15, and the 0x80 of A1R5G5B5 is its
      // single alpha bit.
      if (format == D3DFMT_A8R8G8B8) p[3] = 0x80;
      if (format == D3DFMT_A1R5G5B5) p[1] = 0x80;
      if (format == D3DFMT_A4R4G4B4) p[1] = 0x30;
      if (format == D3DFMT_A8) p[0] = 1;
      if (format == D3DFMT_A8R3G3B2) p[1] = 0xFF;
      if (format == D3DFMT_R5G6B5) p[0] = 0xFF;
    }
  // Colour without alpha around the ink does not count.
  if (format != D3DFMT_R5G6B5 && bytes >= 2) level[(size_t(6) * 16 + 6) * size_t(bytes)] = 0xFF;
  return level;
}

TEST(FontAlphaScan, GlyphBoxesPerFormat) {
  struct Case {
    uint32_t format;
    int bytes;
    // Edges count from the cell's own corner and are inclusive: 2 to 4 is three pixels wide, 0 to
    // 7 the whole cell.
    int left, top, right, bottom;  // of the first cell
  } cases[] = {
      {D3DFMT_A8R8G8B8, 4, 2, 1, 4, 5}, {D3DFMT_A1R5G5B5, 2, 2, 1, 4, 5},
      {D3DFMT_A4R4G4B4, 2, 2, 1, 4, 5}, {D3DFMT_A8, 1, 2, 1, 4, 5},
      {D3DFMT_A8R3G3B2, 2, 2, 1, 4, 5}, {D3DFMT_R5G6B5, 2, 0, 0, 7, 7},  // no alpha: the whole cell
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> level = two_cells(c.format, c.bytes);
    // The box goes in as the whole cell and is narrowed in place, so it has to be set again before
    // each call.
    int left = 0, top = 0, right = 7, bottom = 7;
    Font2D::trim_glyph_box_by_format(level.data(), 16 * c.bytes, c.format, 16, 8, 0, 0, left, top, right,
                                     bottom);
    EXPECT_EQ(left, c.left) << c.format;
    EXPECT_EQ(top, c.top) << c.format;
    EXPECT_EQ(right, c.right) << c.format;
    EXPECT_EQ(bottom, c.bottom) << c.format;
    // The empty cell collapses to its bottom-right pixel (for the formats with alpha).
    left = 0, top = 0, right = 7, bottom = 7;
    // The cell origin is now (8, 0), the second cell. The edges stay relative to it, so the 7
    // expected below is column 15 of the level.
    Font2D::trim_glyph_box_by_format(level.data(), 16 * c.bytes, c.format, 16, 8, 8, 0, left, top, right,
                                     bottom);
    if (c.format != D3DFMT_R5G6B5) {
      EXPECT_EQ(left, 7) << c.format;
      EXPECT_EQ(right, 7) << c.format;
      EXPECT_EQ(top, 7) << c.format;
      EXPECT_EQ(bottom, 7) << c.format;
    }
  }
  // A cell reaching past the level reads nothing outside it.
  const std::vector<uint8_t> level = two_cells(D3DFMT_A8, 1);
  int left = 0, top = 0, right = 15, bottom = 15;
  // From row 4 a box of 16 rows would cover level rows 4 to 19, but the level ends at row 7. Of
  // the ink in rows 1 to 5 only rows 4 and 5 fall inside, which are rows 0 and 1 of the cell.
  Font2D::trim_glyph_box_by_format(level.data(), 16, D3DFMT_A8, 16, 8, 0, 4, left, top, right, bottom);
  EXPECT_EQ(top, 0);
  EXPECT_EQ(bottom, 1);
  EXPECT_EQ(left, 2);
  EXPECT_EQ(right, 4);
  // The byte variant: any non-zero byte counts.
  left = 0, top = 0, right = 7, bottom = 7;
  const std::vector<uint8_t> colours = two_cells(D3DFMT_R5G6B5, 2);
  // 32 is the row size of 16 two-byte pixels and 2 the pixel size. No format is passed, so the
  // R5G6B5 ink that gave the whole cell in the scan by format is found here at its real edges.
  Font2D::trim_glyph_box(colours.data(), 32, 2, 16, 8, 0, 0, left, top, right, bottom);
  EXPECT_EQ(left, 2);
  EXPECT_EQ(bottom, 5);
}

TEST(FontInfoFile, WriterAndReaderRoundTrip) {
  build_data::FinFont f;
  // The name is 32 characters long, and the reader still has to hand back a terminated string,
  // because EXPECT_STREQ below reads up to the zero.
  f.name = "Round_Trip_Font_With_32_Letters!";
  f.first_char = 32;
  f.last_char = 35;
  f.max_width = 9;
  f.max_height = 14;
  f.text_height = 17;
  f.space_width = 4;
  // A record is the vertical offset, the two inclusive corners, then width and height: in the
  // second one 2 to 10 is 9 wide and 3 to 16 is 14 high. The all-zero record must come back as it
  // is, and the offset of -2 must keep its sign.
  f.glyphs = {
      {0, 0, 0, 0, 0, 0, 0}, {1, 2, 3, 10, 16, 9, 14}, {-2, 20, 3, 24, 9, 5, 7}, {3, 30, 3, 31, 4, 2, 2}};
  const Bytes image = build_data::write_fin(f);
  // The header takes 48 bytes and a glyph seven 16-bit values, 14 bytes: four glyphs make 48 + 56
  // = 104.
  ASSERT_EQ(image.size(), 48u + 4 * 14u);
  FontInfo info;
  ASSERT_EQ(read_font_info(image.data(), image.size(), info), FontInfoResult::ok);
  EXPECT_STREQ(info.name, f.name.c_str());
  EXPECT_EQ(info.first_char, 32);
  EXPECT_EQ(info.last_char, 35);
  EXPECT_EQ(info.max_width, 9);
  EXPECT_EQ(info.max_height, 14);
  EXPECT_EQ(info.text_height, 17);
  EXPECT_EQ(info.space_width, 4);
  ASSERT_EQ(info.glyphs.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    const auto& a = f.glyphs[i];
    const FontGlyph& b = info.glyphs[i];
    EXPECT_EQ(std::vector<int>({a.y_offset, a.x1, a.y1, a.x2, a.y2, a.width, a.height}),
              std::vector<int>({b.y_offset, b.x1, b.y1, b.x2, b.y2, b.width, b.height}));
  }
  // Bad images: cut anywhere before the last record, or a range that runs backwards.
  for (size_t cut : {size_t(0), size_t(31), size_t(47), size_t(48), image.size() - 1})
    EXPECT_EQ(read_font_info(image.data(), cut, info), FontInfoResult::short_file) << cut;
  Bytes backwards = image;
  // Byte 34 is the low byte of last_char. The high byte is already 0 because 35 fits in one byte,
  // so the range now reads 32 to 31.
  backwards[34] = 31;  // last_char below first_char
  EXPECT_EQ(read_font_info(backwards.data(), backwards.size(), info), FontInfoResult::bad_range);
  // Trailing bytes are ignored.
  Bytes longer = image;
  longer.push_back(0xAB);
  EXPECT_EQ(read_font_info(longer.data(), longer.size(), info), FontInfoResult::ok);
}

class FontLoadTest : public TextureFolderTest {
 protected:
  // The font goes before the base class takes down what it set up. Some tests have already freed
  // the font or ended on a failed load, so free has to do no harm in those states too.
  void TearDown() override {
    font_.free();
    TextureFolderTest::TearDown();
  }
  void init_textures() {
    // Listings taken earlier may lack files that put has written since, so they are dropped before
    // the textures are set up.
    os::Path::forget_listings();
    texture_array.init(1);
  }
  // A grid font texture made by the sample-data writer.
  std::vector<build_data::CellBox> put_grid(const std::string& name, const std::string& format, int cell,
                                            int columns, int first, int last) {
    build_data::FontStyle style;
    style.pixel_size = cell - 4;
    std::vector<build_data::CellBox> boxes;
    // The writer fills boxes with the place of the ink for each code, in code order from first and
    // relative to the cell; the tests use them as expected values. The 1 is the margin around the
    // cells, which init_from_texture must be given as well, and 1252 is the code page.
    const build_data::FontPicture pic =
        build_data::render_grid_font(style, cell, cell, columns, first, last, 1, 1252, format, &boxes);
    put("INT8X6/" + name + ".DDS",
        build_data::write_dds_image(pic.width, pic.height, pic.rgba, format, name));
    return boxes;
  }
  // Makes the pair of files a .FIN font consists of. render_fin_font draws the letters and fills
  // info with their places, so it has to run before write_fin. Both files carry the same name,
  // since load is given just one.
  void put_fin(const std::string& name, int first, int last, const std::string& format) {
    build_data::FontStyle style;
    style.pixel_size = 12;
    build_data::FinFont info;
    const build_data::FontPicture pic =
        build_data::render_fin_font(style, name, first, last, 1252, format, info);
    put("FONT/" + name + ".FIN", build_data::write_fin(info));
    put("INT8X6/" + name + ".DDS",
        build_data::write_dds_image(pic.width, pic.height, pic.rgba, format, name));
  }

  Font2D font_;
};

TEST_F(FontLoadTest, GridFontsFindTheWritersGlyphBoxesInEachFormat) {
  for (const char* format : {"A8R8G8B8", "A4R4G4B4", "A1R5G5B5"}) {
    SCOPED_TRACE(format);
    const std::string name = std::string("grid_") + format;
    // 16-pixel cells, 7 a row, codes 33..126.
    const std::vector<build_data::CellBox> boxes = put_grid(name, format, 16, 7, 33, 126);
    init_textures();
    ASSERT_EQ(font_.init_from_texture(name.c_str(), 16, 16, 7, 33, 126, 1, 1, 0), 1);
    EXPECT_EQ(font_.first_char, 33);
    EXPECT_EQ(font_.last_char, 126);
    // The starting values lie at the far ends of a 16-pixel cell, so the first glyph replaces
    // them. The totals come from the writer's boxes alone and so check the font's own sums
    // independently.
    int smallest_top = 15, largest_bottom = 0, widest = 0, tallest = 0;
    for (const auto& b : boxes) {
      // An empty cell would have no edges to compare. Codes 33 to 126 all have a visible shape, so
      // none may turn up.
      ASSERT_FALSE(b.empty);
      smallest_top = std::min(smallest_top, b.top);
      largest_bottom = std::max(largest_bottom, b.bottom);
      widest = std::max(widest, b.right - b.left + 1);
      tallest = std::max(tallest, b.bottom - b.top + 1);
    }
    for (int c = 33; c <= 126; ++c) {
      const build_data::CellBox& b = boxes[size_t(c - 33)];
      // A 16-pixel cell and a margin of 1 make a step of 17. Code 43 has index 10, so column 3 and
      // row 1, and its cell starts at x = 1 + 3 * 17 = 52 and y = 1 + 17 = 18.
      const int cell_x = 1 + ((c - 33) % 7) * 17, cell_y = 1 + ((c - 33) / 7) * 17;
      const FontGlyph* g = font_.glyph(uint32_t(c));
      ASSERT_NE(g, nullptr) << c;
      EXPECT_EQ(g->x1, cell_x + b.left) << c;
      EXPECT_EQ(g->y1, cell_y + b.top) << c;
      EXPECT_EQ(g->x2, cell_x + b.right) << c;
      EXPECT_EQ(g->y2, cell_y + b.bottom) << c;
      EXPECT_EQ(g->width, b.right - b.left + 1) << c;
      EXPECT_EQ(g->height, b.bottom - b.top + 1) << c;
      // Offsets count from the highest ink of the whole font, not from the cell edge. If the
      // smallest top is 2, a glyph whose top is 5 gets offset 3.
      EXPECT_EQ(g->y_offset, b.top - smallest_top) << c;
    }
    // This spans from the highest top to the lowest bottom of all glyphs and can exceed the
    // tallest one: rows 2 to 9 and rows 5 to 12 are 8 high each but give 12 - 2 + 1 = 11.
    EXPECT_EQ(font_.text_height_px, largest_bottom - smallest_top + 1);
    EXPECT_EQ(font_.max_width, widest);
    EXPECT_EQ(font_.max_height, tallest);
    EXPECT_EQ(font_.line_height_px, tallest);
    EXPECT_EQ(font_.space_width_px, font_.glyph('1')->width);
    EXPECT_EQ(font_.spacing, 1);
    EXPECT_EQ(font_.texture, nullptr) << "the font keeps no texture";
    EXPECT_EQ(texture_array.get_mip_levels(), 0) << "the mip-level setting is restored";
    // The next round writes another texture and calls init_textures again, so this round's font,
    // textures and folder are taken down first.
    font_.free();
    texture_array.deinit();
    tex_dir.deinit();
  }
}

// Loads one texture twice and changes just the last argument, the trim. "M" stands as the sample:
// one pixel of trim costs exactly one pixel of width. The second load runs over the first without
// a free between them.
TEST_F(FontLoadTest, TrimNarrowsEveryGlyph) {
  put_grid("trimmed", "A8R8G8B8", 16, 7, 33, 126);
  init_textures();
  ASSERT_EQ(font_.init_from_texture("trimmed", 16, 16, 7, 33, 126, 1, 0, 0), 1);
  const int w = font_.glyph('M')->width;
  ASSERT_EQ(font_.init_from_texture("trimmed", 16, 16, 7, 33, 126, 1, 0, 1), 1);
  EXPECT_EQ(font_.glyph('M')->width, w - 1);
  EXPECT_EQ(font_.trim, 1);
}

// Three 4 x 4 cells "0", "1", "2" in a row (margin 1); the "1" is two pixels wide, the others three.
TEST_F(FontLoadTest, BlankWidthIsTheOneBeforeTheTrim) {
  // Three cells of 4 pixels, each followed by a margin of 1, after a first margin of 1 take 1 + 3
  // * 5 = 16 columns. One row of cells needs 1 + 4 + 1 = 6 lines, which fit in 8.
  const uint32_t w = 16, h = 8;
  std::vector<std::array<uint8_t, 4>> rgba(w * h, std::array<uint8_t, 4>{0, 0, 0, 0});
  const int lit[3][2] = {{0, 2}, {1, 2}, {0, 2}};  // first and last lit column of each cell
  for (int cell = 0; cell < 3; ++cell)
    for (int row = 0; row < 4; ++row)
      for (int col = lit[cell][0]; col <= lit[cell][1]; ++col)
        rgba[size_t(1 + row) * w + size_t(1 + cell * 5 + col)] = {255, 255, 255, 255};
  put("INT8X6/tiny.DDS", build_data::write_dds_image(w, h, rgba, "A8R8G8B8", "tiny"));
  init_textures();
  // At trim 1 the "1" shrinks from 2 pixels to 1 while the blank taken from it stays 2. A blank
  // measured after the trim would come out as 1.
  for (int trim_px : {0, 1}) {
    SCOPED_TRACE(trim_px);
    ASSERT_EQ(font_.init_from_texture("tiny", 4, 4, 3, '0', '2', 1, 0, trim_px), 1);
    EXPECT_EQ(font_.glyph('1')->width, 2 - trim_px);
    EXPECT_EQ(font_.space_width_px, 2) << "the trim narrows glyphs, not the blank";
  }
}

TEST_F(FontLoadTest, FontInformationFilesLoadWithTheirTexture) {
  put_fin("Fin_Font", 32, 255, "A8R8G8B8");
  init_textures();
  // A code inside the range can still lack a glyph. glyph() then answers null, as it does below
  // for the blank and for 0x81, so callers have to test the pointer.
  ASSERT_EQ(font_.load("Fin_Font", 1, 0), 1);
  EXPECT_EQ(font_.loaded, 1);
  EXPECT_STREQ(font_.name, "Fin_Font");
  EXPECT_EQ(font_.first_char, 32);
  EXPECT_EQ(font_.last_char, 255);
  EXPECT_EQ(font_.line_height_px, font_.max_height);
  EXPECT_GT(font_.space_width_px, 0);
  EXPECT_EQ(font_.glyph(' '), nullptr) << "the blank has no glyph";
  // French letters of the code page, and the Windows-1252 extras.
  for (uint32_t c : {0xE9u, 0xE8u, 0xE7u, 0xC0u, 0xE0u, 0xF4u, 0x9Cu, 0x80u})
    EXPECT_NE(font_.glyph(c), nullptr) << c;
  EXPECT_EQ(font_.glyph(0x81), nullptr) << "unused in the code page";
  EXPECT_EQ(font_.texture, nullptr);
  // These are the letters É, t and é as Windows-1252 bytes. Where char is signed, 0xC9 reads as
  // -55, so the text has to be taken as unsigned codes to reach glyph 201.
  EXPECT_GT(font_.text_width("\xC9t\xE9"), 0);
}

// "1" gives a grid font its blank width and "." the dots of a shortened text; fonts without them
// load all the same.
TEST_F(FontLoadTest, FontsWithoutOneOrDotLoad) {
  // "1" is code 49 and "." is 46. Starting at 50 leaves out both, while starting at 47 or 48
  // leaves out just the dot.
  put_grid("no_one", "A8R8G8B8", 16, 7, 50, 126);
  put_grid("no_dot", "A8R8G8B8", 16, 7, 47, 126);
  put_fin("fin_no_dot", 48, 126, "A8R8G8B8");
  init_textures();
  ASSERT_EQ(font_.init_from_texture("no_one", 16, 16, 7, 50, 126, 1, 1, 0), 1);
  EXPECT_EQ(font_.glyph('1'), nullptr);
  // The half is rounded up: a widest glyph of 9 pixels gives (9 + 1) / 2 = 5.
  EXPECT_EQ(font_.space_width_px, (font_.max_width + 1) / 2) << "half the widest glyph";
  ASSERT_EQ(font_.init_from_texture("no_dot", 16, 16, 7, 47, 126, 1, 1, 0), 1);
  EXPECT_EQ(font_.glyph('.'), nullptr);
  EXPECT_EQ(font_.space_width_px, font_.glyph('1')->width);
  ASSERT_EQ(font_.load("fin_no_dot", 1, 0), 1);
  EXPECT_EQ(font_.glyph('.'), nullptr);
  EXPECT_EQ(font_.loaded, 1);
}

TEST_F(FontLoadTest, MissingFontsAndDamagedFilesAreFatal) {
  init_textures();
  EXPECT_FATAL(font_.init_from_texture("no_such_font", 16, 16, 7, 33, 126, 1, 1, 0),
               "Warning! Cannot initialize font \"no_such_font\"!");
  // A failed load has to leave the font marked as not loaded, because the calls that follow and
  // TearDown use the same object.
  EXPECT_EQ(font_.loaded, 0);
  EXPECT_FATAL(font_.load("no_such_font", 1, 0), "Error opening file FONT\\no_such_font.FIN.");
  texture_array.deinit();
  tex_dir.deinit();

  // A ".FIN" file without its texture.
  put_fin("lonely", 32, 126, "A8R8G8B8");
  // put_fin wrote both files, so the texture is taken away again. The load gets past the .FIN file
  // and stops at the texture, with the same message as a grid font that is missing.
  fs::remove(dir_.path() / "INT8X6" / "lonely.DDS");
  // A short file, and a range that runs backwards.
  build_data::FinFont info;
  build_data::FontStyle style;
  // Just info is needed. The picture is dropped, because these loads stop at the .FIN file before
  // a texture matters.
  build_data::render_fin_font(style, "cut", 32, 126, 1252, "A8R8G8B8", info);
  Bytes cut = build_data::write_fin(info);
  // The last glyph record keeps 13 of its 14 bytes.
  cut.resize(cut.size() - 1);
  put("FONT/cut.FIN", cut);
  Bytes backwards = build_data::write_fin(info);
  // Bytes 34 and 35 are last_char. With both at zero the range runs from 32 to 0, which load
  // reports with the same reading error as a short file.
  backwards[34] = 0;
  backwards[35] = 0;
  put("FONT/backwards.FIN", backwards);
  put_grid("whole", "A8R8G8B8", 16, 7, 33, 126);
  init_textures();
  EXPECT_FATAL(font_.load("lonely", 1, 0), "Warning! Cannot initialize font \"lonely\"!");
  EXPECT_FATAL(font_.load("cut", 1, 0), "Error reading file FONT\\cut.FIN");
  EXPECT_FATAL(font_.load("backwards", 1, 0), "Error reading file FONT\\backwards.FIN");
  // A font read over a loaded one replaces it.
  ASSERT_EQ(font_.init_from_texture("whole", 16, 16, 7, 33, 126, 1, 1, 0), 1);
  // The font "whole" is loaded at this point, so the 0 below shows that a failed read clears the
  // old font instead of leaving it in use.
  EXPECT_FATAL(font_.load("cut", 1, 0), "Error reading file FONT\\cut.FIN");
  EXPECT_EQ(font_.loaded, 0);
}

TEST_F(FontLoadTest, EveryFontOfTheSampleDataBuilds) {
  // Assigning straight over cwd_ would build the new ScopedCwd first and destroy the old one
  // afterwards. The reset ends the old one first, so its end cannot disturb the new folder.
  cwd_.reset();
  cwd_ = std::make_unique<ScopedCwd>(sample_data_dir());
  init_textures();
  // The return value counts the fonts built, so a single one that fails makes the sum fall short
  // of the two tables.
  EXPECT_EQ(init_global_fonts(), GRID_FONT_COUNT + FIN_FONT_COUNT);
  for (const GridFontSpec& f : grid_fonts) {
    EXPECT_EQ(f.font->loaded, 1) << f.name;
    EXPECT_STREQ(f.font->name, f.name);
    EXPECT_EQ(f.font->first_char, f.first) << f.name;
    EXPECT_EQ(f.font->last_char, f.last) << f.name;
    EXPECT_EQ(f.font->spacing, f.spacing) << f.name;
    // The last code shows that the texture really reaches the end of the range given in the table.
    for (uint32_t c : {uint32_t('.'), uint32_t('1'), uint32_t(f.last)})
      EXPECT_NE(f.font->glyph(c), nullptr) << f.name << " " << c;
    // The ink was searched for inside one cell, so no glyph can be higher than that.
    EXPECT_LE(f.font->max_height, f.cell_h) << f.name;
  }
  for (const FinFontSpec& f : fin_fonts) {
    EXPECT_EQ(f.font->loaded, 1) << f.name;
    EXPECT_STREQ(f.font->name, f.name);
    EXPECT_EQ(f.font->spacing, 1);
    for (uint32_t c = 33; c <= 126; ++c) EXPECT_NE(f.font->glyph(c), nullptr) << f.name << " " << c;
    // The French letters à ç è é ê î ô û É and œ in Windows-1252, all outside ASCII.
    for (uint32_t c : {0xE0u, 0xE7u, 0xE8u, 0xE9u, 0xEAu, 0xEEu, 0xF4u, 0xFBu, 0xC9u, 0x9Cu})
      EXPECT_NE(f.font->glyph(c), nullptr) << f.name << " " << c;
  }
  EXPECT_NE(font_verdana_12.glyph(0xE9), nullptr);
  // The global fonts outlive the test, so they are freed here. Grid fonts are checked by their
  // loaded flag and .FIN fonts by their glyph array, so free has to reset both.
  free_global_fonts();
  for (const GridFontSpec& f : grid_fonts) EXPECT_EQ(f.font->loaded, 0) << f.name;
  for (const FinFontSpec& f : fin_fonts) EXPECT_EQ(f.font->glyphs, nullptr) << f.name;
}

}  // namespace
