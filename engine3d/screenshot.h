// Screenshot file names: "ScreenShot\ZERA" + three digits + ".JPG" (or ".BMP" when the marker
// file "output_bmp.sys" exists in the data folder). EngineSystem::save_screenshot writes them.
#pragma once

#include <cstddef>

namespace screenshot {

inline constexpr const char* FOLDER = "ScreenShot";
inline constexpr const char* BMP_MARKER = "output_bmp.sys";
inline constexpr int MAX_FILES = 1000;

// Whether screenshots are written as BMP files.
bool bmp_wanted();
// Creates the folder when missing and writes into `name` the first name, from number 000 up,
// for which no file exists; answers that number, or -1 when all 1000 are taken.
int next_file_name(char* name, size_t size, bool bmp);

}  // namespace screenshot
