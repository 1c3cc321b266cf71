// Reading ".trk" track files and searching a track for a path. Every count and node number is
// checked against the file before it is used; a file that does not fit is refused naming it.
#include "physics/track_res.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "foundation/error_reporter.h"
#include "foundation/file_txt.h"
#include "foundation/misc.h"
#include "physics/waypoint_list.h"

namespace {

// Node coordinates beyond this cannot be a place in a world.
constexpr float MAX_COORDINATE = 1000000.0f;
// A track's neighbour slots per node.
constexpr int32_t MAX_NEIGHBOURS = 4096;
// The fewest bytes a track and a node take in a file (their keywords and values).
constexpr uint32_t MIN_TRACK_BYTES = 8;
constexpr uint32_t MIN_NODE_BYTES = 12;

// The checks in read carry on as if the value were good once this has been called, so it must not
// come back; the abort covers a fatal that returns. Text beyond 255 characters is cut.
[[noreturn]] void refuse(const char* file, const char* format, ...) TESS_PRINTF(2, 3);
void refuse(const char* file, const char* format, ...) {
  char fault[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(fault, sizeof fault, format, args);
  va_end(args);
  error_reporter.fatal("Invalid track file %s: %s", file, fault);
  std::abort();
}

// A missing word and a word without a leading number both give 0. So an absent node number is
// refused later as outside 1 to the node count, while an absent slot count simply means no slots.
int64_t read_int(FileTxt& text) {
  const char* w = text.get_word(1);
  if (!w) return 0;
  return std::strtoll(w, nullptr, 10);
}

void skip_words(FileTxt& text, int n) {
  for (int i = 0; i < n; ++i) text.get_word(1);
}

// The rest of the line, kept to the 32 characters a title or name field holds.
void read_text_line(FileTxt& text, char (&field)[Track::TEXT_SIZE]) {
  char line[65];
  text.get_line(line, 64);
  std::snprintf(field, sizeof field, "%.32s", line);
}

// The clamp comes before the cast because converting a float outside the int32 range is undefined.
// The cast truncates towards zero: -3.7 becomes -3, and 2500000 becomes 1000000.
int32_t truncate_coordinate(float v) {
  return static_cast<int32_t>(std::clamp(v, -MAX_COORDINATE, MAX_COORDINATE));
}

// Derives the integer copy of the position that path costs and waypoints use; nearest_node
// measures on the float position instead. Height has 16 bits, so 40000 is stored as 32767. It must
// run again after a position changes, which the search does for the nodes it opens.
void set_grid(TrackNode* n) {
  n->grid_x = truncate_coordinate(n->position[0]);
  n->grid_y = truncate_coordinate(n->position[1]);
  n->grid_z = static_cast<int16_t>(std::clamp(n->position[2], -32768.0f, 32767.0f));
}

// Height is left out. Both g and h are built from this distance, so a steep link costs no more
// than a level one.
int ground_distance(const TrackNode* a, const TrackNode* b) {
  return Misc::distance(a->grid_x, a->grid_y, b->grid_x, b->grid_y);
}

// Path costs stop at the largest value rather than wrap.
int32_t add_cost(int32_t a, int32_t b) {
  return static_cast<int32_t>(std::min<int64_t>(int64_t{a} + b, std::numeric_limits<int32_t>::max()));
}

// 3D distances of the leading-node test, truncated to integers.
int64_t distance_3d(double ax, double ay, double az, double bx, double by, double bz) {
  const double dx = bx - ax, dy = by - ay, dz = bz - az;
  return static_cast<int64_t>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

int64_t distance_3d(const Waypoint& a, const Waypoint& b) {
  return distance_3d(a.x, a.y, a.z, b.x, b.y, b.z);
}

void add_node_point(WaypointList& list, const TrackNode* n) {
  list.add_point(n->grid_x, n->grid_y, n->grid_z, n->grid_x, n->grid_y, n->grid_z);
}

// The open list in ascending f; a node goes before the first one whose f is equal or greater.
void insert_open(TrackNode*& open, TrackNode* n) {
  // The pointer holds the address of the link to change, so inserting at the head needs no special
  // case. With f values 10, 20, 20 in the list, a new 20 lands right after the 10 and is expanded
  // before the older equals.
  TrackNode** at = &open;
  while (*at && (*at)->f < n->f) at = &(*at)->next;
  n->next = *at;
  *at = n;
}

void remove_open(TrackNode*& open, TrackNode* n) {
  for (TrackNode** at = &open; *at; at = &(*at)->next) {
    if (*at == n) {
      *at = n->next;
      n->next = nullptr;
      return;
    }
  }
}

// Call this before n->parent is overwritten. The erase needs a valid position, which holds because
// the search enters a node among its parent's children whenever it sets the parent.
void leave_parent(TrackNode* n) {
  if (!n->parent) return;
  auto& c = n->parent->children;
  c.erase(std::find(c.begin(), c.end(), n));
}

// After a node's cost fell, its descendants' costs follow (their places in the lists stay).
void update_descendants(TrackNode* from, size_t node_count) {
  // Parents are handled before their children, since a child's g is built on its parent's new g; h
  // stays because the goal is the same. A tree holds at most node_count nodes, so the visit limit
  // cuts in only if the links formed a ring.
  std::vector<TrackNode*> pending{from};
  size_t visited = 0;
  while (!pending.empty() && visited++ <= node_count) {
    TrackNode* n = pending.back();
    pending.pop_back();
    for (TrackNode* c : n->children) {
      c->g = add_cost(n->g, ground_distance(c, n));
      c->f = add_cost(c->g, c->h);
      pending.push_back(c);
    }
  }
}

// Adds the ancestors of `from` to the list, from its side towards the start. With `per_link`, a
// parent is added once for each of its entries in the child's neighbour slots.
void add_ancestors(WaypointList& list, const TrackNode* from, bool per_link, size_t node_count) {
  size_t steps = 0;
  for (const TrackNode* n = from; n->parent && steps++ < node_count; n = n->parent) {
    const int times =
        per_link ? static_cast<int>(std::count(n->neighbours.begin(), n->neighbours.end(), n->parent)) : 1;
    for (int i = 0; i < times; ++i) add_node_point(list, n->parent);
  }
}

// Stamps spare a search from clearing the whole track: a node with another stamp counts as unseen.
// The first call returns 1 and leaves 2 for the next. 0 marks nodes no search has touched, and at
// the largest int32 the nodes are reset and numbering restarts at 1.
int32_t next_stamp(Track& t) {
  if (t.search_stamp == 0 || t.search_stamp == std::numeric_limits<int32_t>::max()) {
    for (TrackNode& n : t.nodes) n.stamp = 0;
    t.search_stamp = 1;
  }
  return t.search_stamp++;
}

}  // namespace

// Tracks and nodes belong to the table, so pointers from track() or nearest_node() dangle after
// this, and after a load too, which frees first.
void TrackRes::free() {
  table_.reset();
}

Track* TrackRes::track(int n) const {
  if (!table_ || n < 1 || n > static_cast<int>(table_->tracks.size())) return nullptr;
  return table_->tracks[static_cast<size_t>(n - 1)].get();
}

void TrackRes::load(const char* file_name) {
  FileTxt text(file_name);
  read(text, file_name);
}

void TrackRes::load_text(const void* data, uint32_t size, const char* file_name) {
  FileTxt text(data, size);
  read(text, file_name);
}

void TrackRes::read(FileTxt& text, const char* file_name) {
  free();
  table_ = std::make_unique<TrackTable>();
  TrackTable& table = *table_;
  const uint32_t size = text.text_size;
  int64_t count = -1;
  size_t filled = 0;
  while (const char* w = text.next_word()) {
    if (std::strcmp(w, "CreateTrackArray") == 0) {
      skip_words(text, 2);
      count = read_int(text);
      skip_words(text, 1);
      if (count < 0 || uint64_t(count) * MIN_TRACK_BYTES > size)
        refuse(file_name, "%lld tracks do not fit in the file", static_cast<long long>(count));
      if (count == 0) break;
      table.tracks.clear();
      filled = 0;
      for (int64_t i = 0; i < count; ++i) {
        table.tracks.push_back(std::make_unique<Track>());
        table.tracks.back()->id = static_cast<int32_t>(i + 1);
      }
    } else if (std::strcmp(w, "CreateTrack") == 0) {
      // The count is still -1 until an array has been announced, so a track entry that comes first
      // ends the reading.
      if (count <= 0) break;
      if (filled >= table.tracks.size())
        refuse(file_name, "more track entries than its count of %lld", static_cast<long long>(count));
      Track& t = *table.tracks[filled++];
      skip_words(text, 2);
      read_text_line(text, t.title);
      skip_words(text, 1);
      read_text_line(text, t.name);
      skip_words(text, 1);
      const int64_t nodes = read_int(text);
      if (nodes < 0 || uint64_t(nodes) * MIN_NODE_BYTES > size)
        refuse(file_name, "track %d: %lld nodes do not fit in the file", t.id, static_cast<long long>(nodes));
      if (nodes == 0) {
        skip_words(text, 1);
        continue;
      }
      // Sized once, before links are made: neighbours, parent and children point into this vector,
      // so resizing it later would break them.
      t.nodes.resize(static_cast<size_t>(nodes));
      for (TrackNode& n : t.nodes) n.track = &t;
      for (int64_t i = 0; i < nodes; ++i) {
        if (!text.get_word(0)) refuse(file_name, "track %d ends inside its nodes", t.id);
        skip_words(text, 1);
        const int64_t k = read_int(text);
        if (k < 1 || k > nodes)
          refuse(file_name, "track %d: node number %lld outside 1 to %lld", t.id, static_cast<long long>(k),
                 static_cast<long long>(nodes));
        TrackNode& n = t.nodes[static_cast<size_t>(k - 1)];
        n.id = static_cast<int32_t>(k);
        skip_words(text, 1);
        n.kind = static_cast<int32_t>(std::clamp<int64_t>(read_int(text), INT32_MIN, INT32_MAX));
        float p[3];
        for (float& v : p) {
          skip_words(text, 1);
          v = text.get_float();
        }
        // Written as a negated <= so that NaN is refused too, which a test with > would let
        // through. It sees the file's own values, before the offsets are added.
        if (!(std::fabs(p[0]) <= MAX_COORDINATE && std::fabs(p[1]) <= MAX_COORDINATE &&
              std::fabs(p[2]) <= MAX_COORDINATE))
          refuse(file_name, "track %d: node %lld lies outside the world", t.id, static_cast<long long>(k));
        n.position[0] = p[0] + offset_x;
        n.position[1] = p[1] + offset_y;
        n.position[2] = p[2];
        skip_words(text, 1);
        const int64_t capacity = read_int(text);
        if (capacity < 0 || capacity > MAX_NEIGHBOURS)
          refuse(file_name, "track %d: node %lld has %lld neighbour slots (0 to %d)", t.id,
                 static_cast<long long>(k), static_cast<long long>(capacity), MAX_NEIGHBOURS);
        n.neighbour_capacity = static_cast<int32_t>(capacity);
        n.neighbours.assign(static_cast<size_t>(capacity), nullptr);
        set_grid(&n);
      }
      while (const char* e = text.next_word()) {
        if (std::strcmp(e, "}") == 0) break;
        if (std::strcmp(e, "edge_start") != 0) continue;
        const int64_t a = read_int(text);
        skip_words(text, 1);
        const int64_t b = read_int(text);
        if (a < 1 || a > nodes || b < 1 || b > nodes)
          refuse(file_name, "track %d: edge %lld-%lld outside nodes 1 to %lld", t.id,
                 static_cast<long long>(a), static_cast<long long>(b), static_cast<long long>(nodes));
        TrackNode* na = &t.nodes[static_cast<size_t>(a - 1)];
        TrackNode* nb = &t.nodes[static_cast<size_t>(b - 1)];
        auto link = [](TrackNode* from, TrackNode* to) {
          // Links take the first free slot, in file order. A node with two slots keeps its first
          // two links and passes over later ones.
          auto slot = std::find(from->neighbours.begin(), from->neighbours.end(), nullptr);
          if (slot != from->neighbours.end()) *slot = to;
        };
        link(na, nb);
        link(nb, na);
      }
    }
  }
  table.loaded = 1;
}

int TrackRes::find_track(const char* name) const {
  if (!table_ || !name) return 0;
  for (const auto& t : table_->tracks)
    if (Misc::equal_nocase(t->name, name)) return t->id;
  return 0;
}

TrackNode* TrackRes::nearest_node(Track& track, const float at[3]) {
  TrackNode* best = nullptr;
  double best_distance = NEAREST_LIMIT;
  for (TrackNode& n : track.nodes) {
    const double dx = double(n.position[0]) - at[0], dy = double(n.position[1]) - at[1],
                 dz = double(n.position[2]) - at[2];
    const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (d < best_distance) {
      best_distance = d;
      best = &n;
    }
  }
  return best;
}

bool TrackRes::search(WaypointList& list, TrackNode* s, TrackNode* g, int budget) {
  if (s == g) return true;
  Track& track = *s->track;
  const size_t node_count = track.nodes.size();
  const int32_t stamp = next_stamp(track);
  // First sight of a node in this search: what an earlier search left in it is replaced. f needs g
  // and h, and g needs the parent's g, which sets the order. Opening a node twice would list it
  // twice among children; the stamp test below prevents that.
  auto open_node = [&](TrackNode* n, TrackNode* parent) {
    n->stamp = stamp;
    n->parent = parent;
    n->children.clear();
    n->next = nullptr;
    n->closed = 0;
    set_grid(n);
    n->g = parent ? add_cost(parent->g, ground_distance(n, parent)) : 0;
    n->h = ground_distance(n, g);
    n->f = add_cost(n->g, n->h);
    if (parent) parent->children.push_back(n);
  };
  open_node(s, nullptr);
  TrackNode* open = s;
  TrackNode* closed = nullptr;
  // The goal counts as reached when it is taken from the open list, not when first seen, so a
  // cheaper way found in between is still used. That takes a round of its own: a goal directly
  // beside s needs a budget of 2.
  for (; open && budget > 0; --budget) {
    TrackNode* p = open;
    if (p == g) {
      add_ancestors(list, g, true, node_count);
      return true;
    }
    open = p->next;
    p->next = nullptr;
    for (TrackNode* e : p->neighbours) {
      if (!e || e == p->parent) continue;
      if (e->stamp == stamp) {
        const int32_t t = add_cost(p->g, ground_distance(e, p));
        // A way must be strictly cheaper to move e: with h 30 and f 80, a t of 45 gives 75 and
        // hangs e under p, while 50 gives 80 and changes nothing.
        if (int64_t{t} + e->h < e->f) {
          leave_parent(e);
          e->parent = p;
          p->children.push_back(e);
          e->g = t;
          e->f = add_cost(t, e->h);
          // A closed node is not opened again; its lower cost reaches its subtree through
          // update_descendants. An open one is taken out and put back because its place depends on
          // f.
          if (!e->closed && e != p) {
            remove_open(open, e);
            insert_open(open, e);
          }
          update_descendants(e, node_count);
        }
      } else {
        open_node(e, p);
        insert_open(open, e);
      }
    }
    p->closed = 1;
    p->next = closed;
    closed = p;
  }
  // Not reached: head for the most promising node seen.
  TrackNode* best = nullptr;
  int32_t best_score = 0;
  for (TrackNode* list_head : {closed, open}) {
    for (TrackNode* n = list_head; n; n = n->next) {
      // The way already covered counts for a sixteenth, so nearness to the goal dominates: g 160
      // with h 40 scores 50 and loses to g 32 with h 45, which scores 47. Closed nodes are looked
      // at first and win ties.
      const int32_t score = n->g / 16 + n->h;
      if (!best || score < best_score) {
        best = n;
        best_score = score;
      }
    }
  }
  if (best) {
    list.set_point(best->grid_x, best->grid_y, best->grid_z);
    add_ancestors(list, best, false, node_count);
  }
  return false;
}

int TrackRes::find_path(WaypointList& list, int n, const float start[3], const float destination[3],
                        int budget) {
  return find_path_any(list, n, start, destination, budget, true);
}

int TrackRes::find_path_2(WaypointList& list, int n, const float start[3], const float destination[3],
                          int budget) {
  return find_path_any(list, n, start, destination, budget, false);
}

int TrackRes::find_path_any(WaypointList& list, int n, const float start[3], const float destination[3],
                            int budget, bool exact_end) {
  Track* t = track(n);
  if (!t) return 0;
  list.clear();
  if (t->nodes.empty()) return 0;
  TrackNode* s = nearest_node(*t, start);
  TrackNode* g = nearest_node(*t, destination);
  if (!s || !g) return 0;
  const int32_t dx = truncate_coordinate(destination[0]), dy = truncate_coordinate(destination[1]),
                dz = truncate_coordinate(destination[2]);
  // Start and goal at one node: the walk leads from it straight to the end.
  if (s == g) {
    if (exact_end)
      list.init(s->grid_x, s->grid_y, s->grid_z, dx, dy, dz);
    else
      list.init(s->grid_x, s->grid_y, s->grid_z, g->grid_x, g->grid_y, g->grid_z);
    return 1;
  }
  if (exact_end)
    list.init(truncate_coordinate(start[0]), truncate_coordinate(start[1]), truncate_coordinate(start[2]), dx,
              dy, dz);
  else
    list.init(s->grid_x, s->grid_y, s->grid_z, dx, dy, dz);
  if (!search(list, s, g, budget)) {
    list.clear();
    return 0;
  }
  // Leading nodes the walker has as good as reached are passed by.
  const Waypoint* w1 = list.point(1);
  const Waypoint* wk = nullptr;
  // Point k is passed when it lies 1 to 9 from point 1 and the start is farther from it than that.
  // Distances of 5 from point 1 and 8 from the start pass; 5 and 3, or 20 and 25, stop the loop.
  // Running out of points fails the call.
  for (int k = 2;; ++k) {
    wk = list.point(k);
    if (!w1 || !wk) {
      list.clear();
      return 0;
    }
    const int64_t d1k = distance_3d(*w1, *wk);
    const int64_t dsk = distance_3d(start[0], start[1], start[2], wk->x, wk->y, wk->z);
    if (!(d1k >= 1 && (d1k <= 9 || dsk < 10) && dsk > d1k)) break;
  }
  // Only coordinates are at hand here, so the node is looked up again by position. The second
  // search then plans the path that is returned.
  const float at[3] = {wk->x, wk->y, wk->z};
  TrackNode* s2 = nearest_node(*t, at);
  if (!s2) {
    list.clear();
    return 0;
  }
  list.init(s2->grid_x, s2->grid_y, s2->grid_z, g->grid_x, g->grid_y, g->grid_z);
  if (!search(list, s2, g, budget)) return 0;
  if (exact_end) list.set_point(dx, dy, dz);
  return 1;
}
