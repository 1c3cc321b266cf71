// The sample map areas from their descriptions in sample/maps/<NAME>.txt: ground heights and colours
// generated from hills, a lake, a river, a road, a village and a keep; trees scattered over the
// open ground; the area's .WOR and .TER, the map pack with every scene's "_STG", "_UNI" and "_PLA"
// entries, and each scene's .GRI and .POR.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tools/build_data/builder.h"
#include "tools/build_data/camera_track_writer.h"
#include "tools/build_data/map_writer.h"
#include "tools/build_data/pfd_writer.h"
#include "tools/build_data/resx_writer.h"
#include "tools/build_data/texture_writer.h"

namespace build_data {

namespace {

constexpr float PI = 3.14159265f;
constexpr int CELL = 64;

struct Circle {
  float x, y, radius, value;
};

struct Path {
  float width = 0, depth = 0;
  std::vector<std::array<float, 2>> points;

  float distance(float x, float y) const {
    float best = 1e30f;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
      const float ax = points[i][0], ay = points[i][1], bx = points[i + 1][0], by = points[i + 1][1];
      const float dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
      float t = l2 > 0 ? ((x - ax) * dx + (y - ay) * dy) / l2 : 0;
      t = std::clamp(t, 0.0f, 1.0f);
      best = std::min(best, std::hypot(x - (ax + t * dx), y - (ay + t * dy)));
    }
    return best;
  }
};

struct Valley {
  std::string world;
  int scenes_x = 3, scenes_y = 3, scene_size = 10240, sectors_x = 4, sectors_y = 4;
  float base = 100;
  uint32_t seed = 1;
  std::vector<Circle> hills, lakes;
  Path river, road;
  // Shallow crossings of the river besides the road's: centre x y and radius.
  std::vector<Circle> fords;
  Circle village{0, 0, 0, 0};
  Circle keep{0, 0, 0, 0};
  int trees = 0;
  float walk_max_slope = 0;  // the walk areas' outline, for the walk-area builder

  float width() const { return float(scenes_x * scene_size); }
  float height_y() const { return float(scenes_y * scene_size); }
};

Valley parse_valley(const std::string& text, const std::string& source) {
  Valley v;
  std::istringstream lines(text);
  std::string line;
  int n = 0;
  while (std::getline(lines, line)) {
    ++n;
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream in(line);
    std::string key;
    if (!(in >> key)) continue;
    const auto bad = [&] {
      return BuildError(source + ":" + std::to_string(n) + ": bad line \"" + key + "\"");
    };
    const auto path = [&](Path& p, bool with_depth) {
      std::string label;
      in >> label >> p.width;
      if (with_depth) in >> label >> p.depth;
      float x, y;
      while (in >> x >> y) p.points.push_back({x, y});
      if (p.points.size() < 2) throw bad();
    };
    if (key == "world")
      in >> v.world;
    else if (key == "scenes")
      in >> v.scenes_x >> v.scenes_y;
    else if (key == "scene_size")
      in >> v.scene_size;
    else if (key == "sectors")
      in >> v.sectors_x >> v.sectors_y;
    else if (key == "base")
      in >> v.base;
    else if (key == "seed")
      in >> v.seed;
    else if (key == "hill" || key == "lake") {
      Circle c{};
      in >> c.x >> c.y >> c.radius >> c.value;
      (key == "hill" ? v.hills : v.lakes).push_back(c);
    } else if (key == "river")
      path(v.river, true);
    else if (key == "road")
      path(v.road, false);
    else if (key == "village")
      in >> v.village.x >> v.village.y >> v.village.radius >> v.village.value;
    else if (key == "keep")
      in >> v.keep.x >> v.keep.y >> v.keep.radius;
    else if (key == "ford") {
      Circle c{};
      in >> c.x >> c.y >> c.radius;
      v.fords.push_back(c);
    } else if (key == "trees")
      in >> v.trees;
    else if (key == "walk") {
      std::string label;
      in >> label >> v.walk_max_slope;
      if (label != "max_slope") throw bad();
    } else
      throw bad();
    if (in.fail() && !in.eof()) throw bad();
  }
  if (v.world.empty() || v.world.find('\\') == std::string::npos)
    throw BuildError(source + ": no world dir\\name");
  if (v.scene_size % (CELL * v.sectors_x) || v.scene_size % (CELL * v.sectors_y))
    throw BuildError(source + ": the scene size must split into whole sectors of whole cells");
  return v;
}

float smooth(float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

float hills(const Valley& v, float x, float y) {
  float h = v.base;
  for (const Circle& c : v.hills) {
    const float d = std::hypot(x - c.x, y - c.y);
    if (d < c.radius) h += c.value * 0.5f * (1 + std::cos(PI * d / c.radius));
  }
  return h;
}

// Where the road crosses the river, and at the map's other fords, the bed rises: shallow water that
// can be waded.
constexpr float FORD_DEPTH = 30;

// How far a point lies outside the nearest ford: the road's width around the road, a ford's radius
// around its centre; 0 or less inside one.
float beyond_fords(const Valley& v, float x, float y) {
  float d = v.road.points.empty() ? 1e30f : v.road.distance(x, y) - v.road.width;
  for (const Circle& c : v.fords) d = std::min(d, std::hypot(x - c.x, y - c.y) - c.radius);
  return d;
}

float river_depth(const Valley& v, float x, float y) {
  const float s = smooth(beyond_fords(v, x, y) / 300.0f);
  return FORD_DEPTH * (1 - s) + v.river.depth * s;
}

// Ground height at a point; the same for every scene that shares it.
float ground(const Valley& v, float x, float y) {
  float h = hills(v, x, y);
  // Gentle swells so that the floor is not flat.
  h += 25.0f * std::sin(x / 1300.0f) * std::cos(y / 1700.0f);
  if (v.village.radius > 0) {
    const float s = smooth((std::hypot(x - v.village.x, y - v.village.y) - v.village.radius) / 600.0f);
    h = v.base * (1 - s) + h * s;
  }
  if (v.keep.radius > 0) {
    const float d = std::max(std::fabs(x - v.keep.x), std::fabs(y - v.keep.y));
    const float top = hills(v, v.keep.x, v.keep.y);
    // The keep's level ground slopes gently into the hill, so that it can be walked up to.
    const float s = smooth((d - v.keep.radius - 100) / 1000.0f);
    h = top * (1 - s) + h * s;
  }
  if (!v.road.points.empty()) {
    const float s = smooth((v.road.distance(x, y) - v.road.width) / 300.0f);
    h = std::min(h, v.base + 60) * (1 - s) + h * s;
  }
  for (const Circle& c : v.lakes) {
    const float t = std::hypot(x - c.x, y - c.y) / c.radius;
    if (t < 1.3f) {
      const float s = smooth((t - 0.6f) / 0.7f);
      h = -c.value * (1 - s) + h * s;
    }
  }
  if (!v.river.points.empty()) {
    const float s = smooth(v.river.distance(x, y) / v.river.width);
    h = -river_depth(v, x, y) * (1 - s) + h * s;
  }
  return h;
}

uint32_t hash(int x, int y) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

enum Material { GRASS = 1, ROCK, SAND, ROAD, MUD };

GridPoint grid_point(const Valley& v, float x, float y) {
  GridPoint p;
  const float h = ground(v, x, y);
  p.height = static_cast<int16_t>(std::lround(std::clamp(h, -30000.0f, 30000.0f)));
  const float slope = std::hypot(ground(v, x + CELL, y) - ground(v, x - CELL, y),
                                 ground(v, x, y + CELL) - ground(v, x, y - CELL)) /
                      (2.0f * CELL);
  const int noise = int(hash(int(x), int(y)) % 21) - 10;
  float r = 78, g = 132, b = 52;
  int m1 = GRASS, m2 = 0;
  uint8_t blend = 255;
  const float rockness = std::clamp((h - 650) / 400.0f + (slope - 0.45f) * 2.0f, 0.0f, 1.0f);
  if (rockness > 0) {
    r = r * (1 - rockness) + 128 * rockness;
    g = g * (1 - rockness) + 122 * rockness;
    b = b * (1 - rockness) + 110 * rockness;
    m2 = ROCK;
    blend = static_cast<uint8_t>(255 * (1 - rockness));
  }
  if (!v.road.points.empty() && v.road.distance(x, y) < v.road.width) {
    r = 150, g = 122, b = 82, m1 = ROAD, m2 = 0, blend = 255;
  } else if (v.village.radius > 0 && std::hypot(x - v.village.x, y - v.village.y) < v.village.radius) {
    r = 118, g = 112, b = 64, m1 = MUD, m2 = 0, blend = 255;
  }
  // Water where the map puts the river and the lakes: full in their beds, fading out towards the
  // banks; the banks themselves are sand down to the water line.
  float water = 0;
  for (const Circle& c : v.lakes)
    water = std::max(water, 1 - smooth((std::hypot(x - c.x, y - c.y) / c.radius - 0.72f) / 0.1f));
  if (!v.river.points.empty())
    water = std::max(water, 1 - smooth((v.river.distance(x, y) / v.river.width - 0.42f) / 0.14f));
  water = std::max(water, std::clamp(-h / 120.0f, 0.0f, 1.0f));
  if (h < 30 || water > 0) {
    r = 196 * (1 - water) + 52 * water, g = 180 * (1 - water) + 112 * water,
    b = 120 * (1 - water) + 178 * water;
    m1 = SAND, m2 = 0, blend = 255;
  }
  const int ripple = water > 0.5f ? noise / 3 : noise;
  // The ground textures carry the colour; the vertex colour tints them, lightly.
  const auto tint = [](float c) { return 200.0f + c * 55.0f / 255.0f; };
  r = tint(r), g = tint(g), b = tint(b);
  const auto channel = [&](float c) { return static_cast<uint8_t>(std::clamp(int(c) + ripple, 0, 255)); };
  p.red = channel(r);
  p.green = channel(g);
  p.blue = channel(b);
  p.material_1 = static_cast<int16_t>(m1);
  p.material_2 = static_cast<int16_t>(m2);
  p.blend = blend;
  return p;
}

// The ladder against the keep's south wall: its place west of the keep's centre, the wall's half
// thickness and height, and the walkable strip on the wall top beside it (from the south-west
// corner's tower to short of the gate).
constexpr float KEEP_LADDER_DX = -400.0f, KEEP_WALL_HALF = 20.0f, KEEP_WALL_HEIGHT = 200.0f;
constexpr float KEEP_WALK_WEST = 80.0f, KEEP_WALK_EAST = 220.0f;
// Half the width of the ground before the ladder, up to the wall's face.
constexpr int32_t KEEP_LADDER_APRON = 64;

struct Placed {
  MapObject object;
  float world_x, world_y;
};

std::vector<Placed> place_props(const Valley& v) {
  std::vector<Placed> props;
  const auto add = [&](const std::string& type, float x, float y, float heading, int size) {
    Placed p;
    p.object.name = type + "_" + std::to_string(props.size() + 1);
    p.object.type = type;
    p.object.z = ground(v, x, y);
    p.object.heading_degrees = heading;
    p.object.size = size;
    p.world_x = x;
    p.world_y = y;
    props.push_back(p);
  };
  // Houses around the village square, facing it, each with a barrel at its side.
  for (int i = 0; i < int(v.village.value); ++i) {
    const float a = 2 * PI * float(i) / v.village.value;
    const float x = v.village.x + std::cos(a) * v.village.radius * 0.6f;
    const float y = v.village.y + std::sin(a) * v.village.radius * 0.6f;
    add("HOUSE", x, y, a * 180 / PI + 180, 400);
    add("BARREL", x + std::cos(a + 0.5f) * 260, y + std::sin(a + 0.5f) * 260, 0, 60);
  }
  // The keep: a tower in the middle and walls of 200 units along the four sides.
  if (v.keep.radius > 0) {
    add("KEEP", v.keep.x, v.keep.y, 0, 600);
    const float r = v.keep.radius;
    for (float t = -r + 100; t < r; t += 200) {
      // The middle sections of the south and north walls leave the gaps of the gate and postern.
      if (std::fabs(t) >= 100) {
        add("WALL", v.keep.x + t, v.keep.y - r, 0, 200);
        add("WALL", v.keep.x + t, v.keep.y + r, 0, 200);
      }
      add("WALL", v.keep.x - r, v.keep.y + t, 90, 200);
      add("WALL", v.keep.x + r, v.keep.y + t, 90, 200);
      // The east wall's section that owns the path blocker on its top.
      if (t == 200) props.back().object.name = "k4_eastwall";
    }
    // The gate, closed, with its lever outside beside it; the locked postern door.
    add("GATE", v.keep.x, v.keep.y - r, 0, 400);
    props.back().object.name = "k4_gate";
    props.back().object.init_state = 0;
    // Broken down, it leaves its gateway open.
    props.back().object.final_state = 1;
    props.back().object.trigger_type = "TRIGGER_INTERACT";
    add("LEVER", v.keep.x + 280, v.keep.y - r - 150, 0, 40);
    props.back().object.trigger_type = "TRIGGER_GATE";
    props.back().object.trigger_item_name = "k4_gate";
    add("WOODDOOR", v.keep.x, v.keep.y + r, 0, 240);
    props.back().object.init_state = 0;
    props.back().object.trigger_type = "TRIGGER_INTERACT";
    add("PATHBLOCK", v.keep.x + r, v.keep.y + 200, 90, 200);
    props.back().object.name = "k4_eastblock";
    // A barricade on the track along the west wall and a heap of boulders beside it, both within
    // the blast of the keg there.
    add("BARRICADE", v.keep.x - r - 260, v.keep.y - 120, 90, 300);
    add("BLASTROCK", v.keep.x - r - 260, v.keep.y + 260, 0, 160);
  }
  // The map's items: potions and a gold bag to pick up on the village square, crates and a torch
  // beside the houses; a chest inside the keep's walls and a keg outside its west wall. The crates
  // and the chest hold a draw from their drop lists.
  if (v.village.value > 0) {
    const float x = v.village.x, y = v.village.y, r = v.village.radius * 0.6f;
    add("POTION_HEAL", x + 60, y - 40, 0, 20);
    add("POTION_HEAL", x + 90, y - 10, 0, 20);
    // The gold bag lies east of the square's middle, off the way the village's troop takes north.
    add("K4_LGOLDBAG", x + 300, y + 80, 30, 20);
    add("CRATE", x + r * 0.5f, y + r * 0.5f, 15, 40);
    props.back().object.content = "crate";
    add("CRATE", x + r * 0.5f + 50, y + r * 0.5f, 0, 40);
    props.back().object.content = "crate";
    props.back().object.name = "k4_food";
    add("TORCH", x - r * 0.5f, y - r * 0.5f, 0, 20);
    // The owner's flag on the square; the recruiting office swaps it for the other when the
    // village is captured.
    add("Object\\Models_Items\\Flags\\FrenchFlag\\french_flag", x - 150, y + 120, 0, 20);
    props.back().object.name = "village_flag";
  }
  if (v.keep.radius > 0) {
    add("CHEST", v.keep.x + v.keep.radius - 150, v.keep.y + v.keep.radius - 150, 225, 60);
    props.back().object.content = "chest";
    // A second chest in the courtyard's south-west corner, with the mission's gold.
    add("CHEST", v.keep.x - v.keep.radius + 150, v.keep.y - v.keep.radius + 350, 45, 60);
    props.back().object.content = "K4_LGOLDBAG";
    props.back().object.name = "k4_goldbag";
    add("KEG", v.keep.x - v.keep.radius - 80, v.keep.y + 60, 0, 60);
    // A ladder against the south wall west of the gate, its front facing out of the keep.
    add("LADDER", v.keep.x + KEEP_LADDER_DX, v.keep.y - v.keep.radius - KEEP_WALL_HALF - 4, -90, 220);
  }
  // Trees on the open ground: not in water, on the road, in the village or the keep.
  uint32_t state = v.seed;
  const auto next = [&] {
    state = state * 22695477u + 1u;
    return float((state >> 16) & 0x7fff) / 32768.0f;
  };
  int placed = 0;
  for (int tries = 0; placed < v.trees && tries < v.trees * 20; ++tries) {
    const float x = 200 + next() * (v.width() - 400), y = 200 + next() * (v.height_y() - 400);
    const float h = ground(v, x, y);
    if (h < 60 || h > 1100) continue;
    if (!v.road.points.empty() && v.road.distance(x, y) < v.road.width + 150) continue;
    if (!v.river.points.empty() && v.river.distance(x, y) < v.river.width + 100) continue;
    if (std::hypot(x - v.village.x, y - v.village.y) < v.village.radius + 200) continue;
    if (std::max(std::fabs(x - v.keep.x), std::fabs(y - v.keep.y)) < v.keep.radius + 300) continue;
    add("TREE", x, y, next() * 360, 120);
    ++placed;
  }
  return props;
}

using Loop = std::vector<std::array<int32_t, 3>>;

// The walk areas are traced from a mask of cells of this size.
constexpr int WALK_CELL = 128;
// Half the side of the keep's tower with its corner turret, in the middle of its courtyard.
constexpr float KEEP_TOWER_HALF = 250.0f;
// Half the width of the gaps of the keep's gate and postern.
constexpr float KEEP_GATE_HALF = 160.0f;

// Whether the cell square whose corner is (x, y) lies in the gap of the keep's gate or postern,
// within the band of the walls.
bool gateway_cell(const Valley& v, float x, float y) {
  const float cx = x + WALK_CELL / 2.0f, cy = y + WALK_CELL / 2.0f;
  if (v.keep.radius <= 0 || std::fabs(cx - v.keep.x) >= KEEP_GATE_HALF) return false;
  const float dy = std::fabs(cy - v.keep.y), reach = WALK_CELL / 2.0f;
  return dy < v.keep.radius + 50 + reach && dy >= v.keep.radius - 150 + reach;
}

// Whether a unit may stand on the cell square whose corner is (x, y) (world units): not in the
// river (but at its ford) or a lake, not on a slope steeper than the walk limit, not in a house or
// the keep.
bool walkable_cell(const Valley& v, const std::vector<Placed>& props, float x, float y, bool coarse = false) {
  const float cx = x + WALK_CELL / 2.0f, cy = y + WALK_CELL / 2.0f;
  const auto within = [&](float px, float py, float half) {
    return std::fabs(cx - px) < half + WALK_CELL / 2.0f && std::fabs(cy - py) < half + WALK_CELL / 2.0f;
  };
  if (!v.river.points.empty() && v.river.distance(cx, cy) < v.river.width * 0.5f &&
      beyond_fords(v, cx, cy) > 0)
    return false;
  for (const Circle& c : v.lakes)
    if (std::hypot(cx - c.x, cy - c.y) < c.radius * 0.72f) return false;
  for (const Placed& p : props)
    if (p.object.type == "HOUSE" && within(p.world_x, p.world_y, 150)) return false;
  // The keep's walls and its tower. In a scene the courtyard between them, where the garrison
  // stands, is walked, reached through the gate in the south wall and the postern in the north wall
  // (the courtyard lies across two scenes); the coarse area leaves the whole keep out.
  if (v.keep.radius > 0 && within(v.keep.x, v.keep.y, v.keep.radius + 50)) {
    if (coarse || within(v.keep.x, v.keep.y, KEEP_TOWER_HALF)) return false;
    const bool gate = std::fabs(cx - v.keep.x) < KEEP_GATE_HALF;
    if (!within(v.keep.x, v.keep.y, v.keep.radius - 150) && !gate) return false;
  }
  // The steepest rise between the cell's corners and its centre.
  const float corners[5][2] = {
      {x, y}, {x + WALK_CELL, y}, {x, y + WALK_CELL}, {x + WALK_CELL, y + WALK_CELL}, {cx, cy}};
  float h[5];
  for (int i = 0; i < 5; ++i) h[i] = ground(v, corners[i][0], corners[i][1]);
  for (int i = 0; i < 5; ++i)
    for (int k = i + 1; k < 5; ++k) {
      const float run = std::hypot(corners[i][0] - corners[k][0], corners[i][1] - corners[k][1]);
      if (std::fabs(h[i] - h[k]) > v.walk_max_slope * run) return false;
    }
  return true;
}

// The outlines of the walkable cells of a mask of nx x ny cells, counter-clockwise around the
// walkable ground (holes clockwise), with corners `side` output units apart and the heights that
// `height` gives for a corner's output coordinates. Cells that meet only at a corner are parted
// first, so that no two outlines share a point.
std::vector<Loop> trace_loops(std::vector<uint8_t> free, int nx, int ny, int side,
                              const std::function<int32_t(int32_t, int32_t)>& height) {
  const auto cell = [&](int i, int j) -> uint8_t {
    return i >= 0 && j >= 0 && i < nx && j < ny ? free[size_t(j) * size_t(nx) + size_t(i)] : 0;
  };
  for (bool changed = true; changed;) {
    changed = false;
    for (int j = 0; j + 1 < ny; ++j)
      for (int i = 0; i + 1 < nx; ++i) {
        const uint8_t a = cell(i, j), b = cell(i + 1, j), c = cell(i, j + 1), d = cell(i + 1, j + 1);
        if (a == d && b == c && a != b) {
          // A diagonal pair of walkable cells: the lower one is blocked.
          free[size_t(j) * size_t(nx) + size_t(a ? i : i + 1)] = 0;
          changed = true;
        }
      }
  }
  // Directed edges with the walkable cell on their left, keyed by their start corner.
  const int row = nx + 1;
  std::vector<std::vector<int>> starts(size_t(row) * size_t(ny + 1));
  struct Edge {
    int from, to;
    bool used;
  };
  std::vector<Edge> edges;
  const auto corner = [&](int i, int j) { return j * row + i; };
  const auto add = [&](int a, int b) {
    starts[size_t(a)].push_back(int(edges.size()));
    edges.push_back({a, b, false});
  };
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      if (!cell(i, j)) continue;
      if (!cell(i, j - 1)) add(corner(i, j), corner(i + 1, j));
      if (!cell(i + 1, j)) add(corner(i + 1, j), corner(i + 1, j + 1));
      if (!cell(i, j + 1)) add(corner(i + 1, j + 1), corner(i, j + 1));
      if (!cell(i - 1, j)) add(corner(i, j + 1), corner(i, j));
    }
  std::vector<Loop> loops;
  for (Edge& first : edges) {
    if (first.used) continue;
    std::vector<int> ring;
    for (Edge* e = &first; e && !e->used;) {
      e->used = true;
      ring.push_back(e->from);
      Edge* next = nullptr;
      for (int k : starts[size_t(e->to)])
        if (!edges[size_t(k)].used) next = &edges[size_t(k)];
      e = next;
    }
    // Only the corners where the outline turns are kept.
    Loop loop;
    const size_t m = ring.size();
    for (size_t k = 0; k < m; ++k) {
      const int a = ring[(k + m - 1) % m], b = ring[k], c = ring[(k + 1) % m];
      const int dx1 = b % row - a % row, dy1 = b / row - a / row;
      const int dx2 = c % row - b % row, dy2 = c / row - b / row;
      if (dx1 == dx2 && dy1 == dy2) continue;
      const int32_t x = (b % row) * side, y = (b / row) * side;
      loop.push_back({x, y, height(x, y)});
    }
    if (loop.size() >= 4) loops.push_back(loop);
  }
  return loops;
}

// Puts the point into the straight outline edge that passes through it, so that a polygon of its
// own can share the edge's piece beside it; a point already a corner, or on no edge, is left.
void pin_corner(std::vector<Loop>& loops, const std::array<int32_t, 3>& p) {
  for (Loop& loop : loops)
    for (size_t k = 0; k < loop.size(); ++k) {
      const auto& a = loop[k];
      const auto& b = loop[(k + 1) % loop.size()];
      if (a[0] == p[0] && a[1] == p[1]) return;
      const bool on_row =
          a[1] == p[1] && b[1] == p[1] && std::min(a[0], b[0]) < p[0] && p[0] < std::max(a[0], b[0]);
      const bool on_column =
          a[0] == p[0] && b[0] == p[0] && std::min(a[1], b[1]) < p[1] && p[1] < std::max(a[1], b[1]);
      if (on_row || on_column) {
        loop.insert(loop.begin() + std::ptrdiff_t(k + 1), p);
        return;
      }
    }
}

// The walk area of the scene whose corner is (ox, oy), in the scene's own coordinates: the loops
// around the walked ground and, in `gateways`, a rectangle for each gap through the keep's walls,
// which is left out of the loops so that it stays a polygon of its own (a closed gate blocks it).
std::vector<Loop> walk_loops(const Valley& v, const std::vector<Placed>& props, int ox, int oy,
                             std::vector<Loop>& gateways) {
  const int n = v.scene_size / WALK_CELL;
  std::vector<uint8_t> free(size_t(n) * size_t(n)), gap(size_t(n) * size_t(n));
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const float x = float(ox + i * WALK_CELL), y = float(oy + j * WALK_CELL);
      const size_t at = size_t(j) * size_t(n) + size_t(i);
      free[at] = walkable_cell(v, props, x, y);
      gap[at] = free[at] && gateway_cell(v, x, y);
    }
  const auto height = [&](int32_t x, int32_t y) {
    return int32_t(std::lround(ground(v, float(x + ox), float(y + oy))));
  };
  // Each gap's cells as a rectangle; cells of a gap that is not one stay in the loops.
  std::vector<std::array<int, 4>> rects;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      if (!gap[size_t(j) * size_t(n) + size_t(i)]) continue;
      int i1 = i, j1 = j;
      while (i1 + 1 < n && gap[size_t(j) * size_t(n) + size_t(i1 + 1)]) ++i1;
      while (j1 + 1 < n && gap[size_t(j1 + 1) * size_t(n) + size_t(i)]) ++j1;
      bool whole = true;
      for (int b = j; b <= j1; ++b)
        for (int a = i; a <= i1; ++a) {
          whole = whole && gap[size_t(b) * size_t(n) + size_t(a)];
          gap[size_t(b) * size_t(n) + size_t(a)] = 0;
        }
      if (!whole) continue;
      for (int b = j; b <= j1; ++b)
        for (int a = i; a <= i1; ++a) free[size_t(b) * size_t(n) + size_t(a)] = 0;
      rects.push_back({i, j, i1 + 1, j1 + 1});
    }
  std::vector<Loop> loops = trace_loops(std::move(free), n, n, WALK_CELL, height);
  // The ground before the ladder reaches up to the wall walk's edge (which overhangs the wall's
  // face; the two may not overlap), so that its foot stands on the walk area: a notch cut into the
  // edge of the walked cells that passes below it.
  if (v.keep.radius > 0) {
    const int32_t lx = int32_t(std::lround(v.keep.x + KEEP_LADDER_DX)) - ox;
    const int32_t face = int32_t(std::lround(v.keep.y - v.keep.radius - 2 * KEEP_WALL_HALF)) - oy - 4;
    const int32_t x0 = lx - KEEP_LADDER_APRON, x1 = lx + KEEP_LADDER_APRON;
    const auto ground_at = [&](int32_t x, int32_t y) {
      return int32_t(std::lround(ground(v, float(x + ox), float(y + oy))));
    };
    for (Loop& loop : loops) {
      bool done = false;
      for (size_t k = 0; k < loop.size() && !done; ++k) {
        const auto a = loop[k], b = loop[(k + 1) % loop.size()];
        const int32_t y = a[1];
        if (b[1] != y || y >= face || face - y > WALK_CELL || std::min(a[0], b[0]) > x0 ||
            std::max(a[0], b[0]) < x1)
          continue;
        const int32_t first = a[0] < b[0] ? x0 : x1, second = a[0] < b[0] ? x1 : x0;
        const Loop notch = {{first, y, ground_at(first, y)},
                            {first, face, ground_at(first, face)},
                            {second, face, ground_at(second, face)},
                            {second, y, ground_at(second, y)}};
        loop.insert(loop.begin() + std::ptrdiff_t(k + 1), notch.begin(), notch.end());
        done = true;
      }
      if (done) break;
    }
  }
  for (const auto& r : rects) {
    Loop rect;
    for (const auto& c : {std::array<int, 2>{r[0], r[1]}, std::array<int, 2>{r[2], r[1]},
                          std::array<int, 2>{r[2], r[3]}, std::array<int, 2>{r[0], r[3]}}) {
      const int32_t x = c[0] * WALK_CELL, y = c[1] * WALK_CELL;
      rect.push_back({x, y, height(x, y)});
    }
    for (const auto& corner : rect) pin_corner(loops, corner);
    gateways.push_back(rect);
  }
  // The wall walk of the south wall, reached by its ladder: a strip on the wall top, wider than
  // the wall so that a body stepping off the ladder fits on it, counter-clockwise. It lies over
  // the walls' blocked cells only.
  if (v.keep.radius > 0) {
    const float x0 = v.keep.x - v.keep.radius + KEEP_WALK_WEST, x1 = v.keep.x - KEEP_WALK_EAST;
    const float wall_y = v.keep.y - v.keep.radius;
    const float y0 = wall_y - 2 * KEEP_WALL_HALF, y1 = wall_y + 2 * KEEP_WALL_HALF;
    if (x0 >= float(ox) && x1 <= float(ox + v.scene_size) && y0 >= float(oy) &&
        y1 <= float(oy + v.scene_size)) {
      const int32_t z = int32_t(std::lround(ground(v, v.keep.x + KEEP_LADDER_DX, wall_y) + KEEP_WALL_HEIGHT));
      const auto at = [&](float x, float y) {
        return std::array<int32_t, 3>{int32_t(std::lround(x)) - ox, int32_t(std::lround(y)) - oy, z};
      };
      loops.push_back({at(x0, y0), at(x1, y0), at(x1, y1), at(x0, y1)});
    }
  }
  return loops;
}

// The area's coarse walk area: the whole valley at 1/COARSE_SCALE, from cells of COARSE_CELL
// units, each walkable when three of its four walk cells are.
constexpr int COARSE_SCALE = 32, COARSE_CELL = 2 * WALK_CELL;

std::vector<Loop> coarse_walk_loops(const Valley& v, const std::vector<Placed>& props) {
  const int nx = int(v.width()) / COARSE_CELL, ny = int(v.height_y()) / COARSE_CELL;
  std::vector<uint8_t> free(size_t(nx) * size_t(ny));
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      int open = 0;
      for (int k = 0; k < 4; ++k)
        open += walkable_cell(v, props, float(i * COARSE_CELL + (k % 2) * WALK_CELL),
                              float(j * COARSE_CELL + (k / 2) * WALK_CELL), true);
      free[size_t(j) * size_t(nx) + size_t(i)] = open >= 3;
    }
  return trace_loops(std::move(free), nx, ny, COARSE_CELL / COARSE_SCALE, [&](int32_t x, int32_t y) {
    return int32_t(std::lround(ground(v, float(x * COARSE_SCALE), float(y * COARSE_SCALE)) / COARSE_SCALE));
  });
}

// The light of the valley's sun on the ground at a point: the slope against the sun's direction,
// darkened where the ground towards the sun rises above the ray (hill shadows).
float sunlight(const Valley& v, float x, float y) {
  const float sx = -0.55f, sy = -0.45f, sz = 0.70f;  // towards the sun, from the south-west, high
  const float h = ground(v, x, y);
  const float dx = (ground(v, x + CELL, y) - ground(v, x - CELL, y)) / (2.0f * CELL);
  const float dy = (ground(v, x, y + CELL) - ground(v, x, y - CELL)) / (2.0f * CELL);
  const float len = std::sqrt(dx * dx + dy * dy + 1.0f);
  float light = std::max(0.0f, (-dx * sx - dy * sy + sz) / len);
  const float horizontal = std::hypot(sx, sy);
  for (int i = 1; i <= 12; ++i) {
    const float d = 250.0f * float(i);
    const float ray = h + d * sz / horizontal;
    if (ground(v, x + sx / horizontal * d, y + sy / horizontal * d) > ray) {
      light *= 0.45f;
      break;
    }
  }
  return 0.42f + 0.58f * light;
}

// The lightmap of a sector: it spans the sector's drawing box (the sector and 128 units around it),
// row 0 at the north edge.
Bytes bake_lightmap(const Valley& v, float min_x, float min_y, float span) {
  constexpr uint32_t N = 32;
  std::vector<std::array<uint8_t, 4>> px(N * N);
  for (uint32_t j = 0; j < N; ++j)
    for (uint32_t i = 0; i < N; ++i) {
      const float x = min_x + (float(i) + 0.5f) / N * span;
      const float y = min_y + (1.0f - (float(j) + 0.5f) / N) * span;
      const auto l = static_cast<uint8_t>(std::clamp(sunlight(v, x, y) * 255.0f, 0.0f, 255.0f));
      // A warm sun and a cool shade.
      px[j * N + i] = {l, static_cast<uint8_t>(l * 0.97f),
                       static_cast<uint8_t>(std::min(255.0f, l * 0.9f + 20)), 255};
    }
  return write_dds_image(N, N, px, "X8R8G8B8", "lightmap");
}

std::string scene_name(int sx, int sy) {
  return "s" + std::to_string(sx) + std::to_string(sy);
}

}  // namespace

void step_maps(Builder& b) {
  for (const std::string& file : b.list_sources("maps", ".txt")) {
    const std::string rel = "maps/" + file;
    const Valley v = parse_valley(b.read_source(rel), rel);
    const std::string dir = v.world.substr(0, v.world.find('\\'));
    const std::string prefix = "MAP\\" + dir + "\\";
    const int cells = v.scene_size / CELL;
    const int sector_cells_x = cells / v.sectors_x, sector_cells_y = cells / v.sectors_y;
    const std::vector<Placed> props = place_props(v);
    // The map's camera tracks (maps/<NAME>.cameras): rails placed from the keep's gate, keys above the
    // ground.
    std::vector<CmTrack> cameras;
    if (const std::string cm = rel.substr(0, rel.size() - 4) + ".cameras"; b.source_exists(cm)) {
      CmPlacing placing;
      placing.has_gate = v.keep.radius > 0;
      placing.gate_x = v.keep.x, placing.gate_y = v.keep.y - v.keep.radius;
      placing.ground = [&v](float x, float y) { return ground(v, x, y); };
      cameras = read_cameras(b.read_source(cm), cm, placing);
    }

    std::vector<MapNode> nodes;
    std::vector<PackEntry> pack;
    for (int sy = 0; sy < v.scenes_y; ++sy) {
      for (int sx = 0; sx < v.scenes_x; ++sx) {
        const std::string name = scene_name(sx, sy);
        const int ox = sx * v.scene_size, oy = sy * v.scene_size;
        MapNode node;
        node.name = name;
        node.x = float(ox) + v.scene_size / 2.0f;
        node.y = float(oy) + v.scene_size / 2.0f;
        node.size_x = node.size_y = float(v.scene_size);
        nodes.push_back(node);

        std::vector<MapSector> sectors;
        GridFile grid;
        grid.columns = static_cast<uint32_t>(cells);
        grid.rows = static_cast<uint32_t>(cells);
        grid.materials = {"grass", "rock", "sand", "road", "mud"};
        for (int i = 0; i < v.sectors_x; ++i) {
          for (int j = 0; j < v.sectors_y; ++j) {
            MapSector s;
            s.name = "sector" + std::to_string(i) + std::to_string(j);
            s.min_x = i * sector_cells_x * CELL;
            s.max_x = (i + 1) * sector_cells_x * CELL;
            s.min_y = j * sector_cells_y * CELL;
            s.max_y = (j + 1) * sector_cells_y * CELL;
            sectors.push_back(s);
            grid.sectors.push_back(s.name);
          }
        }
        for (int c = 0; c <= cells; ++c) {
          for (int r = 0; r <= cells; ++r) {
            GridPoint p = grid_point(v, float(ox + c * CELL), float(oy + r * CELL));
            p.block = c < cells && r < cells;
            const int i = std::min(c / sector_cells_x, v.sectors_x - 1),
                      j = std::min(r / sector_cells_y, v.sectors_y - 1);
            p.sector = static_cast<int16_t>(i * v.sectors_y + j + 1);
            grid.points.push_back(p);
          }
        }
        SceneObjects scene_objects;
        std::vector<MapObject>& objects = scene_objects.objects;
        std::vector<std::array<std::array<float, 3>, 4>> quads;
        const auto sector_at = [&](float x, float y) {
          const int i = std::clamp(int(x - float(ox)) / (sector_cells_x * CELL), 0, v.sectors_x - 1);
          const int j = std::clamp(int(y - float(oy)) / (sector_cells_y * CELL), 0, v.sectors_y - 1);
          return "sector" + std::to_string(i) + std::to_string(j);
        };
        const auto inside = [&](float x, float y) {
          return x >= ox && x < ox + v.scene_size && y >= oy && y < oy + v.scene_size;
        };
        for (const MapSector& sec : sectors) {
          // The drawing box of a sector reaches 128 units beyond it; its lightmap spans that box.
          const float span = float(sec.max_x - sec.min_x + 256);
          const Bytes lightmap =
              bake_lightmap(v, float(ox + sec.min_x - 128), float(oy + sec.min_y - 128), span);
          b.write("TEXTURE\\TERRAIN\\" + name + "_" + sec.name + ".DDS", lightmap);
        }
        // A warm light by every house of the village, at the height of its door.
        for (const Placed& p : props) {
          if (p.object.type != "HOUSE" || !inside(p.world_x, p.world_y)) continue;
          MapLight light;
          light.owner = sector_at(p.world_x, p.world_y);
          light.colour[0] = 255, light.colour[1] = 190, light.colour[2] = 110;
          light.x = p.world_x - float(ox);
          light.y = p.world_y - float(oy);
          light.z = p.object.z + 160;
          light.range = 700;
          scene_objects.lights.push_back(light);
        }
        // The keep's banner pattern is projected onto the ground of its courtyard, turning slowly.
        if (v.keep.radius > 0 && inside(v.keep.x, v.keep.y)) {
          MapProjector projector;
          projector.sectors = {sector_at(v.keep.x, v.keep.y)};
          const float top = ground(v, v.keep.x, v.keep.y) + 900;
          const float values[8] = {v.keep.x, v.keep.y, top, 0.0f, 1.5707964f, 0.0f, 1200.0f, 1200.0f};
          std::copy(std::begin(values), std::end(values), projector.values);
          projector.texture = "keep_banner";
          projector.period = 20000;
          scene_objects.projectors.push_back(projector);
          MapParticle smoke;
          smoke.script = "smoke";
          smoke.x = v.keep.x - float(ox);
          smoke.y = v.keep.y - float(oy);
          smoke.z = ground(v, v.keep.x, v.keep.y) + 620;
          scene_objects.particles.push_back(smoke);
        }
        // The lake's water belongs to the scene that holds its centre.
        for (const Circle& c : v.lakes) {
          if (!inside(c.x, c.y)) continue;
          MapWater lake;
          lake.x = c.x - float(ox);
          lake.y = c.y - float(oy);
          lake.z = 0;
          lake.width = lake.length = c.radius * 1.6f;
          lake.scripts[0] = "ripple";
          scene_objects.water.push_back(lake);
        }
        for (const Placed& p : props) {
          if (p.world_x < ox || p.world_x >= ox + v.scene_size || p.world_y < oy ||
              p.world_y >= oy + v.scene_size)
            continue;
          MapObject o = p.object;
          o.x = p.world_x - float(ox);
          o.y = p.world_y - float(oy);
          objects.push_back(o);
          if (o.type == "WALL") {
            // Each wall piece hides what lies behind it: a quad along its length, 250 high.
            const bool along_y = o.heading_degrees != 0;
            const float dx = along_y ? 0 : 100, dy = along_y ? 100 : 0;
            quads.push_back({{{o.x - dx, o.y - dy, o.z},
                              {o.x + dx, o.y + dy, o.z},
                              {o.x + dx, o.y + dy, o.z + 250},
                              {o.x - dx, o.y - dy, o.z + 250}}});
          }
        }
        const Bytes gri = write_gri(grid);
        b.write(prefix + name + ".GRI", gri);
        b.seed("gri", name + ".GRI", gri);
        b.write(prefix + name + ".POR", to_bytes(write_por(name, quads)));
        if (const auto own = scene_tracks(cameras, float(ox), float(oy), float(v.scene_size)); !own.empty()) {
          const std::string cm = write_cm(own);
          b.write(prefix + name + ".cm", to_bytes(cm));
          b.seed("camera_track", name + ".cm", to_bytes(cm));
        }
        if (v.walk_max_slope > 0) {
          WalkAreaDesc walk;
          walk.path = prefix + name + ".PFD";
          walk.loops = walk_loops(v, props, ox, oy, walk.own_polygons);
          // The floors follow the ground: the terrain's own heights, in the scene's coordinates.
          walk.has_grid = true;
          walk.grid.cell_x = walk.grid.cell_y = CELL;
          walk.grid.nx = walk.grid.ny = static_cast<uint32_t>(cells + 1);
          for (int r = 0; r <= cells; ++r)
            for (int c = 0; c <= cells; ++c)
              walk.grid.values.push_back(grid_point(v, float(ox + c * CELL), float(oy + r * CELL)).height);
          b.write(walk.path, write_pfd(build_walk_area(walk, rel + " (" + name + ")")));
        }
        const std::string stg = write_scene_stg(cells, cells, sectors, scene_objects);
        b.seed("stg", name + "_STG.txt", to_bytes(stg));
        pack.push_back({name + "_STG", to_bytes(stg)});
        std::vector<MapUnit> units;
        std::vector<MapPlace> places;
        std::vector<MapFacility> facilities;
        if (v.village.radius > 0 && inside(v.village.x, v.village.y)) {
          // The village with its barracks, recruiting office, shop and workshop, and a captain with two
          // guards on its square.
          const float vx = v.village.x - float(ox), vy = v.village.y - float(oy), vz = v.base;
          MapPlace village;
          village.name = "Village";
          village.x = vx, village.y = vy, village.z = vz;
          village.size[0] = village.size[1] = v.village.radius * 2, village.size[2] = 400;
          village.entrances = {{vx - v.village.radius, vy, vz}, {vx + v.village.radius, vy, vz}};
          village.parking = {{vx + 300, vy - 300, vz, 90}};
          village.kingdom = "FRENCH";
          places.push_back(village);
          MapFacility barracks;
          barracks.type = "BARRACK";
          barracks.place = "Village";
          barracks.name = "Village barracks";
          barracks.x = vx + 400, barracks.y = vy + 200, barracks.z = vz;
          barracks.size[0] = 400, barracks.size[1] = 300, barracks.size[2] = 300;
          barracks.entrances = {{vx + 400, vy + 20, vz}};
          facilities.push_back(barracks);
          MapFacility office;
          office.type = "RECRUIT";
          office.place = "Village";
          office.name = "Village recruiting office";
          office.x = vx - 400, office.y = vy + 200, office.z = vz;
          office.size[0] = 200, office.size[1] = 200, office.size[2] = 250;
          office.entrances = {{vx - 400, vy + 90, vz}};
          facilities.push_back(office);
          MapFacility shop;
          shop.type = "SHOP";
          shop.place = "Village";
          shop.name = "Village shop";
          shop.x = vx, shop.y = vy + 450, shop.z = vz;
          shop.size[0] = 200, shop.size[1] = 200, shop.size[2] = 250;
          shop.entrances = {{vx, vy + 340, vz}};
          facilities.push_back(shop);
          MapFacility workshop;
          workshop.type = "WORKSHOP";
          workshop.place = "Village";
          workshop.name = "Village workshop";
          workshop.x = vx - 500, workshop.y = vy - 450, workshop.z = vz;
          workshop.size[0] = 300, workshop.size[1] = 300, workshop.size[2] = 300;
          workshop.entrances = {{vx - 500, vy - 290, vz}};
          workshop.extra = "RECRUIT_LIST workshop; NORMAL; Stock: 0";
          facilities.push_back(workshop);
          const char* const names[3] = {"Captain Aldo", "Guard Bren", "Guard Cole"};
          for (int i = 0; i < 3; ++i) {
            MapUnit u;
            u.name = names[i];
            u.type = i == 0 ? "FRENCH_CAPTAIN" : "FRENCH_LIGHT_INFANTRY";
            u.nation = "FRENCH";
            u.x = vx - 200 + 200 * float(i), u.y = vy - 150, u.z = vz;
            u.facing_degrees = 90;
            u.troop = 1;
            u.task = "GUARD";
            u.range = 600;
            units.push_back(u);
          }
          units[0].short_name = "Aldo";
          units[0].level = 3;
        }
        // A unit of the area standing on the ground at (x, y), in the scene that holds the point.
        const auto stand = [&](const char* unit_name, const char* type, const char* nation, float x, float y,
                               float facing_degrees, int troop) {
          if (!inside(x, y)) return;
          MapUnit u;
          u.name = unit_name;
          u.type = type;
          u.nation = nation;
          u.x = x - float(ox), u.y = y - float(oy), u.z = ground(v, x, y);
          u.facing_degrees = facing_degrees;
          u.troop = troop;
          units.push_back(u);
        };
        if (v.keep.radius > 0) {
          // The keep's garrison inside the south wall, facing the gate: a captain with two
          // soldiers and an archer of the enemy.
          const float kx = v.keep.x, ky = v.keep.y - v.keep.radius + 200;
          stand("Captain Edric", "ENGLISH_CAPTAIN", "ENGLISH", kx, ky, 270, 2);
          stand("Soldier Hale", "ENGLISH_LIGHT_INFANTRY", "ENGLISH", kx - 150, ky + 50, 270, 2);
          stand("Soldier Penn", "ENGLISH_LIGHT_INFANTRY", "ENGLISH", kx + 150, ky + 50, 270, 2);
          stand("Archer Wyn", "MER_EX_ARCHER", "ENGLISH", kx, ky + 150, 270, 2);
          stand("Soldier Brand", "ENGLISH_HEAVY_INFANTRY", "ENGLISH", kx - 300, ky + 50, 270, 2);
          // The battering ram waits east of the path up to the keep, out of the way of those who walk it.
          stand("Battering ram", "BATTERING_RAM", "FRENCH", kx + 800, ky - 1700, 90, 0);
        }
        if (v.village.radius > 0) {
          // A hero of the player's side at the village's western edge, for tests to take control of.
          stand("Belmor", "BELMOR", "FRENCH", v.village.x - v.village.radius + 200, v.village.y, 0, 0);
          // Two horses of the player's side beside him, and a bound soldier at the village's southern edge.
          stand("Horse Ash", "HORSE", "FRENCH", v.village.x - v.village.radius + 200, v.village.y + 300, 0,
                0);
          stand("Horse Bay", "HORSE", "FRENCH", v.village.x - v.village.radius + 200, v.village.y + 550, 0,
                0);
          stand("Soldier Roul", "FRENCH_LIGHT_INFANTRY", "FRENCH", v.village.x,
                v.village.y - v.village.radius + 200, 90, 0);
          // Villagers and two pigs on crossings of the village lanes (the "village" track of the map's
          // tracks), clear of the houses and of the captain's guard, and a cart beside the barracks.
          const float lx = v.village.x + 400, ly = v.village.y + 100, step = 320;  // the lanes' centre
          const auto lane = [&](int column, int row) {
            return std::array<float, 2>{lx + step * (float(column) - 2.5f), ly + step * (float(row) - 2.0f)};
          };
          const struct {
            const char* name;
            const char* type;
            int column, row;
            float facing;
          } folk[] = {{"Villager Ada", "CITIZEN", 0, 2, 0},
                      {"Villager Bert", "CITIZEN", 2, 3, 180},
                      {"Villager Cora", "CITIZEN", 3, 1, 90},
                      {"Villager Dunn", "CITIZEN", 1, 3, 270},
                      {"Pig", "PIG", 0, 1, 45},
                      {"Pig", "PIG", 0, 3, 200}};
          for (const auto& f : folk) {
            const auto at = lane(f.column, f.row);
            stand(f.name, f.type, "FRENCH", at[0], at[1], f.facing, 0);
          }
          stand("Cart", "CART", "FRENCH", v.village.x + 750, v.village.y + 200, 0, 0);
        }
        if (v.road.points.size() >= 3) {
          // Two mercenaries for hire on the road west of the village.
          const auto& a = v.road.points[1];
          const auto& c = v.road.points[2];
          const auto along = [&](float t) {
            return std::array<float, 2>{a[0] + (c[0] - a[0]) * t, a[1] + (c[1] - a[1]) * t};
          };
          const auto p1 = along(0.3f), p2 = along(0.34f);
          stand("Sellsword Grim", "MER_LIGHT_INFANTRY", "MERCEN", p1[0], p1[1], 0, 0);
          stand("Archer Voss", "MER_EX_ARCHER", "MERCEN", p2[0], p2[1], 0, 0);
        }
        pack.push_back({name + "_UNI", to_bytes(write_uni(units))});
        pack.push_back({name + "_PLA", to_bytes(write_pla(places, facilities))});
      }
    }
    const int tiles_x = int(v.width()) / 2048, tiles_y = int(v.height_y()) / 2048;
    // The river's water, one rectangle along each stretch, belongs to the whole area.
    std::vector<MapWater> river;
    for (size_t i = 0; i + 1 < v.river.points.size(); ++i) {
      const auto& a = v.river.points[i];
      const auto& c = v.river.points[i + 1];
      MapWater w;
      w.x = (a[0] + c[0]) / 2, w.y = (a[1] + c[1]) / 2;
      w.width = std::fabs(c[0] - a[0]) + v.river.width * 0.8f;
      w.length = std::fabs(c[1] - a[1]) + v.river.width * 0.8f;
      w.z = -10;
      w.tile = 400;
      river.push_back(w);
    }
    b.write("MAP\\" + v.world + ".WOR", to_bytes(write_wor(tiles_x, tiles_y, nodes, river)));
    if (v.walk_max_slope > 0) {
      WalkAreaDesc coarse;
      coarse.path = "MAP\\" + v.world + ".PFD";
      coarse.loops = coarse_walk_loops(v, props);
      b.write(coarse.path, write_pfd(build_walk_area(coarse, rel + " (coarse)")));
    }
    MapTerritory valley;
    valley.name = dir.substr(0, 1) + std::string(dir.begin() + 1, dir.end());
    valley.positions[0] = valley.positions[2] = int(v.width() / 2);
    valley.positions[1] = valley.positions[3] = int(v.height_y() / 2);
    valley.rectangles.push_back({0, 0, int(v.width()), int(v.height_y())});
    MapTerritory village;
    village.name = "Village";
    village.type = "town";
    village.positions[0] = village.positions[2] = int(v.village.x);
    village.positions[1] = village.positions[3] = int(v.village.y);
    village.rectangles.push_back({int(v.village.x - v.village.radius), int(v.village.y - v.village.radius),
                                  int(v.village.x + v.village.radius), int(v.village.y + v.village.radius)});
    b.write("MAP\\" + v.world + ".TER", to_bytes(write_ter({valley, village})));
    b.write(prefix + dir + ".res", write_reslx(pack));
  }
}

}  // namespace build_data
