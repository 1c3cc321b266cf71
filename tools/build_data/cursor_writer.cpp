// Writer of the mouse cursors: the table "RESOURCE\CURSOR.RES" and the pack "RESOURCE\I_CURSOR.RES".
//
// The table is a dBASE III table of 18-byte records: deletion flag, NAME (7 characters), HOTX and
// HOTY (3 digits each), then the picture's offset in the pack as 4 little-endian bytes. The pack is
// a blob file; each cursor picture is u16 width, u16 height and one palette index per pixel, rows
// from the top; index 255 is transparent.
//
// Source sample/cursors/CURSORS.txt, one cursor per line in index order ('#' starts a comment):
//   NAME HOT_X HOT_Y PICTURE
// Each picture file holds rows of characters of the same length ('#' lines are comments):
//   '.' transparent (255), 'k' black (0), 'g' grey (16), 'w' white (31), 'r' red (50), 'y' gold (150).
// Pictures are at most 32 x 32 pixels and the hot spot lies inside.
#include <sstream>

#include "tools/build_data/builder.h"
#include "tools/build_data/db_writer.h"
#include "tools/build_data/resx_writer.h"

namespace build_data {

namespace {

constexpr int CURSOR_MAX = 32;

int colour_index(char c) {
  switch (c) {
    case '.':
      return 255;
    case 'k':
      return 0;
    case 'g':
      return 16;
    case 'w':
      return 31;
    case 'r':
      return 50;
    case 'y':
      return 150;
    default:
      return -1;
  }
}

Bytes build_picture(const std::string& text, const std::string& source_name) {
  std::vector<std::string> rows;
  std::istringstream in(text);
  std::string line;
  int line_no = 0;
  while (std::getline(in, line)) {
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::string where = source_name + ":" + std::to_string(line_no);
    if (!rows.empty() && line.size() != rows[0].size()) throw BuildError(where + ": rows differ in length");
    for (char c : line)
      if (colour_index(c) < 0) throw BuildError(where + ": unknown colour '" + std::string(1, c) + "'");
    rows.push_back(line);
  }
  if (rows.empty()) throw BuildError(source_name + ": no picture");
  size_t w = rows[0].size(), h = rows.size();
  if (w > CURSOR_MAX || h > CURSOR_MAX)
    throw BuildError(source_name + ": a cursor is at most 32 x 32 pixels");
  ByteWriter out;
  out.u16(static_cast<uint32_t>(w));
  out.u16(static_cast<uint32_t>(h));
  for (const auto& r : rows)
    for (char c : r) out.u8(static_cast<uint32_t>(colour_index(c)));
  return std::move(out.bytes);
}

std::string digits3(long v) {
  std::string s = std::to_string(v);
  return std::string(3 - s.size(), ' ') + s;
}

}  // namespace

void step_cursors(Builder& b) {
  const std::string list = "cursors/CURSORS.txt";
  DbTable table;
  table.fields = {{"NAME", 'C', 7}, {"HOTX", 'N', 3}, {"HOTY", 'N', 3}, {"OFFSET", 'C', 4}};
  ResdbWriter pack;
  std::istringstream in(b.read_source(list));
  std::string line;
  int line_no = 0;
  while (std::getline(in, line)) {
    ++line_no;
    std::string where = list + ":" + std::to_string(line_no);
    if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream ls(line);
    std::string name, picture;
    long hot_x = 0, hot_y = 0;
    if (!(ls >> name)) continue;
    if (!(ls >> hot_x >> hot_y >> picture)) throw BuildError(where + ": expected NAME HOT_X HOT_Y PICTURE");
    if (name.size() > 7) throw BuildError(where + ": a name has at most 7 characters");
    const std::string src = "cursors/" + picture;
    Bytes blob = build_picture(b.read_source(src), src);
    long w = blob[0] | blob[1] << 8, h = blob[2] | blob[3] << 8;
    if (hot_x < 0 || hot_y < 0 || hot_x >= w || hot_y >= h)
      throw BuildError(where + ": the hot spot lies outside");
    uint32_t offset = pack.add(blob);
    std::string off(4, '\0');
    for (int i = 0; i < 4; i++) off[static_cast<size_t>(i)] = static_cast<char>(offset >> (8 * i));
    table.rows.push_back({name, digits3(hot_x), digits3(hot_y), off});
  }
  if (table.rows.empty()) throw BuildError(list + ": no cursor");
  b.write("RESOURCE\\CURSOR.RES", write_db(table));
  b.write("RESOURCE\\I_CURSOR.RES", pack.bytes());
}

}  // namespace build_data
