/*
 * Small helpers without shared state for parsing colour lists and generating pixel values. The
 * noise depends only on its arguments, so the same seed gives the same result in every run.
 */
#include "tools/build_data/colours.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "tools/build_data/builder.h"

namespace build_data {

Rgba parse_colour(const std::string& s, const std::string& where) {
  if ((s.size() != 7 && s.size() != 9) || s[0] != '#')
    throw BuildError(where + ": colour \"" + s + "\" is not #RRGGBB[AA]");
  Rgba c{0, 0, 0, 255};
  // Takes two digits at a time: "#FF8000" gives 255, 128, 0 and keeps the preset alpha of 255.
  for (size_t i = 0; i + 1 < s.size(); i += 2) {
    char* end = nullptr;
    const std::string part = s.substr(1 + i, 2);
    const long v = std::strtol(part.c_str(), &end, 16);
    if (*end) throw BuildError(where + ": colour \"" + s + "\" is not hexadecimal");
    c[i / 2] = uint8_t(v);
  }
  return c;
}

Rgba mix(const Rgba& a, const Rgba& b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  Rgba c;
  for (int i = 0; i < 4; ++i) c[i] = uint8_t(std::lround(a[i] + (b[i] - a[i]) * t));
  return c;
}

uint32_t lattice_hash(uint32_t x, uint32_t y, uint32_t seed) {
  // Unsigned arithmetic wraps on overflow, which the mixing relies on. Changing a constant changes
  // all noise built on this hash.
  uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

// The cell size must not be 0. For x = 10 and cell 8 the corner is 1 and the fraction 0.25, which
// the curve s turns into 0.15625. That curve is flat at both ends, and neighbouring cells share
// their corners, so no creases show at the cell borders.
double value_noise(uint32_t x, uint32_t y, uint32_t seed, uint32_t cell) {
  const uint32_t cx = x / cell, cy = y / cell;
  const double fx = double(x % cell) / cell, fy = double(y % cell) / cell;
  auto v = [&](uint32_t i, uint32_t j) { return (lattice_hash(i, j, seed) & 0xFFFF) / 65535.0; };
  auto s = [](double t) { return t * t * (3 - 2 * t); };
  const double top = v(cx, cy) + (v(cx + 1, cy) - v(cx, cy)) * s(fx);
  const double bottom = v(cx, cy + 1) + (v(cx + 1, cy + 1) - v(cx, cy + 1)) * s(fx);
  return top + (bottom - top) * s(fy);
}

std::vector<std::string> words_of_line(const std::string& line) {
  size_t end = line.size();
  for (size_t i = 0; i < line.size(); ++i) {
    // "sky #80C0FF # note" yields "sky" and "#80C0FF", since the first '#' has no blank after it.
    // The casts are needed because isspace must not get a negative value.
    if (line[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(line[i - 1]))) &&
        (i + 1 == line.size() || std::isspace(static_cast<unsigned char>(line[i + 1])))) {
      end = i;
      break;
    }
  }
  std::istringstream ls(line.substr(0, end));
  std::vector<std::string> words;
  for (std::string w; ls >> w;) words.push_back(w);
  return words;
}

}  // namespace build_data
