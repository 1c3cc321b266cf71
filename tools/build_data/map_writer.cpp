/*
 * Turns the map structs into the text and binary files of a map area, one writer per file kind,
 * each returning the whole file in memory without touching the disk. Text writers append labelled
 * CR LF lines in a fixed order and send coordinates through num, so labels, semicolons and line
 * counts are part of the format. write_scene_stg extends the text of write_stg, and write_water
 * serves both area and scene entries. write_gri is the binary one: it splits GridPoint::planes
 * into byte planes and packs each with rle_encode. Names or sizes that break a checked rule throw
 * BuildError before anything is returned.
 */
#include "tools/build_data/map_writer.h"

#include <cstdio>

#include "tools/build_data/builder.h"

namespace build_data {

namespace {

// The buffer holds 63 characters, and longer text is cut by snprintf. The largest finite float
// needs 39 digits before the point, so a sign and six decimals still fit.
std::string fmt(const char* format, double v) {
  char text[64];
  std::snprintf(text, sizeof(text), format, v);
  return text;
}

// One decimal is the precision of the map texts, so 0.04 becomes 0.0. Values that need more call
// fmt with their own format.
std::string num(double v) {
  return fmt("%.1f", v);
}

// Counts bytes, not letters, so a multi-byte character uses up more than one of the 32. An empty
// name fails too, so optional fields must be tested for empty before calling this.
void check_name(const std::string& name, const char* what) {
  if (name.empty() || name.size() > 32)
    throw BuildError(std::string(what) + " \"" + name + "\" needs 1 to 32 characters");
}

}  // namespace

std::string write_water(const MapWater& w) {
  // The remainder alone is not enough: -90 and 360 both divide evenly by 90 and are caught by the
  // two range tests.
  if (w.rotation % 90 || w.rotation < 0 || w.rotation > 270)
    throw BuildError("water rotation " + std::to_string(w.rotation) + " is not 0, 90, 180 or 270");
  if (w.width < 3 || w.length < 3 || w.tile <= 0)
    throw BuildError("water needs a width and length of at least 3 and a tile size above 0");
  std::string t;
  t += "CreateWater {\r\n";
  t += "  Comment: -\r\n";
  t += "  Effect: " + w.effect + ";\r\n";
  t += "  Sound: " + w.sound + ";\r\n";
  t += "  X: " + num(w.x) + "\r\n";
  t += "  Y: " + num(w.y) + "\r\n";
  t += "  Z: " + num(w.z) + "\r\n";
  t += "  Rotation: " + std::to_string(w.rotation) + "\r\n";
  t += "  Tile: " + std::to_string(w.tile) + "\r\n";
  t += "  Texture2: " + w.second_texture + ";\r\n";
  t += "  Unused: 0\r\n";
  t += "  Ripple: " + std::to_string(w.ripple) + "\r\n";
  t += "  Width: " + num(w.width) + "\r\n";
  t += "  Length: " + num(w.length) + "\r\n";
  t += "  Script1: " + w.scripts[0] + ";\r\n";
  t += "  Script2: " + w.scripts[1] + ";\r\n";
  t += "}\r\n";
  return t;
}

std::string write_wor(int tiles_x, int tiles_y, const std::vector<MapNode>& nodes,
                      const std::vector<MapWater>& water) {
  std::string t;
  t += "World Area TilesX: " + std::to_string(tiles_x) + "\r\n";
  t += "TilesY: " + std::to_string(tiles_y) + "\r\n";
  // The reader throws one word away after the header.
  t += "Nodes\r\n";
  // Ids count from 1 in vector order, so inserting or reordering nodes renumbers the ones behind
  // them.
  int id = 1;
  for (const MapNode& n : nodes) {
    check_name(n.name, "scene name");
    t += "CreateNode {\r\n";
    t += "  Id: " + std::to_string(id++) + "\r\n";
    // A text line loses its last character: names end with ';'.
    t += "  Name: " + n.name + ";\r\n";
    t += "  Comment: -\r\n";
    t += "  Comment: -\r\n";
    // Positions and sizes are stored in units of 32 world units: x = 1616 gives 50.5. With one
    // decimal left, the finest step in the file is 3.2 world units.
    t += "  X: " + num(n.x / 32.0) + "\r\n";
    t += "  Y: " + num(n.y / 32.0) + "\r\n";
    t += "  Z: 0.0\r\n";
    // HD is written without a colon, unlike the labels around it; the scene, unit and place
    // entries do the same.
    t += "  HD " + num(n.degrees) + "\r\n";
    t += "  SizeX: " + num(n.size_x / 32.0) + "\r\n";
    t += "  SizeY: " + num(n.size_y / 32.0) + "\r\n";
    t += "  SizeZ: 312.5\r\n";
    t += "}\r\n";
  }
  for (const MapWater& w : water) t += write_water(w);
  return t;
}

std::string write_ter(const std::vector<MapTerritory>& territories) {
  std::string t;
  for (const MapTerritory& r : territories) {
    check_name(r.name, "territory name");
    t += "CreateTerritory {\r\n";
    t += "  Name: " + r.name + ";\r\n";
    // The order of the labels is the meaning of MapTerritory::positions: index 0 is MapX, index 3
    // is MenuY.
    static const char* const labels[4] = {"MapX", "MapY", "MenuX", "MenuY"};
    for (int i = 0; i < 4; ++i)
      t += std::string("  ") + labels[i] + ": " + std::to_string(r.positions[i]) + ";\r\n";
    t += "  Nation: " + r.nation + ";\r\n";
    if (!r.type.empty()) t += "  Type: " + r.type + ";\r\n";
    t += "  Settlement: " + r.settlement + ";\r\n";
    // The count comes before the shapes and is taken from the vector itself, so it always equals
    // the number of Shape lines that follow.
    t += "  Shapes: " + std::to_string(r.rectangles.size()) + ";\r\n";
    // Each rectangle becomes one Shape line and four Value lines, so {0, 0, 64, 32} is written as
    // 0, 0, 64, 32 with min x first. Only the order tells the values apart.
    for (const auto& rect : r.rectangles) {
      t += "  Shape: rectangle;\r\n";
      for (int v : rect) t += "  Value: " + std::to_string(v) + ";\r\n";
    }
    t += "}\r\n";
  }
  return t;
}

// Writes the header, the sectors and the plain objects. write_scene_stg puts its other entries
// behind this text, so nothing that ends the file may be added here.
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
    // With the five Reserved lines above, this brace makes up the six lines passed over, so adding
    // or dropping one would shift what is read next.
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
    // One size serves all three axes, so an object's box is always a cube.
    t += "  SizeX: " + std::to_string(o.size) + "\r\n";
    t += "  SizeY: " + std::to_string(o.size) + "\r\n";
    t += "  SizeZ: " + std::to_string(o.size) + "\r\n";
    t += "  Nation: -;\r\n";
    // The default "-" passes this check, while an empty content throws; use "-" for an object that
    // holds nothing.
    check_name(o.content, "object content");
    t += "  Content: " + o.content + ";\r\n";
    t += "  Label: -\r\n";
    // State 0 is a real value and is written; only negative numbers leave the line out. The same
    // goes for the final state.
    if (o.init_state >= 0) t += "  InitState: " + std::to_string(o.init_state) + "\r\n";
    if (o.final_state >= 0) t += "  FinalState: " + std::to_string(o.final_state) + "\r\n";
    // The empty test has to come first, because check_name would reject an object that simply has
    // no trigger.
    if (!o.trigger_type.empty()) {
      check_name(o.trigger_type, "object trigger type");
      t += "  TriggerType: " + o.trigger_type + ";\r\n";
    }
    if (!o.trigger_item_name.empty()) {
      check_name(o.trigger_item_name, "object trigger item name");
      t += "  TriggerItemName: " + o.trigger_item_name + ";\r\n";
    }
    t += "}\r\n";
  }
  return t;
}

std::string write_scene_stg(int columns, int rows, const std::vector<MapSector>& sectors,
                            const SceneObjects& objects) {
  // Brings the header and the sectors along, so the loops below add entries only: lights, water,
  // triggers, projectors, then particles.
  std::string t = write_stg(columns, rows, sectors, objects.objects);
  for (const MapLight& l : objects.lights) {
    t += "CreateLight {\r\n";
    t += "  Owner: " + l.owner + ";\r\n";
    t += "  Comment: -\r\n";
    t += "  Type: " + std::to_string(l.type) + "\r\n";
    static const char* const channels[4] = {"Red", "Green", "Blue", "Alpha"};
    for (int i = 0; i < 4; ++i)
      t += std::string("  ") + channels[i] + ": " + std::to_string(l.colour[i]) + "\r\n";
    t += "  HD " + num(l.heading_degrees) + "\r\n";
    t += "  VD " + num(l.pitch_degrees) + "\r\n";
    t += "  X: " + num(l.x) + "\r\n";
    t += "  Y: " + num(l.y) + "\r\n";
    t += "  Z: " + num(l.z) + "\r\n";
    // Attenuation factors are small: the default 0.002 would come out of num as 0.0, and six
    // decimals keep it as 0.002000.
    for (int i = 0; i < 3; ++i)
      t += "  Attenuation" + std::to_string(i) + ": " + fmt("%.6f", l.attenuation[i]) + "\r\n";
    t += "  Range: " + num(l.range) + "\r\n";
    t += "  Mode: " + l.mode + ";\r\n";
    if (l.group >= 0) t += "  Group " + std::to_string(l.group) + "\r\n";
    t += "}\r\n";
  }
  for (const MapWater& w : objects.water) t += write_water(w);
  for (const MapTrigger& g : objects.triggers) {
    t += "CreateTrigger {\r\n";
    t += "  Type: " + g.type + ";\r\n";
    t += "  X: " + std::to_string(g.x) + "\r\n";
    t += "  Y: " + std::to_string(g.y) + "\r\n";
    t += "  Z: " + std::to_string(g.z) + "\r\n";
    t += "  Radius: " + std::to_string(g.radius) + "\r\n";
    // The type decides how extra is written: a bare Value for a gate or fog, a Name ending in ';'
    // for the listed fade, animation and sound types. Any other type gets no such line, even when
    // extra is set.
    if (g.type == "TRIGGER_GATE" || g.type == "TRIGGER_FOG")
      t += "  Value: " + g.extra + "\r\n";
    else if (g.type == "TRIGGER_FADEOUT" || g.type == "TRIGGER_FADEIN" ||
             g.type == "TRIGGER_PLAY_ANIMATION" || g.type == "TRIGGER_PLAY_SOUND" ||
             g.type == "TRIGGER_PLAY_AMB_SOUND")
      t += "  Name: " + g.extra + ";\r\n";
    t += "}\r\n";
  }
  for (const MapProjector& p : objects.projectors) {
    std::string list;
    // The comma goes in front of each name but the first, so sectors A and B give "A,B" with none
    // trailing.
    for (const std::string& s : p.sectors) list += (list.empty() ? "" : ",") + s;
    // The sector list follows the keyword's own label on its line.
    t += "CreateProjectiveShadow Sectors: " + list + ";\r\n";
    t += "  Texture: " + p.texture + ";\r\n";
    static const char* const labels[8] = {"X", "Y", "Z", "Heading", "Pitch", "Roll", "Width", "Height"};
    // Three of these values are angles in radians, where one decimal would be too coarse: a step
    // of 0.1 is almost 6 degrees.
    for (int i = 0; i < 8; ++i) t += std::string("  ") + labels[i] + ": " + fmt("%.6f", p.values[i]) + "\r\n";
    t += "  Period: " + num(p.period) + "\r\n";
    t += "  Item: " + p.item + ";\r\n";
    // Closes the entry although its first line carries the sector list in place of an opening
    // brace.
    t += "}\r\n";
  }
  for (const MapParticle& p : objects.particles) {
    t += "CreateParticle {\r\n";
    t += "  Script: " + p.script + ";\r\n";
    t += "  X: " + num(p.x) + "\r\n";
    t += "  Y: " + num(p.y) + "\r\n";
    t += "  Z: " + num(p.z) + "\r\n";
    t += "  HD " + num(p.heading_degrees) + "\r\n";
    t += "}\r\n";
  }
  return t;
}

std::string write_uni(const std::vector<MapUnit>& units) {
  // This comment line is present even without units, which leaves the same kind of text that
  // write_empty_entry produces.
  std::string t = "// map units\r\n";
  for (const MapUnit& u : units) {
    t += "CreateUnit {\r\n";
    t += "  Comment: -\r\n";
    t += "  Name: " + u.name + ";\r\n";
    if (!u.short_name.empty()) t += "  UnitShortName: " + u.short_name + ";\r\n";
    t += "  Type: " + u.type + ";\r\n";
    t += "  Reserved: -\r\n";
    t += "  X: " + num(u.x) + "\r\n";
    t += "  Y: " + num(u.y) + "\r\n";
    t += "  Z: " + num(u.z) + "\r\n";
    // The rest of the facing line and two more lines are passed over.
    t += "  HD " + num(u.facing_degrees) + " ;\r\n";
    t += "  Reserved: -\r\n";
    t += "  Reserved: -\r\n";
    t += "  Nation: " + u.nation + ";\r\n";
    t += "  Troop: " + std::to_string(u.troop) + "\r\n";
    if (!u.task.empty()) t += "  TASK " + u.task + ";\r\n";
    // Range, treasure level and unit level are left out at their MapUnit defaults of 0, 0 and 1,
    // so an ordinary unit stays short.
    if (u.range) t += "  Range " + std::to_string(u.range) + "\r\n";
    if (!u.treasure.empty()) t += "  Treasure " + u.treasure + ";\r\n";
    if (u.treasure_level) t += "  TreasureLevel " + std::to_string(u.treasure_level) + "\r\n";
    if (u.level != 1) t += "  UnitLevel " + std::to_string(u.level) + "\r\n";
    t += "}\r\n";
  }
  return t;
}

namespace {

// Appends the position, box and entrances shared by places and facilities to t. The size parameter
// is a reference to an array of exactly three floats, so an array of another length does not
// compile.
void write_area(std::string& t, float x, float y, float z, float heading, const float (&size)[3],
                const std::vector<std::array<float, 3>>& entrances) {
  t += "  X: " + num(x) + "\r\n";
  t += "  Y: " + num(y) + "\r\n";
  t += "  Z: " + num(z) + "\r\n";
  t += "  HD " + num(heading) + "\r\n";
  t += "  SizeX: " + num(size[0]) + "\r\n";
  t += "  SizeY: " + num(size[1]) + "\r\n";
  t += "  SizeZ: " + num(size[2]) + "\r\n";
  for (const auto& e : entrances)
    t += "  ENTRANCE: " + num(e[0]) + " Y: " + num(e[1]) + " Z: " + num(e[2]) + "\r\n";
  // The entrances carry no count, so this end line is written even when there are none.
  t += "  ENTRANCE_END;\r\n";
}

}  // namespace

std::string write_pla(const std::vector<MapPlace>& places, const std::vector<MapFacility>& facilities) {
  std::string t = "// places\r\n";
  for (const MapPlace& p : places) {
    t += "CreatePlace {\r\n";
    t += "  Comment: -\r\n";
    t += "  Name: " + p.name + ";\r\n";
    t += "  Kind: " + p.kind + ";\r\n";
    write_area(t, p.x, p.y, p.z, p.heading_degrees, p.size, p.entrances);
    // Parking spots follow the pattern of the entrances, with a fourth number for the direction
    // and an end line of their own.
    for (const auto& s : p.parking)
      t += "  PARKING: " + num(s[0]) + " Y: " + num(s[1]) + " Z: " + num(s[2]) +
           " PARKING_DIR: " + num(s[3]) + "\r\n";
    t += "  PARKING_END;\r\n";
    // Exactly one of the two lines is written, so a place without a kingdom keeps the same number
    // of lines.
    t += p.kingdom.empty() ? std::string("  NoNation: -\r\n") : "  Kingdom: " + p.kingdom + ";\r\n";
    t += "}\r\n";
  }
  // A facility is tied to its place only by the name on its Place line; positions in the two
  // vectors mean nothing to each other.
  for (const MapFacility& f : facilities) {
    t += "CreateFacility {\r\n";
    t += "  Type: " + f.type + ";\r\n";
    t += "  Place: " + f.place + ";\r\n";
    t += "  Name: " + f.name + ";\r\n";
    write_area(t, f.x, f.y, f.z, f.heading_degrees, f.size, f.entrances);
    // The text goes in as given, with no ';' added, so extra must bring its own punctuation.
    if (!f.extra.empty()) t += "  " + f.extra + "\r\n";
    t += "}\r\n";
  }
  return t;
}

std::string write_empty_entry(const char* what) {
  return std::string("// ") + what + "\r\n";
}

// The index of a byte here is the number of its plane in write_gri, so the order is the file
// format. The 16-bit fields are split low byte first: height 300 gives 44 and 1, height -2 gives
// 254 and 255. Bytes 5 and 6 are always zero.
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

// Packs bytes as plain values or as records of escape, count and value. For example 7 7 7 7 255 9
// becomes 255 4 7, 255 1 255, 9 and the end mark 255 0.
Bytes rle_encode(const std::vector<uint8_t>& data) {
  constexpr uint8_t E = 255;
  Bytes out;
  size_t i = 0;
  while (i < data.size()) {
    // A run stops at 255 because its count must fit one byte; 300 equal bytes become runs of 255
    // and 45.
    size_t n = 1;
    while (i + n < data.size() && data[i + n] == data[i] && n < 255) ++n;
    // A record costs three bytes, so runs of one or two are cheaper plain. The value 255 is the
    // exception: even a single one needs a record, or it would read as an escape.
    if (n >= 3 || data[i] == E) {
      out.push_back(E);
      out.push_back(static_cast<uint8_t>(n));
      out.push_back(data[i]);
    } else {
      out.insert(out.end(), n, data[i]);
    }
    i += n;
  }
  // Count 0 cannot occur in a record, since a run has at least one byte, so this pair is an
  // unambiguous end. Empty input yields just these two bytes.
  out.push_back(E);
  out.push_back(0);
  return out;
}

Bytes write_gri(const GridFile& grid) {
  // Points sit on the corners of the cells, hence one more than the cells each way: 4 columns and
  // 3 rows need 20 points.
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
    // The name is written twice to fill the 64-byte material entry.
    out.fixed(m, 32);
    out.fixed(m, 32);
  }
  std::vector<std::array<uint8_t, 16>> bytes(points);
  for (size_t i = 0; i < points; ++i) bytes[i] = grid.points[i].planes();
  // Storing byte k of every point together puts equal values side by side. If 20 points all have
  // blend 255, that plane shrinks to 255 20 255 and the end mark.
  for (int k = 0; k < 16; ++k) {
    std::vector<uint8_t> plane(points);
    for (size_t i = 0; i < points; ++i) plane[i] = bytes[i][static_cast<size_t>(k)];
    out.raw(rle_encode(plane));
  }
  // Details come after all sixteen planes, in point order. They carry no point number; the kinds
  // in the last plane tell which points own them.
  for (const GridPoint& p : grid.points) {
    // Kinds other than 1 and 2 carry no detail planes (the reader refuses them).
    if (p.detail_kind != 1 && p.detail_kind != 2) continue;
    const size_t n = p.detail_kind == 1 ? 9 : 25;
    if (p.detail.size() != n) throw BuildError("sector grid: a detail has the wrong number of entries");
    // Each of the five values per entry is a plane of its own with its own end mark, even at only
    // 9 entries.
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
    // Swaps the last two corners of the loop: (0,0), (1,0), (1,1), (0,1) is written as (0,0),
    // (1,0), (0,1), (1,1).
    static const int order[4] = {0, 1, 3, 2};
    for (int i = 0; i < 4; ++i) {
      const auto& p = q[static_cast<size_t>(order[i])];
      // The brackets depend on the line: the first corner opens with two, the last closes with
      // two, and the middle ones have single pairs.
      t += std::string(i == 0 ? "((" : "(") + num(p[0]) + ", " + num(p[1]) + ", " + num(p[2]) +
           (i == 3 ? ")),\r\n" : "),\r\n");
    }
    for (int i = 0; i < 5; ++i) t += "  Reserved: 0\r\n";
    t += "}\r\n";
  }
  return t;
}

}  // namespace build_data
