// A camera motion: moves a camera placement (`CameraView`) from a start block to a target block by
// a progress rule (instant, linear, eased, or a supplied progress function) and a blend (built in,
// or a supplied function). For the hero camera it keeps scene geometry, items and water from coming
// between the eye and the point looked at, and keeps the list of the items it made see-through.
#pragma once

#include <cstdint>

#include "engine3d/camera.h"

class Actor;
class Scene;

// Every field of two placements equal.
bool camera_view_equal(const CameraView& a, const CameraView& b);

// An item actor the camera made see-through. The list ends with one empty node.
struct SeeThroughNode {
  Actor* actor = nullptr;
  SeeThroughNode* previous = nullptr;
  SeeThroughNode* next = nullptr;
  uint8_t mark = 0;  // 1: still in the way in this pass
  int32_t item_recno = 0;
};

class CameraMotion {
 public:
  enum Mode : int32_t { INSTANT = 1, LINEAR = 2, EASED = 3, SUPPLIED = 4 };
  enum Blend : int32_t { BUILT_IN = 1, SUPPLIED_BLEND = 2 };
  // Progress (0..1) after t ms; a and b are `accel_fraction` and `decel_fraction`.
  using ProgressFunction = float (*)(uint32_t t, float a, float b);
  using BlendFunction = void (*)(CameraView& current, const CameraView& start, const CameraView& target,
                                 float progress);

  CameraMotion() = default;
  ~CameraMotion();
  CameraMotion(const CameraMotion&) = delete;
  CameraMotion& operator=(const CameraMotion&) = delete;

  // At rest with the defaults and a see-through list holding only its end node.
  void init();
  // Frees the see-through list without restoring its items.
  void deinit();
  // Mode instant, built-in blend, avoidance off.
  void set_defaults();
  // Start and current = `from`, target = `to`, progress 0 from `now` (ms); answers `now`. A block
  // with a value that is not a number (or infinite) is not taken.
  uint32_t start(const CameraView& from, const CameraView& to, uint32_t now);
  // From where it is now toward `to`.
  uint32_t restart(const CameraView& to, uint32_t now);
  void get_current(CameraView& out) const { out = current; }
  void get_target(CameraView& out) const { out = target; }
  const CameraView& get_saved() const { return current; }
  const CameraView& get_target() const { return target; }
  // Advances the current block to `now`; 0 at rest, 1 when it moved.
  int update(uint32_t now);
  bool idle() const { return progress >= 1.0f; }

  // Shortens and lifts `current` so that nothing of `scene` or the water lies between the point and
  // the eye; items that may turn see-through do so while in the way.
  void avoid_obstacles();

  // The see-through list.
  void add_see_through(Actor* actor, int32_t item_recno);
  void mark_see_through(const Actor* actor);
  void unmark_see_through();
  // Items no longer marked turn solid (when their record still has an actor) and leave the list.
  void restore_unmarked();
  void free_see_through_list();
  bool is_see_through(const Actor* actor) const;

  CameraView start_view;
  CameraView target;
  CameraView current;
  int32_t mode = INSTANT;
  int32_t duration = 0;  // ms, modes 2 and 3
  float accel_fraction = 0.0f;
  float decel_fraction = 0.0f;
  ProgressFunction progress_function = nullptr;  // mode 4
  int32_t blend_kind = BUILT_IN;
  BlendFunction blend_function = nullptr;
  float progress = 0.0f;
  uint32_t start_time = 0;
  int32_t avoidance_off = 0;
  float ground_pitch = 0.0f, ground_lift = 0.0f, ground_reach = 0.0f;
  float item_pitch = 0.0f, item_lift = 0.0f, item_reach = 0.0f;
  SeeThroughNode* see_through_list = nullptr;
  int32_t see_through_count = 0;
  // The scene the avoidance tests (the camera manager gives it the current world's).
  Scene* scene = nullptr;
};
