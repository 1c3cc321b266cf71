// Region codes (outcodes) of points against a rectangle or a box, and the clipping built on them:
// Cohen-Sutherland segment clipping in 2D and 3D, and a convex polygon against a rectangle. A point
// on a bound is inside.
#pragma once

#include <cstdint>

// 8 left of xmin, else 4 right of xmax; plus 2 below ymin, else 1 above ymax.
uint32_t outcode_2d(float x, float y, float xmin, float xmax, float ymin, float ymax);
// 0x10 below xmin, else 0x20 above xmax; plus 4 below ymin, else 8 above ymax; plus 2 below zmin,
// else 1 above zmax.
uint32_t outcode_3d(float x, float y, float z, float xmin, float xmax, float ymin, float ymax, float zmin,
                    float zmax);
// True when some part of the segment lies in the rectangle; the ends are replaced by the clipped ones
// as the clipping goes.
bool clip_segment_2d(float& x0, float& y0, float& x1, float& y1, float xmin, float xmax, float ymin,
                     float ymax);
// True when some part of the segment lies in the box.
bool clip_segment_3d(float x0, float y0, float z0, float x1, float y1, float z1, float xmin, float xmax,
                     float ymin, float ymax, float zmin, float zmax);
// True when the convex polygon of n (x, y) pairs and the rectangle have something in common.
bool polygon_overlaps_rect(const float* points, int n, float xmin, float xmax, float ymin, float ymax);
