// Writer of FLIC animations (8-bit FLC files) and the generator of the sample animation.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/build_data/bytes.h"

namespace build_data {

// How a frame's pixels are coded: automatic picks the shortest of the delta codes (the first
// frame is coded as a byte run); black only fits a frame of colour 0.
enum class FlicCode { automatic, byte_run, word_delta, byte_delta, copy, black };
// Colour chunks store components times 4 (256 levels) or as they are (64 levels).
enum class FlicColours { level_256, level_64 };

struct FlicFrame {
  std::vector<uint8_t> pixels;         // width x height colour indexes, rows from the top
  std::array<uint8_t, 768> palette{};  // 256 x (r, g, b), 0..63
  FlicCode code = FlicCode::automatic;
  FlicColours colours = FlicColours::level_256;
};

// A 128-byte header (frame count, width, height, depth 8, speed, offset of the first frame),
// then one frame chunk per frame: a colour chunk with the entries that changed (all of them in
// the first frame) and the pixels in the frame's code, deltas against the frame before (the
// first against a frame of colour 0). Fails with a BuildError on frames that do not fit.
Bytes write_flic(uint16_t width, uint16_t height, const std::vector<FlicFrame>& frames,
                 uint32_t ms_per_frame);

struct FlicAnimation {
  std::string data_path;
  uint16_t width = 0, height = 0;
  uint32_t speed = 0;
  std::vector<FlicFrame> frames;
};

// The animation described by a sample source (see flic_writer.cpp); `source_name` is shown in
// errors.
FlicAnimation generate_flic(const std::string& text, const std::string& source_name);

}  // namespace build_data
