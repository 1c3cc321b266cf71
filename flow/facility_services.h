// What the facilities ask of the units, and the map's facility entries made into facilities.
#pragma once

#include <cstdint>

class FileTxt;
struct BBox;
struct D3DVECTOR;
struct MapFacilityDesc;
struct UnitSpawn;

// A live unit has its x and y within the box (edges included).
bool unit_in_box(const BBox& box);
// The facility pass of a frame: the box tests within it read the live units' positions packed once.
void process_facilities();
// Makes a barrack's unit; answers its record number, 0 when none was made.
int32_t spawn_unit(const UnitSpawn& s);
int16_t unit_type_value(int16_t unit_type);
// Sphere: its radius; box: half the x-y diagonal; cylinder: its radius; none: 0.
float unit_footprint_radius(int32_t recno);
// Moves and turns the unit there; true when it stands free on walkable ground.
bool unit_fits_at(int32_t recno, const D3DVECTOR& at, float facing);
void delete_unit(int32_t recno);
// The short message of a finished siege engine.
void workshop_finished();
// A map entry: its type, the facility, its place, placement, heading, entrances and own words.
// Answers the record number; 0 with a warning naming the entry for a type without a class.
int create_map_facility(const MapFacilityDesc& desc, FileTxt& text);
