// The walk area's model: polygons and their links, connected groups, narrow polygons and the
// bounding-box tree. Plain C++ only: the sample-data builder compiles it too.
#include "physics/path_space.h"

#include <algorithm>
#include <cmath>

// ---- polygons ----------------------------------------------------------------------------------

int PathPolygon::edge_to(const PathPolygon* other) const {
  // The lowest matching edge wins when two polygons share several. Passing null finds the first
  // wall edge, since a wall is an empty slot.
  for (size_t e = 0; e < neighbours.size(); ++e) {
    if (neighbours[e] == other) return int(e + 1);
  }
  return 0;
}

// An edge number out of range leaves both polygons untouched. A null `other` turns edge e into a
// wall, but the former neighbour keeps its own link back.
void PathPolygon::link(int e, PathPolygon* other, int back_edge) {
  if (e < 1 || e > vertex_count()) return;
  neighbours[size_t(e - 1)] = other;
  if (other && back_edge >= 1 && back_edge <= other->vertex_count())
    other->neighbours[size_t(back_edge - 1)] = this;
}

bool PathPolygon::uses_point(const PathPoint* p) const {
  return std::find(vertices.begin(), vertices.end(), p) != vertices.end();
}

// `list` must not point into this polygon's own `vertices`, because it is read again after the
// assignment. Only this side's links are dropped; polygons that linked here still do.
void PathPolygon::set_vertices(PathPoint* const* list, int count, int16_t new_weight) {
  vertices.assign(list, list + count);
  neighbours.assign(size_t(count), nullptr);
  weight = new_weight;
  int64_t sum[3] = {};
  for (int i = 0; i < count; ++i) sum[0] += list[i]->x, sum[1] += list[i]->y, sum[2] += list[i]->z;
  // The sum is 64-bit so large coordinates cannot overflow it. The division truncates towards
  // zero, and with no vertices the divisor 1 gives a centre of 0 while the old bounds stay.
  for (int a = 0; a < 3; ++a) centre[a] = int32_t(sum[a] / std::max(1, count));
  if (count < 1) return;
  min[0] = max[0] = list[0]->x;
  min[1] = max[1] = list[0]->y;
  min[2] = max[2] = list[0]->z;
  for (int i = 1; i < count; ++i) {
    const int32_t v[3] = {list[i]->x, list[i]->y, list[i]->z};
    for (int a = 0; a < 3; ++a) {
      min[a] = std::min(min[a], v[a]);
      max[a] = std::max(max[a], v[a]);
    }
  }
}

bool PathPolygon::is_wall(int e) const {
  const PathPolygon* n = neighbour(e);
  return !n || n->state == BLOCKED;
}

// ---- the walk area -------------------------------------------------------------------------------

PathSpace::~PathSpace() {
  clear();
}

void PathSpace::clear() {
  outlines.clear();
  polygons.clear();
  nodes.clear();
  details.clear();
  grid.reset();
  source_lines.clear();
  assist_lines.clear();
  alternate_lines.clear();
  points.clear();
  names.clear();
  scratch_.clear();
  closed_.clear();
  cell_size_x = cell_size_y = 0;
}

const std::string& PathSpace::polygon_name(const PathPolygon& p) const {
  // Static, so the reference returned for a missing or out-of-range name stays valid.
  static const std::string none;
  return p.name >= 1 && p.name <= names.size() ? names[p.name - 1] : none;
}

void PathSpace::mark_groups() {
  for (auto& p : polygons) {
    // Blocked polygons are skipped below and so keep -1.
    p->group = -1;
    p->next_in_list = nullptr;
  }
  // A chain ends at the sentinel; a polygon whose link is set is in some chain already.
  PathPolygon sentinel;
  int32_t group = 0;
  for (size_t i = polygons.size(); i-- > 0;) {
    PathPolygon* start = polygons[i].get();
    if (start->state == PathPolygon::BLOCKED || start->group != -1) continue;
    start->next_in_list = &sentinel;
    for (PathPolygon* p = start; p != &sentinel; p = p->next_in_list) {
      p->group = group;
      for (PathPolygon* n : p->neighbours) {
        if (n && n->state != PathPolygon::BLOCKED && !n->next_in_list) {
          // Inserting right behind p makes the newest neighbour the next one visited. From A with
          // neighbours B and C the chain grows A-B, then A-C-B, and the outer loop walks on until
          // everything reachable is numbered.
          n->next_in_list = p->next_in_list;
          p->next_in_list = n;
        }
      }
    }
    ++group;
  }
  // The sentinel is a local, so no polygon may keep pointing at it after the return.
  for (auto& p : polygons) {
    if (p->next_in_list == &sentinel) p->next_in_list = nullptr;
  }
}

void PathSpace::mark_narrow() {
  for (auto& p : polygons) {
    if (p->state == PathPolygon::BLOCKED) continue;
    float length = 0;
    int linked = 0;
    const int n = p->vertex_count();
    for (int e = 1; e <= n; ++e) {
      if (!p->neighbour(e)) continue;
      const PathPoint* a = p->vertex(e);
      // The modulo wraps the last edge back to vertex 1: with n = 4, edge 4 ends at 4 % 4 + 1 = 1.
      const PathPoint* b = p->vertex(e % n + 1);
      const int64_t dx = int64_t(b->x) - a->x, dy = int64_t(b->y) - a->y;
      length += std::sqrt(float(dx * dx + dy * dy));
      ++linked;
    }
    // Compares the average without dividing. Two linked edges of 100 and 200 give 340 > 300, so
    // narrow; two of 200 give 340 < 400, so not. Without links both sides are 0 and the state
    // stays.
    if (170.0f * float(linked) > length) p->state = PathPolygon::NARROW;
  }
}

// ---- box tree ------------------------------------------------------------------------------------

namespace {

// The middle of the bounding box, not the vertex average in `centre`.
int32_t centre_of(const PathPolygon* p, int axis) {
  return int32_t((int64_t(p->min[axis]) + p->max[axis]) / 2);
}

}  // namespace

void PathSpace::build_box_tree() {
  // An existing tree is kept even if the polygons have changed; release_box_tree must come first
  // to get a new one.
  if (polygons.empty() || !nodes.empty()) return;
  std::vector<PathPolygon*> list;
  list.reserve(polygons.size());
  for (auto& p : polygons) list.push_back(p.get());
  // A binary tree with one polygon per leaf has 2n - 1 nodes, so this avoids reallocation.
  nodes.reserve(polygons.size() * 2);
  build_box_node(-1, list, 0, list.size());
}

int32_t PathSpace::build_box_node(int32_t parent, std::vector<PathPolygon*>& list, size_t start, size_t end) {
  if (start >= end) return -1;
  const int32_t me = int32_t(nodes.size());
  // Takes the slot before recursing, which puts the root at 0 and a parent ahead of its children.
  // The contents are gathered in a local and stored by index.
  nodes.emplace_back();
  PathBoxNode node;
  node.parent = parent;
  int32_t lo[3], hi[3];
  for (int a = 0; a < 3; ++a) {
    node.min[a] = list[start]->min[a];
    node.max[a] = list[start]->max[a];
    lo[a] = hi[a] = centre_of(list[start], a);
  }
  for (size_t i = start + 1; i < end; ++i) {
    for (int a = 0; a < 3; ++a) {
      node.min[a] = std::min(node.min[a], list[i]->min[a]);
      node.max[a] = std::max(node.max[a], list[i]->max[a]);
      lo[a] = std::min(lo[a], centre_of(list[i], a));
      hi[a] = std::max(hi[a], centre_of(list[i], a));
    }
  }
  int64_t extent[3];
  for (int a = 0; a < 3; ++a) {
    node.centre[a] = int32_t((int64_t(lo[a]) + hi[a]) / 2);
    extent[a] = int64_t(hi[a]) - lo[a];
  }
  node.axis = 0;
  // Splits along the widest spread of centres; x wins ties with both others, and y wins a tie with
  // z.
  if (extent[0] < extent[1] || extent[0] < extent[2]) node.axis = extent[1] < extent[2] ? 2 : 1;
  if (end - start == 1) {
    node.polygon = list[start];
    nodes[size_t(me)] = node;
    return me;
  }
  size_t split;
  if (extent[0] || extent[1] || extent[2]) {
    // Those whose centre lies below the middle of the centre box come first.
    const int axis = node.axis;
    // Twice the middle, compared with twice each centre, so that no half is lost: centres 3 and 4
    // give 7, and the keys 6 - 7 = -1 and 8 - 7 = 1 separate them.
    const int64_t middle2 = int64_t(lo[axis]) + hi[axis];
    size_t i = start, last = end;
    while (i < last) {
      const int64_t key = int64_t(centre_of(list[i], axis)) * 2 - middle2;
      if (key < 0) {
        ++i;
      } else {
        --last;
        // The polygon swapped in from the back is still untested, so i stays put.
        if (i != last) std::swap(list[i], list[last]);
      }
    }
    split = i;
  } else {
    // All centres coincide and no axis can separate them, so the range is halved by count.
    split = (start + end) / 2;
  }
  // A split that leaves one side empty (every centre on one side of the middle cannot happen with
  // a non-zero extent, but keep the recursion finite regardless).
  if (split == start || split == end) split = (start + end) / 2;
  nodes[size_t(me)] = node;
  const int32_t left = build_box_node(me, list, start, split);
  const int32_t right = build_box_node(me, list, split, end);
  // Looked up by index again, since the recursion appends to `nodes`.
  nodes[size_t(me)].left = left;
  nodes[size_t(me)].right = right;
  return me;
}

namespace {

template <int AXES>
void collect(const std::vector<PathBoxNode>& nodes, int32_t at, const int32_t* min, const int32_t* max,
             std::vector<PathPolygon*>& out) {
  const PathBoxNode& n = nodes[size_t(at)];
  // A box that misses on one axis rules out its whole subtree, as a node's box encloses those of
  // its children. With AXES 2 the height is ignored.
  for (int a = 0; a < AXES; ++a) {
    if (n.min[a] > max[a] || n.max[a] < min[a]) return;
  }
  if (n.polygon) out.push_back(n.polygon);
  if (n.left >= 0) collect<AXES>(nodes, n.left, min, max, out);
  if (n.right >= 0) collect<AXES>(nodes, n.right, min, max, out);
}

}  // namespace

void PathSpace::collect_2d(const int32_t min[2], const int32_t max[2], std::vector<PathPolygon*>& out) const {
  // Without a built tree nothing is found. `out` is not emptied first, so results add to what it
  // holds.
  if (!nodes.empty()) collect<2>(nodes, 0, min, max, out);
}

void PathSpace::collect_3d(const int32_t min[3], const int32_t max[3], std::vector<PathPolygon*>& out) const {
  if (!nodes.empty()) collect<3>(nodes, 0, min, max, out);
}
