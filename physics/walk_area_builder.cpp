// The walk-area builder: turns closed loops of lines around the walkable ground (and around its
// holes) into linked triangles, then joins neighbouring polygons into larger convex ones. Plain
// C++ only: the sample-data builder compiles it too.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <unordered_map>

#include "physics/path_space.h"
#include "physics/spatial_index.h"

// ---- editing -------------------------------------------------------------------------------------

int PathSpace::add_point(int32_t x, int32_t y, int32_t z) {
  points.push_back({x, y, z});
  return point_count();
}

// Answers the first point within r, not the nearest, and ignores height. The border counts: with r
// 5, an offset of 3 and 4 gives 25 <= 25 and matches. The sums use 64 bits because a difference of
// two int32 values, or its square, may not fit in 32.
int PathSpace::find_point(int32_t x, int32_t y, int32_t r) const {
  for (size_t i = 0; i < points.size(); ++i) {
    const int64_t dx = int64_t(x) - points[i].x, dy = int64_t(y) - points[i].y;
    if (dx * dx + dy * dy <= int64_t(r) * r) return int(i + 1);
  }
  return 0;
}

// Line numbers start at 1; 0 means refused, for equal ends or a point that does not exist. The
// direction matters later, since triangles are built on the left of a source line.
int PathSpace::add_line(std::vector<BuilderLine>& lines, int a, int b) {
  if (a == b || !point(a) || !point(b)) return 0;
  lines.push_back({point(a), point(b)});
  return int(lines.size());
}

int PathSpace::add_source_line(int a, int b) {
  return add_line(source_lines, a, b);
}
int PathSpace::add_assist_line(int a, int b) {
  return add_line(assist_lines, a, b);
}
int PathSpace::add_alternate_line(int a, int b) {
  return add_line(alternate_lines, a, b);
}

int PathSpace::add_outline() {
  outlines.emplace_back();
  return int(outlines.size());
}

int PathSpace::outline_add_point(int n, int32_t x, int32_t y, int32_t z) {
  if (n < 1 || n > int(outlines.size())) return 0;
  Outline& o = outlines[size_t(n - 1)];
  if (o.count >= Outline::MAX_POINTS) return 0;
  o.points[o.count++] = {x, y, z};
  return o.count;
}

// ---- triangulation -------------------------------------------------------------------------------

namespace {

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
  char text[256];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  return text;
}

// A point of the loops, with its neighbours along the loop and along an assist line (0 = none).
struct PointLink {
  PathPoint* point = nullptr;
  int next = 0, prev = 0, assist_next = 0, assist_prev = 0;
};

// An edge whose left side is still to be filled. Edges of the input loops have source set and no
// triangle. An edge left by a triangle is stored against that triangle's own direction, so that
// its left is the far side.
struct FrontEdge {
  int from = 0, to = 0;
  bool source = false;
  int edge = 0;                     // the edge number in the triangle that made it
  PathPolygon* triangle = nullptr;  // that triangle, or none
};

struct Candidate {
  int64_t score;
  int link;
};

constexpr size_t KEPT_CANDIDATES = 32;

// Advancing-front triangulation: run links the input into loops, seeds the front with their edges,
// then takes one edge at a time, finds an apex on its left and puts the triangle's other two sides
// in its place until the front is empty. The log functions are held by reference and must outlive
// the object. An object serves one run, as its members are not reset.
class Triangulator {
 public:
  Triangulator(PathSpace& space, const WalkAreaLog& log, const WalkAreaLog& warn)
      : space_(space), log_(log), warn_(warn) {}

  int run(bool use_alternate);

 private:
  int fail(const std::string& text) {
    if (log_) log_(text);
    if (warn_) warn_(text);
    return 0;
  }
  // Points are told apart by address, not by coordinates. Adding a link can move links_, so a
  // reference from at() must not be held across this call.
  int link_of(PathPoint* p) {
    auto it = by_point_.find(p);
    if (it != by_point_.end()) return it->second;
    links_.push_back({p});
    const int n = int(links_.size()) - 1;
    by_point_[p] = n;
    return n;
  }
  PointLink& at(int n) { return links_[size_t(n)]; }
  IntPair xy(int n) const { return links_[size_t(n)].point->xy(); }
  void fix_edge(int from, int to);
  // The use counts must match front_ exactly, so edges enter and leave through push_front and
  // drop_front. A count of 0 tells acceptable that the point is not on the front.
  void push_front(const FrontEdge& e) {
    front_.push_back(e);
    ++front_uses_[size_t(e.from)];
    ++front_uses_[size_t(e.to)];
  }
  void drop_front(size_t i) {
    --front_uses_[size_t(front_[i].from)];
    --front_uses_[size_t(front_[i].to)];
    front_.erase(front_.begin() + std::ptrdiff_t(i));
  }
  // The position of the front edge from->to, searched from the last, or -1.
  ptrdiff_t find_front(int from, int to) const {
    for (size_t i = front_.size(); i-- > 0;) {
      if (front_[i].from == from && front_[i].to == to) return ptrdiff_t(i);
    }
    return -1;
  }
  bool left_of(int a, int b, int c) const {
    const IntPair pa = xy(a), pb = xy(b), pc = xy(c);
    return (pb - pa).cross(pc - pb) > 0;
  }
  bool crossed(int a, int b, int c);
  // The apex must lie strictly left of the edge, so that the triangle has an area, and must still
  // be on the front. The crossing test comes last because it is the costly one.
  bool acceptable(int a, int b, int c) {
    return c != a && c != b && left_of(a, b, c) && front_uses_[size_t(c)] > 0 && !crossed(a, b, c);
  }

  PathSpace& space_;
  const WalkAreaLog& log_;
  const WalkAreaLog& warn_;
  std::vector<PointLink> links_{PointLink{}};  // numbered from 1
  std::unordered_map<PathPoint*, int> by_point_;
  std::vector<int> loops_;
  std::vector<FrontEdge> front_;
  std::vector<int> front_uses_;  // how many front edges end at each point link
  std::vector<std::pair<int, int>> edges_, assists_;
  SpatialIndex edge_index_, assist_index_;
  std::vector<SpatialKey> found_;
};

// Registers a segment that later triangles may not cross. The grid key is the position in edges_,
// so entries there must not be moved or removed.
void Triangulator::fix_edge(int from, int to) {
  const IntPair a = xy(from), b = xy(to);
  edges_.push_back({from, to});
  edge_index_.insert({int32_t(edges_.size() - 1), 0}, std::min(a.x, b.x), std::min(a.y, b.y),
                     std::max(a.x, b.x), std::max(a.y, b.y));
}

bool Triangulator::crossed(int a, int b, int c) {
  const IntPair pa = xy(a), pb = xy(b), pc = xy(c);
  // Widened by one unit on each side so that segments running along the triangle's border are
  // looked up too.
  const int32_t x1 = std::min({pa.x, pb.x, pc.x}) - 1, y1 = std::min({pa.y, pb.y, pc.y}) - 1;
  const int32_t x2 = std::max({pa.x, pb.x, pc.x}) + 1, y2 = std::max({pa.y, pb.y, pc.y}) + 1;
  for (int list = 0; list < 2; ++list) {
    const auto& segments = list == 0 ? edges_ : assists_;
    // Keys are positions in one of the two lists, so those of the first pass must be gone before
    // the second pass reads any.
    found_.clear();
    (list == 0 ? edge_index_ : assist_index_).query(found_, x1, y1, x2, y2);
    for (const SpatialKey& k : found_) {
      const auto& s = segments[size_t(k.value)];
      if (triangle_crosses_segment(xy(s.first), xy(s.second), pa, pb, pc)) return true;
    }
  }
  return false;
}

int Triangulator::run(bool use_alternate) {
  const std::vector<BuilderLine>& input = use_alternate ? space_.alternate_lines : space_.source_lines;
  const int16_t weight = use_alternate ? 4 : 1;
  if (space_.points.empty() || input.empty()) {
    if (log_) log_("no point or no path line, finished");
    return 1;
  }

  for (const BuilderLine& line : input) {
    if (log_)
      log_(format("Source path line : (%d,%d)-(%d,%d)", line.from->x, line.from->y, line.to->x, line.to->y));
    if (line.from == line.to)
      return fail(format("an zero-length link at (%d,%d)", line.from->x, line.from->y));
    const int from = link_of(line.from), to = link_of(line.to);
    // The first line read of a chain finds its from point unlinked and records it as a start.
    // Lines in mixed order can record one loop twice: 1-2, 3-4, 2-3, 4-1 gives the starts 1 and 3,
    // which merely repeats the check below.
    if (!at(from).next && !at(from).prev) loops_.push_back(from);
    if (at(from).next)
      return fail(format("point at (%d,%d) is linked more than once", line.from->x, line.from->y));
    if (at(to).prev) return fail(format("point at (%d,%d) is linked more than once", line.to->x, line.to->y));
    at(from).next = to;
    at(to).prev = from;
  }

  for (Outline& o : space_.outlines) {
    if (o.count < 3) continue;
    const int first = int(links_.size());
    for (int i = 0; i < o.count; ++i) {
      // Outline points get links of their own, without link_of, so an outline stays a separate
      // loop even where its coordinates equal those of other points.
      links_.push_back({&o.points[i]});
      const int n = int(links_.size()) - 1;
      if (i > 0) {
        at(n - 1).next = n;
        at(n).prev = n - 1;
      }
    }
    const int last = int(links_.size()) - 1;
    at(last).next = first;
    at(first).prev = last;
    loops_.push_back(first);
  }

  for (size_t i = loops_.size(); i-- > 0;) {
    const int start = loops_[i];
    const PointLink& s = at(start);
    if (!s.next && !s.prev) {
      loops_.erase(loops_.begin() + std::ptrdiff_t(i));
      continue;
    }
    if (!s.next || !s.prev)
      return fail(format("point at (%d,%d) is not linked to two other points", s.point->x, s.point->y));
    // A closed loop is back at its start within the number of links, so a longer walk must be
    // caught in a ring that misses the start.
    const size_t limit = links_.size() - 1 + 2;
    size_t steps = 0;
    for (int n = s.next; n != start; n = at(n).next) {
      if (++steps > limit)
        return fail(format("point at (%d,%d) is closed in circular link", s.point->x, s.point->y));
      if (!at(n).next || !at(n).prev)
        return fail(
            format("point at (%d,%d) is not linked to two other points", at(n).point->x, at(n).point->y));
    }
  }

  for (const BuilderLine& line : space_.assist_lines) {
    if (log_)
      log_(format("Assist Line : (%d,%d)-(%d,%d)", line.from->x, line.from->y, line.to->x, line.to->y));
    if (line.from == line.to)
      return fail(format("an zero-length link at (%d,%d)", line.from->x, line.from->y));
    const int from = link_of(line.from), to = link_of(line.to);
    if (at(from).assist_next)
      return fail(format("point at (%d,%d) is linked more than one assist line", line.from->x, line.from->y));
    if (at(to).assist_prev)
      return fail(format("point at (%d,%d) is linked more than one assist line", line.to->x, line.to->y));
    at(from).assist_next = to;
    at(to).assist_prev = from;
  }

  const int old_count = space_.polygon_count();

  // The crossing tests find nearby edges through two grids sized by the longest source link.
  int64_t max_x = 0, max_y = 0, longest = 0;
  for (size_t n = 1; n < links_.size(); ++n) {
    max_x = std::max<int64_t>(max_x, links_[n].point->x);
    max_y = std::max<int64_t>(max_y, links_[n].point->y);
    if (links_[n].next) longest = std::max(longest, (xy(links_[n].next) - xy(int(n))).length_sq());
  }
  // The double square root may be slightly off, so the two loops settle on the largest integer
  // whose square is within longest: 50 gives 7.
  int64_t cell = int64_t(std::sqrt(double(longest)));
  while (cell * cell > longest) --cell;
  while ((cell + 1) * (cell + 1) <= longest) ++cell;
  // A floor of a sixteenth of the extent keeps short links from making a huge grid: over 1600
  // units a cell of 7 becomes 100.
  cell = std::max(cell, std::max(max_x, max_y) / 16);
  if (cell < 1 || max_x + 1 > INT32_MAX || max_y + 1 > INT32_MAX)
    return fail(format("cannot size the edge grid: cell size %lld over %lld x %lld",
                       static_cast<long long>(cell), static_cast<long long>(max_x + 1),
                       static_cast<long long>(max_y + 1)));
  edge_index_.init(int32_t(max_x + 1), int32_t(max_y + 1), int32_t(std::min<int64_t>(cell, INT32_MAX)));
  assist_index_.init(int32_t(max_x + 1), int32_t(max_y + 1), int32_t(std::min<int64_t>(cell, INT32_MAX)));

  front_uses_.assign(links_.size(), 0);
  for (size_t n = 1; n < links_.size(); ++n) {
    // Points of assist lines alone start no edge: they only limit the triangles.
    if (links_[n].next) {
      push_front({int(n), links_[n].next, true, 0, nullptr});
      fix_edge(int(n), links_[n].next);
    }
    if (links_[n].assist_next) {
      const IntPair a = xy(int(n)), b = xy(links_[n].assist_next);
      assists_.push_back({int(n), links_[n].assist_next});
      assist_index_.insert({int32_t(assists_.size() - 1), 0}, std::min(a.x, b.x), std::min(a.y, b.y),
                           std::max(a.x, b.x), std::max(a.y, b.y));
    }
  }

  std::vector<Candidate> kept;
  while (!front_.empty()) {
    const FrontEdge e = front_.back();
    drop_front(front_.size() - 1);
    const int a = e.from, b = e.to;
    const IntPair pa = xy(a), pb = xy(b);

    // The nearest points on the open side, lowest score first.
    kept.clear();
    // Keeps up to 32 candidates in ascending score, so the crossing test runs on near points
    // first. An equal score goes behind the earlier ones, so ties fall to the lower link number:
    // with 5, 9, 12 kept, a second 9 goes before the 12.
    for (size_t c = 1; c < links_.size(); ++c) {
      if (!left_of(a, b, int(c))) continue;
      const int64_t score = segment_distance_sq_int(xy(int(c)), pa, pb);
      if (kept.size() == KEPT_CANDIDATES && score >= kept.back().score) continue;
      auto pos = std::upper_bound(kept.begin(), kept.end(), score,
                                  [](int64_t s, const Candidate& k) { return s < k.score; });
      kept.insert(pos, {score, int(c)});
      if (kept.size() > KEPT_CANDIDATES) kept.pop_back();
    }
    int apex = 0;
    for (const Candidate& k : kept) {
      if (acceptable(a, b, k.link)) {
        apex = k.link;
        break;
      }
    }
    // None of the kept points would do, so the whole set is tried. The score comparison spares the
    // crossing test for points no nearer than the best found so far.
    if (!apex) {
      int64_t best = 0;
      for (size_t c = 1; c < links_.size(); ++c) {
        if (!left_of(a, b, int(c))) continue;
        const int64_t score = segment_distance_sq_int(xy(int(c)), pa, pb);
        if (apex && score >= best) continue;
        if (acceptable(a, b, int(c))) {
          apex = int(c);
          best = score;
        }
      }
    }
    if (!apex) return fail(format("cannot form triangle on edge (%d,%d)-(%d,%d)", pa.x, pa.y, pb.x, pb.y));
    const IntPair pc = xy(apex);
    if (log_)
      log_(format("resolving line : (%d,%d)-(%d,%d), result : (%d,%d)", pa.x, pa.y, pb.x, pb.y, pc.x, pc.y));

    auto t = std::make_unique<PathPolygon>();
    PathPoint* corners[3] = {at(a).point, at(b).point, at(apex).point};
    t->set_vertices(corners, 3, weight);
    t->index = space_.polygon_count() + 1;
    t->owner = &space_;
    t->floor_kind = PathPolygon::FLOOR_GRID;
    PathPolygon* tri = t.get();
    space_.polygons.push_back(std::move(t));

    if (!e.source) {
      fix_edge(a, b);
      if (e.triangle) tri->link(1, e.triangle, e.edge);
    }
    // Edge 2, b->apex, and edge 3, apex->a: close an open front edge or open a new one.
    const int sides[2][2] = {{b, apex}, {apex, a}};
    for (int k = 0; k < 2; ++k) {
      const int from = sides[k][0], to = sides[k][1];
      // An open edge in the same direction has its left side filled by this triangle, so it leaves
      // the front. Otherwise the side is pushed reversed, to face the ground beyond.
      const ptrdiff_t found = find_front(from, to);
      if (found >= 0) {
        const FrontEdge& f = front_[size_t(found)];
        if (f.triangle) tri->link(k + 2, f.triangle, f.edge);
        drop_front(size_t(found));
      } else {
        push_front({to, from, false, k + 2, tri});
      }
      // Loop edges were fixed when the front was seeded. Other sides are fixed now, so that later
      // triangles cannot cross them.
      const bool on_loop = k == 0 ? at(b).next == apex : at(a).prev == apex;
      if (!on_loop) fix_edge(from, to);
    }
  }

  if (old_count > 0) space_.link_shared_edges(old_count);
  if (log_)
    log_(format("Normal finish, %d points, %d path lines, result in %d triangles", space_.point_count(),
                int(input.size()), space_.polygon_count() - old_count));
  return 1;
}

}  // namespace

int PathSpace::triangulate(bool use_alternate_lines, const WalkAreaLog& log, const WalkAreaLog& warn) {
  release_box_tree();
  Triangulator t(*this, log, warn);
  return t.run(use_alternate_lines);
}

// Joins polygons numbered above old_count to the older ones. Edges match when they hold the same
// point records in opposite directions; equal coordinates in separate records do not join. An edge
// that already has a neighbour is left alone.
void PathSpace::link_shared_edges(int old_count) {
  for (int i = old_count + 1; i <= polygon_count(); ++i) {
    PathPolygon* p = polygon(i);
    const int n = p->vertex_count();
    for (int e = 1; e <= n; ++e) {
      if (p->neighbour(e)) continue;
      const PathPoint* a = p->vertex(e);
      const PathPoint* b = p->vertex(e % n + 1);
      for (int j = 1; j <= old_count && !p->neighbour(e); ++j) {
        PathPolygon* q = polygon(j);
        const int m = q->vertex_count();
        for (int f = 1; f <= m; ++f) {
          if (!q->neighbour(f) && q->vertex(f) == b && q->vertex(f % m + 1) == a) {
            p->link(e, q, f);
            break;
          }
        }
      }
    }
  }
}

// ---- merging -------------------------------------------------------------------------------------

namespace {

constexpr int MAX_MERGED_VERTICES = 32;

// The unit normal of a polygon's plane from its shared edge (start s, direction d) and the first
// other vertex that makes a usable cross product.
bool plane_normal(const PathPolygon& p, const PathPoint* s, const PathPoint* end, float out[3]) {
  const float d[3] = {float(end->x - s->x), float(end->y - s->y), float(end->z - s->z)};
  for (const PathPoint* v : p.vertices) {
    if (v == s || v == end) continue;
    const float w[3] = {float(s->x - v->x), float(s->y - v->y), float(s->z - v->z)};
    const float c[3] = {w[1] * d[2] - w[2] * d[1], w[2] * d[0] - w[0] * d[2], w[0] * d[1] - w[1] * d[0]};
    if (std::fabs(c[0]) >= 0.00001f || std::fabs(c[1]) >= 0.00001f || std::fabs(c[2]) >= 0.00001f) {
      const float len = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
      for (int i = 0; i < 3; ++i) out[i] = c[i] / len;
      return true;
    }
  }
  return false;
}

int64_t turn(const PathPoint* a, const PathPoint* b, const PathPoint* c) {
  return (b->xy() - a->xy()).cross(c->xy() - b->xy());
}

}  // namespace

// Answers 1 if at least one pair was joined. A joined polygon is appended to the list the outer
// loop is still walking, so it gets its own turn and can grow further. Retired polygons stay in
// place with index 0 until the end, so comparing pointers with them remains valid.
int PathSpace::merge_polygons(bool check_planes) {
  release_box_tree();
  if (polygons.empty()) return 0;
  bool merged = false;
  for (size_t i = 0; i < polygons.size(); ++i) {
    PathPolygon* p = polygons[i].get();
    if (p->index == 0) continue;
    const int n = p->vertex_count();
    // Takes positions below 0 or beyond n and wraps them. It counts from 0 while edges count from
    // 1, so edge e runs from pv(e - 1) to pv(e).
    auto pv = [&](int k) { return p->vertices[size_t(((k % n) + n) % n)]; };
    for (int e = 1; e <= n; ++e) {
      PathPolygon* g = p->neighbour(e);
      if (!g || g->index == 0) continue;
      const int k = g->edge_to(p);
      if (!k) continue;
      const int m = g->vertex_count();
      auto gv = [&](int j) { return g->vertices[size_t(((j % m) + m) % m)]; };
      // The two ends of the shared edge are counted once, hence n + m - 2: two triangles give 4
      // vertices.
      if (n + m - 2 > MAX_MERGED_VERTICES || p->weight != g->weight || p->floor_kind != g->floor_kind)
        continue;
      if (gv(k - 1) != pv(e) || gv(k) != pv(e - 1)) continue;
      // Joining changes the corners at the two ends of the shared edge and no others, so if both
      // polygons were convex, testing these two is enough. A straight corner, with turn 0, is
      // refused as well.
      if (turn(pv(e - 2), pv(e - 1), gv(k + 1)) <= 0 || turn(gv(k - 2), gv(k - 1), pv(e + 1)) <= 0) continue;
      if (check_planes) {
        float np[3], ng[3];
        // If either normal cannot be found, the comparison is skipped and the pair may still be
        // joined.
        const bool hp = plane_normal(*p, pv(e - 1), pv(e), np), hg = plane_normal(*g, gv(k - 1), gv(k), ng);
        // Each normal is taken from the polygon's own edge and inner vertex: both point up.
        if (hp && hg) {
          if (std::fabs(np[0] - ng[0]) > 0.01f || std::fabs(np[1] - ng[1]) > 0.01f ||
              std::fabs(np[2] - ng[2]) > 0.01f)
            continue;
        }
      }

      auto joined = std::make_unique<PathPolygon>();
      std::vector<PathPoint*> list;
      std::vector<PathPolygon*> across;
      // All of p from the end of the shared edge round to its start, then the vertices of g off
      // that edge. With p = A,B,C, e = 2 and g = C,B,D, k = 1, the list is C,A,B,D. The neighbours
      // follow in step: edges 3 and 1 of p, then 2 and 3 of g, matching C-A, A-B, B-D and D-C.
      for (int j = 0; j < n; ++j) list.push_back(pv(e + j));
      for (int j = 1; j <= m - 2; ++j) list.push_back(gv(k + j));
      for (int j = 1; j <= n - 1; ++j) across.push_back(p->neighbour((e - 1 + j) % n + 1));
      for (int j = 1; j <= m - 1; ++j) across.push_back(g->neighbour((k - 1 + j) % m + 1));
      joined->set_vertices(list.data(), int(list.size()), p->weight);
      joined->floor_kind = p->floor_kind;
      joined->owner = this;
      joined->index = int32_t(polygons.size() + 1);
      PathPolygon* j = joined.get();
      for (size_t s = 0; s < across.size(); ++s) j->neighbours[s] = across[s];
      // Everyone that pointed at p or g now points at the new polygon.
      for (auto& other : polygons) {
        if (other->index == 0 || other.get() == p || other.get() == g) continue;
        for (PathPolygon*& link : other->neighbours) {
          if (link == p || link == g) link = j;
        }
      }
      // p and g may have met along more than one edge; a link kept to either would lead to a
      // retired polygon.
      for (PathPolygon*& link : j->neighbours) {
        if (link == p || link == g) link = nullptr;
      }
      p->vertices.clear();
      p->neighbours.clear();
      g->vertices.clear();
      g->neighbours.clear();
      p->index = 0;
      g->index = 0;
      polygons.push_back(std::move(joined));
      merged = true;
      // The vertices and neighbours of p are gone and pv would index into them, so the edge loop
      // has to end here.
      break;
    }
  }
  if (!merged) return 0;
  // Dense numbers from 1; the links are pointers and stay as they are.
  std::vector<std::unique_ptr<PathPolygon>> live;
  // List order is kept, so joined polygons come after the untouched ones. The retired ones are
  // freed when live replaces the list.
  for (auto& p : polygons) {
    if (p->index == 0) continue;
    p->index = int32_t(live.size() + 1);
    live.push_back(std::move(p));
  }
  polygons = std::move(live);
  return 1;
}
