// Camera track files: the writer, the ".cameras" sources, and RESOURCE\<name>.cm.
#include "tools/build_data/camera_track_writer.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "tools/build_data/builder.h"

namespace build_data {

namespace {

// Nine significant digits are enough for a float to be read back as exactly the same value.
std::string number(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9g", double(v));
  return buf;
}

[[noreturn]] void fail(const std::string& source, int line, const std::string& what) {
  throw BuildError(source + ":" + std::to_string(line) + ": " + what);
}

}  // namespace

// The two kinds of track share the name, the key count and the first five values of a key. Only a
// rail has the box, distance, angle and flag lines; only an animated track has the "Find" line
// and, on each key, the time, roll and distance.
std::string write_cm(const std::vector<CmTrack>& tracks) {
  std::ostringstream o;
  o << "CreateCameraTrackArray Track Count: " << tracks.size() << " Tracks\r\n";
  for (const CmTrack& t : tracks) {
    o << (t.animated ? "CreateCameraAnimatedTrack {" : "CreateCameraTrack {") << "\r\n";
    o << "Name: " << t.name << ";\r\n";
    if (t.animated) {
      o << "Find: " << t.second_name << ";\r\n";
    } else {
      o << "MinX: " << number(t.box_min[0]) << " MinY: " << number(t.box_min[1])
        << " MinZ: " << number(t.box_min[2]) << "\r\n";
      o << "MaxX: " << number(t.box_max[0]) << " MaxY: " << number(t.box_max[1])
        << " MaxZ: " << number(t.box_max[2]) << "\r\n";
      o << "Distance: " << t.rail_distance << " Heading: " << number(t.heading)
        << " Pitch: " << number(t.pitch) << "\r\n";
      o << "AnglesFromKeys: " << t.flags[0] << " PitchSign: " << t.flags[1] << " LookHeading: " << t.flags[2]
        << " LookPitch: " << t.flags[3] << "\r\n";
    }
    o << "Keys: " << t.keys.size() << "\r\n";
    for (const CmKey& k : t.keys) {
      if (t.animated) o << "Time: " << k.time << " ";
      o << "X: " << number(k.x) << " Y: " << number(k.y) << " Z: " << number(k.z)
        << " Heading: " << number(k.a) << " Pitch: " << number(k.b);
      if (t.animated) o << " Roll: " << number(k.c) << " Distance: " << number(k.d);
      o << "\r\n";
    }
    o << "}\r\n";
  }
  return o.str();
}

// Works line by line: a "rail" line makes a complete track with computed keys, while an "animated"
// line opens a track that the "key" lines after it fill. Since keys go to the last track in the
// list, a rail line in between ends the animated one.
std::vector<CmTrack> read_cameras(const std::string& text, const std::string& source,
                                  const CmPlacing& placing) {
  std::vector<CmTrack> tracks;
  std::istringstream lines(text);
  std::string line;
  int n = 0;
  const auto name_ok = [](const std::string& s) { return !s.empty() && s.size() <= 32; };
  while (std::getline(lines, line)) {
    // Blank and comment lines are counted too, so that error messages give the line number an
    // editor shows.
    ++n;
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream in(line);
    std::string kind;
    if (!(in >> kind)) continue;
    // Consumes one word and insists that it is the given label. It also fails when an earlier
    // number could not be read, because the stream then yields no further word.
    const auto expect = [&](const char* label) {
      std::string w;
      if (!(in >> w) || w != label) fail(source, n, std::string("expected \"") + label + "\"");
    };
    // Without a ground function the ground is at 0, which leaves a key's z as written.
    const auto ground = [&](float x, float y) { return placing.ground ? placing.ground(x, y) : 0.0f; };
    if (kind == "rail") {
      // rail <name> around <gate | x y> radius <r> height <h> from <deg> to <deg> keys <n>
      //      distance <d> heading <deg> pitch <deg> flags <4 x 0/1> box <west> <south> <east> <north>
      CmTrack t;
      std::string where;
      float cx = 0, cy = 0, radius = 0, height = 0, from = 0, to = 0, west = 0, south = 0, east = 0,
            north = 0;
      int count = 0;
      in >> t.name;
      expect("around");
      in >> where;
      if (where == "gate") {
        if (!placing.has_gate) fail(source, n, "\"around gate\" needs a map with a keep");
        cx = placing.gate_x, cy = placing.gate_y;
      } else {
        cx = std::stof(where);
        in >> cy;
      }
      expect("radius"), in >> radius;
      expect("height"), in >> height;
      expect("from"), in >> from;
      expect("to"), in >> to;
      expect("keys"), in >> count;
      expect("distance"), in >> t.rail_distance;
      expect("heading"), in >> t.heading;
      expect("pitch"), in >> t.pitch;
      expect("flags"), in >> t.flags[0] >> t.flags[1] >> t.flags[2] >> t.flags[3];
      expect("box"), in >> west >> south >> east >> north;
      // At least two keys are needed because the angle step below divides by count - 1. The stream
      // test catches a bad number in the last group, which no label check follows.
      if (in.fail() || !name_ok(t.name) || count < 2 || count > 60 || radius <= 0)
        fail(source, n, "a rail needs a name of 1 to 32 characters, 2 to 60 keys and a radius");
      for (int i = 0; i < count; ++i) {
        // Spreads the keys evenly with both ends included: from 0 to 90 with 4 keys gives 0, 30,
        // 60 and 90 degrees, here turned into radians.
        const float angle = (from + (to - from) * float(i) / float(count - 1)) * 3.14159265f / 180.0f;
        CmKey k;
        k.x = cx + radius * std::cos(angle);
        k.y = cy + radius * std::sin(angle);
        // The height is added to the ground under each key separately, so the rail follows the
        // terrain instead of staying level.
        k.z = ground(k.x, k.y) + height;
        k.a = t.heading;
        k.b = t.pitch;
        t.keys.push_back(k);
      }
      // The four box numbers are distances from the centre, not coordinates: centre (100, 200)
      // with box 10 20 30 40 spans x 90 to 130 and y 180 to 240. The z range is wide so that
      // height hardly matters.
      t.box_min[0] = cx - west, t.box_min[1] = cy - south, t.box_min[2] = -100000;
      t.box_max[0] = cx + east, t.box_max[1] = cy + north, t.box_max[2] = 100000;
      tracks.push_back(t);
    } else if (kind == "animated") {
      // animated <name> <second name>, then its key lines
      CmTrack t;
      t.animated = true;
      in >> t.name >> t.second_name;
      if (in.fail() || !name_ok(t.name) || !name_ok(t.second_name))
        fail(source, n, "animated <name> <second name>, each 1 to 32 characters");
      tracks.push_back(t);
    } else if (kind == "key") {
      // key <time ms> <x> <y> <z> <heading> <pitch> <roll> <distance>
      if (tracks.empty() || !tracks.back().animated) fail(source, n, "a key line outside an animated track");
      CmTrack& t = tracks.back();
      CmKey k;
      if (!(in >> k.time >> k.x >> k.y >> k.z >> k.a >> k.b >> k.c >> k.d))
        fail(source, n, "key <time> <x> <y> <z> <heading> <pitch> <roll> <distance>");
      // Times must rise strictly, so two keys at the same time are refused as well.
      if (!t.keys.empty() && k.time <= t.keys.back().time) fail(source, n, "key times must rise");
      // Tested before the key is added, so the 60th key is accepted and the 61st fails.
      if (t.keys.size() == 60) fail(source, n, "more than 60 keys");
      k.z += ground(k.x, k.y);
      t.keys.push_back(k);
    } else {
      fail(source, n, "unknown line '" + kind + "'");
    }
  }
  return tracks;
}

std::vector<CmTrack> scene_tracks(const std::vector<CmTrack>& tracks, float x, float y, float size) {
  std::vector<CmTrack> out;
  // Each track is copied, because a rail can reach into several scenes and must be shifted from
  // its original coordinates for each of them.
  for (CmTrack t : tracks) {
    // The upper edge is excluded for first keys, so one lying exactly on a border belongs to one
    // scene only. With scenes of side 100, a rail box from x 90 to 130 touches both the scene at 0
    // and the one at 100. An animated track without keys is dropped.
    const bool in_scene = t.animated ? !t.keys.empty() && t.keys[0].x >= x && t.keys[0].x < x + size &&
                                           t.keys[0].y >= y && t.keys[0].y < y + size
                                     : t.box_max[0] >= x && t.box_min[0] < x + size && t.box_max[1] >= y &&
                                           t.box_min[1] < y + size;
    if (!in_scene) continue;
    if (!t.animated) {
      // In the scene at x = 100 a box from 90 to 130 becomes -10 to 30; it is not cut at the
      // scene's edge. Heights stay as they are.
      t.box_min[0] -= x, t.box_max[0] -= x;
      t.box_min[1] -= y, t.box_max[1] -= y;
    }
    for (CmKey& k : t.keys) k.x -= x, k.y -= y;
    out.push_back(t);
  }
  return out;
}

void step_camera_tracks(Builder& b) {
  for (const std::string& file : b.list_sources("cameras", ".cameras")) {
    const std::string rel = "cameras/" + file;
    // The empty placing has no gate and no ground, so "around gate" fails in these files and z is
    // absolute.
    const std::string text = write_cm(read_cameras(b.read_source(rel), rel, CmPlacing{}));
    const Bytes bytes(text.begin(), text.end());
    // Cuts the extension, so "intro.cameras" becomes RESOURCE\intro.cm.
    const std::string name = file.substr(0, file.size() - std::string(".cameras").size());
    b.write("RESOURCE\\" + name + ".cm", bytes);
    b.seed("camera_track", name + ".cm", bytes);
  }
}

}  // namespace build_data
