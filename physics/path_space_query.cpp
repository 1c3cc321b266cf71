// What the movers, the ground queries and the path search ask a walk area: floors, normals,
// containment with clearance, move checks and polygon lookups.
#include <algorithm>
#include <cmath>

#include "physics/path_space.h"
#include "physics/physis_sys.h"

namespace {

FloatPoint point_of(const PathPoint* p) {
  return {float(p->x), float(p->y), float(p->z)};
}

// The side of edge A->B a point lies on: <= 0 inside (or on it) for a counter-clockwise polygon.
// In double: coordinates and their products pass what a float holds exactly.
double edge_side(double x, double y, const PathPoint* a, const PathPoint* b) {
  // With A at (0,0) and B at (10,0), the point (5,3) gives 0 - 3 * 10 = -30, which is inside: the
  // inner side is the left of the edge.
  return (x - a->x) * (double(b->y) - a->y) - (y - a->y) * (double(b->x) - a->x);
}

// A query rectangle's bound: truncated, held to what an int32 holds.
int32_t bound_of(float v) {
  // The negated comparisons also catch NaN, which becomes 0. Converting a float outside the int32
  // range is undefined, so the limits must come before the cast.
  if (!(v > -2.0e9f)) return v != v ? 0 : -2000000000;
  if (!(v < 2.0e9f)) return 2000000000;
  return int32_t(v);
}

}  // namespace

// ---- floors ------------------------------------------------------------------------------------

float PathPolygon::height_at(float x, float y) const {
  const PathSpace* space = owner;
  if (floor_kind == FLOOR_GRID && space && space->grid) {
    const Plasma& g = *space->grid;
    // Positions become cell units here: the whole part selects the cell and the remainder is the
    // place within it, which is scaled below to the detail grid's own size.
    const float u = x / float(space->cell_size_x), v = y / float(space->cell_size_y);
    if (!space->details.empty()) {
      // Positions beyond the grid take the nearest border cell's detail, if any.
      const int c = std::clamp(bound_of(u), 0, g.width() - 1), r = std::clamp(bound_of(v), 0, g.height() - 1);
      const Plasma* d = space->details[size_t(c) + size_t(r) * size_t(g.width())].get();
      if (d)
        return d->interpolate((u - float(c)) * float(d->width()), (v - float(r)) * float(d->height()), 0);
    }
    return g.planar_height(u, v);
  }
  if (vertex_count() < 3) return float(min[2]);
  const PathPoint *p0 = vertices[0], *p1 = vertices[1], *p2 = vertices[2];
  const double ax = double(p0->x) - p1->x, ay = double(p0->y) - p1->y;
  const double bx = double(p2->x) - p1->x, by = double(p2->y) - p1->y;
  const double dx = double(x) - p1->x, dy = double(y) - p1->y;
  // The floor is the plane through the first three vertices, and n is twice their signed area in
  // plan. With p1 (0,0,0), p0 (10,0,10) and p2 (0,10,20), n is 100 and the height at (5,5) is (10
  // * 50 + 20 * 50) / 100 = 15.
  const double n = ax * by - ay * bx;
  if (n != 0)
    return float(
        p1->z +
        ((double(p0->z) - p1->z) * (dx * by - dy * bx) + (double(p2->z) - p1->z) * (dy * ax - dx * ay)) / n);
  // The three points lie on one line in plan, so no plane follows from them. The height then
  // varies only along p1 to p0, and if those two coincide in plan, p1's height is used to avoid
  // dividing by zero.
  if (ax == 0 && ay == 0) return float(p1->z);
  return float(p1->z + (double(p0->z) - p1->z) * (dx * ax + dy * ay) / (ax * ax + ay * ay));
}

int PathPolygon::normal_at(float normal[3], float x, float y) const {
  const PathSpace* space = owner;
  if (floor_kind == FLOOR_GRID && space && space->grid) {
    float sx = 0, sy = 0;
    space->grid->get_smooth(x / float(space->cell_size_x), y / float(space->cell_size_y), &sx, &sy);
    const float alpha = std::atan(sx / float(space->cell_size_x));
    const float beta = std::atan(sy / float(space->cell_size_y));
    // The two tilts combine into a vector that already has length 1, as sin²(alpha) + cos²(alpha)
    // * (sin²(beta) + cos²(beta)) = 1, so no normalising step follows.
    normal[0] = -std::sin(alpha);
    normal[1] = -std::cos(alpha) * std::sin(beta);
    normal[2] = std::cos(alpha) * std::cos(beta);
    return 1;
  }
  // Straight up is the fallback, kept when there are too few vertices or when the first three are
  // in line and their cross product has no length.
  normal[0] = 0;
  normal[1] = 0;
  normal[2] = 1;
  if (vertex_count() < 3) return 1;
  float p[3][3];
  for (int i = 0; i < 3; ++i) {
    p[i][0] = float(vertices[size_t(i)]->x);
    p[i][1] = float(vertices[size_t(i)]->y);
    p[i][2] = height_at(p[i][0], p[i][1]);
  }
  const float u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
  const float v[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
  // The cross product of two sides from vertex 0 points up for counter-clockwise vertices.
  // Reversing the winding would turn the normal downwards.
  const float c[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  const float len = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
  if (len > 0) {
    for (int i = 0; i < 3; ++i) normal[i] = c[i] / len;
  }
  return 1;
}

// ---- containment and clearance ------------------------------------------------------------------

float PathPolygon::edge_distance_sq(int e, float x, float y) const {
  // Edges are numbered from 1: edge e starts at vertices[e - 1], and the modulo closes the ring.
  // In a polygon of four, edge 4 joins vertices[3] and vertices[0].
  const PathPoint* a = vertices[size_t(e - 1)];
  const PathPoint* b = vertices[size_t(e % vertex_count())];
  return point_segment_distance_sq(float(a->x), float(a->y), float(b->x), float(b->y), x, y);
}

float PathPolygon::min_edge_distance_sq(float x, float y) const {
  // The starting value is also the ceiling of the answer: a polygon without edges, or one farther
  // away than 100000 units, gives 1e10.
  float best = 1e10f;
  for (int e = 1; e <= vertex_count(); ++e) best = std::min(best, edge_distance_sq(e, x, y));
  return best;
}

bool PathPolygon::on_block_border(int e, bool* has_block) const {
  const WalkableBlock* block = physis_sys.block_of(owner);
  *has_block = block != nullptr;
  // Without a block there is no border to excuse a wall, so callers treat the edge as an ordinary
  // wall.
  if (!block) return false;
  const PathPoint* a = vertices[size_t(e - 1)];
  const PathPoint* b = vertices[size_t(e % vertex_count())];
  if (a->x == b->x) {
    // Subtracting the origin brings the block's box into the vertices' coordinates. The match is
    // exact and needs an edge parallel to an axis; an edge a fraction off the border still counts
    // as a wall.
    const float x = float(a->x);
    if (x == block->box[0] - float(block->origin_x) || x == block->box[3] - float(block->origin_x))
      return true;
  }
  if (a->y == b->y) {
    const float y = float(a->y);
    if (y == block->box[1] - float(block->origin_y) || y == block->box[4] - float(block->origin_y))
      return true;
  }
  return false;
}

// Tests run from cheap to costly: state, bounds, edge sides, then clearance. The side test needs a
// convex, counter-clockwise polygon, as a single edge with the point on its outer side rejects it.
bool PathPolygon::contains(float x, float y, float radius, bool include_blocked) {
  if (state == BLOCKED && !include_blocked) return false;
  // The bounds first: they lie in the same cache lines as the state.
  if (x < float(min[0]) || x > float(max[0]) || y < float(min[1]) || y > float(max[1])) return false;
  if (vertex_count() < 3) return false;
  const int n = vertex_count();
  for (int e = 1; e <= n; ++e) {
    if (edge_side(x, y, vertices[size_t(e - 1)], vertices[size_t(e % n)]) > 0) return false;
  }
  if (radius <= 0) return true;
  const float r2 = radius * radius;
  for (int e = 1; e <= n; ++e) {
    // The comparison is strict, so a circle that just touches an edge does not reach it. Only
    // edges within the radius can bring in a wall or a neighbour.
    if (!(edge_distance_sq(e, x, y) < r2)) continue;
    if (is_wall(e)) {
      bool has_block;
      if (!on_block_border(e, &has_block)) return false;
      continue;
    }
    // Each open edge starts a new walk with its own stamp. Marking this polygon first keeps the
    // walk from coming back through it and testing its edges again.
    visit = physis_sys.next_visit_stamp();
    if (!neighbours[size_t(e - 1)]->clear_of_walls(x, y, visit, radius)) return false;
  }
  return true;
}

// Spreads through open edges for as long as they lie within the radius of the point, and fails at
// the first near wall that is not on a block border. The point itself need not be inside this
// polygon.
bool PathPolygon::clear_of_walls(float x, float y, uint64_t stamp, float radius) {
  // A matching stamp means this walk has already been here, so the polygon adds nothing new. This
  // is what ends the recursion where polygons form a ring.
  if (visit == stamp) return true;
  const float r2 = radius * radius;
  const int n = vertex_count();
  for (int e = 1; e <= n; ++e) {
    if (!(edge_distance_sq(e, x, y) < r2)) continue;
    bool ok;
    if (is_wall(e)) {
      bool has_block;
      ok = on_block_border(e, &has_block);
    } else {
      // The mark must be set before descending; otherwise two neighbours sharing a near edge would
      // call each other without end.
      visit = stamp;
      ok = neighbours[size_t(e - 1)]->clear_of_walls(x, y, stamp, radius);
    }
    if (!ok) {
      // A matching stamp reads as clear at the top of this method, so a polygon that failed must
      // not keep it.
      visit = 0;
      return false;
    }
  }
  visit = stamp;
  return true;
}

// ---- move checks ---------------------------------------------------------------------------------

namespace {

// Gives the caller a line to slide along: the wall itself, or a tangent at its end. Only x and y
// are written; the third elements of both arrays stay as they were.
void wall_slide(float from_x, float from_y, float to_x, float to_y, const PathPoint* a, const PathPoint* b,
                float wall_a[3], float wall_b[3]) {
  const double ux = double(b->x) - a->x, uy = double(b->y) - a->y;
  // The end point's projection on the wall, scaled by the wall's length. For a wall from (0,0) to
  // (10,0) and an end point (4,3), h is 40, between 0 and 100, so the point lies beside the wall.
  const double h = (double(to_x) - a->x) * ux + (double(to_y) - a->y) * uy;
  if (h >= 0 && h <= ux * ux + uy * uy) {
    wall_a[0] = float(a->x);
    wall_a[1] = float(a->y);
    wall_b[0] = float(b->x);
    wall_b[1] = float(b->y);
    return;
  }
  // Past the wall's end: slide along the tangent of the corner nearer to the end point.
  const double da =
      (double(to_x) - a->x) * (double(to_x) - a->x) + (double(to_y) - a->y) * (double(to_y) - a->y);
  const double db =
      (double(to_x) - b->x) * (double(to_x) - b->x) + (double(to_y) - b->y) * (double(to_y) - b->y);
  const PathPoint* corner = da < db ? a : b;
  const float dx = float(corner->x) - to_x, dy = float(corner->y) - to_y;
  wall_a[0] = to_x;
  wall_a[1] = to_y;
  // This cross product equals the dot product of the move with the tangent (dy, -dx), so its sign
  // picks the tangent that leads forwards. A move from (0,0) to (4,0) near a corner at (6,1) gives
  // 4, and the line runs from (4,0) to (5,-2).
  if ((to_x - from_x) * dy - (to_y - from_y) * dx >= 0) {
    wall_b[0] = to_x + dy;
    wall_b[1] = to_y - dx;
  } else {
    wall_b[0] = to_x - dy;
    wall_b[1] = to_y + dx;
  }
}

}  // namespace

// Judges the end point only: false means a wall comes closer to it than the radius, with wall_a
// and wall_b holding the line to slide along. It does not test whether the end point lies in this
// polygon.
bool PathPolygon::check_move(float from_x, float from_y, float to_x, float to_y, float wall_a[3],
                             float wall_b[3], float radius, bool include_blocked) {
  if (state == BLOCKED && !include_blocked) return false;
  const int n = vertex_count();
  const float r2 = radius * radius;
  // Squaring loses the sign, so without this test a negative radius would act like a positive one
  // against the polygon's own walls.
  if (radius > 0) {
    for (int e = 1; e <= n; ++e) {
      if (!is_wall(e) || !(edge_distance_sq(e, to_x, to_y) < r2)) continue;
      bool has_block;
      if (on_block_border(e, &has_block)) continue;
      wall_slide(from_x, from_y, to_x, to_y, vertices[size_t(e - 1)], vertices[size_t(e % n)], wall_a,
                 wall_b);
      return false;
    }
  }
  // Neighbours come second, so that a wall of this polygon is reported ahead of one farther on.
  for (int e = 1; e <= n; ++e) {
    if (is_wall(e) || !(edge_distance_sq(e, to_x, to_y) < r2)) continue;
    visit = physis_sys.next_visit_stamp();
    if (!neighbours[size_t(e - 1)]->check_move_next(from_x, from_y, to_x, to_y, wall_a, wall_b, visit,
                                                    radius))
      return false;
  }
  return true;
}

// Follows the same stamp rules as clear_of_walls, but also looks at the direction of the move, so
// a near wall does not always stop it.
bool PathPolygon::check_move_next(float from_x, float from_y, float to_x, float to_y, float wall_a[3],
                                  float wall_b[3], uint64_t stamp, float radius) {
  if (visit == stamp) return true;
  const int n = vertex_count();
  const float r2 = radius * radius;
  for (int e = 1; e <= n; ++e) {
    const PathPoint* a = vertices[size_t(e - 1)];
    const PathPoint* b = vertices[size_t(e % n)];
    // Only edges with the start strictly on their inner side count. Those the move begins on or
    // outside of, such as the edge it came in through, are passed over.
    if (!(edge_side(from_x, from_y, a, b) < 0)) continue;
    if (!(edge_distance_sq(e, to_x, to_y) < r2)) continue;
    if (is_wall(e)) {
      bool has_block;
      if (on_block_border(e, &has_block)) continue;
      // These are written before the wall is known to stop the move, so a call that returns true
      // may still have changed both arrays. Their contents count only after false.
      wall_a[0] = float(a->x);
      wall_a[1] = float(a->y);
      wall_a[2] = float(a->z);
      wall_b[0] = float(b->x);
      wall_b[1] = float(b->y);
      wall_b[2] = float(b->z);
      float d, t, s;
      // t is the crossing's place along the move, so a negative one lies behind the start and the
      // wall is ignored. No upper limit is tested, because the radius can reach a wall that the
      // move itself stops short of.
      if (segments_intersect({from_x, from_y, 0}, {to_x, to_y, 0}, point_of(a), point_of(b), &d, &t, &s) &&
          t >= 0) {
        wall_slide(from_x, from_y, to_x, to_y, a, b, wall_a, wall_b);
        visit = 0;
        return false;
      }
      continue;
    }
    visit = stamp;
    if (!neighbours[size_t(e - 1)]->check_move_next(from_x, from_y, to_x, to_y, wall_a, wall_b, stamp,
                                                    radius)) {
      visit = 0;
      return false;
    }
  }
  visit = stamp;
  return true;
}

// ---- polygon lookups -----------------------------------------------------------------------------

float PathSpace::polygon_height(int n, float x, float y) const {
  // An unknown number gives 0, which a caller cannot tell from a floor at height 0.
  const PathPolygon* p = polygon(n);
  return p ? p->height_at(x, y) : 0.0f;
}

int PathSpace::polygon_at(float x, float y, float radius) {
  if (polygons.empty()) return 0;
  build_box_tree();
  if (nodes.empty()) return 0;
  // The margin of 1 makes up for truncation towards zero: at x = -3.5 the bounds become -4 and -2,
  // which still enclose the point.
  const int32_t lo[2] = {bound_of(x - 1), bound_of(y - 1)}, hi[2] = {bound_of(x + 1), bound_of(y + 1)};
  scratch_.clear();
  collect_2d(lo, hi, scratch_);
  // Candidates are tried from last to first and the first fit wins, so where polygons overlap, the
  // order in which the tree collects them decides the answer. The list is a member shared by the
  // lookups, and each one clears it before use.
  for (size_t i = scratch_.size(); i-- > 0;) {
    if (scratch_[i]->contains(x, y, radius, false)) return scratch_[i]->index;
  }
  return 0;
}

int PathSpace::polygon_at_height(float x, float y, float z, float radius) {
  if (polygons.empty()) return 0;
  build_box_tree();
  if (nodes.empty()) return 0;
  // The box reaches one unit beyond the 16 allowed below, so rounding cannot drop a polygon that
  // the exact height test would accept.
  const int32_t lo[3] = {bound_of(x - 1), bound_of(y - 1), bound_of(z - 16 - 1)};
  const int32_t hi[3] = {bound_of(x + 1), bound_of(y + 1), bound_of(z + 16 + 1)};
  scratch_.clear();
  collect_3d(lo, hi, scratch_);
  for (size_t i = scratch_.size(); i-- > 0;) {
    PathPolygon* p = scratch_[i];
    if (!p->contains(x, y, radius, false)) continue;
    // The height is cut to a whole number first: a floor at 40.9 counts as 40 and accepts z from
    // 24 to 56. The first fit is returned, not the closest floor.
    const float h = float(bound_of(p->height_at(x, y)));
    if (h - 16 <= z && z <= h + 16) return p->index;
  }
  return 0;
}

// Finds the nearest floor on each side of ref: with floors at 10, 40 and 70 and ref 50, below gets
// 40 and above gets 70. A height is written only along with its polygon number, so it must not be
// read while that number is 0.
void PathSpace::floor_at(float x, float y, float ref, float radius, int* above, float* above_height,
                         int* below, float* below_height, bool include_blocked) {
  *above = 0;
  *below = 0;
  if (polygons.empty()) return;
  build_box_tree();
  if (nodes.empty()) return;
  const int32_t lo[2] = {bound_of(x - 1), bound_of(y - 1)}, hi[2] = {bound_of(x + 1), bound_of(y + 1)};
  scratch_.clear();
  collect_2d(lo, hi, scratch_);
  for (size_t i = scratch_.size(); i-- > 0;) {
    PathPolygon* p = scratch_[i];
    if (!p->contains(x, y, radius, include_blocked)) continue;
    const float h = p->height_at(x, y);
    // A floor exactly at ref counts as below. Of two floors at equal height, the one met first is
    // kept.
    if (h <= ref) {
      if (!*below || h > *below_height) {
        *below = p->index;
        *below_height = h;
      }
    } else if (!*above || h < *above_height) {
      *above = p->index;
      *above_height = h;
    }
  }
}

namespace {

// Squared distances between integer points reach 2^65 across the whole coordinate range: taken
// wide and held at the largest 64-bit value.
int64_t saturated(__int128 v) {
  return v > INT64_MAX ? INT64_MAX : int64_t(v);
}

int64_t span_sq(int64_t dx, int64_t dy) {
  return saturated(__int128(dx) * dx + __int128(dy) * dy);
}

int64_t box_distance_sq64(IntPair p, const int32_t min[2], const int32_t max[2]) {
  // Each axis adds only the gap outside the box, and 0 within it. For a box from 0 to 10 each way,
  // the point (13,-4) gives 3 and 4, so 25.
  const int64_t dx = p.x < min[0] ? int64_t(min[0]) - p.x : p.x > max[0] ? int64_t(p.x) - max[0] : 0;
  const int64_t dy = p.y < min[1] ? int64_t(min[1]) - p.y : p.y > max[1] ? int64_t(p.y) - max[1] : 0;
  return span_sq(dx, dy);
}

// Squared distance from p to the segment a-b. Below `limit` it is exact; an answer of `limit` or
// more only says that it is not below (`limit` INT64_MAX: always exact).
int64_t edge_distance_sq64(IntPair p, IntPair a, IntPair b, int64_t limit) {
  const int64_t ux = int64_t(b.x) - a.x, uy = int64_t(b.y) - a.y;
  const int64_t wx = int64_t(p.x) - a.x, wy = int64_t(p.y) - a.y;
  constexpr int64_t SMALL = int64_t(1) << 30;
  if (ux > -SMALL && ux < SMALL && uy > -SMALL && uy < SMALL && wx > -SMALL && wx < SMALL && wy > -SMALL &&
      wy < SMALL) {
    // Every product fits 64 bits here.
    const int64_t h = wx * ux + wy * uy, len = ux * ux + uy * uy;
    // Point a is nearest. An edge of zero length also ends here, since h is then 0, so the
    // division by len below never meets a zero.
    if (h <= 0) return wx * wx + wy * wy;
    if (h >= len) {
      const int64_t vx = wx - ux, vy = wy - uy;
      return vx * vx + vy * vy;
    }
    const int64_t c = wx * uy - wy * ux;
    if (c > -(int64_t(1) << 31) && c < (int64_t(1) << 31)) {
      // The square is exact in 64 bits, where the wide quotient below rounds to the same whole
      // number as this division.
      const uint64_t c2 = uint64_t(c * c);
      // Comparing limit * len with the square answers "not below" without dividing; the product
      // needs 128 bits.
      if (limit != INT64_MAX && (unsigned __int128)(uint64_t)limit * uint64_t(len) <= c2) return limit;
      // The quotient is rounded down. For an edge from (0,0) to (3,4) and the point (4,0), the
      // cross product is 16 and 256 / 25 gives 10.
      return int64_t(c2 / uint64_t(len));
    }
  }
  const __int128 h = __int128(wx) * ux + __int128(wy) * uy, len = __int128(ux) * ux + __int128(uy) * uy;
  if (h <= 0) return span_sq(wx, wy);
  if (h >= len) return span_sq(int64_t(p.x) - b.x, int64_t(p.y) - b.y);
  // The cross product squared passes 128 bits at the far ends of the range.
  const long double c = (long double)(__int128(wx) * uy - __int128(wy) * ux);
  const long double d = c * c / (long double)len;
  // A value past the int64 range must be held here, as converting it would be undefined.
  return d >= (long double)INT64_MAX ? INT64_MAX : int64_t(d);
}

// The squared distance from p to the polygon's edges, exact below `limit` (see above).
int64_t polygon_distance_sq64(const PathPolygon& polygon, IntPair p, int64_t limit) {
  // Measures to the outline, not the area: the centre of a 10 x 10 square gets 25, not 0. A
  // polygon without vertices gives the largest value.
  int64_t best = INT64_MAX;
  const int count = polygon.vertex_count();
  for (int e = 0; e < count; ++e) {
    const PathPoint* a = polygon.vertices[size_t(e)];
    const PathPoint* b = polygon.vertices[size_t(e + 1 == count ? 0 : e + 1)];
    best = std::min(best, edge_distance_sq64(p, a->xy(), b->xy(), std::min(best, limit)));
  }
  return best;
}

}  // namespace

void PathSpace::nearest_in_node(int32_t at, IntPair p, int64_t& best, PathPolygon*& result) const {
  // Depth first, the nearer child box first (the left one on a tie), each box distance taken once.
  struct Visit {
    int32_t node;
    int64_t distance;
  };
  Visit stack[96];
  int depth = 0;
  // A box is never farther away than what it holds, so its distance is a lower limit for
  // everything below that node. This is what allows whole branches to be skipped.
  const PathBoxNode& root = nodes[size_t(at)];
  stack[depth++] = {at, box_distance_sq64(p, root.min, root.max)};
  while (depth) {
    const Visit v = stack[--depth];
    // A polygon holding the point is the answer: a later one would have to be nearer than 0.
    if (result && best == 0) return;
    // The distance was taken when the node was pushed, and best may have shrunk since. Boxes at an
    // equal distance are still opened, but only a strictly nearer polygon replaces the result.
    if (best < v.distance) continue;
    const PathBoxNode& n = nodes[size_t(v.node)];
    if (n.polygon) {
      // Until a first polygon is found, its distance must be exact, because it is accepted
      // whatever it is and becomes the new best.
      const int64_t d = polygon_distance_sq64(*n.polygon, p, result ? best : INT64_MAX);
      if (!result || d < best) {
        result = n.polygon;
        best = d;
      }
    }
    Visit first{-1, 0}, second{-1, 0};
    if (n.left >= 0)
      first = {n.left, box_distance_sq64(p, nodes[size_t(n.left)].min, nodes[size_t(n.left)].max)};
    if (n.right >= 0) {
      second = {n.right, box_distance_sq64(p, nodes[size_t(n.right)].min, nodes[size_t(n.right)].max)};
      if (first.node < 0 || second.distance < first.distance) std::swap(first, second);
    }
    if (depth + 2 > int(sizeof stack / sizeof stack[0])) {
      // A tree deeper than the stack goes on by recursion, in the same order.
      if (first.node >= 0) nearest_in_node(first.node, p, best, result);
      // best and result are passed by reference, so what the first branch finds already prunes
      // this one.
      if (second.node >= 0) nearest_in_node(second.node, p, best, result);
      continue;
    }
    // The farther child goes in first, so that the nearer one is popped next and can lower best
    // before the farther is examined.
    if (second.node >= 0) stack[depth++] = second;
    if (first.node >= 0) stack[depth++] = first;
  }
}

int PathSpace::nearest_polygon(int32_t x, int32_t y) {
  return nearest_within(x, y, INT64_MAX);
}

// The bound is a squared distance: a reach of 100 units is passed as 10000. It is compared with
// box distances, and a result of 0 means that no polygon's box was within it.
int PathSpace::nearest_polygon_within(int32_t x, int32_t y, int32_t bound) {
  return nearest_within(x, y, bound);
}

int PathSpace::nearest_within(int32_t x, int32_t y, int64_t bound) {
  if (polygons.empty()) return 0;
  build_box_tree();
  if (nodes.empty()) return 0;
  int64_t best = bound;
  PathPolygon* result = nullptr;
  nearest_in_node(0, {x, y}, best, result);
  return result ? result->index : 0;
}

// ---- segments ------------------------------------------------------------------------------------

int PathSpace::segment_exit(int* neighbour, IntPair* point, int n, IntPair a, IntPair b) const {
  *neighbour = 0;
  // Returns 1 with the point where a-b leaves the polygon, 0 when the line misses it or b comes
  // before the exit, and 2 when the polygon lies wholly before a or past b. The neighbour may be
  // set with any of these, so the result must be checked first.
  const PathPolygon* p = polygon(n);
  if (!p) return 0;
  float t_in = 1e10f, t_out = -1e10f;
  const int count = p->vertex_count();
  const IntPair dir = b - a;
  for (int e = 1; e <= count; ++e) {
    const IntPair ea = p->vertices[size_t(e - 1)]->xy(), eb = p->vertices[size_t(e % count)]->xy();
    const SegmentCross c = segment_cross_int(a, b, ea, eb);
    if (c.d == 0 || c.s < 0 || c.s > c.d) continue;
    const float tau = float(double(c.t) / double(c.d));
    // For a counter-clockwise polygon a negative cross product means entering: going up through a
    // bottom edge that runs from left to right gives a negative value. Any other crossing is an
    // exit.
    if (dir.cross(eb - ea) < 0) {
      t_in = tau;
    } else {
      t_out = tau;
      if (p->neighbours[size_t(e - 1)]) *neighbour = p->neighbours[size_t(e - 1)]->index;
    }
  }
  // The starting values are reversed on purpose, so a line with no crossing ends here, as does one
  // that only touches a corner.
  if (t_out <= t_in) return 0;
  if (t_out < 0 || t_in > 1) return 2;
  if (t_out > 1) return 0;
  // For a square from 0 to 10, a at (5,5) and b at (25,5), t_out is 0.25 and x is 5 + 20 * 0.25 =
  // 10. The offset is truncated towards zero.
  point->x = a.x + int32_t(float(dir.x) * t_out);
  point->y = a.y + int32_t(float(dir.y) * t_out);
  return 1;
}

// Crossings are judged in plan with the same results as segment_exit. The z returned lies on the
// segment a-b, not on the polygon's floor.
int PathSpace::segment_exit_3d(int* neighbour, FloatPoint* point, int n, const FloatPoint& a,
                               const FloatPoint& b) const {
  *neighbour = 0;
  const PathPolygon* p = polygon(n);
  if (!p) return 0;
  float t_in = 1e10f, t_out = -1e10f;
  const int count = p->vertex_count();
  for (int e = 1; e <= count; ++e) {
    const FloatPoint ea = point_of(p->vertices[size_t(e - 1)]), eb = point_of(p->vertices[size_t(e % count)]);
    float d, t, s;
    if (!segments_intersect(a, b, ea, eb, &d, &t, &s) || s < 0 || s > d) continue;
    const float tau = t / d;
    if ((b.x - a.x) * (eb.y - ea.y) - (b.y - a.y) * (eb.x - ea.x) < 0) {
      t_in = tau;
    } else {
      t_out = tau;
      if (p->neighbours[size_t(e - 1)]) *neighbour = p->neighbours[size_t(e - 1)]->index;
    }
  }
  if (t_out <= t_in) return 0;
  if (t_out < 0 || t_in > 1) return 2;
  if (t_out > 1) return 0;
  point->x = a.x + (b.x - a.x) * t_out;
  point->y = a.y + (b.y - a.y) * t_out;
  point->z = a.z + (b.z - a.z) * t_out;
  return 1;
}

int PathSpace::find_within_steps(int* n, int start, const FloatPoint& point, float radius, int depth,
                                 int max_depth) {
  PathPolygon* p = polygon(start);
  if (!p) return 0;
  // Only polygons reached in exactly max_depth steps are tested, and a walk may turn back on
  // itself. The equality also ends the recursion, so depth must not start above max_depth. With
  // three neighbours each, five steps can mean 243 walks.
  if (depth == max_depth) {
    if (!p->contains(point.x, point.y, radius, false)) return 0;
    *n = start;
    return 1;
  }
  for (PathPolygon* next : p->neighbours) {
    if (next && find_within_steps(n, next->index, point, radius, depth + 1, max_depth)) return 1;
  }
  return 0;
}

void PathSpace::nearest_edge_within_steps(int* n, int start, float x, float y, int depth, int max_depth,
                                          float* best) const {
  const PathPolygon* p = polygon(start);
  if (!p) return;
  const float d = p->min_edge_distance_sq(x, y);
  // The caller sets the starting *best, and *n changes only when an edge is strictly nearer.
  // Polygons are tested at every depth here, and meeting one twice does no harm, since it cannot
  // beat its own distance.
  if (d < *best) {
    *best = d;
    *n = start;
  }
  if (depth >= max_depth) return;
  for (const PathPolygon* next : p->neighbours) {
    if (next) nearest_edge_within_steps(n, next->index, x, y, depth + 1, max_depth, best);
  }
}
