/*
 * Builds walk areas from text outlines and writes them in binary form. Each source passes through
 * parse_walk_area, build_walk_area and write_pfd, with a PathSpace doing the geometry in the
 * middle step. pfd_from_path_space then flattens that space, replacing pointers between points and
 * polygons with numbers counted from 1, so write_pfd needs only plain data. The terrain grid takes
 * another path: it stays in the description, helps to settle floor kinds, and is copied into the
 * image last.
 */
#include "tools/build_data/pfd_writer.h"

#include <algorithm>
#include <memory>
#include <sstream>
#include <unordered_map>

#include "physics/path_space.h"
#include "tools/build_data/builder.h"

namespace build_data {

namespace {

constexpr size_t NAME_SLOT = 128;

void write_grid(ByteWriter& w, const PfdGrid& g) {
  // The file stores only nx and ny, not a value count, so a mismatch would shift everything
  // written after the grid. The cast makes the product use size_t before it can wrap at 32 bits.
  if (g.values.size() != size_t(g.nx) * g.ny) throw BuildError("walk area grid: values do not fill the grid");
  w.i32(g.x);
  w.i32(g.y);
  w.u32(g.nx);
  w.u32(g.ny);
  w.i32(g.cell_x);
  w.i32(g.cell_y);
  for (int16_t v : g.values) w.i32(v);
}

}  // namespace

Bytes write_pfd(const PfdImage& image) {
  ByteWriter w;
  w.u32(uint32_t(image.names.size()));
  for (const std::string& name : image.names) {
    // Only an empty name takes the full slot; a name of 5 bytes is written as its length and just
    // those 5 bytes.
    if (name.size() > NAME_SLOT) throw BuildError("walk area name longer than 128 bytes: " + name);
    if (name.empty()) {
      // A byte count of 0 stands for a full slot.
      w.u16(0);
      w.fill(NAME_SLOT, 0);
    } else {
      w.u16(uint32_t(name.size()));
      w.raw(name);
    }
  }
  w.u32(uint32_t(image.points.size()));
  for (const auto& p : image.points) {
    w.i32(p[0]);
    w.i32(p[1]);
    w.i32(p[2]);
  }
  w.u32(uint32_t(image.polygons.size()));
  for (const PfdPolygon& p : image.polygons) {
    w.u32(p.floor_kind);
    for (int32_t v : p.min) w.i32(v);
    for (int32_t v : p.max) w.i32(v);
    w.u32(p.name);
    w.u32(uint32_t(p.points.size()));
    for (uint32_t n : p.points) w.u32(n);
  }
  w.u32(uint32_t(image.links.size()));
  for (const PfdLink& l : image.links) {
    w.u32(l.a);
    w.u32(l.edge);
    w.u32(l.b);
    w.u32(l.back);
  }
  // Detail grids follow only when there is a main grid, so image.details is not written without
  // one.
  w.u32(image.has_grid ? 1 : 0);
  if (image.has_grid) {
    write_grid(w, image.grid);
    w.u32(uint32_t(image.details.size()));
    for (const PfdGrid& d : image.details) write_grid(w, d);
  }
  return w.bytes;
}

PfdImage pfd_from_path_space(const PathSpace& space) {
  PfdImage image;
  image.names = space.names;
  std::unordered_map<const PathPoint*, uint32_t> number;
  for (const PathPoint& p : space.points) {
    image.points.push_back({p.x, p.y, p.z});
    // Taken after the push, so the first point gets number 1.
    number[&p] = uint32_t(image.points.size());
  }
  for (const auto& p : space.polygons) {
    PfdPolygon out;
    out.floor_kind = uint32_t(p->floor_kind);
    for (int a = 0; a < 3; ++a) {
      out.min[size_t(a)] = p->min[a];
      out.max[size_t(a)] = p->max[a];
    }
    out.name = p->name;
    for (const PathPoint* v : p->vertices) {
      // The number offered is the one the point would get if appended now: with 100 points stored
      // it is 101. A point already known keeps its old number and is not stored again.
      auto [it, added] = number.try_emplace(v, uint32_t(image.points.size() + 1));
      if (added) image.points.push_back({v->x, v->y, v->z});
      out.points.push_back(it->second);
    }
    image.polygons.push_back(std::move(out));
  }
  for (const auto& p : space.polygons) {
    for (int e = 1; e <= p->vertex_count(); ++e) {
      const PathPolygon* b = p->neighbour(e);
      if (!b) continue;
      const int back = b->edge_to(p.get());
      // With polygons 3 and 7 linked both ways, 3 writes the record and 7 skips it. A one-way link
      // has back 0 and is written from its only side.
      if (back && b->index < p->index) continue;  // written from b's side
      image.links.push_back({uint32_t(p->index), uint32_t(e), uint32_t(b->index), uint32_t(back)});
    }
  }
  if (space.grid) {
    const Plasma& g = *space.grid;
    image.has_grid = true;
    // A grid of width() cells has one more column of points than cells, hence the + 1 here and the
    // <= in the loops.
    image.grid = {
        0, 0, uint32_t(g.width() + 1), uint32_t(g.height() + 1), space.cell_size_x, space.cell_size_y, {}};
    for (int y = 0; y <= g.height(); ++y) {
      for (int x = 0; x <= g.width(); ++x) image.grid.values.push_back(g.get_pix(x, y));
    }
    for (size_t i = 0; i < space.details.size(); ++i) {
      const Plasma* d = space.details[i].get();
      if (!d) continue;
      // Details are stored row by row, one slot per main-grid cell: with width 4, slot 6 is column
      // 2, row 1. Empty slots are skipped, so each detail carries its corner instead of relying on
      // its place in the list.
      const int32_t col = int32_t(i % size_t(g.width())), row = int32_t(i / size_t(g.width()));
      PfdGrid out{col * space.cell_size_x,
                  row * space.cell_size_y,
                  uint32_t(d->width() + 1),
                  uint32_t(d->height() + 1),
                  space.cell_size_x / d->width(),
                  space.cell_size_y / d->height(),
                  {}};
      for (int y = 0; y <= d->height(); ++y) {
        for (int x = 0; x <= d->width(); ++x) out.values.push_back(d->get_pix(x, y));
      }
      image.details.push_back(std::move(out));
    }
  }
  return image;
}

WalkAreaDesc parse_walk_area(const std::string& text, const std::string& source_name) {
  WalkAreaDesc d;
  std::istringstream lines(text);
  std::string line;
  int line_no = 0;
  auto fail = [&](const std::string& what) {
    throw BuildError(source_name + ":" + std::to_string(line_no) + ": " + what);
  };
  while (std::getline(lines, line)) {
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream in(line);
    std::string word;
    if (!(in >> word) || word[0] == '#') continue;
    if (word == "walkarea") {
      if (!(in >> d.path)) fail("walkarea needs a data path");
    } else if (word == "loop") {
      std::vector<int32_t> numbers;
      int32_t v;
      while (in >> v) numbers.push_back(v);
      // Reading stops at the end of the line or at the first word that is not a number; eof tells
      // the two apart.
      if (!in.eof() || numbers.size() % 3 != 0) fail("a loop is a list of X Y Z points");
      std::vector<std::array<int32_t, 3>> loop;
      for (size_t i = 0; i < numbers.size(); i += 3)
        loop.push_back({numbers[i], numbers[i + 1], numbers[i + 2]});
      if (loop.size() < 3) fail("a loop needs at least 3 points");
      d.loops.push_back(std::move(loop));
    } else if (word == "grid") {
      PfdGrid& g = d.grid;
      if (!(in >> g.cell_x >> g.cell_y >> g.nx >> g.ny)) fail("grid CELL_X CELL_Y POINTS_X POINTS_Y");
      if (g.cell_x < 1 || g.cell_y < 1 || g.nx < 3 || g.ny < 3)
        fail("a grid needs cells of at least 1 unit and 3 x 3 points");
      d.has_grid = true;
    } else if (word == "row") {
      // The row length is checked against the grid line, which therefore has to come first.
      if (!d.has_grid) fail("a row before the grid line");
      int32_t v;
      uint32_t n = 0;
      while (in >> v) {
        d.grid.values.push_back(int16_t(v));
        ++n;
      }
      if (n != d.grid.nx) fail("a row needs " + std::to_string(d.grid.nx) + " heights");
    } else {
      fail("unknown line \"" + word + "\"");
    }
  }
  if (d.path.empty()) fail("no walkarea line");
  if (d.loops.empty()) fail("no loop");
  if (d.has_grid && d.grid.values.size() != size_t(d.grid.nx) * d.grid.ny)
    fail("the grid needs all its rows");
  return d;
}

// How far above the terrain grid every corner of a floor must lie for it to keep its own plane.
constexpr int32_t RAISED_FLOOR = 100;

PfdImage build_walk_area(const WalkAreaDesc& desc, const std::string& source_name) {
  PathSpace space;
  for (const auto& loop : desc.loops) {
    const int first = space.point_count() + 1;
    for (const auto& p : loop) space.add_point(p[0], p[1], p[2]);
    const int n = int(loop.size());
    for (int i = 0; i < n; ++i) space.add_source_line(first + i, first + (i + 1) % n);
  }
  std::string failure;
  if (!space.triangulate(false, nullptr, [&](const std::string& text) { failure = text; }))
    throw BuildError(source_name + ": the walk area cannot be built: " + failure);
  space.merge_polygons(false);
  // Has to be counted before the own polygons are appended, since link_shared_edges is given the
  // number of polygons that came from the loops.
  const int merged = space.polygon_count();
  for (const auto& own : desc.own_polygons) {
    if (own.size() < 3) throw BuildError(source_name + ": a polygon of its own needs at least 3 points");
    std::vector<PathPoint*> corners;
    for (const auto& c : own) {
      // Looks for an existing point at the same x and y first, so that neighbouring polygons share
      // the point itself; its height then replaces the one in the description. Point numbers count
      // from 1, and 0 means none was found.
      int n = space.find_point(c[0], c[1], 0);
      if (!n) n = space.add_point(c[0], c[1], c[2]);
      corners.push_back(&space.points[size_t(n - 1)]);
    }
    auto polygon = std::make_unique<PathPolygon>();
    polygon->set_vertices(corners.data(), int(corners.size()), 1);
    polygon->index = space.polygon_count() + 1;
    polygon->owner = &space;
    polygon->floor_kind = PathPolygon::FLOOR_GRID;
    space.polygons.push_back(std::move(polygon));
  }
  if (!desc.own_polygons.empty()) space.link_shared_edges(merged);
  if (desc.has_grid && desc.grid.cell_x > 0 && desc.grid.cell_y > 0) {
    // A floor standing well above the terrain (a wall walk) keeps the plane of its own corners.
    const auto terrain = [&](const PathPoint& p) {
      // Takes the grid point at the low corner of the cell, without interpolation: x 250 with
      // cells of 100 reads column 2. Positions off the grid use its border.
      const int64_t c = std::clamp<int64_t>(p.x / desc.grid.cell_x, 0, int64_t(desc.grid.nx) - 1);
      const int64_t r = std::clamp<int64_t>(p.y / desc.grid.cell_y, 0, int64_t(desc.grid.ny) - 1);
      const size_t at = size_t(r) * desc.grid.nx + size_t(c);
      return at < desc.grid.values.size() ? int32_t(desc.grid.values[at]) : 0;
    };
    for (auto& polygon : space.polygons) {
      // One low corner is enough to keep the floor kind unchanged. Over terrain of 40 a corner at
      // 141 counts as raised and one at 140 does not.
      bool raised = polygon->vertex_count() >= 3;
      for (const PathPoint* v : polygon->vertices) raised = raised && v->z > terrain(*v) + RAISED_FLOOR;
      if (raised) polygon->floor_kind = PathPolygon::FLOOR_PLANE;
    }
  }
  PfdImage image = pfd_from_path_space(space);
  // Done after the conversion, because assigning the image earlier would overwrite the grid.
  if (desc.has_grid) {
    image.has_grid = true;
    image.grid = desc.grid;
  }
  return image;
}

void step_walk_areas(Builder& b) {
  for (const std::string& file : b.list_sources("walk", ".txt")) {
    const std::string rel = "walk/" + file;
    const WalkAreaDesc desc = parse_walk_area(b.read_source(rel), rel);
    const Bytes bytes = write_pfd(build_walk_area(desc, rel));
    // The path in the description already includes its extension, so none is added.
    b.write(desc.path, bytes);
    b.seed("pfd", file.substr(0, file.size() - 4) + ".pfd", bytes);
  }
}

}  // namespace build_data
