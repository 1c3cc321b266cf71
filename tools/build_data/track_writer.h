// Track files (".trk"): named tracks of nodes joined by undirected edges, as text. The builder
// makes each scene's file from the valley's roads, lanes and paths in sample/maps/<NAME>.tracks.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace build_data {

class Builder;

struct TrkNode {
  int kind = 0;
  float x = 0, y = 0, z = 0;
  int capacity = 0;  // neighbour slots
};

struct TrkTrack {
  std::string title, name;
  std::vector<TrkNode> nodes;
  std::vector<std::pair<int, int>> edges;  // 1-based node numbers
};

// The text of a track file with these tracks, lines ending in CR LF.
std::string write_trk(const std::vector<TrkTrack>& tracks);

}  // namespace build_data
