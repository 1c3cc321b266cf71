// The terrain cache (.PLN) of a scene: its layout, a reader that checks every count and offset
// against the file before it trusts it, and the place where caches are kept. The terrain builder
// and the cache reader themselves are members of WorldScene (terrain.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/byte_io.h"

class Plane;
class Plasma;
class SceneSector;
class WorldScene;
struct GridBlock;
struct GridCell;

namespace terrain {

constexpr uint32_t PLN_VERSION = 3;
constexpr size_t PLN_HEADER = 16;
constexpr size_t PLN_ENTRY = 40;
constexpr size_t PLN_ENTRY_NAME = 34;
constexpr size_t PLN_RECORD_NAME = 33;
constexpr int REPEAT_DEFAULT = 1;

struct PlnEntry {
  char name[PLN_ENTRY_NAME] = {};
  int16_t number = 0;
  uint32_t offset = 0;
};

struct PlnFile {
  uint32_t lightmaps = 0;
  uint32_t version = 0;
  uint32_t sectors = 0;
  uint32_t used = 0;
  std::vector<PlnEntry> table;  // sectors + 1 entries
};

enum class PlnStatus { ok, other_lightmaps, bad_version, corrupt };

// Reads the header and the sector table. A file whose lightmap flag is not `lightmaps` answers
// other_lightmaps; another version bad_version; counts or offsets that do not fit the file (or do
// not run forward) corrupt, with `fault` saying which.
PlnStatus parse_pln(const uint8_t* data, size_t size, int lightmaps, PlnFile& out, std::string& fault);

// The plane of used entry i (its record runs to the next entry's offset), or null when the record
// is empty, its tag is not 1 or its plane is refused (the plane reader warns naming `file`).
Plane* read_pln_record(const uint8_t* data, size_t size, const PlnFile& pln, size_t i, const char* file);
// The bytes of used entry i's plane, in `out`; false when the record is empty or its tag is not 1.
bool pln_record_plane(const uint8_t* data, size_t size, const PlnFile& pln, size_t i, bytes::Reader& out);

// The cells a sector's lightmap spans: its drawing box's width in whole cells, at least one (a
// box narrower than a cell would divide by zero).
float lightmap_cells(float box_width);

// Lightmaps are used when the device draws at least 3 textures at once.
bool lightmaps_supported();

// Where the cache of a scene is kept: $XDG_CACHE_HOME (or ~/.cache) + "/tessarine/terrain/", a
// folder named by a digest of the data folder and of the bytes the terrain is built from (the .GRI
// and the scene's "_STG" entry), and the scene's name + ".PLN". A cache of another map or of an
// older grid is thus never found. Empty when there is no home to put it in.
std::string cache_path(const WorldScene& scene, const uint8_t* grid, size_t grid_size, const uint8_t* stg,
                       size_t stg_size);

// The name the cache's digest takes for the data folder; empty: the folder's path. A copy of a data
// folder known to hold the same files may give the original's, so that both share their caches.
inline std::string cache_folder_name;

// The sort order of grid blocks: by the 1-based position of their sector in the scene's table (a
// stable key, so that the same map always gives the same .PLN bytes); -1, 0 or 1.
int compare_grid_block_sector(int sector_a, int sector_b);

// A grid block and the position of its sector.
struct SectorBlock {
  int sector;
  const GridBlock* block;
};
// The blocks in compare_grid_block_sector order, each with the position (1-based) of its sector in
// `sectors` (the last one naming it), in their own order within a sector; blocks of no listed
// sector are left out. Linear in the blocks and sectors.
std::vector<SectorBlock> order_grid_blocks(const GridBlock* blocks, size_t count,
                                           const std::vector<const SceneSector*>& sectors);

// A scene's ground on its way from the cache: the cache's file and bytes, its table, and the next
// record to put in place.
struct CacheLoad {
  std::string file;
  // The bytes: read here, or read by the file reader and held by the load (`view`).
  std::vector<uint8_t> bytes;
  const uint8_t* view = nullptr;
  size_t view_size = 0;
  PlnFile pln;
  size_t next = 0;
  // The record being read in pieces.
  struct Piece;
  std::unique_ptr<Piece> piece;

  CacheLoad();
  ~CacheLoad();
  CacheLoad(CacheLoad&&) noexcept;
  CacheLoad& operator=(CacheLoad&&) noexcept;

  const uint8_t* data() const { return view ? view : bytes.data(); }
  size_t size() const { return view ? view_size : bytes.size(); }
};

// A scene's ground built in steps, from the grid blocks of its load (`grid_blocks`), which must
// stay as they are until the build is done. The build keeps the height and blend grids and the
// cells it is given. Each `step` builds the next piece (the start of a sector's group of blocks,
// its coarse lattice, a few of its blocks, the sector taking its mesh, its cache record) and answers
// whether more follow; the pieces are the same whatever the steps are spread over, so the meshes
// and the cache's bytes are too. A build dropped half way frees what it made and not yet gave.
class GroundBuild {
 public:
  static constexpr int BLOCKS_A_STEP = 64;
  // The coarse lattice's vertices made in one step (whole rows, at least one).
  static constexpr int LATTICE_VERTICES_A_STEP = 4096;
  // The vertices or triangles of a sector's cache record written in one step.
  static constexpr int RECORD_ITEMS_A_STEP = 8192;
  static constexpr int PHASES = 7;

  GroundBuild(WorldScene& scene, Plasma heights, Plasma blend, std::vector<GridCell> cells, bool keep_cache);
  ~GroundBuild();
  GroundBuild(const GroundBuild&) = delete;
  GroundBuild& operator=(const GroundBuild&) = delete;

  bool step();
  bool done() const;
  // The kind of piece the next step builds, 0 to PHASES - 1.
  int phase() const;
  // The cache's bytes once done (empty when not kept, or when the grid has no blocks).
  const std::vector<uint8_t>& cache_bytes() const;
  // The same bytes, handed over in pieces that join into them (none when empty): the join and
  // the write go off the main thread.
  std::vector<std::vector<uint8_t>> take_cache_pieces();

 private:
  struct State;
  void finish();
  void build_detail_block(const GridBlock& block, const GridCell& cell);
  std::unique_ptr<State> state_;
};

// Writes a cache file beside its place and renames it there, so that it is whole or absent; a
// cache that cannot be written is only rebuilt next time. Safe on any thread.
void write_cache_file(const std::string& path, const std::vector<uint8_t>& bytes);

// A whole file's bytes, read at once; false when it cannot be read.
bool read_whole_file(const std::string& path, std::vector<uint8_t>& out);

}  // namespace terrain
