// The crews of siege engines by record number: units walking to an engine's crew points ("M" the
// movers, "F" the firers) and taking them.
#pragma once

#include <cstdint>

// Walk-on attach of the crew to the engine's point of that kind within `distance`; -1 absent.
int32_t attach_unit(int32_t crew, int32_t engine, const char* kind, int32_t distance);
// The engine the unit is attached to, 0 none; -1 absent.
int32_t get_attaching_unit_recno(int32_t unit);
// Releases the crew of one point, or of all points when the index is below 0; -1 absent.
int32_t detach_unit(int32_t engine, int32_t index);
// The engine has crew points; -1 absent.
int32_t can_attach(int32_t unit);
// Every point of the kind is held by a live crewman of this engine; -1 absent.
int32_t is_all_attached(int32_t engine, const char* kind);
// Chooses and reserves the nearest free point of the kind; negative when none.
int32_t get_nearest_attach_point(int32_t crew, int32_t engine, const char* kind);
// World position of the point, truncated toward zero; -1 absent.
int32_t get_nearest_attach_point_x(int32_t engine, int32_t index);
int32_t get_nearest_attach_point_y(int32_t engine, int32_t index);
int32_t get_nearest_attach_point_z(int32_t engine, int32_t index);
// Distance in x and y from the unit to its point; 0 absent, -1 without a point.
float dist_to_attaching_point(int32_t unit);
// The unit's point index; 0 absent.
int32_t get_attaching_index(int32_t unit);
