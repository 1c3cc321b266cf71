// Writers of the map files of a map area: the area's .WOR and .TER, a scene's "_STG", "_UNI" and
// "_PLA" pack entries, its sector grid (.GRI) and its anti-portals (.POR). Text files end every
// line with CR LF, the last one included.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/build_data/bytes.h"

namespace build_data {

struct MapNode {
  std::string name;
  float x = 0, y = 0;            // centre in world units
  float size_x = 0, size_y = 0;  // world units
  float degrees = 0;             // rotation about z
};

// A CreateWater entry: a flat textured rectangle with its water region.
struct MapWater {
  std::string effect = "NormalWater";
  std::string sound = "none";
  float x = 0, y = 0, z = 0;  // centre; in a scene entry x, y relative to the scene origin
  int rotation = 0;           // 0, 90, 180 or 270
  int tile = 512;             // world units per texture repeat
  std::string second_texture;
  int ripple = 1;
  float width = 0, length = 0;
  std::string scripts[2];
};
std::string write_water(const MapWater& w);

// Header (tiles along x and y), the CreateNode entries and the area's water.
std::string write_wor(int tiles_x, int tiles_y, const std::vector<MapNode>& nodes,
                      const std::vector<MapWater>& water = {});

struct MapTerritory {
  std::string name;
  int positions[4] = {};
  std::string nation = "Neutral";
  std::string type;  // empty: no Type option
  std::string settlement = "settlement";
  // Rectangles: min x, min y, max x, max y.
  std::vector<std::array<int, 4>> rectangles;
};
std::string write_ter(const std::vector<MapTerritory>& territories);

struct MapSector {
  std::string name;
  int min_x = 0, max_x = 0, min_y = 0, max_y = 0, min_z = -5000, max_z = 5000;  // scene coordinates
};

// A placed model (the scene objects read it as an item type base and suffix).
struct MapObject {
  std::string name;
  std::string type;
  float x = 0, y = 0, z = 0;  // x, y relative to the scene origin
  float heading_degrees = 0;
  int size = 100;
  // A box's content: a drop list or an item type; "-" none.
  std::string content = "-";
  // A gate's first and final states (below 0: not written), the trigger the item answers (a
  // "TRIGGER_..." name, empty: not written) and the item a switch works (empty: not written).
  int init_state = -1, final_state = -1;
  std::string trigger_type;
  std::string trigger_item_name;
};

// A CreateLight entry: type 0 ambient, 1 directional, 2 spot, 3 point; angles in degrees.
struct MapLight {
  std::string owner;  // a sector name, or "Main scene"
  int type = 3;
  int colour[4] = {255, 255, 255, 255};
  float heading_degrees = 0, pitch_degrees = 90;
  float x = 0, y = 0, z = 0;  // x, y relative to the scene origin
  float attenuation[3] = {1, 0.002f, 0};
  float range = 600;
  std::string mode = "NONE";
  int group = -1;  // below 0: no Group option
};

// A CreateProjectiveShadow entry: a texture projected onto the named sectors. The eight values are
// the projector's position x, y, z (world units), heading, pitch and roll (radians), width and
// height; the period turns it (0 still).
struct MapProjector {
  std::vector<std::string> sectors;
  std::string texture;
  float values[8] = {};
  float period = 0;
  std::string item;
};

// A CreateParticle entry: a particle script placed at a point (x, y relative to the scene origin).
struct MapParticle {
  std::string script;
  float x = 0, y = 0, z = 0;
  float heading_degrees = 0;
};

// A CreateTrigger entry; `extra` is the sector, item or sound name, or the value of a gate or fog.
struct MapTrigger {
  std::string type;
  int x = 0, y = 0, z = 0, radius = 0;
  std::string extra;
};

struct SceneObjects {
  std::vector<MapObject> objects;
  std::vector<MapLight> lights;
  std::vector<MapWater> water;
  std::vector<MapProjector> projectors;
  std::vector<MapParticle> particles;
  std::vector<MapTrigger> triggers;
};

// The "_STG" entry: header (grid columns and rows), sectors, then the objects.
std::string write_stg(int columns, int rows, const std::vector<MapSector>& sectors,
                      const std::vector<MapObject>& objects);
// The same with every kind of scene object.
std::string write_scene_stg(int columns, int rows, const std::vector<MapSector>& sectors,
                            const SceneObjects& objects);
// An empty "_UNI" or "_PLA" entry.
std::string write_empty_entry(const char* what);

// A map unit of "_UNI" (x, y relative to the scene origin; facing in degrees).
struct MapUnit {
  std::string name, short_name, type, nation = "-";
  float x = 0, y = 0, z = 0, facing_degrees = 0;
  int troop = 0;
  std::string task;
  int range = 0;
  std::string treasure;
  int treasure_level = 0;
  int level = 1;
};
std::string write_uni(const std::vector<MapUnit>& units);

// A place of "_PLA" and the facilities that belong to it.
struct MapPlace {
  std::string name, kind = "VILLAGE";
  float x = 0, y = 0, z = 0, heading_degrees = 0;
  float size[3] = {};
  std::vector<std::array<float, 3>> entrances;
  std::vector<std::array<float, 4>> parking;  // x, y, z, facing in degrees
  std::string kingdom;                        // empty: no nation
};
struct MapFacility {
  std::string type, place, name;
  float x = 0, y = 0, z = 0, heading_degrees = 0;
  float size[3] = {};
  std::vector<std::array<float, 3>> entrances;
  // The class's own words after the entrances (a workshop's "RECRUIT_LIST" line), empty for none.
  std::string extra;
};
std::string write_pla(const std::vector<MapPlace>& places, const std::vector<MapFacility>& facilities);

// One grid point of the .GRI: its sixteen bytes (see write_gri).
struct GridPoint {
  uint8_t block = 0;
  uint8_t red = 0, green = 0, blue = 0;
  uint8_t blend = 255;
  int16_t height = 0;
  int16_t sector = 0;  // 1-based into the sector names; 0 "Default scene sector"
  int16_t material_1 = 0, material_2 = 0;
  uint8_t detail_kind = 0;
  std::vector<std::array<uint8_t, 5>> detail;  // 9 or 25 entries for kinds 1 and 2

  std::array<uint8_t, 16> planes() const;
};

struct GridFile {
  uint32_t columns = 0, rows = 0, texture_repeat = 4;
  std::vector<std::string> sectors;
  std::vector<std::string> materials;
  std::vector<GridPoint> points;  // (columns + 1) x (rows + 1), column by column
};

// u32 columns, rows, texture repeat; u32 S and S 32-byte sector names; u32 M and M 64-byte
// material entries (name and a second 32-byte name); sixteen byte planes run-length coded with the
// escape 255, each (columns + 1) x (rows + 1) bytes column by column; then for every point with a
// detail kind, five planes of its 9 or 25 entries.
Bytes write_gri(const GridFile& grid);

// The run-length code of the grid planes (escape 255, ended by 255 0).
Bytes rle_encode(const std::vector<uint8_t>& data);

// Quads given in loop order (0, 1, 2, 3), written as the file's lines 0, 1, 3, 2; x, y relative to
// the scene origin.
std::string write_por(const std::string& scene,
                      const std::vector<std::array<std::array<float, 3>, 4>>& quads);

}  // namespace build_data
