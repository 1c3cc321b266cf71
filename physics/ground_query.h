// Ground queries over the walkable blocks: the floor below (or the surface just above) a point across
// all blocks, the nearest polygon when a body has left the walk area, and the polygons under a box.
// Coordinates are world units; path-space coordinates are relative to the block origin.
#pragma once

#include <cstdint>

#include "engine3d/math3d.h"

struct WalkableBlock;

// The highest floor at or below z, or the surface above when it lies less than 4.0 above z and
// nearer than the floor. Answers false (block null, polygon 0) when there is neither.
bool floor_search(const WalkableBlock* blocks, int count, float x, float y, float z, float r, int selector,
                  const WalkableBlock** out_block, int32_t* out_polygon, bool include_blocked);
// The polygon with the nearest edge: in the block whose box is nearest first, then in every other
// block no farther away than the best so far.
bool nearest_floor(const WalkableBlock* blocks, int count, float x, float y, float z, float r, int selector,
                   const WalkableBlock** out_block, int32_t* out_polygon, float* out_distance_sq);
// Iterates over the polygons under a box (mode 1: all vertices inside, 0: any). With a cursor block
// of null it starts at the first; each call moves the cursor to the polygon it answers.
bool next_polygon_in_box(const WalkableBlock* blocks, int count, const float box_min[3],
                         const float box_max[3], const D3DMATRIX* matrix, int selector,
                         const WalkableBlock** cursor_block, int32_t* cursor_polygon, int mode);
// Squared distance from a point to a block box (0 inside).
float block_box_distance_sq(float x, float y, float z, const float box[6]);
// +infinity for a normal with no horizontal part, else n.z / |n.xy|.
float slope_value(const D3DVECTOR& n);
// Roots of a x^2 + b x + c: their count (0 when a is 0 or the discriminant is negative).
int solve_quadratic(float* root1, float* root2, float a, float b, float c);
