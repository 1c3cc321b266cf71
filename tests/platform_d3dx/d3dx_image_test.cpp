/*
 * Decodes small DDS, TGA, BMP and JPEG files built in memory and checks the resulting format, size
 * and bytes, or the reason given for a refusal. Accepted files mostly go through decode_ok and
 * refused ones through decode_error; tests that pass a size limit call d3dx_decode_image
 * themselves. The reason travels through the shared d3dx_last_error text, so it has to be read
 * before the next refusal replaces it. Several refusal cases start from a well-formed file and
 * patch one header field with put32, so that only this field can be the cause.
 */
#include "platform/d3dx/d3dx_image.h"

#include <gtest/gtest.h>

#include "tests/platform_d3dx/jpeg_bytes.h"
#include "tests/platform_d3dx/texture_bytes.h"
#include "tests/support/format_layouts.h"

namespace {

using namespace texture_bytes;

// Counts up from start and wraps after 255, so data taken from a wrong offset compares unequal
// unless it is off by a multiple of 256.
Bytes sequence(size_t n, uint8_t start = 1) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(start + i);
  return b;
}

// A failed decode is recorded together with its reason but does not end the test; the caller's own
// checks still run on the returned image.
D3dxImage decode_ok(const Bytes& file) {
  D3dxImage img;
  EXPECT_TRUE(d3dx_decode_image(file.data(), file.size(), &img)) << d3dx_last_error();
  return img;
}

// The reason a refused file gives; each refusal sets it anew.
std::string decode_error(const Bytes& file) {
  D3dxImage img;
  // The message outlives the call that set it. Replacing it first keeps a reason left by an
  // earlier case from passing as this one's.
  d3dx_fail("");
  EXPECT_FALSE(d3dx_decode_image(file.data(), file.size(), &img));
  // A decoder that refuses a file without saying why fails here.
  EXPECT_FALSE(d3dx_last_error().empty());
  return d3dx_last_error();
}

// A chain halves the larger side down to 1, so 256 x 16 has 9 levels. Compressed sizes count whole
// 4 x 4 blocks: 5 x 5 in DXT5 is 2 x 2 blocks of 16 bytes, 64 in all. Plain rows carry no padding:
// 3 x 2 at 3 bytes a pixel is 18.
TEST(D3dxImage, LevelSizes) {
  EXPECT_EQ(d3dx_full_chain(1, 1), 1u);
  EXPECT_EQ(d3dx_full_chain(256, 16), 9u);
  EXPECT_EQ(d3dx_full_chain(5, 3), 3u);
  EXPECT_EQ(d3dx_level_bytes(D3DFMT_DXT1, 1, 1), 8u);
  EXPECT_EQ(d3dx_level_bytes(D3DFMT_DXT1, 8, 4), 16u);
  EXPECT_EQ(d3dx_level_bytes(D3DFMT_DXT5, 5, 5), 64u);
  EXPECT_EQ(d3dx_level_bytes(D3DFMT_A8R8G8B8, 3, 2), 24u);
  EXPECT_EQ(d3dx_level_bytes(D3DFMT_R8G8B8, 3, 2), 18u);
  EXPECT_EQ(d3dx_level_bytes(D3DFMT_V8U8, 3, 2), 12u);
}

// Every format the device knows has its size here too, not only those the decoders produce.
TEST(D3dxImage, SizesFollowTheBitLayout) {
  for (const FormatLayout& f : kFormatLayouts) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(d3dx_is_compressed(f.format), layout_is_block(f));
    EXPECT_EQ(d3dx_format_bytes(f.format), layout_pixel_bits(f) / 8);
    EXPECT_EQ(d3dx_row_bytes(f.format, 6), layout_row_bytes(f, 6));
    // Neither 6 nor 5 is a multiple of 4, so rounding is tested both ways: a block format needs
    // two rows of blocks for 5 pixel rows, the others need all 5 rows.
    EXPECT_EQ(d3dx_level_bytes(f.format, 6, 5), layout_row_bytes(f, 6) * (layout_is_block(f) ? 2 : 5));
  }
}

TEST(D3dxImage, DdsFormatsAndMipChains) {
  struct Case {
    const char* name;
    DdsFormat pf;
    uint32_t w, h, mips, format;
  } cases[] = {
      {"A8R8G8B8", dds_argb8, 8, 4, 4, D3DFMT_A8R8G8B8},
      {"X8R8G8B8", dds_xrgb8, 4, 4, 0, D3DFMT_X8R8G8B8},
      {"R8G8B8", dds_rgb8, 3, 5, 3, D3DFMT_R8G8B8},
      {"R5G6B5", dds_r5g6b5, 16, 16, 5, D3DFMT_R5G6B5},
      {"A1R5G5B5", dds_a1r5g5b5, 2, 2, 2, D3DFMT_A1R5G5B5},
      {"A4R4G4B4", dds_a4r4g4b4, 4, 2, 1, D3DFMT_A4R4G4B4},
      {"L8", dds_l8, 4, 4, 0, D3DFMT_L8},
      {"A8", dds_a8, 4, 4, 3, D3DFMT_A8},
      {"V8U8", dds_v8u8, 4, 4, 3, D3DFMT_V8U8},
      {"DXT1", dds_dxt1, 16, 8, 5, D3DFMT_DXT1},
      {"DXT3", dds_dxt3, 8, 8, 4, D3DFMT_DXT3},
      {"DXT5", dds_dxt5, 6, 2, 3, D3DFMT_DXT5},
  };
  for (const auto& c : cases) {
    // A mip count of 0 in the header stands for the base level alone.
    const uint32_t levels = c.mips ? c.mips : 1;
    uint64_t bytes = 0;
    // Each side halves on its own and stops at 1. DXT5 at 6 x 2 has levels of 6 x 2, 3 x 1 and 1 x
    // 1, which take 32, 16 and 16 bytes.
    for (uint32_t l = 0; l < levels; ++l)
      bytes += d3dx_level_bytes(c.format, std::max(c.w >> l, 1u), std::max(c.h >> l, 1u));
    const Bytes pixels = sequence(size_t(bytes));
    const D3dxImage img = decode_ok(dds(c.pf, c.w, c.h, c.mips, false, pixels));
    EXPECT_EQ(img.format, c.format) << c.name;
    EXPECT_EQ(img.width, c.w) << c.name;
    EXPECT_EQ(img.height, c.h) << c.name;
    EXPECT_EQ(img.levels, levels) << c.name;
    EXPECT_EQ(img.faces, 1u) << c.name;
    EXPECT_EQ(img.file_format, uint32_t(D3DXIFF_DDS));
    // For these formats the pixels are kept byte for byte, with the levels back to back in file
    // order.
    EXPECT_EQ(img.data, pixels) << c.name;
    // One byte short is refused, naming what was missing.
    Bytes cut = dds(c.pf, c.w, c.h, c.mips, false, pixels);
    cut.pop_back();
    EXPECT_NE(decode_error(cut).find("cut short"), std::string::npos) << c.name;
  }
}

TEST(D3dxImage, DdsA8B8G8R8BecomesA8R8G8B8) {
  const D3dxImage img = decode_ok(dds(dds_abgr8, 1, 1, 0, false, {0x11, 0x22, 0x33, 0x44}));
  EXPECT_EQ(img.format, uint32_t(D3DFMT_A8R8G8B8));
  // Only the first and third bytes trade places, turning red-first into blue-first; green and
  // alpha stay where they are.
  EXPECT_EQ(img.data, (Bytes{0x33, 0x22, 0x11, 0x44}));
}

TEST(D3dxImage, DdsCubeMapHoldsSixFaces) {
  // A face holds 32 bytes for 8 x 8 and 8 for 4 x 4, so 40, and the file stores each face with its
  // own mip chain. Face 5, level 1 therefore starts at 5 * 40 + 32 = 232.
  const uint64_t face = d3dx_level_bytes(D3DFMT_DXT1, 8, 8) + d3dx_level_bytes(D3DFMT_DXT1, 4, 4);
  const Bytes pixels = sequence(size_t(face * 6));
  const D3dxImage img = decode_ok(dds(dds_dxt1, 8, 8, 2, true, pixels));
  EXPECT_EQ(img.faces, 6u);
  EXPECT_EQ(img.levels, 2u);
  EXPECT_EQ(img.level_data(5, 1) - img.level_data(0, 0), ptrdiff_t(5 * face + 32));
  EXPECT_EQ(img.level_data(2, 0)[0], pixels[size_t(2 * face)]);
  // Leaves 200 bytes of pixels where the header still promises six faces, 240 bytes.
  Bytes five_faces(pixels.begin(), pixels.end() - ptrdiff_t(face));
  EXPECT_NE(decode_error(dds(dds_dxt1, 8, 8, 2, true, five_faces)).find("cut short"), std::string::npos);
}

TEST(D3dxImage, DdsRefusals) {
  struct Case {
    const char* name;
    Bytes file;
    const char* reason;
  };
  Bytes no_faces = dds(dds_argb8, 4, 4, 0, true, Bytes(6 * 64));
  // Offset 112 is the header's second capability word. It now marks a cube map but names just one
  // of its faces, although pixels for six are present.
  put32(no_faces, 112, 0x200 | 0x400);
  Bytes volume = dds(dds_argb8, 4, 4, 0, false, Bytes(64));
  put32(volume, 112, 0x200000);
  Bytes big_header = dds(dds_argb8, 4, 4, 0, false, Bytes(64));
  // The header size at offset 4 must be 124; with 200 the file is not accepted as DDS even though
  // its first four bytes are right.
  put32(big_header, 4, 200);
  // Each reason is a fragment of the expected message, so a file refused on other grounds fails
  // the test. For example, 4 x 4 has 3 levels, which makes a count of 4 a lie even with plenty of
  // data behind it, and 16384 x 16384 passes the size check but needs far more than the 64 bytes
  // given.
  const Case cases[] = {
      {"short header", Bytes{'D', 'D', 'S', ' ', 124, 0}, "too short for a DDS header"},
      {"zero width", dds(dds_argb8, 0, 4, 0, false, Bytes(64)), "bad image size 0 x 4"},
      {"huge height", dds(dds_argb8, 4, 0x40000000, 0, false, Bytes(64)), "bad image size"},
      {"lying mip count", dds(dds_argb8, 4, 4, 4, false, Bytes(4096)), "mip count 4 exceeds the 3 levels"},
      {"huge mip count", dds(dds_dxt1, 4, 4, 0xFFFFFFFF, false, Bytes(4096)), "mip count"},
      {"unknown fourcc", dds({0x4, 0x31495441, 0, 0, 0, 0, 0}, 4, 4, 0, false, Bytes(64)),
       "unsupported compression \"ATI1\""},
      {"palette", dds({0x20, 0, 8, 0, 0, 0, 0}, 4, 4, 0, false, Bytes(1040)), "palette DDS"},
      {"odd masks", dds({0x40, 0, 32, 0xFF00, 0xFF, 0xFF0000, 0}, 4, 4, 0, false, Bytes(64)),
       "unsupported pixel format (32 bits)"},
      {"cube missing faces", no_faces, "six faces"},
      {"non-square cube", dds(dds_argb8, 4, 2, 0, true, Bytes(6 * 32)), "not square"},
      {"volume", volume, "volume textures"},
      {"header size", big_header, "not a DDS file"},
      {"lying size", dds(dds_argb8, 16384, 16384, 0, false, Bytes(64)), "cut short"},
  };
  for (const auto& c : cases) {
    const std::string error = decode_error(c.file);
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
}

TEST(D3dxImage, TgaTrueColourGreyAndMapped) {
  // 2 x 2, 24-bit, bottom-up: the first row in the file is the bottom row.
  const Bytes rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  D3dxImage img = decode_ok(tga(2, 2, 2, 24, 0, rgb));
  EXPECT_EQ(img.format, uint32_t(D3DFMT_X8R8G8B8));
  EXPECT_EQ(img.file_format, uint32_t(D3DXIFF_TGA));
  // The rows come out top first, and each 24-bit pixel is widened to four bytes with 255 as the
  // last one.
  EXPECT_EQ(img.data, (Bytes{7, 8, 9, 255, 10, 11, 12, 255, 1, 2, 3, 255, 4, 5, 6, 255}));
  // Top-down 32-bit keeps alpha.
  img = decode_ok(tga(2, 1, 2, 32, 0x28, {1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(img.format, uint32_t(D3DFMT_A8R8G8B8));
  EXPECT_EQ(img.data, (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
  // Right-to-left.
  img = decode_ok(tga(2, 2, 1, 32, 0x38, {1, 2, 3, 4, 5, 6, 7, 8}));
  // Descriptor bits 0x20 and 0x10 mean top row first and right pixel first, so the two pixels
  // trade places while the bytes inside each keep their order.
  EXPECT_EQ(img.data, (Bytes{5, 6, 7, 8, 1, 2, 3, 4}));
  // 16-bit with an alpha bit, 15-bit without.
  EXPECT_EQ(decode_ok(tga(2, 1, 1, 16, 0x21, {0x34, 0x92})).format, uint32_t(D3DFMT_A1R5G5B5));
  EXPECT_EQ(decode_ok(tga(2, 1, 1, 15, 0x20, {0x34, 0x12})).format, uint32_t(D3DFMT_X1R5G5B5));
  // Grey.
  img = decode_ok(tga(3, 2, 1, 8, 0x20, {9, 200}));
  EXPECT_EQ(img.format, uint32_t(D3DFMT_L8));
  EXPECT_EQ(img.data, (Bytes{9, 200}));
  // A colour map the image type does not use is skipped, not looked up.
  img = decode_ok(tga(11, 2, 1, 8, 0x20, {0x81, 7}, {1, 2, 3}, 24));
  // 0x81 is a run of two pixels of value 7. The map's three bytes come before it in the file, so
  // reading them as pixel data would start with the wrong packet.
  EXPECT_EQ(img.data, (Bytes{7, 7}));
  // Colour-mapped with 24-bit entries.
  img = decode_ok(tga(1, 3, 1, 8, 0x20, {1, 0, 1}, {10, 20, 30, 40, 50, 60}, 24));
  EXPECT_EQ(img.format, uint32_t(D3DFMT_X8R8G8B8));
  // Index 1 picks the second entry, 40, 50, 60, and index 0 the first.
  EXPECT_EQ(img.data, (Bytes{40, 50, 60, 255, 10, 20, 30, 255, 40, 50, 60, 255}));
}

TEST(D3dxImage, TgaRunLength) {
  // 3 x 2 top-down 32-bit: a run of 4 then 2 raw pixels.
  const Bytes body = {0x83, 1, 2, 3, 4, 0x01, 5, 6, 7, 8, 9, 10, 11, 12};
  // The low seven bits of a packet header hold the count minus one, and the high bit marks a run:
  // 0x83 repeats one pixel 4 times, 0x01 is followed by 2 literal pixels. The run covers the first
  // row of 3 and goes on into the second, so packets may cross row ends.
  D3dxImage img = decode_ok(tga(10, 3, 2, 32, 0x28, body));
  EXPECT_EQ(img.data, (Bytes{1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  // Grey RLE.
  img = decode_ok(tga(11, 4, 1, 8, 0x20, {0x82, 7, 0x00, 9}));
  EXPECT_EQ(img.data, (Bytes{7, 7, 7, 9}));
}

TEST(D3dxImage, TgaRefusals) {
  // The run-length cases fail in different ways. 100 bytes hold at most 20 packets of 128 pixels,
  // nowhere near 8000 x 8000. A run of 3 (0x82) does not fit into 2 pixels. One literal pixel
  // followed by a run whose pixel value has just 2 of its 4 bytes ends after 1 of 4. The last file
  // claims a map of 200 entries, 600 bytes, with 2 bytes left after its header.
  struct Case {
    const char* name;
    Bytes file;
    const char* reason;
  } cases[] = {
      {"short header", Bytes(10), "too short for a TGA header"},
      {"unknown type", tga(4, 1, 1, 24, 0, {1, 2, 3}), "TGA image type 4"},
      {"zero size", tga(2, 0, 1, 24, 0, {}), "bad image size 0 x 1"},
      {"odd bits", tga(2, 1, 1, 12, 0, {1, 2}), "unsupported TGA pixel size (12 bits)"},
      {"short data", tga(2, 2, 2, 24, 0, Bytes(11)), "cut short: 2 x 2 pixels need 12 bytes"},
      {"lying size", tga(2, 65535, 65535, 32, 0, Bytes(64)), "bad image size"},
      {"rle too short for its size", tga(10, 8000, 8000, 32, 0, Bytes(100)), "run-length data is cut short"},
      {"rle packet past the image", tga(10, 2, 1, 32, 0, {0x82, 1, 2, 3, 4}),
       "runs past the end of the image"},
      {"rle stream ends", tga(10, 2, 2, 32, 0, {0x00, 1, 2, 3, 4, 0x81, 1, 2}), "ends after 1 of 4 pixels"},
      {"index outside the map", tga(1, 2, 1, 8, 0, {0, 5}, {1, 2, 3}, 24), "colour index 5 lies outside"},
      {"map cut short", Bytes{0, 1, 1, 0, 0, 200, 0, 24, 0, 0, 0, 0, 1, 0, 1, 0, 8, 0, 1, 2}, "colour map"},
  };
  for (const auto& c : cases) {
    const std::string error = decode_error(c.file);
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
}

TEST(D3dxImage, BmpDepths) {
  // 24-bit 2 x 2 bottom-up, rows padded to 8 bytes.
  D3dxImage img = decode_ok(bmp(2, 2, 24, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}));
  // Two 3-byte pixels make 6 bytes, and BMP rows are padded to a multiple of 4, so the two zeros
  // after each row must be skipped.
  EXPECT_EQ(img.format, uint32_t(D3DFMT_X8R8G8B8));
  EXPECT_EQ(img.file_format, uint32_t(D3DXIFF_BMP));
  EXPECT_EQ(img.data, (Bytes{7, 8, 9, 255, 10, 11, 12, 255, 1, 2, 3, 255, 4, 5, 6, 255}));
  // Top-down (negative height).
  img = decode_ok(bmp(1, -2, 24, {1, 2, 3, 0, 4, 5, 6, 0}));
  EXPECT_EQ(img.data, (Bytes{1, 2, 3, 255, 4, 5, 6, 255}));
  // 8-bit palette.
  img = decode_ok(bmp(3, 1, 8, {1, 0, 1, 0}, {10, 20, 30, 0, 40, 50, 60, 0}));
  EXPECT_EQ(img.data, (Bytes{40, 50, 60, 255, 10, 20, 30, 255, 40, 50, 60, 255}));
  // 4-bit and 1-bit palettes: the high bits come first.
  img = decode_ok(bmp(3, 1, 4, {0x10, 0x10, 0, 0}, {1, 1, 1, 0, 2, 2, 2, 0}));
  // 0x10 holds index 1 and then index 0; the third pixel is the high half of the next byte.
  EXPECT_EQ(img.data, (Bytes{2, 2, 2, 255, 1, 1, 1, 255, 2, 2, 2, 255}));
  img = decode_ok(bmp(9, 1, 1, {0xA0, 0x80, 0, 0}, {0, 0, 0, 0, 9, 9, 9, 0}));
  // 0xA0 is 1010 0000 in binary, so the first three pixels use indices 1, 0 and 1. A decoded pixel
  // takes 4 bytes, which puts them at offsets 0, 4 and 8 and the ninth at 32.
  EXPECT_EQ(img.data[0], 9);
  EXPECT_EQ(img.data[4], 0);
  EXPECT_EQ(img.data[8], 9);
  EXPECT_EQ(img.data[32], 9) << "the ninth pixel is the first bit of the second byte";
  // 16-bit: 5-5-5 plain, 5-6-5 through bit fields; 32-bit with an alpha mask.
  EXPECT_EQ(decode_ok(bmp(2, 1, 16, {1, 2, 3, 4})).format, uint32_t(D3DFMT_X1R5G5B5));
  // The red, green and blue masks in that order, passed with compression 3, which means bit
  // fields; without them 16 bits are read as 5-5-5.
  Bytes m565(12);
  put32(m565, 0, 0xF800);
  put32(m565, 4, 0x7E0);
  put32(m565, 8, 0x1F);
  EXPECT_EQ(decode_ok(bmp(2, 1, 16, {1, 2, 3, 4}, {}, 3, m565)).format, uint32_t(D3DFMT_R5G6B5));
  img = decode_ok(bmp(1, 1, 32, {1, 2, 3, 4}));
  // The fourth byte of the pixel, 4, is not taken as alpha and comes out as 255.
  EXPECT_EQ(img.data, (Bytes{1, 2, 3, 255}));
}

TEST(D3dxImage, BmpRefusals) {
  Bytes bad_offset = bmp(2, 2, 24, Bytes(16));
  // The offset of the pixel data. Adding the 16 bytes the rows need gives 0 in 32 bits, so a
  // bounds check that let the sum wrap would accept this file.
  put32(bad_offset, 10, 0xFFFFFFF0);
  Bytes big_palette = bmp(1, 1, 8, {0, 0, 0, 0}, Bytes(8));
  // Offset 46 is the number of palette colours in use; 8-bit indices can reach no more than 256.
  put32(big_palette, 46, 100000);
  // 16000 x 16000 is an allowed size that lacks its data, while 100000 is refused as a size before
  // the data matters. Index 3 is refused because the palette holds a single colour, although 8
  // bits could express it.
  struct Case {
    const char* name;
    Bytes file;
    const char* reason;
  } cases[] = {
      {"short", Bytes{'B', 'M', 0, 0}, "too short for a BMP header"},
      {"short rows", bmp(2, 2, 24, Bytes(15)), "cut short: 2 x 2 pixels need 16 bytes"},
      {"lying size", bmp(16000, 16000, 24, Bytes(16)), "cut short"},
      {"too wide", bmp(100000, 1, 24, Bytes(16)), "bad image size 100000 x 1"},
      {"zero height", bmp(2, 0, 24, Bytes(16)), "bad image size 2 x 0"},
      {"bad offset", bad_offset, "cut short"},
      {"rle", bmp(2, 2, 8, Bytes(8), Bytes(8), 1), "unsupported BMP compression 1"},
      {"odd bits", bmp(2, 2, 2, Bytes(8)), "unsupported BMP pixel size (2 bits)"},
      {"palette too big", big_palette, "palette claims 100000 colours"},
      {"palette cut", bmp(1, 1, 8, {}, Bytes(4)), "cut short"},
      {"index outside palette", bmp(1, 1, 8, {3, 0, 0, 0}, {1, 2, 3, 0}), "colour index 3 lies outside"},
  };
  for (const auto& c : cases) {
    const std::string error = decode_error(c.file);
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
}

TEST(D3dxImage, JpegDecodesToX8R8G8B8) {
  const D3dxImage img = decode_ok(encode_jpeg(16, 8, 3));
  EXPECT_EQ(img.format, uint32_t(D3DFMT_X8R8G8B8));
  EXPECT_EQ(img.file_format, uint32_t(D3DXIFF_JPG));
  ASSERT_EQ(img.width, 16u);
  ASSERT_EQ(img.height, 8u);
  // Bytes in memory: blue, green, red, 0xFF.
  EXPECT_NEAR(img.data[0], 50, 4);
  EXPECT_NEAR(img.data[1], 100, 4);
  EXPECT_NEAR(img.data[2], 200, 4);
  EXPECT_EQ(img.data[3], 255);
  const D3dxImage grey = decode_ok(encode_jpeg(4, 4, 1));
  EXPECT_NEAR(grey.data[0], 200, 4);
  // Grey is spread over the colour channels, so blue and red must be equal whatever the rounding.
  EXPECT_EQ(grey.data[0], grey.data[2]);

  Bytes cut = encode_jpeg(16, 8, 3);
  cut.resize(40);
  D3dxImage img2;
  // A file cut inside its header is refused.
  EXPECT_FALSE(d3dx_decode_jpeg(cut.data(), cut.size(), &img2));
  EXPECT_NE(d3dx_last_error().find("bad JPEG data"), std::string::npos) << d3dx_last_error();
}

// Sizes past the device's limit are refused before anything is allocated, whatever a small file
// claims; data that ends before the image does is refused as in the other formats, not filled grey.
TEST(D3dxImage, JpegRefusals) {
  const Bytes small = encode_jpeg(16, 16, 3);
  // Keeps the case name below honest: the file stays under 1 KB while its header claims a huge
  // picture.
  ASSERT_LT(small.size(), 1024u);
  const Bytes cut = cut_in_scan(encode_jpeg(64, 64, 3), 8);
  const D3dxSizeLimit device{2048, 2048};
  // An empty limit leaves only the general size check, which 20000 fails. 16384 passes that check,
  // as its message names the device's limit instead. A claim of 512 x 512 fits the device too, so
  // it is refused only once the data runs out.
  struct Case {
    const char* name;
    Bytes file;
    D3dxSizeLimit limit;
    const char* reason;
  } cases[] = {
      {"1 KB claiming 16384 x 16384", with_jpeg_size(small, 16384, 16384), device,
       "the image size 16384 x 16384 exceeds the device's texture limit of 2048 x 2048"},
      {"wider than the device", with_jpeg_size(small, 4096, 16), device,
       "the image size 4096 x 16 exceeds the device's texture limit"},
      {"taller than any texture", with_jpeg_size(small, 16, 20000), {}, "bad image size 16 x 20000"},
      {"claims more than it holds", with_jpeg_size(small, 512, 512), device, "the image data is cut short"},
      {"cut inside its data", cut, {}, "the image data is cut short"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    D3dxImage img;
    EXPECT_FALSE(d3dx_decode_image(c.file.data(), c.file.size(), &img, c.limit));
    EXPECT_NE(d3dx_last_error().find(c.reason), std::string::npos) << d3dx_last_error();
  }
  // The same file within the limit decodes.
  D3dxImage img;
  EXPECT_TRUE(d3dx_decode_image(small.data(), small.size(), &img, device)) << d3dx_last_error();
}

// The device's limit holds for every kind of file.
TEST(D3dxImage, SizesPastTheLimitAreRefused) {
  // Width and height are checked separately: the TGA is 4 x 64, within the width limit but over
  // the height limit of 32. All three files carry their full pixel data, so nothing but the limit
  // can refuse them.
  const D3dxSizeLimit limit{64, 32};
  const Bytes files[] = {dds(dds_argb8, 128, 4, 0, false, Bytes(128 * 4 * 4)),
                         tga(2, 4, 64, 24, 0, Bytes(4 * 64 * 3)), bmp(128, 1, 24, Bytes(128 * 3))};
  for (const Bytes& file : files) {
    D3dxImage img;
    EXPECT_FALSE(d3dx_decode_image(file.data(), file.size(), &img, limit));
    EXPECT_NE(d3dx_last_error().find("exceeds the device's texture limit of 64 x 32"), std::string::npos)
        << d3dx_last_error();
  }
}

TEST(D3dxImage, EmptyAndUnknownFiles) {
  EXPECT_NE(decode_error({}).find("empty"), std::string::npos);
  // 18 zero bytes are exactly one TGA header, so the file gets past the length check and is
  // refused for its image type.
  EXPECT_NE(decode_error(Bytes(18, 0)).find("TGA image type 0"), std::string::npos);
}

// A file cut to a few bytes is reported as the kind its first bytes begin, not as a short TGA;
// bytes that begin no known kind are not a texture file.
TEST(D3dxImage, CutFilesAreReportedAsWhatTheyAre) {
  const Bytes jpeg = encode_jpeg(8, 8, 3);
  // TGA has no signature, so a short file counts as one only if its first bytes could begin such a
  // header: 0, 0, 2 do, X, Y, Z do not. The six JPEG bytes get past the header length check and
  // are refused by the decoder itself.
  const struct {
    Bytes file;
    const char* reason;
  } cases[] = {
      {{'D'}, "the file is too short for a DDS header (1 bytes)"},
      {{'D', 'D', 'S'}, "the file is too short for a DDS header (3 bytes)"},
      {Bytes{'D', 'D', 'S', ' ', 124, 0, 0}, "the file is too short for a DDS header (7 bytes)"},
      {{'B'}, "the file is too short for a BMP header (1 bytes)"},
      {{'B', 'M', 54, 0, 0}, "the file is too short for a BMP header (5 bytes)"},
      {{0xFF}, "the file is too short for a JPEG header (1 bytes)"},
      {{0xFF, 0xD8}, "the file is too short for a JPEG header (2 bytes)"},
      {Bytes(jpeg.begin(), jpeg.begin() + 6), "bad JPEG data"},
      {{0, 0, 2, 0, 0}, "the file is too short for a TGA header (5 bytes)"},
      {{'X', 'Y', 'Z'}, "not a texture file of a known kind (3 bytes)"},
  };
  for (const auto& c : cases) {
    const std::string error = decode_error(c.file);
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

}  // namespace
