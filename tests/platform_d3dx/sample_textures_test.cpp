// The builder's texture files read back through the game's own readers.
#include <filesystem>
#include <map>

#include "platform/d3dx/d3dx_image.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(SampleTextures, EveryFileDecodes) {
  int count = 0;
  for (const char* folder : {"TEXTUREL", "TEXTURE", "TEXTUREH", "INT8X6"}) {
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
  EXPECT_GT(count, 20);
}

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
  D3dxImage img;
  ASSERT_TRUE(d3dx_decode_image(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &img));
  auto px = [&](uint32_t x, uint32_t y) { return img.data[(size_t(y) * img.width + x) * 4]; };
  EXPECT_EQ(px(0, 0), 0x20);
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
  EXPECT_EQ(img.data[6 * 4 + 2], 0x8A);
  EXPECT_EQ(img.data[(63 * 64 + 6) * 4 + 2], 0x8A);
}

}  // namespace
