// The JPEG screenshot writer: pictures of the pixel formats come back from libjpeg within the
// loss of quality 80, through the gamma ramp; the file is baseline with the quality-80 tables;
// files that cannot be made or written leave nothing behind.
#include "media/jpeg.h"

#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
// clang-format off
#include <jpeglib.h>
// clang-format on

#include "media/pixel_format.h"
#include "tests/support/test_support.h"

namespace {

struct Decoded {
  int width = 0, height = 0;
  // Starts as true so that a check for a baseline file can pass only after decode has set it from
  // the header.
  bool progressive = true;
  std::vector<uint8_t> rgb;
  std::vector<uint16_t> luma_table, chroma_table;
};

Decoded decode(const std::string& bytes) {
  Decoded d;
  jpeg_decompress_struct info{};
  jpeg_error_mgr err{};
  // The standard error manager ends the process on a fatal error, so decode needs a complete JPEG;
  // broken bytes would stop the whole test program and not fail one test.
  info.err = jpeg_std_error(&err);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  // Has to come after jpeg_read_header, which sets a default colour space, and before
  // jpeg_start_decompress, which acts on the choice.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  d.width = int(info.output_width);
  d.height = int(info.output_height);
  d.progressive = info.progressive_mode;
  for (int i = 0; i < DCTSIZE2; ++i) {
    d.luma_table.push_back(info.quant_tbl_ptrs[0]->quantval[i]);
    d.chroma_table.push_back(info.quant_tbl_ptrs[1]->quantval[i]);
  }
  d.rgb.resize(size_t(d.width) * d.height * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = d.rgb.data() + size_t(info.output_scanline) * d.width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return d;
}

// The tables the library makes for quality 80 with baseline limits.
void quality_80_tables(std::vector<uint16_t>* luma, std::vector<uint16_t>* chroma) {
  jpeg_compress_struct info{};
  jpeg_error_mgr err{};
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  // jpeg_set_defaults picks its settings by the input colour space, so that must be set first. No
  // picture is compressed; the tables exist as soon as the quality is set.
  info.in_color_space = JCS_RGB;
  info.input_components = 3;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 80, TRUE);
  for (int i = 0; i < DCTSIZE2; ++i) {
    luma->push_back(info.quant_tbl_ptrs[0]->quantval[i]);
    chroma->push_back(info.quant_tbl_ptrs[1]->quantval[i]);
  }
  jpeg_destroy_compress(&info);
}

// A smooth picture: red across, green down, blue from the corner.
uint8_t expected_channel(int x, int y, int c) {
  // The factors keep a 64 by 48 picture within a byte: red reaches 63 * 4 = 252, green 47 * 5 =
  // 235 and blue (63 + 47) * 2 = 220. A larger picture could wrap around and no longer be smooth.
  return uint8_t(c == 0 ? x * 4 : c == 1 ? y * 5 : (x + y) * 2);
}

// The view points into the pixels vector. Moving a Picture keeps that pointer good, but a copy's
// view would still point at the pixels of the original.
struct Picture {
  std::vector<uint8_t> pixels;
  PixelPicture view;
};

Picture make_picture(int format, int w, int h) {
  Picture p;
  select_pixel_format(format);
  const int bpp = pixel_bytes_for_format(format);
  // At 4 bytes a pixel and 64 pixels the pitch is 264, not 256. A writer that took rows as packed
  // would read the 0xEE padding as picture and shift each later row.
  const int pitch = w * bpp + 8;  // rows with padding after them
  p.pixels.assign(size_t(pitch) * h, 0xEE);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t colour = uint32_t(expected_channel(x, y, 0)) | uint32_t(expected_channel(x, y, 1)) << 8 |
                              uint32_t(expected_channel(x, y, 2)) << 16;
      const uint32_t v = pack_colour(colour);
      uint8_t* at = p.pixels.data() + size_t(y) * pitch + size_t(x) * bpp;
      if (bpp == 2)
        pixel_io::store16(at, v);
      else if (bpp == 3)
        pixel_io::store24(at, v);
      else
        pixel_io::store32(at, v);
    }
  p.view = PixelPicture{p.pixels.data(), pitch, w, h, format};
  return p;
}

// Mean and largest difference of the decoded picture from `want` (x, y, channel).
template <class Want>
void expect_close(const Decoded& d, Want want, double mean_limit, int max_limit, const std::string& what) {
  double sum = 0;
  int worst = 0;
  for (int y = 0; y < d.height; ++y)
    for (int x = 0; x < d.width; ++x)
      for (int c = 0; c < 3; ++c) {
        const int diff = std::abs(int(d.rgb[(size_t(y) * d.width + x) * 3 + c]) - int(want(x, y, c)));
        sum += diff;
        worst = std::max(worst, diff);
      }
  EXPECT_LT(sum / (d.width * d.height * 3), mean_limit) << what;
  EXPECT_LE(worst, max_limit) << what;
}

class JpegTest : public ::testing::Test {
 protected:
  // Must stay declared before cwd_, which is built from its path. Members are destroyed in reverse
  // order, so cwd_ also goes first, while the directory object still exists.
  TempDir dir_;
  ScopedCwd cwd_{dir_.path()};
};

TEST_F(JpegTest, PicturesOfEveryPixelSizeComeBackWithinTheLossOfQuality80) {
  struct Case {
    int format;
    int shift;  // low bits the format drops
  } cases[] = {{7, 0}, {11, 0}, {5, 0}, {3, 3}, {2, 3}};
  for (const Case& c : cases) {
    const std::string what = "format " + std::to_string(c.format);
    Picture p = make_picture(c.format, 64, 48);
    ASSERT_EQ(screenshot_jpeg.save_screenshot_jpeg("SHOT.JPG", p.view, nullptr), 1) << what;
    EXPECT_EQ(current_pixel_format(), c.format) << "the picture's format stays selected";
    const Decoded d = decode(read_file(dir_ / "SHOT.JPG"));
    ASSERT_EQ(d.width, 64);
    ASSERT_EQ(d.height, 48);
    expect_close(
        d,
        [&](int x, int y, int ch) {
          // Packing and unpacking drops the same low bits as the stored pixel, so the limits
          // measure the loss of JPEG and not that of the format. It relies on the case's format
          // still being selected, which is checked above.
          uint32_t v = unpack_colour(pack_colour(uint32_t(expected_channel(x, y, 0)) |
                                                 uint32_t(expected_channel(x, y, 1)) << 8 |
                                                 uint32_t(expected_channel(x, y, 2)) << 16));
          return uint8_t(v >> (8 * ch));
        },
        2.5, 24, what);
  }
}

TEST_F(JpegTest, ABaselineFileWithTheQuality80TablesTopRowFirst) {
  Picture p = make_picture(7, 32, 16);
  // A white top row over a black picture: the first decoded row is the bright one.
  for (int x = 0; x < 32; ++x) pixel_io::store32(p.pixels.data() + x * 4, 0xFFFFFF);
  for (int y = 1; y < 16; ++y)
    for (int x = 0; x < 32; ++x) pixel_io::store32(p.pixels.data() + size_t(y) * p.view.pitch + x * 4, 0);
  ASSERT_EQ(screenshot_jpeg.save_screenshot_jpeg("ScreenShot.jpg", p.view, nullptr), 1);
  const std::string bytes = read_file(dir_ / "ScreenShot.jpg");
  // In compressed data a byte FF is followed by 00 or a restart marker, so picture data cannot be
  // mistaken for either of these frame headers.
  EXPECT_NE(bytes.find("\xFF\xC0"), std::string::npos) << "a baseline frame header";
  EXPECT_EQ(bytes.find("\xFF\xC2"), std::string::npos) << "no progressive frame header";
  const Decoded d = decode(bytes);
  EXPECT_FALSE(d.progressive);
  std::vector<uint16_t> luma, chroma;
  quality_80_tables(&luma, &chroma);
  EXPECT_EQ(d.luma_table, luma);
  EXPECT_EQ(d.chroma_table, chroma);
  EXPECT_GT(d.rgb[3 * 16], 200);
  // This is pixel (16, 8). Row 8 starts a new block of 8 by 8 samples, so the ringing that the
  // white row causes in its own block does not reach it.
  EXPECT_LT(d.rgb[(32 * 8 + 16) * 3], 40);
}

TEST_F(JpegTest, ChannelsPassThroughTheGammaRamp) {
  Picture p = make_picture(7, 64, 48);
  GpuGammaRamp identity, brighter;
  for (int i = 0; i < 256; ++i) {
    // Multiplying by 257 spreads a byte over 16 bits, as 255 * 257 = 65535, and keeps the byte as
    // the high half. The brighter red ramp turns 100 into 150 and reaches 255 from 170 on.
    identity.red[i] = identity.green[i] = identity.blue[i] = uint16_t(i * 257);
    const int v = std::min(255, i * 3 / 2);
    brighter.red[i] = uint16_t(v * 257);
    brighter.green[i] = uint16_t(std::min(255, i + 40) * 257);
    brighter.blue[i] = uint16_t(255 * 257);
  }
  ASSERT_EQ(screenshot_jpeg.save_screenshot_jpeg("PLAIN.JPG", p.view, nullptr), 1);
  ASSERT_EQ(screenshot_jpeg.save_screenshot_jpeg("SAME.JPG", p.view, &identity), 1);
  EXPECT_EQ(read_file(dir_ / "PLAIN.JPG"), read_file(dir_ / "SAME.JPG"))
      << "the identity ramp changes nothing";
  ASSERT_EQ(screenshot_jpeg.save_screenshot_jpeg("BRIGHT.JPG", p.view, &brighter), 1);
  expect_close(
      decode(read_file(dir_ / "BRIGHT.JPG")),
      [](int x, int y, int c) {
        const int v = expected_channel(x, y, c);
        return uint8_t(c == 0 ? std::min(255, v * 3 / 2) : c == 1 ? std::min(255, v + 40) : 255);
      },
      2.5, 24, "brightened");
}

TEST_F(JpegTest, FilesThatCannotBeWrittenLeaveNothing) {
  Picture p = make_picture(7, 16, 16);
  EXPECT_EQ(screenshot_jpeg.save_screenshot_jpeg("NOFOLDER\\SHOT.JPG", p.view, nullptr), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "NOFOLDER"));
  EXPECT_EQ(screenshot_jpeg.save_screenshot_jpeg("..\\SHOT.JPG", p.view, nullptr), 0)
      << "names stay inside the data folder";
  // A disk that refuses the data: the partial file is removed and the answer is 0.
  if (std::filesystem::exists("/dev/full")) {
    // On Linux /dev/full can be opened but refuses writes as if the disk were full, so the failure
    // comes after the file was opened.
    std::filesystem::create_symlink("/dev/full", dir_ / "FULL.JPG");
    EXPECT_EQ(screenshot_jpeg.save_screenshot_jpeg("FULL.JPG", p.view, nullptr), 0);
    // Asks about the link itself; exists would follow it to the device.
    EXPECT_FALSE(std::filesystem::is_symlink(dir_ / "FULL.JPG"));
  }
  EXPECT_TRUE(captured_boxes().empty());
}

}  // namespace
