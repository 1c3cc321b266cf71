// One loadable piece of a map area: a named box with its sectors, sector grid, ground materials,
// anti-portals, walk areas and the lists of the units, items, item stacks and places standing in
// it. The scene is created unloaded when its area reads its nodes, loads its files when the
// streaming box reaches it and releases them again when the keep box leaves it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/math3d.h"
#include "foundation/byte_io.h"

class FileTxt;
class PathSpace;
struct SceneLoad;
namespace terrain {
struct CacheLoad;
class GroundBuild;
}  // namespace terrain
class FollowCamera;
class Plasma;
class TrackRes;
class Plane;
class SceneActor;
class SceneSector;
class World;
struct Trigger;
class WorldScene;
struct GridCell;
struct GroundMaterialGrid;
struct DecodedGrid;
struct MapItemType;

// The three links that a unit, map item, item stack or place keeps for the object list of the
// scene it stands in, and the actor that leaves its engine sector when a unit or place leaves.
struct SceneListLinks {
  WorldScene* scene = nullptr;
  SceneListLinks* newer = nullptr;
  SceneListLinks* older = nullptr;
  SceneActor* actor = nullptr;
};

// An intrusive list with two ends.
struct SceneObjectList {
  SceneListLinks* oldest = nullptr;
  SceneListLinks* newest = nullptr;
};

// An occluder quad of the scene (corners in loop order 0, 1, 2, 3).
struct AntiPortal {
  D3DVECTOR corners[4] = {};
  D3DXPLANE plane = {};
  D3DVECTOR edges[4] = {};
  int32_t ready = 0;

  void set_point(int i, const D3DVECTOR& p) { corners[i] = p; }
  void set_ready() { ready = 1; }
  // The plane through corners 0, 1, 2 and the four edge vectors.
  void set_up();
  // True when the segment crosses the quad (touching counts); a quad that is not ready never blocks.
  bool hit_by_segment(const D3DVECTOR& from, const D3DVECTOR& to) const;
};

class WorldScene {
 public:
  static constexpr int NAME_SIZE = 33;
  static constexpr int RECORD_SIZE = 172;
  static constexpr int SECTOR_GROWTH = 256;
  static constexpr int PORTAL_GROWTH = 8;
  static constexpr int CELL = 64;
  static constexpr const char* DEFAULT_SECTOR = "Default scene sector";

  enum State : uint8_t { UNLOADED = 0, LOADED = 1, TO_LOAD = 2, KEPT = 3 };

  WorldScene();
  ~WorldScene();
  WorldScene(const WorldScene&) = delete;
  WorldScene& operator=(const WorldScene&) = delete;

  // Name, box and origin; reads the scene's pack entries for what lives while it is unloaded.
  void init(const char* scene_name, const BBox& scene_box, int32_t x, int32_t y);
  // A whole load at once: `begin_load`, then every step, waiting for the files.
  void load(const BBox* boxes, int n);
  // A load over several frames. `begin_load` marks the scene loaded and queues its files on the
  // file reader's worker; each `continue_load` runs the load's steps in order while `budget_us`
  // microseconds last (below 0: to the end, waiting for the files), a step whose file has not
  // arrived waiting for a later call. Answers 1 once the load is complete. A release ends it.
  // The walk areas, the ground materials of a cached ground and the writing of a built ground's
  // cache run on threads of their own; their steps take the results (or report the file's fault).
  void begin_load(const BBox* boxes, int n);
  int continue_load(int64_t budget_us);
  bool is_loading() const { return loading_ != nullptr; }
  // How much of a cached ground mesh a step of a budgeted load reads (PlaneBlockRead::step).
  int32_t ground_piece_work = 16384;
  // The longest step a budgeted load ran since the last call, in microseconds, and its kind's name
  // (for measurements).
  static int64_t take_longest_load_step(const char** kind = nullptr);
  // The steps of budgeted loads since the last call, by kind (for measurements): how many ran, the
  // longest in wall time and in the thread's processor time, and how many took over 4 ms of wall
  // time. Only the kinds that ran are listed.
  struct LoadStepKind {
    const char* name = "";
    int count = 0, over_4ms = 0;
    int64_t longest_us = 0, longest_cpu_us = 0;
  };
  static std::vector<LoadStepKind> take_load_step_kinds();
  // A release over several frames. `begin_release` does at once all that others see: a load under
  // way ends, the units hide, the scene's objects, triggers, water regions, anti-portals, sectors
  // and walk areas leave the world, the engine scene and the collision world, and the scene is
  // unloaded. Each `continue_release` frees the memory that is left while `budget_us` microseconds
  // last (below 0: all of it), answering 1 once nothing is left. `release` is the two at once.
  void release();
  void begin_release();
  int continue_release(int64_t budget_us);
  bool is_releasing() const { return !dying_sectors_.empty() || !dying_walk_areas_.empty() || dying_tracks_; }
  void free_files();

  // Map file names: "MAP\" + the world's directory prefix + the scene name + ext; fatal when the
  // name would leave the data folder.
  std::string file_name(const char* ext) const;
  // "MAP\dir\dir.res" for a world named dir\base.
  std::string pack_name() const;

  // Sector table (1-based).
  int add_sector();
  void remove_sector(int index);
  SceneSector* sector(int index) const;
  const char* sector_name(int index) const;
  void set_sector_name(int index, const char* text);
  SceneSector* find_sector(const char* text) const;
  int sector_count() const { return static_cast<int>(sectors_.size()); }
  // Whether the sector is one of this scene's.
  bool holds_sector(const SceneSector* sector) const;
  // The exact box of a sector (World::locate tests it); the drawing box is the sector's own.
  const BBox* sector_exact_box(int index) const;

  // "_STG" header and CreateSceneSector entries.
  void read_sectors(FileTxt& text);
  void create_sector(FileTxt& text, int make);
  // The sector grid (.GRI) read whole; `cells` has (columns + 1) x (rows + 1) entries. Bad data is
  // fatal naming `file`.
  int read_grid(const uint8_t* data, size_t size, const char* file, std::vector<GridCell>& cells);
  // The same in two halves: the decoding, which touches no scene and may run on any thread (a
  // damaged file gives its error naming `file` instead of ending the program), and the taking,
  // which links the cells to the sectors and makes the grid blocks.
  static DecodedGrid decode_grid(const uint8_t* data, size_t size, const char* file, int16_t columns,
                                 int16_t rows);
  int take_grid(DecodedGrid& grid, std::vector<GridCell>& cells);
  // Only the ground materials of a .GRI (the terrain came from its cache).
  int read_ground_materials(const uint8_t* data, size_t size, const char* file);
  // The same in two halves: the decoding, which touches no scene and may run on any thread (a
  // damaged file gives its error naming `file` instead of ending the program), and the taking.
  static GroundMaterialGrid decode_ground_materials(const uint8_t* data, size_t size, const char* file,
                                                    int16_t columns, int16_t rows);
  void take_ground_materials(GroundMaterialGrid& grid);

  // Scene objects of the "_STG" entry (pass 0 at creation, pass 1 at every load), map units of
  // "_UNI" and places and facilities of "_PLA" (at creation).
  int read_objects(FileTxt& text, int pass);
  // The same in parts: the head, one object a call (false at the end), and the end, which lets go
  // of the item types the objects held while they were read.
  void begin_objects(FileTxt& text, int pass);
  bool read_next_object(FileTxt& text, int pass, std::vector<int16_t>& models);
  void end_objects(std::vector<int16_t>& models);
  void create_light(FileTxt& text, int pass);
  void create_object(FileTxt& text, int pass, std::vector<int16_t>& models);
  void create_water(FileTxt& text, int pass);
  void create_trigger(FileTxt& text, int pass);
  void create_projective_shadow(FileTxt& text, int pass);
  void create_particle(FileTxt& text, int pass);
  // What the last pass 1 made outside the sectors (map items, triggers, particle effects) goes.
  void release_loaded_objects();
  // source names the file and the entry in messages.
  int read_units(FileTxt& text, const std::string& source);
  int load_units(FileTxt& text, const std::string& source) { return read_units(text, source); }
  void create_unit(FileTxt& text, const std::string& source);
  int read_places(FileTxt& text, const std::string& source);
  void create_place(FileTxt& text, const std::string& source);
  void create_facility(FileTxt& text);
  // Builds the ground meshes of the sectors from the grid blocks (the terrain builder) and, when
  // `pln` is given, the bytes of their cache (.PLN).
  void build_terrain(const Plasma& heights, const Plasma& blend, const std::vector<GridCell>& cells,
                     std::vector<uint8_t>* pln);
  // One sector record of the cache; nothing for a sector without a main mesh. Answers 1.
  int write_terrain_sector(bytes::Writer& out, int index) const;
  // Puts the cached meshes into the sectors: 1 when the cache was taken, 0 when it must be rebuilt
  // (another lightmap decision silently; another version or a corrupt file with a warning naming
  // `file`).
  int read_terrain_cache(const uint8_t* data, size_t size, const char* file);
  // The ground of a load: the cached terrain when it may be trusted, else the .GRI read whole, the
  // terrain built and its cache written. `stg` is the scene's "_STG" entry.
  void load_ground(const std::vector<uint8_t>& stg);
  // The same with the .GRI's bytes already read.
  void load_ground(const std::vector<uint8_t>& stg, const uint8_t* grid, size_t grid_size);
  // The ground in parts. `find_ground_cache` names the scene's cache in `cache.file` and answers
  // whether it is there and not older than the grid (worth reading into `cache.bytes`);
  // `take_ground_cache` answers whether the bytes read are taken (their table read; else the sectors
  // have no mesh and the ground is built); `open_ground_cache` is the two with the read between.
  // Each `read_ground_cache_record` puts the next cached mesh in place and answers whether more
  // follow; with `work` above 0 a mesh is read in pieces of that much (PlaneBlockRead::step), one a
  // call, and goes in place with its last; `read_ground_materials` ends a load from the cache.
  // `begin_ground_build` reads the grid and starts the build of the ground in steps; `write_ground_cache`
  // keeps a finished build's bytes.
  bool open_ground_cache(const std::vector<uint8_t>& stg, const uint8_t* grid, size_t grid_size,
                         terrain::CacheLoad& cache);
  bool find_ground_cache(const uint8_t* stg, size_t stg_size, const uint8_t* grid, size_t grid_size,
                         terrain::CacheLoad& cache);
  bool take_ground_cache(terrain::CacheLoad& cache);
  bool read_ground_cache_record(terrain::CacheLoad& cache, int32_t work = 0);
  std::unique_ptr<terrain::GroundBuild> begin_ground_build(const uint8_t* grid, size_t grid_size,
                                                           bool keep_cache);
  // The same from a grid decoded already (a damaged one's error is fatal here).
  std::unique_ptr<terrain::GroundBuild> begin_ground_build(DecodedGrid& grid, bool keep_cache);
  void write_ground_cache(const std::string& cache, const std::vector<uint8_t>& pln);
  void build_ground(const uint8_t* grid, size_t grid_size, const std::string& cache);

  // Water regions and triggers that the scene's objects register while it is loaded. The scene owns
  // them: a release clears its regions' sectors (they stay for lookups by position and are reused by
  // the next load) and removes the triggers that act on its sectors.
  int register_water_region(uint8_t ripple, const BBox& region_box, SceneSector* water_sector);
  int add_sector_trigger(uint32_t type, float x, float y, float z, float radius, SceneSector* target);
  int water_region_count() const { return static_cast<int>(water_regions_.size()); }

  // Anti-portals.
  int read_anti_portals(FileTxt& text);
  void create_anti_portal(FileTxt& text);
  void create_anti_portal_quad(FileTxt& text);
  int add_portal_record();
  AntiPortal* portal_record(int index);
  int portal_record_count() const { return static_cast<int>(portals_.size()); }
  bool segment_hits_anti_portal(float fx, float fy, float fz, float tx, float ty, float tz, int height) const;

  // Copies a static model's mesh, placed by the transform, into the merged mesh of the sector (none:
  // the first sector whose drawing box holds the placement). A merged mesh past 4092 vertices takes
  // no more; a model outside every sector is not merged.
  static constexpr int MERGE_VERTEX_CAP = 4092;
  void merge_static_mesh(const Plane& source, SceneSector* target_sector, const D3DMATRIX& transform);
  // Copies a model with morphs into the morphing actor of the sector (chosen the same way): its
  // mesh is appended to the actor's mesh and its morphs take the appended vertices. An actor past
  // 3275 vertices or 13106 triangle indices takes no more.
  static constexpr int MORPH_VERTEX_CAP = 3275;
  static constexpr int MORPH_INDEX_CAP = 13106;
  void merge_morph_mesh(const MapItemType& model, SceneSector* target_sector, const D3DMATRIX& transform);
  // Gives up the device buffers of the sectors that meet none of the boxes.
  void release_sector_video_memory(const BBox* boxes, int count);

  // Walk areas.
  int path_space_flags() const;
  PathSpace* path_space(int16_t first_wanted) const;

  // Ground materials.
  void cell_of(float x, float y, int& column, int& row) const;
  // The name of grid point (column, row), or null for a point without a ground texture.
  const char* ground_material_at(int column, int row) const;
  const char* ground_material(float x, float y) const;
  int material_count() const { return static_cast<int>(material_names_.size()); }
  bool has_material_grid() const { return !material_grid_.empty(); }
  // The material number of grid point (column, row) as stored: -1 none; -1 outside the grid.
  int16_t ground_material_number(int column, int row) const;
  // The name of material k, null outside the table.
  const char* material_name(int k) const;

  // Object lists. Moving into a scene (none only unlinks) links the object at the newest end;
  // iterating from first_* with next() visits the newest first.
  static void move_unit(WorldScene* scene, SceneListLinks& unit) { move_to(scene, &WorldScene::units, unit); }
  static void remove_unit(SceneListLinks& unit) { remove_from(&WorldScene::units, unit, true); }
  void remove_all_units();
  SceneListLinks* first_unit() const { return units.newest; }
  SceneListLinks* last_unit() const { return units.oldest; }
  static void move_item(WorldScene* scene, SceneListLinks& item) { move_to(scene, &WorldScene::items, item); }
  static void remove_item(SceneListLinks& item) { remove_from(&WorldScene::items, item, false); }
  SceneListLinks* first_item() const { return items.newest; }
  SceneListLinks* last_item() const { return items.oldest; }
  void remove_all_items() { clear_list(items); }
  static void move_stack(WorldScene* scene, SceneListLinks& stack) {
    move_to(scene, &WorldScene::stacks, stack);
  }
  static void remove_stack(SceneListLinks& stack) { remove_from(&WorldScene::stacks, stack, false); }
  SceneListLinks* first_stack() const { return stacks.newest; }
  SceneListLinks* last_stack() const { return stacks.oldest; }
  void remove_all_stacks() { clear_list(stacks); }
  static void move_place(WorldScene* scene, SceneListLinks& place) {
    move_to(scene, &WorldScene::places, place);
  }
  static void remove_place(SceneListLinks& place) { remove_from(&WorldScene::places, place, true); }
  SceneListLinks* first_place() const { return places.newest; }
  SceneListLinks* last_place() const { return places.oldest; }
  void remove_all_places();
  static SceneListLinks* next(const SceneListLinks& object) { return object.older; }
  static SceneListLinks* prev(const SceneListLinks& object) { return object.newer; }

  // The saved record (172 bytes, pointers as presence flags) and its reading back, unloaded.
  void write_record(uint8_t* out) const;
  void read_record(const uint8_t* in);

  World* owner = nullptr;
  void* tree_leaf = nullptr;  // the scene's leaf of its world's scene tree
  BBox box;
  char name[NAME_SIZE] = {};
  uint8_t state = UNLOADED;
  int32_t origin_x = 0;
  int32_t origin_y = 0;
  int16_t columns = 0;
  int16_t rows = 0;
  int32_t texture_repeat = 1;
  PathSpace* path_space_1 = nullptr;
  PathSpace* path_space_2 = nullptr;
  // The scene's track graph, none when it has no ".trk" file.
  TrackRes* track_res = nullptr;
  // The camera tracks' player, made with every load (empty without a ".cm" file).
  std::unique_ptr<FollowCamera> follow_camera;
  SceneObjectList units, items, stacks, places;

 private:
  struct SectorRecord {
    SceneSector* sector = nullptr;
    std::array<char, NAME_SIZE> name{};
    BBox exact;
  };

  using ListField = SceneObjectList WorldScene::*;
  static void move_to(WorldScene* scene, ListField list, SceneListLinks& object);
  static void remove_from(ListField list, SceneListLinks& object, bool with_actor);
  static void clear_list(SceneObjectList& list);
  // The sector a merge goes to: the given one, else the first whose drawing box holds the placement.
  SceneSector* merge_sector(SceneSector* given, const D3DMATRIX& transform) const;
  void ensure_material_grid(int c, int r);
  std::unique_ptr<terrain::GroundBuild> begin_ground_build(std::vector<GridCell> cells, bool keep_cache);
  void check_grid_size(uint32_t c, uint32_t r, const char* file) const;
  void set_material_names(const std::vector<std::array<char, 32>>& names);

  std::vector<SectorRecord> sectors_;
  int32_t sector_capacity_ = 0;
  std::vector<AntiPortal> portals_;
  int32_t portal_capacity_ = 0;
  std::vector<std::array<char, 32>> material_names_;
  // (columns + 1) x (rows + 1) 0-based material numbers, column-major; -1 none.
  std::vector<int16_t> material_grid_;
  int32_t material_grid_columns_ = 0;
  int32_t material_grid_rows_ = 0;
  std::vector<int> loaded_items_;          // map items made by the current load
  std::vector<Trigger*> loaded_triggers_;  // triggers made by the current load
  std::vector<int> water_regions_;         // record numbers in water_array
  int water_loaded_ = 0;                   // regions registered by the current load
  // Marks the engine anti-portals this scene made (the engine keeps two plain words per portal).
  int32_t portal_owner_ = 0;
  // Where the scene's "_STG" entry lies in its pack (read at init), for the loads' reads.
  uint32_t stg_offset_ = 0;
  uint32_t stg_size_ = 0;
  // The load under way, none between loads.
  std::unique_ptr<SceneLoad> loading_;
  // What a release has still to free: sectors out of the table and the engine scene, walk areas
  // out of the collision world, the track graph.
  std::vector<SceneSector*> dying_sectors_;
  std::vector<PathSpace*> dying_walk_areas_;
  TrackRes* dying_tracks_ = nullptr;
  // Takes the scene's files out of the world, keeping their memory for continue_release.
  void detach_files();

  // The steps of a load, in their order.
  void load_walk_areas(SceneLoad& job);
  void load_tracks(SceneLoad& job);
  void make_follow_camera();
  void load_sectors(SceneLoad& job);
  void load_ground_step(SceneLoad& job);
  void load_ground_cache(SceneLoad& job);
  void start_ground_cache_read(SceneLoad& job);
  void start_walk_areas(SceneLoad& job);
  void take_decoded_ground_materials(SceneLoad& job);
  void start_ground_cache_write(SceneLoad& job);
  bool load_objects(SceneLoad& job);
  void load_portals(SceneLoad& job);
  // Load stages 2 and 3: the scene's map items, units and item stacks are shown.
  void show_objects(SceneLoad& job);
  void end_load();
};

// A point of the sector grid while a scene's files load: the sixteen byte planes of the .GRI and
// what is derived from them.
struct GridCell {
  uint8_t planes[16] = {};
  char first_material[32] = {};
  char second_material[32] = {};
  std::vector<std::array<uint8_t, 5>> detail;

  bool has_block() const { return planes[0] != 0; }
  int16_t height() const { return static_cast<int16_t>(planes[7] | planes[8] << 8); }
  int16_t sector_number() const { return static_cast<int16_t>(planes[9] | planes[10] << 8); }
  int16_t material_1() const { return static_cast<int16_t>(planes[11] | planes[12] << 8); }
  int16_t material_2() const { return static_cast<int16_t>(planes[13] | planes[14] << 8); }
  uint8_t blend() const { return planes[4]; }
  uint8_t detail_kind() const { return planes[15]; }
};

// A .GRI decoded apart from its scene: the texture repeat, the grid's size, the sector and material
// names and the cells; or the error of a damaged file.
struct DecodedGrid {
  int32_t texture_repeat = 1;
  uint32_t columns = 0;
  uint32_t rows = 0;
  std::vector<std::array<char, 33>> sector_names;
  std::vector<std::array<char, 32>> names;
  std::vector<GridCell> cells;
  std::string error;
};

// The ground materials of a .GRI, decoded: the texture repeat, the material names and the
// (columns + 1) x (rows + 1) material numbers, column-major; or the error of a damaged file.
struct GroundMaterialGrid {
  int32_t texture_repeat = 1;
  int32_t columns = 0;
  int32_t rows = 0;
  std::vector<std::array<char, 32>> names;
  std::vector<int16_t> grid;
  std::string error;
};

// A ground square of the grid while a scene's files load; the terrain builder reads them.
struct GridBlock {
  BBox box;
  int16_t column = 0;
  int16_t row = 0;
  SceneSector* sector = nullptr;
  int32_t words[2] = {};

  void set_box(const BBox& b) {
    box = b;
    words[0] = words[1] = 0;
  }
  void set_sector(SceneSector* s) { sector = s; }
};

// The grid blocks of the scene whose files are loading (record numbers from 1).
extern std::vector<GridBlock> grid_blocks;
