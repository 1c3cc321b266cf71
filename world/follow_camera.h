// The follow camera: drives camera mode 2 from the tracks of one camera track file. As a region
// camera it rides the rail of a "SAMPLE" track while the followed unit stands in its box, keeping the
// track's distance from the unit; as a player it plays an animated track in game time.
#pragma once

#include <cstdint>
#include <memory>

#include "engine3d/math3d.h"
#include "world/camera_track_array.h"

class Scene;

class FollowCamera {
 public:
  static constexpr int TRACK_MODE = 2;
  // A rail entry samples at most this many points of a segment, whatever its step.
  static constexpr int MAX_ENTRY_SAMPLES = 1000;

  FollowCamera() = default;
  ~FollowCamera();
  FollowCamera(const FollowCamera&) = delete;
  FollowCamera& operator=(const FollowCamera&) = delete;

  // An empty track array, height 50, the player's hero followed, enabled, speed 1.
  void init();
  // A new array read from the file (a data path that exists) with the origin's x and y.
  void load_tracks(const char* file_name);
  // The per-frame step; 0 when the followed unit is gone, following is off or the unit left the rails.
  int32_t update();
  // Plays the animated track of that name from `start_time` (game clock, ms); 0 when none.
  int32_t play_track(const char* name, uint32_t start_time);
  // The track ends at the next update.
  void stop_track();
  // Speeds of 0 or below are refused (the track's end divides by the speed).
  void set_speed(float value);
  void set_unit(int32_t recno) { followed_unit = recno; }
  void set_enabled(int16_t value);
  bool is_track_active() const;
  bool is_on_rail() const;

  // The four Hermite weights at u: the two keys' and their tangents'.
  static void curve_weights(float h[4], float u) {
    const float u2 = u * u, u3 = u2 * u;
    h[0] = 2 * u3 - 3 * u2 + 1;
    h[1] = u3 - 2 * u2 + u;
    h[2] = -2 * u3 + 3 * u2;
    h[3] = u3 - u2;
  }
  // The point between two keys for weights h.
  static void weighted_point(float out[3], const CameraKey& a, const CameraKey& b, const float h[4]) {
    out[0] = h[0] * a.x + h[1] * a.tangent_x + h[2] * b.x + h[3] * b.tangent_x;
    out[1] = h[0] * a.y + h[1] * a.tangent_y + h[2] * b.y + h[3] * b.tangent_y;
    out[2] = h[0] * a.z + h[1] * a.tangent_z + h[2] * b.z + h[3] * b.tangent_z;
  }
  // The Hermite point between two keys at u in 0..1.
  static void curve_point(float out[3], const CameraKey& a, const CameraKey& b, float u) {
    float h[4];
    curve_weights(h, u);
    weighted_point(out, a, b, h);
  }
  static float lerp(float a, float b, float t) { return a + (b - a) * t; }

  CameraTrackArray* track_array() const { return tracks.get(); }

  int32_t followed_unit = 0;
  D3DVECTOR origin{0.0f, 0.0f, 0.0f};
  std::unique_ptr<CameraTrackArray> tracks;
  int16_t enabled = 0;
  int32_t current_track = 0;
  int32_t segment_start = 0, segment_end = 0;
  float segment_parameter = 0;
  float last_point[3] = {0, 0, 0};
  float height = 0;
  uint32_t start_time = 0, end_time = 0;
  int32_t time_offset = 0;
  int16_t loop = 0;
  float speed = 1.0f;
  int16_t restore = 0;

 private:
  void animated_step();
  void rail_entry(const CameraTrack& track, const float point[3]);
  void rail_follow(const CameraTrack& track, const float point[3]);
  // The block of the rail rules at the camera point c on the current segment at u.
  void rail_angles(const CameraTrack& track, const float point[3], const float c[3], float u, float& heading,
                   float& pitch) const;
  void segment_point(const CameraTrack& track, int segment, float u, float out[3]) const;
};

// The highest of the terrain, the water and the walkable items under a point; false when none is there.
bool camera_ground_height(const D3DVECTOR& point, float& height);
// The nearest surface below z + 1000 down to z - 1000 of the items one may walk on (`has_path` 2)
// in the scene's sectors there; false when none is there.
bool walkable_item_height(Scene& scene, const D3DVECTOR& point, float& height);
