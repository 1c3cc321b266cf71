// Camera track files (".cm"), and their sources: sample/maps/<NAME>.cameras (the map's tracks, written
// by the valley generator into each scene's file) and sample/cameras/<name>.cameras (RESOURCE\<name>.cm).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace build_data {

class Builder;

struct CmKey {
  float x = 0, y = 0, z = 0;
  float a = 0, b = 0, c = 0, d = 0;
  int time = 0;
};

struct CmTrack {
  bool animated = false;
  std::string name, second_name;  // at most 32 characters each
  float box_min[3] = {0, 0, 0}, box_max[3] = {0, 0, 0};
  int rail_distance = 0;
  float heading = 0, pitch = 0;
  int flags[4] = {0, 0, 0, 0};  // angles from keys, pitch sign, look heading, look pitch
  std::vector<CmKey> keys;      // at most 60
};

// The text of a ".cm" file: lines end in CR LF and every name line ends with ";", the character the
// reader drops.
std::string write_cm(const std::vector<CmTrack>& tracks);

// Where a map's tracks are placed: the keep's gate (for "around gate") and the ground height under
// a point (keys' z is given above it). A resource file gives neither: z is taken as written.
struct CmPlacing {
  bool has_gate = false;
  float gate_x = 0, gate_y = 0;
  std::function<float(float, float)> ground;
};

// Reads a ".cameras" source; fails with a BuildError naming the source and line.
std::vector<CmTrack> read_cameras(const std::string& text, const std::string& source,
                                  const CmPlacing& placing);

// The tracks that concern the scene whose lower corner is (x, y) and side `size`, in its own
// coordinates: rails whose box reaches into it, animated tracks whose first key lies in it.
std::vector<CmTrack> scene_tracks(const std::vector<CmTrack>& tracks, float x, float y, float size);

}  // namespace build_data
