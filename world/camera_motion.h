// An eased camera motion: moves a camera placement (`CameraView`) from a start block to a target
// block over a duration (instantly, linearly, with ease-in and ease-out, or by a supplied progress
// function), and keeps a queue of pending targets that their users mark and purge.
#pragma once

#include <cstdint>
#include <vector>

#include "engine3d/camera.h"

// Every field of two placements equal.
bool camera_view_equal(const CameraView& a, const CameraView& b);

class CameraMotion {
 public:
  enum Kind : int32_t { INSTANT = 0, LINEAR = 1, EASE = 2, CALLBACK = 3 };

  // Idle at the default view, empty queue.
  void init();
  void deinit();
  // Start and current = `from`, target = `to`, progress 0 from `now` (ms).
  void start(const CameraView& from, const CameraView& to, uint32_t now);
  // From where it is now toward `to`.
  void restart(const CameraView& to, uint32_t now);
  // Advances the current block to `now`; 0 while idle, 1 when it moved.
  int update(uint32_t now);
  const CameraView& get_saved() const { return current; }
  const CameraView& get_target() const { return target; }
  bool idle() const { return progress >= 1.0f; }

  // The pending targets: marked ones survive a purge.
  void queue_target(const CameraView& view, uint8_t marked);
  void unmark_queue();
  void purge_queue();
  size_t queue_size() const { return queue.size(); }

  CameraView start_view;
  CameraView target;
  CameraView current;
  int32_t kind = LINEAR;
  uint32_t duration = 0;  // ms; 0 reaches the target at the next update
  float ease_in = 0.3f, ease_out = 0.3f;
  float (*progress_fn)(float) = nullptr;
  float progress = 1.0f;
  uint32_t start_time = 0;
  int32_t obstacle_test = 0;
  float obstacle[2][3] = {};  // angle, two distances

 private:
  struct Pending {
    CameraView view;
    uint8_t marked;
  };
  std::vector<Pending> queue;
};
