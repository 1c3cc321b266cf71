#include "tools/build_data/map_writer.h"

#include <cstdio>

#include "tools/build_data/builder.h"

namespace build_data {

namespace {

std::string fmt(const char* format, double v) {
  char text[64];
  std::snprintf(text, sizeof(text), format, v);
  return text;
}

std::string num(double v) {
  return fmt("%.1f", v);
}

void check_name(const std::string& name, const char* what) {
  if (name.empty() || name.size() > 32)
    throw BuildError(std::string(what) + " \"" + name + "\" needs 1 to 32 characters");
}

}  // namespace

std::string write_wor(int tiles_x, int tiles_y, const std::vector<MapNode>& nodes) {
  std::string t;
  t += "World Area TilesX: " + std::to_string(tiles_x) + "\r\n";
  t += "TilesY: " + std::to_string(tiles_y) + "\r\n";
  // The reader throws one word away after the header.
  t += "Nodes\r\n";
  int id = 1;
  for (const MapNode& n : nodes) {
    check_name(n.name, "scene name");
    t += "CreateNode {\r\n";
    t += "  Id: " + std::to_string(id++) + "\r\n";
    // A text line loses its last character: names end with ';'.
    t += "  Name: " + n.name + ";\r\n";
    t += "  Comment: -\r\n";
    t += "  Comment: -\r\n";
    t += "  X: " + num(n.x / 32.0) + "\r\n";
    t += "  Y: " + num(n.y / 32.0) + "\r\n";
    t += "  Z: 0.0\r\n";
    t += "  HD " + num(n.degrees) + "\r\n";
    t += "  SizeX: " + num(n.size_x / 32.0) + "\r\n";
    t += "  SizeY: " + num(n.size_y / 32.0) + "\r\n";
    t += "  SizeZ: 312.5\r\n";
    t += "}\r\n";
  }
  return t;
}

std::string write_ter(const std::vector<MapTerritory>& territories) {
  std::string t;
  for (const MapTerritory& r : territories) {
    check_name(r.name, "territory name");
    t += "CreateTerritory {\r\n";
    t += "  Name: " + r.name + ";\r\n";
    static const char* const labels[4] = {"MapX", "MapY", "MenuX", "MenuY"};
    for (int i = 0; i < 4; ++i)
      t += std::string("  ") + labels[i] + ": " + std::to_string(r.positions[i]) + ";\r\n";
    t += "  Nation: " + r.nation + ";\r\n";
    if (!r.type.empty()) t += "  Type: " + r.type + ";\r\n";
    t += "  Settlement: " + r.settlement + ";\r\n";
    t += "  Shapes: " + std::to_string(r.rectangles.size()) + ";\r\n";
    for (const auto& rect : r.rectangles) {
      t += "  Shape: rectangle;\r\n";
      for (int v : rect) t += "  Value: " + std::to_string(v) + ";\r\n";
    }
    t += "}\r\n";
  }
  return t;
}

std::string write_stg(int columns, int rows, const std::vector<MapSector>& sectors,
                      const std::vector<MapObject>& objects) {
  std::string t;
  t += "Scene Grid Columns: " + std::to_string(columns) + "\r\n";
  t += "Rows: " + std::to_string(rows) + "\r\n";
  t += "Objects\r\n";
  for (const MapSector& s : sectors) {
    check_name(s.name, "sector name");
    t += "CreateSceneSector {\r\n";
    t += "  Name: " + s.name + ";\r\n";
    t += "  MinX: " + std::to_string(s.min_x) + "\r\n";
    t += "  MaxX: " + std::to_string(s.max_x) + "\r\n";
    t += "  MinY: " + std::to_string(s.min_y) + "\r\n";
    t += "  MaxY: " + std::to_string(s.max_y) + "\r\n";
    t += "  MinZ: " + std::to_string(s.min_z) + "\r\n";
    t += "  MaxZ: " + std::to_string(s.max_z) + "\r\n";
    // Six lines that the reader passes over.
    for (int i = 0; i < 5; ++i) t += "  Reserved: 0\r\n";
    t += "}\r\n";
  }
  for (const MapObject& o : objects) {
    t += "CreateObject {\r\n";
    t += "  Comment: -\r\n";
    t += "  Name: " + o.name + ";\r\n";
    t += "  Suffix: ;\r\n";
    t += "  Type: " + o.type + ";\r\n";
    t += "  X: " + num(o.x) + "\r\n";
    t += "  Y: " + num(o.y) + "\r\n";
    t += "  Z: " + num(o.z) + "\r\n";
    t += "  HD " + num(o.heading_degrees) + "\r\n";
    t += "  SizeX: " + std::to_string(o.size) + "\r\n";
    t += "  SizeY: " + std::to_string(o.size) + "\r\n";
    t += "  SizeZ: " + std::to_string(o.size) + "\r\n";
    t += "  Nation: -;\r\n";
    t += "  Content: -;\r\n";
    t += "  Label: -\r\n";
    t += "}\r\n";
  }
  return t;
}

std::string write_empty_entry(const char* what) {
  return std::string("// ") + what + "\r\n";
}

std::array<uint8_t, 16> GridPoint::planes() const {
  const auto lo = [](int16_t v) { return static_cast<uint8_t>(static_cast<uint16_t>(v)); };
  const auto hi = [](int16_t v) { return static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8); };
  return {block,
          red,
          green,
          blue,
          blend,
          0,
          0,
          lo(height),
          hi(height),
          lo(sector),
          hi(sector),
          lo(material_1),
          hi(material_1),
          lo(material_2),
          hi(material_2),
          detail_kind};
}

Bytes rle_encode(const std::vector<uint8_t>& data) {
  constexpr uint8_t E = 255;
  Bytes out;
  size_t i = 0;
  while (i < data.size()) {
    size_t n = 1;
    while (i + n < data.size() && data[i + n] == data[i] && n < 255) ++n;
    if (n >= 3 || data[i] == E) {
      out.push_back(E);
      out.push_back(static_cast<uint8_t>(n));
      out.push_back(data[i]);
    } else {
      out.insert(out.end(), n, data[i]);
    }
    i += n;
  }
  out.push_back(E);
  out.push_back(0);
  return out;
}

Bytes write_gri(const GridFile& grid) {
  const size_t points = static_cast<size_t>(grid.columns + 1) * (grid.rows + 1);
  if (grid.points.size() != points) throw BuildError("sector grid: the point count does not match its size");
  ByteWriter out;
  out.u32(grid.columns);
  out.u32(grid.rows);
  out.u32(grid.texture_repeat);
  out.u32(static_cast<uint32_t>(grid.sectors.size()));
  for (const std::string& s : grid.sectors) out.fixed(s, 32);
  out.u32(static_cast<uint32_t>(grid.materials.size()));
  for (const std::string& m : grid.materials) {
    out.fixed(m, 32);
    out.fixed(m, 32);
  }
  std::vector<std::array<uint8_t, 16>> bytes(points);
  for (size_t i = 0; i < points; ++i) bytes[i] = grid.points[i].planes();
  for (int k = 0; k < 16; ++k) {
    std::vector<uint8_t> plane(points);
    for (size_t i = 0; i < points; ++i) plane[i] = bytes[i][static_cast<size_t>(k)];
    out.raw(rle_encode(plane));
  }
  for (const GridPoint& p : grid.points) {
    // Kinds other than 1 and 2 carry no detail planes (the reader refuses them).
    if (p.detail_kind != 1 && p.detail_kind != 2) continue;
    const size_t n = p.detail_kind == 1 ? 9 : 25;
    if (p.detail.size() != n) throw BuildError("sector grid: a detail has the wrong number of entries");
    for (size_t j = 0; j < 5; ++j) {
      std::vector<uint8_t> plane(n);
      for (size_t e = 0; e < n; ++e) plane[e] = p.detail[e][j];
      out.raw(rle_encode(plane));
    }
  }
  return out.bytes;
}

std::string write_por(const std::string& scene,
                      const std::vector<std::array<std::array<float, 3>, 4>>& quads) {
  std::string t = "Anti-portals of " + scene + "\r\n";
  for (const auto& q : quads) {
    t += "Anti-Portal {\r\n";
    static const int order[4] = {0, 1, 3, 2};
    for (int i = 0; i < 4; ++i) {
      const auto& p = q[static_cast<size_t>(order[i])];
      t += std::string(i == 0 ? "((" : "(") + num(p[0]) + ", " + num(p[1]) + ", " + num(p[2]) +
           (i == 3 ? ")),\r\n" : "),\r\n");
    }
    for (int i = 0; i < 5; ++i) t += "  Reserved: 0\r\n";
    t += "}\r\n";
  }
  return t;
}

}  // namespace build_data
