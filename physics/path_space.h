// A walk area: convex polygons over integer points, each knowing its neighbour across every edge,
// with an optional height grid for terrain floors; read from a ".PFD" file. Coordinates are local
// to the walk area (x and y on the ground, z up).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "physics/path_geometry.h"
#include "physics/plasma.h"

class PathSpace;

struct PathPoint {
  int32_t x = 0, y = 0, z = 0;
  IntPair xy() const { return {x, y}; }
};

class WaypointList;
struct PathPolygon;

// What the path search keeps in a polygon, within the polygon's first cache line beside the fields
// a neighbour test reads. It belongs to the search whose stamp it holds; a polygon with another
// stamp counts as not yet reached. The estimate to the destination is not kept: it is the priority
// less the cost so far (plus the polygon's size bonus), and an improvement moves both alike.
struct PathSearchNode {
  static constexpr int32_t NONE = -1, IN_FRONT = -2, CLOSED = -3;
  // Cost so far and priority. Distances of far-apart points add up beyond 32 bits, so they are
  // held in 64.
  int64_t g = 0, f = 0;
  PathPolygon* parent = nullptr;
  uint32_t stamp = 0;
  int32_t heap_slot = NONE;    // where it is in the open list's heap, or NONE, IN_FRONT or CLOSED
  int16_t largest_weight = 0;  // the largest polygon weight along the path to here
  int16_t child_count = 0;     // the neighbours this search reached from it
};

// An entry of the path search's open-list heap: its polygon's place in the order as one number
// (largest weight, then priority, then the later entry first), so that ordering the heap reads no
// polygon and compares once.
struct PathOpenEntry {
  unsigned __int128 key = 0;
  PathPolygon* polygon = nullptr;
};

struct alignas(64) PathPolygon {
  static constexpr int32_t OPEN = 0, BLOCKED = 1, NARROW = -1;
  // floor_kind: the floor comes from the height grid (terrain), or is the plane of vertices 1-3.
  static constexpr int32_t FLOOR_GRID = 0, FLOOR_PLANE = 1;

  // The fields the path search reads for a neighbour fill the first cache line (a polygon is
  // aligned to it); those of the polygon being expanded follow.
  int32_t index = 0;  // 1-based number in its walk area; 0 marks a polygon merged away
  int32_t state = OPEN;
  int16_t weight = 1;
  int32_t centre[3] = {};  // the integer average of the vertices, kept by set_vertices
  PathSearchNode search;
  std::vector<PathPolygon*> neighbours;
  int32_t min[3] = {}, max[3] = {};
  // Counter-clockwise (x right, y up); edge e (1-based) runs from vertex e to vertex e + 1, the
  // last back to vertex 1, and its neighbour slot is empty for a wall.
  std::vector<PathPoint*> vertices;
  int32_t floor_kind = FLOOR_GRID;
  int32_t item_type = 0;
  uint32_t name = 0;   // 1-based into the walk area's name table; 0 none
  uint64_t visit = 0;  // stamp of the last clearance or move check that passed through it
  int32_t group = -1;
  PathSpace* owner = nullptr;
  PathPolygon* next_in_list = nullptr;

  int vertex_count() const { return int(vertices.size()); }
  PathPoint* vertex(int k) const { return k >= 1 && k <= vertex_count() ? vertices[size_t(k - 1)] : nullptr; }
  PathPolygon* neighbour(int e) const {
    return e >= 1 && e <= vertex_count() ? neighbours[size_t(e - 1)] : nullptr;
  }
  // The edge (1-based) whose neighbour is `other`, or 0.
  int edge_to(const PathPolygon* other) const;
  // Sets the neighbour across edge e and, when back_edge is not 0, other's neighbour back to this one.
  void link(int e, PathPolygon* other, int back_edge);
  bool uses_point(const PathPoint* p) const;
  // Copies the vertex list, makes every edge a wall and, with at least one vertex, takes the bounds
  // from the vertices.
  void set_vertices(PathPoint* const* list, int count, int16_t new_weight);
  bool is_wall(int e) const;

  // Floor height and normal at a point.
  float height_at(float x, float y) const;
  int normal_at(float normal[3], float x, float y) const;
  // Whether (x, y) lies in the polygon (edges and corners count) with no wall within the radius.
  bool contains(float x, float y, float radius, bool include_blocked);
  // Whether a disc of the radius may move from one point to the other; when not, the wall line it
  // slides along goes to wall_a and wall_b.
  bool check_move(float from_x, float from_y, float to_x, float to_y, float wall_a[3], float wall_b[3],
                  float radius, bool include_blocked);
  float min_edge_distance_sq(float x, float y) const;

 private:
  bool clear_of_walls(float x, float y, uint64_t stamp, float radius);
  bool check_move_next(float from_x, float from_y, float to_x, float to_y, float wall_a[3], float wall_b[3],
                       uint64_t stamp, float radius);
  // A wall edge that lies on the border of the walk area's block, where the next scene goes on.
  bool on_block_border(int e, bool* has_block) const;
  float edge_distance_sq(int e, float x, float y) const;
};

struct PathBoxNode {
  int32_t parent = -1, left = -1, right = -1;  // node numbers in the tree, -1 none
  int32_t axis = 0;                            // 0 x, 1 y, 2 z
  int32_t min[3] = {}, max[3] = {};
  int32_t centre[3] = {};
  PathPolygon* polygon = nullptr;  // leaves only
};

// A line of the walk-area builder, between two points.
struct BuilderLine {
  PathPoint* from = nullptr;
  PathPoint* to = nullptr;
};

// A small closed loop of the builder given by its own points.
struct Outline {
  static constexpr int MAX_POINTS = 4;
  int32_t count = 0;
  PathPoint points[MAX_POINTS];
};

// Receives the builder's messages, already formatted.
using WalkAreaLog = std::function<void(const std::string&)>;

class PathSpace {
 public:
  PathSpace() = default;
  ~PathSpace();
  PathSpace(const PathSpace&) = delete;
  PathSpace& operator=(const PathSpace&) = delete;

  // ---- file -----------------------------------------------------------------------------------
  // 1 when read, 0 when the file does not exist. A damaged file is a fatal error naming it.
  int load(const char* file_name);
  // Reads a whole file image in place of what the walk area held; `file_name` names it in errors.
  void read(const uint8_t* data, size_t size, const char* file_name);
  // The same, but a damaged file answers false with the error naming it in `error` instead of
  // ending the program; safe on another thread while nothing else uses this walk area.
  bool read_checked(const uint8_t* data, size_t size, const char* file_name, std::string& error);

  // ---- model ----------------------------------------------------------------------------------
  int polygon_count() const { return int(polygons.size()); }
  // Polygon n (1-based), or none.
  PathPolygon* polygon(int n) const {
    return n >= 1 && n <= polygon_count() ? polygons[size_t(n - 1)].get() : nullptr;
  }
  // The name of a polygon ("" without one).
  const std::string& polygon_name(const PathPolygon& p) const;
  // Numbers the connected groups of unblocked polygons, from 0, starting at the last polygon.
  void mark_groups();
  // Marks the polygons whose linked edges average under 170 units as narrow.
  void mark_narrow();
  // Releases polygons, box tree, grids, builder inputs and points.
  void clear();

  // ---- box tree -------------------------------------------------------------------------------
  void build_box_tree();
  void release_box_tree() { nodes.clear(); }
  // Appends the polygon of every leaf whose box meets the rectangle (bounds inclusive).
  void collect_2d(const int32_t min[2], const int32_t max[2], std::vector<PathPolygon*>& out) const;
  void collect_3d(const int32_t min[3], const int32_t max[3], std::vector<PathPolygon*>& out) const;

  // ---- queries --------------------------------------------------------------------------------
  float polygon_height(int n, float x, float y) const;
  int polygon_at(float x, float y, float radius);
  int polygon_at_height(float x, float y, float z, float radius);
  int nearest_polygon(int32_t x, int32_t y);
  int nearest_polygon_within(int32_t x, int32_t y, int32_t bound);
  // The lowest surface above ref and the highest floor at or below it among the polygons holding
  // (x, y); a slot without one keeps polygon 0.
  void floor_at(float x, float y, float ref, float radius, int* above, float* above_height, int* below,
                float* below_height, bool include_blocked);
  // Where the segment a->b leaves polygon n: 1 with the exit point (and the polygon across the
  // exit edge, 0 across a wall), 0 when it ends inside (or misses), 2 when the polygon lies wholly
  // behind a or beyond b.
  int segment_exit(int* neighbour, IntPair* point, int n, IntPair a, IntPair b) const;
  int segment_exit_3d(int* neighbour, FloatPoint* point, int n, const FloatPoint& a,
                      const FloatPoint& b) const;
  // Whether a polygon exactly (max_depth - depth) steps from start holds the point.
  int find_within_steps(int* n, int start, const FloatPoint& point, float radius, int depth, int max_depth);
  // The polygon with the nearest edge within (max_depth - depth) steps of start, when nearer than best.
  void nearest_edge_within_steps(int* n, int start, float x, float y, int depth, int max_depth,
                                 float* best) const;

  // ---- path search ----------------------------------------------------------------------------
  // Finds a path from the start to the destination and smooths it into `list` (always emptied
  // first). `start_polygon` 0 looks the start polygon up; `limit` bounds the polygons expanded;
  // radius 200 or more keeps out of narrow polygons and every radius narrows the portals; a
  // non-zero spread makes the smoothing keep to a band `lateral_offset` beside the middle (group
  // walking); `reserved` has no effect. 1 when the destination's polygon was reached and the
  // destination's x and y are whole numbers; 0 otherwise, the list then leading to the point of
  // closest approach.
  int find_path(float sx, float sy, float sz, float dx, float dy, float dz, WaypointList& list, float radius,
                int start_polygon, int limit, float lateral_offset, float spread, float reserved);
  // The best-first portal search behind find_path: 1 when the destination's polygon was reached.
  int search(PathPolygon* start, float sx, float sy, float sz, float dx, float dy, float dz, uint32_t stamp,
             WaypointList& list, float radius, int limit, int flag);
  // Pulls a path tight around corners, keeping `radius` from the portal ends.
  static void smooth_path(WaypointList& list, float radius, float lateral_offset, float spread,
                          float reserved);
  // Whether the groups (mark_groups) leave a way from polygon `start` to (dx, dy): 0, without a
  // search, when every polygon holding the point lies in another group; 1 otherwise, also when the
  // start or a polygon holding the point has no group or no polygon holds it. Valid while the
  // groups are up to date.
  int may_reach(int start, float dx, float dy);
  // The stamp the next search takes; 0 before the first search.
  uint32_t search_serial = 0;

  // ---- builder --------------------------------------------------------------------------------
  int add_point(int32_t x, int32_t y, int32_t z);
  int point_count() const { return int(points.size()); }
  PathPoint* point(int n) { return n >= 1 && n <= point_count() ? &points[size_t(n - 1)] : nullptr; }
  // The first point within r of (x, y), or 0.
  int find_point(int32_t x, int32_t y, int32_t r) const;
  // Lines between two points; 0 when a point is missing or both are the same.
  int add_source_line(int a, int b);
  int add_assist_line(int a, int b);
  int add_alternate_line(int a, int b);
  int add_outline();
  // The new point count, or 0 when the outline is missing or full.
  int outline_add_point(int n, int32_t x, int32_t y, int32_t z);
  // Fills the area enclosed by the source loops (or the alternate ones) with linked triangles.
  // Every message goes to `log`; a failure also goes to `warn` (the warning box of an editor) and
  // answers 0. Answers 1 on success.
  int triangulate(bool use_alternate_lines, const WalkAreaLog& log, const WalkAreaLog& warn);
  // Joins neighbouring polygons into larger convex ones and numbers them anew; 1 when any merged.
  int merge_polygons(bool check_planes);
  // Links the open edges of the polygons after old_count to the open edges of those up to it.
  void link_shared_edges(int old_count);

  std::vector<std::string> names;  // the file's name table, numbered from 1
  std::deque<PathPoint> points;    // never moves a point: polygons and lines point at them
  std::vector<std::unique_ptr<PathPolygon>> polygons;
  std::vector<PathBoxNode> nodes;  // box tree, the root first; built on demand
  std::vector<BuilderLine> source_lines, assist_lines, alternate_lines;
  std::deque<Outline> outlines;
  int32_t cell_size_x = 0, cell_size_y = 0;
  int32_t scene_flag = 0;
  std::unique_ptr<Plasma> grid;
  // One per cell of the main grid, row by row (none where a cell has none); empty without details.
  std::vector<std::unique_ptr<Plasma>> details;

 private:
  // The file image into this walk area; a damaged one throws out of it.
  void read_image(const uint8_t* data, size_t size, const char* file_name);
  int32_t build_box_node(int32_t parent, std::vector<PathPolygon*>& list, size_t start, size_t end);
  void nearest_in_node(int32_t node, IntPair p, int64_t& best, PathPolygon*& result) const;
  int nearest_within(int32_t x, int32_t y, int64_t bound);
  int add_line(std::vector<BuilderLine>& lines, int a, int b);

  std::vector<PathPolygon*> scratch_;       // the candidates of the last tree query
  std::vector<PathPolygon*> search_stack_;  // the path search's walk over descendants
  std::vector<PathPolygon*> closed_;        // the polygons the path search expanded, in order
  std::vector<PathOpenEntry> open_heap_;    // the path search's open list: its heap
  std::vector<PathPolygon*> open_front_;    // and the entries ahead of the heap
};
