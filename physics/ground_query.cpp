/*
 * Answers which floor polygon carries a point, how high it is there and which way it faces.
 * floor_search and nearest_floor scan the array of blocks, while track_floor first looks around
 * the polygon a body already has and falls back on those two scans. ground_at runs track_floor and
 * hands its result to ground_at_polygon, so a caller keeps the space and polygon pair between
 * calls as the tracking state. Polygon number 0 stands for none. The x and y of a point are made
 * relative to a block's origin before its path space is asked, but z stays in world units.
 */
#include "physics/ground_query.h"

#include <cmath>
#include <limits>

#include "physics/path_space.h"
#include "physics/physis_sys.h"

namespace {

// A floor record found this far (or farther) from the height asked is doubtful.
constexpr float DOUBTFUL_HEIGHT = 30.0f;
// A surface above the point counts only when nearer than this.
constexpr float STEP_UP = 4.0f;

D3DVECTOR up() {
  return {0.0f, 0.0f, 1.0f};
}

// The comparison is exact, so a matrix that differs from identity by rounding alone takes the
// oriented path in next_polygon_in_box.
bool is_identity(const D3DMATRIX& m) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (m.m[r][c] != (r == c ? 1.0f : 0.0f)) return false;
  return true;
}

// Vectors are rows: row 3 of the matrix holds the translation. No division by w follows, so the
// matrix must be affine.
D3DVECTOR transform(const D3DMATRIX& m, const D3DVECTOR& v) {
  return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + m.m[3][0],
          v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + m.m[3][1],
          v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + m.m[3][2]};
}

float dot3(const D3DVECTOR& a, const D3DVECTOR& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The Z of a vertex for the box test: the polygon's height there for plane floors, else its own.
float vertex_z(const PathPolygon& p, const PathPoint& v) {
  return p.floor_kind == PathPolygon::FLOOR_PLANE ? p.height_at(float(v.x), float(v.y)) : float(v.z);
}

}  // namespace

// The box holds its minimum corner in elements 0 to 2 and its maximum in 3 to 5. For a box from 0
// to 10 on each axis, the point (13, 14, 5) gives 9 + 16 + 0 = 25.
float block_box_distance_sq(float x, float y, float z, const float box[6]) {
  const float p[3] = {x, y, z};
  float sum = 0.0f;
  for (int i = 0; i < 3; ++i) {
    float d = 0.0f;
    if (p[i] < box[i])
      d = box[i] - p[i];
    else if (p[i] > box[i + 3])
      d = p[i] - box[i + 3];
    sum += d * d;
  }
  return sum;
}

// For a tilted normal the sign follows n.z: (0.6, 0, 0.8) gives about 1.33 and a vertical wall
// gives 0. The early return avoids a division by zero.
float slope_value(const D3DVECTOR& n) {
  if (n.x == 0.0f && n.y == 0.0f) return std::numeric_limits<float>::infinity();
  return n.z / std::sqrt(n.x * n.x + n.y * n.y);
}

// The roots stay untouched when the answer is 0, and a double root is written to both. With a
// positive, root1 is the larger: x^2 - 3x + 2 has the discriminant 9 - 8 = 1 and gives 2, then 1.
// With a negative, the order turns round.
int solve_quadratic(float* root1, float* root2, float a, float b, float c) {
  if (a == 0.0f) return 0;
  const float disc = b * b - 4.0f * a * c;
  if (disc < 0.0f) return 0;
  if (disc == 0.0f) {
    *root1 = *root2 = -b / (2.0f * a);
    return 1;
  }
  const float s = std::sqrt(disc);
  *root1 = (-b + s) / (2.0f * a);
  *root2 = (-b - s) / (2.0f * a);
  return 2;
}

// Keeps two candidates over the blocks whose xy range holds the point, the highest floor and the
// lowest surface above, and picks between them after the loop.
bool floor_search(const WalkableBlock* blocks, int count, float x, float y, float z, float r, int selector,
                  const WalkableBlock** out_block, int32_t* out_polygon, bool include_blocked) {
  const WalkableBlock* floor_block = nullptr;
  const WalkableBlock* above_block = nullptr;
  int floor_polygon = 0, above_polygon = 0;
  float floor_height = 0.0f, above_height = 0.0f;
  for (int i = 0; i < count; ++i) {
    const WalkableBlock& b = blocks[i];
    if (!b.contains_xy(x, y)) continue;
    // These two tests save path-space queries: a block whose top is not above the best floor
    // cannot hold a higher one, and a block whose bottom is not below the best surface above
    // cannot hold a lower one.
    if (floor_block && !(b.box[5] > floor_height)) continue;
    if (above_block && !(b.box[2] < above_height)) continue;
    PathSpace* space = b.path_space_for(selector);
    if (!space) continue;
    int above = 0, below = 0;
    float ah = 0.0f, bh = 0.0f;
    space->floor_at(x - b.origin_xf, y - b.origin_yf, z, r, &above, &ah, &below, &bh, include_blocked);
    if (below && (!floor_block || bh > floor_height)) {
      floor_block = &b;
      floor_polygon = below;
      floor_height = bh;
    }
    if (above && (!above_block || ah < above_height)) {
      above_block = &b;
      above_polygon = above;
      above_height = ah;
    }
  }
  // When just one candidate exists it wins at any distance; the 4.0 limit decides only between
  // two. At z = 10 with a floor at 7 and a surface at 12, the gaps are 3 and 2, so the surface
  // above wins. With the floor at 9 its gap of 1 is the smaller, and the floor wins.
  bool take_above = above_block != nullptr;
  if (floor_block && above_block)
    take_above = above_height - z < STEP_UP && z - floor_height > above_height - z;
  if (take_above) {
    *out_block = above_block;
    *out_polygon = above_polygon;
    return true;
  }
  *out_block = floor_block;
  *out_polygon = floor_polygon;
  return floor_block != nullptr;
}

// Works in two stages so that the first block yields a distance by which others can be ruled out.
// Distances to blocks include z, whereas those to polygon edges take x and y alone. The outputs
// are written only on success.
bool nearest_floor(const WalkableBlock* blocks, int count, float x, float y, float z, float /*r*/,
                   int selector, const WalkableBlock** out_block, int32_t* out_polygon,
                   float* out_distance_sq) {
  if (count <= 0) return false;
  int nearest = 0;
  float nearest_d = block_box_distance_sq(x, y, z, blocks[0].box);
  for (int i = 1; i < count; ++i) {
    const float d = block_box_distance_sq(x, y, z, blocks[i].box);
    // The strict comparison lets the first of several equally near blocks win, for instance when
    // the point is inside more than one at distance 0.
    if (d < nearest_d) {
      nearest = i;
      nearest_d = d;
    }
  }
  const WalkableBlock* best_block = nullptr;
  int32_t best_polygon = 0;
  float best = 0.0f;
  {
    const WalkableBlock& b = blocks[nearest];
    PathSpace* space = b.path_space_for(selector);
    const float lx = x - b.origin_xf, ly = y - b.origin_yf;
    const int n = space ? space->nearest_polygon(int32_t(lx), int32_t(ly)) : 0;
    if (n) {
      best_block = &b;
      best_polygon = n;
      best = space->polygon(n)->min_edge_distance_sq(lx, ly);
    }
  }
  for (int i = 0; i < count; ++i) {
    if (i == nearest) continue;
    const WalkableBlock& b = blocks[i];
    // Without a polygon in the nearest block, every other block is searched unbounded.
    if (best_block && block_box_distance_sq(x, y, z, b.box) > best) continue;
    PathSpace* space = b.path_space_for(selector);
    if (!space) continue;
    const float lx = x - b.origin_xf, ly = y - b.origin_yf;
    // The limit is passed as an integer, so 1.0 is added before the fraction is cut off: best =
    // 6.7 gives 7, where plain truncation would give 6 and shut out polygons that are nearer than
    // best. The cap is the largest float below 2^31, since converting a greater value to int32_t
    // is undefined.
    const float bound = best_block ? std::fmin(best + 1.0f, 2147483520.0f) : 2147483520.0f;
    const int n = space->nearest_polygon_within(int32_t(lx), int32_t(ly), int32_t(bound));
    if (!n) continue;
    // The distance is measured again from the untruncated point, so a polygon let in by the
    // widened limit cannot displace a nearer one.
    const float d = space->polygon(n)->min_edge_distance_sq(lx, ly);
    if (!best_block || d < best) {
      best_block = &b;
      best_polygon = n;
      best = d;
    }
  }
  if (!best_block) return false;
  *out_block = best_block;
  *out_polygon = best_polygon;
  *out_distance_sq = best;
  return true;
}

// The caller owns the cursor. It must point into the same blocks array on each call, because
// pointer subtraction turns it back into an index. It keeps the last answer when false is
// returned, so a new walk needs a null block again.
bool next_polygon_in_box(const WalkableBlock* blocks, int count, const float box_min[3],
                         const float box_max[3], const D3DMATRIX* matrix, int selector,
                         const WalkableBlock** cursor_block, int32_t* cursor_polygon, int mode) {
  const bool oriented = matrix && !is_identity(*matrix);
  // The oriented box: three planes through the transformed maximum corner with an allowed range of
  // signed distances each, and a world box around the translation for culling blocks.
  D3DVECTOR normals[3]{};
  float lo[3] = {}, hi[3] = {};
  float cull[6] = {box_min[0], box_min[1], box_min[2], box_max[0], box_max[1], box_max[2]};
  D3DVECTOR corner_max{};
  if (oriented) {
    const D3DMATRIX& m = *matrix;
    const D3DVECTOR mn = transform(m, {box_min[0], box_min[1], box_min[2]});
    corner_max = transform(m, {box_max[0], box_max[1], box_max[2]});
    // Normalizing each matrix row makes the signed distances world lengths. For an unscaled box
    // from 0 to 10 on an axis, d is -10 and the allowed range is -10 to 0, so a vertex at 4
    // measures -6 and passes. The fmin and fmax keep the range in order whichever sign d has.
    for (int a = 0; a < 3; ++a) {
      normals[a] = D3DVECTOR{m.m[a][0], m.m[a][1], m.m[a][2]};
      normalized(normals[a], normals[a]);
      const float d = dot3(mn - corner_max, normals[a]);
      lo[a] = std::fmin(0.0f, d);
      hi[a] = std::fmax(0.0f, d);
    }
    const D3DVECTOR t{m.m[3][0], m.m[3][1], m.m[3][2]};
    const float l1 = std::sqrt(box_min[0] * box_min[0] + box_min[1] * box_min[1] + box_min[2] * box_min[2]);
    const float l2 = std::sqrt(box_max[0] * box_max[0] + box_max[1] * box_max[1] + box_max[2] * box_max[2]);
    const float reach = std::fmax(l1, l2);
    const float c[6] = {t.x - reach, t.y - reach, t.z + box_min[2],
                        t.x + reach, t.y + reach, t.z + box_max[2]};
    for (int i = 0; i < 6; ++i) cull[i] = c[i];
  }
  int first_block = 0;
  int32_t first_polygon = 1;
  if (*cursor_block) {
    first_block = int(*cursor_block - blocks);
    first_polygon = *cursor_polygon + 1;
  }
  // Resetting first_polygon in the loop header covers the continue paths too, so the resume
  // position applies to the cursor's own block and later blocks start at polygon 1.
  for (int i = first_block; i < count; ++i, first_polygon = 1) {
    const WalkableBlock& b = blocks[i];
    if (b.box[0] > cull[3] || b.box[3] < cull[0] || b.box[1] > cull[4] || b.box[4] < cull[1] ||
        b.box[2] > cull[5] || b.box[5] < cull[2])
      continue;
    PathSpace* space = b.path_space_for(selector);
    if (!space) continue;
    for (int32_t n = first_polygon; n <= space->polygon_count(); ++n) {
      const PathPolygon& p = *space->polygon(n);
      // Without the vertex count test an empty polygon would qualify in mode 1, as 0 inside equals
      // 0 vertices.
      if (p.index == 0 || p.vertex_count() == 0) continue;
      int inside = 0;
      for (const PathPoint* v : p.vertices) {
        bool in;
        const float vz = vertex_z(p, *v);
        if (!oriented) {
          const float lx = float(v->x), ly = float(v->y);
          in = lx >= box_min[0] - b.origin_xf && lx <= box_max[0] - b.origin_xf &&
               ly >= box_min[1] - b.origin_yf && ly <= box_max[1] - b.origin_yf && vz >= box_min[2] &&
               vz <= box_max[2];
        } else {
          const D3DVECTOR w{float(v->x) + b.origin_xf, float(v->y) + b.origin_yf, vz};
          in = true;
          for (int a = 0; a < 3 && in; ++a) {
            const float d = dot3(w - corner_max, normals[a]);
            in = d >= lo[a] && d <= hi[a];
          }
        }
        inside += in ? 1 : 0;
      }
      // Only vertices are counted, so a polygon that spans the box with all its vertices outside
      // does not qualify in either mode.
      const bool qualifies = mode == 1 ? inside == p.vertex_count() : inside > 0;
      if (qualifies) {
        *cursor_block = &b;
        *cursor_polygon = n;
        return true;
      }
    }
  }
  return false;
}

// ---- floor tracking ------------------------------------------------------------------------------

bool PhysisSys::track_floor(PathSpace*& space, int32_t& polygon, int selector, float x, float y, float z,
                            float r, float previous_height, int32_t kind) {
  // space and polygon are both the body's last floor and the result. The order is: polygons around
  // the last one, the search over all blocks, the nearest polygon in another block, a doubtful
  // find set aside earlier, and at last none, with both cleared. previous_height and kind matter
  // in the first stage only.
  const WalkableBlock* b0 = nullptr;
  // Remembered here because polygon is set to 0 before the block search needs to know.
  const bool had_polygon = polygon != 0;
  if (space) {
    b0 = block_of(space);
    if (b0) {
      PathSpace* walk = b0->path_space_for(selector);
      const FloatPoint local{x - b0->origin_xf, y - b0->origin_yf, z};
      // The step limit grows from 0 to 3, so the wider search is paid for only when the narrower
      // one finds nothing.
      for (int steps = 0; steps <= 3; ++steps) {
        int found = 0;
        if (!walk->find_within_steps(&found, polygon, local, r, 0, steps)) continue;
        const float h = walk->polygon_height(found, local.x, local.y);
        // A polygon no higher than the last floor, or below z, is accepted at once. Otherwise
        // strict kinds need an upward slope, while for other kinds a selector other than 0 is
        // enough.
        bool take = h - previous_height <= 0.0f || h < z;
        if (!take) {
          float n[3] = {0, 0, 1};
          walk->polygon(found)->normal_at(n, local.x, local.y);
          const float s = slope_value({n[0], n[1], n[2]});
          take = CollisionObject::strict_floor(kind) ? s > 0.0f : (s > 0.0f || selector != 0);
        }
        if (take) {
          space = walk;
          polygon = found;
          return true;
        }
        // A polygon was found but refused: wider limits are not tried, and the block searches take
        // over.
        break;
      }
    }
    polygon = 0;
  }
  // Search all blocks.
  const WalkableBlock* found_block = nullptr;
  int32_t found = 0;
  const WalkableBlock* fallback_block = nullptr;
  int32_t fallback = 0;
  if (floor_search(blocks, block_count, x, y, z, r, selector, &found_block, &found, false)) {
    // The neighbour search has just failed in the body's own block, so a hit there is turned down
    // if the body had a polygon. Otherwise the body could be put straight back on the floor that
    // was refused.
    bool keep = !(found_block == b0 && had_polygon);
    if (keep) {
      PathSpace* s = found_block->path_space_for(selector);
      const float h = s->polygon_height(found, x - found_block->origin_xf, y - found_block->origin_yf);
      // With z = 100 a floor at 60 is 40 away and is set aside. It is used only if the nearest
      // polygon does not turn up in a different block.
      if (std::fabs(h - z) > DOUBTFUL_HEIGHT) {
        fallback_block = found_block;
        fallback = found;
        keep = false;
      }
    }
    if (keep) {
      space = found_block->path_space_for(selector);
      polygon = found;
      return true;
    }
  }
  // The nearest polygon in another block: the one the search found, else the one the body was on
  // (off the walk area of its own block a body has no floor; a body with none takes the nearest).
  const WalkableBlock* b1 = found_block ? found_block : b0;
  const WalkableBlock* near_block = nullptr;
  int32_t near = 0;
  float d = 0.0f;
  if (nearest_floor(blocks, block_count, x, y, z, r, selector, &near_block, &near, &d) && near_block != b1) {
    space = near_block->path_space_for(selector);
    polygon = near;
    return true;
  }
  if (fallback_block) {
    space = fallback_block->path_space_for(selector);
    polygon = fallback;
    return true;
  }
  space = nullptr;
  polygon = 0;
  return false;
}

// Starts with no space, so track_floor skips its neighbour stage and the previous height and kind
// passed here have no effect. It can answer with a polygon beside the point, which is why the
// contains test decides at the end.
bool PhysisSys::is_on_walk_area(float x, float y, float z, int selector) {
  // Rejected first because nearest_floor converts coordinates to int32_t, which is undefined for
  // values that are not finite.
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return false;
  PathSpace* space = nullptr;
  int32_t polygon = 0;
  if (!track_floor(space, polygon, selector, x, y, z, 0.0f, z, 0) || !space) return false;
  const WalkableBlock* b = block_of(space);
  PathPolygon* p = b ? space->polygon(polygon) : nullptr;
  return p && p->contains(x - b->origin_xf, y - b->origin_yf, 0.0f, false);
}

void PhysisSys::ground_at_polygon(D3DVECTOR& normal, float& height, PathSpace* space, int32_t polygon,
                                  float x, float y) const {
  const WalkableBlock* b = space ? block_of(space) : nullptr;
  if (!b || !space->polygon(polygon)) {
    height = 0.0f;
    normal = up();
    return;
  }
  const float lx = x - float(b->origin_x), ly = y - float(b->origin_y);
  height = space->polygon_height(polygon, lx, ly);
  float n[3] = {0, 0, 1};
  // The normal is taken at whole-unit coordinates, the height above at the exact point.
  space->polygon(polygon)->normal_at(n, std::trunc(lx), std::trunc(ly));
  normal = {n[0], n[1], n[2]};
  // A normal that faces upward is replaced by the vertical: (0.6, 0, 0.8) has the slope value 1.33
  // and becomes (0, 0, 1).
  if (slope_value(normal) > 0.0f) normal = up();
}

void PhysisSys::ground_at(D3DVECTOR& normal, float& height, PathSpace*& space, int32_t& polygon, int selector,
                          float x, float y, float z, float r, int32_t kind) {
  // height is read here as the previous height before it is overwritten, so the caller must pass
  // in the body's last height.
  track_floor(space, polygon, selector, x, y, z, r, height, kind);
  if (space && polygon) {
    ground_at_polygon(normal, height, space, polygon, x, y);
  } else {
    space = nullptr;
    polygon = 0;
    height = 0.0f;
    normal = up();
  }
}

// Unlike ground_at_polygon, this keeps the polygon's own normal on slopes and takes it at the
// exact point.
void PhysisSys::normal_at(D3DVECTOR& normal, PathSpace* space, int32_t polygon, float x, float y) const {
  const WalkableBlock* b = space ? block_of(space) : nullptr;
  if (!b || !space->polygon(polygon)) {
    normal = up();
    return;
  }
  float n[3] = {0, 0, 1};
  space->polygon(polygon)->normal_at(n, x - b->origin_xf, y - b->origin_yf);
  normal = {n[0], n[1], n[2]};
}
