// What a scene's entries ask of the layers above the world: the item types that "CreateObject"
// names and the map items it makes, and the units, places and facilities of "_UNI" and "_PLA". The
// world hands these descriptions to its imports (world_imports.h); the layers that own the records
// make them.
#pragma once

#include <cstdint>

#include "engine3d/math3d.h"

class FileTxt;
class Plane;
class SceneSector;
class World;
class WorldScene;

// A morph of a model: its name, its file (".MDA" in the model's folder) and its animation (".MA"
// in the folder's ANIM subfolder; empty: none).
struct MapMorph {
  const char* name = "";
  const char* file = "";
  const char* animation = "";
};

// An item type as the object entries see it.
struct MapItemType {
  static constexpr int16_t KIND_STATIC_MESH = 6;
  static constexpr int16_t CLASS_GATE = 1, CLASS_BOX = 10, CLASS_WATER_WAVE = 12, CLASS_TRIGGER_ITEM = 13,
                           CLASS_PATH_ITEM = 14;

  int16_t id = 0;  // 0: no such type
  uint8_t has_world_object = 0;
  int16_t kind = 0;
  int16_t item_class = 0;
  uint8_t enlarge_scene_sector = 0;
  // A non-zero "Pickable" value, or a gate or wall: pass 0 gives it an item-stack entry.
  uint8_t keeps_stack_entry = 0;
  // A static mesh's geometry (kind 6); stays valid until the type is released.
  const Plane* mesh = nullptr;
  // The model's folder (such as MODEL\PROP\) and its morphs; a static mesh with morphs is merged into
  // the sector's morphing actor. Valid while the type is held.
  const char* model_path = "";
  int morph_count = 0;
  const MapMorph* morphs = nullptr;
};

// A map item as a "CreateObject" entry places it (world coordinates, radians).
struct MapItemDesc {
  int16_t type = 0;
  const char* name = "";
  World* world = nullptr;
  WorldScene* scene = nullptr;
  int pass = 0;
  D3DVECTOR position{0, 0, 0};
  float heading = 0, roll = 0;
  const char* nation = "";
  // The content of a box: a drop list or an item type, and its level (-1 the type's default).
  const char* content = "";
  int content_level = -1;
  float scale = 0;  // 0: not given
  int init_state = -1, final_state = -1;
  uint32_t trigger_flags = 0;
  const char* trigger_item_name = "";
};

// A "CreateUnit" entry (world coordinates; the facing in radians, the move angle as written).
struct MapUnitDesc {
  const char* name = "";
  const char* short_name = nullptr;  // null: not given
  int16_t type = 0;
  World* world = nullptr;
  WorldScene* scene = nullptr;
  D3DVECTOR position{0, 0, 0};
  float facing = 0, move_angle = 0;
  const char* nation = "";
  int troop = 0;
  const char* task = "";  // empty: none
  int range = 0;
  const char* treasure = "";  // a drop list or an item type; empty: none
  int treasure_level = 0;
  int level = 1;
};

// A "CreatePlace" entry.
struct MapPlaceDesc {
  static constexpr int MAX_ENTRANCES = 8, MAX_SLOTS = 13;
  const char* name = "";
  int kind = 0;  // 1 village, 2 town, 3 castle, 4 umbrella, 0 other
  World* world = nullptr;
  WorldScene* scene = nullptr;
  D3DVECTOR position{0, 0, 0};
  float heading = 0;
  BBox area;
  int entrance_count = 0;
  D3DVECTOR entrances[MAX_ENTRANCES] = {};
  int slot_count = 0;
  D3DVECTOR slots[MAX_SLOTS] = {};
  float slot_facings[MAX_SLOTS] = {};
  // The nation: a record number, a nation-table id or a nation-table name (one of them).
  int nation_record = 0, nation_id = 0;
  const char* nation_name = "";
};

// A "CreateFacility" entry; its own options follow in the text and are read by the facility.
struct MapFacilityDesc {
  static constexpr int MAX_ENTRANCES = 2;
  const char* type = "";
  const char* place = "";
  const char* name = "";
  World* world = nullptr;
  WorldScene* scene = nullptr;
  D3DVECTOR position{0, 0, 0};
  float heading = 0;
  BBox area;
  int entrance_count = 0;
  D3DVECTOR entrances[MAX_ENTRANCES] = {};
};

// The area boxes of places and facilities: x and y span the sizes turned by the heading (a
// facility passes 0), z from 64 below the position to 64 above its height.
BBox place_area(const D3DVECTOR& position, float heading, float size_x, float size_y, float size_z);

// The bit of a trigger type name ("TRIGGER_FADEOUT" ...), 0 for any other.
uint32_t trigger_flag_by_name(const char* name);
