// What the facilities ask of the units, and the map's facility entries made into facilities.
#pragma once

#include <cstdint>

class FileTxt;
struct BBox;
struct MapFacilityDesc;
struct UnitSpawn;

// A live unit has its x and y within the box (edges included).
bool unit_in_box(const BBox& box);
// Makes a barrack's unit; answers its record number, 0 when none was made.
int32_t spawn_unit(const UnitSpawn& s);
// A map entry: its type, the facility, its place, placement, heading, entrances and own words.
// Answers the record number; 0 with a warning naming the entry for a type without a class.
int create_map_facility(const MapFacilityDesc& desc, FileTxt& text);
