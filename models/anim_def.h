// Skeletal animation definitions: named actions (windows of one key timeline), one key track per
// bone, the bone tree, material colour and alpha tracks and timed particle events; loaded from
// ".AM2" key files (loose, from pack images or in steps), the ".AMT" cache and ".AM3" bone trees.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine3d/math3d.h"

class AsyncReadRequest;
class BoneTree;
class FileMem;
class Plane;

namespace bytes {
class Reader;
class Writer;
}  // namespace bytes

// Cache switches, all off at start.
extern int32_t anim_cache_read;
extern int32_t anim_cache_write;
extern int32_t anim_key_reduce;

struct AnimKey {
  float time;
  D3DXQUATERNION rotation;
  D3DVECTOR translation;

  static AnimKey lerp(const AnimKey& a, const AnimKey& b, float f);
  void set(float t, const D3DXQUATERNION& q, const D3DVECTOR& v);
  void set_from_matrix(float t, const D3DMATRIX& m);
  D3DMATRIX& to_matrix(D3DMATRIX& out) const;
};
static_assert(sizeof(AnimKey) == 32);

// The answer of a key search: lower and upper key indices (-1 none) and the blend factor.
struct KeyPair {
  int32_t lower = -1;
  int32_t upper = -1;
  float factor = 0;
};

struct AnimTrack {
  std::vector<AnimKey> keys;

  int32_t count() const { return int32_t(keys.size()); }
  // Grows by n keys; answers the index of the first new one.
  int32_t grow(int32_t n);
  // cursor: the lower key of the previous search (-1 none); updated.
  KeyPair find_keys(float t, int32_t& cursor) const;
  void reduce();
};

struct ColourKey {
  float time, red, green, blue;
  static ColourKey lerp(const ColourKey& a, const ColourKey& b, float f);
};
struct AlphaKey {
  float time, alpha;
  static AlphaKey lerp(const AlphaKey& a, const AlphaKey& b, float f);
};
struct ColourTrack {
  std::vector<ColourKey> keys;
  KeyPair find_keys(float t) const;
};
struct AlphaTrack {
  std::vector<AlphaKey> keys;
  KeyPair find_keys(float t) const;
};

struct AnimEvent {
  static constexpr int NAME = 50;
  float time;
  int32_t bone;  // -999 none
  char emitter[NAME + 1];
  uint8_t flag;
};

struct AnimEventList {
  std::vector<AnimEvent> events;
  int32_t count() const { return int32_t(events.size()); }
};

struct AnimAction {
  static constexpr int ID_SIZE = 50;
  char action_id[ID_SIZE + 1];
  uint8_t baked_option;
  uint32_t baked;
  float start;
  float end;
  uint8_t keys_loaded;
};

// Walks the events of one action in time order; each fires once as the action's time passes it.
class AnimEventCursor {
 public:
  using Hook = void (*)(void* context, const AnimEvent& event);
  void start(const class AnimDef* def, int32_t action);
  // Fires the events up to the time since the action started (inclusive).
  int32_t advance(float time, Hook hook, void* context);

 private:
  const AnimEventList* list_ = nullptr;
  float start_ = 0, end_ = 0;
  int32_t next_ = 0;
};

class AnimDef {
 public:
  static constexpr int32_t NONE = -999;
  static constexpr int32_t MAX_SUBS = 8;
  // Sane limits for counts read from files.
  static constexpr uint32_t MAX_BONES = 1024;
  static constexpr uint32_t MAX_ACTIONS = 4096;
  static constexpr uint32_t MAX_KEYS = 1u << 20;
  static constexpr uint32_t MAX_MATERIAL_TRACKS = 256;

  AnimDef() = default;
  ~AnimDef();
  AnimDef(const AnimDef&) = delete;
  AnimDef& operator=(const AnimDef&) = delete;

  // Lookup.
  int32_t find_action(const char* action_id) const;
  void resolve_action(int16_t& action, int16_t& sub, const char* action_id, int32_t kind, void* actor) const;
  int16_t lookup_action(const char* action_id, int32_t kind, void* actor) const;
  const AnimAction* get_action(int32_t index, int32_t sub) const;
  AnimDef* get_subdef(int32_t i) const;

  // Posing.
  // bone_map: bone_map_count entries, the plane Frame of each track (NONE none); tracks beyond
  // them pose nothing. Null poses track i onto Frame i.
  void evaluate_pose(Plane* plane, int32_t action, int32_t sub, float time, int32_t loop,
                     const int32_t* bone_map, int32_t bone_map_count, AnimKey* blend_keys, float blend_ms,
                     const AnimDef** cursor_owner, int32_t* cursors);

  // Maintenance.
  void set_baked(const char* action_id, uint32_t value, uint8_t option);
  void set_baked_at(int32_t index, uint32_t value, uint8_t option);
  void set_baked_all(uint32_t value, uint8_t option);
  int32_t key_memory() const;
  // Answers the new sub-definition count; 0 when every slot is taken (warned).
  int32_t add_subdef(const char* directory, const char* name, int header_only);
  void free(int keep_header = 0);

  // Loading.
  void load(const char* directory, const char* name, int header_only);
  void load_from_packs(FileMem* am2_image, int64_t am2_length, FileMem* am3_image, int64_t am3_length,
                       const char* directory, const char* name, int header_only);
  void request_load(const char* directory, const char* name);
  void load_step();
  bool is_idle() const { return step_state == 0; }

  // Readers and writers; the readers refuse damaged data with an error naming the file.
  int read_am2(FileMem& image);
  int read_am2_header(FileMem& image);
  int read_amt(FileMem& image);
  int write_amt(std::vector<uint8_t>& out) const;
  int read_am2_trailer(bytes::Reader& in, const char* file);
  int write_am2_trailer(bytes::Writer& out) const;
  void sort_actions();
  int load_bone_tree(const char* directory, const char* name);
  int read_bone_tree(FileMem* image);
  // Reads the keys of one action (1-based) from the ".AM2" into a definition whose header is
  // loaded; they stay absolute. 1 when the action's keys are present.
  int load_action_keys(int32_t action);
  void make_keys_relative();
  void build_bone_matrices(int32_t bone);
  void reduce_keys();
  int write_cache() const;

  std::string path_of(const char* extension) const;

  int8_t load_state = 0;
  int8_t step_state = 0;
  int16_t owner_word = 0;
  char directory[256] = {};
  char name[32] = {};
  int32_t bone_count = 0;
  int32_t action_count = 0;
  float header_values[2] = {};
  std::vector<AnimAction> actions;
  std::vector<int32_t> action_order;
  std::vector<AnimTrack> tracks;
  BoneTree* bone_tree = nullptr;
  int32_t keys_relative = 0;
  int16_t subdef_count = 0;
  uint8_t quiet = 0;
  int32_t material_track_count = 0;
  std::vector<ColourTrack> colour_tracks;
  std::vector<AlphaTrack> alpha_tracks;
  AnimEventList* events = nullptr;
  AnimDef* subs[MAX_SUBS] = {};
  AsyncReadRequest* am2_request = nullptr;
  AsyncReadRequest* amt_request = nullptr;
  AsyncReadRequest* am3_request = nullptr;

 private:
  void wait_idle();
  void keep_names(const char* directory, const char* name);
  bool cache_usable(const char* am2_source, const char* am3_source) const;
  int read_am2_from(bytes::Reader& in, const char* file, bool header_only);
  // Load steps shared by the whole, packed and stepped loads.
  void take_header(FileMem& am2);
  void take_keys(FileMem& am2);
  void take_cache(FileMem& amt);
  void finish_keys(bool bone_tree_read);
  void delete_requests();
};
