// 10,000 path queries between random points of the largest walk area of the sample data: the whole
// query (start polygon, portal search, smoothing) against the same queries through Detour on a
// navigation mesh made from the same polygons in the same run (its nearest-polygon lookups, path
// search and string pulling: the same work). Reports the median and 99th percentile per query for
// both, and checks that both answer paths of about the same length. Built without the Detour part
// when Detour is not installed. Run it from anywhere: it reads the sample data folder
// (TESS_DATA_DIR, else "data" beside it).
//
// Then a generated walk area of over 5,000 polygons in one region (walls with gaps, blocks and a
// walled-off island): 10,000 pairs with our query and Detour's taking turns, so that the load of a
// shared machine falls on both alike, and 300 destinations on the island, which no path reaches.
// A brief run (a minimum time under a tenth of a second, as the test run gives) asks 1,000 of each
// kind of query.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_arguments.h"
#include "bench/generated_walk_area.h"
#include "bench/largest_walk_area.h"
#include "bench/query_figures.h"
#include "bench/ratio_reporter.h"
#include "physics/path_space.h"
#include "physics/waypoint_list.h"
#include "tools/build_data/pfd_writer.h"

#ifdef TESS_HAVE_DETOUR
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#endif

namespace {

const int QUERIES = brief_run() ? 1000 : 10000;
constexpr int LIMIT = 100000;  // polygons a search may expand: never reached on the sample areas
constexpr float RADIUS = 30;   // a walker's clearance from the corners
using Clock = std::chrono::steady_clock;

struct Query {
  float sx, sy, sz, dx, dy, dz;
};

struct Bench {
  std::unique_ptr<PathSpace> space;
  std::string file;
  std::vector<Query> queries;
  std::vector<double> our_lengths;   // per query, -1 when the destination was not reached
  std::vector<double> taut_lengths;  // the shortest way through the same portals
  std::vector<double> detour_lengths;
};

Bench* bench = nullptr;

// The walk area of the data folder with the most polygons.
void load_largest(Bench& b) {
  LargestWalkArea largest = load_largest_walk_area();
  b.space = std::move(largest.space);
  b.file = std::move(largest.file);
}

Bench& setup() {
  if (bench) return *bench;
  bench = new Bench();
  load_largest(*bench);
  if (!bench->space || !bench->space->polygon_count()) {
    bench->space.reset();
    return *bench;
  }
  PathSpace& space = *bench->space;
  int32_t lo[2] = {INT32_MAX, INT32_MAX}, hi[2] = {INT32_MIN, INT32_MIN};
  for (const auto& p : space.polygons) {
    for (int a = 0; a < 2; ++a) {
      lo[a] = std::min(lo[a], p->min[a]);
      hi[a] = std::max(hi[a], p->max[a]);
    }
  }
  // Whole-number points spread evenly over the walk area, on its floor.
  std::mt19937 random(1977);
  std::uniform_int_distribution<int32_t> x{lo[0], hi[0]}, y{lo[1], hi[1]};
  auto random_point = [&](float* px, float* py, float* pz) {
    for (;;) {
      *px = float(x(random));
      *py = float(y(random));
      const int n = space.polygon_at(*px, *py, 0);
      if (!n) continue;
      *pz = space.polygon_height(n, *px, *py);
      return;
    }
  };
  for (int i = 0; i < QUERIES; ++i) {
    Query q;
    random_point(&q.sx, &q.sy, &q.sz);
    random_point(&q.dx, &q.dy, &q.dz);
    bench->queries.push_back(q);
  }
  return *bench;
}

// The shortest way from the start to the destination through the portals of a list (the string
// pulled tight with no clearance): it tells the length the search's choice of polygons allows from
// what the smoothing makes of it.
double taut_length(const WaypointList& list) {
  struct P {
    double x, y;
  };
  std::vector<P> left, right;
  for (int i = 0; i <= list.size(); ++i) {
    const Waypoint& w = *list.point(i);
    const bool point = i == 0 || i == list.size();
    left.push_back(point ? P{w.x, w.y} : P{double(w.ax), double(w.ay)});
    right.push_back(point ? P{w.x, w.y} : P{double(w.bx), double(w.by)});
  }
  // > 0 when c lies left of the line a->b.
  auto side = [](P a, P b, P c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); };
  auto same = [](P a, P b) { return a.x == b.x && a.y == b.y; };
  double length = 0;
  P apex = left[0], l = left[0], r = right[0];
  size_t li = 0, ri = 0;
  const size_t n = left.size();
  for (size_t i = 1; i < n; ++i) {
    const P nl = left[i], nr = right[i];
    if (side(apex, r, nr) >= 0) {  // the right end moves in
      if (same(apex, r) || side(apex, l, nr) < 0) {
        r = nr, ri = i;
      } else {  // crosses the left end: it becomes a corner
        length += std::hypot(l.x - apex.x, l.y - apex.y);
        apex = r = l, i = ri = li;
        continue;
      }
    }
    if (side(apex, l, nl) <= 0) {  // the left end moves in
      if (same(apex, l) || side(apex, r, nl) > 0) {
        l = nl, li = i;
      } else {
        length += std::hypot(r.x - apex.x, r.y - apex.y);
        apex = l = r, i = li = ri;
        continue;
      }
    }
  }
  const P end = left[n - 1];
  return length + std::hypot(end.x - apex.x, end.y - apex.y);
}

void report(benchmark::State& state, std::vector<double>& micros, int found) {
  report_query_times(state, micros);
  state.counters["found"] = found;
}

void BM_PathQuery(benchmark::State& state) {
  Bench& b = setup();
  if (!b.space) return state.SkipWithError("no walk area (set TESS_DATA_DIR)");
  PathSpace& space = *b.space;
  WaypointList list;
  std::vector<double> micros;
  int found = 0;
  for (auto _ : state) {
    micros.clear();
    b.our_lengths.clear();
    b.taut_lengths.clear();
    found = 0;
    for (const Query& q : b.queries) {
      const Clock::time_point start = Clock::now();
      const int ok = space.find_path(q.sx, q.sy, q.sz, q.dx, q.dy, q.dz, list, RADIUS,
                                     space.polygon_at(q.sx, q.sy, 0), LIMIT, 0, 0, 0.5f);
      micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
      found += ok;
      b.our_lengths.push_back(ok ? walk_length(list) : -1);
      b.taut_lengths.push_back(ok ? taut_length(list) : -1);
    }
  }
  report(state, micros, found);
  state.counters["polygons"] = space.polygon_count();
  state.SetLabel(b.file);
}
BENCHMARK(BM_PathQuery)->Iterations(3)->Unit(benchmark::kMillisecond);

#ifdef TESS_HAVE_DETOUR

// Detour keeps y up and at most 6 vertices per polygon: ground (x, y) becomes (x, -y) (the mirror
// turns the walk area's counter-clockwise polygons into Detour's winding), height goes to y, and
// larger polygons are cut into fans of at most 6 vertices. Vertices are whole units from the
// walk area's minimum corner; neighbours are found by shared vertex pairs.
struct DetourMesh {
  dtNavMesh* mesh = nullptr;
  dtNavMeshQuery* query = nullptr;
  float origin[3] = {};
  int polygons = 0, unmatched_links = 0;
  ~DetourMesh() {
    dtFreeNavMeshQuery(query);
    dtFreeNavMesh(mesh);
  }
};

DetourMesh* detour = nullptr;

// Detour's mesh of the walk area; its query is none when the area does not fit one.
DetourMesh* make_detour(PathSpace& space) {
  DetourMesh* detour = new DetourMesh();
  constexpr int NVP = 6;
  constexpr unsigned short NONE = 0xffff;
  int32_t lo[3] = {INT32_MAX, INT32_MAX, INT32_MAX}, hi[3] = {INT32_MIN, INT32_MIN, INT32_MIN};
  for (const PathPoint& p : space.points) {
    const int32_t v[3] = {p.x, p.z, -p.y};
    for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], v[a]), hi[a] = std::max(hi[a], v[a]);
  }
  if (hi[0] - lo[0] >= NONE || hi[1] - lo[1] >= NONE || hi[2] - lo[2] >= NONE) return detour;
  std::vector<unsigned short> verts;
  for (const PathPoint& p : space.points) {
    verts.push_back((unsigned short)(p.x - lo[0]));
    verts.push_back((unsigned short)(p.z - lo[1]));
    verts.push_back((unsigned short)(-p.y - lo[2]));
  }
  std::map<const PathPoint*, unsigned short> index;
  for (size_t i = 0; i < space.points.size(); ++i) index[&space.points[i]] = (unsigned short)i;

  // The pieces, each a list of vertex indices.
  std::vector<std::vector<unsigned short>> pieces;
  for (const auto& p : space.polygons) {
    const int n = p->vertex_count();
    if (n < 3) continue;
    std::vector<unsigned short> v;
    for (const PathPoint* q : p->vertices) v.push_back(index[q]);
    for (int first = 1; first < n - 1; first += NVP - 2) {
      std::vector<unsigned short> piece{v[0]};
      for (int k = first; k <= std::min(n - 1, first + NVP - 2); ++k) piece.push_back(v[size_t(k)]);
      pieces.push_back(piece);
    }
  }
  std::map<std::pair<unsigned short, unsigned short>, std::pair<int, int>> edges;  // (piece, edge)
  for (size_t i = 0; i < pieces.size(); ++i) {
    const auto& v = pieces[i];
    for (size_t e = 0; e < v.size(); ++e) edges[{v[e], v[(e + 1) % v.size()]}] = {int(i), int(e)};
  }
  std::vector<unsigned short> polys(pieces.size() * 2 * NVP, NONE);
  for (size_t i = 0; i < pieces.size(); ++i) {
    const auto& v = pieces[i];
    for (size_t e = 0; e < v.size(); ++e) {
      polys[i * 2 * NVP + e] = v[e];
      auto other = edges.find({v[(e + 1) % v.size()], v[e]});
      if (other != edges.end()) polys[i * 2 * NVP + NVP + e] = (unsigned short)other->second.first;
    }
  }
  // Links of the walk area that Detour does not see (edges that do not share both vertices).
  for (const auto& p : space.polygons) {
    for (int e = 1; e <= p->vertex_count(); ++e) {
      if (!p->neighbour(e)) continue;
      const PathPoint* a = p->vertex(e);
      const PathPoint* b = p->vertex(e % p->vertex_count() + 1);
      if (!edges.count({index[b], index[a]})) ++detour->unmatched_links;
    }
  }
  std::vector<unsigned short> flags(pieces.size(), 1);
  std::vector<unsigned char> areas(pieces.size(), 0);

  dtNavMeshCreateParams params = {};
  params.verts = verts.data();
  params.vertCount = int(space.points.size());
  params.polys = polys.data();
  params.polyFlags = flags.data();
  params.polyAreas = areas.data();
  params.polyCount = int(pieces.size());
  params.nvp = NVP;
  params.walkableHeight = 2;
  params.walkableRadius = 0;
  params.walkableClimb = 1;
  params.cs = 1;
  params.ch = 1;
  params.buildBvTree = true;
  for (int a = 0; a < 3; ++a) {
    params.bmin[a] = float(lo[a]);
    params.bmax[a] = float(hi[a]);
    detour->origin[a] = float(lo[a]);
  }
  unsigned char* data = nullptr;
  int size = 0;
  if (!dtCreateNavMeshData(&params, &data, &size)) return detour;
  detour->mesh = dtAllocNavMesh();
  if (dtStatusFailed(detour->mesh->init(data, size, DT_TILE_FREE_DATA))) return detour;
  detour->query = dtAllocNavMeshQuery();
  if (dtStatusFailed(detour->query->init(detour->mesh, 65535))) {
    dtFreeNavMeshQuery(detour->query);
    detour->query = nullptr;
    return detour;
  }
  detour->polygons = int(pieces.size());
  return detour;
}

DetourMesh* build_detour(PathSpace& space) {
  if (!detour) detour = make_detour(space);
  return detour->query ? detour : nullptr;
}

// Detour's whole query: both nearest-polygon lookups, the path search and the string pulling.
struct DetourQuery {
  static constexpr int MAX_PATH = 4096;
  std::vector<dtPolyRef> path = std::vector<dtPolyRef>(MAX_PATH),
                         straight_refs = std::vector<dtPolyRef>(MAX_PATH);
  std::vector<float> straight = std::vector<float>(3 * MAX_PATH);
  std::vector<unsigned char> straight_flags = std::vector<unsigned char>(MAX_PATH);
  dtQueryFilter filter;
  int straight_count = 0;

  // Whether the destination was reached; the time it took goes to `micros`.
  bool run(DetourMesh* d, const Query& q, double* micros) {
    const float extents[3] = {2, 100000, 2};
    const float start[3] = {q.sx, q.sz, -q.sy}, end[3] = {q.dx, q.dz, -q.dy};
    const Clock::time_point t0 = Clock::now();
    dtPolyRef from = 0, to = 0;
    float from_point[3], to_point[3];
    d->query->findNearestPoly(start, extents, &filter, &from, from_point);
    d->query->findNearestPoly(end, extents, &filter, &to, to_point);
    int count = 0;
    straight_count = 0;
    dtStatus status = DT_FAILURE;
    if (from && to) {
      status = d->query->findPath(from, to, from_point, to_point, &filter, path.data(), &count, MAX_PATH);
      if (dtStatusSucceed(status) && count > 0)
        d->query->findStraightPath(from_point, to_point, path.data(), count, straight.data(),
                                   straight_flags.data(), straight_refs.data(), &straight_count, MAX_PATH);
    }
    *micros = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    return dtStatusSucceed(status) && !dtStatusDetail(status, DT_PARTIAL_RESULT) && straight_count > 0;
  }
  double length() const {
    double length = 0;
    for (int i = 1; i < straight_count; ++i)
      length += std::hypot(double(straight[3 * i]) - straight[3 * i - 3],
                           double(straight[3 * i + 2]) - straight[3 * i - 1]);
    return length;
  }
};

void BM_DetourQuery(benchmark::State& state) {
  Bench& b = setup();
  if (!b.space) return state.SkipWithError("no walk area (set TESS_DATA_DIR)");
  DetourMesh* d = build_detour(*b.space);
  if (!d) return state.SkipWithError("the walk area does not fit a Detour mesh");
  DetourQuery query;
  std::vector<double> micros;
  int found = 0;
  for (auto _ : state) {
    micros.clear();
    b.detour_lengths.clear();
    found = 0;
    for (const Query& q : b.queries) {
      double us = 0;
      const bool ok = query.run(d, q, &us);
      micros.push_back(us);
      found += ok;
      b.detour_lengths.push_back(ok ? query.length() : -1);
    }
  }
  report(state, micros, found);
  state.counters["polygons"] = d->polygons;
  state.counters["unmatched_links"] = d->unmatched_links;
}
BENCHMARK(BM_DetourQuery)->Iterations(3)->Unit(benchmark::kMillisecond);

// Both answer paths of about the same length: the median and 99th percentile of our length over
// Detour's on the queries both reached, and how many differ by more than 10% either way; of ours
// that are longer, whether the polygons chosen (the taut way through our portals) or the
// smoothing (which keeps the radius from corners) made the difference.
void BM_SameLengths(benchmark::State& state) {
  Bench& b = setup();
  if (b.our_lengths.size() != b.queries.size() || b.detour_lengths.size() != b.queries.size())
    return state.SkipWithError("run BM_PathQuery and BM_DetourQuery first");
  std::vector<double> ratios;
  int longer = 0, shorter = 0, one_only = 0, corridor_longer = 0, smoothing_longer = 0;
  for (auto _ : state) {
    ratios.clear();
    longer = shorter = one_only = corridor_longer = smoothing_longer = 0;
    for (size_t i = 0; i < b.queries.size(); ++i) {
      const double ours = b.our_lengths[i], theirs = b.detour_lengths[i], taut = b.taut_lengths[i];
      if ((ours < 0) != (theirs < 0)) ++one_only;
      if (ours < 0 || theirs < 0 || theirs < 1) continue;
      const double r = ours / theirs;
      ratios.push_back(r);
      longer += r > 1.1;
      shorter += r < 1 / 1.1;
      // Where a path is longer: the polygons the search chose, or the smoothing through them.
      corridor_longer += taut > 1.1 * theirs;
      smoothing_longer += ours > 1.1 * taut;
    }
  }
  std::sort(ratios.begin(), ratios.end());
  if (!ratios.empty()) {
    state.counters["median_ratio"] = ratios[ratios.size() / 2];
    state.counters["p99_ratio"] = ratios[ratios.size() * 99 / 100];
  }
  state.counters["compared"] = double(ratios.size());
  state.counters["longer_10pc"] = longer;
  state.counters["shorter_10pc"] = shorter;
  state.counters["reached_by_one"] = one_only;
  state.counters["corridor_longer_10pc"] = corridor_longer;
  state.counters["smoothing_longer_10pc"] = smoothing_longer;
}
BENCHMARK(BM_SameLengths)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- the generated walk area ---------------------------------------------------------------------

constexpr int UNREACHABLE = 300;

struct Generated {
  PathSpace space;
  DetourMesh* detour = nullptr;
  std::vector<Query> queries, unreachable;
  ~Generated() { delete detour; }
};

Generated* generated = nullptr;

Generated& setup_generated() {
  if (generated) return *generated;
  generated = new Generated();
  PathSpace& space = generated->space;
  const build_data::Bytes bytes = build_data::write_pfd(generated_walk::walk_area_image());
  space.read(bytes.data(), bytes.size(), "MAP\\GENERATED.PFD");
  generated->detour = make_detour(space);
  std::mt19937 random(1066);
  auto random_point = [&](int32_t x0, int32_t x1, int32_t y0, int32_t y1, float* px, float* py, float* pz) {
    std::uniform_int_distribution<int32_t> x{x0, x1}, y{y0, y1};
    for (;;) {
      *px = float(x(random));
      *py = float(y(random));
      const int n = space.polygon_at(*px, *py, 0);
      if (!n) continue;
      *pz = space.polygon_height(n, *px, *py);
      return;
    }
  };
  using namespace generated_walk;
  // Points off the island, inside walls and blocks, and on the island.
  auto main_point = [&](float* px, float* py, float* pz) {
    for (;;) {
      random_point(0, COLS * SIDE, 0, ROWS * SIDE, px, py, pz);
      const bool island = *px >= ISLAND_C0 * SIDE && *px <= (ISLAND_C1 + 1) * SIDE &&
                          *py >= ISLAND_R0 * SIDE && *py <= (ISLAND_R1 + 1) * SIDE;
      if (!island) return;
    }
  };
  for (int i = 0; i < QUERIES; ++i) {
    Query q;
    main_point(&q.sx, &q.sy, &q.sz);
    main_point(&q.dx, &q.dy, &q.dz);
    generated->queries.push_back(q);
  }
  for (int i = 0; i < UNREACHABLE; ++i) {
    Query q;
    main_point(&q.sx, &q.sy, &q.sz);
    random_point(ISLAND_C0 * SIDE + 1, (ISLAND_C1 + 1) * SIDE - 1, ISLAND_R0 * SIDE + 1,
                 (ISLAND_R1 + 1) * SIDE - 1, &q.dx, &q.dy, &q.dz);
    generated->unreachable.push_back(q);
  }
  return *generated;
}

double percentile(std::vector<double>& v, int pc) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[std::min(v.size() - 1, v.size() * size_t(pc) / 100)];
}

void put_figures(benchmark::State& state, const std::string& name, std::vector<double>& micros) {
  state.counters[name + "_median_us"] = percentile(micros, 50);
  state.counters[name + "_p95_us"] = percentile(micros, 95);
  state.counters[name + "_p99_us"] = percentile(micros, 99);
}

// The 10,000 pairs, ours and Detour's in turn on each; the time ratios are ours over Detour's. The
// argument is the walker's radius (Detour's query has none).
void BM_GeneratedPairs(benchmark::State& state) {
  const float radius = float(state.range(0));
  Generated& g = setup_generated();
  if (!g.detour || !g.detour->query)
    return state.SkipWithError("the generated area does not fit a Detour mesh");
  PathSpace& space = g.space;
  WaypointList list;
  DetourQuery query;
  std::vector<double> ours, theirs, lengths;
  int found = 0, detour_found = 0;
  for (auto _ : state) {
    ours.clear(), theirs.clear(), lengths.clear();
    found = detour_found = 0;
    for (const Query& q : g.queries) {
      const Clock::time_point start = Clock::now();
      const int ok = space.find_path(q.sx, q.sy, q.sz, q.dx, q.dy, q.dz, list, radius,
                                     space.polygon_at(q.sx, q.sy, 0), LIMIT, 0, 0, 0.5f);
      ours.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
      double us = 0;
      const bool detour_ok = query.run(g.detour, q, &us);
      theirs.push_back(us);
      found += ok;
      detour_found += detour_ok;
      if (ok && detour_ok && query.length() >= 1) lengths.push_back(walk_length(list) / query.length());
    }
  }
  put_figures(state, "ours", ours);
  put_figures(state, "detour", theirs);
  state.counters["median_ratio"] = state.counters["ours_median_us"] / state.counters["detour_median_us"];
  state.counters["p99_ratio"] = state.counters["ours_p99_us"] / state.counters["detour_p99_us"];
  state.counters["length_median_ratio"] = percentile(lengths, 50);
  state.counters["length_p99_ratio"] = percentile(lengths, 99);
  state.counters["found"] = found;
  state.counters["detour_found"] = detour_found;
  state.counters["polygons"] = space.polygon_count();
}
BENCHMARK(BM_GeneratedPairs)->Arg(0)->Arg(int(RADIUS))->Iterations(1)->Unit(benchmark::kMillisecond);

// Destinations on the island: the groups' answer, the whole query (which still searches the start's
// region for the point of closest approach) and Detour's query, in turn on each goal.
void BM_GeneratedUnreachable(benchmark::State& state) {
  Generated& g = setup_generated();
  if (!g.detour || !g.detour->query)
    return state.SkipWithError("the generated area does not fit a Detour mesh");
  PathSpace& space = g.space;
  WaypointList list;
  DetourQuery query;
  std::vector<double> answer, search, theirs;
  int wrong = 0;
  for (auto _ : state) {
    answer.clear(), search.clear(), theirs.clear();
    wrong = 0;
    for (const Query& q : g.unreachable) {
      const int from = space.polygon_at(q.sx, q.sy, 0);  // a walker knows its polygon
      Clock::time_point start = Clock::now();
      const int may = space.may_reach(from, q.dx, q.dy);
      answer.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
      start = Clock::now();
      const int ok = space.find_path(q.sx, q.sy, q.sz, q.dx, q.dy, q.dz, list, RADIUS,
                                     space.polygon_at(q.sx, q.sy, 0), LIMIT, 0, 0, 0.5f);
      search.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
      double us = 0;
      wrong += query.run(g.detour, q, &us) + ok + may;
      theirs.push_back(us);
    }
  }
  put_figures(state, "no_path", answer);
  put_figures(state, "full_query", search);
  put_figures(state, "detour", theirs);
  state.counters["reached"] = wrong;  // must stay 0
}
BENCHMARK(BM_GeneratedUnreachable)->Iterations(1)->Unit(benchmark::kMillisecond);

#endif

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio("path query", "BM_DetourQuery", "BM_PathQuery");
  benchmark::Shutdown();
#ifdef TESS_HAVE_DETOUR
  delete detour;
  delete generated;
#endif
  delete bench;
  return 0;
}
