// Texture files made by other writers (fonts): a DDS image of one level from RGBA pixels.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/build_data/bytes.h"

namespace build_data {

// Formats: DXT1, DXT3, DXT5, A8R8G8B8, X8R8G8B8, R5G6B5, A4R4G4B4, A1R5G5B5. Pixels are red,
// green, blue, alpha, top row first. Throws a BuildError naming `where` for an unknown format.
Bytes write_dds_image(uint32_t width, uint32_t height, const std::vector<std::array<uint8_t, 4>>& rgba,
                      const std::string& format, const std::string& where);

}  // namespace build_data
