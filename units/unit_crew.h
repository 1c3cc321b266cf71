// The crews of siege engines by record number: units walking to an engine's crew points ("M" the
// movers, "F" the firers) and taking them. The engine keeps per point the crewman on it and the one
// told to go there; the crewman keeps its engine and point (`manned_engine`, `engine_slot`).
#pragma once

#include <cstdint>

// Walk-on attach of the crew to a free point of the kind within `distance`: taken when the crewman
// faces the point's heading within 2 degrees, else he is turned toward it. -1 absent or for a kind
// other than "M" and "F", 0 nothing taken (or the crewman is busy), 1 attached.
int32_t attach_unit(int32_t crew, int32_t engine, const char* kind, int32_t distance);
// The crewman is placed on the first free point of the kind and attached there, without a tool.
int32_t move_and_attach_unit(int32_t crew, int32_t engine, const char* kind);
// The engine the unit is attached to, 0 none; -1 absent.
int32_t get_attaching_unit_recno(int32_t unit);
// Releases the crew of one point, or of all points when the index is below 0; -1 absent, 0 for an
// index beyond the points.
int32_t detach_unit(int32_t engine, int32_t index);
// The engine has crew points; -1 absent.
int32_t can_attach(int32_t unit);
// Every point of the kind is held by a live crewman of this engine; points whose crewman is gone are
// cleared on the way. -1 absent.
int32_t is_all_attached(int32_t engine, const char* kind);
// Chooses and reserves the nearest free, unreserved point of the kind; -1 when none, for a kind
// other than "M" and "F", or absent units.
int32_t get_nearest_attach_point(int32_t crew, int32_t engine, const char* kind);
// World position of the point, truncated toward zero; -1 absent or for an index outside the points.
int32_t get_nearest_attach_point_x(int32_t engine, int32_t index);
int32_t get_nearest_attach_point_y(int32_t engine, int32_t index);
int32_t get_nearest_attach_point_z(int32_t engine, int32_t index);
// Distance in x and y from the unit to its point; 0 absent, -1 without a valid point.
float dist_to_attaching_point(int32_t unit);
// The unit's point index; 0 absent.
int32_t get_attaching_index(int32_t unit);
// How far a follower keeps behind the unit: 0 absent, 200 outside a block formation, else by the
// troop's member count.
int32_t get_follow_unit_distance(int32_t unit);
// The crew pose (animation mood) an attach gives on an engine of that kind word, at that point, for
// the requested point kind; -1 leaves the mood as it is.
int32_t crew_pose(int16_t engine_kind, int32_t point, char point_kind, float local_y);
