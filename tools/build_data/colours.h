// What the picture and texture lists share: "#RRGGBB[AA]" colour words, the words of a list line,
// blends between two colours and smooth value noise.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace build_data {

using Rgba = std::array<uint8_t, 4>;

// "#RRGGBB" (alpha 255) or "#RRGGBBAA"; anything else is an error naming `where`.
Rgba parse_colour(const std::string& s, const std::string& where);

// From a (t = 0) to b (t = 1), t clamped to that range; each channel rounded.
Rgba mix(const Rgba& a, const Rgba& b, double t);

// A well-mixed hash of a lattice point and a seed.
uint32_t lattice_hash(uint32_t x, uint32_t y, uint32_t seed);

// Value noise in 0..1 on a lattice of `cell` pixels, smoothly interpolated.
double value_noise(uint32_t x, uint32_t y, uint32_t seed, uint32_t cell);

// The words of a line of a list that holds colours: a comment is a '#' word of its own (colours
// are '#' followed by hex digits) and runs to the end of the line.
std::vector<std::string> words_of_line(const std::string& line);

}  // namespace build_data
