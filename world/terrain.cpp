// The ground of a scene: one mesh per sector built from the sector grid (a lattice of 64-unit cells
// with vertex colours, a two-texture blend, lightmaps and finer detail lattices), and its cache.
#include "world/terrain.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "engine3d/render_device.h"
#include "engine3d/scene_sector.h"
#include "engine3d/tex_dir.h"
#include "engine3d/texture_array.h"
#include "engine3d/vertex_records.h"
#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "foundation/file_mem.h"
#include "foundation/misc.h"
#include "models/plane.h"
#include "models/plane_block_read.h"
#include "physics/path_space.h"
#include "physics/plasma.h"
#include "platform/os/os_path.h"
#include "world/light_system.h"
#include "world/world.h"
#include "world/world_imports.h"
#include "world/world_scene.h"

namespace terrain {

PlnStatus parse_pln(const uint8_t* data, size_t size, int lightmaps, PlnFile& out, std::string& fault) {
  bytes::Reader in(data, size);
  out = PlnFile();
  out.lightmaps = in.u32();
  out.version = in.u32();
  out.sectors = in.u32();
  out.used = in.u32();
  if (!in.ok()) {
    fault = "the header is cut short";
    return PlnStatus::corrupt;
  }
  if ((out.lightmaps != 0) != (lightmaps != 0)) return PlnStatus::other_lightmaps;
  if (out.version != PLN_VERSION) return PlnStatus::bad_version;
  if ((size - PLN_HEADER) / PLN_ENTRY < size_t(out.sectors) + 1) {
    fault = "its sector table does not fit the file";
    return PlnStatus::corrupt;
  }
  if (out.used > out.sectors) {
    fault = "it uses more sector entries than it has";
    return PlnStatus::corrupt;
  }
  const size_t table_end = PLN_HEADER + (size_t(out.sectors) + 1) * PLN_ENTRY;
  out.table.resize(size_t(out.sectors) + 1);
  for (PlnEntry& e : out.table) {
    in.bytes(e.name, PLN_ENTRY_NAME);
    e.name[PLN_ENTRY_NAME - 1] = 0;
    e.number = in.i16();
    e.offset = in.u32();
  }
  // Used records lie after the table, in order, and end inside the file.
  size_t previous = table_end;
  for (size_t i = 0; i <= out.used; ++i) {
    const size_t at = out.table[i].offset;
    if (at < previous || at > size) {
      char text[96];
      std::snprintf(text, sizeof(text), "the offset of sector entry %zu lies outside its records", i + 1);
      fault = text;
      return PlnStatus::corrupt;
    }
    previous = at;
  }
  return PlnStatus::ok;
}

bool pln_record_plane(const uint8_t* data, size_t size, const PlnFile& pln, size_t i, bytes::Reader& out) {
  if (i >= pln.used) return false;
  const size_t begin = pln.table[i].offset, end = pln.table[i + 1].offset;
  if (begin > end || end > size || end - begin < 4 + PLN_RECORD_NAME) return false;
  out = bytes::Reader(data + begin, end - begin);
  if (out.u32() != 1) return false;
  out.skip(PLN_RECORD_NAME);
  return true;
}

Plane* read_pln_record(const uint8_t* data, size_t size, const PlnFile& pln, size_t i, const char* file) {
  bytes::Reader in;
  if (!pln_record_plane(data, size, pln, i, in)) return nullptr;
  auto* plane = new Plane(1, 0);
  if (!plane->read_tagged(in, file, 0)) {
    delete plane;
    return nullptr;
  }
  return plane;
}

float lightmap_cells(float box_width) {
  const float cells = std::trunc(box_width / 64.0f);
  return cells >= 1.0f ? cells : 1.0f;
}

bool lightmaps_supported() {
  return render_device.caps.max_simultaneous_textures >= 3;
}

namespace {

uint64_t digest(uint64_t h, const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

}  // namespace

std::string cache_path(const WorldScene& scene, const uint8_t* grid, size_t grid_size, const uint8_t* stg,
                       size_t stg_size) {
  std::string home;
  if (const char* x = std::getenv("XDG_CACHE_HOME"); x && x[0] == '/')
    home = x;
  else if (const char* h = std::getenv("HOME"); h && h[0] == '/')
    home = std::string(h) + "/.cache";
  else
    return std::string();
  const std::string folder = cache_folder_name.empty() ? os::data_folder() : cache_folder_name;
  const std::string map_name = scene.file_name(".PLN");
  uint64_t h = 14695981039346656037ull;
  h = digest(h, folder.data(), folder.size() + 1);
  h = digest(h, map_name.data(), map_name.size() + 1);
  h = digest(h, &grid_size, sizeof(grid_size));
  h = digest(h, grid, grid_size);
  h = digest(h, &stg_size, sizeof(stg_size));
  h = digest(h, stg, stg_size);
  char key[20];
  std::snprintf(key, sizeof(key), "%016llx", static_cast<unsigned long long>(h));
  return home + "/tessarine/terrain/" + key + "/" + scene.name + ".PLN";
}

int compare_grid_block_sector(int sector_a, int sector_b) {
  return sector_a < sector_b ? -1 : sector_a > sector_b ? 1 : 0;
}

std::vector<SectorBlock> order_grid_blocks(const GridBlock* blocks, size_t count,
                                           const std::vector<const SceneSector*>& sectors) {
  std::unordered_map<const SceneSector*, int> position;
  position.reserve(sectors.size());
  for (size_t i = 0; i < sectors.size(); ++i) position[sectors[i]] = int(i + 1);
  // A counting sort by position: `first` counts each position's blocks, then holds where they go.
  std::vector<int> sector_of(count, 0);
  std::vector<size_t> first(sectors.size() + 2, 0);
  const SceneSector* last = nullptr;
  int last_position = 0;
  for (size_t k = 0; k < count; ++k) {
    const SceneSector* sector = blocks[k].sector;
    if (k == 0 || sector != last) {
      const auto found = position.find(sector);
      last = sector;
      last_position = found == position.end() ? 0 : found->second;
    }
    sector_of[k] = last_position;
    if (last_position) ++first[size_t(last_position) + 1];
  }
  for (size_t i = 1; i < first.size(); ++i) first[i] += first[i - 1];
  std::vector<SectorBlock> out(first.back());
  for (size_t k = 0; k < count; ++k) {
    if (const int s = sector_of[k]) out[first[size_t(s)]++] = {s, &blocks[k]};
  }
  return out;
}

}  // namespace terrain

namespace {

using terrain::PLN_ENTRY;
using terrain::PLN_ENTRY_NAME;
using terrain::PLN_HEADER;
using terrain::PLN_RECORD_NAME;

constexpr float CELL = float(WorldScene::CELL);

// Takes a texture only when the folder index knows it, so that probing for a lightmap warns of
// nothing.
Texture* find_texture(const char* name) {
  if (!name || !name[0] || !tex_dir.find(name)) return nullptr;
  return texture_array.get_texture(name, 1, 0);
}

// One part of a sector's ground: a mesh in the work format with one material per cell.
struct Part {
  Plane mesh;
  bool detail = false;
  const Plasma* detail_heights = nullptr;
  int n = 0;  // detail subdivisions
  explicit Part(int8_t format) : mesh(format, 0) { mesh.init(0, 0, 0, 1); }
};

void set_vertex(Plane& mesh, int32_t i, const D3DVECTOR& p, uint32_t colour, float tu, float tv, float lu,
                float lv) {
  int32_t stride = 0;
  uint8_t* v = mesh.get_vertices(&stride) + size_t(i) * size_t(stride);
  if (mesh.vertex_format == 2) {
    auto* q = reinterpret_cast<Vertex60*>(v);
    *q = Vertex60{};
    q->position = p;
    q->normal = D3DVECTOR{0, 0, 1};
    q->diffuse = colour;
    q->tex[0] = TexCoord{tu, tv};
    q->tex[1] = TexCoord{lu, lv};
  } else {
    auto* q = reinterpret_cast<Vertex36*>(v);
    q->position = p;
    q->normal = D3DVECTOR{0, 0, 1};
    q->diffuse = colour;
    q->tex = TexCoord{tu, tv};
  }
}

// The material of a ground cell: its one or two textures and the lightmap, with the stage mode of
// that combination.
void set_cell_material(Material& mat, const GridCell& cell, Texture* lightmap) {
  const bool second = cell.second_material[0] != 0;
  Texture* first = find_texture(cell.first_material);
  Texture* other = second ? find_texture(cell.second_material) : nullptr;
  mat.set_texture(0, first);
  if (lightmap) {
    mat.stage_mode = second ? 19u : 18u;
    if (second) {
      mat.set_texture(1, other);
      mat.set_texture(2, lightmap);
    } else {
      mat.set_texture(1, lightmap);
    }
    // The lightmap carries the light: drawn unlit.
    mat.render_mode = 5;
  } else {
    mat.stage_mode = second ? 17u : 0x20000u;
    if (second) mat.set_texture(1, other);
    mat.render_mode = 0;
  }
  if (first) texture_array.release(first);
  if (other) texture_array.release(other);
}

int32_t add_cell_material(Plane& mesh, const GridCell& cell, Texture* lightmap) {
  const int32_t m = mesh.add_materials(1);
  set_cell_material(mesh.material(m), cell, lightmap);
  return m;
}

uint32_t colour_of(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

}  // namespace

// The building context of one scene's terrain.
struct TerrainBuild {
  WorldScene& scene;
  const Plasma& heights;
  const Plasma& blend;
  const std::vector<GridCell>& cells;
  bool lightmaps = false;

  const GridCell& cell(int c, int r) const { return cells[size_t(c) * size_t(scene.rows + 1) + size_t(r)]; }

  // The slopes of a coarse vertex: its own grid's, or at the scene's edge the first other scene's
  // walk-area grid that holds the point, so that both sides of a seam get the same normal.
  void coarse_slopes(const D3DVECTOR& p, float gx, float gy, float& sx, float& sy) const {
    if (heights.width() < 2 || heights.height() < 2) return;
    heights.get_smooth(gx, gy, &sx, &sy);
    const bool edge =
        gx == 0.0f || gy == 0.0f || gx == float(heights.width()) || gy == float(heights.height());
    if (!edge || !scene.owner) return;
    BBox point;
    point.min = point.max = p;
    int count = 0;
    WorldScene* const* list = scene.owner->get_scenes_in_box(point, count);
    for (int i = 0; i < count; ++i) {
      const WorldScene* other = list[i];
      if (other == &scene || !other->path_space_2) continue;
      const Plasma* grid = other->path_space_2->grid.get();
      if (!grid || grid->width() < 2 || grid->height() < 2) continue;
      grid->get_smooth((p.x - other->box.min.x) / CELL, (p.y - other->box.min.y) / CELL, &sx, &sy);
      return;
    }
  }

  // Merges one part into the sector's output mesh (made on first use).
  void merge(Plane*& out, Part& part, int8_t format) const {
    if (!out) {
      out = new Plane(format, 0);
      out->init(0, 0, 0, 1);
      out->set_stencil_mark(1);
    }
    Plane& src = part.mesh;
    if (out->vertex_count + src.vertex_count > 65535) return;
    std::vector<uint16_t> map(size_t(src.material_count));
    for (int32_t i = 0; i < src.material_count; ++i) {
      int32_t found = -1;
      for (int32_t j = 0; j < out->material_count && found < 0; ++j)
        if (out->material(j) == src.material(i)) found = j;
      if (found < 0) {
        found = out->add_materials(1);
        out->material(found) = src.material(i);
      }
      map[size_t(i)] = uint16_t(found);
    }
    int32_t src_stride = 0, stride = 0;
    const uint8_t* from = src.get_vertices(&src_stride);
    const int32_t first = out->add_vertices(src.vertex_count);
    uint8_t* to = out->get_vertices(&stride);
    const int side = part.n + 1;
    for (int32_t v = 0; v < src.vertex_count; ++v) {
      uint8_t* q = to + size_t(first + v) * size_t(stride);
      std::memcpy(q, from + size_t(v) * size_t(src_stride), size_t(stride));
      D3DVECTOR p;
      std::memcpy(&p, q, sizeof(p));
      p.x += float(scene.origin_x);
      p.y += float(scene.origin_y);
      float sx = 0, sy = 0;
      if (part.detail) {
        const int j = v % side, i = v / side;
        p.z += part.detail_heights->interpolate(float(j), float(i), 0);
        part.detail_heights->get_smooth(float(j), float(i), &sx, &sy);
      } else {
        const float gx = (p.x - scene.box.min.x) / CELL, gy = (p.y - scene.box.min.y) / CELL;
        p.z += heights.interpolate(gx, gy, 0);
        coarse_slopes(p, gx, gy, sx, sy);
      }
      std::memcpy(q, &p, sizeof(p));
      // The up vector turned about y by -atan(sx), then about x by +atan(sy).
      const float a = std::atan(sx / CELL), b = std::atan(sy / CELL);
      const D3DVECTOR n{-std::sin(a), -std::cos(a) * std::sin(b), std::cos(a) * std::cos(b)};
      std::memcpy(q + 12, &n, sizeof(n));
    }
    const int32_t t0 = out->add_triangles(src.triangle_count);
    for (int32_t t = 0; t < src.triangle_count; ++t) {
      uint16_t idx[3];
      for (int k = 0; k < 3; ++k) {
        const uint16_t i = src.triangles[3 * t + k];
        idx[k] = i < src.vertex_count ? uint16_t(i + first) : i;
      }
      const uint16_t m = src.triangle_materials[t];
      out->set_triangle(t0 + t, m < map.size() ? map[m] : m, idx[0], idx[1], idx[2]);
    }
    out->mark_changed(Plane::CHANGE_VERTICES);
  }
};

namespace terrain {
namespace {

// The plane of a sector's mesh, null when it has none.
const Plane* sector_plane(const WorldScene& scene, int index) {
  SceneSector* s = scene.sector(index);
  return s ? dynamic_cast<const Plane*>(s->mesh) : nullptr;
}

// The head of a sector's cache record: its tag and name; the plane's block follows.
void write_sector_head(bytes::Writer& out, const WorldScene& scene, int index) {
  out.u32(1);
  char record_name[PLN_RECORD_NAME] = {};
  std::snprintf(record_name, sizeof(record_name), "%s", scene.sector_name(index));
  out.bytes(record_name, PLN_RECORD_NAME);
}

}  // namespace

// Where a build stands: the blocks in the order they are built, the sector group under way with
// its lightmap, lattice and output mesh, and the next block of the group.
struct GroundBuild::State {
  enum Phase : uint8_t { SECTOR, LATTICE, LATTICE_BLOCKS, BLOCKS, SECTOR_MESH, SECTOR_END, FINISHED };
  static_assert(FINISHED + 1 == PHASES);

  Plasma heights, blend;
  std::vector<GridCell> cells;
  TerrainBuild build;
  std::vector<uint8_t> file;  // the head and table, then the records once joined
  // Each sector's record on its own, so that no step copies or grows the whole file; `size` is
  // the file's length with them.
  std::vector<std::vector<uint8_t>> records;
  size_t size = 0;
  bool keep_cache = false;
  size_t table_at = 0;
  uint32_t used = 0;
  float repeat = 1;
  std::vector<SectorBlock> order;
  Texture* default_lightmap = nullptr;

  Phase phase = SECTOR;
  size_t g = 0, e = 0, k = 0;  // the group [g, e) and the next block in it
  int s = 0;
  SceneSector* target = nullptr;
  Texture* lightmap = nullptr;
  int8_t format = 1;
  int min_c = 0, max_c = 0, min_r = 0, max_r = 0;
  float cells_wide = 1;
  int span = 0;
  int flat = 0;  // the lattice's flat blocks done
  int row = -1;  // the lattice's next row, -1 before its vertices are made
  std::unique_ptr<Part> coarse;
  bool coarse_merged = false;
  Plane* output = nullptr;
  bool mesh_given = false;  // the sector took its mesh; its cache record is to be written
  // The record being written in pieces.
  std::vector<uint8_t> record;
  Plane::TaggedWrite record_at;
  bool record_started = false;

  State(WorldScene& scene, Plasma h, Plasma b, std::vector<GridCell> c, bool cache)
      : heights(std::move(h)),
        blend(std::move(b)),
        cells(std::move(c)),
        build{scene, heights, blend, cells, lightmaps_supported()},
        keep_cache(cache) {}
};

GroundBuild::GroundBuild(WorldScene& scene, Plasma heights, Plasma blend, std::vector<GridCell> cells,
                         bool keep_cache)
    : state_(std::make_unique<State>(scene, std::move(heights), std::move(blend), std::move(cells),
                                     keep_cache)) {
  State& st = *state_;
  WorldScene& sc = scene;
  if (grid_blocks.empty() || st.cells.size() != size_t(sc.columns + 1) * size_t(sc.rows + 1)) {
    st.phase = State::FINISHED;
    return;
  }
  const int n = sc.sector_count();
  // The head: the lightmap switch, the version, the sector count and the count of blocks used.
  uint8_t head[16];
  bytes::put_u32(head, st.build.lightmaps ? 1 : 0);
  bytes::put_u32(head + 4, terrain::PLN_VERSION);
  bytes::put_u32(head + 8, uint32_t(n));
  bytes::put_u32(head + 12, 0);
  st.file.assign(head, head + sizeof head);
  bytes::Writer out(st.file);
  st.table_at = out.pos();
  out.zeros((size_t(n) + 1) * PLN_ENTRY);
  st.size = st.file.size();

  // The blocks by the position of their sector in the table (the last one naming it), in their
  // own order within a sector; blocks of no sector of this scene are left out.
  std::vector<const SceneSector*> sectors(static_cast<size_t>(n), nullptr);
  for (int i = 1; i <= n; ++i) sectors[size_t(i - 1)] = sc.sector(i);
  st.order = terrain::order_grid_blocks(grid_blocks.data(), grid_blocks.size(), sectors);
  st.default_lightmap = st.build.lightmaps ? find_texture("lightmap_default") : nullptr;
  st.repeat = float(std::max(1, sc.texture_repeat));
  if (st.order.empty()) finish();
}

GroundBuild::~GroundBuild() {
  // A build left half way lets go of what it holds; the meshes it gave its sectors stay theirs.
  State& st = *state_;
  delete st.output;
  st.coarse.reset();
  if (st.lightmap) texture_array.release(st.lightmap);
  if (st.default_lightmap) texture_array.release(st.default_lightmap);
}

int GroundBuild::phase() const {
  return state_->phase;
}

bool GroundBuild::done() const {
  return state_->phase == State::FINISHED;
}

const std::vector<uint8_t>& GroundBuild::cache_bytes() const {
  State& st = *state_;
  if (st.records.empty()) return st.file;
  st.file.reserve(st.size);
  for (const std::vector<uint8_t>& r : st.records) st.file.insert(st.file.end(), r.begin(), r.end());
  st.records.clear();
  return st.file;
}

std::vector<std::vector<uint8_t>> GroundBuild::take_cache_pieces() {
  State& st = *state_;
  std::vector<std::vector<uint8_t>> pieces;
  if (st.file.empty()) return pieces;
  pieces.reserve(st.records.size() + 1);
  pieces.push_back(std::move(st.file));
  for (std::vector<uint8_t>& r : st.records) pieces.push_back(std::move(r));
  st.records.clear();
  return pieces;
}

void GroundBuild::finish() {
  State& st = *state_;
  if (st.default_lightmap) texture_array.release(st.default_lightmap);
  st.default_lightmap = nullptr;
  bytes::put_u32(st.file.data() + 12, st.used);
  st.phase = State::FINISHED;
  if (!st.keep_cache) {
    st.file.clear();
    st.records.clear();
  }
}

bool GroundBuild::step() {
  State& st = *state_;
  WorldScene& sc = st.build.scene;
  const TerrainBuild& build = st.build;
  switch (st.phase) {
    case State::SECTOR: {
      // A group: the blocks of one sector, with its lightmap and the span of its cells.
      st.e = st.g;
      while (st.e < st.order.size() && st.order[st.e].sector == st.order[st.g].sector) ++st.e;
      st.s = st.order[st.g].sector;
      st.target = sc.sector(st.s);
      st.lightmap = nullptr;
      if (build.lightmaps) {
        const std::string own = std::string(sc.name) + "_" + sc.sector_name(st.s);
        st.lightmap = find_texture(own.c_str());
        if (!st.lightmap && st.default_lightmap) {
          st.lightmap = st.default_lightmap;
          texture_array.add_ref(st.lightmap);
        }
      }
      st.format = st.lightmap ? 2 : 1;
      st.min_c = 0x7fff, st.max_c = -1, st.min_r = 0x7fff, st.max_r = -1;
      for (size_t k = st.g; k < st.e; ++k) {
        st.min_c = std::min<int>(st.min_c, st.order[k].block->column);
        st.max_c = std::max<int>(st.max_c, st.order[k].block->column);
        st.min_r = std::min<int>(st.min_r, st.order[k].block->row);
        st.max_r = std::max<int>(st.max_r, st.order[k].block->row);
      }
      // The lightmap spans the sector's drawing box; a box narrower than a cell counts as one cell.
      st.cells_wide = terrain::lightmap_cells(st.target->box.max.x - st.target->box.min.x);
      st.coarse = std::make_unique<Part>(st.format);
      st.span = st.max_c - st.min_c + 2;
      st.coarse_merged = false;
      st.output = nullptr;
      st.k = st.g;
      st.phase = State::LATTICE;
      return true;
    }
    case State::LATTICE: {
      // The coarse lattice over the group's span, a few rows a step; its blocks follow a few a step.
      Plane& mesh = st.coarse->mesh;
      if (st.row < 0) {
        const int vertices = st.span * (st.max_r - st.min_r + 2);
        if (vertices > 65535) {
          st.phase = State::BLOCKS;
          return true;
        }
        mesh.add_vertices(vertices);
        st.row = st.min_r;
      }
      const int rows = std::max(1, LATTICE_VERTICES_A_STEP / st.span);
      for (int end = std::min(st.max_r + 1, st.row + rows - 1); st.row <= end; ++st.row) {
        const int r = st.row;
        for (int c = st.min_c; c <= st.max_c + 1; ++c) {
          const GridCell& p = build.cell(c, r);
          set_vertex(mesh, (r - st.min_r) * st.span + (c - st.min_c),
                     D3DVECTOR{CELL * float(c), CELL * float(r), 0},
                     colour_of(p.planes[1], p.planes[2], p.planes[3], uint8_t(255 - p.blend())),
                     float(st.max_r + 1 - r) / st.repeat, float(st.max_c + 1 - c) / st.repeat,
                     float(c - st.min_c) / st.cells_wide, 1.0f - float(r - st.min_r) / st.cells_wide);
        }
      }
      if (st.row <= st.max_r + 1) return true;
      st.row = -1;
      // The flat blocks' materials and triangles, in the order of the blocks, made at once.
      int flat = 0;
      for (size_t k = st.g; k < st.e; ++k)
        flat += build.cell(st.order[k].block->column, st.order[k].block->row).detail_kind() == 0;
      mesh.add_materials(flat);
      mesh.add_triangles(2 * flat);
      st.flat = 0;
      st.phase = State::LATTICE_BLOCKS;
      return true;
    }
    case State::LATTICE_BLOCKS: {
      // A material and two triangles of the lattice per flat block.
      Plane& mesh = st.coarse->mesh;
      for (int run = 0; run < BLOCKS_A_STEP && st.k < st.e; ++run) {
        const GridBlock& b = *st.order[st.k++].block;
        const GridCell& p = build.cell(b.column, b.row);
        if (p.detail_kind() != 0) continue;
        const uint16_t m = uint16_t(st.flat++);
        set_cell_material(mesh.material(m), p, st.lightmap);
        const auto at = [&](int c, int r) { return uint16_t((r - st.min_r) * st.span + (c - st.min_c)); };
        const int c = b.column, r = b.row;
        const int32_t t = 2 * int32_t(m);
        if ((c + r) % 2 == 0) {
          mesh.set_triangle(t, m, at(c, r), at(c + 1, r), at(c + 1, r + 1));
          mesh.set_triangle(t + 1, m, at(c, r), at(c + 1, r + 1), at(c, r + 1));
        } else {
          mesh.set_triangle(t, m, at(c, r), at(c + 1, r), at(c, r + 1));
          mesh.set_triangle(t + 1, m, at(c, r + 1), at(c + 1, r), at(c + 1, r + 1));
        }
      }
      if (st.k >= st.e) {
        st.k = st.g;
        st.phase = State::BLOCKS;
      }
      return true;
    }
    case State::BLOCKS: {
      // The group's blocks in order: the coarse lattice goes in at the first flat one, in a step of
      // its own (it may hold thousands of vertices), each detail block as a finer lattice of its
      // own. A few blocks a step.
      for (int run = 0; run < BLOCKS_A_STEP && st.k < st.e; ++run) {
        const GridBlock& b = *st.order[st.k].block;
        const GridCell& p = build.cell(b.column, b.row);
        if (p.detail_kind() == 0) {
          if (!st.coarse_merged && st.coarse->mesh.vertex_count) {
            if (run > 0) break;
            build.merge(st.output, *st.coarse, st.format);
            st.coarse_merged = true;
            ++st.k;
            break;
          }
          st.coarse_merged = true;
          ++st.k;
          continue;
        }
        ++st.k;
        build_detail_block(b, p);
      }
      if (st.k >= st.e) st.phase = State::SECTOR_MESH;
      return true;
    }
    case State::SECTOR_MESH: {
      // The sector takes its mesh; its cache record follows in a step of its own.
      st.coarse.reset();
      if (Plane* output = st.output) {
        st.output = nullptr;
        output->mark_changed(0xFFFFFFFFu);
        output->group_by_material(1);
        st.target->set_mesh(output);
        light_system.tint_ground(output);
        st.mesh_given = true;
      }
      st.phase = State::SECTOR_END;
      return true;
    }
    case State::SECTOR_END: {
      if (st.mesh_given) {
        // The sector's cache record, a few thousand of its vertices or triangles a step.
        const Plane* mesh = sector_plane(sc, st.s);
        bytes::Writer piece(st.record);
        if (!st.record_started) {
          st.record_started = true;
          st.record.clear();
          st.record_at = {};
          if (mesh) {
            // Room for the arrays at once, so that no later step copies what is written.
            st.record.reserve(size_t(mesh->vertex_count) * size_t(Plane::stride_of(mesh->vertex_format)) +
                              size_t(mesh->triangle_count) * 4 * sizeof(uint16_t) +
                              size_t(mesh->material_count) * 256 + 4096);
            write_sector_head(piece, sc, st.s);
          }
        }
        if (mesh && mesh->write_tagged_piece(piece, st.record_at, RECORD_ITEMS_A_STEP)) return true;
        st.record_started = false;
        st.mesh_given = false;
        const size_t entry = st.table_at + size_t(st.used) * PLN_ENTRY;
        char entry_name[PLN_ENTRY_NAME] = {};
        std::snprintf(entry_name, sizeof(entry_name), "%s", sc.sector_name(st.s));
        std::memcpy(st.file.data() + entry, entry_name, PLN_ENTRY_NAME);
        bytes::put_u16(st.file.data() + entry + PLN_ENTRY_NAME, uint16_t(st.s));
        bytes::put_u32(st.file.data() + entry + PLN_ENTRY_NAME + 2, uint32_t(st.size));
        st.size += st.record.size();
        st.records.push_back(std::move(st.record));
        st.record.clear();
        ++st.used;
        bytes::put_u32(st.file.data() + st.table_at + size_t(st.used) * PLN_ENTRY + PLN_ENTRY_NAME + 2,
                       uint32_t(st.size));
      }
      if (st.lightmap) texture_array.release(st.lightmap);
      st.lightmap = nullptr;
      st.g = st.e;
      if (st.g < st.order.size())
        st.phase = State::SECTOR;
      else
        finish();
      return !done();
    }
    case State::FINISHED:
      break;
  }
  return false;
}

void GroundBuild::build_detail_block(const GridBlock& b, const GridCell& p) {
  State& st = *state_;
  WorldScene& sc = st.build.scene;
  const int kind = p.detail_kind();
  const int sub = kind == 1 ? 2 : 4;
  if (p.detail.size() != size_t((sub + 1) * (sub + 1))) return;
  const float step = CELL / float(sub);
  Part detail(st.format);
  Plasma detail_heights;
  detail_heights.init(int16_t(sub), int16_t(sub), 0);
  detail.detail = true;
  detail.n = sub;
  detail.detail_heights = &detail_heights;
  detail.mesh.add_vertices((sub + 1) * (sub + 1));
  for (int i = 0; i <= sub; ++i)
    for (int j = 0; j <= sub; ++j) {
      const auto& d = p.detail[size_t((sub + 1) * j + i)];
      detail_heights.set_pix(j, i, int16_t(d[3] | d[4] << 8));
      const float x = CELL * float(b.column) + float(j) * step, y = CELL * float(b.row) + float(i) * step;
      const float wx = x + float(sc.origin_x), wy = y + float(sc.origin_y);
      const float a = st.blend.interpolate((wx - sc.box.min.x) / CELL, (wy - sc.box.min.y) / CELL, 0);
      const float fc = float(b.column) + float(j) / float(sub), fr = float(b.row) + float(i) / float(sub);
      set_vertex(detail.mesh, i * (sub + 1) + j, D3DVECTOR{x, y, 0},
                 colour_of(d[0], d[1], d[2], uint8_t(std::clamp(a, 0.0f, 255.0f))),
                 (float(st.max_r + 1) - fr) / st.repeat, (float(st.max_c + 1) - fc) / st.repeat,
                 (fc - float(st.min_c)) / st.cells_wide, 1.0f - (fr - float(st.min_r)) / st.cells_wide);
    }
  const uint16_t m = uint16_t(add_cell_material(detail.mesh, p, st.lightmap));
  const auto at = [&](int j, int i) { return uint16_t(i * (sub + 1) + j); };
  for (int i = 0; i < sub; ++i)
    for (int j = 0; j < sub; ++j) {
      const int32_t t = detail.mesh.add_triangles(2);
      if ((i + j) % 2 == 0) {
        detail.mesh.set_triangle(t, m, at(j, i), at(j + 1, i), at(j + 1, i + 1));
        detail.mesh.set_triangle(t + 1, m, at(j, i), at(j + 1, i + 1), at(j, i + 1));
      } else {
        detail.mesh.set_triangle(t, m, at(j, i), at(j + 1, i), at(j, i + 1));
        detail.mesh.set_triangle(t + 1, m, at(j, i + 1), at(j + 1, i), at(j + 1, i + 1));
      }
    }
  st.build.merge(st.output, detail, st.format);
}

}  // namespace terrain

void WorldScene::build_terrain(const Plasma& heights, const Plasma& blend, const std::vector<GridCell>& cells,
                               std::vector<uint8_t>* pln) {
  terrain::GroundBuild build(*this, heights, blend, cells, pln != nullptr);
  while (build.step()) pump_music();
  if (pln) *pln = build.cache_bytes();
}

int WorldScene::write_terrain_sector(bytes::Writer& out, int index) const {
  const Plane* mesh = terrain::sector_plane(*this, index);
  if (!mesh) return 1;
  terrain::write_sector_head(out, *this, index);
  mesh->write_tagged(out);
  return 1;
}

namespace {

// Reads the head and table of a cache: 1 when it may be taken (see read_terrain_cache).
int open_terrain_cache(const uint8_t* data, size_t size, const char* file, terrain::PlnFile& pln) {
  std::string fault;
  switch (terrain::parse_pln(data, size, terrain::lightmaps_supported(), pln, fault)) {
    case terrain::PlnStatus::other_lightmaps:
      return 0;
    case terrain::PlnStatus::bad_version:
      error_reporter.warn("invalid pln format\nFile : %s", file);
      return 0;
    case terrain::PlnStatus::corrupt:
      error_reporter.warn("invalid pln format\nFile : %s\n%s.", file, fault.c_str());
      return 0;
    case terrain::PlnStatus::ok:
      break;
  }
  return 1;
}

}  // namespace

bool terrain::read_whole_file(const std::string& path, std::vector<uint8_t>& out) {
  out.clear();
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff size = in.tellg();
  if (size <= 0) return size == 0;
  out.resize(size_t(size));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(out.data()), size);
  if (in.gcount() != size) {
    out.clear();
    return false;
  }
  return true;
}

int WorldScene::read_terrain_cache(const uint8_t* data, size_t size, const char* file) {
  terrain::CacheLoad cache;
  cache.file = file;
  if (!open_terrain_cache(data, size, file, cache.pln)) return 0;
  cache.bytes.assign(data, data + size);
  pump_music();
  while (read_ground_cache_record(cache)) {
  }
  return 1;
}

// A cached mesh on its way: its sector, its plane and where the reading stands.
struct terrain::CacheLoad::Piece {
  SceneSector* sector = nullptr;
  std::unique_ptr<Plane> plane;
  std::optional<PlaneBlockRead> read;
  bool read_done = false;
};

terrain::CacheLoad::CacheLoad() = default;
terrain::CacheLoad::~CacheLoad() = default;
terrain::CacheLoad::CacheLoad(CacheLoad&&) noexcept = default;
terrain::CacheLoad& terrain::CacheLoad::operator=(CacheLoad&&) noexcept = default;

bool WorldScene::read_ground_cache_record(terrain::CacheLoad& cache, int32_t work) {
  const terrain::PlnFile& pln = cache.pln;
  if (!cache.piece) {
    if (cache.next >= pln.used) return false;
    const size_t i = cache.next;
    const terrain::PlnEntry& e = pln.table[i];
    SceneSector* s = nullptr;
    if (e.number >= 1 && e.number <= sector_count() && std::strcmp(sector_name(e.number), e.name) == 0)
      s = sector(e.number);
    else
      s = find_sector(e.name);
    bytes::Reader in;
    if (s && terrain::pln_record_plane(cache.data(), cache.size(), pln, i, in)) {
      cache.piece = std::make_unique<terrain::CacheLoad::Piece>();
      cache.piece->sector = s;
      cache.piece->plane = std::make_unique<Plane>(1, 0);
      cache.piece->read.emplace(*cache.piece->plane, in, cache.file.c_str(), 0);
    } else {
      ++cache.next;
    }
  }
  if (terrain::CacheLoad::Piece* piece = cache.piece.get()) {
    if (!piece->read_done) {
      if (piece->read->step(work)) {
        pump_music();
        return true;
      }
      piece->read_done = true;
      // A piece of a budgeted read: the mesh goes in place (grouped by material) in a step of its own.
      if (work > 0) {
        pump_music();
        return true;
      }
    }
    if (piece->read->ok()) {
      Plane* plane = piece->plane.release();
      plane->set_stencil_mark(1);
      plane->group_by_material(0);
      piece->sector->set_mesh(plane);
      light_system.tint_ground(plane);
    }
    cache.piece.reset();
    ++cache.next;
  }
  pump_music();
  return cache.next < pln.used;
}

void WorldScene::load_ground(const std::vector<uint8_t>& stg) {
  const std::string grid_file = file_name(".GRI");
  if (!Misc::file_exists(grid_file.c_str())) return;
  FileMem image;
  image.load(grid_file.c_str());
  std::vector<uint8_t> grid(static_cast<size_t>(image.size()));
  if (!grid.empty()) image.read(grid.data(), grid.size());
  load_ground(stg, grid.data(), grid.size());
}

void WorldScene::load_ground(const std::vector<uint8_t>& stg, const uint8_t* grid, size_t grid_size) {
  terrain::CacheLoad cache;
  if (open_ground_cache(stg, grid, grid_size, cache)) {
    while (read_ground_cache_record(cache)) {
    }
    read_ground_materials(grid, grid_size, file_name(".GRI").c_str());
    return;
  }
  build_ground(grid, grid_size, cache.file);
}

bool WorldScene::open_ground_cache(const std::vector<uint8_t>& stg, const uint8_t* grid, size_t grid_size,
                                   terrain::CacheLoad& out) {
  if (find_ground_cache(stg.data(), stg.size(), grid, grid_size, out))
    terrain::read_whole_file(out.file, out.bytes);
  return take_ground_cache(out);
}

bool WorldScene::find_ground_cache(const uint8_t* stg, size_t stg_size, const uint8_t* grid, size_t grid_size,
                                   terrain::CacheLoad& out) {
  const std::string grid_file = file_name(".GRI");
  // The cache is taken when it is there, newer than the grid and of this device's lightmap choice.
  namespace fs = std::filesystem;
  out = terrain::CacheLoad();
  out.file = terrain::cache_path(*this, grid, grid_size, stg, stg_size);
  const std::string& cache = out.file;
  std::error_code ec;
  if (cache.empty() || !fs::is_regular_file(cache, ec)) return false;
  const auto cache_time = fs::last_write_time(cache, ec);
  const auto grid_time = fs::last_write_time(os::Path::data(grid_file).native(), ec);
  return !ec && cache_time >= grid_time;
}

bool WorldScene::take_ground_cache(terrain::CacheLoad& out) {
  if (out.size() != 0 && open_terrain_cache(out.data(), out.size(), out.file.c_str(), out.pln)) {
    pump_music();
    return true;
  }
  out.bytes.clear();
  out.view = nullptr;
  out.view_size = 0;
  out.pln = terrain::PlnFile();
  // A refused cache may have put some meshes in place: they go before the rebuild.
  for (int i = 1; i <= sector_count(); ++i) sector(i)->set_mesh(nullptr);
  return false;
}

std::unique_ptr<terrain::GroundBuild> WorldScene::begin_ground_build(const uint8_t* grid, size_t grid_size,
                                                                     bool keep_cache) {
  const std::string grid_file = file_name(".GRI");
  std::vector<GridCell> cells(static_cast<size_t>(columns + 1) * static_cast<size_t>(rows + 1));
  read_grid(grid, grid_size, grid_file.c_str(), cells);
  return begin_ground_build(std::move(cells), keep_cache);
}

std::unique_ptr<terrain::GroundBuild> WorldScene::begin_ground_build(DecodedGrid& grid, bool keep_cache) {
  if (!grid.error.empty()) {
    error_reporter.fatal("%s", grid.error.c_str());
    std::abort();
  }
  std::vector<GridCell> cells;
  take_grid(grid, cells);
  return begin_ground_build(std::move(cells), keep_cache);
}

std::unique_ptr<terrain::GroundBuild> WorldScene::begin_ground_build(std::vector<GridCell> cells,
                                                                     bool keep_cache) {
  Plasma heights, blend;
  heights.init(columns, rows, 0);
  blend.init(columns, rows, 0);
  for (int c = 0; c <= columns; ++c)
    for (int r = 0; r <= rows; ++r) {
      const GridCell& g = cells[size_t(c) * size_t(rows + 1) + size_t(r)];
      heights.set_pix(c, r, g.height());
      blend.set_pix(c, r, g.blend());
    }
  return std::make_unique<terrain::GroundBuild>(*this, std::move(heights), std::move(blend), std::move(cells),
                                                keep_cache);
}

void WorldScene::build_ground(const uint8_t* grid, size_t grid_size, const std::string& cache) {
  const std::unique_ptr<terrain::GroundBuild> build = begin_ground_build(grid, grid_size, !cache.empty());
  while (build->step()) pump_music();
  write_ground_cache(cache, build->cache_bytes());
}

void WorldScene::write_ground_cache(const std::string& cache, const std::vector<uint8_t>& pln) {
  if (cache.empty() || pln.empty()) return;
  terrain::write_cache_file(cache, pln);
  os::Path::forget_listings();
}

void terrain::write_cache_file(const std::string& cache, const std::vector<uint8_t>& pln) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Written beside and renamed, so that a cache is whole or absent; a cache that cannot be written
  // is only rebuilt next time.
  fs::create_directories(fs::path(cache).parent_path(), ec);
  // The partial file's name is the writer's own: programs sharing a cache folder may write the
  // same cache at once.
  static const uint32_t writer = std::random_device{}();
  static std::atomic<uint32_t> writes{0};
  const std::string temp = cache + "." + std::to_string(writer) + "." + std::to_string(++writes) + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(pln.data()), static_cast<std::streamsize>(pln.size()));
    if (!out) {
      fs::remove(temp, ec);
      return;
    }
  }
  fs::rename(temp, cache, ec);
  if (ec) fs::remove(temp, ec);
}
