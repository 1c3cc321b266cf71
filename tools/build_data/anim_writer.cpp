// The ".AM2" key file from a key-frame description, loose in ANIM\ and in the long-name animation
// packs RESOURCE\ANIM_AM2.RES and RESOURCE\ANIM_AM3.RES.
#include "tools/build_data/anim_writer.h"

#include <cmath>
#include <map>
#include <set>
#include <sstream>

#include "tools/build_data/builder.h"
#include "tools/build_data/resx_writer.h"

namespace build_data {

namespace {

// Splits a line at blanks, tabs and carriage returns, so sources with CR LF ends read the same. A
// quote that starts a token keeps everything up to the next quote as one token, spaces included:
// bone "L Arm" parent - gives four tokens. A quote inside a bare token is an ordinary character.
std::vector<std::string> tokens(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
    } else if (line[i] == '"') {
      const size_t end = line.find('"', i + 1);
      if (end == std::string::npos) throw BuildError("unclosed quote");
      out.push_back(line.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      size_t end = i;
      while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') ++end;
      out.push_back(line.substr(i, end - i));
      i = end;
    }
  }
  return out;
}

// Row-vector 4x4 matrices, p' = p x M.
struct M4 {
  float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

// With row vectors the left operand acts first: mul(local, parent) applies local, then the parent.
M4 mul(const M4& a, const M4& b) {
  M4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
      r.m[i][j] = s;
    }
  return r;
}

// u and v are the other two axes in cyclic order, which keeps the turning sense alike for all
// three. For axis 2 at 90 degrees, u is 0 and v is 1, so (1,0,0) goes to (0,1,0).
M4 rotation(int axis, float degrees) {
  const float a = degrees * 3.14159265358979f / 180.0f, c = std::cos(a), s = std::sin(a);
  M4 r;
  const int u = (axis + 1) % 3, v = (axis + 2) % 3;
  r.m[u][u] = c;
  r.m[u][v] = s;
  r.m[v][u] = -s;
  r.m[v][v] = c;
  return r;
}

}  // namespace

// Picks each line's meaning by its keyword and exact token count, so a known keyword with a
// missing or extra value ends as an unknown line. Pose and move lines belong to the latest action
// line and are refused before the first one.
AnimDescription parse_anim_description(const std::string& text, const std::string& source) {
  AnimDescription d;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  // Sees only the bones read so far. A parent must therefore be declared above its children, which
  // gives it the lower index that write_am2 relies on.
  auto bone_index = [&](const std::string& name) {
    for (size_t i = 0; i < d.bones.size(); ++i)
      if (d.bones[i].name == name) return int(i);
    throw BuildError("unknown bone \"" + name + "\"");
  };
  while (std::getline(in, line)) {
    ++number;
    try {
      const std::vector<std::string> t = tokens(line);
      if (t.empty() || t[0][0] == '#') continue;
      const std::string& k = t[0];
      if (k == "name" && t.size() == 2) {
        d.name = t[1];
      } else if (k == "where" && t.size() == 2 && (t[1] == "both" || t[1] == "pack" || t[1] == "loose")) {
        d.where = t[1];
      } else if (k == "move" && t.size() == 6 && !d.actions.empty()) {
        d.actions.back().moves.push_back(
            {std::stof(t[1]), bone_index(t[2]), {std::stof(t[3]), std::stof(t[4]), std::stof(t[5])}});
      } else if (k == "dir" && t.size() == 2) {
        d.dir = t[1];
      } else if (k == "bone" && t.size() == 8 && t[2] == "parent" && t[4] == "at") {
        AnimBoneDesc b;
        b.name = t[1];
        b.parent = t[3] == "-" ? -1 : bone_index(t[3]);
        for (int i = 0; i < 3; ++i) b.at[i] = std::stof(t[size_t(5 + i)]);
        d.bones.push_back(b);
      } else if (k == "action" && t.size() == 4) {
        d.actions.push_back({t[1], std::stof(t[2]), std::stof(t[3]), {}, {}});
      } else if (k == "pose" && t.size() == 5 && !d.actions.empty()) {
        const int axis = t[3] == "x" ? 0 : t[3] == "y" ? 1 : t[3] == "z" ? 2 : -1;
        if (axis < 0) throw BuildError("axis must be x, y or z");
        d.actions.back().poses.push_back({std::stof(t[1]), bone_index(t[2]), axis, std::stof(t[4])});
      } else if (k == "colour" && t.size() == 6) {
        d.colours.push_back(
            {std::stoi(t[1]), std::stof(t[2]), {std::stof(t[3]), std::stof(t[4]), std::stof(t[5])}});
      } else if (k == "alpha" && t.size() == 4) {
        d.alphas.push_back({std::stoi(t[1]), std::stof(t[2]), std::stof(t[3])});
      } else if (k == "event" && t.size() == 5) {
        d.events.push_back({std::stof(t[1]), t[2] == "-" ? -1 : bone_index(t[2]), t[3], std::stoi(t[4])});
      } else {
        throw BuildError("unknown line");
      }
    } catch (const BuildError& e) {
      // tokens and bone_index throw without a position; the source and line number are put in
      // front here.
      throw BuildError(source + ":" + std::to_string(number) + ": " + e.what());
    } catch (const std::exception&) {
      // std::stof and std::stoi report unreadable or out-of-range text with standard exceptions,
      // which land here.
      throw BuildError(source + ":" + std::to_string(number) + ": bad number");
    }
  }
  if (d.bones.empty() || d.actions.empty()) throw BuildError(source + ": no bones or no actions");
  return d;
}

Bytes write_am2(const AnimDescription& d) {
  ByteWriter w;
  w.u32(uint32_t(d.bones.size()));
  w.u32(uint32_t(d.actions.size()));
  w.f32(0);
  w.f32(30);
  for (const AnimActionDesc& a : d.actions) {
    w.fixed(a.id, 50, 0, false);
    w.u32(0);
    w.f32(a.start);
    w.f32(a.end);
  }
  // Keyed times: each action's start, end and pose times.
  std::set<float> times;
  // The set sorts the times and drops repeats, and all bones share it: an action from 0 to 10 with
  // two poses at 5 gives the keys 0, 5, 10.
  for (const AnimActionDesc& a : d.actions) {
    times.insert(a.start);
    times.insert(a.end);
    for (const AnimPoseDesc& p : a.poses) times.insert(p.time);
    for (const AnimMoveDesc& m : a.moves) times.insert(m.time);
  }
  // Both ends are inclusive and the first match wins: with actions 0 to 10 and 10 to 20, time 10
  // takes its poses and moves from the first. Null leaves the bones in their bind pose.
  auto action_at = [&](float t) -> const AnimActionDesc* {
    for (const AnimActionDesc& a : d.actions)
      if (t >= a.start && t <= a.end) return &a;
    return nullptr;
  };
  // Absolute matrices per time and bone (parents come before their children).
  std::map<float, std::vector<M4>> world;
  for (float t : times) {
    std::vector<M4>& wm = world[t];
    wm.resize(d.bones.size());
    const AnimActionDesc* a = action_at(t);
    for (size_t b = 0; b < d.bones.size(); ++b) {
      M4 local;
      if (a)
        for (const AnimPoseDesc& p : a->poses)
          if (p.time == t && p.bone == int(b)) local = mul(local, rotation(p.axis, p.degrees));
      const AnimBoneDesc& bone = d.bones[b];
      // Bind places are in model space, so the parent's is subtracted: a parent at z 100 and a
      // child at z 130 give a local 30. Only the translation row is set, leaving the rotation
      // above intact.
      for (int i = 0; i < 3; ++i)
        local.m[3][i] = bone.at[i] - (bone.parent >= 0 ? d.bones[size_t(bone.parent)].at[i] : 0.0f);
      if (a)
        for (const AnimMoveDesc& m : a->moves)
          if (m.time == t && m.bone == int(b))
            for (int i = 0; i < 3; ++i) local.m[3][i] += m.offset[i];
      // wm is filled in bone order, so the parent's absolute matrix must already be there.
      wm[b] = bone.parent >= 0 ? mul(local, wm[size_t(bone.parent)]) : local;
    }
  }
  for (size_t b = 0; b < d.bones.size(); ++b) {
    w.u32(uint32_t(times.size()));
    for (float t : times) {
      const M4& m = world[t][b];
      w.f32(t);
      // Twelve floats, column by column. The last column is left out, being 0, 0, 0, 1 in these
      // matrices; the translation lands in the 4th, 8th and 12th float.
      for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 4; ++r) w.f32(m.m[r][c]);
    }
  }
  // Trailer: one material-and-event block when there is anything for it, then the end mark.
  int materials = 0;
  // The count is the highest index plus one, so skipped materials still get a record: keys for
  // material 2 alone give three materials, the first two with zero counts.
  for (const AnimColourDesc& c : d.colours) materials = std::max(materials, c.material + 1);
  for (const AnimAlphaDesc& a : d.alphas) materials = std::max(materials, a.material + 1);
  if (materials > 0 || !d.events.empty()) {
    w.u32(1);
    w.u32(uint32_t(materials));
    for (int m = 0; m < materials; ++m) {
      uint32_t n = 0;
      // Each count precedes its keys, hence one pass to count and a second to write.
      for (const AnimColourDesc& c : d.colours) n += c.material == m;
      w.u32(n);
      for (const AnimColourDesc& c : d.colours)
        if (c.material == m) {
          w.f32(c.time);
          for (float v : c.value) w.f32(v);
        }
      n = 0;
      for (const AnimAlphaDesc& a : d.alphas) n += a.material == m;
      w.u32(n);
      for (const AnimAlphaDesc& a : d.alphas)
        if (a.material == m) {
          w.f32(a.time);
          w.f32(a.alpha);
        }
    }
    w.u32(uint32_t(d.events.size()));
    for (const AnimEventDesc& e : d.events) {
      w.f32(e.time);
      w.i32(e.bone);
      w.fixed(e.script, 50, 0, false);
      w.u8(uint32_t(e.flag));
    }
  }
  w.u32(0);
  return w.bytes;
}

// Builds both files from each description, then places them by its "where" value. The packs are
// written after the loop, once all entries are gathered, and only packed animations become fuzz
// seeds.
void step_animations(Builder& b) {
  std::vector<PackEntry> am2_pack, am3_pack;
  for (const std::string& file : b.list_sources("anim", ".txt")) {
    const std::string rel = "anim/" + file;
    const AnimDescription d = parse_anim_description(b.read_source(rel), rel);
    const Bytes am2 = write_am2(d), am3 = write_am3(d);
    // An animation of its own folder (the "dir" line) is written there, and into the packs too.
    const std::string dir = d.dir.empty() ? std::string("ANIM\\") : d.dir + "\\";
    if (d.where != "pack") {
      b.write(dir + d.name + ".AM2", am2);
      b.write(dir + d.name + ".AM3", am3);
    }
    if (d.where != "loose") {
      am2_pack.push_back({d.name, am2});
      am3_pack.push_back({d.name, am3});
    }
    if (d.where != "loose") {
      b.seed("am2", d.name + ".AM2", am2);
      b.seed("am3", d.name + ".AM3", am3);
    }
  }
  b.write("RESOURCE\\ANIM_AM2.RES", write_reslx(am2_pack));
  b.write("RESOURCE\\ANIM_AM3.RES", write_reslx(am3_pack));
}

}  // namespace build_data
