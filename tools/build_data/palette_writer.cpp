// Writer of the standard palette "RESOURCE\PAL_STD.RES": 8 bytes the reader skips (written as 0),
// then 256 entries of red, green, blue.
//
// Source sample/palette/PAL_STD.txt, one range per line ('#' starts a comment):
//   FIRST LAST R G B            every entry of the range in one colour
//   FIRST LAST R G B R2 G2 B2   a ramp from the first colour to the second
// Entries no line names stay black; a line naming an entry twice fails.
#include <sstream>

#include "tools/build_data/builder.h"

namespace build_data {

namespace {

Bytes build_palette(const std::string& text, const std::string& source_name) {
  uint8_t rgb[256][3] = {};
  bool set[256] = {};
  std::istringstream in(text);
  std::string line;
  int line_no = 0;
  while (std::getline(in, line)) {
    ++line_no;
    std::string where = source_name + ":" + std::to_string(line_no);
    if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream ls(line);
    std::vector<long> v;
    std::string word;
    while (ls >> word) {
      char* end = nullptr;
      long n = std::strtol(word.c_str(), &end, 10);
      if (*end) throw BuildError(where + ": \"" + word + "\" is not a number");
      v.push_back(n);
    }
    if (v.empty()) continue;
    if (v.size() != 5 && v.size() != 8) throw BuildError(where + ": expected FIRST LAST R G B [R2 G2 B2]");
    for (size_t i = 0; i < v.size(); ++i)
      if (v[i] < 0 || v[i] > 255) throw BuildError(where + ": values are 0 to 255");
    long first = v[0], last = v[1];
    if (first > last) throw BuildError(where + ": FIRST is after LAST");
    for (long i = first; i <= last; ++i) {
      if (set[i]) throw BuildError(where + ": entry " + std::to_string(i) + " named twice");
      set[i] = true;
      for (int c = 0; c < 3; ++c) {
        long a = v[2 + c], z = v.size() == 8 ? v[5 + c] : a;
        long span = last - first;
        rgb[i][c] = static_cast<uint8_t>(span ? a + ((z - a) * (i - first) * 2 + span) / (2 * span) : a);
      }
    }
  }
  ByteWriter out;
  out.fill(8, 0);
  for (auto& c : rgb) out.raw(Bytes{c[0], c[1], c[2]});
  return std::move(out.bytes);
}

}  // namespace

void step_palette(Builder& b) {
  const std::string src = "palette/PAL_STD.txt";
  b.write("RESOURCE\\PAL_STD.RES", build_palette(b.read_source(src), src));
}

}  // namespace build_data
