// Reading a walk area from its ".PFD" file. Every count, number and link is checked against the
// file before it is used; a damaged file is refused with an error naming it.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "foundation/file_mem.h"
#include "foundation/misc.h"
#include "physics/path_space.h"

namespace {

constexpr size_t NAME_SLOT = 128;
constexpr size_t POINT_RECORD = 12;
constexpr size_t POLYGON_HEAD = 36;
constexpr size_t LINK_RECORD = 16;
constexpr size_t GRID_HEAD = 24;
// A grid's width and height are signed 16-bit cell counts.
constexpr uint32_t MAX_GRID_POINTS = 32768;
constexpr int32_t MAX_COORDINATE = 100000000;

// A damaged file: the whole message, naming the file. It unwinds the read to `read` or
// `read_checked`, which decide how it is reported.
struct WalkAreaFault {
  std::string message;
};

[[noreturn]] void refuse(const char* file, const char* format, ...) TESS_PRINTF(2, 3);
void refuse(const char* file, const char* format, ...) {
  char fault[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(fault, sizeof fault, format, args);
  va_end(args);
  char message[640];
  std::snprintf(message, sizeof message, "Invalid walk area file %s: %s", file, fault);
  throw WalkAreaFault{message};
}

// A count of records of at least `record` bytes each that the rest of the file can hold.
uint32_t read_count(bytes::Reader& in, size_t record, const char* what, const char* file) {
  const uint32_t n = in.u32();
  if (!in.ok()) refuse(file, "the file ends before the %s count", what);
  if (uint64_t(n) * record > in.left()) refuse(file, "%u %s do not fit in the file", n, what);
  return n;
}

// Reads one grid's rows into a new height grid.
std::unique_ptr<Plasma> read_grid(bytes::Reader& in, uint32_t nx, uint32_t ny, uint32_t min_points,
                                  const char* what, const char* file) {
  if (nx < min_points || ny < min_points || nx > MAX_GRID_POINTS || ny > MAX_GRID_POINTS)
    refuse(file, "%s of %u x %u points (%u to %u a side)", what, nx, ny, min_points, MAX_GRID_POINTS);
  if (uint64_t(nx) * ny * 4 > in.left())
    refuse(file, "%s of %u x %u points does not fit in the file", what, nx, ny);
  auto grid = std::make_unique<Plasma>();
  grid->init(int16_t(nx - 1), int16_t(ny - 1), 0);
  for (uint32_t row = 0; row < ny; ++row) {
    for (uint32_t col = 0; col < nx; ++col) grid->set_pix(int(col), int(row), int16_t(in.u32() & 0xffff));
  }
  return grid;
}

}  // namespace

int PathSpace::load(const char* file_name) {
  if (!Misc::file_exists(file_name)) return 0;
  FileMem image;
  image.load(file_name);
  read(image.data, image.data ? image.data_size : 0, file_name);
  return 1;
}

void PathSpace::read(const uint8_t* data, size_t size, const char* file) {
  std::string error;
  if (read_checked(data, size, file, error)) return;
  error_reporter.fatal("%s", error.c_str());
  std::abort();
}

bool PathSpace::read_checked(const uint8_t* data, size_t size, const char* file, std::string& error) {
  try {
    read_image(data, size, file);
  } catch (const WalkAreaFault& fault) {
    error = fault.message;
    return false;
  }
  return true;
}

void PathSpace::read_image(const uint8_t* data, size_t size, const char* file) {
  clear();
  bytes::Reader in(data, size);

  // Names: a u16 byte count, then the text; 0 stands for a full 128-byte slot.
  const uint32_t name_count = read_count(in, 2, "names", file);
  names.reserve(name_count);
  for (uint32_t i = 0; i < name_count; ++i) {
    uint16_t length = in.u16();
    const size_t stored = length ? length : NAME_SLOT;
    const uint8_t* text = in.span(stored);
    if (!text) refuse(file, "name %u ends past the end of the file", i + 1);
    size_t kept = 0;
    while (kept < stored && kept < NAME_SLOT && text[kept]) ++kept;
    names.emplace_back(reinterpret_cast<const char*>(text), kept);
  }

  const uint32_t point_count = read_count(in, POINT_RECORD, "points", file);
  for (uint32_t i = 0; i < point_count; ++i) {
    PathPoint p;
    p.x = in.i32();
    p.y = in.i32();
    p.z = in.i32();
    // Far enough for any map, near enough that sums and differences of two stay in 32 bits.
    if (std::abs(int64_t(p.x)) > MAX_COORDINATE || std::abs(int64_t(p.y)) > MAX_COORDINATE ||
        std::abs(int64_t(p.z)) > MAX_COORDINATE)
      refuse(file, "point %u lies at (%d,%d,%d), beyond %d units", i + 1, p.x, p.y, p.z, MAX_COORDINATE);
    points.push_back(p);
  }

  const uint32_t polygon_count = read_count(in, POLYGON_HEAD, "polygons", file);
  polygons.reserve(polygon_count);
  std::vector<PathPoint*> list;
  for (uint32_t k = 1; k <= polygon_count; ++k) {
    auto p = std::make_unique<PathPolygon>();
    p->index = int32_t(k);
    p->owner = this;
    const uint32_t floor_kind = in.u32();
    p->floor_kind = floor_kind == 1 ? PathPolygon::FLOOR_PLANE : PathPolygon::FLOOR_GRID;
    for (int a = 0; a < 3; ++a) p->min[a] = in.i32();
    for (int a = 0; a < 3; ++a) p->max[a] = in.i32();
    p->name = in.u32();
    if (p->name > name_count) refuse(file, "polygon %u has name %u of %u", k, p->name, name_count);
    // Names stand for item types only through the item code; here a polygon keeps its name number.
    p->item_type = 0;
    const uint32_t vertex_count = read_count(in, 4, "vertices", file);
    list.clear();
    for (uint32_t v = 0; v < vertex_count; ++v) {
      const uint32_t n = in.u32();
      if (n < 1 || n > point_count) refuse(file, "polygon %u has point %u of %u", k, n, point_count);
      list.push_back(&points[n - 1]);
    }
    if (!in.ok()) refuse(file, "polygon %u ends past the end of the file", k);
    p->set_vertices(list.data(), int(vertex_count), 1);
    polygons.push_back(std::move(p));
  }

  const uint32_t link_count = read_count(in, LINK_RECORD, "links", file);
  for (uint32_t i = 1; i <= link_count; ++i) {
    const uint32_t a = in.u32(), e = in.u32(), b = in.u32(), back = in.u32();
    PathPolygon* pa = a >= 1 && a <= polygon_count ? polygon(int(a)) : nullptr;
    PathPolygon* pb = b >= 1 && b <= polygon_count ? polygon(int(b)) : nullptr;
    if (!pa || !pb) refuse(file, "link %u joins polygons %u and %u of %u", i, a, b, polygon_count);
    if (e < 1 || e > uint32_t(pa->vertex_count()))
      refuse(file, "link %u names edge %u of polygon %u, which has %d", i, e, a, pa->vertex_count());
    if (back > uint32_t(pb->vertex_count()))
      refuse(file, "link %u names edge %u of polygon %u, which has %d", i, back, b, pb->vertex_count());
    pa->link(int(e), pb, int(back));
  }

  const uint32_t grid_flag = in.u32();
  if (!in.ok()) refuse(file, "the file ends before the height grid flag");
  if (grid_flag) {
    if (!in.has(GRID_HEAD)) refuse(file, "the file ends in the height grid's header");
    in.skip(8);  // the origin, always written as 0
    const uint32_t nx = in.u32(), ny = in.u32();
    cell_size_x = in.i32();
    cell_size_y = in.i32();
    // Heights divide positions by the cell sizes.
    if (cell_size_x < 1 || cell_size_y < 1)
      refuse(file, "the height grid's cells are %d x %d units", cell_size_x, cell_size_y);
    // The smooth heights read two points beyond a cell: a grid needs two cells each way.
    grid = read_grid(in, nx, ny, 3, "the height grid", file);

    const uint32_t detail_count = read_count(in, GRID_HEAD, "detail grids", file);
    if (detail_count) details.resize(size_t(grid->width()) * size_t(grid->height()));
    for (uint32_t i = 1; i <= detail_count; ++i) {
      const int32_t x = in.i32(), y = in.i32();
      const uint32_t dnx = in.u32(), dny = in.u32();
      in.skip(8);  // the detail cell sizes follow from the main cells
      if (x < 0 || y < 0 || x / cell_size_x >= grid->width() || y / cell_size_y >= grid->height())
        refuse(file, "detail grid %u at (%d,%d) lies outside the height grid", i, x, y);
      details[size_t(x / cell_size_x) + size_t(y / cell_size_y) * size_t(grid->width())] =
          read_grid(in, dnx, dny, 2, "a detail grid", file);
    }
  }
  if (!in.ok()) refuse(file, "the file ends too soon");

  mark_narrow();
  mark_groups();
}
