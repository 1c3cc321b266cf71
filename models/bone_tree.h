// A skeleton: bones with interned name ids (bone_name_res) and parent, child and sibling links by
// index (-999 none, -1 the hidden root), read from ".AM3" files.
#pragma once

#include <cstdint>

class FileMem;

struct Bone {
  int32_t index;
  uint32_t name_id;
  int32_t parent;
  int32_t next_sibling;
  int32_t prev_sibling;
  int32_t first_child;
  int32_t last_child;
};
static_assert(sizeof(Bone) == 28);

class BoneTree {
 public:
  static constexpr int32_t NONE = -999;
  static constexpr int32_t ROOT = -1;
  // More bones than this in a file are refused.
  static constexpr int32_t MAX_BONES = 1024;

  BoneTree() = default;
  BoneTree(const BoneTree& other);
  BoneTree& operator=(const BoneTree&) = delete;
  ~BoneTree() { free(); }

  void free();
  // n unnamed, unlinked bones (what was there is released).
  void resize(int32_t n);
  // Reads an ".AM3" image; 0 with a warning naming the file when it does not hold together.
  int read(FileMem& image);
  void set_parent(int32_t i, int32_t p);
  int32_t parent(int32_t i) const { return valid(i) ? bones[i].parent : NONE; }
  int32_t first_child(int32_t i) const { return valid(i) ? bones[i].first_child : NONE; }
  int32_t last_child(int32_t i) const { return valid(i) ? bones[i].last_child : NONE; }
  int32_t next_sibling(int32_t i) const { return valid(i) ? bones[i].next_sibling : NONE; }
  int32_t prev_sibling(int32_t i) const { return valid(i) ? bones[i].prev_sibling : NONE; }
  const char* bone_name(int32_t i) const;
  // The lowest index of a bone with the name id, -999 none.
  int32_t find_bone(uint32_t name_id) const;
  // By name, without interning it; -999 when unknown.
  int32_t find_bone_by_name(const char* text) const;
  // 1 when other's bones cannot be applied to this tree index by index.
  int needs_map(const BoneTree& other) const;
  // map[j] for each bone j of other: this tree's bone of the same name, -999 none.
  void map_bones(int32_t* map, const BoneTree& other) const;
  bool unnamed() const;

  int32_t count = 0;
  Bone* storage = nullptr;
  Bone* bones = nullptr;

 private:
  bool valid(int32_t i) const { return bones && i >= -1 && i < count; }
};
