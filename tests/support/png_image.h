// PNG files of the frames that pixel tests check: written beside the test output so a person can
// look at them, and read back as reference images kept beside the tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// An image of 0xAARRGGBB pixels, top row first.
struct PngImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;

  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + x]; }
};

// Writes 8-bit RGB (alpha dropped) at zlib's compression `level` (1 fastest, 9 smallest); false when
// the file cannot be written.
bool write_png(const std::filesystem::path& path, const PngImage& image, int level = 9);
// Reads an 8-bit RGB or RGBA PNG without interlacing; false for anything else.
bool read_png(const std::filesystem::path& path, PngImage& image);
// The folder the frames of the pixel tests go to (made when missing): <build>/test-frames.
std::filesystem::path test_frame_dir();
// Writes the image as <test-frames>/<name>.png and answers the path. The frames are written at the
// fastest level: the smallest one takes 0.5 to 4 s for a 1024 x 768 frame or a contact sheet.
std::filesystem::path save_test_frame(const std::string& name, const PngImage& image);

// Frames of width x height pixels, each scaled down by `shrink` (every shrink-th pixel), laid out
// left to right, `columns` to a row; the rest of the last row is black.
PngImage contact_sheet(const std::vector<const uint32_t*>& frames, int width, int height, int shrink,
                       int columns);
// Half size: each pixel the rounded mean of a 2 x 2 block, opaque.
PngImage half_size(const PngImage& image);
// Expects the image to match the reference PNG within a tolerance (rasterisers may differ on edges
// and in texture filtering, not on surfaces): fewer than one pixel in `off_divisor` with a channel
// more than 24 off, and a mean difference per channel below `max_mean`. With TESS_UPDATE_REFERENCES
// set, writes the image as the new reference instead and skips the test.
void expect_matches_reference(const PngImage& image, const std::filesystem::path& reference,
                              size_t off_divisor, double max_mean);
