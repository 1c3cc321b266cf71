// Skeletal animations from readable key-frame descriptions: the ".AM2" key file (anim_writer.cpp)
// and the ".AM3" bone tree (bone_tree_writer.cpp).
#pragma once

#include <string>
#include <vector>

#include "tools/build_data/bytes.h"

namespace build_data {

struct AnimBoneDesc {
  std::string name;
  int parent = -1;
  float at[3] = {};
};

struct AnimPoseDesc {
  float time = 0;
  int bone = 0;
  int axis = 0;  // 0 x, 1 y, 2 z
  float degrees = 0;
};

// A bone moved from its bind place by an offset in its parent's axes at that time.
struct AnimMoveDesc {
  float time = 0;
  int bone = 0;
  float offset[3] = {};
};

struct AnimActionDesc {
  std::string id;
  float start = 0, end = 0;
  std::vector<AnimPoseDesc> poses;
  std::vector<AnimMoveDesc> moves;
};

struct AnimColourDesc {
  int material = 0;
  float time = 0, value[3] = {};
};

struct AnimAlphaDesc {
  int material = 0;
  float time = 0, alpha = 1;
};

struct AnimEventDesc {
  float time = 0;
  int bone = -1;
  std::string script;
  int flag = 0;
};

struct AnimDescription {
  std::string name;
  std::string dir;  // the folder of the loose files, "ANIM" when empty
  // Where the files go: "both" (loose and the packs), "pack" (the packs only) or "loose" (the
  // loose files only: a loose file of a name the packs also hold overrides the pack's copy).
  std::string where = "both";
  std::vector<AnimBoneDesc> bones;
  std::vector<AnimActionDesc> actions;
  std::vector<AnimColourDesc> colours;
  std::vector<AnimAlphaDesc> alphas;
  std::vector<AnimEventDesc> events;
};

// Parses a description; BuildError naming the source and line on a fault.
AnimDescription parse_anim_description(const std::string& text, const std::string& source);
// Every bone gets a key at each keyed time of each action: its absolute pose in model space.
Bytes write_am2(const AnimDescription& d);
Bytes write_am3(const AnimDescription& d);
// The ".AM3" of bones by name and parent index (-1 none); a parent comes before its children.
Bytes write_am3(const std::vector<std::string>& names, const std::vector<int>& parents);

}  // namespace build_data
