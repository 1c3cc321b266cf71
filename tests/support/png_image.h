// PNG files of the frames that pixel tests check, written beside the test output so that a person
// can look at them: <build folder>/test_images/<name>.png.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Writes width x height pixels of red, green, blue bytes, top row first, as an 8-bit RGB PNG.
bool write_png(const std::filesystem::path& path, int width, int height, const std::vector<uint8_t>& rgb);
// Writes 0xAARRGGBB pixels (alpha dropped) the same way.
bool write_png_argb(const std::filesystem::path& path, int width, int height,
                    const std::vector<uint32_t>& argb);
// The path of a test image: the folder is made when missing.
std::filesystem::path test_image_path(const std::string& name);
