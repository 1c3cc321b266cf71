// A scene's track graph (".trk"): named tracks of nodes in world space joined by undirected edges,
// and the best-first search that plans a walk along one of them into a WaypointList.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class FileTxt;
class WaypointList;
struct Track;

struct TrackNode {
  int32_t id = 0;  // 1-based within its track
  int32_t kind = 0;
  float position[3] = {0, 0, 0};
  int32_t neighbour_capacity = 0;
  std::vector<TrackNode*> neighbours;  // empty slots are null
  // Search state, valid while `stamp` is the track's current search stamp.
  int32_t stamp = 0;
  TrackNode* parent = nullptr;
  std::vector<TrackNode*> children;
  TrackNode* next = nullptr;  // open or closed list
  int32_t grid_x = 0, grid_y = 0;
  int16_t grid_z = 0;
  uint8_t closed = 0;
  int32_t g = 0, f = 0, h = 0;
  Track* track = nullptr;
};

struct Track {
  static constexpr int TEXT_SIZE = 33;
  int32_t id = 0;  // 1-based position in the table
  char title[TEXT_SIZE] = {};
  char name[TEXT_SIZE] = {};
  std::vector<TrackNode> nodes;
  int32_t search_stamp = 0;
  int32_t node_count() const { return static_cast<int32_t>(nodes.size()); }
};

struct TrackTable {
  std::vector<std::unique_ptr<Track>> tracks;
  uint8_t loaded = 0;
};

class TrackRes {
 public:
  // A node farther than this from a position is never the nearest one.
  static constexpr float NEAREST_LIMIT = 999999.0f;

  TrackRes() = default;
  ~TrackRes() { free(); }
  TrackRes(const TrackRes&) = delete;
  TrackRes& operator=(const TrackRes&) = delete;

  void init() {}
  // Replaces the table with the tracks of `file_name` (a data path), the offsets added to every node.
  // A file whose counts or node numbers do not fit it is refused with an error naming it.
  void load(const char* file_name);
  // The same from a text already in memory; `file_name` names it in errors.
  void load_text(const void* text, uint32_t size, const char* file_name);
  void free();

  // The id of the first track whose name matches without regard to case, 0 when none.
  int find_track(const char* name) const;
  // The path along track n from `start` to `destination`, ending exactly at the destination (find_path)
  // or at the track node nearest to it (find_path_2); 1 when found. `budget` bounds the expansions.
  int find_path(WaypointList& list, int n, const float start[3], const float destination[3], int budget);
  int find_path_2(WaypointList& list, int n, const float start[3], const float destination[3], int budget);

  int track_count() const { return table_ ? static_cast<int>(table_->tracks.size()) : 0; }
  // Track n (1-based), null outside the table.
  Track* track(int n) const;
  // The node of `track` nearest to `at` in 3D (the first on ties), null when none lies below the limit.
  static TrackNode* nearest_node(Track& track, const float at[3]);
  // Searches from s to g with `budget` rounds. Found: the path's nodes are added from g's side; not
  // found: the list's destination becomes the most promising node and its ancestors are added.
  static bool search(WaypointList& list, TrackNode* s, TrackNode* g, int budget);

  float offset_x = 0, offset_y = 0, offset_z = 0;

 private:
  int find_path_any(WaypointList& list, int n, const float start[3], const float destination[3], int budget,
                    bool exact_end);
  void read(FileTxt& text, const char* file_name);

  std::unique_ptr<TrackTable> table_;
};
