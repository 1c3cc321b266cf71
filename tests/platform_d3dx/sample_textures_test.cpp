// The builder's texture files read back through the game's own readers.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

#include "platform/d3dx/d3dx_image.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Decodes each regular file under four sample folders. Failures are expectations rather than
// assertions, so one bad file does not hide the others.
TEST(SampleTextures, EveryFileDecodes) {
  int count = 0;
  for (const char* folder : {"TEXTUREL", "TEXTURE", "TEXTUREH", "INT8X6"}) {
    // The recursive iterator throws when its folder cannot be opened, so the folder is checked
    // first to give a plain failure naming it.
    ASSERT_TRUE(fs::is_directory(sample_data_dir() / folder)) << folder;
    for (const auto& e : fs::recursive_directory_iterator(sample_data_dir() / folder)) {
      if (!e.is_regular_file()) continue;
      const std::string bytes = read_file(e.path());
      D3dxImage img;
      EXPECT_TRUE(d3dx_decode_image(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &img))
          << e.path() << ": " << d3dx_last_error();
      ++count;
    }
  }
  // Empty folders would let the loop pass without decoding anything; this lower bound rules that
  // out.
  EXPECT_GT(count, 20);
}

// Compares the decoded header facts with a table. A full chain for side 64 has 7 levels (64 down
// to 1), side 128 has 8 and side 32 has 6; files without mips report 1. The two grass entries
// share a name but differ in folder and size.
TEST(SampleTextures, KindsFormatsAndChains) {
  struct Case {
    const char* path;
    uint32_t format, width, height, levels, faces, file_format;
  } cases[] = {
      {"TEXTURE/TERRAIN/grass.DDS", D3DFMT_DXT1, 64, 64, 7, 1, D3DXIFF_DDS},
      {"TEXTUREH/TERRAIN/grass.DDS", D3DFMT_DXT1, 128, 128, 8, 1, D3DXIFF_DDS},
      {"TEXTURE/ITEM/sword.DDS", D3DFMT_DXT3, 32, 32, 6, 1, D3DXIFF_DDS},
      {"TEXTURE/PARTICLE/spark.DDS", D3DFMT_DXT5, 32, 32, 6, 1, D3DXIFF_DDS},
      {"TEXTURE/TERRAIN/dirt.DDS", D3DFMT_R5G6B5, 64, 64, 7, 1, D3DXIFF_DDS},
      {"TEXTURE/PARTICLE/smoke.DDS", D3DFMT_A4R4G4B4, 32, 32, 6, 1, D3DXIFF_DDS},
      {"TEXTURE/PARTICLE/glow.DDS", D3DFMT_A8R8G8B8, 32, 32, 1, 1, D3DXIFF_DDS},
      {"TEXTURE/MISC/fence.DDS", D3DFMT_A1R5G5B5, 32, 32, 1, 1, D3DXIFF_DDS},
      {"TEXTURE/MISC/sky_cube.DDS", D3DFMT_X8R8G8B8, 32, 32, 6, 6, D3DXIFF_DDS},
      {"TEXTURE/MISC/water_cube.DDS", D3DFMT_DXT1, 16, 16, 1, 6, D3DXIFF_DDS},
      {"TEXTURE/MISC/wood.TGA", D3DFMT_X8R8G8B8, 64, 64, 1, 1, D3DXIFF_TGA},
      {"TEXTURE/MISC/bumps.TGA", D3DFMT_A8R8G8B8, 64, 64, 1, 1, D3DXIFF_TGA},
      {"TEXTURE/MISC/checker.BMP", D3DFMT_X8R8G8B8, 64, 64, 1, 1, D3DXIFF_BMP},
      {"TEXTURE/MISC/banner.BMP", D3DFMT_X8R8G8B8, 64, 32, 1, 1, D3DXIFF_BMP},
  };
  for (const auto& c : cases) {
    const std::string bytes = read_file(sample_data_dir() / c.path);
    D3dxImage img;
    // The decode must succeed before the fields are read, so a failure here ends the test instead
    // of comparing leftovers.
    ASSERT_TRUE(d3dx_decode_image(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &img))
        << c.path << ": " << d3dx_last_error();
    EXPECT_EQ(img.format, c.format) << c.path;
    EXPECT_EQ(img.width, c.width) << c.path;
    EXPECT_EQ(img.height, c.height) << c.path;
    EXPECT_EQ(img.levels, c.levels) << c.path;
    EXPECT_EQ(img.faces, c.faces) << c.path;
    EXPECT_EQ(img.file_format, c.file_format) << c.path;
  }
}

TEST(SampleTextures, GeneratedContentReadsBack) {
  // checker.BMP: 8-pixel squares of #202020 and #E0E0E0, bytes blue, green, red, 0xFF.
  std::string bytes = read_file(sample_data_dir() / "TEXTURE/MISC/checker.BMP");
  // The same image object receives all three decodes, so the checks on one file have to come
  // before the next file is decoded.
  D3dxImage img;
  ASSERT_TRUE(d3dx_decode_image(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &img));
  // Returns the blue byte alone, which is enough because both squares are grey with equal
  // channels.
  auto px = [&](uint32_t x, uint32_t y) { return img.data[(size_t(y) * img.width + x) * 4]; };
  EXPECT_EQ(px(0, 0), 0x20);
  // Pixel 8 is the first of the second square, so the colour flips there, and flips back when the
  // row moves by 8 as well.
  EXPECT_EQ(px(8, 0), 0xE0);
  EXPECT_EQ(px(8, 8), 0x20);
  // The banner's palette of two colours: stripes of 8.
  bytes = read_file(sample_data_dir() / "TEXTURE/MISC/banner.BMP");
  ASSERT_TRUE(d3dx_decode_image(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &img));
  EXPECT_EQ(img.data[2], 0x1A) << "red of #1A3A8A";
  EXPECT_EQ(img.data[8 * 4 + 2], 0xD8) << "red of #D8C050";
  // The run-length coded wood keeps its stripes.
  bytes = read_file(sample_data_dir() / "TEXTURE/MISC/wood.TGA");
  ASSERT_TRUE(d3dx_decode_image(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &img));
  EXPECT_EQ(img.data[2], 0x6B);
  // Pixel 6 of the first row lies in a lighter stripe. The next check reads the same column in row
  // 63, so a run decoded to the wrong length would shift the stripe and show.
  EXPECT_EQ(img.data[6 * 4 + 2], 0x8A);
  EXPECT_EQ(img.data[(63 * 64 + 6) * 4 + 2], 0x8A);
}

TEST(SampleTextures, TheSkyCubeIsBlueAboveAndPaleAtTheHorizonUntinted) {
  // SKY1: a sky cube of #2F62C4 overhead and #D2E2EE at the horizon; +Y (face 2) is up.
  const std::string bytes = read_file(sample_data_dir() / "TEXTURE/SKY/SKY1.DDS");
  D3dxImage img;
  ASSERT_TRUE(d3dx_decode_image(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &img));
  ASSERT_EQ(img.faces, 6u);
  ASSERT_EQ(img.format, uint32_t(D3DFMT_X8R8G8B8));
  const uint32_t w = img.width, h = img.height;
  // Bytes blue, green, red of pixel (x, y) of a face.
  auto px = [&](uint32_t face, uint32_t x, uint32_t y) {
    // Level 0 of a face is addressed as tightly packed 4-byte pixels, which holds for the X8R8G8B8
    // format asserted above.
    return img.level_data(face, 0) + (size_t(y) * w + x) * 4;
  };
  // Allows 2 levels of difference per channel. The pixel bytes run blue, green, red, so red is
  // compared with p[2].
  auto near = [](const uint8_t* p, int r, int g, int b) {
    return std::abs(p[2] - r) <= 2 && std::abs(p[1] - g) <= 2 && std::abs(p[0] - b) <= 2;
  };
  // Nine points, the corners, edge middles and centre, stand for the whole of the two flat faces.
  for (uint32_t y : {0u, h / 2, h - 1})
    for (uint32_t x : {0u, w / 2, w - 1}) {
      EXPECT_TRUE(near(px(2, x, y), 0x2F, 0x62, 0xC4)) << "top face " << x << "," << y;
      EXPECT_TRUE(near(px(3, x, y), 0xD2, 0xE2, 0xEE)) << "bottom face " << x << "," << y;
    }
  // The four sides are the same picture, untinted: blue at the top row, pale from the middle down.
  for (uint32_t face : {0u, 1u, 4u, 5u}) {
    for (uint32_t x : {0u, w / 2, w - 1}) {
      EXPECT_TRUE(near(px(face, x, 0), 0x2F, 0x62, 0xC4)) << "face " << face << " x " << x;
      EXPECT_TRUE(near(px(face, x, h - 1), 0xD2, 0xE2, 0xEE)) << "face " << face << " x " << x;
    }
    // Compares all of level 0 with face 0, so any tint or change on one side fails even where the
    // sampled points agree.
    EXPECT_EQ(0, std::memcmp(img.level_data(face, 0), img.level_data(0, 0), size_t(w) * h * 4)) << face;
  }
  // The mesh tests' box fixture keeps a tint per face so that the faces can be told apart.
  const std::string fixture = read_file(sample_data_dir() / "TEXTURE/MISC/TESTSKY.DDS");
  ASSERT_TRUE(d3dx_decode_image(reinterpret_cast<const uint8_t*>(fixture.data()), fixture.size(), &img));
  ASSERT_EQ(img.faces, 6u);
  // Comparing just the first pixel of the first two faces is enough to show that their tints
  // differ.
  EXPECT_NE(0, std::memcmp(img.level_data(0, 0), img.level_data(1, 0), 4));
}

}  // namespace
