/*
 * Tests segments and polygons against axis-aligned bounds by outcodes, where each bit marks one
 * bound that a point lies beyond. A shared bit among all points proves a miss, no bits at all
 * proves that they are inside, and only the cases between are cut at the bounds and coded again.
 * The segment functions cut one end at a time in a loop, while polygon_overlaps_rect clips the
 * whole outline, first in x and then in y.
 */
#include "physics/outcode_clip.h"

#include <cstddef>
#include <vector>

namespace {

// The 2D and 3D codes number their sides differently: 4 is RIGHT here but Y_BELOW in the next
// list. Codes of the two kinds must not be combined.
enum : uint32_t { ABOVE = 1, BELOW = 2, RIGHT = 4, LEFT = 8 };
enum : uint32_t { Z_ABOVE = 1, Z_BELOW = 2, Y_BELOW = 4, Y_ABOVE = 8, X_BELOW = 0x10, X_ABOVE = 0x20 };

// A cut that cannot move an end (its two ends on one bound line) ends the loop: at most this many.
constexpr int MAX_CUTS = 16;

}  // namespace

// A point exactly on a bound gets no bit and counts as inside, which is what lets a freshly cut
// end pass.
uint32_t outcode_2d(float x, float y, float xmin, float xmax, float ymin, float ymax) {
  uint32_t code = 0;
  if (x < xmin) {
    code = LEFT;
  } else if (x > xmax) {
    code = RIGHT;
  }
  if (y < ymin) {
    code |= BELOW;
  } else if (y > ymax) {
    code |= ABOVE;
  }
  return code;
}

uint32_t outcode_3d(float x, float y, float z, float xmin, float xmax, float ymin, float ymax, float zmin,
                    float zmax) {
  uint32_t code = 0;
  if (x < xmin) {
    code = X_BELOW;
  } else if (x > xmax) {
    code = X_ABOVE;
  }
  if (y < ymin) {
    code |= Y_BELOW;
  } else if (y > ymax) {
    code |= Y_ABOVE;
  }
  if (z < zmin) {
    code |= Z_BELOW;
  } else if (z > zmax) {
    code |= Z_ABOVE;
  }
  return code;
}

// The ends are references and are moved as they are cut, so they may have changed even when the
// answer is false. With bounds 0 to 10, the segment (-2, -1) to (4, 5) is first cut at y = 0,
// giving (-1, 0), then at x = 0, giving (0, 1).
bool clip_segment_2d(float& x0, float& y0, float& x1, float& y1, float xmin, float xmax, float ymin,
                     float ymax) {
  uint32_t c0 = outcode_2d(x0, y0, xmin, xmax, ymin, ymax);
  uint32_t c1 = outcode_2d(x1, y1, xmin, xmax, ymin, ymax);
  for (int cuts = 0; cuts <= MAX_CUTS; ++cuts) {
    if ((c0 | c1) == 0) return true;
    if ((c0 & c1) != 0) return false;
    const uint32_t c = c0 != 0 ? c0 : c1;
    float x = 0.0f;
    float y = 0.0f;
    if (c & ABOVE) {
      // The cut coordinate is set to the bound itself, not computed, so rounding cannot leave its
      // bit set. The divisor is not 0: the codes share no bit, so the other end is not beyond this
      // bound.
      y = ymax;
      x = x0 + (x1 - x0) * (ymax - y0) / (y1 - y0);
    } else if (c & BELOW) {
      y = ymin;
      x = x0 + (x1 - x0) * (ymin - y0) / (y1 - y0);
    } else if (c & RIGHT) {
      x = xmax;
      y = y0 + (y1 - y0) * (xmax - x0) / (x1 - x0);
    } else {
      x = xmin;
      y = y0 + (y1 - y0) * (xmin - x0) / (x1 - x0);
    }
    // c equals c0 exactly when the first end was outside, because c1 is chosen only when c0 is 0.
    if (c == c0) {
      x0 = x;
      y0 = y;
      c0 = outcode_2d(x0, y0, xmin, xmax, ymin, ymax);
    } else {
      x1 = x;
      y1 = y;
      c1 = outcode_2d(x1, y1, xmin, xmax, ymin, ymax);
    }
  }
  // Only a cut that produced no number (bounds or ends that are not numbers) gets here.
  return false;
}

// The ends are passed by value, so the caller learns only whether the segment meets the box, not
// where.
bool clip_segment_3d(float x0, float y0, float z0, float x1, float y1, float z1, float xmin, float xmax,
                     float ymin, float ymax, float zmin, float zmax) {
  uint32_t c0 = outcode_3d(x0, y0, z0, xmin, xmax, ymin, ymax, zmin, zmax);
  uint32_t c1 = outcode_3d(x1, y1, z1, xmin, xmax, ymin, ymax, zmin, zmax);
  for (int cuts = 0; cuts <= MAX_CUTS; ++cuts) {
    if ((c0 | c1) == 0) return true;
    if ((c0 & c1) != 0) return false;
    const uint32_t c = c0 != 0 ? c0 : c1;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    if (c & (Z_ABOVE | Z_BELOW)) {
      z = (c & Z_ABOVE) ? zmax : zmin;
      const float u = (z - z0) / (z1 - z0);
      x = x0 + (x1 - x0) * u;
      y = y0 + (y1 - y0) * u;
    } else if (c & (Y_BELOW | Y_ABOVE)) {
      y = (c & Y_BELOW) ? ymin : ymax;
      const float u = (y - y0) / (y1 - y0);
      x = x0 + (x1 - x0) * u;
      z = z0 + (z1 - z0) * u;
    } else {
      x = (c & X_BELOW) ? xmin : xmax;
      const float u = (x - x0) / (x1 - x0);
      y = y0 + (y1 - y0) * u;
      z = z0 + (z1 - z0) * u;
    }
    if (c == c0) {
      x0 = x, y0 = y, z0 = z;
      c0 = outcode_3d(x0, y0, z0, xmin, xmax, ymin, ymax, zmin, zmax);
    } else {
      x1 = x, y1 = y, z1 = z;
      c1 = outcode_3d(x1, y1, z1, xmin, xmax, ymin, ymax, zmin, zmax);
    }
  }
  return false;
}

namespace {

struct Point2 {
  float x;
  float y;
};

// Codes of the list combined by AND and by OR.
void combine_codes(const std::vector<Point2>& pts, float xmin, float xmax, float ymin, float ymax,
                   uint32_t& all, uint32_t& any) {
  // An empty list would leave all bits set and read as a miss; polygon_overlaps_rect returns
  // before it can pass one.
  all = ~0u;
  any = 0;
  for (const Point2& p : pts) {
    const uint32_t c = outcode_2d(p.x, p.y, xmin, xmax, ymin, ymax);
    all &= c;
    any |= c;
  }
}

// One clipping pass against the two bounds of one axis (x when along_x, else y).
std::vector<Point2> clip_pass(const std::vector<Point2>& in, bool along_x, float lo, float hi) {
  std::vector<Point2> out;
  // Each edge adds at most two points, so this room is enough.
  out.reserve(in.size() * 2);
  const std::size_t n = in.size();
  const auto coord = [&](const Point2& p) { return along_x ? p.x : p.y; };
  // Called only for an edge whose ends lie on different sides of the bound, so the divisor is not
  // 0.
  const auto crossing = [&](const Point2& a, const Point2& b, float bound) {
    if (along_x) return Point2{bound, a.y + (b.y - a.y) * (bound - a.x) / (b.x - a.x)};
    return Point2{a.x + (b.x - a.x) * (bound - a.y) / (b.y - a.y), bound};
  };
  // Each edge adds its start, or the point where it enters, and then the point where it leaves. An
  // end inside is not added, as it is the start of the next edge. With bounds 0 to 10, an edge
  // from x = -2 to 12 adds its points at 0 and 10.
  for (std::size_t i = 0; i < n; ++i) {
    const Point2& a = in[i];
    const Point2& b = in[(i + 1) % n];
    const float ca = coord(a);
    const float cb = coord(b);
    if (ca < lo) {
      if (cb < lo) continue;
      out.push_back(crossing(a, b, lo));
    } else if (ca > hi) {
      if (cb > hi) continue;
      out.push_back(crossing(a, b, hi));
    } else {
      out.push_back(a);
    }
    if (cb < lo) {
      out.push_back(crossing(a, b, lo));
    } else if (cb > hi) {
      out.push_back(crossing(a, b, hi));
    }
  }
  return out;
}

}  // namespace

// points holds n pairs of x and y. Touching counts as overlap.
bool polygon_overlaps_rect(const float* points, int n, float xmin, float xmax, float ymin, float ymax) {
  if (n <= 0) return false;
  std::vector<Point2> pts(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) pts[std::size_t(i)] = {points[2 * i], points[2 * i + 1]};
  uint32_t all = 0;
  uint32_t any = 0;
  combine_codes(pts, xmin, xmax, ymin, ymax, all, any);
  if (all != 0) return false;
  if (any == 0) return true;
  const std::vector<Point2> first = clip_pass(pts, true, xmin, xmax);
  if (first.empty()) return false;
  combine_codes(first, xmin, xmax, ymin, ymax, all, any);
  if (all != 0) return false;
  if (any == 0) return true;
  // Something is left even when the polygon encloses the whole rectangle, with all its corners
  // outside.
  return !clip_pass(first, false, ymin, ymax).empty();
}
