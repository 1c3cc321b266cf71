// The bone weights of one skinned mesh: one SkinVertex record per mesh vertex (the first `count`
// vertices), the bounding sphere of the skeleton, up to four level-of-detail child skins (slots
// 1..4) and the skin of the model's shadow mesh. The per-vertex work runs in the vector-math
// library.
#pragma once

#include <cstdint>

#include "foundation/v3d_lib.h"

class Plane;

class Skin {
 public:
  static constexpr int LODS = 4;

  Skin() = default;
  ~Skin();
  Skin(const Skin&) = delete;
  Skin& operator=(const Skin&) = delete;

  // Releases the records and the shadow skin; the level-of-detail children stay.
  void free();
  void reset() { free(); }
  // n new empty records; answers the index of the first. Grows 32 records beyond the need.
  int32_t init(int32_t n);
  // Out-of-range vertices answer 0 and change nothing.
  int add_bone(int32_t vertex, int32_t bone, const D3DVECTOR& position, const D3DVECTOR& normal,
               float weight);
  void normalize(int32_t vertex);
  void compute_bounds();
  // Poses the plane's vertices from its Frames' world matrices (format 7: only the Frames).
  void deform(Plane& plane);

  // Level-of-detail children, addressed 1..4. child(i, null) makes a new empty skin.
  Skin* child(int32_t i, Skin* skin);
  Skin* get_child(int32_t i) const { return i >= 1 && i <= LODS ? children[i - 1] : nullptr; }
  void delete_child(int32_t i);
  void delete_children();
  void set_parent(Skin* p, int32_t i);
  void set_lod_count(int32_t n) { lod_count = uint8_t(n); }
  // The shadow mesh's skin, owned; a previous one is unlinked, not deleted.
  void set_shadow_skin(Skin* s);
  Skin* get_shadow_skin() const { return shadow_skin; }

  // Highest bone index of any influence + 1; the largest influence count of a record.
  int32_t bone_count() const;
  int32_t max_influences() const;

  int32_t count = 0;
  int32_t capacity = 0;
  SkinVertex* vertices = nullptr;
  int32_t bounds_from_file = 0;
  D3DVECTOR centre{0.0f, 0.0f, 0.0f};
  float radius = 0.0f;
  Skin* children[LODS] = {};
  uint8_t lod_count = 0;
  Skin* parent = nullptr;
  Skin* shadow_skin = nullptr;
  Skin* shadow_owner = nullptr;
};
