// The sectors of a scene ("_STG" header and CreateSceneSector entries), its sector grid (.GRI) and
// its ground-material grid.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine3d/scene_sector.h"
#include "foundation/error_reporter.h"
#include "foundation/file_mem.h"
#include "foundation/file_txt.h"
#include "foundation/misc.h"
#include "foundation/rle.h"
#include "world/world.h"
#include "world/world_scene.h"

namespace {

// Turns the scene's text and the bytes of its binary grid into sectors, terrain cells, grid blocks
// and a table of ground materials. The columns and rows must be set from the text before a grid is
// read, because the grid header is compared with them. The decode functions build a result from
// their arguments and report damage in its error string; the take functions move a good result
// into the scene. Both routes end in material_grid_ and material_names_, which the lookups read. A
// grid of C by R cells has (C + 1) * (R + 1) points, stored column by column.
constexpr uint8_t RLE_ESCAPE = 255;
constexpr int PLANES = 16;
// Largest grid a .GRI may describe: 1024 x 1024 cells (65536 units a side).
constexpr uint32_t MAX_GRID = 1024;

int line_int(FileTxt& text) {
  char line[128];
  text.get_line(line, 127);
  return map_int(line);
}

// A text line: the rest of the line with its last character dropped.
void text_line(FileTxt& text, char* out, int max) {
  text.get_line(out, max);
  const size_t n = std::strlen(out);
  if (n) out[n - 1] = 0;
}

// The first word is the label and is dropped without a check, so values are known by their order
// alone. A missing value counts as 0.
int pair_int(FileTxt& text) {
  text.get_word();
  const char* w = text.get_word();
  return w ? map_int(w) : 0;
}

// A damaged .GRI read apart from the scene: the whole message, naming the file.
struct GridFault {
  std::string message;
};

// The .GRI in memory, read field by field; every shortage is fatal naming the file (or, for a
// reader that `throws`, a GridFault).
class GridReader {
 public:
  // Keeps the pointer to the file name, not a copy, so the name must outlive the reader.
  GridReader(const uint8_t* data, size_t size, const char* file, bool throws = false)
      : file_(file), size_(size), throws_(throws) {
    image_.open_memory(data, static_cast<uint32_t>(size), 0, 0);
  }

  // The message is formatted before the choice between throwing and stopping, so both routes carry
  // the same text. The abort keeps the promise not to return even if fatal() comes back.
  [[noreturn]] void bad(const char* why) {
    char message[512];
    std::snprintf(message, sizeof(message), "Error reading sector grid %s: %s.", file_, why);
    if (throws_) throw GridFault{message};
    error_reporter.fatal("%s", message);
    std::abort();
  }
  // Bytes not yet read. Counts taken from the file are tested against this before a vector is
  // sized by them.
  size_t left() { return size_ - static_cast<size_t>(image_.tell()); }
  uint32_t u32() {
    if (left() < 4) bad("the file is cut short");
    return image_.read_u32();
  }
  void bytes(void* out, size_t n) {
    if (left() < n) bad("the file is cut short");
    if (n) image_.read(out, n);
  }
  void skip(size_t n) {
    if (left() < n) bad("the file is cut short");
    image_.seek(static_cast<int64_t>(n), 1);
  }
  // One run-length plane that must decode to exactly n bytes.
  void plane(uint8_t* out, int n, const char* what) {
    // The count must match exactly: callers reuse one buffer for several planes, and a short plane
    // would leave bytes of the previous one at its end.
    const int got = Rle::decode_from_mem(&image_, out, n, RLE_ESCAPE);
    if (got != n) bad(what);
  }

 private:
  FileMem image_;
  const char* file_;
  size_t size_;
  bool throws_;
};

// Header: columns, rows and texture repeat; the size must be the one of the "_STG" header and the
// planes must be able to hold it (each plane needs at least 3 bytes per 255 decoded ones).
void read_header(GridReader& in, int16_t columns, int16_t rows, uint32_t& c, uint32_t& r, int32_t& repeat,
                 size_t size) {
  c = in.u32();
  r = in.u32();
  // The limit keeps a large unsigned value from turning negative in the cast: 0xFFFFFFFF becomes
  // 0x7FFFFFFF, and 0 is then raised to 1.
  repeat = static_cast<int32_t>(std::min<uint32_t>(in.u32(), 0x7fffffff));
  if (repeat < 1) repeat = 1;
  // A negative column or row count from the text becomes a huge unsigned number here, which the
  // MAX_GRID test refuses even if the file holds the same value. Past this test there are at most
  // 1025 * 1025 = 1050625 points, which fits an int.
  if (c != static_cast<uint32_t>(columns) || r != static_cast<uint32_t>(rows) || c > MAX_GRID ||
      r > MAX_GRID) {
    char why[160];
    std::snprintf(why, sizeof(why), "its grid of %u x %u cells is not the %d x %d of the scene's sector list",
                  c, r, columns, rows);
    in.bad(why);
  }
  const size_t points = static_cast<size_t>(c + 1) * (r + 1);
  // Refuses a hopeless file before memory is taken for its points. A 1024 x 1024 grid gives
  // 1050625 / 255 = 4120, times 3 * 16 = 197760 bytes at least. The division rounds down, so grids
  // under 255 points pass here and are left to the check in plane().
  if (points / 255 * 3 * PLANES > size) in.bad("its planes are cut short");
}

// Material numbers start at 1 and 0 means none, so the count itself is a valid number: with 3
// materials, 0 to 3 pass while 4 and -1 are faults. decode_grid relies on this before it indexes
// the names with number - 1.
void check_materials(GridReader& in, uint32_t c, uint32_t r, int m1, int m2, uint32_t materials) {
  if (m1 >= 0 && m2 >= 0 && m1 <= static_cast<int>(materials) && m2 <= static_cast<int>(materials)) return;
  char why[160];
  std::snprintf(why, sizeof(why), "grid point (%u, %u) names materials %d and %d of %u", c, r, m1, m2,
                materials);
  in.bad(why);
}

}  // namespace

void WorldScene::read_sectors(FileTxt& text) {
  // The header is read by position: three words are passed over before the columns and one before
  // the rows. begin_objects walks the same header and must stay in step with this.
  for (int i = 0; i < 3; ++i) text.get_word();
  columns = static_cast<int16_t>(line_int(text));
  text.get_word();
  rows = static_cast<int16_t>(line_int(text));
  // Words of other entries are passed over one by one; read_objects handles those entries in its
  // own walk through the text.
  while (const char* w = text.next_word())
    if (Misc::equal_nocase(w, "CreateSceneSector")) create_sector(text, 1);
}

void WorldScene::create_sector(FileTxt& text, int make) {
  text.get_word();
  text.get_word();
  char sector_name[65];
  text_line(text, sector_name, 64);
  // Cuts the name at 32 characters, the length a sector name has in the grid file, since take_grid
  // matches the two by name.
  sector_name[32] = 0;
  int v[6];
  // The file gives the limits axis by axis: lowest and highest x, then y, then z. That is why the
  // box corners below pick every second value.
  for (int& x : v) x = pair_int(text);
  char skipped[256];
  for (int i = 0; i < 6; ++i) text.get_line(skipped, 255);
  BBox exact;
  // The origin is added in double and rounded to float once. Heights are not moved by the origin.
  exact.min = D3DVECTOR{float(double(v[0]) + origin_x), float(double(v[2]) + origin_y), float(v[4])};
  exact.max = D3DVECTOR{float(double(v[1]) + origin_x), float(double(v[3]) + origin_y), float(v[5])};
  // With make at 0 the entry is still read to its end, so the caller goes on at the right place,
  // but no sector is added.
  if (!make) return;
  BBox drawing = exact;
  // The box given to the sector is 128 units wider on each horizontal side, while exact_box keeps
  // the limits from the text. A sector from 0 to 640 in x gets a box from -128 to 768.
  drawing.min.x -= 128.0f;
  drawing.min.y -= 128.0f;
  drawing.max.x += 128.0f;
  drawing.max.y += 128.0f;
  const int index = add_sector();
  SceneSector* s = sector(index);
  s->init(drawing);
  s->exact_box = exact;
  set_sector_name(index, sector_name);
}

// The pointer leads into the sector itself, so it is good only as long as that sector exists. An
// index without a sector gives null.
const BBox* WorldScene::sector_exact_box(int index) const {
  SceneSector* s = sector(index);
  return s ? &s->exact_box : nullptr;
}

// A grid of the same size keeps its entries, including those of points for which take_grid writes
// nothing. Any other size starts again with every entry at 0, which is the index of the first
// material; none is -1.
void WorldScene::ensure_material_grid(int c, int r) {
  if (!material_grid_.empty() && material_grid_columns_ == c && material_grid_rows_ == r) return;
  material_grid_.assign(static_cast<size_t>(c + 1) * static_cast<size_t>(r + 1), 0);
  material_grid_columns_ = c;
  material_grid_rows_ = r;
}

void WorldScene::set_material_names(const std::vector<std::array<char, 32>>& names) {
  material_names_ = names;
  // The names are handed out as C strings, so the last byte is forced to zero and at most 31
  // characters remain.
  for (auto& n : material_names_) n[31] = 0;
}

int WorldScene::read_grid(const uint8_t* data, size_t size, const char* file, std::vector<GridCell>& cells) {
  DecodedGrid grid = decode_grid(data, size, file, columns, rows);
  if (!grid.error.empty()) {
    error_reporter.fatal("%s", grid.error.c_str());
    std::abort();
  }
  return take_grid(grid, cells);
}

// On success the error string is empty and the grid is complete. The reader is told to throw, so a
// fault at any depth ends in the one handler below instead of stopping the program.
DecodedGrid WorldScene::decode_grid(const uint8_t* data, size_t size, const char* file, int16_t columns,
                                    int16_t rows) {
  DecodedGrid out;
  try {
    GridReader in(data, size, file, true);
    uint32_t c, r;
    read_header(in, columns, rows, c, r, out.texture_repeat, size);
    out.columns = c;
    out.rows = r;
    const int points = static_cast<int>((c + 1) * (r + 1));
    std::vector<GridCell>& cells = out.cells;
    cells.assign(static_cast<size_t>(points), GridCell());

    const uint32_t sector_names = in.u32();
    // Dividing what is left avoids an overflow that multiplying the count could cause: with 100
    // bytes left, at most 3 names of 32 bytes are accepted.
    if (sector_names > in.left() / 32) in.bad("its sector names are cut short");
    out.sector_names.resize(sector_names);
    for (auto& n : out.sector_names) {
      n.fill(0);
      in.bytes(n.data(), 32);
    }

    const uint32_t materials = in.u32();
    if (materials > in.left() / 64) in.bad("its ground materials are cut short");
    std::vector<std::array<char, 32>>& names = out.names;
    names.resize(materials);
    for (auto& n : names) {
      in.bytes(n.data(), 32);
      // A material record takes 64 bytes, of which only the first 32, the name, are kept. The rest
      // must still be passed over to reach the next record.
      in.skip(32);
    }

    std::vector<uint8_t> plane(static_cast<size_t>(points));
    for (int k = 0; k < PLANES; ++k) {
      in.plane(plane.data(), points, "a byte plane does not decode to the grid's size");
      // Turns plane order into point order: byte i of plane k becomes byte k of point i. The
      // cell's accessors are usable only after all the planes are in.
      for (int i = 0; i < points; ++i)
        cells[static_cast<size_t>(i)].planes[k] = plane[static_cast<size_t>(i)];
    }

    // Runs over points, so the far column and row are included. The detail planes follow in the
    // file in exactly this order, so the two loops cannot be swapped.
    for (uint32_t cx = 0; cx <= c; ++cx) {
      for (uint32_t ry = 0; ry <= r; ++ry) {
        // With 4 rows a column has 5 points, so point (2, 3) is entry 2 * 5 + 3 = 13.
        GridCell& cell = cells[cx * (r + 1) + ry];
        // The point's name is written only for a fault.
        const auto where = [&] {
          char text[96];
          std::snprintf(text, sizeof(text), "grid point (%u, %u)", cx, ry);
          return std::string(text);
        };
        const int kind = cell.detail_kind();
        // Must be settled before reading on, because the kind decides how many detail bytes follow
        // and a wrong size would misplace all later points.
        if (kind > 2) {
          char why[160];
          std::snprintf(why, sizeof(why), "the detail kind %d of %s is not supported", kind, where().c_str());
          in.bad(why);
        }
        if (kind) {
          // Five planes of 9 or 25 bytes follow, one per value of a detail element, so kind 1
          // decodes to 45 bytes and kind 2 to 125.
          const int n = kind == 1 ? 9 : 25;
          cell.detail.assign(static_cast<size_t>(n), {});
          uint8_t bytes[25];
          for (int j = 0; j < 5; ++j) {
            in.plane(bytes, n, "a detail plane does not decode to its size");
            for (int e = 0; e < n; ++e)
              cell.detail[static_cast<size_t>(e)][static_cast<size_t>(j)] = bytes[e];
          }
        }
        // The heights and blend weights go to the terrain's height and blend grids here once the
        // terrain keeps them; the cells carry them to the terrain builder meanwhile.
        const int m1 = cell.material_1(), m2 = cell.material_2();
        const int s = cell.sector_number();
        // Sector numbers start at 1, and 0 stands for the default sector, so the count itself is
        // allowed. take_grid indexes its sector table on the strength of this test.
        if (s < 0 || s > static_cast<int>(sector_names)) {
          char why[160];
          std::snprintf(why, sizeof(why), "%s names sector %d of %u", where().c_str(), s, sector_names);
          in.bad(why);
        }
        check_materials(in, cx, ry, m1, m2, materials);
        if (m1) std::memcpy(cell.first_material, names[static_cast<size_t>(m1 - 1)].data(), 32);
        if (m2) std::memcpy(cell.second_material, names[static_cast<size_t>(m2 - 1)].data(), 32);
      }
    }
  } catch (const GridFault& fault) {
    // Drops everything decoded so far, so a faulty grid carries its message and no half-filled
    // cells.
    out = DecodedGrid();
    out.error = fault.message;
  }
  return out;
}

// Expects a grid without an error and uses it up: cells and details are moved out of it.
int WorldScene::take_grid(DecodedGrid& grid, std::vector<GridCell>& cells) {
  const uint32_t c = grid.columns, r = grid.rows;
  texture_repeat = grid.texture_repeat;
  const size_t points = static_cast<size_t>(c + 1) * (r + 1);
  // Cells of another count, as on a first load into an empty vector, are replaced whole.
  if (cells.size() != points) {
    cells = std::move(grid.cells);
  } else {
    // Cells given again keep what the grid leaves unwritten (the names of points without a material).
    for (size_t i = 0; i < points; ++i) {
      GridCell& to = cells[i];
      GridCell& from = grid.cells[i];
      std::memcpy(to.planes, from.planes, sizeof(to.planes));
      if (from.detail_kind()) to.detail = std::move(from.detail);
      if (from.material_1()) std::memcpy(to.first_material, from.first_material, 32);
      if (from.material_2()) std::memcpy(to.second_material, from.second_material, 32);
    }
  }
  ensure_material_grid(static_cast<int>(c), static_cast<int>(r));
  std::vector<SceneSector*> sector_table(grid.sector_names.size());
  // Names are looked up once per sector rather than once per cell. A name without a sector leaves
  // a null, which the block loop replaces with the default sector.
  for (size_t i = 0; i < sector_table.size(); ++i) sector_table[i] = find_sector(grid.sector_names[i].data());
  SceneSector* default_sector = find_sector(DEFAULT_SECTOR);
  set_material_names(grid.names);

  grid_blocks.clear();
  grid_blocks.reserve(size_t(c) * r);
  // Blocks need the points to their right and above: only c < C and r < R make one.
  for (uint32_t cx = 0; cx < c; ++cx) {
    for (uint32_t ry = 0; ry < r; ++ry) {
      const GridCell& cell = cells[cx * (r + 1) + ry];
      // A cell without a block also leaves its material entry as ensure_material_grid left it.
      if (!cell.has_block()) continue;
      const GridCell* corner[4] = {&cell, &cells[(cx + 1) * (r + 1) + ry], &cells[cx * (r + 1) + ry + 1],
                                   &cells[(cx + 1) * (r + 1) + ry + 1]};
      float lo = corner[0]->height(), hi = lo;
      int weights = 0;
      for (const GridCell* g : corner) {
        lo = std::min(lo, float(g->height()));
        hi = std::max(hi, float(g->height()));
        // Four blend bytes add up to at most 4 * 255 = 1020. The second material wins below half
        // of that: 100 + 120 + 130 + 150 = 500 gives 0.49 and picks it, while 510 gives 0.5 and
        // keeps the first. A point with neither material gets -1.
        weights += g->blend();
      }
      GridBlock block;
      BBox b;
      b.min = D3DVECTOR{float(origin_x + CELL * int(cx)), float(origin_y + CELL * int(ry)), lo - 1000.0f};
      b.max =
          D3DVECTOR{float(origin_x + CELL * int(cx + 1)), float(origin_y + CELL * int(ry + 1)), hi + 1000.0f};
      block.set_box(b);
      const int s = cell.sector_number();
      SceneSector* sec = s ? sector_table[static_cast<size_t>(s - 1)] : default_sector;
      block.set_sector(sec ? sec : default_sector);
      block.column = static_cast<int16_t>(cx);
      block.row = static_cast<int16_t>(ry);
      grid_blocks.push_back(block);
      const int m1 = cell.material_1(), m2 = cell.material_2();
      material_grid_[cx * (r + 1) + ry] =
          static_cast<int16_t>(m2 && weights / 1020.0 < 0.5 ? m2 - 1 : m1 - 1);
    }
  }
  return 1;
}

int WorldScene::read_ground_materials(const uint8_t* data, size_t size, const char* file) {
  GroundMaterialGrid grid = decode_ground_materials(data, size, file, columns, rows);
  if (!grid.error.empty()) {
    error_reporter.fatal("%s", grid.error.c_str());
    std::abort();
  }
  take_ground_materials(grid);
  return 1;
}

// Yields the material table without cells or blocks. It stops after the sixteen planes, so the
// detail planes behind them are not decoded. Unlike take_grid, it works out an entry for every
// point, the far column and row included.
GroundMaterialGrid WorldScene::decode_ground_materials(const uint8_t* data, size_t size, const char* file,
                                                       int16_t columns, int16_t rows) {
  GroundMaterialGrid out;
  try {
    GridReader in(data, size, file, true);
    uint32_t c, r;
    read_header(in, columns, rows, c, r, out.texture_repeat, size);
    out.columns = static_cast<int32_t>(c);
    out.rows = static_cast<int32_t>(r);
    const size_t points = static_cast<size_t>(c + 1) * (r + 1);
    const uint32_t sector_names = in.u32();
    if (sector_names > in.left() / 32) in.bad("its sector names are cut short");
    in.skip(static_cast<size_t>(sector_names) * 32);
    const uint32_t materials = in.u32();
    if (materials > in.left() / 64) in.bad("its ground materials are cut short");
    out.names.resize(materials);
    for (auto& n : out.names) {
      in.bytes(n.data(), 32);
      in.skip(32);
    }
    // Planes of the grid's own size: blend weight (4) and the two material numbers (11 to 14).
    std::vector<uint8_t> plane(points);
    std::vector<uint8_t> blend(points), m[4];
    // Planes that are not kept must be decoded too, since the next one starts where the last one
    // ended.
    for (int k = 0; k < PLANES; ++k) {
      in.plane(plane.data(), static_cast<int>(points), "a byte plane does not decode to the grid's size");
      if (k == 4) blend = plane;
      if (k >= 11 && k <= 14) m[k - 11] = plane;
    }
    out.grid.assign(points, 0);
    // The far corners of the last column and row lie outside the grid: they take the edge's own.
    const auto at = [&](uint32_t x, uint32_t y) { return std::min(x, c) * (r + 1) + std::min(y, r); };
    for (uint32_t cx = 0; cx <= c; ++cx) {
      for (uint32_t ry = 0; ry <= r; ++ry) {
        const size_t i = at(cx, ry);
        // Low byte first: bytes 3 and 1 give 3 + 256 = 259. The cast to 16 bits turns 0xFFFF into
        // -1, which check_materials then refuses.
        const int m1 = static_cast<int16_t>(m[0][i] | m[1][i] << 8);
        const int m2 = static_cast<int16_t>(m[2][i] | m[3][i] << 8);
        check_materials(in, cx, ry, m1, m2, materials);
        const int weights =
            blend[at(cx, ry)] + blend[at(cx + 1, ry)] + blend[at(cx, ry + 1)] + blend[at(cx + 1, ry + 1)];
        out.grid[i] = static_cast<int16_t>(m2 && weights / 1020.0 < 0.5 ? m2 - 1 : m1 - 1);
      }
    }
  } catch (const GridFault& fault) {
    // Unlike in decode_grid, fields filled before the fault stay in the result, so the error must
    // be tested before anything else is used.
    out.error = fault.message;
  }
  return out;
}

// Entries are indexes into the names, so the grid and the names have to be replaced together.
void WorldScene::take_ground_materials(GroundMaterialGrid& grid) {
  texture_repeat = grid.texture_repeat;
  set_material_names(grid.names);
  material_grid_ = std::move(grid.grid);
  material_grid_columns_ = grid.columns;
  material_grid_rows_ = grid.rows;
}

// The result may lie outside the grid, below zero as well. Truncation puts a point less than one
// cell before the origin into cell 0, not -1.
void WorldScene::cell_of(float x, float y, int& column, int& row) const {
  // Far points are held to the int range before the truncation toward zero.
  const auto cell = [](double d) { return static_cast<int>(std::clamp(d / CELL, -1e9, 1e9)); };
  column = cell(double(x) - origin_x);
  row = cell(double(y) - origin_y);
}

// Takes grid points, so a column equal to the number of columns is still valid.
const char* WorldScene::ground_material_at(int column, int row) const {
  if (material_grid_.empty() || column < 0 || row < 0 || column > material_grid_columns_ ||
      row > material_grid_rows_)
    return nullptr;
  const int entry = material_grid_[static_cast<size_t>(column) * (material_grid_rows_ + 1) + row];
  // A point without a ground texture (-1) answers none.
  if (entry < 0 || entry >= material_count()) return nullptr;
  return material_names_[static_cast<size_t>(entry)].data();
}

// Answers -1 both for a point outside the grid and for one without a ground texture. The entry
// counts from 0, as material_name expects.
int16_t WorldScene::ground_material_number(int column, int row) const {
  if (material_grid_.empty() || column < 0 || row < 0 || column > material_grid_columns_ ||
      row > material_grid_rows_)
    return -1;
  return material_grid_[static_cast<size_t>(column) * (material_grid_rows_ + 1) + row];
}

const char* WorldScene::material_name(int k) const {
  return k >= 0 && k < material_count() ? material_names_[static_cast<size_t>(k)].data() : nullptr;
}

// A position outside the grid answers for the nearest edge point, because both indexes are clamped
// before the lookup.
const char* WorldScene::ground_material(float x, float y) const {
  int c, r;
  cell_of(x, y, c, r);
  c = std::clamp(c, 0, static_cast<int>(material_grid_columns_));
  r = std::clamp(r, 0, static_cast<int>(material_grid_rows_));
  return ground_material_at(c, r);
}
