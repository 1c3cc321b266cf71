// Track files, and the valley's tracks split into one file per scene.
#include "tools/build_data/track_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <stdexcept>

#include "tools/build_data/builder.h"

namespace build_data {

namespace {

// Coordinates leave as whole units: "%.0f" rounds, so 12.6 is written as "13" and any fraction is
// lost in the file.
std::string number(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.0f", double(v));
  return buf;
}

// The scene grid that the "area" line sets. Both scene_of and the scene-local node positions are
// computed from it, which is why a track before that line is refused.
struct Area {
  std::string folder;
  float scene_size = 0;
  int scenes_x = 0, scenes_y = 0;
};

[[noreturn]] void fail(const std::string& file, int line, const std::string& what) {
  throw std::runtime_error(file + ":" + std::to_string(line) + ": " + what);
}

// Points every `spacing` units along a polyline, both ends included.
std::vector<std::pair<float, float>> along(const std::vector<float>& xy, float spacing) {
  // Needs at least one x y pair; the caller insists on two. The first point goes in here, and each
  // segment then adds only its later points, so shared corners appear once.
  std::vector<std::pair<float, float>> out{{xy[0], xy[1]}};
  for (size_t i = 2; i + 1 < xy.size(); i += 2) {
    const float ax = xy[i - 2], ay = xy[i - 1], bx = xy[i], by = xy[i + 1];
    const float length = std::hypot(bx - ax, by - ay);
    // Rounds to whole steps so that a segment's end is hit exactly: length 25 at spacing 10 gives
    // 3 steps of about 8.33. The minimum of 1 keeps the end of a segment shorter than half the
    // spacing and avoids dividing by zero below.
    const int steps = std::max(1, int(std::lround(length / spacing)));
    for (int s = 1; s <= steps; ++s) {
      const float t = float(s) / float(steps);
      out.emplace_back(ax + (bx - ax) * t, ay + (by - ay) * t);
    }
  }
  return out;
}

}  // namespace

// Prints the capacities as they stand and does not derive them from the edges, so the caller must
// fill them in first, as step_tracks does.
std::string write_trk(const std::vector<TrkTrack>& tracks) {
  std::ostringstream o;
  o << "CreateTrackArray Track Count: " << tracks.size() << " Tracks\r\n";
  for (const TrkTrack& t : tracks) {
    o << "CreateTrack {\r\n";
    o << "Title: " << t.title << "\r\n";
    o << "Name: " << t.name << "\r\n";
    o << "NodeCount: " << t.nodes.size() << "\r\n";
    if (t.nodes.empty()) o << "NoNodes\r\n";
    for (size_t i = 0; i < t.nodes.size(); ++i) {
      const TrkNode& n = t.nodes[i];
      // Numbers start at 1 to match the node numbers held in the edges.
      o << "Node: " << i + 1 << " Kind: " << n.kind << " X: " << number(n.x) << " Y: " << number(n.y)
        << " Z: " << number(n.z) << " Links: " << n.capacity << "\r\n";
    }
    for (const auto& [a, b] : t.edges) o << "edge_start " << a << " edge_end " << b << "\r\n";
    o << "}\r\n";
  }
  return o.str();
}

// Reads each source completely, sorting its nodes into tracks per scene, then counts links and
// writes one file for each scene that received a track.
void step_tracks(Builder& b) {
  for (const std::string& file : b.list_sources("maps", ".tracks")) {
    const std::string rel = "maps/" + file;
    std::istringstream in(b.read_source(rel));
    Area area;
    // Per scene (column, row), its tracks in file order.
    std::map<std::pair<int, int>, std::vector<TrkTrack>> scenes;
    // Points outside the grid go to the nearest border scene: with size 100 and 3 columns, x = 250
    // gives column 2, and so does x = 300. Local coordinates there can lie outside the scene's
    // square.
    auto scene_of = [&](float x, float y) {
      const int sx = std::clamp(int(std::floor(x / area.scene_size)), 0, area.scenes_x - 1);
      const int sy = std::clamp(int(std::floor(y / area.scene_size)), 0, area.scenes_y - 1);
      return std::make_pair(sx, sy);
    };
    // Finds the scene's track by name, keeping its first title, or appends a new one. The
    // reference points into the scene's vector, so it must not be held across another call that
    // may append.
    auto track_in = [&](std::pair<int, int> scene, const std::string& name,
                        const std::string& title) -> TrkTrack& {
      auto& list = scenes[scene];
      for (TrkTrack& t : list)
        if (t.name == name) return t;
      list.push_back(TrkTrack{title, name, {}, {}});
      return list.back();
    };
    std::string line;
    int line_no = 0;
    while (std::getline(in, line)) {
      ++line_no;
      // Comments go first, then the title, which may hold spaces and so has to be cut off before
      // the line is split into words.
      if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
      std::string title;
      if (const size_t bar = line.find('|'); bar != std::string::npos) {
        title = line.substr(bar + 1);
        // A title of spaces only is erased whole and then fails the length check below.
        title.erase(0, title.find_first_not_of(' '));
        line.erase(bar);
      }
      std::istringstream words(line);
      std::string kind;
      if (!(words >> kind)) continue;
      if (kind == "area") {
        if (!(words >> area.folder >> area.scene_size >> area.scenes_x >> area.scenes_y) ||
            area.scene_size <= 0)
          fail(rel, line_no, "area <folder> <scene size> <scenes x> <scenes y>");
        continue;
      }
      if (area.folder.empty()) fail(rel, line_no, "a track before the area line");
      if (title.empty() || title.size() > 32) fail(rel, line_no, "a title of 1 to 32 characters after |");
      std::string name;
      if (!(words >> name) || name.size() > 32) fail(rel, line_no, "a name of 1 to 32 characters");
      if (kind == "route") {
        float spacing = 0;
        std::vector<float> xy;
        float v;
        words >> spacing;
        while (words >> v) xy.push_back(v);
        if (spacing <= 0 || xy.size() < 4 || xy.size() % 2)
          fail(rel, line_no, "route <name> <spacing> <x y> ...");
        // 0 means no node yet, since node numbers start at 1.
        int previous = 0;
        std::pair<int, int> previous_scene{-1, -1};
        for (const auto& [x, y] : along(xy, spacing)) {
          const auto scene = scene_of(x, y);
          TrkTrack& t = track_in(scene, name, title);
          t.nodes.push_back(TrkNode{0, x - float(scene.first) * area.scene_size,
                                    y - float(scene.second) * area.scene_size, 0, 0});
          const int n = int(t.nodes.size());
          // Node numbers count within one scene's track, so an edge cannot cross a border. With
          // size 100, points at x = 0, 40, 80, 120, 160 become 0, 40, 80 in one scene and 20, 60
          // in the next, with no edge between 80 and 120.
          if (previous && scene == previous_scene) t.edges.emplace_back(previous, n);
          previous = n;
          previous_scene = scene;
        }
      } else if (kind == "lanes") {
        float cx = 0, cy = 0, step = 0;
        int columns = 0, rows = 0;
        if (!(words >> cx >> cy >> columns >> rows >> step) || columns < 1 || rows < 1 || step <= 0)
          fail(rel, line_no, "lanes <name> <centre x> <centre y> <columns> <rows> <step>");
        // The centre alone picks the scene, so the whole grid stays in one file even where it
        // reaches over a border.
        const auto scene = scene_of(cx, cy);
        TrkTrack& t = track_in(scene, name, title);
        // Centres the grid: 3 columns with step 10 around 50 start at 40 and end at 60.
        const float x0 = cx - step * float(columns - 1) / 2, y0 = cy - step * float(rows - 1) / 2;
        for (int r = 0; r < rows; ++r)
          for (int c = 0; c < columns; ++c)
            t.nodes.push_back(TrkNode{1, x0 + step * float(c) - float(scene.first) * area.scene_size,
                                      y0 + step * float(r) - float(scene.second) * area.scene_size, 0, 0});
        for (int r = 0; r < rows; ++r)
          for (int c = 0; c < columns; ++c) {
            // Row by row from 1: with 3 columns, row 1 column 0 is 4, joined to 5 beside it and 7
            // in the next row. Linking only right and onward adds each pair once.
            const int n = r * columns + c + 1;
            if (c + 1 < columns) t.edges.emplace_back(n, n + 1);
            if (r + 1 < rows) t.edges.emplace_back(n, n + columns);
          }
      } else {
        fail(rel, line_no, "unknown line '" + kind + "'");
      }
    }
    // Counted only after the last line, because later lines can still add edges to a track. Each
    // edge takes a slot at both ends, so a chain of three nodes gets 1, 2, 1.
    for (auto& [scene, tracks] : scenes) {
      for (TrkTrack& t : tracks) {
        for (const auto& [a, c] : t.edges) {
          ++t.nodes[size_t(a - 1)].capacity;
          ++t.nodes[size_t(c - 1)].capacity;
        }
      }
      const std::string text = write_trk(tracks);
      std::string scene_name = "s";
      scene_name += std::to_string(scene.first);
      scene_name += std::to_string(scene.second);
      const Bytes bytes(text.begin(), text.end());
      b.write("MAP\\" + area.folder + "\\" + scene_name + ".trk", bytes);
      b.seed("trk", scene_name + ".trk", bytes);
    }
  }
}

}  // namespace build_data
