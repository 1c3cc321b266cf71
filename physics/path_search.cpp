// The path search over a walk area: a best-first search from polygon to polygon through the shared
// edges (portals), the way to the point of closest approach when the destination cannot be
// reached, and the smoothing that pulls the path tight around corners inside a clearance and a band.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "physics/path_space.h"
#include "physics/waypoint_list.h"

namespace {

// A float position truncated toward zero, held to where differences of two stay in 31 bits.
int32_t truncated(float v) {
  if (!(v > -1.0e9f)) return v != v ? 0 : -1000000000;
  if (!(v < 1.0e9f)) return 1000000000;
  return int32_t(v);
}

// The integer ground distance of two points: the floor of the square root, as Misc::isqrt gives
// it, from the float root corrected by one either way (the bitwise root is the search's hot spot).
// Along an axis the root is the other distance itself; below 2^44 the single-precision root is
// within 0.4 of the true one, which the correction makes exact.
int64_t ground_distance(int64_t ax, int64_t ay, int64_t bx, int64_t by) {
  const int64_t dx = bx - ax, dy = by - ay;
  if (dx > -2147483647 && dx < 2147483647 && dy > -2147483647 && dy < 2147483647) {
    if (dx == 0) return dy < 0 ? -dy : dy;
    if (dy == 0) return dx < 0 ? -dx : dx;
    const int64_t n = dx * dx + dy * dy;
    int64_t r = n < (int64_t(1) << 44) ? int64_t(__builtin_sqrtf(float(n))) : int64_t(std::sqrt(double(n)));
    if (r * r > n) --r;
    if ((r + 1) * (r + 1) <= n) ++r;
    return r;
  }
  return int64_t(std::sqrt(double(dx) * double(dx) + double(dy) * double(dy)));
}

// The larger of the two axis distances of two points, or 0 where ground_distance leaves the exact
// root: never more than ground_distance.
int64_t axis_distance(int64_t ax, int64_t ay, int64_t bx, int64_t by) {
  const int64_t dx = bx - ax, dy = by - ay;
  if (!(dx > -2147483647 && dx < 2147483647 && dy > -2147483647 && dy < 2147483647)) return 0;
  return std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
}

// delta × s / d rounded to nearest (halves away from zero), for 0 <= s <= d and d > 0.
int32_t scale_rounded(int32_t delta, int64_t s, int64_t d) {
  const __int128 m = __int128(delta < 0 ? -int64_t(delta) : int64_t(delta)) * s;
  const int64_t q = int64_t((m + d / 2) / d);
  return int32_t(delta < 0 ? -q : q);
}

// ---- search bookkeeping ------------------------------------------------------------------------------

// Taking the polygon into the search with the given stamp.
void begin_search(PathPolygon* p, uint32_t stamp, PathPolygon* parent) {
  PathSearchNode& n = p->search;
  n.stamp = stamp;
  n.parent = parent;
  n.child_count = 0;
  n.heap_slot = PathSearchNode::NONE;
  // What expanding it reads later: its neighbour list.
  __builtin_prefetch(p->neighbours.data());
  if (parent) ++parent->search.child_count;
}

void set_parent(PathPolygon* p, PathPolygon* parent) {
  PathSearchNode& n = p->search;
  if (n.parent) --n.parent->search.child_count;
  n.parent = parent;
  ++parent->search.child_count;
}

// Fetches the first cache line of a polygon's neighbours together rather than one miss after another.
void prefetch_neighbours(const PathPolygon* p) {
  for (const PathPolygon* d : p->neighbours) {
    if (d) __builtin_prefetch(d);
  }
}

// The bounds test that PathPolygon::contains begins with, without the call.
bool within_bounds(const PathPolygon* p, float x, float y) {
  return !(x < float(p->min[0]) || x > float(p->max[0]) || y < float(p->min[1]) || y > float(p->max[1]));
}

// The polygon-size bonus of the priority: on scene walk areas large polygons are preferred.
int64_t size_bonus(const PathPolygon* p, int flag) {
  if (flag == 0) return 0;
  return 4 * int64_t(flag) * ((int64_t(p->max[0]) - p->min[0]) + (int64_t(p->max[1]) - p->min[1]));
}

// The open list's order: the smaller largest weight first, then the smaller priority; an entry
// sorts before the ones it equals.
bool sorts_before(const PathPolygon* x, const PathPolygon* y) {
  if (x->search.largest_weight != y->search.largest_weight)
    return x->search.largest_weight < y->search.largest_weight;
  return x->search.f <= y->search.f;
}

// The open list in sorts_before order, a new entry ahead of those it equals. The ordered part is a
// binary heap that breaks ties on the entry order, the later entry first, so that it pops in the
// list's order. Ahead of it sit the few entries an improvement put out of order: one as good as
// the head goes to the head whatever its weight, and any other goes after the head even when it
// sorts before it.
class OpenList {
 public:
  static constexpr int32_t NONE = PathSearchNode::NONE, IN_FRONT = PathSearchNode::IN_FRONT;

  OpenList(std::vector<PathOpenEntry>& heap, std::vector<PathPolygon*>& front) : heap_(heap), front_(front) {
    heap_.clear();
    front_.clear();
  }
  bool empty() const { return heap_.empty() && front_.empty(); }
  PathPolygon* head() const { return front_.empty() ? heap_[0].polygon : front_[0]; }

  // Puts p in front of the first entry from position `from` on that it sorts before.
  void insert(PathPolygon* p, size_t from = 0) {
    for (size_t i = from; i < front_.size(); ++i) {
      if (!sorts_before(p, front_[i])) continue;
      p->search.heap_slot = IN_FRONT;
      front_.insert(front_.begin() + std::ptrdiff_t(i), p);
      return;
    }
    push(p);
  }

  PathPolygon* pop() {
    PathPolygon* p;
    if (!front_.empty()) {
      p = front_[0];
      front_.erase(front_.begin());
    } else {
      p = heap_[0].polygon;
      remove_slot(0);
    }
    p->search.heap_slot = NONE;
    settle();
    return p;
  }

  void remove(PathPolygon* p) {
    if (p->search.heap_slot == IN_FRONT)
      front_.erase(std::find(front_.begin(), front_.end(), p));
    else
      remove_slot(size_t(p->search.heap_slot));
    p->search.heap_slot = NONE;
  }

  // An improved entry back in: at the head when its priority is at or below the head's, else at
  // its place after the head.
  void reinsert(PathPolygon* p) {
    if (empty() || p->search.f <= head()->search.f) {
      p->search.heap_slot = IN_FRONT;
      front_.insert(front_.begin(), p);
    } else if (!front_.empty()) {
      insert(p, 1);
    } else if (!sorts_before(p, heap_[0].polygon)) {
      push(p);
    } else {
      PathPolygon* h = heap_[0].polygon;
      remove_slot(0);
      h->search.heap_slot = IN_FRONT;
      front_.push_back(h);
      push(p);
    }
    settle();
  }

  // A heap entry's copy of the priority after its polygon's changed in place (the heap is not
  // reordered: it reads the new priority where it meets the entry).
  void refresh(const PathPolygon* p) {
    if (p->search.heap_slot < 0) return;
    unsigned __int128& key = heap_[size_t(p->search.heap_slot)].key;
    key = key_of(p->search, uint32_t(key));
  }

  // Calls f for every entry in list order; the heap is spent.
  template <class F>
  void drain_in_order(F f) {
    for (PathPolygon* p : front_) f(p);
    std::sort(heap_.begin(), heap_.end(), heap_before);
    for (const PathOpenEntry& e : heap_) f(e.polygon);
  }

 private:
  static bool heap_before(const PathOpenEntry& a, const PathOpenEntry& b) { return a.key < b.key; }
  // The largest weight is never negative; the priority's sign bit is flipped to order it unsigned;
  // `later_first` is the complement of the entry's number, so that the later entry goes first.
  static unsigned __int128 key_of(const PathSearchNode& n, uint32_t later_first) {
    const uint64_t f = uint64_t(n.f) ^ (uint64_t(1) << 63);
    return (unsigned __int128)(uint16_t(n.largest_weight)) << 96 | (unsigned __int128)(f) << 32 | later_first;
  }
  // The last entry ahead of the heap joins it while it still sorts before the heap's head.
  void settle() {
    while (!front_.empty() && (heap_.empty() || sorts_before(front_.back(), heap_[0].polygon))) {
      PathPolygon* p = front_.back();
      front_.pop_back();
      push(p);
    }
  }
  void place(size_t i, const PathOpenEntry& e) {
    heap_[i] = e;
    e.polygon->search.heap_slot = int32_t(i);
  }
  void push(PathPolygon* p) {
    PathSearchNode& n = p->search;
    heap_.emplace_back();
    up(heap_.size() - 1, PathOpenEntry{key_of(n, ~++order_), p});
  }
  void remove_slot(size_t i) {
    const PathOpenEntry last = heap_.back();
    heap_.pop_back();
    if (i == heap_.size()) return;
    if (i > 0 && heap_before(last, heap_[(i - 1) / 2]))
      up(i, last);
    else
      down(i, last);
  }
  void up(size_t i, const PathOpenEntry& e) {
    while (i > 0) {
      const size_t parent = (i - 1) / 2;
      if (!heap_before(e, heap_[parent])) break;
      place(i, heap_[parent]);
      i = parent;
    }
    place(i, e);
  }
  void down(size_t i, const PathOpenEntry& e) {
    const size_t n = heap_.size();
    for (;;) {
      size_t c = 2 * i + 1;
      if (c >= n) break;
      if (c + 1 < n && heap_before(heap_[c + 1], heap_[c])) ++c;
      if (!heap_before(heap_[c], e)) break;
      place(i, heap_[c]);
      i = c;
    }
    place(i, e);
  }

  std::vector<PathOpenEntry>& heap_;
  std::vector<PathPolygon*>& front_;
  uint32_t order_ = 0;
};

// Brings the costs of every descendant of p in line with p's; no list changes. The children of a
// polygon are its neighbours that this search reached from it; a child's estimate stays, so its
// priority moves with its cost.
void propagate_costs(PathPolygon* p, uint32_t stamp, std::vector<PathPolygon*>& stack, OpenList& open) {
  stack.clear();
  stack.push_back(p);
  while (!stack.empty()) {
    PathPolygon* d = stack.back();
    stack.pop_back();
    const PathSearchNode& dn = d->search;
    if (dn.child_count == 0) continue;
    for (PathPolygon* c : d->neighbours) {
      if (!c || c->search.stamp != stamp || c->search.parent != d) continue;
      PathSearchNode& cn = c->search;
      const int64_t g = dn.g + ground_distance(d->centre[0], d->centre[1], c->centre[0], c->centre[1]);
      cn.f += g - cn.g;
      cn.g = g;
      cn.largest_weight = std::max(c->weight, dn.largest_weight);
      open.refresh(c);
      stack.push_back(c);
    }
  }
}

void add_portal(WaypointList& list, const PathPolygon* p, int e) {
  const PathPoint* a = p->vertex(e);
  const PathPoint* b = p->vertex(e % p->vertex_count() + 1);
  list.add_point(a->x, a->y, a->z, b->x, b->y, b->z);
}

// ---- smoothing ---------------------------------------------------------------------------------------

struct Vec {
  double x = 0, y = 0;
  Vec operator+(const Vec& o) const { return {x + o.x, y + o.y}; }
  Vec operator-(const Vec& o) const { return {x - o.x, y - o.y}; }
  Vec operator*(double k) const { return {x * k, y * k}; }
};

double cross(const Vec& u, const Vec& v) {
  return u.x * v.y - u.y * v.x;
}

double length(const Vec& v) {
  return std::sqrt(v.x * v.x + v.y * v.y);
}

// Moves both portal ends toward each other by the radius; false (and nothing moved) when the
// portal is not longer than twice the radius.
bool narrow_portal(Vec& l, Vec& r, double radius) {
  const Vec u = r - l;
  const double c = u.x * u.x + u.y * u.y;
  if (4 * radius * radius >= c) return false;
  // No clearance moves neither end: the root is left out where it could only give a factor of 0.
  const double k = radius == 0 && c <= std::numeric_limits<double>::max() ? 0.0 : radius / std::sqrt(c);
  l = l + u * k;
  r = r - u * k;
  return true;
}

// The crossing of the line p1->p2 with the line p3->p4 as segments_intersect gives it: d >= 0, the
// crossing at t/d along p1->p2 and s/d along p3->p4; false when they are parallel.
bool line_cross(const Vec& p1, const Vec& p2, const Vec& p3, const Vec& p4, double* d, double* t, double* s) {
  double dd = (p2.y - p1.y) * (p4.x - p3.x) - (p2.x - p1.x) * (p4.y - p3.y);
  double tt = (p4.x - p3.x) * (p3.y - p1.y) - (p4.y - p3.y) * (p3.x - p1.x);
  double ss = (p2.x - p1.x) * (p3.y - p1.y) - (p2.y - p1.y) * (p3.x - p1.x);
  if (dd < 0) dd = -dd, tt = -tt, ss = -ss;
  *d = dd, *t = tt, *s = ss;
  return dd != 0;
}

// Where the line through the origin and `ray` meets the line through l and r, when they cross.
void meet(Vec& out, const Vec& ray, const Vec& l, const Vec& r) {
  double d, t, s;
  if (line_cross({}, ray, l, r, &d, &t, &s)) out = l + (r - l) * (s / d);
}

}  // namespace

// ---- the query -----------------------------------------------------------------------------------

int PathSpace::find_path(float sx, float sy, float sz, float dx, float dy, float dz, WaypointList& list,
                         float radius, int start_polygon, int limit, float lateral_offset, float spread,
                         float reserved) {
  list.clear();
  if (polygons.empty()) return 0;
  PathPolygon* start = polygon(start_polygon);
  if (!start) start = polygon(polygon_at_height(sx, sy, sz, radius));
  if (!start) start = polygon(nearest_polygon(truncated(sx), truncated(sy)));
  if (!start) return 0;
  const int32_t ix = truncated(dx), iy = truncated(dy), iz = truncated(dz);
  if (search_serial == 0) {
    for (auto& p : polygons) p->search.stamp = 0;
    search_serial = 1;
  }
  const uint32_t stamp = search_serial++;
  list.init(truncated(sx), truncated(sy), truncated(sz), ix, iy, iz);
  const int reached =
      search(start, sx, sy, sz, float(ix), float(iy), float(iz), stamp, list, radius, limit, scene_flag);
  if (reached) list.set_point(ix, iy, iz);
  smooth_path(list, radius, lateral_offset, spread, reserved);
  return reached && float(ix) == dx && float(iy) == dy ? 1 : 0;
}

int PathSpace::may_reach(int start_polygon, float dx, float dy) {
  const PathPolygon* start = polygon(start_polygon);
  if (!start || start->group < 0) return 1;
  build_box_tree();
  if (nodes.empty()) return 1;
  const int32_t lo[2] = {truncated(dx) - 1, truncated(dy) - 1},
                hi[2] = {truncated(dx) + 1, truncated(dy) + 1};
  scratch_.clear();
  collect_2d(lo, hi, scratch_);
  bool held = false;
  for (PathPolygon* p : scratch_) {
    if (!p->contains(dx, dy, 0, false)) continue;
    if (p->group == start->group || p->group < 0) return 1;
    held = true;
  }
  return held ? 0 : 1;
}

int PathSpace::search(PathPolygon* start, float sx, float sy, float, float dx, float dy, float,
                      uint32_t stamp, WaypointList& list, float radius, int limit, int flag) {
  // Small walkers may pass through narrow polygons; otherwise the radius plays no part here.
  const bool narrow_open = radius < 200.0f;
  if (start->contains(dx, dy, 0, false)) return 1;
  const int32_t start_x = truncated(sx), start_y = truncated(sy);
  const int32_t dest_x = truncated(dx), dest_y = truncated(dy);

  begin_search(start, stamp, nullptr);
  PathSearchNode& sn = start->search;
  sn.g = 0;
  sn.f = ground_distance(start_x, start_y, dest_x, dest_y) - size_bonus(start, flag);
  sn.largest_weight = std::max<int16_t>(start->weight, 0);

  if (open_heap_.capacity() < polygons.size()) open_heap_.reserve(polygons.size());
  OpenList open(open_heap_, open_front_);
  open.insert(start);
  closed_.clear();
  const PathPolygon* fetched = nullptr;  // whose neighbours were last fetched ahead
  while (!open.empty() && limit > 0) {
    --limit;
    PathPolygon* b = open.pop();
    PathSearchNode& bn = b->search;
    if (b != fetched) prefetch_neighbours(b);
    if (within_bounds(b, dx, dy) && b->contains(dx, dy, 0, false)) {
      for (const PathPolygon* c = b; c->search.parent; c = c->search.parent) {
        for (int e = 1; e <= c->vertex_count(); ++e) {
          if (c->neighbour(e) == c->search.parent) add_portal(list, c, e);
        }
      }
      return 1;
    }
    const int64_t from_x = b == start ? start_x : b->centre[0], from_y = b == start ? start_y : b->centre[1];
    for (PathPolygon* d : b->neighbours) {
      if (!d || d == bn.parent || d->state == PathPolygon::BLOCKED) continue;
      if (d->state == PathPolygon::NARROW && !narrow_open) continue;
      PathSearchNode& dn = d->search;
      const int32_t cx = d->centre[0], cy = d->centre[1];
      if (dn.stamp != stamp) {
        begin_search(d, stamp, b);
        dn.g = bn.g + ground_distance(from_x, from_y, cx, cy);
        dn.f = dn.g + ground_distance(dest_x, dest_y, cx, cy) - size_bonus(d, flag);
        dn.largest_weight = std::max(bn.largest_weight, d->weight);
        open.insert(d);
        continue;
      }
      // The estimate is the same either way: at the same weight, a way is better for its cost.
      const int16_t weight = std::max(bn.largest_weight, d->weight);
      if (weight > dn.largest_weight) continue;
      // The larger axis distance is at most the distance: a way that cannot be better even so
      // takes no root.
      if (weight == dn.largest_weight && bn.g + axis_distance(from_x, from_y, cx, cy) >= dn.g) continue;
      const int64_t g = bn.g + ground_distance(from_x, from_y, cx, cy);
      if (weight == dn.largest_weight && g >= dn.g) continue;
      set_parent(d, b);
      dn.f += g - dn.g;
      dn.g = g;
      dn.largest_weight = weight;
      if (dn.heap_slot != PathSearchNode::CLOSED) {
        open.remove(d);
        open.reinsert(d);
      }
      if (dn.child_count > 0) propagate_costs(d, stamp, search_stack_, open);
    }
    bn.heap_slot = PathSearchNode::CLOSED;
    closed_.push_back(b);
    if (!open.empty()) prefetch_neighbours(fetched = open.head());
  }

  // Not reached: the polygon of closest approach, the most recently closed first, then the open ones.
  PathPolygon* best = nullptr;
  int64_t best_key = 0;
  auto consider = [&best, &best_key, flag](PathPolygon* p) {
    const int64_t h = p->search.f - p->search.g + size_bonus(p, flag);
    const int64_t key = p->search.g / 16 + h;
    if (!best || key < best_key) best = p, best_key = key;
  };
  for (size_t k = closed_.size(); k-- > 0;) consider(closed_[k]);
  open.drain_in_order(consider);
  list.set_point(best->centre[0], best->centre[1], int16_t(best->centre[2]));
  // The destination goes to the farthest edge crossing of the ray from the centroid toward it.
  const IntPair centre{best->centre[0], best->centre[1]}, target{dest_x, dest_y};
  int64_t best_t = 0, best_d = 1;
  const int n = best->vertex_count();
  for (int e = 1; e <= n; ++e) {
    const PathPoint* a = best->vertex(e);
    const PathPoint* b = best->vertex(e % n + 1);
    const SegmentCross x = segment_cross_int(centre, target, a->xy(), b->xy());
    if (x.d == 0 || x.s < 0 || x.s > x.d || ratio_compare(x.t, x.d, best_t, best_d) <= 0) continue;
    list.set_point(a->x + scale_rounded(b->x - a->x, x.s, x.d), a->y + scale_rounded(b->y - a->y, x.s, x.d),
                   a->z + scale_rounded(b->z - a->z, x.s, x.d));
    best_t = x.t;
    best_d = x.d;
  }
  for (const PathPolygon* c = best; c->search.parent; c = c->search.parent) {
    const int e = c->edge_to(c->search.parent);
    if (e) add_portal(list, c, e);
  }
  return 0;
}

// ---- smoothing ---------------------------------------------------------------------------------------

void PathSpace::smooth_path(WaypointList& list, float radius, float lateral_offset, float spread, float) {
  const double r = radius, band_offset = 2.5 * double(lateral_offset), band = 2.5 * double(spread);
  const int size = list.size();
  // The waypoints in path order, looked up once.
  thread_local std::vector<Waypoint*> at;
  at.resize(size_t(size) + 1);
  for (int i = 0; i <= size; ++i) at[size_t(i)] = list.point(i);
  for (int i = 1; i < size; ++i) {
    Waypoint& w = *at[size_t(i)];
    const Waypoint& prev = *at[size_t(i - 1)];
    const Vec p{prev.x, prev.y};
    Vec left = Vec{double(w.ax), double(w.ay)} - p, right = Vec{double(w.bx), double(w.by)} - p;
    const Vec left0 = left, right0 = right;
    if (!narrow_portal(left, right, r)) continue;

    // Look ahead along the funnel of the portals to come.
    double frac = 0.5;
    for (int j = i + 1; j <= std::min(i + 8, size); ++j) {
      const Waypoint& q = *at[size_t(j)];
      Vec l = Vec{double(q.ax), double(q.ay)} - p, rt = Vec{double(q.bx), double(q.by)} - p;
      if (!narrow_portal(l, rt, r)) l = rt = (l + rt) * 0.5;
      if (cross(left, rt) > 0) {
        frac = 0;
        break;
      }
      if (cross(l, right) > 0) {
        frac = 1;
        break;
      }
      if (cross(l, left) > 0) {
        if (j != size && band != 0 && band / 2 > length(l - right)) break;
        left = l;
      } else {
        meet(left, left, l, rt);
      }
      if (cross(rt, right) < 0) {
        if (j != size && band != 0 && band / 2 > length(left - rt)) break;
        right = rt;
      } else {
        meet(right, right, l, rt);
      }
    }

    // The band of a walker in a group.
    const double width = length(left - right);
    if (band != 0 && width != 0) {
      const double k = std::clamp(0.5 - band_offset / band, 0.0, 1.0);
      if (width < band)
        frac = k;
      else if (frac == 0)
        frac = k * band / width;
      else if (frac == 0.5)
        frac = std::clamp(-band_offset / band, -0.5, 0.5) * band / width + 0.5;
      else
        frac = 1 - (1 - k) * band / width;
    }

    // The waypoint goes where the line toward the target crosses the whole portal.
    const Vec target = left + (right - left) * frac;
    double d, t, s;
    if (!line_cross({}, target, left0, right0, &d, &t, &s) || !(s >= 0 && s < d)) continue;
    const double u = s / d;
    w.x = float(w.ax + (double(w.bx) - w.ax) * u);
    w.y = float(w.ay + (double(w.by) - w.ay) * u);
    w.z = float(w.az + (double(w.bz) - w.az) * u);
  }

  // Drop waypoints on top of the one before them, and the last one on top of the destination.
  const int last = list.size() - 1;
  for (int i = last; i >= 1; --i) {
    const Waypoint& a = *list.point(i);
    const Waypoint& b = *list.point(i - 1);
    const bool on_previous = std::fabs(a.x - b.x) < 0.5f && std::fabs(a.y - b.y) < 0.5f;
    bool on_destination = false;
    if (i == last) {
      const Waypoint& z = *list.point(list.size());
      on_destination = std::fabs(a.x - z.x) < 0.5f && std::fabs(a.y - z.y) < 0.5f;
    }
    if (on_previous || on_destination) list.remove_point(i);
  }
}
