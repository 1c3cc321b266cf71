// A map area of the scenario: a named rectangle of the map with its scenes (read from its .WOR),
// a box tree over them that answers which scenes meet a box, its territories (.TER), and while it
// is active the engine scene, sky and world light into which it draws. Scenes stream in and out
// around the followed point (load box +-8000, keep box +-16000).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/math3d.h"

class FileTxt;
class Light;
class PathSpace;
class Scene;
class SceneSector;
class WorldScene;

// A node of the scene tree (2n - 1 nodes for n scenes, root first).
struct WorldTreeNode {
  WorldTreeNode* parent = nullptr;
  WorldTreeNode* first = nullptr;
  WorldTreeNode* second = nullptr;
  int32_t axis = 3;  // 0 x, 1 y, 2 z, 3 none
  BBox box;
  D3DVECTOR centre{0.0f, 0.0f, 0.0f};
  WorldScene* scene = nullptr;  // leaves only
};

class World {
 public:
  static constexpr int NAME_SIZE = 33;
  static constexpr int RECORD_SIZE = 146;
  static constexpr float TILE = 2048.0f;
  static constexpr float NODE_UNIT = 32.0f;
  static constexpr float MIN_Z = -5000.0f, MAX_Z = 5000.0f;
  static constexpr float LOAD_RANGE = 8000.0f, KEEP_RANGE = 16000.0f;

  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // Names are data paths below "MAP\" (a directory, a backslash and a base name); a name that would
  // leave the data folder is fatal. Without a box the .WOR header gives it.
  void init(int16_t world_id, const char* world_name, const char* second, const BBox* world_box);
  void deinit();
  void activate();
  void deactivate();
  bool is_active() const { return active != 0; }

  // "MAP\" + name + ext.
  std::string file_name(const char* ext) const;
  // The name up to and including its last backslash ("" without one).
  std::string directory_prefix() const;

  // Streaming. Scenes in a load box load (at most `max_loads` of them, in the scene order; the
  // rest wait for the next call), loaded scenes outside every keep box are released. With a budget
  // (`budget_us` microseconds of a call; below 0 none) a scene's load runs over several calls, one
  // load at a time: while it is under way a call carries it on, and the next choice of scenes
  // waits for its end. Without one, a load under way is finished first.
  void update_visible_scenes(const BBox* load_boxes, const BBox* keep_boxes, int n, int max_loads = 1 << 30,
                             int64_t budget_us = -1);
  // Released scenes free their memory over later calls, within the time their loads leave.
  // `carry_on_releases` frees what is left for `budget_us` (below 0: all) and answers whether
  // nothing is left.
  bool releasing() const;
  bool carry_on_releases(int64_t budget_us);
  // The scene whose load is under way, none between loads.
  WorldScene* loading_scene() const { return loading_; }
  // Whether a scene holding the point (meeting the box) is not loaded, or its load is under way.
  bool scene_missing_at(const D3DVECTOR& point);
  bool scene_missing_in(const BBox& query);
  int needs_update(const BBox* load_boxes, const BBox* keep_boxes, int n);
  void release_far_video_memory(const BBox* boxes, int n);
  // The load and keep boxes around a point.
  static BBox box_around(const D3DVECTOR& point, float range);
  void update_visible_scenes_around(const D3DVECTOR& point);

  // Queries.
  WorldScene* const* get_scenes_in_box(const BBox& query, int& count);
  int locate(WorldScene*& scene, SceneSector*& sector, const D3DVECTOR& position);

  // The scene list (1-based).
  int add_scenes(int n);
  void delete_scene(int recno);
  WorldScene* scene(int recno) const;
  WorldScene* find_scene(const char* text, int after) const;
  int scene_count() const { return static_cast<int>(scenes_.size()); }

  // Reads the .WOR again and makes only its water (a re-activation, a resumed battle).
  void load_water();
  // The world's water sectors (1-based); none outside 1..count.
  int add_water_sector();
  SceneSector* water_sector(int index) const;
  void remove_water_sector(int index);
  int water_sector_count() const { return static_cast<int>(water_sectors_.size()); }

  // The engine scene of the area while it is active.
  Scene* engine_scene() const { return scene_; }
  Light* light() const { return light_; }

  // The saved record (146 bytes, pointers as presence flags) and its reading back.
  void write_record(uint8_t* out) const;
  void read_record(const uint8_t* in);

  uint8_t initialised = 0;
  uint8_t active = 0;
  // Whether streaming shows the load screen's progress (off while scenes load ahead of the viewer).
  uint8_t show_progress = 1;
  int16_t recno = 0;
  int16_t id = 0;
  char name[NAME_SIZE] = {};
  char second_name[NAME_SIZE] = {};
  BBox box;
  uint8_t nodes_read = 0;
  // The area's coarse walk area (its ".PFD", the area at 1/32 scale) while the area is active;
  // empty when the area has none.
  std::unique_ptr<PathSpace> path_space;

 private:
  void read_header(FileTxt& text, int& tiles_x, int& tiles_y);
  void read_territories();
  // The area's coarse walk area from its ".PFD".
  void load_path_space();
  void read_nodes();
  void create_node(FileTxt& text);
  void create_water(FileTxt& text);
  void make_sky();
  void delete_tree();
  void build_scene_tree();
  WorldTreeNode* build_tree_node(WorldTreeNode* parent, std::vector<WorldScene*>& work, int start, int end,
                                 int& next_node);

  Scene* scene_ = nullptr;
  Light* light_ = nullptr;
  std::vector<WorldScene*> scenes_;
  int32_t scene_capacity_ = 0;
  WorldScene* loading_ = nullptr;
  // Carries the load under way on for the budget; true once none is under way.
  bool carry_on_load(int64_t budget_us);
  std::vector<WorldTreeNode> tree_;
  std::vector<WorldScene*> query_;
  int32_t water_count_ = 0;
  int32_t water_capacity_ = 0;
  std::vector<SceneSector*> water_sectors_;
  // The regions of the area's water (record numbers in water_array), reused by every activation.
  std::vector<int> water_regions_;
  size_t water_loaded_ = 0;
};

// The integer of a map file's number text: its leading sign and digits, 0 without any, held to the
// int range.
int map_int(const char* text);

// Keeps the music and the ambience streaming between the steps of a long load.
void pump_music();

// Checks a map name: it must make data paths that stay inside the data folder. Fatal otherwise,
// naming `file`.
void check_map_name(const std::string& path, const char* what);
