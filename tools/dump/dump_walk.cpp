// tess_dump walk: a walk area (".PFD") as the game reads it: counts, names, one line per polygon,
// and with --svg a drawing of its polygons (narrow ones orange), walls and links.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "foundation/misc.h"
#include "physics/path_space.h"
#include "tools/dump/dump_commands.h"

namespace {

const char* state_name(int32_t state) {
  return state == PathPolygon::BLOCKED ? "blocked" : state == PathPolygon::NARROW ? "narrow" : "open";
}

// The mean of the corner points, not the centre of the area: a square from (0,0) to (10,10) gives
// (5,5), but extra points along one side pull the result towards that side. A polygon without
// vertices gives (0,0), as the divisor is held at 1 or more.
void centroid(const PathPolygon& p, double& x, double& y) {
  x = y = 0;
  for (const PathPoint* v : p.vertices) {
    x += v->x;
    y += v->y;
  }
  const double n = std::max(1, p.vertex_count());
  x /= n;
  y /= n;
}

// Goes over the polygons three times: for the bounds, for the fills, then for walls and links. SVG
// paints in document order, so the lines have to be written after all the fills to stay visible.
bool write_svg(const PathSpace& space, const char* path) {
  FILE* f = std::fopen(path, "w");
  if (!f) return false;
  // The defaults give a box of one unit when no polygon has vertices. The first polygon that has
  // some replaces them; merely widening them would always pull the origin into the drawing.
  int64_t x0 = 0, y0 = 0, x1 = 1, y1 = 1;
  bool first = true;
  for (const auto& p : space.polygons) {
    if (!p->vertex_count()) continue;
    if (first) {
      x0 = p->min[0], y0 = p->min[1], x1 = p->max[0], y1 = p->max[1];
      first = false;
    }
    x0 = std::min<int64_t>(x0, p->min[0]);
    y0 = std::min<int64_t>(y0, p->min[1]);
    x1 = std::max<int64_t>(x1, p->max[0]);
    y1 = std::max<int64_t>(y1, p->max[1]);
  }
  // A border of one fortieth of the longer side, at least 1. An area of 8000 by 4000 gets a margin
  // of 200 and so a view of 8400 by 4400, drawn 800 wide and 419 high.
  const int64_t margin = std::max<int64_t>(1, std::max(x1 - x0, y1 - y0) / 40);
  // In walk area units, about one pixel at the drawn width of 800; the added 0.01 keeps the lines
  // from having no width when the box has no extent.
  const double stroke = double(std::max(x1 - x0, y1 - y0)) / 800.0 + 0.01;
  // y points up in the walk area and down in SVG: flip it.
  const int64_t w = x1 - x0 + 2 * margin, h = y1 - y0 + 2 * margin;
  // After the flip the highest y lies at -y1, so the top of the view box is the negated upper
  // bound with the margin.
  std::fprintf(f,
               "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"%lld %lld %lld %lld\" width=\"800\" "
               "height=\"%lld\">\n<g transform=\"scale(1,-1)\">\n",
               static_cast<long long>(x0 - margin), static_cast<long long>(-(y1 + margin)),
               static_cast<long long>(w), static_cast<long long>(h),
               static_cast<long long>(std::max<int64_t>(1, 800 * h / w)));
  for (const auto& p : space.polygons) {
    const char* fill = p->state == PathPolygon::BLOCKED  ? "#bbbbbb"
                       : p->state == PathPolygon::NARROW ? "#ffc080"
                                                         : "#c8e8c0";
    std::fprintf(f,
                 "<polygon class=\"polygon\" data-index=\"%d\" fill=\"%s\" stroke=\"#6a8a60\" "
                 "stroke-width=\"%g\" points=\"",
                 p->index, fill, stroke);
    for (const PathPoint* v : p->vertices) std::fprintf(f, "%d,%d ", v->x, v->y);
    std::fprintf(f, "\"/>\n");
  }
  for (const auto& p : space.polygons) {
    const int n = p->vertex_count();
    for (int e = 1; e <= n; ++e) {
      // Vertices and edges count from 1, and edge e runs from vertex e to the next one. With 4
      // vertices, e = 3 gives 4 and e = 4 wraps round to 1.
      const PathPoint *a = p->vertex(e), *b = p->vertex(e % n + 1);
      const PathPolygon* q = p->neighbour(e);
      if (!q) {
        std::fprintf(f,
                     "<line class=\"wall\" x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"black\" "
                     "stroke-width=\"%g\"/>\n",
                     a->x, a->y, b->x, b->y, 3 * stroke);
        continue;
      }
      // The link is mutual when the neighbour has an edge leading back. It then turns up from both
      // sides, so just the polygon with the lower index draws it; a one-way link turns up once and
      // is drawn whatever the indexes.
      const bool mutual = q->edge_to(p.get()) != 0;
      if (mutual && q->index < p->index) continue;
      double ax, ay, bx, by;
      centroid(*p, ax, ay);
      centroid(*q, bx, by);
      std::fprintf(f,
                   "<line class=\"%s\" x1=\"%g\" y1=\"%g\" x2=\"%g\" y2=\"%g\" stroke=\"%s\" "
                   "stroke-width=\"%g\"%s/>\n",
                   mutual ? "link" : "one-way", ax, ay, bx, by, mutual ? "#2060c0" : "#c02020", stroke,
                   mutual ? "" : " stroke-dasharray=\"4,2\"");
    }
  }
  std::fprintf(f, "</g>\n</svg>\n");
  // Closing flushes the buffered text, so a failure to write it out may first show here.
  return std::fclose(f) == 0;
}

}  // namespace

// Takes either FILE or --svg OUT FILE; in both forms the walk area is the last argument.
int dump_walk(int argc, char** argv) {
  const char* svg = nullptr;
  if (argc == 3 && !std::strcmp(argv[0], "--svg")) {
    svg = argv[1];
  } else if (argc != 1) {
    return 2;
  }
  const char* path = argv[argc - 1];
  PathSpace space;
  if (!space.load(path)) {
    std::fprintf(stderr, "tess_dump: no walk area %s\n", path);
    return 1;
  }
  // links counts mutual links from both ends, so it is halved when printed. Three mutual links and
  // a one-way one give links = 6 and one_way = 1, printed as 6 / 2 + 1 = 4 links.
  int links = 0, one_way = 0, narrow = 0, blocked = 0;
  std::set<int32_t> groups;
  for (const auto& p : space.polygons) {
    for (const PathPolygon* q : p->neighbours) {
      if (!q) continue;
      if (q->edge_to(p.get()))
        ++links;
      else
        ++one_way;
    }
    narrow += p->state == PathPolygon::NARROW;
    blocked += p->state == PathPolygon::BLOCKED;
    // A negative group is no group; the set keeps the distinct numbers, and its size is the count
    // printed.
    if (p->group >= 0) groups.insert(p->group);
  }
  std::printf("%s\n", path);
  std::printf(
      "%zu names, %d points, %d polygons (%d narrow, %d blocked), %d links (%d one-way), %zu groups\n",
      space.names.size(), space.point_count(), space.polygon_count(), narrow, blocked, links / 2 + one_way,
      one_way, groups.size());
  if (space.grid) {
    int details = 0;
    for (const auto& d : space.details) details += d != nullptr;
    std::printf("height grid %d x %d cells of %d x %d units, %d detail grids\n", space.grid->width(),
                space.grid->height(), space.cell_size_x, space.cell_size_y, details);
  } else {
    std::printf("no height grid\n");
  }
  for (size_t i = 0; i < space.names.size(); ++i) {
    std::printf("name %zu: ", i + 1);
    print_bytes(space.names[i].data(), int(space.names[i].size()));
    std::printf("\n");
  }
  for (const auto& p : space.polygons) {
    std::printf("polygon %d: %d vertices, floor %s, %s, group %d, box (%d,%d,%d)-(%d,%d,%d)", p->index,
                p->vertex_count(), p->floor_kind == PathPolygon::FLOOR_PLANE ? "plane" : "grid",
                state_name(p->state), p->group, p->min[0], p->min[1], p->min[2], p->max[0], p->max[1],
                p->max[2]);
    if (p->name) {
      std::printf(", name ");
      const std::string& name = space.polygon_name(*p);
      print_bytes(name.data(), int(name.size()));
    }
    std::printf(", neighbours");
    // An edge without a neighbour prints as 0, so the position in the list still tells the edge.
    for (const PathPolygon* q : p->neighbours) std::printf(" %d", q ? q->index : 0);
    std::printf("\n");
  }
  // The drawing comes after the listing, so a file that can't be written costs the exit code but
  // not the text.
  if (svg) {
    if (!write_svg(space, svg)) {
      std::fprintf(stderr, "tess_dump: cannot write %s\n", svg);
      return 1;
    }
    std::printf("drawing written to %s\n", svg);
  }
  return 0;
}
