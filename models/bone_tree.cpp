/*
 * Builds and edits a bone hierarchy held in one array, with links as indices and a hidden root
 * stored just before bone 0. Reading first checks the whole image into temporary lists, then sizes
 * the array, interns the names and links the parents, so a refused image leaves the tree and the
 * name table unchanged. The matching methods compare interned name ids to carry the data of one
 * skeleton over to another whose bones are ordered differently.
 */
#include "models/bone_tree.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "foundation/file_mem.h"
#include "foundation/mem.h"
#include "models/bone_name_table.h"

BoneTree::BoneTree(const BoneTree& other) {
  if (!other.storage) {
    count = other.count;
    return;
  }
  resize(other.count);
  // Links are indices, so a plain copy stays valid in the new array; the one extra element is the
  // root.
  std::copy(other.storage, other.storage + other.count + 1, storage);
}

void BoneTree::free() {
  if (storage) mem.del(storage, "bonetree", __LINE__);
  storage = bones = nullptr;
}

void BoneTree::resize(int32_t n) {
  free();
  count = std::max(n, 0);
  storage = static_cast<Bone*>(mem.get_zero(sizeof(Bone) * size_t(count + 1), "bonetree", __LINE__));
  // Slot 0 of the storage is the root, so bones[-1] is a real element and linking needs no special
  // case for it.
  bones = storage + 1;
  for (int32_t i = -1; i < count; ++i) bones[i] = Bone{i, 0, NONE, NONE, NONE, NONE, NONE};
}

// Unlinks bone i from its old sibling chain, then appends it as the last child of p. NONE only
// detaches it; the root itself cannot be moved, and invalid indices change nothing.
void BoneTree::set_parent(int32_t i, int32_t p) {
  if (!valid(i) || i < 0 || (p != NONE && !valid(p))) return;
  Bone& b = bones[i];
  if (p == b.parent) return;
  if (b.parent != NONE) {
    Bone& old = bones[b.parent];
    if (b.prev_sibling != NONE)
      bones[b.prev_sibling].next_sibling = b.next_sibling;
    else
      old.first_child = b.next_sibling;
    if (b.next_sibling != NONE)
      bones[b.next_sibling].prev_sibling = b.prev_sibling;
    else
      old.last_child = b.prev_sibling;
    b.parent = b.next_sibling = b.prev_sibling = NONE;
  }
  if (p == NONE) return;
  Bone& q = bones[p];
  b.prev_sibling = q.last_child;
  if (q.last_child != NONE)
    bones[q.last_child].next_sibling = i;
  else
    q.first_child = i;
  q.last_child = i;
  b.next_sibling = NONE;
  b.parent = p;
}

int BoneTree::read(FileMem& image) {
  const char* file = image.name[0] ? image.name : "(memory)";
  bytes::Reader in;
  std::vector<uint8_t> rest;
  const bool over_image = image.has_cursor && image.data;
  if (over_image) {
    const int64_t at = std::clamp<int64_t>(image.cursor, 0, image.data_size);
    in = bytes::Reader(image.data + at, size_t(image.data_size - uint32_t(at)));
  } else {
    const int64_t at = image.tell(), size = image.size();
    rest.resize(size_t(size > at ? size - at : 0));
    if (!rest.empty()) image.read(rest.data(), rest.size());
    in = bytes::Reader(rest.data(), rest.size());
  }
  auto refuse = [&](const char* fault) {
    error_reporter.warn("Invalid bone tree %s: %s", file, fault);
    return 0;
  };
  // An entry takes at least 58 bytes: a 4-byte index, a 50-byte name and a 4-byte child count.
  // Testing this up front bounds the loop below.
  const uint32_t entries = in.u32();
  if (!in.ok() || entries > uint32_t(MAX_BONES) || !in.has(size_t(entries) * 58))
    return refuse("the entry count does not fit the file");
  int32_t size = int32_t(entries);
  std::vector<std::pair<int32_t, std::string>> names;
  std::vector<std::pair<int32_t, int32_t>> links;
  for (uint32_t e = 0; e < entries; ++e) {
    const uint32_t b = in.u32();
    std::string name = in.fixed_string(50);
    const uint32_t children = in.u32();
    if (!in.ok() || b >= uint32_t(MAX_BONES)) return refuse("a bone index is beyond the limit");
    if (!in.has(size_t(children) * 4)) return refuse("a child count does not fit the file");
    // Indices may go beyond the entry count: 3 entries that mention bone 9 give a size of 10.
    size = std::max(size, int32_t(b) + 1);
    names.emplace_back(int32_t(b), std::move(name));
    for (uint32_t c = 0; c < children; ++c) {
      const uint32_t ch = in.u32();
      if (ch >= uint32_t(MAX_BONES)) return refuse("a child index is beyond the limit");
      size = std::max(size, int32_t(ch) + 1);
      links.emplace_back(int32_t(b), int32_t(ch));
    }
  }
  if (over_image) image.seek(int64_t(in.pos()), 1);
  resize(size);
  for (const auto& [b, name] : names) bones[b].name_id = bone_name_res.intern(name.c_str());
  // The bones start as children of the root in index order, and the links then move them. If two
  // entries list the same child, the later parent wins.
  for (int32_t i = 0; i < size; ++i) set_parent(i, ROOT);
  for (const auto& [b, ch] : links)
    if (b != ch) set_parent(ch, b);
  return 1;
}

const char* BoneTree::bone_name(int32_t i) const {
  return valid(i) && i >= 0 ? bone_name_res.name(bones[i].name_id) : "";
}

int32_t BoneTree::find_bone(uint32_t name_id) const {
  for (int32_t i = 0; bones && i < count; ++i)
    if (bones[i].name_id == name_id) return i;
  return NONE;
}

int32_t BoneTree::find_bone_by_name(const char* text) const {
  const uint32_t id = text ? bone_name_res.find(text) : 0;
  return id ? find_bone(id) : NONE;
}

bool BoneTree::unnamed() const {
  for (int32_t i = 0; bones && i < count; ++i)
    if (bones[i].name_id) return false;
  return true;
}

int BoneTree::needs_map(const BoneTree& other) const {
  if (count < other.count) return 1;
  if (other.unnamed() || unnamed()) return 0;
  // Bones of other with name id 0 are skipped: ids 3, 0, 7 fit a tree with 3, 5, 7, but not one
  // with 3, 7, 5.
  for (int32_t j = 0; j < other.count; ++j)
    if (other.bones[j].name_id && other.bones[j].name_id != bones[j].name_id) return 1;
  return 0;
}

// The map needs room for other.count entries. If this tree has name ids 5, 3, 7 and other has 3,
// 9, the map becomes 1, -999. When either tree is unnamed, bones pair by index as far as this tree
// reaches.
void BoneTree::map_bones(int32_t* map, const BoneTree& other) const {
  if (unnamed() || other.unnamed()) {
    for (int32_t j = 0; j < other.count; ++j) map[j] = j < count ? j : NONE;
    return;
  }
  for (int32_t j = 0; j < other.count; ++j)
    map[j] = other.bones[j].name_id ? find_bone(other.bones[j].name_id) : NONE;
}
