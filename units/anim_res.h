// The animation groups of the unit actions and the shared cache of skeletal animations (global
// `animation_res`). One group per row of the game-set table "ANIMATE": its records, read from the
// game-set table the row names, pick an animation for every action code, weapon stance, mood and
// combo step. Every record names an animation file in "ANIM\"; records naming the same file share
// one entry, which loads the file's ".AM2" keys and ".AM3" bone tree by reference count, from the
// loose files when they exist, else from the packs "RESOURCE\ANIM_AM2.RES" and
// "RESOURCE\ANIM_AM3.RES". For the actions whose root travel the unit's movement plays, the root's
// horizontal travel is taken out of the keys and kept as a root-motion track.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/misc.h"
#include "foundation/reslx.h"

class AnimDef;
class AsyncReadRequest;

// Action codes of the unit state machine; 107 + n is "EXTRAn"; -1 none.
namespace anim_action {
constexpr int32_t NONE = -1, DEFAULT = 0, IDLE = 1, WALK = 10, RUN = 11, JUMP_B = 21, JUMP_R = 22,
                  JUMP_L = 23, CHAIN = 27, ATTACK = 28, JATTACKB = 29, ENGATK = 30, ENGATK4 = 33,
                  DOWNATK = 34, ATTACKED = 35, ATTKEDR = 37, THROW = 58, THROWN = 59, STANDUP = 60, RUSH = 83,
                  CA_WALK = 106, EXTRA = 107;
constexpr int32_t NAMED = 107;  // codes 0 .. 106 have names
// The name of a code 0 .. 106, null for others.
const char* name(int32_t code);
// Actions whose root travel is played by the unit's movement.
bool has_motion_track(int32_t code);
}  // namespace anim_action

namespace anim_stance {
constexpr int32_t COUNT = 10;  // 0 DEFAULT .. 9 SHIELD
const char* name(int32_t code);
}  // namespace anim_stance

namespace anim_mood {
constexpr int32_t COUNT = 16;  // 0 DEFAULT .. 15 BATTER_R
const char* name(int32_t code);
}  // namespace anim_mood

// One record of a group table.
struct AnimGroupEntry {
  static constexpr int ROW_WIDTH = 211;  // characters of a group-table row the columns fill
  static constexpr int32_t TS_SOUND = -99;

  int32_t jump = 0;  // 1: played in the air
  int32_t action = -1;
  char combo[7] = {};  // up to six letters, terminated
  char available = 0;  // 'Y' or 'y': usable without the upgrade
  char chain = 0;      // blank: no CHAIN may follow
  int32_t stance = -1;
  int32_t mood = -1;
  int32_t energy_cost = 0;
  int32_t damage = 0;
  int32_t blend_ms = 0;
  int32_t combo_time1 = 0;
  int32_t combo_time2 = 0;
  char file[33] = {};
  char action_id[33] = {};
  int32_t anim_entry = 0;  // record number in animation_res, 0 none
  // The action's number in that animation's definition (its find_action of action_id), resolved when
  // the group is loaded: 0 none, -1 not resolved yet.
  int32_t action_index = -1;
  int32_t event_script = 0;  // record number of the event script, 0 none
  int32_t sound1 = 0;        // sound id; TS_SOUND for a surface sound, 0 unknown
  char sound1_name[9] = {};
  int32_t sound1_delay = 0;
  int32_t sound2 = 0;
  char sound2_name[9] = {};
  int32_t sound2_delay = 0;
  uint8_t final_flag = 0;

  bool is_flagged() const { return available == 'Y' || available == 'y'; }
};

struct AnimGroup {
  int16_t index = 0;  // 1-based row in "ANIMATE"
  char name[33] = {};
  char table[9] = {};
  std::vector<AnimGroupEntry> records;
  int32_t ref_count = 0;
  uint8_t load_state = 0;  // 0 nothing pending, 1 requested, 2 loading
  uint8_t initialised = 0;
  uint8_t warned_release = 0;

  // Reads the records from the game-set table; a missing table is fatal.
  void init(const char* table_name);
  void deinit();
  void load(const char* table_name);
  // Converts one row (ROW_WIDTH characters, after the deletion flag) into `out`, adding the
  // animation entry its file names to animation_res when there is none yet.
  static void convert_row(const uint8_t* row, AnimGroupEntry& out);

  int32_t record_count() const { return static_cast<int32_t>(records.size()); }
  // Record i (1-based), null outside 1..count.
  AnimGroupEntry* operator[](int32_t i) {
    return i >= 1 && i <= record_count() ? &records[static_cast<size_t>(i - 1)] : nullptr;
  }
  // The first record of that action, 0 when none.
  int32_t find_action(int32_t code) const;
  // The first record of that action whose combo code equals text (case ignored); 0 when none or
  // text is null.
  int32_t find(int32_t code, const char* text) const;

  static int32_t parse_action(const char* text);
  static int32_t parse_stance(const char* text);
  static int32_t parse_mood(const char* text);
  static int32_t parse_jump_flag(const char* text);

  // Reference-counted loading of everything the group's records name. Each answers the new
  // reference count, except load_step (1 when the load is done) and is_ready.
  int32_t acquire();
  int32_t request();
  int32_t load_step();
  bool is_ready() const { return load_state == 0; }
  int32_t release();
  // The animation of the first record that names one, null while not loaded.
  AnimDef* first_animation() const;
  // The record's action number in `def` (its animation's definition): the index resolved at load,
  // else the lookup by name.
  static int32_t action_in(const AnimGroupEntry& record, const AnimDef* def);

 private:
  void wait();
  // Resolves each record's action_index once its definition is loaded.
  void resolve_action_indices();
};

// The root's horizontal travel over one action: points {time since the start, x, y}, offsets from
// the root's position at the start.
struct RootMotionTrack {
  static constexpr int32_t MAX_POINTS = 50;
  struct Point {
    float time, x, y;
  };
  Point points[MAX_POINTS] = {};
  int32_t count = 0;

  bool has_points() const { return count > 0; }
  // With merge, a last point lying within 1 unit of the line from the one before it (the origin
  // for the first) to the new point is dropped. A full track replaces its last point, so that it
  // always ends where the travel ends.
  void add_point(float time, float x, float y, bool merge);
  void sample(float time, float& x, float& y) const;
};

struct AnimResEntry {
  std::unique_ptr<AnimDef> definition;
  char directory[257] = {};
  char name[33] = {};
  uint8_t load_state = 0;  // 0 nothing pending, 1 requested, 2 loading
  int32_t ref_count = 0;
  uint8_t warned_release = 0;
  // One per action of the definition (action n at n - 1); empty until the first is prepared.
  std::vector<RootMotionTrack> tracks;
  // The stepwise load's reads of the ".AM2" and ".AM3" data.
  std::unique_ptr<AsyncReadRequest> am2_read, am3_read;

  AnimResEntry();
  ~AnimResEntry();
  void init(const char* directory, const char* name);
  // The track of action n (1-based), null when none is prepared.
  const RootMotionTrack* track(int32_t action) const;
};

class AnimRes {
 public:
  static constexpr uint32_t STEP_BUDGET_MS = 5;

  // Opens the packs (index only) and reads "ANIMATE" and every group's table; a missing table is
  // fatal.
  void init();
  void deinit();
  // The row of the group of that name, case ignored; 0 when none.
  int32_t find_pack_entry(const char* name) const;
  // Group n, null outside 1..count.
  const AnimGroup* group(int32_t n) const {
    return n >= 1 && n <= group_count() ? &groups_[static_cast<size_t>(n - 1)] : nullptr;
  }
  AnimGroup* group(int32_t n) {
    return n >= 1 && n <= group_count() ? &groups_[static_cast<size_t>(n - 1)] : nullptr;
  }
  int32_t group_count() const { return static_cast<int32_t>(groups_.size()); }

  // Entries: record numbers are 1-based.
  int32_t find(const char* directory, const char* name) const;
  int32_t add();
  // Entry n, null outside 1..count.
  AnimResEntry* operator[](int32_t n) const {
    return n >= 1 && n <= entry_count() ? entries_[static_cast<size_t>(n - 1)].get() : nullptr;
  }
  int32_t entry_count() const { return static_cast<int32_t>(entries_.size()); }

  int32_t acquire(int32_t n);
  int32_t request(int32_t n);
  void load_step(int32_t n);
  bool is_ready(int32_t n) const;
  int32_t release(int32_t n);
  // Takes the root's horizontal travel out of the action and keeps it as its track.
  void prepare_bone_track(int32_t n, const char* action_id);

  uint8_t loaded = 0;
  Reslx am2_pack, am3_pack;
  // The clock of the stepwise loads' budget; tests replace it.
  std::function<uint32_t()> clock = &Misc::now_ms;

 private:
  void wait(int32_t n);
  void load_now(AnimResEntry& e);
  void start_reads(AnimResEntry& e);
  void finish_reads(AnimResEntry& e);

  std::vector<AnimGroup> groups_;
  std::vector<std::unique_ptr<AnimResEntry>> entries_;
};

extern AnimRes animation_res;
